/*
 * Pure chart arithmetic for the graph windows: time units, axis ranges and steps, label values and
 * texts, date labels, depth scales, zoom and scroll limits, and the record under a double click.
 * Nothing here touches widgets; callers pass the axis and series values in and apply the answers.
 * Rounding goes through RoundEven, so halves round to even under the default rounding mode.
 */
#include "terminal/ui/core/graphs/chart_rules.h"

#include "terminal/data/helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace kvdata;

namespace kvui {

// Under the default rounding mode nearbyint rounds halves to even: 2.5 gives 2 and 3.5 gives 4.
double RoundEven(double x) { return std::nearbyint(x); }

TTimeUnit SelectTimeUnit(double Span, double TimeStep)
{
    const double span = RoundEven(Span);
    // Example: span 7200 s with a 60 s step is not seconds (the step is not below 60) and gives
    // minutes. Span 100000 s with a 3600 s step gives hours.
    if (span < 600 && TimeStep < 60)
        return {"Seconds", 1};
    if (span <= 35999 && TimeStep < 3600)
        return {"Minutes", 60};
    if (span > 863999)
        return {"Days", 86400};
    return {"Hours", 3600};
}

TFootLines SplitFootText(const std::string& Text)
{
    TFootLines f;
    if (Text.empty())
        return f;
    // Split at the first CR; an LF after it stays at the start of Line2.
    const std::size_t cr = Text.find('\r');
    if (cr == std::string::npos) {
        f.Count = 1;
        f.Line1 = Text;
        return f;
    }
    f.Count = 2;
    f.Line1 = Text.substr(0, cr);
    f.Line2 = Text.substr(cr + 1);
    return f;
}

TAxisRange LeftAxisRange(double Min, double Max, double Increment)
{
    // The axis is at least two increments tall: 0..1 with increment 1 becomes 0..2.
    return {Min, std::max(Max, Min + 2 * Increment)};
}

TAxisRange ShownAxisRange(double Min, double Max, double Pixels)
{
    const double inner = Pixels - 2 * AxisEndMargin;
    if (!(Max > Min) || !(inner >= 1))
        return {Min, Max};
    // Converts AxisEndMargin pixels into data units over the inner pixels, so the data ends that
    // many pixels inside each end.
    const double margin = AxisEndMargin * (Max - Min) / inner;
    return {Min - margin, Max + margin};
}

double FirstPassMinimum(double RangeMin, double Increment)
{
    if (!(Increment > 0))
        return RangeMin;
    // Rounds down to a multiple of Increment. The 0.00001 keeps exact multiples under half-even
    // rounding: RangeMin 6 with increment 2 gives 2.5, which would round to 2 (giving 4); with the
    // nudge it gives 3, so 6. RangeMin 7.3 gives 6.
    return RoundEven((RangeMin - Increment / 2) / Increment + 0.00001) * Increment;
}

TAxisRange SecondPassRange(double RangeMin, double RangeMax, double Step, double Pixels)
{
    if (!(Step > 0))
        return {RangeMin, RangeMax};
    const double lo = Step * RoundEven((RangeMin - Step / 2) / Step + 0.00001);
    // Rounds up to a step, so 7.3 with step 2 gives 8. The max then keeps at least two pixels of
    // room above RangeMax.
    double hi = Step * RoundEven((RangeMax + Step / 2) / Step);
    if (Pixels > 2)
        hi = std::max(hi, RangeMax + 2 * (hi - lo) / (Pixels - 2));
    return {lo, hi};
}

double LabelStep(double Span, double Increment, double Pixels, double LabelPixels, double SeparationPercent)
{
    if (!(Increment > 0))
        Increment = Span > 0 ? Span / 10 : 1;
    const double need = LabelPixels * (1 + SeparationPercent / 100);
    if (!(Pixels > 0) || !(need > 0) || !(Span > 0))
        return Increment;
    // Tries Increment times 1, 2, 5, 10, 20, 50 and so on until the labels fit. Span 100,
    // increment 1, 300 px, 20 px labels, 50% separation: need 30, fit 10, and steps 1, 2 and 5
    // fail while 10 passes.
    const double fit = std::max(1.0, std::floor(Pixels / need));
    static const double factors[] = {1, 2, 5};
    for (double decade = 1; decade < 1e12; decade *= 10)
        for (double f : factors) {
            const double step = Increment * f * decade;
            if (Span / step <= fit)
                return step;
        }
    return Span;
}

std::vector<double> StepLabels(double Min, double Max, double Step)
{
    std::vector<double> out;
    // More than 10000 labels, a zero step or a reversed range gives no labels.
    if (!(Step > 0) || !(Max >= Min) || (Max - Min) / Step > 10000)
        return out;
    const double tolerance = Step * 1e-9;
    for (double k = std::ceil(Min / Step - 1e-9);; ++k) {
        const double v = k * Step;
        if (v > Max + tolerance)
            break;
        // Values within the tolerance of zero are snapped to 0.0, so no "-0" label appears.
        out.push_back(std::abs(v) < tolerance ? 0.0 : v);
    }
    return out;
}

std::vector<double> LeftAxisLabels(TAxisMode Mode, double RangeMin, double RangeMax, double Step, double AxisMin,
                                   double AxisMax)
{
    std::vector<double> out;
    if (!(Step > 0) || !(AxisMax >= AxisMin) || (AxisMax - AxisMin) / Step > 10000)
        return out;
    const double tolerance = Step * 1e-9;
    if (Mode == amTime) {
        const double q = RangeMin / Step;
        const double f = q - std::trunc(q);
        // A time axis starts at RangeMin when it is already a multiple of Step (fraction 0 or
        // nearly 1), else at the multiple below. It moves up one step if that lies under AxisMin.
        double base = (f == 0 || std::abs(f) > 0.9999999999999)
                          ? RangeMin
                          : Step * RoundEven((RangeMin - Step / 2) / Step);
        if (base < AxisMin - tolerance)
            base += Step;
        for (int i = 0;; ++i) {
            const double v = i * Step + base;
            // Stops at RangeMax plus a step or past AxisMax, whichever comes first.
            if (RangeMax + Step <= v || v > AxisMax + tolerance)
                break;
            out.push_back(std::abs(v) < tolerance ? 0.0 : v);
        }
        return out;
    }
    // Other modes label every step from AxisMin itself.
    for (int i = 0;; ++i) {
        const double v = i * Step + AxisMin;
        if (v > AxisMax + tolerance)
            break;
        out.push_back(std::abs(v) < tolerance ? 0.0 : v);
    }
    return out;
}

namespace {

std::string formatNumber(double v, const std::string& Format)
{
    // Counts the '0' (always shown) and '#' (dropped when zero) decimals after the dot.
    int fixed = 0, optional = 0;
    const std::size_t dot = Format.find('.');
    if (dot != std::string::npos)
        for (std::size_t i = dot + 1; i < Format.size(); ++i) {
            if (Format[i] == '0')
                ++fixed;
            else if (Format[i] == '#')
                ++optional;
        }
    // Trimmed with ".", then shown with the locale's separator, as the
    // labels are read back.
    std::string s = FormatFixed(v, fixed + optional);
    if (optional > 0) {
        std::size_t keep = s.size();
        int trimmed = 0;
        // Trims at most the optional decimals. "0.0#" with 1.50 gives "1.50" then "1.5"; "0.##"
        // with 2 gives "2.00" then "2".
        while (trimmed < optional && keep > 0 && s[keep - 1] == '0') {
            --keep;
            ++trimmed;
        }
        if (keep > 0 && s[keep - 1] == '.')
            --keep;
        s.resize(keep);
    }
    // A value that prints as zero loses its minus sign: "-0.0" becomes "0.0".
    if (s == "-0" || s.find_first_not_of("-0.") == std::string::npos)
        if (s[0] == '-')
            s.erase(0, 1);
    return LocalizeDecimalSeparator(s);
}

} // namespace

std::string AxisLabelText(double Value, const std::string& Format, double Increment, bool Divide)
{
    // Labels become counts of the increment: 7200 with increment 3600 gives "2".
    if (Divide && Increment > 1.0)
        return formatNumber(RoundEven(Value / Increment), "0");
    return formatNumber(Value, Format);
}

std::string MonthAbbreviation(int Month)
{
    static const char* const names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return Month >= 1 && Month <= 12 ? names[Month - 1] : std::string();
}

std::string DateTimeLabel(TDateTime Value, const std::string& Format)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDateTime(Value, y, mo, d, h, mi, s, ms);
    auto two = [](int v) {
        char b[8];
        std::snprintf(b, sizeof b, "%02d", v % 100);
        return std::string(b);
    };
    std::string out;
    for (std::size_t i = 0; i < Format.size();) {
        // Tokens are tried longest first, so "yyyy" wins over "yy" and "mmm" (month name) over
        // "mm". "nn" is minutes, and any other character is copied.
        auto at = [&](const char* token) { return Format.compare(i, std::char_traits<char>::length(token), token) == 0; };
        if (at("yyyy")) {
            out += std::to_string(y);
            i += 4;
        } else if (at("yy")) {
            out += two(y);
            i += 2;
        } else if (at("mmm")) {
            out += MonthAbbreviation(mo);
            i += 3;
        } else if (at("mm")) {
            out += two(mo);
            i += 2;
        } else if (at("dd")) {
            out += two(d);
            i += 2;
        } else if (at("hh")) {
            out += two(h);
            i += 2;
        } else if (at("nn")) {
            out += two(mi);
            i += 2;
        } else if (at("ss")) {
            out += two(s);
            i += 2;
        } else {
            out += Format[i++];
        }
    }
    return out;
}

