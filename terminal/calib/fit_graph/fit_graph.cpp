/*
 * Builds what the graph window shows for the thermistor, conductivity and drift pages. Each
 * builder walks the page's valid points into the blue labelled series and sums the squared
 * residuals (model minus measurement) for the title. When the page can calculate, it then samples
 * the model into the green curve. startPage and DriftGraph switch series 1 and 3 on and 0 and 2
 * off before anything is added. ResidualText and SsqText shape their numbers around "." and only
 * then swap in the locale's decimal separator.
 */
#include "terminal/calib/fit_graph/fit_graph.h"

#include <charconv>
#include <cmath>

#include "terminal/calib/conductivity/conductivity_page.h"
#include "terminal/calib/drift/drift_page.h"
#include "terminal/calib/thermistor/thermistor_page.h"
#include "terminal/data/fit_numerics.h"
#include "terminal/data/helpers.h"

using namespace kvdata;

namespace {

std::string withLocaleSeparator(std::string s)
{
    // Only the first "." is replaced, which is enough for the single numbers passed in here.
    const std::string sep = LocaleDecimalSeparator();
    if (sep != ".")
        if (const auto dot = s.find('.'); dot != std::string::npos)
            s.replace(dot, 1, sep);
    return s;
}

// The thermistor model for the graph: 0 where it cannot be evaluated.
double tempModel(const TThermistorPage& page, double R)
{
    // A non-positive resistance gives 0 without calling the model, and so do infinite or no-value
    // results, so the curve always has a number to draw.
    if (R <= 0)
        return 0;
    const double t = page.Model(R);
    return std::isfinite(t) && !IsNoValue(t) ? t : 0.0;
}

void startPage(TFitGraph& g, const std::string& legend)
{
    // The curve (series 1) and the points (series 3) share one legend, such as "12 punkt".
    g.Series[0].Active = false;
    g.Series[2].Active = false;
    g.Series[1].Active = true;
    g.Series[3].Active = true;
    g.Series[1].Title = legend;
    g.Series[3].Title = legend;
}

const char* const kGroupTexts[2] = {"Lav temperaturserie", "Høy temperaturserie"};
const char* const kKindTexts[4] = {"Maxdrift lav", "Fordeling lav", "Maxdrift høy", "Fordeling høy"};

} // namespace

void TGraphSeries::Add(double x, double y, const std::string& label)
{
    X.push_back(x);
    Y.push_back(y);
    Labels.push_back(label);
}

int TemperatureCurveEnd(double maxR)
{
    // Example: maxR 4000 skips this and returns 4096 unchanged; maxR 5000 doubles n once, to 8192,
    // which ends the loop.
    if (maxR <= 3600)
        return 3600;
    int n = 4096;
    // The power of two at or above maxR (resistances far beyond any
    // thermistor stop at 2^30).
    while (n < maxR && n < (1 << 30))
        n *= 2;
    return n;
}

TCurveSteps ConductivityCurveSteps(double maxN)
{
    // Small ranges get 4096 unit steps; up to 65536, 6554 steps of 10 reach 65540.
    if (maxN <= 4096)
        return {4096, 1};
    if (maxN <= 65536)
        return {6554, 10};
    // m is the mantissa of maxN in [1, 10): 100000 gives 1 and 70000 gives 7.
    const double m = maxN / std::pow(10.0, std::floor(std::log10(maxN)));
    // Example: for maxN 100000, ceil(log10(16667)) is 5, so 6e5 / 6000 gives steps of 100 and the
    // curve ends at 600000. For 70000 (m 7) the next line gives 8e4 / 4000, that is 4000 steps of
    // 20 ending at 80000.
    if (m <= 6 || m > 8)
        return {6000, std::floor(std::floor(6 * std::pow(10.0, std::ceil(std::log10(maxN / 6)))) / 6000)};
    return {4000, std::floor(std::floor(8 * std::pow(10.0, std::ceil(std::log10(maxN / 8)))) / 4000)};
}

std::string ResidualText(double residual)
{
    std::string s = FormatFixed(residual, 4);
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    // -0.00004 formats as "-0.0000", trims to "-0" and is shown as "0".
    if (s == "-0")
        s = "0";
    return withLocaleSeparator(s);
}

std::string SsqText(double value)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
    // Three significant digits with "." whatever the locale: "1.23e-05".
    char buf[64];
    // Scientific form with precision 2 gives three significant digits, and to_chars ignores the
    // locale.
    const auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 2);
    std::string s(buf, written.ptr);
    // "1.23e-05" -> "1.23E-5"; the sign of the exponent stays.
    const auto e = s.find('e');
    s[e] = 'E';
    // digits points just past the exponent's sign; the loop drops leading zeros but keeps the last
    // digit, so "1.00e+00" becomes "1.00E+0".
    std::size_t digits = e + 2;
    while (digits + 1 < s.size() && s[digits] == '0')
        s.erase(digits, 1);
    return withLocaleSeparator(s);
}

