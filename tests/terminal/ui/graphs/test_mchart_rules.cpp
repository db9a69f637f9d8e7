// The multi-parameter chart's rules without widgets: the parameter axes
// stacked or side by side and the top margin they need, the range of an axis
// holding too few steps, the time unit and labels of the vertical axis, the
// vertical values after a change of base, dragging axis ends, scrolling,
// zooming and following live points. Expected values are worked by hand
// from the rules (pixel heights divided out on paper).
#include <gtest/gtest.h>

#include "support/numeric_locale.h"
#include "terminal/ui/core/graphs/mchart_rules.h"

using namespace kvui;

namespace {

std::vector<TMAxisPlace> axes(std::initializer_list<bool> visible)
{
    std::vector<TMAxisPlace> v;
    for (bool on : visible) {
        TMAxisPlace a;
        a.Visible = on;
        v.push_back(a);
    }
    return v;
}

} // namespace

TEST(MChartRules, AxesStackedOrSideBySideAndTheirTopMargin)
{
    // 20 pixels per axis on a 500-pixel chart: 4 per cent each.
    TMAxisLayoutInput in;
    in.AxisPixels = 20;
    in.ChartHeight = 500;
    in.BottomMarginPercent = 3;

    // Wide: three visible axes (one hidden between them) are stacked above
    // the plot; the plot is 500 - 65 - 15 = 420 pixels high.
    auto wide = axes({true, false, true, true});
    wide[2].Start = 10;  // a dragged axis keeps its span
    wide[2].End = 60;
    in.Wide = true;
    EXPECT_EQ(LayoutMAxes(in, wide), 13);
    EXPECT_DOUBLE_EQ(wide[0].Position, 0);
    EXPECT_NEAR(wide[2].Position, -4.7619048, 1e-6);
    EXPECT_NEAR(wide[3].Position, -9.5238095, 1e-6);
    EXPECT_TRUE(wide[0].Grid);
    EXPECT_FALSE(wide[2].Grid);
    EXPECT_FALSE(wide[3].Grid);
    EXPECT_DOUBLE_EQ(wide[2].Start, 10);
    EXPECT_DOUBLE_EQ(wide[2].End, 60);
    in.AllGrids = true;
    LayoutMAxes(in, wide);
    EXPECT_TRUE(wide[3].Grid);

    // Side by side: thirds of the width, two rows, room for two axes; the
    // plot is 500 - 45 - 15 = 440 pixels high.
    auto side = axes({true, false, true, true});
    in.Wide = false;
    EXPECT_EQ(LayoutMAxes(in, side), 9);
    EXPECT_DOUBLE_EQ(side[0].Start, 0);
    EXPECT_NEAR(side[0].End, 33.333333, 1e-5);
    EXPECT_NEAR(side[2].Start, 33.333333, 1e-5);
    EXPECT_NEAR(side[2].End, 66.666667, 1e-5);
    EXPECT_NEAR(side[3].Start, 66.666667, 1e-5);
    EXPECT_DOUBLE_EQ(side[3].End, 100);
    EXPECT_DOUBLE_EQ(side[0].Position, 0);
    EXPECT_NEAR(side[2].Position, -4.5454545, 1e-6);
    EXPECT_DOUBLE_EQ(side[3].Position, 0);
    EXPECT_TRUE(side[0].Grid && side[2].Grid && side[3].Grid);

    // A visible foot takes its text height and 5 pixels off the plot.
    auto footed = axes({true, true});
    in.Wide = true;
    in.FootVisible = true;
    in.FootTextHeight = 14;
    EXPECT_EQ(LayoutMAxes(in, footed), 9);  // plot 500 - 45 - 15 - 19 = 421
    EXPECT_NEAR(footed[1].Position, -20.0 / 4.21, 1e-6);

    // No visible axis: a top margin of 2 per cent, in both modes.
    auto none = axes({false, false, false});
    in.Wide = true;
    EXPECT_EQ(LayoutMAxes(in, none), 2);
    in.Wide = false;
    EXPECT_EQ(LayoutMAxes(in, none), 2);
}

