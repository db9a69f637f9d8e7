// The calibration fit graph without its window: where the fitted curve is
// sampled for each page, the residual labels and title numbers, the drift
// graphs and the pages that have no graph.
#include <gtest/gtest.h>

#include <cmath>

#include "terminal/calib/conductivity/conductivity_page.h"
#include "terminal/calib/drift/drift_page.h"
#include "terminal/calib/fit_graph/fit_graph.h"
#include "terminal/calib/thermistor/thermistor_page.h"
#include "support/numeric_locale.h"

using namespace kvdata;
using namespace kvcomm;

namespace {

struct Point {
    const char* x;
    const char* y;
};

void enter(TRawPage& page, const std::vector<Point>& points)
{
    if (static_cast<int>(points.size()) > page.Table.RowCount())
        page.SetRowCount(static_cast<int>(points.size()));
    int row = 0;
    for (const auto& p : points) {
        ++row;
        page.Table.SetCell(1, row, p.x);
        page.Table.SetCell(2, row, p.y);
    }
    page.CommitAll();
    page.CommitCurrent(true);
}

} // namespace

// The temperature curve runs from 400 ohm to 3600, to 4096, or to the power of
// two at or above the largest resistance; the conductivity curve in fixed
// step counts chosen by the size of the largest raw number.
TEST(FitGraph, CurveSampling)
{
    struct TempCase {
        double maxR;
        int end;
    };
    for (const auto& c : {TempCase{0, 3600}, TempCase{3600, 3600}, TempCase{3600.5, 4096}, TempCase{4096, 4096},
                          TempCase{4097, 8192}, TempCase{10000, 16384}})
        EXPECT_EQ(TemperatureCurveEnd(c.maxR), c.end) << c.maxR;

    struct CondCase {
        double maxN;
        TCurveSteps steps;
    };
    for (const auto& c : {CondCase{100, {4096, 1}}, CondCase{4096, {4096, 1}}, CondCase{4097, {6554, 10}},
                          CondCase{42728, {6554, 10}}, CondCase{65536, {6554, 10}}, CondCase{100000, {6000, 100}},
                          CondCase{600000, {6000, 100}}, CondCase{700000, {4000, 200}},
                          CondCase{800000, {4000, 200}}, CondCase{900000, {6000, 1000}},
                          CondCase{1500000, {6000, 1000}}}) {
        const TCurveSteps got = ConductivityCurveSteps(c.maxN);
        EXPECT_EQ(got.Steps, c.steps.Steps) << c.maxN;
        EXPECT_EQ(got.Step, c.steps.Step) << c.maxN;
    }
}

TEST(FitGraph, LabelAndTitleNumbers)
{
    struct Case {
        double v;
        const char* residual;
    };
    for (const auto& c : {Case{0.013, "0.013"}, Case{2, "2"}, Case{-2, "-2"}, Case{0.00004, "0"},
                          Case{-0.00004, "0"}, Case{1.23456, "1.2346"}, Case{-10.5, "-10.5"},
                          Case{12345.1, "12345.1"}})
        EXPECT_EQ(ResidualText(c.v), c.residual) << c.v;
    struct Ssq {
        double v;
        const char* text;
    };
    for (const auto& c : {Ssq{1.23e-5, "1.23E-5"}, Ssq{0.0001234, "1.23E-4"}, Ssq{12345, "1.23E+4"},
                          Ssq{1, "1.00E+0"}, Ssq{6.5e-12, "6.50E-12"}})
        EXPECT_EQ(SsqText(c.v), c.text) << c.v;
}

// The ssq notation rounds to three significant digits as printf's "%.2E"
// does (ties to even, a carry into the exponent), and writes the decimal
// separator of the locale. Expected texts from Python's "%.2E" with the
// exponent's leading zeros dropped.
TEST(FitGraph, SsqTextRoundingAndDecimalSeparator)
{
    struct Ssq {
        double v;
        const char* point;
        const char* comma;
    };
    const Ssq cases[] = {
        {12350, "1.24E+4", "1,24E+4"},        {12250, "1.22E+4", "1,22E+4"},
        {99950, "1.00E+5", "1,00E+5"},        {99949, "9.99E+4", "9,99E+4"},
        {-0.000123456, "-1.23E-4", "-1,23E-4"}, {1e-300, "1.00E-300", "1,00E-300"},
        {0.0, "0.00E+0", "0,00E+0"},
    };
    {
        kvtest::NumericLocale c("C");
        ASSERT_TRUE(c.ok());
        for (const Ssq& k : cases)
            EXPECT_EQ(SsqText(k.v), k.point) << k.v;
    }
    kvtest::NumericLocale de("de_DE.UTF-8");
    if (!de.ok())
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    for (const Ssq& k : cases)
        EXPECT_EQ(SsqText(k.v), k.comma) << k.v;
}

