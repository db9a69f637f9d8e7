// The parameter graphs without widgets: time-series x values, the profile
// that never turns back, the standard-depth markers of the T-S diagram, where
// a marker's label goes, and what the graph kinds put into the two charts.
// Casts are stored record by record; in depth mode 0 a record's depth is its
// pressure, so the expected points follow from the depths written here.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "terminal/data/cast_fixture.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/data/std_depths.h"
#include "terminal/ui/core/graphs/param_graphs.h"
#include "marker_label_faults.h"

using namespace kvdata;

using namespace kvui;

namespace {

class ParamGraphs : public casttest::CastTest {
protected:
    void SetUp() override
    {
        casttest::CastTest::SetUp();
        setSensors(smSal | smCond | smTemp | smDepth | smSoundVel);
    }

    // A new set of one series, one record per depth, numbered from 101, with
    // salinity 30 + depth / 10 and temperature 15 - depth / 2.
    void cast(const std::vector<double>& depths)
    {
        FreeMeasStore();
        MeasCount = 0;
        RefCount = 0;
        std::vector<casttest::Sample> samples;
        for (double d : depths) {
            casttest::Sample s{d};
            s.sal = 30 + d / 10;
            s.temp = 15 - d / 2;
            s.cond = 40;
            samples.push_back(s);
        }
        addSeries(samples, 101);
        selectSeries(RefCount);
    }
};

std::vector<std::string> markerLabels(std::vector<int32_t>* points = nullptr)
{
    std::vector<std::string> out;
    for (const TGraphMarker& m : GraphMarkers)
        if (m.Point >= 0) {
            out.push_back(m.Label);
            if (points)
                points->push_back(m.Point);
        }
    return out;
}

} // namespace

TEST_F(ParamGraphs, TimeSeriesSpacesRecordsByNumberAndInterval)
{
    cast({1, 2, 3});
    MeasRec(2).MeasNo = 104;  // a number left out
    SelInterval = 10;
    EXPECT_EQ(TimeSeriesPoints(TempValue).X, (std::vector<double>{0, 10, 30}));
    // Without an interval: 0.2 s per measurement number.
    SelInterval = 0;
    const TPlotPoints p = TimeSeriesPoints(TempValue);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_DOUBLE_EQ(p.X[1], 0.2);
    EXPECT_DOUBLE_EQ(p.X[2], 0.6);
    EXPECT_DOUBLE_EQ(p.Y[2], 13.5);
}

TEST_F(ParamGraphs, ProfileKeepsOnlyPointsPastEveryEarlierOne)
{
    //          0    1    2    3    4    5    6    7    8     9     10   11   12
    cast({0.5, 1.2, 0.9, 2.5, 3.1, 2.0, 5.5, 7.2, 10.4, 12.0, 8.0, 9.0, 4.0});
    EXPECT_EQ(SelDeepestIndex, 9);
    const TPlotPoints down = ProfilePoints(TempValue);
    EXPECT_EQ(down.X, (std::vector<double>{0.5, 1.2, 2.5, 3.1, 5.5, 7.2, 10.4, 12.0}));
    EXPECT_DOUBLE_EQ(down.Y[2], 15 - 2.5 / 2);

    SelUpCast = true;
    const TPlotPoints up = ProfilePoints(SalValue);
    EXPECT_EQ(up.X, (std::vector<double>{12.0, 8.0, 4.0}));
    EXPECT_DOUBLE_EQ(up.Y[1], 30.8);
}

TEST_F(ParamGraphs, TSDiagramMarksStandardDepths)
{
    cast({0.5, 1.2, 0.9, 2.5, 3.1, 2.0, 5.5, 7.2, 10.4, 12.0, 8.0, 9.0, 4.0});
    const TPlotPoints ts = TSDiagramPoints();
    ASSERT_EQ(ts.size(), 8u);
    EXPECT_NEAR(ts.X[1], 30.12, 1e-12);  // salinity across
    EXPECT_NEAR(ts.Y[1], 14.4, 1e-12);   // temperature up
    std::vector<int32_t> points;
    EXPECT_EQ(markerLabels(&points), (std::vector<std::string>{"1", "2", "3", "5", "7", "10"}));
    EXPECT_EQ(points, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));

    // One marker per point: after a step from 0.5 to 3.1 m the markers lag
    // behind the cast, one standard depth per point.
    cast({0.5, 3.1, 12.0, 12.5, 13.0});
    TSDiagramPoints();
    points.clear();
    EXPECT_EQ(markerLabels(&points), (std::vector<std::string>{"1", "2", "3", "5"}));
    EXPECT_EQ(points, (std::vector<int32_t>{1, 2, 3, 4}));

    // The up-cast from 12 m marks the standard depths it rises past.
    cast({0.5, 12.0, 8.0, 9.0, 4.0});
    SelUpCast = true;
    TSDiagramPoints();
    points.clear();
    EXPECT_EQ(markerLabels(&points), (std::vector<std::string>{"7", "10"}));
    EXPECT_EQ(points, (std::vector<int32_t>{2, 1}));
}