TEST(MChartRules, FitAxisWidensNarrowRangesToWholeIncrements)
{
    struct Case {
        double lo, hi, inc;
        bool fitted;
        double min, max;
    } cases[] = {
        {10, 10, 0.1, true, 9.9, 10.1001},        // every value 10
        {12.31, 12.44, 0.1, true, 12.3, 12.5001}, // centred on 12.4
        {0.02, 0.05, 0.1, true, 0, 0.2001},       // centre kept at one increment
        {1480, 1481, 1, true, 1479, 1481.001},    // mid 1480.5 rounds to the even 1480
        {5, 8, 0.1, false, 0, 0},                  // enough steps: automatic
        {10, 10.5, 0.1, false, 0, 0},              // five increments
    };
    for (const Case& c : cases) {
        const auto r = FitAxisRange(c.lo, c.hi, c.inc);
        ASSERT_EQ(r.has_value(), c.fitted) << c.lo << ".." << c.hi;
        if (!r)
            continue;
        EXPECT_NEAR(r->Min, c.min, 1e-9) << c.lo << ".." << c.hi;
        EXPECT_NEAR(r->Max, c.max, 1e-9) << c.lo << ".." << c.hi;
    }
}

// A parameter axis keeps the step its labels' length allows when a whole
// multiple of it lies on the axis; otherwise it takes the largest smaller
// step of the 1-2-5 series that has one, so no shown axis goes unlabelled.
TEST(MChartRules, LabelStepAlwaysPutsALabelOnTheAxis)
{
    struct Case {
        double lo, hi, step, increment, expected;
    } cases[] = {
        {33.9, 34.1001, 0.2, 0.1, 0.2},    // 34.0 lies on it
        {41.1, 41.4, 0.5, 0.1, 0.2},       // no 41.0 or 41.5: 41.2 and 41.4
        {96, 99, 5, 0.1, 2},               // no 95 or 100: 96 and 98
        {1490.4, 1490.6, 1, 0.1, 0.5},     // 1490.5
        {1490.42, 1490.48, 0.5, 0.1, 0},   // not even a tenth on it
        {0, 10, 5, 1, 5},
        {-3.8, -3.1, 1, 0.1, 0.5},         // no -4 or -3: -3.5
        {12, 13, 0, 0.1, 0.1},             // no step yet: the increment, 12.0 .. 13.0
        {5, 6, 1, 0, 0},                   // no increment: nothing to step by
    };
    for (const Case& c : cases)
        EXPECT_NEAR(MAxisLabelStep(c.lo, c.hi, c.step, c.increment), c.expected, 1e-12)
            << c.lo << ".." << c.hi << " step " << c.step;
}

// Labels that would run into each other: every axis keeps the clear label
// nearest its middle first, then the other labels stay where they run into
// nothing kept on their row; an axis whose every label runs into others
// keeps none.
TEST(MChartRules, LabelsOfCrowdedAxesEachKeepOneWhereTheyCan)
{
    // Axis 0 (row 10) spans 0..100 with labels at 0..30, 40..70, 80..110;
    // axis 1 on the same row spans 100..200 with one label at 95..125, which
    // runs into axis 0's last; axis 2 (row 30) lies under both.
    std::vector<TMAxisLabelBoxes> axes(3);
    axes[0] = {10, 50, {0, 40, 80}, {30, 70, 110}};
    axes[1] = {10, 150, {95}, {125}};
    axes[2] = {30, 100, {85, 105}, {100, 120}};
    auto keep = KeepMAxisLabels(axes, 2);
    EXPECT_EQ(keep[0], (std::vector<bool>{true, true, false}));  // 80..110 would cover axis 1's
    EXPECT_EQ(keep[1], (std::vector<bool>{true}));
    EXPECT_EQ(keep[2], (std::vector<bool>{true, true}));  // 2 pixels apart on their own row

    // A gap of 6 pixels: axis 2's labels, 5 apart, keep only the one nearest its middle.
    keep = KeepMAxisLabels(axes, 6);
    EXPECT_EQ(keep[2], (std::vector<bool>{true, false}));

    // Axis 1's only label lies on axis 0's middle one: the middle one goes
    // first, so axis 1 keeps none and is left unlabelled.
    axes[1] = {10, 55, {45}, {65}};
    keep = KeepMAxisLabels(axes, 2);
    EXPECT_EQ(keep[0], (std::vector<bool>{true, true, true}));
    EXPECT_EQ(keep[1], (std::vector<bool>{false}));
}

