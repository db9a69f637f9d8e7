/*
 * Turns the measurement store and the current selection into what the graph page draws.
 * Per-parameter accessors read one record; TimeSeriesPoints and the profile walk build point lists
 * from them; PlanGraph picks, by graph kind and the set's sensor flags, which accessors, titles
 * and axis ranges fill the two charts. The T-S path also fills the shared GraphMarkers, whose
 * point indices refer to the list TSDiagramPoints just returned and hold only until its next call.
 * The label placer works purely in pixels: it derives each marker's line from the neighbouring
 * points, then places labels one by one, each placement narrowing the room for the next. Every
 * point builder reads the global selection (SelFirst, SelLast, SelUpCast, SelDeepestIndex,
 * SelInterval) at call time.
 */
#include "terminal/ui/core/graphs/param_graphs.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "terminal/data/globals.h"
#include "terminal/data/meas_obj.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/ui/core/graphs/chart_rules.h"

using namespace kvdata;

namespace kvui {

// Rewritten by every TSDiagramPoints call. Slot k belongs to the k-th standard depth, and a Point
// of -1 marks a depth the profile never passed.
TGraphMarkers GraphMarkers;

namespace {

// A record counts only when its index lies in the store and its block is allocated. The loops
// below check this before calling any accessor.
bool stored(int32_t i) { return i >= 0 && i < MeasCount && RecBlocks[i / MeasBlockSize] != nullptr; }

double selectedAirPress()
{
    // Series numbers 1..RefCount index RefTable; any other SelSeries, including 0, falls back to
    // DefaultAirPress.
    return SelSeries >= 1 && SelSeries <= RefCount ? RefTable[SelSeries].AirPress : DefaultAirPress;
}

double solubility(int32_t i)
{
    const TMeasRecord& r = MeasRec(i);
    // Uses the record's own pressure, temperature and salinity with the selected series' air
    // pressure, so the oxygen concentrations change when another series is selected.
    return SeriesOxygenSolubility(r.Press, selectedAirPress(), r.Temp, r.Sal);
}

// The selected records that lie in the store.
bool selectedRange(int32_t& first, int32_t& last)
{
    // Clamps the selection to the store. With 200 records, SelFirst -3 and SelLast 500 give
    // 0..199, while a selection of 300..500 gives first 300 > last 199 and false.
    first = std::max(SelFirst, 0);
    last = std::min(SelLast, MeasCount - 1);
    return first <= last;
}

} // namespace

double TempValue(int32_t i) { return MeasRec(i).Temp; }
double SalValue(int32_t i) { return MeasRec(i).Sal; }
double CondValue(int32_t i) { return MeasRec(i).Cond; }
double SoundVelValue(int32_t i) { return MeasRec(i).SoundVel; }

double SigmaValue(int32_t i)
{
    const TMeasRecord& r = MeasRec(i);
    return SeriesSigma(r.Press, r.Temp, r.Sal);
}

double OxSatValue(int32_t i)
{
    // Saturation lives in its own blocks, indexed without a range check, so callers pass only
    // stored indices. An unallocated block yields MissingValue.
    const TOxRecord* block = OxBlocks[i / MeasBlockSize];
    return block ? block[i % MeasBlockSize].OxSat : MissingValue;
}

double OxConcValue(int32_t i) { return OxygenConcentration(solubility(i), OxSatValue(i)); }
double DepthValue(int32_t i) { return RecordDepth(i); }
double Opt1Value(int32_t i) { return OptStore().GetOpt1(i); }
double Opt2Value(int32_t i) { return OptStore().GetOpt2(i); }
// The same conversion as OxConcValue, with the optional channel's reading in place of the
// saturation.
double Opt1ConcValue(int32_t i) { return OxygenConcentration(solubility(i), Opt1Value(i)); }
double Opt2ConcValue(int32_t i) { return OxygenConcentration(solubility(i), Opt2Value(i)); }

TPlotPoints TimeSeriesPoints(TValueAccessor Value)
{
    TPlotPoints p;
    int32_t first = 0, last = -1;
    // SelFirst itself must be stored, not just the clamped first record, because its MeasNo is the
    // zero of the time axis.
    if (!selectedRange(first, last) || !stored(SelFirst))
        return p;
    // Example: with SelInterval 0, a record with MeasNo 105 against a first MeasNo of 100 lands at
    // x = 5 x 0.2 = 1.0 s.
    const double step = SelInterval == 0 ? 0.2 : SelInterval;
    const int32_t firstNo = MeasRec(SelFirst).MeasNo;
    p.X.reserve(last - first + 1);
    p.Y.reserve(last - first + 1);
    DepthErrorScope scope;
    for (int32_t i = first; i <= last; ++i) {
        // Unallocated blocks inside the selection are skipped, and the line joins the points
        // around them.
        if (!stored(i))
            continue;
        const double y = Value(i);
        if (!IsMissing(y))
            p.add((static_cast<double>(MeasRec(i).MeasNo) - firstNo) * step, y);
    }
    return p;
}

namespace {

// Walks the monotone part of the selected cast and calls take(i, depth,
// point index) for every record that goes on past all earlier ones; take
// says whether it added a point. A record without a depth is passed over.
template <typename Take>
void walkProfile(TValueAccessor Depth, Take take)
{
    int32_t first = 0, last = -1;
    if (!selectedRange(first, last))
        return;
    // SelDeepestIndex is clamped into the selection, so an out-of-range value still yields a valid
    // split between down-cast and up-cast.
    const int32_t deepest = std::clamp(SelDeepestIndex, first, last);
    DepthErrorScope scope;
    int32_t n = 0;
    // The down-cast runs first..deepest and the up-cast deepest..last. Both include the deepest
    // record.
    const int32_t from = SelUpCast ? deepest : first;
    const int32_t to = SelUpCast ? last : deepest;
    bool started = false;
    double prev = 0;
    for (int32_t i = from; i <= to; ++i) {
        if (!stored(i)) {
            // An unstored starting record abandons the whole walk; unstored records later on are
            // just skipped.
            if (i == from)
                return;
            continue;
        }
        const double d = Depth(i);
        if (IsMissing(d))
            continue;
        if (!started) {
            // The walk starts just short of its first depth.
            prev = SelUpCast ? d + 1e-5 : d - 1e-5;
            started = true;
        }
        // The strict comparison drops repeats and turnbacks: down-cast depths 1.0, 1.2, 1.1, 1.2,
        // 1.5 reach take only for 1.0, 1.2 and 1.5. prev advances even when take refuses the
        // record, so a record with a depth but no value still raises the bar.
        if (SelUpCast ? d < prev : d > prev) {
            prev = d;
            // n counts only accepted points, so inside take it is the index the point about to be
            // added will get.
            if (take(i, d, n))
                ++n;
        }
    }
}

} // namespace

TPlotPoints ProfilePoints(TValueAccessor Value, TValueAccessor Depth)
{
    TPlotPoints p;
    walkProfile(Depth, [&](int32_t i, double d, int32_t) {
        // Returning false leaves n unchanged, which keeps the marker indices of TSDiagramPoints
        // aligned with the points actually added.
        const double v = Value(i);
        if (IsMissing(v))
            return false;
        p.add(d, v);
        return true;
    });
    return p;
}

TPlotPoints TSDiagramPoints(TValueAccessor Depth)
{
    // Markers from an earlier call are cleared first, since this call sets only the standard
    // depths it passes.
    for (TGraphMarker& m : GraphMarkers)
        m = TGraphMarker{};
    TPlotPoints p;
    // The next standard depth to mark, found from the depth the walk starts
    // at (the first depth of a down-cast, the deepest of an up-cast).
    int k = 0;
    // k is located once, from the first record that reaches take, even if that record lacks
    // salinity or temperature.
    bool kFound = false;
    walkProfile(Depth, [&](int32_t i, double d, int32_t n) {
        if (!kFound) {
            kFound = true;
            if (!SelUpCast) {
                // A down-cast sets k to the first standard depth not shallower than the start; an
                // up-cast sets it to the last one not deeper. k may end at StdDepthCount or -1,
                // leaving nothing to mark.
                while (k < StdDepthCount && StdDepths[k] < d)
                    ++k;
            } else {
                k = StdDepthCount - 1;
                while (k >= 0 && StdDepths[k] > d)
                    --k;
            }
        }
        // A point needs both its salinity and its temperature; a marker waits
        // for the next point that has them.
        if (IsMissing(SalValue(i)) || IsMissing(TempValue(i)))
            return false;
        p.add(SalValue(i), TempValue(i));
        // The depth must be strictly past the standard depth. A point exactly at it marks nothing;
        // the next point beyond it does.
        const bool passed = !SelUpCast ? (k < StdDepthCount && d > StdDepths[k]) : (k >= 0 && d < StdDepths[k]);
        if (passed) {
            // n is the index of the point just added. k moves by only one per point: with standard
            // depths of, say, 10 and 20 and depths of 5 then 25, the 25 point marks 10 and the
            // next point marks 20.
            GraphMarkers[k] = TGraphMarker{n, std::to_string(StdDepths[k])};
            k += SelUpCast ? -1 : 1;
        }
        return true;
    });
    return p;
}

namespace {

// The line of a marker as the standard-depth rule gives it: 10 pixels along
// the mean of the directions from the points before and after it.
std::pair<int, int> markerOffset(TPixel Prev, TPixel Point, TPixel Next)
{
    // a1 points from Prev to Point and a2 from Next to Point; their mean points away from both
    // neighbours. Example: Prev (0,0), Point (10,0), Next (20,0) give a1 = 0, a2 = pi, a = pi/2
    // and an offset of (0, 10).
    const double a1 = std::atan2(Point.Y - Prev.Y, Point.X - Prev.X);
    const double a2 = std::atan2(Point.Y - Next.Y, Point.X - Next.X);
    double a = (a1 + a2) / 2;
    // Angles more than half a turn apart wrap around ±pi, and their plain mean lands on the
    // opposite side, so it is turned half a turn.
    if (std::abs(a1 - a2) > M_PI)
        a += M_PI;
    // Each component is rounded to whole pixels, so the line is about 10 pixels long, not exactly
    // 10.
    return {static_cast<int>(RoundEven(10 * std::cos(a))), static_cast<int>(RoundEven(10 * std::sin(a)))};
}

// A label's text at the end of a line of (DX, DY) pixels from its point, on
// the side the line points to.
TMarkerPlacement textAt(TPixel Point, int DX, int DY, double Width, double Height)
{
    TMarkerPlacement m;
    m.DX = DX;
    m.DY = DY;
    // A negative offset puts the text's right (or bottom) edge at the line's end, so the text
    // always extends away from the point.
    m.TextLeft = DX >= 0 ? Point.X + DX : Point.X + DX - Width;
    m.TextTop = DY >= 0 ? Point.Y + DY : Point.Y + DY - Height;
    return m;
}

struct TBox {
    double Left, Top, Right, Bottom;
};

TBox boxOf(const TMarkerBounds& b) { return {b.Left, b.Top, b.Right, b.Bottom}; }

// Two boxes cover each other: their insides meet (touching edges do not; a
// box of no width or no height, a line, meets what it runs through).
bool covers(const TBox& a, const TBox& b)
{
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// The line from P to Q runs through the inside of the box, not only along an
// edge or through a corner: the part of it within the closed box (cut out
// as Liang and Barsky do) has its middle inside.
bool crosses(TPixel P, TPixel Q, const TBox& b)
{
    // A box without area has no inside, so nothing crosses it.
    if (!(b.Left < b.Right && b.Top < b.Bottom))
        return false;
    // A segment with a non-finite end is never reported as crossing.
    if (!std::isfinite(P.X) || !std::isfinite(P.Y) || !std::isfinite(Q.X) || !std::isfinite(Q.Y))
        return false;
    const double dx = Q.X - P.X, dy = Q.Y - P.Y;
    // t0..t1 is the part of the segment, as a fraction of the way from P to Q, that lies inside
    // the box; each edge tightens one end.
    double t0 = 0, t1 = 1;
    // Keeps the t with den x t <= num.
    const auto keep = [&](double den, double num) {
        // A segment parallel to this edge is kept or dropped whole, depending on which side of the
        // edge P lies.
        if (den == 0)
            return num >= 0;
        const double t = num / den;
        if (den > 0)
            t1 = std::min(t1, t);
        else
            t0 = std::max(t0, t);
        return t0 <= t1;
    };
    if (!keep(-dx, P.X - b.Left) || !keep(dx, b.Right - P.X) || !keep(-dy, P.Y - b.Top) || !keep(dy, b.Bottom - P.Y))
        return false;
    // Testing the middle of the clipped part rules out a segment that only runs along an edge. One
    // lying on the top edge clips to that edge, its middle has y == Top, and the result is false.
    const double t = (t0 + t1) / 2;
    const double x = P.X + t * dx, y = P.Y + t * dy;
    return x > b.Left && x < b.Right && y > b.Top && y < b.Bottom;
}

// The curve as drawn, in runs of segments with the box around each run, so
// that a text is checked only against the runs near it.
class TCurveRuns {
public:
    // points_ refers to the curve's vector, so a TCurveRuns must not outlive the TMarkerCurve it
    // was built from.
    explicit TCurveRuns(const TMarkerCurve& c) : points_(c.Points), plot_(boxOf(c.Plot))
    {
        // Run k covers points k*32..k*32+32, which is 32 segments, and shares its last point with
        // the next run. A curve of fewer than two points has no runs.
        for (std::size_t first = 0; first + 1 < points_.size(); first += Run) {
            const std::size_t last = std::min(first + Run, points_.size() - 1);
            TBox b{INFINITY, INFINITY, -INFINITY, -INFINITY};
            for (std::size_t i = first; i <= last; ++i) {
                // Non-finite points are left out of the box. A run with no finite point keeps an
                // inverted infinite box, which the test in Covered always skips.
                if (!std::isfinite(points_[i].X) || !std::isfinite(points_[i].Y))
                    continue;
                b.Left = std::min(b.Left, points_[i].X);
                b.Right = std::max(b.Right, points_[i].X);
                b.Top = std::min(b.Top, points_[i].Y);
                b.Bottom = std::max(b.Bottom, points_[i].Y);
            }
            runs_.push_back(b);
        }
    }

    // The text's box covers a part of the curve that is drawn (inside the plot).
    bool Covered(const TBox& text) const
    {
        // The text is first clipped to the plot, since only the drawn part of the curve counts; a
        // text wholly outside the plot covers nothing.
        const TBox b{std::max(text.Left, plot_.Left), std::max(text.Top, plot_.Top),
                     std::min(text.Right, plot_.Right), std::min(text.Bottom, plot_.Bottom)};
        if (!(b.Left < b.Right && b.Top < b.Bottom))
            return false;
        for (std::size_t r = 0; r < runs_.size(); ++r) {
            const TBox& run = runs_[r];
            // A cheap rejection with non-strict tests, so a run that only touches the text's edge
            // is still checked segment by segment.
            if (run.Right < b.Left || run.Left > b.Right || run.Bottom < b.Top || run.Top > b.Bottom)
                continue;
            const std::size_t first = r * Run, last = std::min(first + Run, points_.size() - 1);
            for (std::size_t i = first; i < last; ++i)
                if (crosses(points_[i], points_[i + 1], b))
                    return true;
        }
        return false;
    }

private:
    static constexpr std::size_t Run = 32;
    const std::vector<TPixel>& points_;
    TBox plot_;
    std::vector<TBox> runs_;
};

} // namespace

TMarkerPlacement PlaceMarkerLabel(TPixel Prev, TPixel Point, TPixel Next, double TextWidth, double TextHeight,
                                  const TMarkerBounds& Chart)
{
    TMarkerPlacement m;
    // Example: Point.X 95, DX 7, width 20 and Chart.Right 100 put the text at 102..122, past the
    // edge, so DX becomes -7 and the text spans 68..88.
    std::tie(m.DX, m.DY) = markerOffset(Prev, Point, Next);
    bool right = m.DX >= 0, below = m.DY >= 0;
    auto left = [&] { return right ? Point.X + m.DX : Point.X + m.DX - TextWidth; };
    auto top = [&] { return below ? Point.Y + m.DY : Point.Y + m.DY - TextHeight; };
    // Each axis is mirrored at most once. left() and top() read the current DX, DY and side, so
    // after a mirror they give the mirrored position.
    if (left() < Chart.Left || left() + TextWidth > Chart.Right) {
        m.DX = -m.DX;
        right = !right;
    }
    if (top() < Chart.Top || top() + TextHeight > Chart.Bottom) {
        m.DY = -m.DY;
        below = !below;
    }
    m.TextLeft = left();
    m.TextTop = top();
    return m;
}

std::vector<std::optional<TMarkerPlacement>> PlaceMarkerLabels(const std::vector<TMarkerLabel>& Labels,
                                                               const TMarkerBounds& Chart,
                                                               const std::vector<TMarkerBounds>& Taken,
                                                               const TMarkerCurve& Curve, double Gap)
{
    const std::size_t n = Labels.size();
    // Every marker's line: where its label would go by the rule, until its
    // label is placed elsewhere.
    struct TLine {
        TPixel From, To;
    };
    std::vector<TLine> lines(n);
    std::vector<TMarkerPlacement> own(n);
    // Every own line is computed before any label is placed, so an early label also avoids the
    // lines of markers handled later.
    for (std::size_t k = 0; k < n; ++k) {
        const TMarkerLabel& l = Labels[k];
        own[k] = PlaceMarkerLabel(l.Prev, l.Point, l.Next, l.Width, l.Height, Chart);
        lines[k] = {l.Point, {l.Point.X + own[k].DX, l.Point.Y + own[k].DY}};
    }
    std::vector<TBox> taken;
    for (const TMarkerBounds& t : Taken)
        taken.push_back(boxOf(t));
    const TCurveRuns curve(Curve);
    std::vector<TBox> placed;
    // The last label placed on either side of the curve: its marker's point
    // and the middle of its text.
    struct TLast {
        bool Any = false;
        TPixel Point, Middle;
    } last[2];

    std::vector<std::optional<TMarkerPlacement>> out(n);
    // Labels are placed greedily in the given order and never moved again, so earlier markers get
    // first choice of room.
    for (std::size_t k = 0; k < n; ++k) {
        const TMarkerLabel& l = Labels[k];
        const auto [dx, dy] = markerOffset(l.Prev, l.Point, l.Next);
        // The turned place is the raw offset negated without mirroring, so the chart check below
        // drops it if it leaves the chart.
        const TMarkerPlacement turned = textAt(l.Point, -dx, -dy, l.Width, l.Height);
        for (const bool isOwn : {true, false}) {
            const TMarkerPlacement& m = isOwn ? own[k] : turned;
            // When PlaceMarkerLabel mirrored both axes, the own place already equals the turned
            // one, so there is nothing new to try.
            if (!isOwn && m.DX == own[k].DX && m.DY == own[k].DY && m.TextLeft == own[k].TextLeft &&
                m.TextTop == own[k].TextTop)
                continue;
            const TBox b{m.TextLeft, m.TextTop, m.TextLeft + l.Width, m.TextTop + l.Height};
            // Only the turned place is checked against the chart, because PlaceMarkerLabel has
            // already mirrored the own one into it.
            if (!isOwn && !(b.Left >= Chart.Left && b.Right <= Chart.Right && b.Top >= Chart.Top &&
                            b.Bottom <= Chart.Bottom))
                continue;
            // Gap widens the text only against Taken boxes and placed labels. The curve and the
            // marker lines are tested against the bare text, so the text may touch them.
            const TBox clear{b.Left - Gap, b.Top - Gap, b.Right + Gap, b.Bottom + Gap};
            const auto coveredBy = [&](const TBox& o) { return covers(clear, o); };
            if (std::any_of(taken.begin(), taken.end(), coveredBy) ||
                std::any_of(placed.begin(), placed.end(), coveredBy) || curve.Covered(b))
                continue;
            bool overLine = false;
            // Other markers' lines are their own lines, or their actual lines once placed; the
            // marker's own line is excluded.
            for (std::size_t j = 0; j < n && !overLine; ++j)
                overLine = j != k && crosses(lines[j].From, lines[j].To, b);
            if (overLine)
                continue;
            const TLine line{l.Point, {l.Point.X + m.DX, l.Point.Y + m.DY}};
            // Only a turned line needs this test. Every own line was already in lines when the
            // earlier labels were placed, so those labels avoid it.
            if (!isOwn && std::any_of(placed.begin(), placed.end(),
                                      [&](const TBox& o) { return crosses(line.From, line.To, o); }))
                continue;
            // Which side of the curve the text is on, and whether it reads
            // after the last one there, going from that marker to this one.
            const TPixel middle{(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2};
            // The sign of the cross product of Prev-to-Next with Point-to-text gives the text's
            // side of the curve; zero counts as side 0.
            const double across = (l.Next.X - l.Prev.X) * (middle.Y - l.Point.Y) -
                                  (l.Next.Y - l.Prev.Y) * (middle.X - l.Point.X);
            TLast& side = last[across >= 0 ? 0 : 1];
            // The dot product must be positive. A last marker at (0,0) with its text middle at
            // (5,-10), and this marker at (20,0) with its text middle at (3,-10), give (3-5) x 20
            // = -40, so this place is refused as reading backwards.
            if (side.Any && (middle.X - side.Middle.X) * (l.Point.X - side.Point.X) +
                                    (middle.Y - side.Middle.Y) * (l.Point.Y - side.Point.Y) <=
                                0)
                continue;
            out[k] = m;
            // The actual line replaces the own one, so later labels avoid where this marker's line
            // really goes.
            lines[k] = line;
            placed.push_back(b);
            side = {true, l.Point, middle};
            break;
        }
    }
    // A label with neither place free stays empty, and its own line kept blocking later labels.
    return out;
}

// ---- titles

std::string TemperatureTitle() { return "Temperature (\xC2\xB0" "C)"; }

std::string SalinityTitle()
{
    // Name and UnitText are joined with nothing between them, unlike VerticalTitle and
    // channelTitle, which add brackets.
    const TParamDescriptor& d = ParamDescriptors[piSalinity];
    return d.Name + d.UnitText;
}

std::string ConductivityTitle()
{
    const TParamDescriptor& d = ParamDescriptors[piConductivity];
    return d.Name + d.UnitText;
}

std::string VerticalTitle() { return VertParam.Name + " (" + VertParam.UnitText + ")"; }
std::string OxygenTitle() { return "Oxygen (" + OxParam.UnitText + ")"; }
std::string SoundVelocityTitle() { return std::string("Sound velocity") + " (m/s)"; }
// DensityMode 2 adds p to the label; any other value shows (t,s).
std::string SigmaTitle() { return std::string("Sigma T") + (DensityMode == 2 ? "(t,s,p)" : "(t,s)"); }

namespace {

std::string channelTitle(const TParamDescriptor& d) { return d.Name + " (" + d.UnitText + ")"; }

struct TPlotter {
    int Mode;

    // Mode 0 gives a time series; any other Mode gives the monotone profile against RecordDepth.
    TPlotPoints points(TValueAccessor v) const { return Mode == 0 ? TimeSeriesPoints(v) : ProfilePoints(v); }

    void plot(TChartPlan& c, const std::string& title, TValueAccessor v, double lo, double hi,
              const std::string& format = "0.0", double increment = 0.1) const
    {
        c.State = TChartPlan::Plotted;
        c.Title = title;
        c.Points = points(v);
        c.Format = format;
        c.Increment = increment;
        c.Min = lo;
        c.Max = hi;
        // DownCast is copied from the selection at planning time for every plotted chart.
        c.DownCast = !SelUpCast;
    }

    void temperature(TChartPlan& c) const { plot(c, TemperatureTitle(), TempValue, AxisRanges.TempMin, AxisRanges.TempMax); }
    void salinity(TChartPlan& c) const { plot(c, SalinityTitle(), SalValue, AxisRanges.SalMin, AxisRanges.SalMax); }
    void conductivity(TChartPlan& c) const
    {
        plot(c, ConductivityTitle(), CondValue, AxisRanges.CondMin, AxisRanges.CondMax);
    }
    void vertical(TChartPlan& c) const
    {
        const TAxisRanges& r = AxisRanges;
        // Example: DepthMin 3 and DepthMax 7 span 4, which is under 5, so the axis keeps one
        // decimal and steps of 0.1. The lower limit becomes min(3, 0) = 0.
        const bool wide = r.DepthMax - r.DepthMin >= 5;
        plot(c, VerticalTitle(), DepthValue, std::min(r.DepthMin, 0.0), r.DepthMax, wide ? "0" : "0.0",
             wide ? 1 : 0.1);
    }
    void soundVelocity(TChartPlan& c) const
    {
        plot(c, SoundVelocityTitle(), SoundVelValue, AxisRanges.SoundVelMin, AxisRanges.SoundVelMax, "0", 1);
    }
    void sigma(TChartPlan& c) const { plot(c, SigmaTitle(), SigmaValue, AxisRanges.SigmaMin, AxisRanges.SigmaMax); }
    void oxygen(TChartPlan& c) const { plot(c, OxygenTitle(), OxConcValue, AxisRanges.OxConcMin, AxisRanges.OxConcMax); }
    void saturation(TChartPlan& c) const
    {
        plot(c, "Saturation (%)", OxSatValue, AxisRanges.OxSatMin, AxisRanges.OxSatMax);
    }
    void opt1(TChartPlan& c) const { plot(c, channelTitle(Opt1Param), Opt1Value, AxisRanges.Opt1Min, AxisRanges.Opt1Max); }
    void opt2(TChartPlan& c) const { plot(c, channelTitle(Opt2Param), Opt2Value, AxisRanges.Opt2Min, AxisRanges.Opt2Max); }
    void opt1Conc(TChartPlan& c) const
    {
        plot(c, channelTitle(Opt1OxParam), Opt1ConcValue, AxisRanges.Opt1OxMin, AxisRanges.Opt1OxMax);
    }
    void opt2Conc(TChartPlan& c) const
    {
        plot(c, channelTitle(Opt2OxParam), Opt2ConcValue, AxisRanges.Opt2OxMin, AxisRanges.Opt2OxMax);
    }
};

void hideUnused(TGraphPlan& g)
{
    // Only the normal path reaches this step. The early returns in PlanGraph leave both charts
    // Untouched instead of Hidden.
    for (TChartPlan* c : {&g.Chart1, &g.Chart2})
        if (c->State == TChartPlan::Untouched)
            c->State = TChartPlan::Hidden;
}

} // namespace

TGraphPlan PlanGraph(int Mode, int Kind)
{
    TGraphPlan g;
    // Any Mode other than 0 is treated as depth mode.
    const TPlotter p{Mode == 0 ? 0 : 1};
    const bool time = Mode == 0;
    const bool opt1Ox = Opt1IsOp || Opt1IsRinko;
    const bool opt2Ox = Opt2IsOp || Opt2IsRinko;
    switch (Kind) {
    case 0:
        // Depth mode always charts temperature, and adds salinity when the set has salinity or
        // conductivity.
        if (!time) {
            p.temperature(g.Chart1);
            if (HasSalOrCond)
                p.salinity(g.Chart2);
        } else if (HasSal) {
            if (HasTemp) {
                p.temperature(g.Chart1);
                p.salinity(g.Chart2);
            } else {
                p.salinity(g.Chart1);
            }
        } else if (HasTemp) {
            p.temperature(g.Chart1);
            p.vertical(g.Chart2);
        } else {
            p.vertical(g.Chart1);
        }
        break;
    case 1:
        if (HasSoundVel && HasDensity) {
            p.soundVelocity(g.Chart1);
            p.sigma(g.Chart2);
        } else if (HasSoundVel) {
            p.soundVelocity(g.Chart1);
        } else if (HasDensity) {
            p.sigma(g.Chart1);
        } else {
            // With neither sound velocity nor density, the plan returns before hideUnused and both
            // charts stay Untouched.
            return g;
        }
        break;
    case 2:
        if (!HasOxygen)
            return g;
        p.oxygen(g.Chart1);
        p.saturation(g.Chart2);
        break;
    case 3:
        if (time) {
            p.vertical(g.Chart1);
        } else {
            g.TSDiagram = true;
            TChartPlan& c = g.Chart1;
            c.State = TChartPlan::Plotted;
            c.Title = TemperatureTitle();
            // The T-S plan keeps the default format and increment; Min and Max are the temperature
            // range of the left axis.
            c.Points = TSDiagramPoints();
            c.Min = AxisRanges.TempMin;
            c.Max = AxisRanges.TempMax;
            c.DownCast = !SelUpCast;
        }
        break;
    case 4:
        // The choices go in this order: if channel 1 carries oxygen, its concentration and its raw
        // reading. Otherwise both raw channels when channel 2 is not oxygen. Otherwise channel 1
        // alone when HasOpt1 or HasOP, otherwise channel 2. If none applies, both charts end
        // Hidden.
        if (HasOpt1 && opt1Ox) {
            p.opt1Conc(g.Chart1);
            p.opt1(g.Chart2);
        } else if (HasOpt1 && HasOpt2 && !opt2Ox) {
            p.opt1(g.Chart1);
            p.opt2(g.Chart2);
        } else if (HasOpt1 || HasOP) {
            p.opt1(g.Chart1);
        } else if (HasOpt2) {
            p.opt2(g.Chart1);
        }
        break;
    case 5:
        // Without channel 2 both charts end Hidden, not Untouched as after the early returns of
        // kinds 1, 2 and 6.
        if (HasOpt2 && opt2Ox) {
            p.opt2Conc(g.Chart1);
            p.opt2(g.Chart2);
        } else if (HasOpt2) {
            p.opt2(g.Chart1);
        }
        break;
    case 6:
        // The same layout as kind 0 with conductivity in place of salinity. Time mode without
        // conductivity, however, returns with both charts Untouched.
        if (!time) {
            p.temperature(g.Chart1);
            if (HasSalOrCond)
                p.conductivity(g.Chart2);
        } else if (HasCond) {
            if (HasTemp) {
                p.temperature(g.Chart1);
                p.conductivity(g.Chart2);
            } else {
                p.conductivity(g.Chart1);
            }
        } else {
            return g;
        }
        break;
    default:
        // An unknown kind returns a plan with both charts Untouched.
        return g;
    }
    hideUnused(g);
    return g;
}

} // namespace kvui
