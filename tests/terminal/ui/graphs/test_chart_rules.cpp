// The chart rules without widgets: time units, foot lines, left-axis ranging
// and labels, the margins axes are drawn with, the depth bottom axis, zooming
// and scrolling limits, and the record a double-click on a time graph names.
// Expected values are worked out by hand from the rules the chart follows.
#include <gtest/gtest.h>

#include <cmath>

#include "terminal/ui/core/graphs/chart_rules.h"
#include "support/numeric_locale.h"

using namespace kvdata;

using namespace kvui;

TEST(ChartRules, TimeUnitFollowsSpanAndInterval)
{
    struct Case {
        double span, step;
        const char* name;
        double seconds;
    } cases[] = {
        {599, 1, "Seconds", 1},     {599.4, 1, "Seconds", 1},  {599.6, 1, "Minutes", 60},
        {600, 1, "Minutes", 60},    {300, 60, "Minutes", 60},  {35999, 1, "Minutes", 60},
        {36000, 1, "Hours", 3600},  {863999, 1, "Hours", 3600}, {864000, 1, "Days", 86400},
        {300, 3600, "Hours", 3600}, {0, 0.2, "Seconds", 1},
    };
    for (const Case& c : cases) {
        const TTimeUnit u = SelectTimeUnit(c.span, c.step);
        EXPECT_EQ(u.Name, c.name) << c.span << " s at " << c.step << " s";
        EXPECT_EQ(u.Seconds, c.seconds) << c.span;
    }
}

TEST(ChartRules, FootTextLines)
{
    EXPECT_EQ(SplitFootText("").Count, 0);
    const TFootLines one = SplitFootText("Meters");
    EXPECT_EQ(one.Count, 1);
    EXPECT_EQ(one.Line1, "Meters");
    EXPECT_EQ(one.Line2, "");
    const TFootLines two = SplitFootText("Seconds\rfrom 10:00\rrest");
    EXPECT_EQ(two.Count, 2);
    EXPECT_EQ(two.Line1, "Seconds");
    EXPECT_EQ(two.Line2, "from 10:00\rrest");
}

TEST(ChartRules, LeftAxisRangeAndRangingPasses)
{
    const TAxisRange flat = LeftAxisRange(5, 5, 0.1);
    EXPECT_DOUBLE_EQ(flat.Min, 5);
    EXPECT_DOUBLE_EQ(flat.Max, 5.2);
    EXPECT_DOUBLE_EQ(LeftAxisRange(1, 9, 1).Max, 9);
    EXPECT_DOUBLE_EQ(LeftAxisRange(1, 2, 1).Max, 3);

    // First pass: down to a whole increment.
    EXPECT_NEAR(FirstPassMinimum(5.06, 0.1), 5.0, 1e-12);
    EXPECT_NEAR(FirstPassMinimum(5.0, 0.1), 5.0, 1e-12);
    EXPECT_NEAR(FirstPassMinimum(-0.35, 0.1), -0.4, 1e-12);
    EXPECT_NEAR(FirstPassMinimum(7.9, 1), 7, 1e-12);

    // Second pass: whole label steps, the top at least 2 pixels above the data.
    struct Case {
        double lo, hi, step, pixels, wantLo, wantHi;
    } cases[] = {
        {5.03, 9.87, 1, 202, 5, 10},
        {5.5, 10, 1, 202, 5, 10.05},   // 10 is a whole step: 2 px of 5 over 200 px more
        {-1.2, 3.4, 0.5, 102, -1.5, 3.5},
        {12.31, 12.69, 0.1, 402, 12.3, 12.7},
    };
    for (const Case& c : cases) {
        const TAxisRange r = SecondPassRange(c.lo, c.hi, c.step, c.pixels);
        EXPECT_NEAR(r.Min, c.wantLo, 1e-9) << c.lo << ".." << c.hi;
        EXPECT_NEAR(r.Max, c.wantHi, 1e-9) << c.lo << ".." << c.hi;
    }
}