TEST(MChartRules, TimeBaseUnitsAndLabels)
{
    struct Case {
        double min, max, step;
        char letter;
        const char* name;
        double increment;
    } cases[] = {
        {0, 100, 10, 'm', "minutes", 6},       // 1000 s
        {0, 599, 1, 's', "seconds", 1},
        {0, 600, 1, 'm', "minutes", 60},
        {0, 100, 60, 'm', "minutes", 1},       // a minute per sample: no whole-unit step
        {0, 36000, 1, 'h', "hours", 3600},
        {0, 864000, 1, 'd', "days", 86400},
        {0, 50, 3600, 'h', "hours", 1},
    };
    for (const Case& c : cases) {
        const TMTimeUnit u = SelectMTimeUnit(c.min, c.max, c.step);
        EXPECT_EQ(u.Letter, c.letter) << c.max << " x " << c.step;
        EXPECT_EQ(u.Name, c.name) << c.max << " x " << c.step;
        EXPECT_DOUBLE_EQ(u.Increment, c.increment) << c.max << " x " << c.step;
    }
    const TMTimeUnit minutes = SelectMTimeUnit(0, 100, 10);
    EXPECT_EQ(MVerticalLabel("60", false, 10, minutes, "m"), "10");
    EXPECT_EQ(MVerticalLabel("0", false, 10, minutes, "m"), "0 m");
    EXPECT_EQ(MVerticalLabel("9", false, 10, minutes, "m"), "2");
    EXPECT_EQ(MVerticalLabel("0", true, 10, minutes, "db"), "0 db");
    EXPECT_EQ(MVerticalLabel("12", true, 10, minutes, "m"), "12");
    EXPECT_EQ(MVerticalLabel("x", true, 10, minutes, "m"), "x m");  // not a number: counts as 0
}

// The vertical labels arrive written with the locale's decimal separator:
// the number is read with that separator only, so text in the other one is
// not a number (counts as 0). 10 s per sample shown in minutes: v x 10 / 60.
TEST(MChartRules, TimeLabelsReadWithTheLocaleSeparator)
{
    const TMTimeUnit minutes = SelectMTimeUnit(0, 100, 10);
    struct Case {
        const char* text;
        const char* label;
    };
    {
        kvtest::NumericLocale c("C");
        ASSERT_TRUE(c.ok());
        for (const Case& k : {Case{"90.0", "15"}, Case{"-90.0", "-15"}, Case{"1.5e2", "25"}, Case{"90,0", "90,0 m"}})
            EXPECT_EQ(MVerticalLabel(k.text, false, 10, minutes, "m"), k.label) << k.text;
    }
    kvtest::NumericLocale de("de_DE.UTF-8");
    if (!de.ok())
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    for (const Case& k : {Case{"90,0", "15"}, Case{"-90,0", "-15"}, Case{"1,5e2", "25"}, Case{"90.0", "90.0 m"}})
        EXPECT_EQ(MVerticalLabel(k.text, false, 10, minutes, "m"), k.label) << k.text;
}

