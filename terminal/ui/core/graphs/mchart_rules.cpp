/*
 * Widget-free calculations for the multi-parameter chart: each function takes plain numbers or
 * small structs and returns a layout, range, step, label choice or text, keeping no state between
 * calls. LayoutMAxes converts pixel sizes into per-cent margins and axis offsets. FitAxisRange,
 * MAxisLabelStep and KeepMAxisLabels settle a parameter axis. The rest answer single questions
 * about the vertical axis, drags, scrolls, zooms and live points.
 */
#include "terminal/ui/core/graphs/mchart_rules.h"

#include <algorithm>
#include <cmath>

#include "terminal/data/helpers.h"
#include "terminal/ui/core/graphs/chart_rules.h"

using namespace kvdata;

namespace kvui {

namespace {

// a x b / c rounded to the nearest integer, as window margins are computed.
int mulDiv(int a, int b, int c)
{
    // A zero divisor gives -1; lround sends halves away from zero, so 50 x 3 / 100 becomes 2.
    return c == 0 ? -1 : static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

} // namespace

int LayoutMAxes(const TMAxisLayoutInput& In, std::vector<TMAxisPlace>& Axes)
{
    const double height = std::max(In.ChartHeight, 1);
    // b is one axis' height in per cent of the chart: 20 pixels of a 400-pixel chart is 5.
    const double b = In.AxisPixels / (height / 100.0);
    int j = 0;
    for (const TMAxisPlace& a : Axes)
        j += a.Visible;
    if (!In.Wide) {
        int k = 0;
        for (TMAxisPlace& a : Axes) {
            if (!a.Visible)
                continue;
            a.Start = k * 100.0 / j;
            a.End = (k + 1) * 100.0 / j;
            ++k;
        }
        j = std::min(j, 2);
    }
    // At least 2 per cent: three stacked axes of 5 per cent give 16, while the same three side by
    // side, in two rows, give 11.
    const int marginTop = std::max(static_cast<int>(j * b) + 1, 2);
    if (Axes.empty())
        return marginTop;
    double g = In.ChartHeight - mulDiv(marginTop, In.ChartHeight, 100) -
               mulDiv(In.BottomMarginPercent, In.ChartHeight, 100);
    if (In.FootVisible)
        g -= In.FootTextHeight + 5;
    // h is one axis' height in per cent of the plot, whose height g excludes both margins and the
    // foot; a plot with no height gives 0.
    const double h = g > 0 ? In.AxisPixels / (g / 100.0) : 0;
    int k = 0;
    for (TMAxisPlace& a : Axes) {
        if (!a.Visible)
            continue;
        // Stacked axes climb one height each, and only the lowest is gridded unless AllGrids is
        // set; side by side, visible axes alternate between the edge row and the row above it.
        if (In.Wide) {
            a.Position = -k * h;
            a.Grid = In.AllGrids || k == 0;
        } else {
            a.Position = -(k % 2) * h;
            a.Grid = true;
        }
        ++k;
    }
    return marginTop;
}

std::optional<TMRange> FitAxisRange(double Lo, double Hi, double Increment)
{
    if (!(3 * Increment > Hi - Lo))
        return std::nullopt;
    // Example: Lo 10.2, Hi 10.9 and increment 0.5 give mid 10.5, then a range of 10.0..11.0005;
    // mid is kept at one increment or more, and both ends only move outward.
    double mid = (Hi + Lo) / 2;
    if (Increment > 0)
        mid = Increment * RoundEven(mid / Increment);
    if (mid < Increment)
        mid = Increment;
    if (mid - Increment < Lo)
        Lo = mid - Increment;
    if (mid + 1.001 * Increment > Hi)
        Hi = mid + 1.001 * Increment;
    return TMRange{Lo, Hi};
}

double MAxisLabelStep(double Lo, double Hi, double Step, double Increment)
{
    if (!(Increment > 0) || !(Hi >= Lo))
        return 0;
    if (!(Step > 0))
        Step = Increment;
    if (!StepLabels(Lo, Hi, Step).empty())
        return Step;
    // The steps of the series below Step, smallest first.
    std::vector<double> smaller;
    // For increment 0.1 and step 1 this holds 0.1, 0.2 and 0.5; the tolerance keeps Step itself
    // out.
    for (double decade = 1; decade < 1e12 && smaller.size() < 40; decade *= 10)
        for (double f : {1.0, 2.0, 5.0})
            if (const double s = Increment * f * decade; s < Step * (1 - 1e-9))
                smaller.push_back(s);
    // Largest first: 3.2..3.8 gets 0.5, whose multiple 3.5 lies inside the range.
    for (auto s = smaller.rbegin(); s != smaller.rend(); ++s)
        if (!StepLabels(Lo, Hi, *s).empty())
            return *s;
    return 0;
}

std::vector<std::vector<bool>> KeepMAxisLabels(const std::vector<TMAxisLabelBoxes>& Axes, double Gap)
{
    std::vector<std::vector<bool>> keep(Axes.size());
    struct Kept {
        int Row;
        double Left, Right;
    };
    std::vector<Kept> kept;
    // Labels collide only when they are on one row and their spans, widened by Gap, overlap: with
    // Gap 4, a kept label at 10..30 blocks a label starting at 33 but not one starting at 34.
    const auto clear = [&](const TMAxisLabelBoxes& a, std::size_t k) {
        return std::none_of(kept.begin(), kept.end(), [&](const Kept& o) {
            return o.Row == a.Row && a.Left[k] < o.Right + Gap && o.Left < a.Right[k] + Gap;
        });
    };
    const auto take = [&](std::size_t axis, std::size_t k) {
        keep[axis][k] = true;
        kept.push_back({Axes[axis].Row, Axes[axis].Left[k], Axes[axis].Right[k]});
    };
    for (std::size_t i = 0; i < Axes.size(); ++i)
        keep[i].assign(std::min(Axes[i].Left.size(), Axes[i].Right.size()), false);
    // Every axis its one label first, the one nearest its middle that is clear.
    for (std::size_t i = 0; i < Axes.size(); ++i) {
        const TMAxisLabelBoxes& a = Axes[i];
        std::vector<std::size_t> order(keep[i].size());
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        const auto distance = [&](std::size_t k) { return std::abs((a.Left[k] + a.Right[k]) / 2 - a.Middle); };
        // Ties go to the lower index; axes are taken in order, so an earlier axis wins a contested
        // place.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t x, std::size_t y) { return distance(x) < distance(y); });
        for (std::size_t k : order)
            if (clear(a, k)) {
                take(i, k);
                break;
            }
    }
    // Then the others, wherever they stay clear.
    for (std::size_t i = 0; i < Axes.size(); ++i)
        for (std::size_t k = 0; k < keep[i].size(); ++k)
            if (!keep[i][k] && clear(Axes[i], k))
                take(i, k);
    return keep;
}

TMTimeUnit SelectMTimeUnit(double AxisMin, double AxisMax, double TimeStep)
{
    // Samples 0..2000 at 0.5 s span 1000 s, which is too long for seconds, so the unit is minutes
    // with an increment of 120 samples.
    const double span = RoundEven((AxisMax - AxisMin) * TimeStep);
    TMTimeUnit u;
    if (span < 600 && TimeStep < 60)
        u = {'s', "seconds", 1, 1};
    else if (span <= 35999 && TimeStep < 3600)
        u = {'m', "minutes", 60, 1};
    else if (span > 863999)
        u = {'d', "days", 86400, 1};
    else
        u = {'h', "hours", 3600, 1};
    u.Increment = u.Seconds > TimeStep ? u.Seconds / TimeStep : 1;
    return u;
}

std::string MVerticalLabel(const std::string& Text, bool DepthBase, double TimeStep, const TMTimeUnit& Unit,
                           const std::string& DepthUnit)
{
    // The label is written with the locale's decimal separator; text that is
    // not a number counts as 0.
    double v = 0;
    if (double parsed = 0; TryStrToFloat(Text, parsed))
        v = parsed;
    if (DepthBase)
        return v == 0 ? Text + " " + DepthUnit : Text;
    if (v == 0)
        return Text + " " + std::string(1, Unit.Letter);
    // Labels count samples: 120 at 0.5 s, read in minutes, shows as 1.
    const double shown = RoundEven(v * TimeStep / Unit.Seconds);
    return std::to_string(static_cast<long long>(shown));
}

std::vector<double> BaseYValues(bool DepthBase, std::size_t Count, const std::vector<double>* DepthX,
                                const std::vector<double>& Current)
{
    std::vector<double> y(Count);
    for (std::size_t i = 0; i < Count; ++i) {
        if (!DepthBase)
            y[i] = static_cast<double>(i);
        else if (DepthX && i < DepthX->size())
            y[i] = (*DepthX)[i];
        else
            y[i] = i < Current.size() ? Current[i] : 0;
    }
    return y;
}

std::optional<TMRange> MinimumVerticalRange(double Lo, double DataTop, double Increment)
{
    if (3 * Increment > DataTop - Lo)
        return TMRange{Lo, Lo + 3 * Increment};
    return std::nullopt;
}

void DragAxisEnd(double& Start, double& End, double C, bool LeftEnd)
{
    if (LeftEnd) {
        // Dragging the start to 97 with the end at 30 gives 95..100.
        Start = std::min(C, 95.0);
        End = std::max(End, Start + 5);
    } else {
        End = std::max(C, 5.0);
        Start = std::min(Start, End - 5);
    }
}

TMScroll ClampVerticalScroll(double AMin, double AMax, double Lo, double DataTop, double Increment)
{
    TMScroll s;
    if (AMin >= Lo && AMax <= DataTop)
        return s;
    s.Allowed = false;
    const double span = AMax - AMin;
    // A refused scroll under about three increments goes to Lo plus three increments; a longer one
    // keeps its span and sits against the end it overran, or against Lo when both ends are passed.
    if (span < 2.999 * Increment)
        s.Place = {Lo, Lo + 3 * Increment};
    else if (AMin >= Lo)
        s.Place = {DataTop - span, DataTop};
    else
        s.Place = {Lo, Lo + span};
    return s;
}

TMRange ZoomVerticalRange(double ZoomMin, double ZoomMax, double Increment, double SmallestDepth, double DataTop)
{
    TMRange r{ZoomMin, ZoomMax};
    // A zoom to 5..6 with increment 1 and smallest depth 4 first widens down to 3..6, then
    // restarts at 4..7, or at 4..DataTop if DataTop is lower.
    if (r.Max - r.Min < 3 * Increment)
        r.Min = r.Max - 3 * Increment;
    if (r.Min < SmallestDepth)
        r = {SmallestDepth, std::min(SmallestDepth + 3 * Increment, DataTop)};
    return r;
}

bool LiveFollows(bool AutomaticMaximum, double AxisMax, double LargestY)
{
    return !AutomaticMaximum && (AxisMax + 2 >= LargestY || AxisMax < 4);
}

TMLiveView LiveViewRange(double Y, double AxisMin, double AxisMax, bool Zoomed)
{
    TMLiveView v;
    v.Follow = true;
    const double span = AxisMax - AxisMin;
    // Follow is always set, and a Y inside the axis leaves Place false. Above the axis, a zoomed
    // view keeps its span and ends at Y, while an unzoomed one runs 0..Y.
    if (Y < AxisMin) {
        v.Place = true;
        v.Range = {Y, Y + span};
    } else if (Y > AxisMax) {
        v.Place = true;
        v.Range = Zoomed ? TMRange{Y - span, Y} : TMRange{0, Y};
    }
    return v;
}

TMRangePlan PlanRange(int First, int Last, int Turn, bool ShowAll, bool TimeBase, bool UpCast)
{
    TMRangePlan p;
    // A First equal to or past Last adds nothing and shows no foot; a split at Turn needs depth
    // base and a known turn, and the turn record lies in both casts.
    if (First >= Last)
        return p;
    if (ShowAll || TimeBase || Turn < 0) {
        p.From = First;
        p.To = Last;
    } else if (UpCast) {
        p.FootVisible = true;
        p.Foot = "Up-cast selected";
        p.From = Turn;
        p.To = Last;
    } else {
        p.FootVisible = true;
        p.Foot = "Down-cast selected";
        p.From = First;
        p.To = Turn;
    }
    return p;
}

std::string CaptionUnit(const std::string& Caption, const std::string& Fallback)
{
    const std::size_t close = Caption.find_last_of(')');
    // The closing bracket must be the last non-space character: "Depth (m) " gives "m", while
    // "Depth (m) x" and "Depth ()" give Fallback.
    if (close == std::string::npos || close + 1 != Caption.find_last_not_of(' ') + 1)
        return Fallback;
    const std::size_t open = Caption.find_last_of('(', close);
    if (open == std::string::npos || close == open + 1)
        return Fallback;
    return Caption.substr(open + 1, close - open - 1);
}

std::string TimeTitleInUnit(const std::string& Title, const std::string& UnitName)
{
    static const std::string word = "seconds";
    // Only the first lower-case "seconds" is replaced.
    const std::size_t at = Title.find(word);
    if (at == std::string::npos)
        return Title;
    return Title.substr(0, at) + UnitName + Title.substr(at + word.size());
}

} // namespace kvui