std::vector<double> DayBoundaries(TDateTime Min, TDateTime Max)
{
    std::vector<double> out;
    // Whole-day values strictly between Min and Max, the day lines of the graph. Nothing is
    // returned for spans over 3660 days.
    if (!(Max > Min) || Max - Min > 3660)
        return out;
    for (double d = std::floor(Min) + 1; d < Max; d += 1)
        if (d > Min)
            out.push_back(d);
    return out;
}

TBottomScale DepthBottomScale(double DepthMin, double DepthMax, bool SetLoaded)
{
    TBottomScale s;
    // The depth axis always includes 0. Below 5 m on a loaded set it uses 0.1 steps and is at
    // least 0.3 wide.
    s.Min = std::min(DepthMin, 0.0);
    if (!SetLoaded || DepthMax - DepthMin >= 5) {
        s.Increment = 1;
        s.Format = "0";
        s.Max = DepthMax;
    } else {
        s.Increment = 0.1;
        s.Format = "0.0";
        s.Max = std::max(DepthMax, s.Min + 0.3);
    }
    return s;
}

TBottomScale DepthAxisUnit(double Min, double Max)
{
    TBottomScale s;
    s.Min = Min;
    s.Max = Max;
    if (Max - Min >= 5) {
        s.Increment = 1;
        s.Format = "0";
    } else {
        s.Increment = 0.1;
        s.Format = "0.0";
    }
    return s;
}