// A missing value is no point of a graph: the line joins the values on both
// sides of it, so nothing is drawn at -999 and the data's own extent (which
// the T-S diagram's salinity axis and an undone zoom take) stays that of the
// measurements. A record without a depth has no place in a profile.
TEST_F(ParamGraphs, MissingValuesGiveNoPoints)
{
    //          0    1    2    3    4    5
    cast({0.5, 1.5, 2.5, 3.5, 4.5, 5.5});
    MeasRec(1).Temp = -999;
    MeasRec(2).Sal = std::nan("");
    MeasRec(3).Press = -999;  // and so no depth
    SelInterval = 1;
    EXPECT_EQ(TimeSeriesPoints(TempValue).X, (std::vector<double>{0, 2, 3, 4, 5}));
    EXPECT_EQ(TimeSeriesPoints(DepthValue).Y, (std::vector<double>{0.5, 1.5, 2.5, 4.5, 5.5}));
    EXPECT_EQ(ProfilePoints(TempValue).X, (std::vector<double>{0.5, 2.5, 4.5, 5.5}));
    EXPECT_EQ(ProfilePoints(SalValue).X, (std::vector<double>{0.5, 1.5, 4.5, 5.5}));

    // The T-S diagram takes the records with both values; the marker of a
    // standard depth passed at a record without them goes to the next point.
    const TPlotPoints ts = TSDiagramPoints();
    EXPECT_EQ(ts.X, (std::vector<double>{30.05, 30.45, 30.55}));
    std::vector<int32_t> points;
    EXPECT_EQ(markerLabels(&points), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(points, (std::vector<int32_t>{1, 2}));

    // An up-cast from a deepest record whose neighbour has no pressure.
    cast({0.5, 5.5, 4.5, 3.5, 2.5});
    SelUpCast = true;
    MeasRec(2).Press = -999;
    EXPECT_EQ(ProfilePoints(TempValue).X, (std::vector<double>{5.5, 3.5, 2.5}));
}

TEST(MarkerLabels, PointOutwardAndMirrorAtTheEdges)
{
    const TMarkerBounds chart{0, 100, 0, 100};
    struct Case {
        TPixel prev, point, next;
        int dx, dy;
        double left, top;
    } cases[] = {
        // A straight line left to right: the label goes below it.
        {{10, 50}, {20, 50}, {30, 50}, 0, 10, 20, 60},
        // A bend that opens to the right: the label goes left.
        {{70, 40}, {60, 50}, {70, 60}, -10, 0, 60 - 10 - 30, 50},
        // Near the right edge a label to the right is mirrored to the left.
        {{85, 40}, {95, 50}, {85, 60}, -10, 0, 95 - 10 - 30, 50},
        // Near the bottom a label below is mirrored above.
        {{10, 95}, {20, 95}, {30, 95}, 0, -10, 20, 95 - 10 - 12},
    };
    for (const Case& c : cases) {
        const TMarkerPlacement m = PlaceMarkerLabel(c.prev, c.point, c.next, 30, 12, chart);
        EXPECT_EQ(m.DX, c.dx) << c.point.X << "," << c.point.Y;
        EXPECT_EQ(m.DY, c.dy) << c.point.X << "," << c.point.Y;
        EXPECT_DOUBLE_EQ(m.TextLeft, c.left) << c.point.X << "," << c.point.Y;
        EXPECT_DOUBLE_EQ(m.TextTop, c.top) << c.point.X << "," << c.point.Y;
    }
}

TEST(MarkerLabels, CrowdedLabelsMoveToAClearSideOrAreLeftOut)
{
    const TMarkerBounds chart{0, 200, 0, 100};
    // Three markers on a straight line left to right, each label 30 x 12
    // below its point (as the case above): apart by 40 pixels they all fit
    // there; apart by 10 the second one goes above the line and the third,
    // with no side left clear, is left out.
    const auto row = [](double step) {
        std::vector<TMarkerLabel> l;
        for (int k = 0; k < 3; ++k) {
            const double x = 20 + k * step;
            l.push_back({{x - 5, 50}, {x, 50}, {x + 5, 50}, 30, 12});
        }
        return l;
    };
    const auto apart = PlaceMarkerLabels(row(40), chart);
    ASSERT_EQ(apart.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(apart[k].has_value()) << k;
        EXPECT_DOUBLE_EQ(apart[k]->TextLeft, 20 + 40 * k);
        EXPECT_DOUBLE_EQ(apart[k]->TextTop, 60);
    }
    const auto close = PlaceMarkerLabels(row(10), chart);
    ASSERT_EQ(close.size(), 3u);
    ASSERT_TRUE(close[0].has_value());
    EXPECT_DOUBLE_EQ(close[0]->TextTop, 60);  // below, as placed alone
    ASSERT_TRUE(close[1].has_value());
    EXPECT_EQ(close[1]->DY, -10);  // mirrored upwards
    EXPECT_DOUBLE_EQ(close[1]->TextLeft, 30);
    EXPECT_DOUBLE_EQ(close[1]->TextTop, 50 - 10 - 12);
    EXPECT_FALSE(close[2].has_value());
    // Only a real overlap moves a label: 4 pixels apart, or edge to edge,
    // all three stay below the line; one pixel of overlap sends the second
    // one above it.
    for (const double step : {34.0, 30.0}) {
        const auto near = PlaceMarkerLabels(row(step), chart);
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(near[k].has_value()) << step << " " << k;
            EXPECT_DOUBLE_EQ(near[k]->TextTop, 60) << step << " " << k;
        }
    }
    const auto overlapping = PlaceMarkerLabels(row(29), chart);
    ASSERT_TRUE(overlapping[0].has_value() && overlapping[1].has_value());
    EXPECT_DOUBLE_EQ(overlapping[0]->TextTop, 60);
    EXPECT_DOUBLE_EQ(overlapping[1]->TextTop, 50 - 10 - 12);

    // Below the line lie the axis' own labels: every label goes above it.
    const auto above = PlaceMarkerLabels(row(40), chart, {TMarkerBounds{0, 200, 55, 100}});
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(above[k].has_value()) << k;
        EXPECT_DOUBLE_EQ(above[k]->TextTop, 50 - 10 - 12);
    }
}