// Temperature points with a largest resistance of 3600 draw 3201 curve
// points from 400 to 3600; the points carry their residuals; the legend
// counts the valid rows.
TEST(FitGraph, TemperaturePageGraph)
{
    struct Case {
        const char* maxR;
        std::size_t count;
        double last;
    };
    for (const auto& c : {Case{"3600", 3201, 3600}, Case{"3600.5", 3697, 4096}, Case{"10000", 15985, 16384}}) {
        TThermistorPage page;
        enter(page, {{"651.309", "34.94690"}, {"1143.358", "20.00340"}, {"2626.567", "-0.00910"}, {c.maxR, "-5"}});
        ASSERT_TRUE(page.CalcEnabled);
        const TFitGraph g = TemperatureGraph(page);
        EXPECT_TRUE(g.Shown);
        EXPECT_FALSE(g.Series[0].Active);
        EXPECT_FALSE(g.Series[2].Active);
        EXPECT_EQ(g.Series[1].Title, "4 punkt");
        EXPECT_EQ(g.Series[3].Title, "4 punkt");
        ASSERT_EQ(g.Series[1].X.size(), c.count) << c.maxR;
        EXPECT_EQ(g.Series[1].X.front(), 400);
        EXPECT_EQ(g.Series[1].X.back(), c.last);
        ASSERT_EQ(g.Series[3].X.size(), 4u);
        EXPECT_EQ(g.Series[3].Labels.size(), 4u);
        EXPECT_EQ(g.Title.rfind("Temperature. ssq=", 0), 0u) << g.Title;
    }
}

// Conductivity points on a straight line through a three-point exact fit:
// every residual label is 0; with too few rows for the formula the points
// show without a curve.
TEST(FitGraph, ConductivityPageGraph)
{
    TConductivityPage page;
    page.SetFormula(3);
    enter(page, {{"10000", "10"}, {"20000", "20"}, {"42728", "42.728"}});
    ASSERT_TRUE(page.CalcEnabled);
    TFitGraph g = ConductivityGraph(page);
    EXPECT_EQ(g.Series[1].X.size(), 6555u);  // 6554 steps of 10
    EXPECT_EQ(g.Series[1].X.back(), 65540);
    EXPECT_NEAR(g.Series[1].Y.back(), 65.54, 1e-6);
    EXPECT_EQ(g.Series[3].Labels, (std::vector<std::string>{"0", "0", "0"}));
    EXPECT_EQ(g.Series[3].Title, "3 punkt");

    TConductivityPage few;
    few.SetFormula(3);
    enter(few, {{"10000", "10"}, {"20000", "20"}});
    ASSERT_FALSE(few.CalcEnabled);
    g = ConductivityGraph(few);
    EXPECT_TRUE(g.Series[1].X.empty());
    EXPECT_EQ(g.Series[3].X, (std::vector<double>{10000, 20000}));
}

// The drift graph of a fit: its points labelled with residuals, the curve
// in 4097 points over the points' range widened by a tenth on each side; a
// fit whose points share one x draws every curve point at that x.
TEST(FitGraph, DriftGraphs)
{
    ResetDriftTemps();
    TDriftPage page;
    const double temps[] = {20, 15, 10, 5, 0.5};
    const double level1[] = {1000, 990, 975, 955, 930};
    for (int j = 0; j < 5; ++j) {
        page.Value(1, -j) = temps[j];
        page.Value(2, -j) = level1[j];
    }
    page.FillGrid();
    page.GraphKind = TDriftPage::MaxDriftLevel1;
    TFitGraph g = DriftGraph(page);
    EXPECT_TRUE(g.Shown);
    EXPECT_EQ(g.Series[1].Title, "Calculated");
    EXPECT_EQ(g.Series[3].Title, "Points");
    EXPECT_EQ(g.Title.substr(0, g.Title.find("\r\n")), "Lav temperaturserie - Maxdrift lav");
    EXPECT_EQ(g.Title.substr(g.Title.find("\r\n")), "\r\nR2=" + SsqText(page.Fit(0).R2));
    EXPECT_EQ(g.Series[3].X, (std::vector<double>{20, 15, 10, 5, 0.5}));
    EXPECT_EQ(g.Series[3].Y, (std::vector<double>{0, 10, 25, 45, 70}));
    ASSERT_EQ(g.Series[1].X.size(), 4097u);
    EXPECT_NEAR(g.Series[1].X.front(), 0.5 - 1.95, 1e-12);
    EXPECT_NEAR(g.Series[1].X.back(), 20 + 1.95, 1e-12);

    page.GraphKind = 3;  // distribution of level 3: no readings, no points
    page.SetGroup(+1);
    g = DriftGraph(page);
    EXPECT_EQ(g.Title.substr(0, g.Title.find("\r\n")), "Høy temperaturserie - Fordeling høy");
    EXPECT_TRUE(g.Series[3].X.empty());
    EXPECT_TRUE(g.Series[1].X.empty());

    page.GraphKind = 4;
    EXPECT_FALSE(DriftGraph(page).Shown);

    TDriftFit same;
    for (int i = 1; i <= 3; ++i) {
        same.X.Put(i, 12);
        same.Y.Put(i, i);
        same.C.Put(i, 1);
    }
    TFitGraph flat;
    page.GraphKind = 0;
    PlotDriftFit(flat, page, same);
    ASSERT_EQ(flat.Series[1].X.size(), 4097u);
    for (double x : flat.Series[1].X)
        ASSERT_EQ(x, 12);
    EXPECT_EQ(flat.Series[3].Labels, (std::vector<std::string>{"156", "155", "154"}));  // 1 + 12 + 144 - y
}