TZoomResult ZoomRange(TAxisMode Mode, double BottomMin, double BottomMax, double FixedIncrement,
                      const TSeriesExtent& Series, double LeftMin, double LeftMax, double LeftIncrement)
{
    TZoomResult r;
    r.Hi = BottomMax;
    // Zooming shows at least three fixed increments below Hi.
    r.Lo = std::min(r.Hi - 3 * FixedIncrement, BottomMin);
    if (Mode == amSalinity) {
        if (!Series.Present)
            return r;
        // When the zoom starts before the data, the window moves to begin at MinX and spans at
        // most three increments, no further than MaxX.
        if (r.Lo < Series.MinX) {
            r.Lo = Series.MinX;
            r.Hi = std::min(Series.MinX + 3 * FixedIncrement, Series.MaxX);
        }
        const double M = LeftMax;
        const double height = M - std::min(M - 3 * LeftIncrement, LeftMin);
        r.LeftMinimumSet = true;
        // Leaves 1.2 times the data height, but no more than the current height (at least three
        // left increments).
        r.LeftMinimum = M - std::min(1.2 * (Series.MaxY - Series.MinY), height);
        return r;
    }
    // Other modes never zoom below 0.
    if (r.Lo < 0) {
        r.Lo = 0;
        if (Series.Present)
            r.Hi = std::min(3 * FixedIncrement, Series.MaxX);
    }
    return r;
}

TScrollAnswer ClampScroll(bool Zoomed, TAxisMode Mode, bool Horizontal, double AMin, double AMax,
                          const TSeriesExtent& Series)
{
    TScrollAnswer a;
    if (!Zoomed)
        return a;
    double lo = 0, hi = 0;
    const double width = AMax - AMin;
    if (Mode == amSalinity) {
        if (!Series.Present)
            return a;
        // In salinity mode the data may be scrolled past by 10% of the view width on each side.
        // The other modes allow only horizontal scrolling, within 0..MaxX.
        const double margin = 0.1 * width;
        lo = (Horizontal ? Series.MinX : Series.MinY) - margin;
        hi = (Horizontal ? Series.MaxX : Series.MaxY) + margin;
    } else {
        if (!Horizontal)
            return a;
        lo = 0;
        hi = Series.Present ? Series.MaxX : 0;
    }
    // Inside the limits, or a view at most 0.1 wide, is allowed as asked. Otherwise the view is
    // placed against the crossed edge with its width kept.
    if ((AMin > lo && AMax <= hi) || width <= 0.1) {
        a.Allowed = true;
        a.Min = AMin;
        a.Max = AMax;
        return a;
    }
    a.Place = true;
    if (AMin <= lo) {
        a.Min = lo;
        a.Max = lo + width;
    } else {
        a.Min = hi - width;
        a.Max = hi;
    }
    return a;
}

std::optional<int32_t> DoubleClickRecord(double X, int32_t SelFirst, int32_t SelLast, int32_t SelInterval)
{
    if (SelInterval <= 0 || !std::isfinite(X))
        return std::nullopt;
    // X counts from the selection start in units of SelInterval. X 25 with interval 10 gives 2.5,
    // which rounds to 2, so the result is SelFirst+2, clamped to SelFirst..SelLast.
    const double steps = RoundEven(X / SelInterval);
    const double index = std::clamp(static_cast<double>(SelFirst) + steps, static_cast<double>(SelFirst),
                                    static_cast<double>(std::max(SelFirst, SelLast)));
    return static_cast<int32_t>(index);
}

} // namespace kvui