// With a gap asked for, a label keeps that much room from the labels before
// it and from what is taken, a line (a box of no width) included: texts 4
// pixels apart stay side by side, 2 pixels apart the second goes above the
// line; an upright line 2 pixels left of a text, or one through it, sends it
// above too, one 4 pixels away does not.
TEST(MarkerLabels, ALabelKeepsItsGapFromOtherLabelsAndFromLines)
{
    const TMarkerBounds chart{0, 200, 0, 100};
    const auto row = [](double step, int n) {
        std::vector<TMarkerLabel> l;
        for (int k = 0; k < n; ++k) {
            const double x = 20 + k * step;
            l.push_back({{x - 5, 50}, {x, 50}, {x + 5, 50}, 30, 12});
        }
        return l;
    };
    const auto apart = PlaceMarkerLabels(row(34, 3), chart, {}, {}, 3);
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(apart[k].has_value()) << k;
        EXPECT_DOUBLE_EQ(apart[k]->TextTop, 60) << k;
    }
    const auto close = PlaceMarkerLabels(row(32, 2), chart, {}, {}, 3);
    ASSERT_TRUE(close[0].has_value() && close[1].has_value());
    EXPECT_DOUBLE_EQ(close[0]->TextTop, 60);
    EXPECT_DOUBLE_EQ(close[1]->TextTop, 50 - 10 - 12);
    struct Case {
        double lineX, gap, top;
    } cases[] = {
        {18, 3, 28}, {16, 3, 60}, {18, 0, 60}, {35, 0, 28},
    };
    for (const Case& c : cases) {
        const auto one = PlaceMarkerLabels(row(0, 1), chart, {TMarkerBounds{c.lineX, c.lineX, 55, 100}}, {}, c.gap);
        ASSERT_TRUE(one[0].has_value()) << c.lineX << " " << c.gap;
        EXPECT_DOUBLE_EQ(one[0]->TextTop, c.top) << c.lineX << " " << c.gap;
    }
}

