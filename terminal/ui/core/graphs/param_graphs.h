#pragma once
// The parameter graphs of the main window without widgets: one value
// accessor per parameter (store index -> value), the points of a time series
// and of a profile that never turns back in depth, the T-S diagram with its
// standard-depth markers, where a marker's label goes, and what each graph
// kind puts into the two charts. The graph page applies a plan to its charts.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terminal/data/std_depths.h"

namespace kvui {

// Value of one parameter of store record i.
using TValueAccessor = double (*)(int32_t);

double TempValue(int32_t i);
double SalValue(int32_t i);
double CondValue(int32_t i);
double SoundVelValue(int32_t i);
double SigmaValue(int32_t i);
double OxConcValue(int32_t i);     // solubility at the selected series' air pressure x saturation / 100 (missing without either)
double OxSatValue(int32_t i);
double DepthValue(int32_t i);      // RecordDepth
double Opt1Value(int32_t i);
double Opt2Value(int32_t i);
double Opt1ConcValue(int32_t i);   // channel value x solubility / 100
double Opt2ConcValue(int32_t i);

// Points in the order they are drawn.
struct TPlotPoints {
    std::vector<double> X, Y;
    std::size_t size() const { return X.size(); }
    void add(double x, double y)
    {
        X.push_back(x);
        Y.push_back(y);
    }
};

// The selection against time: x = (MeasNo(i) - MeasNo(SelFirst)) x SelInterval
// seconds (0.2 s per number when the interval is 0), y = Value(i). A record
// whose value is missing (or cannot be computed) gives no point: the line
// joins the values on both sides of it.
TPlotPoints TimeSeriesPoints(TValueAccessor Value);

// The selected cast as a profile, x = depth and y = Value, keeping only the
// records past every earlier one: deeper on the down-cast (SelFirst to
// SelDeepestIndex), shallower on the up-cast (SelDeepestIndex to SelLast).
// Depths are read with Depth (RecordDepth unless a test passes its own). A
// record without a depth is passed over; one without a value gives no point.
TPlotPoints ProfilePoints(TValueAccessor Value, TValueAccessor Depth = DepthValue);

// A standard-depth marker of the T-S diagram: the index of the point in the
// series (-1: unused) and the standard depth as text.
struct TGraphMarker {
    int32_t Point = -1;
    std::string Label;
};
using TGraphMarkers = std::array<TGraphMarker, kvdata::StdDepthCount>;
extern TGraphMarkers GraphMarkers;

// The T-S diagram: salinity (x) against temperature (y) along the monotone
// profile, and GraphMarkers at the first point past each standard depth.
// Only records with both values give a point.
TPlotPoints TSDiagramPoints(TValueAccessor Depth = DepthValue);

// Where the label of the marker at point P goes, given the pixel positions of
// the points before and after it and the chart's edges: a line of Offset
// pixels from the point, the text on the side the offset points to, mirrored
// when it would leave the chart.
struct TPixel {
    double X = 0, Y = 0;
};
struct TMarkerBounds {
    double Left = 0, Right = 0, Top = 0, Bottom = 0;
};
struct TMarkerPlacement {
    int DX = 0, DY = 0;        // end of the line, relative to the point
    double TextLeft = 0, TextTop = 0;
};
TMarkerPlacement PlaceMarkerLabel(TPixel Prev, TPixel Point, TPixel Next, double TextWidth, double TextHeight,
                                  const TMarkerBounds& Chart);

// The line of a chart as it is drawn: its points in pixels, in the order
// they are joined, and the plot rectangle that clips it.
struct TMarkerCurve {
    std::vector<TPixel> Points;
    TMarkerBounds Plot;
};

// The labels of all markers of a chart, in depth order (shallow to deep):
// each where PlaceMarkerLabel puts it when that place is free; else on the
// other side of the curve, its offset turned half a turn, when that place is
// free and inside the chart; else left out (no value), its marker drawn all
// the same, pointing where PlaceMarkerLabel puts the label. A place is free
// when its text covers no label placed before it, none of the Taken boxes
// (the axes' own labels, the chart's title and foot), no segment of the
// Curve and no marker's line, when a turned line runs under no label placed
// before it, and when the labels on its side of the curve still read in
// depth order along the curve: its text lies further on, along the way from
// the last marker labelled on that side to its own, than that marker's text.
// A text keeps Gap pixels clear of every label placed before it and of every
// Taken box (a box may be a line: no wider or no higher than the line
// drawn), so that a label never reads as one with its neighbour or with an
// axis line or tick beside it; it may touch the curve or a marker's line,
// never cover it.
struct TMarkerLabel {
    TPixel Prev, Point, Next;
    double Width = 0, Height = 0;
};
std::vector<std::optional<TMarkerPlacement>> PlaceMarkerLabels(const std::vector<TMarkerLabel>& Labels,
                                                               const TMarkerBounds& Chart,
                                                               const std::vector<TMarkerBounds>& Taken = {},
                                                               const TMarkerCurve& Curve = {}, double Gap = 0);

// What one chart of the graph page shows.
struct TChartPlan {
    enum TState { Untouched, Hidden, Plotted } State = Untouched;
    std::string Title;
    TPlotPoints Points;
    std::string Format = "0.0";   // left (value) axis
    double Increment = 0.1;
    double Min = 0, Max = 0;      // left axis data range
    bool DownCast = true;
};

struct TGraphPlan {
    TChartPlan Chart1, Chart2;
    bool TSDiagram = false;       // Chart1 carries the T-S diagram (salinity bottom axis)
};

// The graph of kind 0..6 in time (Mode 0) or depth (Mode 1) mode for the
// open set and the selection.
TGraphPlan PlanGraph(int Mode, int Kind);

// Chart titles from the descriptors.
std::string TemperatureTitle();
std::string SalinityTitle();
std::string ConductivityTitle();
std::string VerticalTitle();
std::string OxygenTitle();
std::string SoundVelocityTitle();
std::string SigmaTitle();

} // namespace kvui
