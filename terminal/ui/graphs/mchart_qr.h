#pragma once
// The multi-parameter chart of the multigraph window: up to ten parameters of
// one cast against a common vertical axis (depth growing downwards, or the
// sample number labelled in seconds, minutes, hours or days). Every
// parameter has its own horizontal axis above the plot; the axes are stacked
// over the full width (wide graphs) or share the width side by side in two
// rows, and the top margin grows with them. Every axis is drawn a few pixels
// beyond both ends of its range, so a point on a limit is seen. Left-drag
// right and down zooms the vertical axis, left-drag back undoes it,
// right-drag scrolls it; a left press above an axis end in wide mode drags
// that end instead.
#include <qcustomplot.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "terminal/ui/core/graphs/mchart_rules.h"
#include "terminal/ui/graphs/chart_qr.h"

class QMenu;
class QRubberBand;

namespace kvui {

class TMChartQR : public QCustomPlot {
public:
    static constexpr int kAxisCount = 10;
    static constexpr int kDepthTag = 99;

    // One parameter axis above the plot.
    struct TCustomAxis {
        bool Visible = true;
        double Start = 0, End = 100;   // per cent of the plot width
        double Position = 0;           // per cent of the plot height (negative: above)
        bool Grid = false;
        bool Automatic = true;
        double Minimum = 0, Maximum = 1;
        double Increment = 0.1;
        std::string ValueFormat = "0.0";
        double LabelsSeparation = 50;
        QColor Pen = Qt::black;
        bool Fitted = false;           // the range was fitted to narrow data
        std::string Title;             // the parameter's name where it is not the set's own
    };

    explicit TMChartQR(QWidget* parent = nullptr);

    // ---- state
    bool WideGraphs() const { return wide_; }
    void SetWideGraphs(bool on);
    bool AllGridsVisible() const { return allGrids_; }
    void SetAllGridsVisible(bool on);
    double DataTop = 0;
    double TimeStep = 1.0;
    bool DepthBase = true;
    std::string DepthUnit = "m";
    TMTimeUnit TimeUnit;
    int MarginTop = 0;  // per cent, set by LayoutAxes
    TChartAxis LeftAxis;
    std::string FootText;
    // The vertical axis' title; empty shows none.
    void SetLeftTitle(const std::string& Text);
    const std::string& LeftTitle() const { return leftTitle_; }
    bool FootVisible = false;

    // ---- parameters: series i lies on custom axis i
    TCustomAxis& Axis(int i) { return axes_[i]; }
    const TCustomAxis& Axis(int i) const { return axes_[i]; }
    TFastLineSeriesQR* Series(int i) { return series_[i]; }
    int SeriesTag(int i) const { return tags_[i]; }
    void SetSeriesTag(int i, int tag) { tags_[i] = tag; }

    // ---- operations (also reached by the extension library)
    void SetTimeStep(double Seconds);
    // Depth (true) or sample number (false) as vertical value of every point.
    void SetDepthBase(bool Value);
    void FitCustomAxes();
    void FitAxis(int i);
    void UpdateTimeUnit();
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return updates_.Active(); }
    void Relayout() { LayoutAxes(); }
    void LayoutAxes();
    void Repaint();
    bool ChartVisible() const { return visible_; }
    void SetChartVisible(bool on);

    // ---- pixels
    QRect PlotRect() const { return axisRect()->rect(); }
    double AxisPixelHeight() const;
    // Pixel row of an axis line, and the pixel column of Percent of the width.
    int AxisLineY(int i) const;
    int PercentX(double Percent) const;
    // Value of custom axis i at pixel column x.
    double AxisValueAt(int i, int x) const;
    // The smallest and largest X and Y of all lines.
    TSeriesExtent DataExtent() const;
    // The range of custom axis i, and that of the vertical axis after the
    // last layout: the axes' labels lie within them. Each axis is drawn over
    // its range and AxisEndMargin pixels more at each end, so points on a
    // limit stay in sight.
    QCPRange AxisRange(int i) const;
    QCPRange LeftRange() const { return leftRange_; }
    // The labels the chart draws over parameter axis i: each value, its text
    // and the box the text takes, in the chart's pixels.
    struct TAxisLabel {
        double Value = 0;
        QString Text;
        QRect Box;
    };
    std::vector<TAxisLabel> AxisLabels(int i) const;
    // The shown axes that get no label at the chart's present size (their
    // labels would run into the others' or leave the chart).
    std::vector<int> UnlabelledAxes() const;

    // ---- mouse state and hooks the window takes
    int DragAxis = -1;
    bool DragLeftEnd = false;
    bool Dragged = false;
    bool Zoomed = false;
    std::function<void(double Min, double Max)> OnZoom;       // vertical range chosen
    std::function<void()> OnUndoZoom;
    // A vertical scroll to Min..Max; false refuses (the handler may place the axis).
    std::function<bool(double Min, double Max)> OnAllowScroll;
    QMenu* PopupMenu = nullptr;  // opened by a right click that did not scroll
    std::function<void()> OnBeforeDrawAxes;

    // Draws the chart into `area` as on screen.
    void DrawTo(QPainter& painter, const QRect& area);
    // The axis-name column and its text for the copy.
    QFont LabelFont() const { return labelFont_; }

protected:
    void updateLayout() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent*) override {}
    void wheelEvent(QWheelEvent*) override {}
    void contextMenuEvent(QContextMenuEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    std::string leftTitle_;
    friend class TMChartDecor;
    void beforeDrawChart();
    // The vertical range by the axis' settings or the data, then showRanges.
    void applyRanges();
    // Each axis drawn over its range and the margins beyond it, in the
    // axes' present lengths.
    void showRanges();
    void paintAxes(QCPPainter& p);
    double labelStep(int i, double pixels) const;
    // The labels of every axis as the chart draws them.
    std::array<std::vector<TAxisLabel>, kAxisCount> layoutLabels() const;
    QCPRange customRange(int i) const;

    std::array<TCustomAxis, kAxisCount> axes_;
    std::array<QCPAxis*, kAxisCount> keyAxes_{};
    std::array<TFastLineSeriesQR*, kAxisCount> series_{};
    std::array<int, kAxisCount> tags_{};
    bool wide_ = true;
    bool allGrids_ = false;
    bool visible_ = true;
    TChartUpdates updates_;
    bool inLayout_ = false;
    QFont labelFont_;
    QSharedPointer<QCPAxisTicker> leftTicker_;
    double leftStep_ = 1;
    QCPRange leftRange_{0, 1};
    enum class Drag { None, Zoom, Scroll, Axis } drag_ = Drag::None;
    QPoint pressAt_;
    QCPRange scrollFrom_;
    QRubberBand* band_ = nullptr;
};

} // namespace kvui