// On a vertical run (the deep water of one salinity) a marker's line is level:
// its text hangs below the line's end, 10 pixels left of the curve at the
// right edge. When that place is taken the text is left out; it is never
// stood on the line instead, where it would sit beside the marker above and
// the column of depths would read out of order (150 above 125).
TEST(MarkerLabels, ALevelLineIsNotMirroredAcrossItself)
{
    const TMarkerBounds chart{0, 200, 0, 100};
    const std::vector<TMarkerLabel> column{
        {{190, 38}, {190, 50}, {190, 62}, 20, 15},
    };
    const auto alone = PlaceMarkerLabels(column, chart);
    ASSERT_TRUE(alone[0].has_value());
    EXPECT_EQ(alone[0]->DX, -10);
    EXPECT_EQ(alone[0]->DY, 0);
    EXPECT_DOUBLE_EQ(alone[0]->TextLeft, 190 - 10 - 20);
    EXPECT_DOUBLE_EQ(alone[0]->TextTop, 50);
    // The label of the next marker down already lies where this one hangs.
    const auto blocked = PlaceMarkerLabels(column, chart, {TMarkerBounds{150, 185, 55, 70}});
    EXPECT_FALSE(blocked[0].has_value()) << "placed at top " << blocked[0]->TextTop;
}

// A label that cannot stay on its own side goes to the other side of the
// curve, its line turned half a turn; it is never mirrored sideways, along
// the curve, beside the next marker or onto the curve.
TEST(MarkerLabels, ALabelWhoseSideIsTakenGoesAcrossTheCurve)
{
    const TMarkerBounds chart{0, 200, 0, 150};
    // A straight line falling to the right, 2 pixels across for 1 down. Its
    // markers' lines run at right angles to it: the mean direction, -63.43
    // degrees, gives (round(4.47), round(-8.94)) = (4, -9), the texts 20 x 12
    // right of and above the lines' ends. Markers 16 pixels apart across:
    // each text would cover the one before, so every second one goes to the
    // other side, (-4, 9), left of and below the end of its line; the
    // labels alternate, each side reading 0, 2 and 1, 3 down the line.
    TMarkerCurve line;
    for (int x = 20; x <= 140; x += 2)
        line.Points.push_back({double(x), 50 + (x - 20) / 2.0});
    line.Plot = {0, 200, 0, 150};
    std::vector<TMarkerLabel> labels;
    for (int k = 0; k < 4; ++k) {
        const TPixel p{40.0 + 16 * k, 60.0 + 8 * k};
        labels.push_back({{p.X - 4, p.Y - 2}, p, {p.X + 4, p.Y + 2}, 20, 12});
    }
    const auto placed = PlaceMarkerLabels(labels, chart, {}, line);
    ASSERT_EQ(placed.size(), 4u);
    struct Expected {
        int dx, dy;
        double left, top;
    } expected[] = {
        {4, -9, 40 + 4, 60 - 9 - 12},
        {-4, 9, 56 - 4 - 20, 68 + 9},
        {4, -9, 72 + 4, 76 - 9 - 12},
        {-4, 9, 88 - 4 - 20, 84 + 9},
    };
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(placed[k].has_value());
        EXPECT_EQ(placed[k]->DX, expected[k].dx);
        EXPECT_EQ(placed[k]->DY, expected[k].dy);
        EXPECT_DOUBLE_EQ(placed[k]->TextLeft, expected[k].left);
        EXPECT_DOUBLE_EQ(placed[k]->TextTop, expected[k].top);
    }

    // Near the right edge the text of (4, -9) would leave the chart and is
    // mirrored left of its line, (-4, -9): there it lies on the line rising
    // to the left (166..186 across, 29..41 down, where the line is 38..48
    // down). It goes to the other side instead, left of and below (-4, 9).
    const TPixel edge{190, 50};
    TMarkerCurve toEdge;
    for (int x = 100; x <= 198; x += 2)
        toEdge.Points.push_back({double(x), 50 + (x - 190) / 2.0});
    toEdge.Plot = {0, 200, 0, 150};
    const std::vector<TMarkerLabel> last{{{186, 48}, edge, {194, 52}, 20, 12}};
    const TMarkerPlacement own = PlaceMarkerLabel(last[0].Prev, edge, last[0].Next, 20, 12, chart);
    EXPECT_EQ(own.DX, -4);
    EXPECT_EQ(own.DY, -9);
    const auto across = PlaceMarkerLabels(last, chart, {}, toEdge);
    ASSERT_TRUE(across[0].has_value());
    EXPECT_EQ(across[0]->DX, -4);
    EXPECT_EQ(across[0]->DY, 9);
    EXPECT_DOUBLE_EQ(across[0]->TextLeft, 166);
    EXPECT_DOUBLE_EQ(across[0]->TextTop, 59);
    // With the other side taken as well the label is left out.
    const auto none = PlaceMarkerLabels(last, chart, {TMarkerBounds{150, 200, 55, 80}}, toEdge);
    EXPECT_FALSE(none[0].has_value());
}

