#pragma once
// The rules of the time and profile chart that need no widget: the unit of a
// time axis, the foot lines, the left-axis range and its whole label steps,
// the margin every axis is drawn with beyond its range, the bottom axis of a
// depth graph, the labels of both axes, zooming and scrolling limits, and the
// record a double-click on a time graph names.
// The chart class (terminal/ui/graphs) applies them to its axes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terminal/data/date_time.h"

namespace kvui {

// What the bottom axis of a chart carries.
enum TAxisMode {
    amTime,      // seconds since the first selected record
    amDepth,     // depth or pressure
    amSalinity,  // salinity (T-S diagram)
    amFixed      // a fixed increment and no foot (the live graph)
};

// Nearest integer, ties to the even neighbour.
double RoundEven(double x);

// ---- time axis

struct TTimeUnit {
    std::string Name;      // "Seconds", "Minutes", "Hours", "Days"
    double Seconds = 1;    // seconds per unit: the bottom increment
};

// The unit of a time axis spanning `Span` seconds (rounded to whole seconds)
// for a sampling interval of `TimeStep` seconds.
TTimeUnit SelectTimeUnit(double Span, double TimeStep);

// ---- foot text

struct TFootLines {
    int Count = 0;        // 0 (empty text: no foot), 1, or 2 (split at the first CR)
    std::string Line1, Line2;
};
TFootLines SplitFootText(const std::string& Text);

// ---- left axis

// The stored data range of the left axis: Min, and Max made at least two
// increments above Min.
struct TAxisRange {
    double Min = 0, Max = 0;
};
TAxisRange LeftAxisRange(double Min, double Max, double Increment);

// Pixels an axis keeps between each end of its range and the edge of the
// plot, so that a point on either limit is drawn inside the plot, clear of
// the axis line along that edge.
constexpr double AxisEndMargin = 3;

// The values an axis `Pixels` long is drawn over so that Min and Max lie
// AxisEndMargin pixels inside its ends; Min..Max as they are for an empty
// range or an axis too short for the margins. The axis keeps the labels of
// Min..Max.
TAxisRange ShownAxisRange(double Min, double Max, double Pixels);

// First ranging pass: the axis minimum, RangeMin brought down to a whole
// multiple of the increment.
double FirstPassMinimum(double RangeMin, double Increment);

// Second ranging pass: the data range widened to whole label steps `Step`,
// with the top moved up by at least two pixels of an axis `Pixels` long.
TAxisRange SecondPassRange(double RangeMin, double RangeMax, double Step, double Pixels);

// The label step of an axis: `Increment` times 1, 2, 5, 10, 20, ... so that
// labels `LabelPixels` long, apart by `SeparationPercent` of their length,
// fit along `Pixels`. The increment itself when the axis has no length yet.
double LabelStep(double Span, double Increment, double Pixels, double LabelPixels, double SeparationPercent);

// Values of the left-axis labels between AxisMin and AxisMax. In the time
// graph they start at the whole label step at or above RangeMin and end one
// step past RangeMax; elsewhere they run up from the axis minimum.
std::vector<double> LeftAxisLabels(TAxisMode Mode, double RangeMin, double RangeMax, double Step, double AxisMin,
                                   double AxisMax);

// Values of whole multiples of Step from Min to Max.
std::vector<double> StepLabels(double Min, double Max, double Step);

// The text of an axis label: the value in the axis format ("0", "0.0",
// "0.00", "0.##"), or, when `Divide` and the increment is above 1, the whole
// number of increments (seconds read as minutes, hours or days).
std::string AxisLabelText(double Value, const std::string& Format, double Increment, bool Divide);

// ---- date axes

// The fixed English month abbreviation of month 1..12; empty otherwise.
std::string MonthAbbreviation(int Month);
// A date-time label in a format of "yyyy", "yy", "mmm" (month abbreviation),
// "mm", "dd", "hh", "nn", "ss" and literal characters.
std::string DateTimeLabel(kvdata::TDateTime Value, const std::string& Format);
// The whole days strictly inside Min..Max (day lines of a date axis), each once.
std::vector<double> DayBoundaries(kvdata::TDateTime Min, kvdata::TDateTime Max);

// ---- depth bottom axis

struct TBottomScale {
    double Min = 0, Max = 1;
    double Increment = 1;
    std::string Format = "0";
};
// The bottom axis of a depth graph for the selection's depth range: from
// min(DepthMin, 0); 1-m steps ("0") without a set or for a span of at least
// 5, else 0.1-m steps ("0.0") and at least 0.3 wide.
TBottomScale DepthBottomScale(double DepthMin, double DepthMax, bool SetLoaded);
// The increment and format a depth axis of that width gets when its unit is renewed.
TBottomScale DepthAxisUnit(double Min, double Max);

// ---- zoom and scroll

// The first series of a chart as far as zooming and scrolling need it.
struct TSeriesExtent {
    bool Present = false;
    double MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
};

struct TZoomResult {
    double Lo = 0, Hi = 0;          // the bottom range of both charts
    bool LeftManual = true;         // the zoomed chart's left axis leaves automatic scaling
    bool LeftMinimumSet = false;    // the T-S diagram's left axis gets a new minimum
    double LeftMinimum = 0;
};
// After a zoom rectangle left the zoomed chart's bottom axis at
// BottomMin..BottomMax and its left axis at LeftMin..LeftMax.
TZoomResult ZoomRange(TAxisMode Mode, double BottomMin, double BottomMax, double FixedIncrement,
                      const TSeriesExtent& Series, double LeftMin, double LeftMax, double LeftIncrement);

struct TScrollAnswer {
    bool Allowed = false;
    bool Place = false;     // refused, and the axis is set to Min..Max instead
    double Min = 0, Max = 0;
};
// A scroll of an axis (Horizontal: the bottom one) to AMin..AMax.
TScrollAnswer ClampScroll(bool Zoomed, TAxisMode Mode, bool Horizontal, double AMin, double AMax,
                          const TSeriesExtent& Series);

// ---- double-click on a time graph

// The store index of the record at `X` seconds of a time graph, limited to
// the selection; nothing for an interval of 0 (a set without time steps).
std::optional<int32_t> DoubleClickRecord(double X, int32_t SelFirst, int32_t SelLast, int32_t SelInterval);

} // namespace kvui
