#pragma once
// The calibration fit graph: what the graph window shows for the active page
// of the calibration dialog. The points of the page (blue, each labelled with
// its residual, model minus measurement), the curve of its fit (green), and a
// title with the sum of squared residuals (or R^2 for a drift fit). The
// window draws what this describes; nothing here is stored.
#include <array>
#include <string>
#include <vector>

class TThermistorPage;
class TConductivityPage;
class TDriftPage;
struct TDriftFit;

// One series of the graph window.
struct TGraphSeries {
    bool Active = false;
    std::string Title;
    std::vector<double> X, Y;
    std::vector<std::string> Labels;  // one per point, or none
    void Add(double x, double y, const std::string& label = {});
};

struct TFitGraph {
    // False: the active page has no graph and the window is hidden.
    bool Shown = true;
    std::string Title;  // lines separated by CR LF
    // Series1 red line (off), Series2 green curve, Series3 yellow points
    // (off), Series4 blue labelled points.
    std::array<TGraphSeries, 4> Series;
};

// The end of the temperature curve, drawn from 400 ohm: 3600 up to a largest
// resistance of 3600, otherwise 4096 or the power of two at or above it.
int TemperatureCurveEnd(double maxR);

// The conductivity curve, from 0 in `Steps` steps of `Step`.
struct TCurveSteps {
    int Steps = 0;
    double Step = 0;
    bool operator==(const TCurveSteps&) const = default;
};
TCurveSteps ConductivityCurveSteps(double maxN);

// A residual as a point label: four decimals with trailing zeros (and a
// separator left alone) removed: 0.0130 -> "0.013", 2.0000 -> "2".
std::string ResidualText(double residual);
// Exponent notation with 3 significant digits and the shortest exponent,
// as 1.23E-5 (the sum of squares and R^2 in titles).
std::string SsqText(double value);

TFitGraph TemperatureGraph(TThermistorPage& page);
TFitGraph ConductivityGraph(TConductivityPage& page);
// The fit chosen by the page's GraphKind; not shown for another kind.
TFitGraph DriftGraph(TDriftPage& page);
// One drift fit, titled with its group and kind.
void PlotDriftFit(TFitGraph& graph, TDriftPage& page, TDriftFit& fit);