TEST(MChartRules, BaseChangeTakesDepthsOrSampleNumbers)
{
    const std::vector<double> depth{0.5, 1.2, 2.0};
    const std::vector<double> shown{7, 8, 9, 10};
    EXPECT_EQ(BaseYValues(false, 4, &depth, shown), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(BaseYValues(true, 4, &depth, shown), (std::vector<double>{0.5, 1.2, 2.0, 10}));
    EXPECT_EQ(BaseYValues(true, 3, nullptr, shown), (std::vector<double>{7, 8, 9}));
    // Time and back restores the depths.
    const auto time = BaseYValues(false, 3, &depth, depth);
    EXPECT_EQ(BaseYValues(true, 3, &depth, time), depth);
}

TEST(MChartRules, DraggedAxisEndsKeepFivePerCent)
{
    struct Case {
        double start, end, c;
        bool left;
        double newStart, newEnd;
    } cases[] = {
        {0, 100, 99, true, 95, 100},   // left end stops at 95
        {0, 50, 80, true, 80, 85},     // and pushes the right end
        {20, 100, 30, true, 30, 100},
        {40, 100, 2, false, 0, 5},     // right end stops at 5 and pulls the start
        {40, 100, 42, false, 37, 42},
        {10, 100, 70, false, 10, 70},
    };
    for (const Case& c : cases) {
        double s = c.start, e = c.end;
        DragAxisEnd(s, e, c.c, c.left);
        EXPECT_DOUBLE_EQ(s, c.newStart) << c.c;
        EXPECT_DOUBLE_EQ(e, c.newEnd) << c.c;
    }
}

TEST(MChartRules, ScrollZoomAndLiveFollowKeepTheDataInView)
{
    // Scroll within 0..12 is free; past either end the span is kept inside.
    EXPECT_TRUE(ClampVerticalScroll(2, 8, 0, 12, 1).Allowed);
    const TMScroll down = ClampVerticalScroll(8, 14, 0, 12, 1);
    EXPECT_FALSE(down.Allowed);
    EXPECT_DOUBLE_EQ(down.Place.Min, 6);
    EXPECT_DOUBLE_EQ(down.Place.Max, 12);
    const TMScroll up = ClampVerticalScroll(-3, 3, 0, 12, 1);
    EXPECT_DOUBLE_EQ(up.Place.Min, 0);
    EXPECT_DOUBLE_EQ(up.Place.Max, 6);
    const TMScroll tiny = ClampVerticalScroll(11, 13, 0, 12, 1);
    EXPECT_DOUBLE_EQ(tiny.Place.Min, 0);
    EXPECT_DOUBLE_EQ(tiny.Place.Max, 3);

    // A zoom keeps three increments, not above the smallest depth.
    const TMRange z1 = ZoomVerticalRange(5, 6, 1, 0.5, 12);
    EXPECT_DOUBLE_EQ(z1.Min, 3);
    EXPECT_DOUBLE_EQ(z1.Max, 6);
    const TMRange z2 = ZoomVerticalRange(1, 2, 1, 0.5, 12);
    EXPECT_DOUBLE_EQ(z2.Min, 0.5);
    EXPECT_DOUBLE_EQ(z2.Max, 3.5);
    const auto small = MinimumVerticalRange(0, 1.5, 1);
    ASSERT_TRUE(small);
    EXPECT_DOUBLE_EQ(small->Max, 3);
    EXPECT_FALSE(MinimumVerticalRange(0, 12, 1));

    // Live points: followed only while the view shows the newest data.
    EXPECT_TRUE(LiveFollows(false, 10, 11.5));
    EXPECT_FALSE(LiveFollows(false, 10, 12.5));  // the user moved up
    EXPECT_TRUE(LiveFollows(false, 3, 50));       // hardly begun
    EXPECT_FALSE(LiveFollows(true, 10, 10));
    const TMLiveView deeper = LiveViewRange(14, 0, 12, false);
    EXPECT_TRUE(deeper.Place);
    EXPECT_DOUBLE_EQ(deeper.Range.Min, 0);
    EXPECT_DOUBLE_EQ(deeper.Range.Max, 14);
    const TMLiveView zoomed = LiveViewRange(14, 8, 12, true);
    EXPECT_DOUBLE_EQ(zoomed.Range.Min, 10);
    EXPECT_DOUBLE_EQ(zoomed.Range.Max, 14);
    const TMLiveView above = LiveViewRange(2, 5, 9, true);
    EXPECT_DOUBLE_EQ(above.Range.Min, 2);
    EXPECT_DOUBLE_EQ(above.Range.Max, 6);
    EXPECT_FALSE(LiveViewRange(6, 5, 9, true).Place);
}

TEST(MChartRules, RangePlanPicksTheSelectedCast)
{
    struct Case {
        int first, last, turn;
        bool all, time, up;
        int from, to;
        const char* foot;
    } cases[] = {
        {0, 299, 199, false, false, false, 0, 199, "Down-cast selected"},
        {0, 299, 199, false, false, true, 199, 299, "Up-cast selected"},
        {0, 299, 199, true, false, false, 0, 299, ""},
        {0, 299, 199, false, true, true, 0, 299, ""},
        {0, 299, -1, false, false, false, 0, 299, ""},  // no turn: the whole cast
        {5, 5, 5, false, false, false, 0, -1, ""},      // nothing to show
    };
    for (const Case& c : cases) {
        const TMRangePlan p = PlanRange(c.first, c.last, c.turn, c.all, c.time, c.up);
        EXPECT_EQ(p.From, c.from) << c.first << ".." << c.last;
        EXPECT_EQ(p.To, c.to) << c.first << ".." << c.last;
        EXPECT_EQ(p.Foot, c.foot);
        EXPECT_EQ(p.FootVisible, *c.foot != 0);
    }
}

TEST(MChartRules, ImportedSetsBaseReadsInTheUnitsItsCaptionsName)
{
    const std::pair<const char*, const char*> units[] = {
        {"Depth (m)", "m"}, {"Pressure (dbar)", "dbar"}, {"Depth", "?"}, {"Depth ()", "?"}, {"(m) Depth", "?"},
    };
    for (const auto& [caption, unit] : units)
        EXPECT_EQ(CaptionUnit(caption, "?"), unit) << caption;
    EXPECT_EQ(TimeTitleInUnit("Time (seconds from first measurement)", "hours"), "Time (hours from first measurement)");
    EXPECT_EQ(TimeTitleInUnit("Time (seconds from first measurement)", "seconds"),
              "Time (seconds from first measurement)");
    EXPECT_EQ(TimeTitleInUnit("P", "minutes"), "P");
}