TFitGraph TemperatureGraph(TThermistorPage& page)
{
    TFitGraph g;
    g.Title = "Temperature";
    startPage(g, std::to_string(page.TempCount()) + " punkt");
    double maxR = 0, ssq = 0;
    // Table rows are 1-based, and invalid rows are left out of both the points and the sum of
    // squares.
    for (int r = 1; r <= page.Table.RowCount(); ++r) {
        if (!page.Table.RowValid(r))
            continue;
        const double R = page.Table.X.Get(r), T = page.Table.Y.Get(r);
        maxR = std::max(maxR, R);
        const double residual = tempModel(page, R) - T;
        g.Series[3].Add(R, T, ResidualText(residual));
        ssq += residual * residual;
    }
    g.Title = "Temperature. ssq=" + SsqText(ssq);
    if (page.CalcEnabled) {
        const int end = TemperatureCurveEnd(maxR);
        // One curve point per ohm from 400 to the end, for example 7793 points for an end of 8192.
        for (int R = 400; R <= end; ++R)
            g.Series[1].Add(R, tempModel(page, R));
    }
    return g;
}

TFitGraph ConductivityGraph(TConductivityPage& page)
{
    TFitGraph g;
    startPage(g, std::to_string(page.CondCount()) + " punkt");
    double maxN = 0, ssq = 0;
    for (int r = 1; r <= page.Table.RowCount(); ++r) {
        if (!page.Table.RowValid(r))
            continue;
        const double N = page.Table.X.Get(r), C = page.Table.Y.Get(r);
        maxN = std::max(maxN, N);
        const double residual = page.Model(N) - C;
        g.Series[3].Add(N, C, ResidualText(residual));
        ssq += residual * residual;
    }
    g.Title = "Conductivity. ssq=" + SsqText(ssq);
    if (page.CalcEnabled) {
        const TCurveSteps c = ConductivityCurveSteps(maxN);
        // Steps + 1 points from 0 to Steps times Step.
        for (int i = 0; i <= c.Steps; ++i)
            g.Series[1].Add(i * c.Step, page.Model(i * c.Step));
    }
    return g;
}

void PlotDriftFit(TFitGraph& g, TDriftPage& page, TDriftFit& fit)
{
    // A Dir above 0 picks the high group text, otherwise the low one.
    const int group = page.Dir > 0 ? 1 : 0;
    g.Title = page.GraphKind >= 0 && page.GraphKind <= 3
                  ? std::string(kGroupTexts[group]) + " - " + kKindTexts[page.GraphKind]
                  : std::string("Drift");
    // minX starts at fit.X.Largest and falls to the smallest x among points whose x and y are both
    // finite. With no such point it stays at Largest, and the curve collapses onto a single x.
    double minX = fit.X.Largest;
    for (int i = 1; i <= fit.X.Count(); ++i) {
        const double x = fit.X.Get(i), y = fit.Y.Get(i);
        if (IsNanOrInf(x) || IsNanOrInf(y))
            continue;
        minX = std::min(minX, x);
        g.Series[3].Add(x, y, ResidualText(fit.Model(x) - y));
    }
    g.Title += "\r\nR2=" + SsqText(fit.R2);
    // A fit without coefficients has no curve (its points, if any, show).
    if (!fit.HasCoefficients())
        return;
    // The curve reaches 10 % beyond each end of the data. For x from 10 to 20 the range is 10,
    // start 9 and width 12, so 4097 samples run from 9 to 21.
    const double range = fit.X.Largest - minX;
    const double start = minX - 0.1 * range;
    const double width = 1.2 * range;
    for (int i = 0; i <= 4096; ++i) {
        const double x = start + width * i / 4096;
        g.Series[1].Add(x, fit.Model(x));
    }
}

TFitGraph DriftGraph(TDriftPage& page)
{
    TFitGraph g;
    // A kind outside 0..3 has no fit, so only Shown is cleared and every series stays empty.
    if (page.GraphKind < 0 || page.GraphKind > 3) {
        g.Shown = false;
        return g;
    }
    g.Series[0].Active = false;
    g.Series[2].Active = false;
    g.Series[1].Active = true;
    g.Series[1].Title = "Calculated";
    g.Series[3].Active = true;
    g.Series[3].Title = "Points";
    // PlotDriftFit sets the title and fills the series from the fit the kind selects.
    PlotDriftFit(g, page, page.Fit(page.GraphKind));
    return g;
}
