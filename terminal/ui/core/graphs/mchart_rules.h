#pragma once
// The rules of the multi-parameter chart and the multigraph window that need
// no widget: where the parameter axes above the plot go (stacked over the
// full width or side by side in two rows) and how much room they take, the
// range of a parameter axis that holds too few label steps, the unit and the
// labels of the vertical axis in time base, the vertical values of the points
// when the base changes, the ends of an axis dragged with the mouse, and how
// zooming, scrolling and live points move the vertical axis.
#include <optional>
#include <string>
#include <vector>

namespace kvui {

// ---- axis layout

// One parameter axis: its span along the width (per cent of the plot width),
// its offset above the plot (per cent of the plot height, negative above the
// top edge) and whether its grid is drawn.
struct TMAxisPlace {
    bool Visible = false;
    double Start = 0, End = 100;
    double Position = 0;
    bool Grid = false;
};

struct TMAxisLayoutInput {
    double AxisPixels = 0;          // label height + axis pen + tick length + 6
    int ChartHeight = 0;            // pixels
    int BottomMarginPercent = 3;
    bool FootVisible = false;
    int FootTextHeight = 0;         // pixels
    bool Wide = true;
    bool AllGrids = false;
};

// Lays out `Axes` (their Visible, and in wide mode their Start and End, are
// kept) and returns the top margin in per cent of the chart height.
int LayoutMAxes(const TMAxisLayoutInput& In, std::vector<TMAxisPlace>& Axes);

// ---- parameter axis range

struct TMRange {
    double Min = 0, Max = 0;
};
// The fixed range of an axis whose values lie in Lo..Hi when they span less
// than three increments (centred on a whole increment); nothing otherwise,
// the axis then scales itself.
std::optional<TMRange> FitAxisRange(double Lo, double Hi, double Increment);

// ---- parameter axis labels

// The label step of a parameter axis over Lo..Hi: Step (what the labels'
// length allows), or, when no whole multiple of it lies in the range, the
// largest smaller step of the 1-2-5 series of Increment that has one (Step
// 0: Increment itself); 0 when not even Increment has one.
double MAxisLabelStep(double Lo, double Hi, double Step, double Increment);

// The labels of one parameter axis as they would be drawn: the pixel row
// they stand on (labels of axes on one row can run into each other), the
// middle of the axis' span, and the columns each label's text covers.
struct TMAxisLabelBoxes {
    int Row = 0;
    double Middle = 0;
    std::vector<double> Left, Right;  // one entry per label
};
// Which labels are drawn: first every axis' label nearest the middle of its
// span (or, when that one runs into a label kept before, its next nearest
// that does not), then the other labels in turn; a label is kept only when
// its text stays Gap pixels clear of every label kept on its row. An axis
// that keeps none cannot be labelled at this size.
std::vector<std::vector<bool>> KeepMAxisLabels(const std::vector<TMAxisLabelBoxes>& Axes, double Gap);

// ---- vertical axis in time base

struct TMTimeUnit {
    char Letter = 's';
    std::string Name = "seconds";
    int Seconds = 1;
    double Increment = 1;  // left-axis increment in samples
};
// The unit for a left axis showing AxisMin..AxisMax samples TimeStep seconds apart.
TMTimeUnit SelectMTimeUnit(double AxisMin, double AxisMax, double TimeStep);

// The text of a vertical-axis label: the zero label carries the unit (" s",
// " m"), other time labels read in the time unit, other depth labels stay.
// Texts that are not numbers count as 0.
std::string MVerticalLabel(const std::string& Text, bool DepthBase, double TimeStep, const TMTimeUnit& Unit,
                           const std::string& DepthUnit);

// The vertical values of a series of `Count` points after a change of base:
// time base 0, 1, 2 ...; depth base the depth series' X values (points past
// the depth series keep `Current`, as does everything without a depth series).
std::vector<double> BaseYValues(bool DepthBase, std::size_t Count, const std::vector<double>* DepthX,
                                const std::vector<double>& Current);

// Before each drawing: a vertical axis showing less than three increments
// between Lo and DataTop is set to Lo .. Lo + 3 increments.
std::optional<TMRange> MinimumVerticalRange(double Lo, double DataTop, double Increment);

// ---- mouse

// Dragging one end of an axis to C per cent: the start stays at most 95 and
// the end at least 5 per cent from it; the other end keeps 5 per cent away.
void DragAxisEnd(double& Start, double& End, double C, bool LeftEnd);

// A vertical scroll to AMin..AMax within Lo..DataTop scrolls; otherwise it is
// refused and the axis placed at the returned range (same span, inside).
struct TMScroll {
    bool Allowed = true;
    TMRange Place;
};
TMScroll ClampVerticalScroll(double AMin, double AMax, double Lo, double DataTop, double Increment);

// The vertical range after a zoom to ZoomMin..ZoomMax (depth base): at least
// three increments, not above the smallest depth.
TMRange ZoomVerticalRange(double ZoomMin, double ZoomMax, double Increment, double SmallestDepth, double DataTop);

// ---- the base axis of an imported set's graph

// The depth unit named in brackets at the end of the depth option's caption
// ("Depth (m)" gives "m", "Pressure (dbar)" "dbar"); Fallback without one.
std::string CaptionUnit(const std::string& Caption, const std::string& Fallback);
// The base title in time base with its unit word ("seconds") turned into
// the unit the labels read in ("hours" and so on); other titles stay.
std::string TimeTitleInUnit(const std::string& Title, const std::string& UnitName);

// ---- live points

struct TMLiveView {
    bool Follow = false;     // the view follows the newest point
    bool Place = false;
    TMRange Range;
};
// Whether the view follows: the automatic maximum is off and the axis shows
// the newest data (its maximum + 2 reaches the largest Y before the point) or
// has hardly begun (maximum under 4).
bool LiveFollows(bool AutomaticMaximum, double AxisMax, double LargestY);
// Where a followed view goes for a new point at Y.
TMLiveView LiveViewRange(double Y, double AxisMin, double AxisMax, bool Zoomed);

// ---- which records a range shows

struct TMRangePlan {
    int From = 0, To = -1;   // records added (none when To < From)
    bool FootVisible = false;
    std::string Foot;
};
TMRangePlan PlanRange(int First, int Last, int Turn, bool ShowAll, bool TimeBase, bool UpCast);

} // namespace kvui
