#pragma once
// The chart of every time graph, profile graph and T-S diagram of the main
// window (and of the live graph of stations): a QCustomPlot that paints its
// own title, a two-line foot and the cast label, chooses the unit of a time
// axis, puts the labels of both axes on whole steps, re-ranges its left axis
// to whole label steps on every drawing, draws day lines on date axes, and
// zooms (left-drag right and down; left-drag back undoes) and scrolls
// (right-drag) sideways. Every axis is drawn a few pixels beyond both ends
// of its range, so a point on a limit is seen. Screen, clipboard and printer
// all draw through QCustomPlot's own drawing, so they show the same chart.
//
// TFastLineSeriesQR is its line: a curve whose points stay in the order they
// were added, so a cast that turns back is drawn as measured.
#include <qcustomplot.h>

#include <functional>
#include <string>
#include <vector>

#include "terminal/ui/core/graphs/chart_rules.h"

class QRubberBand;

namespace kvui {

class TChartQR;

// The nested update counter of a chart: the outermost Begin stops redrawing,
// the outermost End (never below 0) redraws.
class TChartUpdates {
public:
    void Begin(QCustomPlot* chart)
    {
        if (count_++ == 0)
            chart->setUpdatesEnabled(false);
    }
    void End(QCustomPlot* chart)
    {
        if (count_ > 0)
            --count_;
        if (count_ == 0) {
            chart->setUpdatesEnabled(true);
            chart->replot();
        }
    }
    bool Active() const { return count_ > 0; }

private:
    int count_ = 0;
};

class TFastLineSeriesQR : public QCPCurve {
public:
    explicit TFastLineSeriesQR(TChartQR* chart);
    // A line on any pair of axes (the multi-parameter chart's own axes).
    TFastLineSeriesQR(QCPAxis* keyAxis, QCPAxis* valueAxis);

    void Clear();
    void AddXY(double x, double y);
    // A gap in the line at height y (the point has no x).
    void AddGap(double y);
    // Replaces the points (both vectors as long as each other).
    void SetPoints(const std::vector<double>& x, const std::vector<double>& y);
    int Count() const { return data()->size(); }
    double XValue(int i) const;
    double YValue(int i) const;
    // Smallest and largest x and y of the points.
    TSeriesExtent Extent() const { return extent_; }
    void SetColor(const QColor& colour);
    // A series that is not active is not drawn.
    void SetActive(bool on) { setVisible(on); }
    bool Active() const { return visible(); }
    // Points marked on the edge of the plot are drawn whole, not cut at it.
    void SetWholeMarks(bool on) { wholeMarks_ = on; }

protected:
    QRect clipRect() const override;

private:
    bool wholeMarks_ = false;
    void widen(double x, double y);
    TSeriesExtent extent_;
};

// One axis as the graphs set it up.
struct TChartAxis {
    bool Automatic = true;          // the range follows the series
    bool AutomaticMinimum = true;   // while automatic: the minimum too (else Minimum)
    bool AutomaticMaximum = true;
    double Minimum = 0, Maximum = 1;
    double Increment = 0;           // the smallest label step
    std::string ValueFormat = "0";  // "0", "0.0", "0.##"
    double LabelsSeparation = 10;   // per cent of a label's length between labels
    bool Inverted = false;
    bool DateTime = false;          // values are dates (days), labels in DateTimeFormat
    std::string DateTimeFormat = "hh:nn";

    // A fixed range: the axis leaves automatic scaling.
    void SetMinMax(double lo, double hi)
    {
        Automatic = AutomaticMinimum = AutomaticMaximum = false;
        Minimum = lo;
        Maximum = hi;
    }
};

class TChartQR : public QCustomPlot {
public:
    explicit TChartQR(QWidget* parent = nullptr);

    // ---- state
    bool DateGridVisible = false;
    std::vector<int> DayLines;       // pixel x of the day boundaries of the last drawing
    bool DownCast = true;            // which cast the cast label names
    bool CastLabel = false;
    TAxisMode AxisMode = amTime;
    double TimeStep = 1.0;           // sampling interval the time unit takes into account
    int RangingPass = 0;
    double RangeMin = 0, RangeMax = 0;
    double FixedIncrement = 1.0;
    std::string TitleText, FootLine1, FootLine2;
    std::string DepthUnitText = "Meters";
    std::string SalinityText = "Salinity";
    double LabelStep = -1.0;         // left-axis label step of the last ranging
    bool Zoomed = false;
    TChartAxis BottomAxis, LeftAxis;
    bool TitleVisible = true;
    bool FootVisible = true;
    int FootLineCount = 1;