// An axis is drawn over its range and 3 pixels more at each end: the range
// widened on both sides by 3 pixels' worth of the values over the pixels
// left for it between the margins.
TEST(ChartRules, AxisIsDrawnThreePixelsBeyondEachEndOfItsRange)
{
    struct Case {
        double lo, hi, pixels, wantLo, wantHi;
    } cases[] = {
        {34.0, 34.9, 906, 33.997, 34.903},  // 0.9 over 900 px: 0.001 a pixel
        {0, 299, 305, -3, 302},             // 1 a pixel
        {0, 500, 1006, -1.5, 501.5},        // 0.5 a pixel
        {-4, -2, 206, -4.03, -1.97},        // 0.01 a pixel
        {2, 14, 6, 2, 14},                  // no pixel left between the margins
        {2, 14, 0, 2, 14},                  // an axis not laid out yet
        {5, 5, 400, 5, 5},                  // an empty range
    };
    for (const Case& c : cases) {
        const TAxisRange r = ShownAxisRange(c.lo, c.hi, c.pixels);
        EXPECT_NEAR(r.Min, c.wantLo, 1e-9) << c.lo << ".." << c.hi << " over " << c.pixels;
        EXPECT_NEAR(r.Max, c.wantHi, 1e-9) << c.lo << ".." << c.hi << " over " << c.pixels;
    }
}

TEST(ChartRules, LabelStepGrowsUntilLabelsFit)
{
    // 200 px with labels of 15 px and 10 % between them: 12 labels fit.
    EXPECT_DOUBLE_EQ(LabelStep(10, 0.1, 200, 15, 10), 1);
    EXPECT_DOUBLE_EQ(LabelStep(1, 0.1, 200, 15, 10), 0.1);
    EXPECT_DOUBLE_EQ(LabelStep(3, 0.1, 200, 15, 10), 0.5);
    // Minutes on a time axis stay whole minutes: 60, 120, 300, 600 s.
    EXPECT_DOUBLE_EQ(LabelStep(3000, 60, 400, 20, 20), 300);
    EXPECT_DOUBLE_EQ(LabelStep(1000, 60, 400, 20, 20), 120);
    // Before the axis has a length.
    EXPECT_DOUBLE_EQ(LabelStep(1000, 60, 0, 20, 20), 60);
}