namespace {

// A curve in pixels with a marker on every `every`-th of its points, labelled
// with the standard depths in turn (texts 7 pixels a digit, 14 high).
struct TScene {
    const char* name;
    std::vector<TPixel> points;
    int every;
};

std::vector<TPixel> sampled(double t0, double t1, int n, const std::function<TPixel(double)>& at)
{
    std::vector<TPixel> p;
    for (int i = 0; i <= n; ++i)
        p.push_back(at(t0 + (t1 - t0) * i / n));
    return p;
}

} // namespace

// On straight lines of every slope, with markers close together and far
// apart, on a bend, a loop and a curve that crowds its markers the way a
// T-S curve does at its deep end: every label stands at the end of its
// marker's line, on its own side or turned half a turn across the curve;
// none covers another label, a marker's line or the curve; and on each side
// of the curve the labels read in depth order.
TEST(MarkerLabels, LabelsReadInDepthOrderOnEachSideAndCoverNothing)
{
    const TMarkerBounds chart{0, 400, 0, 300};
    std::vector<TScene> scenes;
    for (const int degrees : {0, 20, 45, 70, 90, 115, 150, 180, 200, 250, 300, 340})
        for (const int every : {2, 4, 8}) {
            const double a = degrees * M_PI / 180;
            scenes.push_back({"straight", sampled(-140, 140, 140, [a](double t) {
                                  return TPixel{200 + t * std::cos(a), 150 + t * std::sin(a)};
                              }), every});
        }
    scenes.push_back({"bend", sampled(-150, 150, 150, [](double t) { return TPixel{200 + t, 60 + 1.4 * std::abs(t)}; }),
                      3});
    scenes.push_back({"loop", sampled(0, 2 * M_PI, 200, [](double t) {
                          return TPixel{200 + 110 * std::sin(t), 150 - 110 * std::sin(t) * std::cos(t)};
                      }), 4});
    scenes.push_back({"crowding", sampled(0, 6, 300, [](double t) {
                          return TPixel{30 + 330 * (1 - std::exp(-t / 1.5)), 20 + 250 * (1 - std::exp(-t))};
                      }), 6});
    for (const TScene& scene : scenes) {
        SCOPED_TRACE(scene.name + std::string(" every ") + std::to_string(scene.every) + ", " +
                     std::to_string(scene.points[1].X - scene.points[0].X) + " across per point");
        TMarkerCurve curve{scene.points, {20, 380, 10, 290}};
        std::vector<TMarkerLabel> labels;
        std::vector<std::string> texts;
        for (std::size_t i = scene.every, k = 0; i + 1 < scene.points.size() && k < StdDepthCount;
             i += scene.every, ++k) {
            texts.push_back(std::to_string(DefaultStdDepths()[k]));
            labels.push_back({scene.points[i - 1], scene.points[i], scene.points[i + 1],
                              7.0 * texts.back().size(), 14});
        }
        const auto placed = PlaceMarkerLabels(labels, chart, {}, curve);
        ASSERT_EQ(placed.size(), labels.size());
        std::vector<tslabels::TMarker> drawn;
        int shown = 0;
        for (std::size_t k = 0; k < labels.size(); ++k) {
            const TMarkerLabel& l = labels[k];
            const TMarkerPlacement own = PlaceMarkerLabel(l.Prev, l.Point, l.Next, l.Width, l.Height, chart);
            const TMarkerPlacement& m = placed[k] ? *placed[k] : own;
            tslabels::TMarker d{texts[k], {l.Point.X, l.Point.Y}, {l.Next.X - l.Prev.X, l.Next.Y - l.Prev.Y},
                                {l.Point.X, l.Point.Y, l.Point.X + m.DX, l.Point.Y + m.DY}, std::nullopt};
            if (placed[k]) {
                ++shown;
                d.Text = tslabels::TBox{m.TextLeft, m.TextTop, m.TextLeft + l.Width, m.TextTop + l.Height};
                // Its own place, or its line turned half a turn with the text
                // on the side the line points to.
                const bool isOwn = m.DX == own.DX && m.DY == own.DY && m.TextLeft == own.TextLeft &&
                                   m.TextTop == own.TextTop;
                if (!isOwn) {
                    EXPECT_EQ(m.DX, -own.DX) << texts[k];
                    EXPECT_EQ(m.DY, -own.DY) << texts[k];
                    EXPECT_DOUBLE_EQ(m.TextLeft, m.DX >= 0 ? l.Point.X + m.DX : l.Point.X + m.DX - l.Width)
                        << texts[k];
                    EXPECT_DOUBLE_EQ(m.TextTop, m.DY >= 0 ? l.Point.Y + m.DY : l.Point.Y + m.DY - l.Height)
                        << texts[k];
                }
            }
            drawn.push_back(d);
        }
        std::vector<tslabels::TPoint> line;
        for (const TPixel& p : scene.points)
            line.push_back({p.X, p.Y});
        const auto faults = tslabels::labelFaults(drawn, line, {20, 10, 380, 290});
        EXPECT_TRUE(faults.empty()) << tslabels::faultText(faults);
        EXPECT_GT(shown, 0);
    }
}