    // ---- what the form hooks; each is called before the chart's own step
    std::function<void()> OnBeforeDrawChart;
    std::function<void()> OnBeforeDrawAxes;
    std::function<void()> OnBeforeDrawSeries;
    std::function<void(QCPPainter&)> OnAfterDraw;
    std::function<void()> OnZoom;
    std::function<void()> OnUndoZoom;
    // Asked before the bottom (Horizontal) or left axis scrolls to Min..Max;
    // false refuses (the handler may place the axis itself).
    std::function<bool(bool Horizontal, double Min, double Max)> OnAllowScroll;
    std::function<void()> OnScroll;
    std::function<void(QMouseEvent*)> OnMouseDown, OnMouseMove, OnMouseUp, OnDblClick;
    // Asked when the context menu would open; false keeps it closed.
    std::function<bool()> OnContextPopup;

    // ---- texts
    void SetTitleText(const std::string& Text);
    void SetFootText(const std::string& Text);
    void SetDepthUnitText(const std::string& Text);
    void SetSalinityText(const std::string& Text);

    // ---- axes
    void SetLeftAxisRange(double Min, double Max);
    // The ranges the axes show by their rules after the last layout: their
    // labels lie within them. The axes are drawn over a few pixels more at
    // each end (AxisEndMargin), so points on a limit stay in sight.
    QCPRange BottomRange() const { return bottomRange_; }
    QCPRange LeftRange() const { return leftRange_; }
    // Renews the bottom unit by AxisMode and returns the bottom increment.
    double UpdateBottomAxisUnit();
    double SelectTimeUnit();
    // The next drawing keeps the left axis as it is (printing and copying).
    void StopAxisRanging() { RangingPass = 2; }
    // Zoom out to the automatic ranges (as a left-drag back does).
    void UndoZoom();
    // Zoom to a rectangle of widget pixels (as a left-drag does).
    void ZoomToRect(const QRect& r);
    // Scroll the bottom axis to Min..Max (as a right-drag does): asks
    // OnAllowScroll, then tells OnScroll.
    void ScrollBottom(double Min, double Max);

    // ---- redrawing
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return updates_.Active(); }
    void Repaint();

    // Hides or shows axes, title, foot and the first series; the widget stays.
    bool ChartVisible() const { return chartVisible_; }
    void SetChartVisible(bool on);

    // The main line (created on first use) and any further ones.
    TFastLineSeriesQR* Series(int i = 0);
    int SeriesCount() const { return static_cast<int>(series_.size()); }
    TFastLineSeriesQR* AddSeries();

    // Where the plotting area starts after the last layout, and the least
    // start two stacked charts agree on.
    int PlotLeft() const;
    void SetMinimumPlotLeft(int x);

    // Draws the chart into `target` at `area`, as on screen (clipboard and printer).
    void DrawTo(QPainter& painter, const QRect& area);
    // Draws the chart as it goes on paper: laid out at `layout` (pixels of
    // the screen), rendered at three times that resolution and put into
    // `area` of the printer's painter; on white, with a line drawn in white
    // on screen in black.
    void PrintTo(QPainter& painter, const QRect& area, const QSize& layout);

    // Where the texts the chart writes itself (the title, the foot lines and
    // the cast label) stand after the last layout, in widget pixels.
    struct TTextBox {
        QRect Box;
        QString Text;
    };
    std::vector<TTextBox> TextBoxes() const;

    static QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

protected:
    void updateLayout() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    friend class TChartDecor;
    QCPRange effectiveRange(const TChartAxis& a, bool horizontal) const;
    void applyRanges();
    void rangeLeftAxis();
    void chooseLabelSteps();
    void drawTexts(QCPPainter& p);
    void drawDayLines(QCPPainter& p);
    void setAxisRange(QCPAxis* axis, double lo, double hi);
    void sizeTextRows();
    QFont chartFont() const;

    QCPLayoutElement* titleRow_ = nullptr;
    QCPLayoutElement* footRow_ = nullptr;
    std::vector<TFastLineSeriesQR*> series_;
    QSharedPointer<QCPAxisTicker> bottomTicker_, leftTicker_;
    QCPRange bottomRange_{0, 1}, leftRange_{0, 1};
    double bottomStep_ = 1;
    TChartUpdates updates_;
    bool chartVisible_ = true;
    bool inLayout_ = false;
    // mouse gestures
    enum class Drag { None, Zoom, Scroll } drag_ = Drag::None;
    QPoint pressAt_;
    double scrollFrom_ = 0, scrollTo_ = 0;
    bool rightDragged_ = false;  // the right button moved past the drag distance since its press
    QRubberBand* band_ = nullptr;
};

} // namespace kvui
