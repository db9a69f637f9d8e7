#include "terminal/ui/core/graphs/param_graphs.h"

#include <algorithm>
#include <cmath>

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

TGraphMarkers GraphMarkers;

namespace {

bool stored(int32_t i) { return i >= 0 && i < MeasCount && RecBlocks[i / MeasBlockSize] != nullptr; }

double selectedAirPress()
{
    return SelSeries >= 1 && SelSeries <= RefCount ? RefTable[SelSeries].AirPress : DefaultAirPress;
}

double solubility(int32_t i)
{
    const TMeasRecord& r = MeasRec(i);
    return SeriesOxygenSolubility(r.Press, selectedAirPress(), r.Temp, r.Sal);
}

// The selected records that lie in the store.
bool selectedRange(int32_t& first, int32_t& last)
{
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
    const TOxRecord* block = OxBlocks[i / MeasBlockSize];
    return block ? block[i % MeasBlockSize].OxSat : MissingValue;
}

double OxConcValue(int32_t i) { return solubility(i) * OxSatValue(i) / 100; }
double DepthValue(int32_t i) { return RecordDepth(i); }
double Opt1Value(int32_t i) { return OptStore().GetOpt1(i); }
double Opt2Value(int32_t i) { return OptStore().GetOpt2(i); }
double Opt1ConcValue(int32_t i) { return Opt1Value(i) * solubility(i) / 100; }
double Opt2ConcValue(int32_t i) { return Opt2Value(i) * solubility(i) / 100; }

TPlotPoints TimeSeriesPoints(TValueAccessor Value)
{
    TPlotPoints p;
    int32_t first = 0, last = -1;
    if (!selectedRange(first, last) || !stored(SelFirst))
        return p;
    const double step = SelInterval == 0 ? 0.2 : SelInterval;
    const int32_t firstNo = MeasRec(SelFirst).MeasNo;
    p.X.reserve(last - first + 1);
    p.Y.reserve(last - first + 1);
    DepthErrorScope scope;
    for (int32_t i = first; i <= last; ++i)
        if (stored(i))
            p.add((static_cast<double>(MeasRec(i).MeasNo) - firstNo) * step, Value(i));
    return p;
}

namespace {

// Walks the monotone part of the selected cast and calls take(i, depth,
// point index) for every record that goes on past all earlier ones.
template <typename Take>
void walkProfile(TValueAccessor Depth, Take take)
{
    int32_t first = 0, last = -1;
    if (!selectedRange(first, last))
        return;
    const int32_t deepest = std::clamp(SelDeepestIndex, first, last);
    DepthErrorScope scope;
    int32_t n = 0;
    if (!SelUpCast) {
        if (!stored(first))
            return;
        double prev = Depth(first) - 1e-5;
        for (int32_t i = first; i <= deepest; ++i) {
            if (!stored(i))
                continue;
            const double d = Depth(i);
            if (d > prev) {
                prev = d;
                take(i, d, n++);
            }
        }
    } else {
        if (!stored(deepest))
            return;
        double prev = Depth(deepest) + 1e-5;
        for (int32_t i = deepest; i <= last; ++i) {
            if (!stored(i))
                continue;
            const double d = Depth(i);
            if (d < prev) {
                prev = d;
                take(i, d, n++);
            }
        }
    }
}

} // namespace

TPlotPoints ProfilePoints(TValueAccessor Value, TValueAccessor Depth)
{
    TPlotPoints p;
    walkProfile(Depth, [&](int32_t i, double d, int32_t) { p.add(d, Value(i)); });
    return p;
}

TPlotPoints TSDiagramPoints(TValueAccessor Depth)
{
    for (TGraphMarker& m : GraphMarkers)
        m = TGraphMarker{};
    TPlotPoints p;
    int32_t first = 0, last = -1;
    if (!selectedRange(first, last))
        return p;
    int k = 0;
    if (!SelUpCast) {
        const double top = stored(first) ? Depth(first) : 0;
        while (k < StdDepthCount && StdDepths[k] < top)
            ++k;
    } else {
        const int32_t deepest = std::clamp(SelDeepestIndex, first, last);
        const double bottom = stored(deepest) ? Depth(deepest) : 0;
        k = StdDepthCount - 1;
        while (k >= 0 && StdDepths[k] > bottom)
            --k;
    }
    walkProfile(Depth, [&](int32_t i, double d, int32_t n) {
        p.add(SalValue(i), TempValue(i));
        const bool passed = !SelUpCast ? (k < StdDepthCount && d > StdDepths[k]) : (k >= 0 && d < StdDepths[k]);
        if (passed) {
            GraphMarkers[k] = TGraphMarker{n, std::to_string(StdDepths[k])};
            k += SelUpCast ? -1 : 1;
        }
    });
    return p;
}

TMarkerPlacement PlaceMarkerLabel(TPixel Prev, TPixel Point, TPixel Next, double TextWidth, double TextHeight,
                                  const TMarkerBounds& Chart)
{
    const double a1 = std::atan2(Point.Y - Prev.Y, Point.X - Prev.X);
    const double a2 = std::atan2(Point.Y - Next.Y, Point.X - Next.X);
    double a = (a1 + a2) / 2;
    if (std::abs(a1 - a2) > M_PI)
        a += M_PI;
    TMarkerPlacement m;
    m.DX = static_cast<int>(RoundEven(10 * std::cos(a)));
    m.DY = static_cast<int>(RoundEven(10 * std::sin(a)));
    bool right = m.DX >= 0, below = m.DY >= 0;
    auto left = [&] { return right ? Point.X + m.DX : Point.X + m.DX - TextWidth; };
    auto top = [&] { return below ? Point.Y + m.DY : Point.Y + m.DY - TextHeight; };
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
                                                               const std::vector<TMarkerBounds>& Taken)
{
    struct Box {
        double Left, Top, Right, Bottom;
    };
    std::vector<Box> placed;
    for (const TMarkerBounds& t : Taken)
        placed.push_back({t.Left, t.Top, t.Right, t.Bottom});
    std::vector<std::optional<TMarkerPlacement>> out;
    out.reserve(Labels.size());
    for (const TMarkerLabel& l : Labels) {
        const TMarkerPlacement first = PlaceMarkerLabel(l.Prev, l.Point, l.Next, l.Width, l.Height, Chart);
        // The sides of the first placement: text right of (or left of) and
        // below (or above) the end of its line; a mirrored offset turns them.
        const bool right0 = first.TextLeft == l.Point.X + first.DX;
        const bool below0 = first.TextTop == l.Point.Y + first.DY;
        std::optional<TMarkerPlacement> chosen;
        for (const auto& [sx, sy] : {std::pair{1, 1}, std::pair{-1, 1}, std::pair{1, -1}, std::pair{-1, -1}}) {
            TMarkerPlacement m;
            m.DX = first.DX * sx;
            m.DY = first.DY * sy;
            const bool right = sx > 0 ? right0 : !right0;
            const bool below = sy > 0 ? below0 : !below0;
            m.TextLeft = right ? l.Point.X + m.DX : l.Point.X + m.DX - l.Width;
            m.TextTop = below ? l.Point.Y + m.DY : l.Point.Y + m.DY - l.Height;
            const Box b{m.TextLeft, m.TextTop, m.TextLeft + l.Width, m.TextTop + l.Height};
            // The first placement is PlaceMarkerLabel's own; another side must stay inside the chart.
            const bool inside = b.Left >= Chart.Left && b.Right <= Chart.Right && b.Top >= Chart.Top &&
                                b.Bottom <= Chart.Bottom;
            if (!inside && (sx < 0 || sy < 0))
                continue;
            // Only an offset is mirrored: a line with no rise (or no run)
            // has no other side that way. Standing the text on a level line
            // instead of hanging it below would set it beside the marker
            // above, where a crowded column of markers reads out of order.
            if ((sx < 0 && first.DX == 0) || (sy < 0 && first.DY == 0))
                continue;
            // A text may touch another, never cover it.
            const bool clear = std::none_of(placed.begin(), placed.end(), [&](const Box& o) {
                return b.Left < o.Right && o.Left < b.Right && b.Top < o.Bottom && o.Top < b.Bottom;
            });
            if (clear) {
                chosen = m;
                placed.push_back(b);
                break;
            }
        }
        out.push_back(chosen);
    }
    return out;
}

// ---- titles

std::string TemperatureTitle() { return "Temperature (\xC2\xB0" "C)"; }

std::string SalinityTitle()
{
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
std::string SigmaTitle() { return std::string("Sigma T") + (DensityMode == 2 ? "(t,s,p)" : "(t,s)"); }

namespace {

std::string channelTitle(const TParamDescriptor& d) { return d.Name + " (" + d.UnitText + ")"; }

struct TPlotter {
    int Mode;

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
    for (TChartPlan* c : {&g.Chart1, &g.Chart2})
        if (c->State == TChartPlan::Untouched)
            c->State = TChartPlan::Hidden;
}

} // namespace

TGraphPlan PlanGraph(int Mode, int Kind)
{
    TGraphPlan g;
    const TPlotter p{Mode == 0 ? 0 : 1};
    const bool time = Mode == 0;
    const bool opt1Ox = Opt1IsOp || Opt1IsRinko;
    const bool opt2Ox = Opt2IsOp || Opt2IsRinko;
    switch (Kind) {
    case 0:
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
            c.Points = TSDiagramPoints();
            c.Min = AxisRanges.TempMin;
            c.Max = AxisRanges.TempMax;
            c.DownCast = !SelUpCast;
        }
        break;
    case 4:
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
        if (HasOpt2 && opt2Ox) {
            p.opt2Conc(g.Chart1);
            p.opt2(g.Chart2);
        } else if (HasOpt2) {
            p.opt2(g.Chart1);
        }
        break;
    case 6:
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
        return g;
    }
    hideUnused(g);
    return g;
}

} // namespace kvui