TEST_F(ParamGraphs, KindsFillTheChartsTheSetCanShow)
{
    cast({0.5, 1.5, 2.5, 3.5});
    // Salinity and temperature against time.
    TGraphPlan g = PlanGraph(0, 0);
    EXPECT_EQ(g.Chart1.State, TChartPlan::Plotted);
    EXPECT_EQ(g.Chart1.Title, "Temperature (\xC2\xB0" "C)");
    EXPECT_EQ(g.Chart2.Title, "Salinity\xE2\x80\xB0");
    EXPECT_DOUBLE_EQ(g.Chart2.Min, 30.05);
    EXPECT_DOUBLE_EQ(g.Chart2.Max, 30.35);
    EXPECT_EQ(g.Chart1.Points.size(), 4u);
    // Depth against time, spanning 3 m: tenths.
    g = PlanGraph(0, 3);
    EXPECT_EQ(g.Chart1.Title, "Press (db)");  // depth mode 0: pressure
    EXPECT_EQ(g.Chart1.Format, "0.0");
    EXPECT_DOUBLE_EQ(g.Chart1.Increment, 0.1);
    EXPECT_DOUBLE_EQ(g.Chart1.Min, 0);  // from min(depth minimum, 0)
    EXPECT_EQ(g.Chart2.State, TChartPlan::Hidden);
    // The T-S diagram in depth mode.
    g = PlanGraph(1, 3);
    EXPECT_TRUE(g.TSDiagram);
    EXPECT_EQ(g.Chart2.State, TChartPlan::Hidden);
    // Sound velocity and Sigma T with the titles of the density mode.
    g = PlanGraph(1, 1);
    EXPECT_EQ(g.Chart1.Title, "Sound velocity (m/s)");
    EXPECT_EQ(g.Chart1.Format, "0");
    EXPECT_EQ(g.Chart2.Title, "Sigma T(t,s)");
    // Oxygen on a set without it: the charts stay as the refresh left them.
    g = PlanGraph(0, 2);
    EXPECT_EQ(g.Chart1.State, TChartPlan::Untouched);
    EXPECT_EQ(g.Chart2.State, TChartPlan::Untouched);
    // A second optional channel the set does not have: both hidden.
    g = PlanGraph(1, 5);
    EXPECT_EQ(g.Chart1.State, TChartPlan::Hidden);
    EXPECT_EQ(g.Chart2.State, TChartPlan::Hidden);
    // Conductivity and temperature.
    g = PlanGraph(0, 6);
    EXPECT_EQ(g.Chart2.Title, "Conductivity(mmho/cm)");
}
