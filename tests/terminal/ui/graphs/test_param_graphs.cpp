// The parameter graphs without widgets: time-series x values, the profile
// that never turns back, the standard-depth markers of the T-S diagram, where
// a marker's label goes, and what the graph kinds put into the two charts.
// Casts are stored record by record; in depth mode 0 a record's depth is its
// pressure, so the expected points follow from the depths written here.
#include <gtest/gtest.h>

#include <cmath>

#include "terminal/data/cast_fixture.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/data/std_depths.h"
#include "terminal/ui/core/graphs/param_graphs.h"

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