TEST(ChartRules, AxisLabelsFallOnWholeSteps)
{
    const std::vector<double> time = LeftAxisLabels(amTime, 5.03, 9.87, 1, 5, 10);
    EXPECT_EQ(time, (std::vector<double>{5, 6, 7, 8, 9, 10}));
    const std::vector<double> exact = LeftAxisLabels(amTime, 4, 6, 0.5, 4, 6.02);
    EXPECT_EQ(exact, (std::vector<double>{4, 4.5, 5, 5.5, 6}));
    const std::vector<double> depth = LeftAxisLabels(amDepth, 0, 0, 2, -2, 4.5);
    EXPECT_EQ(depth, (std::vector<double>{-2, 0, 2, 4}));
    EXPECT_EQ(StepLabels(-0.25, 1.0, 0.5), (std::vector<double>{0, 0.5, 1.0}));

    struct Case {
        double value;
        const char* format;
        double increment;
        bool divide;
        const char* text;
    } cases[] = {
        {120, "0", 60, true, "2"},         // seconds shown as minutes
        {7200, "0", 3600, true, "2"},
        {90, "0", 60, true, "2"},          // 1.5 to the even neighbour
        {150, "0", 60, true, "2"},         // 2.5 likewise
        {120, "0", 60, false, "120"},
        {12.34, "0.0", 0.1, true, "12.3"},
        {-0.04, "0.0", 0.1, true, "0.0"},
        {3.5, "0", 1, true, "4"},
        {0.5, "0.##", 0.01, false, "0.5"},
        {2, "0.##", 0.01, false, "2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AxisLabelText(c.value, c.format, c.increment, c.divide), c.text) << c.value << " " << c.format;

    // Under a comma locale the labels carry its separator, and optional
    // decimals still go with the separator when nothing is left after it.
    kvtest::NumericLocale de("de_DE.UTF-8");
    if (!de.ok())
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    const Case comma[] = {
        {12.34, "0.0", 0.1, true, "12,3"},
        {-0.04, "0.0", 0.1, true, "0,0"},
        {0.5, "0.##", 0.01, false, "0,5"},
        {2, "0.##", 0.01, false, "2"},
        {1.25, "0.0#", 0.01, false, "1,25"},
    };
    for (const Case& c : comma)
        EXPECT_EQ(AxisLabelText(c.value, c.format, c.increment, c.divide), c.text) << c.value << " " << c.format;
}

TEST(ChartRules, DateLabelsAndDayLines)
{
    // 12 May 2001 14:05:09.
    const TDateTime t = EncodeDate(2001, 5, 12) + EncodeTime(14, 5, 9, 0);
    EXPECT_EQ(DateTimeLabel(t, "ddmmm"), "12May");
    EXPECT_EQ(DateTimeLabel(t, "hh:nn"), "14:05");
    EXPECT_EQ(DateTimeLabel(t, "dd.mm.yyyy hh:nn:ss"), "12.05.2001 14:05:09");
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(MonthAbbreviation(m).size(), 3u);
    EXPECT_EQ(MonthAbbreviation(0), "");
    EXPECT_EQ(MonthAbbreviation(13), "");

    const double day = EncodeDate(2001, 5, 12);
    // Two labels of one day: no boundary between them.
    EXPECT_TRUE(DayBoundaries(day + 0.2, day + 0.8).empty());
    EXPECT_EQ(DayBoundaries(day + 0.5, day + 2.5), (std::vector<double>{day + 1, day + 2}));
}

TEST(ChartRules, DepthBottomAxis)
{
    struct Case {
        double lo, hi;
        bool loaded;
        double min, max, inc;
        const char* format;
    } cases[] = {
        {0.5, 3.5, true, 0, 3.5, 0.1, "0.0"},     // spanning 3 m
        {0.5, 20.5, true, 0, 20.5, 1, "0"},       // spanning 20 m
        {-1.5, 2.0, true, -1.5, 2.0, 0.1, "0.0"},
        {0.1, 0.15, true, 0, 0.3, 0.1, "0.0"},    // at least 0.3 wide
        {0.1, 0.15, false, 0, 0.15, 1, "0"},      // no set
    };
    for (const Case& c : cases) {
        const TBottomScale s = DepthBottomScale(c.lo, c.hi, c.loaded);
        EXPECT_DOUBLE_EQ(s.Min, c.min) << c.lo << ".." << c.hi;
        EXPECT_DOUBLE_EQ(s.Max, c.max) << c.lo << ".." << c.hi;
        EXPECT_DOUBLE_EQ(s.Increment, c.inc) << c.lo << ".." << c.hi;
        EXPECT_EQ(s.Format, c.format) << c.lo << ".." << c.hi;
    }
    EXPECT_EQ(DepthAxisUnit(2, 7).Format, "0");
    EXPECT_EQ(DepthAxisUnit(2, 7).Increment, 1);
    EXPECT_EQ(DepthAxisUnit(2, 6.9).Format, "0.0");
    EXPECT_EQ(DepthAxisUnit(2, 6.9).Increment, 0.1);
}

TEST(ChartRules, ZoomKeepsThreeIncrementsInsideTheData)
{
    TSeriesExtent series{true, 0, 600, 10, 14};
    struct Case {
        TAxisMode mode;
        double lo, hi, wantLo, wantHi;
    } cases[] = {
        {amTime, 49.2, 50, 47, 50},     // a 1-s rectangle ending at 50
        {amTime, -5, 100, 0, 3},        // starting left of 0
        {amTime, 20, 80, 20, 80},
        {amDepth, 2.5, 9, 2.5, 9},
    };
    for (const Case& c : cases) {
        const TZoomResult z = ZoomRange(c.mode, c.lo, c.hi, 1.0, series, 10, 14, 0.1);
        EXPECT_DOUBLE_EQ(z.Lo, c.wantLo) << c.lo << ".." << c.hi;
        EXPECT_DOUBLE_EQ(z.Hi, c.wantHi) << c.lo << ".." << c.hi;
        EXPECT_TRUE(z.LeftManual);
        EXPECT_FALSE(z.LeftMinimumSet);
    }
    // A rectangle from -5 over a series that ends before 3 increments.
    EXPECT_DOUBLE_EQ(ZoomRange(amTime, -5, 100, 1.0, TSeriesExtent{true, 0, 2, 0, 1}, 0, 1, 0.1).Hi, 2);

    // T-S diagram: salinity 33.2 .. 35.6, temperature 4 .. 12.
    const TSeriesExtent ts{true, 33.2, 35.6, 4, 12};
    const TZoomResult left = ZoomRange(amSalinity, 32.0, 34.0, 1.0, ts, 9, 11, 0.1);
    EXPECT_DOUBLE_EQ(left.Lo, 33.2);
    EXPECT_DOUBLE_EQ(left.Hi, 35.6);  // 33.2 + 3 is past the largest salinity
    const TZoomResult narrow = ZoomRange(amSalinity, 32.0, 34.0, 0.5, ts, 9, 11, 0.1);
    EXPECT_DOUBLE_EQ(narrow.Lo, 33.2);
    EXPECT_DOUBLE_EQ(narrow.Hi, 34.7);
    // The left axis keeps its top (11): 11 - min(1.2 x 8, 11 - min(10.7, 9)) = 9.
    EXPECT_TRUE(left.LeftMinimumSet);
    EXPECT_DOUBLE_EQ(left.LeftMinimum, 9);
    // A rectangle of 0.1 degrees is made 3 increments tall: 11 - 0.3.
    EXPECT_NEAR(ZoomRange(amSalinity, 34, 35, 0.5, ts, 10.9, 11, 0.1).LeftMinimum, 10.7, 1e-12);
    // Taller than the data: 1.2 x 8 at most.
    EXPECT_NEAR(ZoomRange(amSalinity, 34, 35, 0.5, ts, -20, 11, 0.1).LeftMinimum, 11 - 9.6, 1e-12);
    // No series: only the left axis leaves automatic scaling.
    const TZoomResult empty = ZoomRange(amSalinity, 32, 34, 1.0, TSeriesExtent{}, 0, 1, 0.1);
    EXPECT_TRUE(empty.LeftManual);
    EXPECT_FALSE(empty.LeftMinimumSet);
}

TEST(ChartRules, ScrollStaysInsideTheData)
{
    const TSeriesExtent series{true, 0, 600, 10, 14};
    struct Case {
        bool zoomed;
        TAxisMode mode;
        bool horizontal;
        double lo, hi;
        bool allowed, place;
        double wantLo, wantHi;
    } cases[] = {
        {false, amTime, true, 100, 200, false, false, 0, 0},      // not zoomed
        {true, amTime, true, 100, 200, true, false, 100, 200},
        {true, amTime, true, 550, 650, false, true, 500, 600},    // past the last point
        {true, amTime, true, -30, 70, false, true, 0, 100},       // before the start
        {true, amTime, true, 0, 100, false, true, 0, 100},        // touching 0 counts as passing it
        {true, amTime, true, 650, 650.05, true, false, 650, 650.05},  // 0.1 or less
        {true, amTime, false, 11, 12, false, false, 0, 0},        // the left axis stays
        {true, amDepth, true, 2, 7, true, false, 2, 7},
    };
    for (const Case& c : cases) {
        const TScrollAnswer a = ClampScroll(c.zoomed, c.mode, c.horizontal, c.lo, c.hi, series);
        EXPECT_EQ(a.Allowed, c.allowed) << c.lo << ".." << c.hi;
        EXPECT_EQ(a.Place, c.place) << c.lo << ".." << c.hi;
        if (c.allowed || c.place) {
            EXPECT_DOUBLE_EQ(a.Min, c.wantLo) << c.lo << ".." << c.hi;
            EXPECT_DOUBLE_EQ(a.Max, c.wantHi) << c.lo << ".." << c.hi;
        }
    }
    // T-S: 10 % of the visible width beyond the data on either axis.
    const TSeriesExtent ts{true, 33, 35, 4, 12};
    EXPECT_TRUE(ClampScroll(true, amSalinity, true, 32.95, 33.95, ts).Allowed);
    const TScrollAnswer right = ClampScroll(true, amSalinity, true, 34.5, 35.5, ts);
    EXPECT_TRUE(right.Place);
    EXPECT_DOUBLE_EQ(right.Max, 35.1);
    EXPECT_DOUBLE_EQ(right.Min, 34.1);
    const TScrollAnswer down = ClampScroll(true, amSalinity, false, 3, 7, ts);
    EXPECT_TRUE(down.Place);
    EXPECT_DOUBLE_EQ(down.Min, 3.6);
    EXPECT_DOUBLE_EQ(down.Max, 7.6);
}

TEST(ChartRules, DoubleClickNamesTheRecord)
{
    EXPECT_EQ(DoubleClickRecord(120, 100, 500, 10), 112);
    EXPECT_EQ(DoubleClickRecord(124, 100, 500, 10), 112);
    EXPECT_EQ(DoubleClickRecord(125, 100, 500, 10), 112);  // 12.5 to the even neighbour
    EXPECT_EQ(DoubleClickRecord(-40, 100, 500, 10), 100);
    EXPECT_EQ(DoubleClickRecord(1e6, 100, 500, 10), 500);
    // A set without time steps: the click is ignored.
    EXPECT_FALSE(DoubleClickRecord(120, 100, 500, 0).has_value());
    EXPECT_FALSE(DoubleClickRecord(NAN, 100, 500, 10).has_value());
}
