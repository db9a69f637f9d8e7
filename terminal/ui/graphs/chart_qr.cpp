/*
 * Implements the chart of chart_qr.h on top of QCustomPlot. Every layout goes through
 * updateLayout, which calls the form's hooks and turns each TChartAxis into a range, taken from
 * the active series' extents while automatic. It then renews the bottom unit and the text rows and
 * lays out once to learn the axes' lengths. From those lengths it ranges the left axis, chooses
 * the label steps and lays out again. The tickers read bottomRange_, leftRange_ and the chosen
 * steps instead of the range QCustomPlot hands them, because setAxisRange widens the drawn range
 * by pixel margins. Two decor layers paint day lines under the series and the texts over the axes;
 * drawTexts closes each drawing by resetting RangingPass. Left-drags zoom or undo, right-drags
 * scroll, and a right release opens the context menu.
 */
#include "terminal/ui/graphs/chart_qr.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QRubberBand>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kvui {

namespace {

// Drags shorter than this are clicks, not zoom rectangles.
constexpr int kMinZoomPixels = 16;

// Ticks and labels made by the chart's own rules.
class TChartTicker : public QCPAxisTicker {
public:
    using Make = std::function<void(const QCPRange&, QVector<double>&, QVector<QString>&)>;
    explicit TChartTicker(Make make) : make_(std::move(make)) {}

    // QCustomPlot's range, locale and tick count are ignored: make_ fills ticks and labels from
    // the chart's own state, and sub-ticks are always emptied so none are drawn.
    void generate(const QCPRange& range, const QLocale&, QChar, int, QVector<double>& ticks,
                  QVector<double>* subTicks, QVector<QString>* tickLabels) override
    {
        ticks.clear();
        QVector<QString> labels;
        make_(range, ticks, labels);
        if (subTicks)
            subTicks->clear();
        if (tickLabels)
            *tickLabels = labels;
    }

private:
    Make make_;
};

} // namespace

// Something the chart paints itself on a layer of its own: the day lines
// under the series, the texts over the axes.
class TChartDecor : public QCPLayerable {
public:
    TChartDecor(TChartQR* chart, const QString& layer, std::function<void(QCPPainter&)> paint)
        : QCPLayerable(chart, layer), paint_(std::move(paint))
    {
    }

protected:
    // Decor lines and texts are drawn without antialiasing, like the rest of the chart.
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override { painter->setAntialiasing(false); }
    void draw(QCPPainter* painter) override { paint_(*painter); }

private:
    std::function<void(QCPPainter&)> paint_;
};

// ---- the series ---------------------------------------------------------------------------

TFastLineSeriesQR::TFastLineSeriesQR(TChartQR* chart) : TFastLineSeriesQR(chart->xAxis, chart->yAxis) {}

TFastLineSeriesQR::TFastLineSeriesQR(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPCurve(keyAxis, valueAxis)
{
    // Straight segments between points, no markers and no smoothing: each point drawn exactly
    // where it was measured.
    setAntialiased(false);
    setLineStyle(QCPCurve::lsLine);
    setScatterStyle(QCPScatterStyle::ssNone);
    SetColor(Qt::red);
}

void TFastLineSeriesQR::Clear()
{
    data()->clear();
    extent_ = TSeriesExtent{};
}

void TFastLineSeriesQR::widen(double x, double y)
{
    // The first point after Clear or construction is the whole extent; later points only widen it.
    if (!extent_.Present) {
        extent_ = TSeriesExtent{true, x, x, y, y};
        return;
    }
    extent_.MinX = std::min(extent_.MinX, x);
    extent_.MaxX = std::max(extent_.MaxX, x);
    extent_.MinY = std::min(extent_.MinY, y);
    extent_.MaxY = std::max(extent_.MaxY, y);
}

void TFastLineSeriesQR::AddXY(double x, double y)
{
    // The sort key is the arrival number: points keep the order they came in.
    addData(data()->size(), x, y);
    widen(x, y);
}

void TFastLineSeriesQR::AddGap(double y)
{
    // A point without a number breaks the line; it takes no part in the extent.
    addData(data()->size(), std::numeric_limits<double>::quiet_NaN(), y);
}

void TFastLineSeriesQR::SetPoints(const std::vector<double>& x, const std::vector<double>& y)
{
    // Only as many points as the shorter vector holds are taken: with five x and three y values
    // the series gets three points, sort keys 0, 1 and 2.
    const std::size_t n = std::min(x.size(), y.size());
    QVector<QCPCurveData> points(static_cast<int>(n));
    extent_ = TSeriesExtent{};
    for (std::size_t i = 0; i < n; ++i) {
        points[static_cast<int>(i)] = QCPCurveData(static_cast<double>(i), x[i], y[i]);
        widen(x[i], y[i]);
    }
    // The keys were made as 0..n-1 in order, so the container is told the data is already sorted.
    data()->set(points, true);
}

// `i` counts points in arrival order, since that is the sort order the keys give.
double TFastLineSeriesQR::XValue(int i) const { return (data()->constBegin() + i)->key; }
double TFastLineSeriesQR::YValue(int i) const { return (data()->constBegin() + i)->value; }

QRect TFastLineSeriesQR::clipRect() const
{
    // With whole marks the clip is the whole viewport rather than the axis rectangle, so marks on
    // the plot's edge are not cut.
    if (wholeMarks_ && mParentPlot)
        return mParentPlot->viewport();
    return QCPCurve::clipRect();
}

void TFastLineSeriesQR::SetColor(const QColor& colour)
{
    QPen pen(colour);
    // A cosmetic pen of width 0 is one device pixel wide at any scale.
    pen.setWidth(0);
    pen.setCosmetic(true);
    setPen(pen);
}

// ---- the chart ----------------------------------------------------------------------------------

TChartQR::TChartQR(QWidget* parent) : QCustomPlot(parent)
{
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
    // Antialiasing is off everywhere and labels are cached, so redrawing on drags stays quick.
    setNoAntialiasingOnDrag(true);
    setAntialiasedElements(QCP::aeNone);
    setPlottingHint(QCP::phCacheLabels, true);

    for (QCPAxis* a : {xAxis, yAxis}) {
        a->grid()->setVisible(false);
        a->setTickLabelFont(f);
        a->setSubTicks(false);
    }
    xAxis2->setVisible(false);
    yAxis2->setVisible(false);
    axisRect()->setMinimumMargins(QMargins(4, 4, 16, 2));

    // The bottom axis starts with a fixed minimum of 0 and an automatic maximum.
    BottomAxis.ValueFormat = "0";
    BottomAxis.LabelsSeparation = 20;
    BottomAxis.Increment = 1;
    BottomAxis.AutomaticMinimum = false;
    BottomAxis.Minimum = 0;
    LeftAxis.LabelsSeparation = 10;
    LeftAxis.ValueFormat = "0.0";
    LeftAxis.Increment = 0.1;
    TitleText.clear();
    FootLineCount = 1;

    // Rows that keep room for the title and the foot the chart paints.
    plotLayout()->insertRow(0);
    titleRow_ = new QCPLayoutElement(this);
    // After insertRow(0) the axis rectangle sits in row 1, between the title row 0 and the foot
    // row 2.
    plotLayout()->addElement(0, 0, titleRow_);
    footRow_ = new QCPLayoutElement(this);
    plotLayout()->addElement(2, 0, footRow_);
    plotLayout()->setRowSpacing(0);
    for (QCPLayoutElement* e : {titleRow_, footRow_}) {
        e->setMargins(QMargins());
        // With no automatic margins the rows' heights come only from sizeTextRows.
        e->setAutoMargins(QCP::msNone);
    }

    // Both layers must exist before the decors are placed on them: day lines just above the grid,
    // texts just above the axes.
    addLayer("daylines", layer("grid"), QCustomPlot::limAbove);
    addLayer("texts", layer("axes"), QCustomPlot::limAbove);
    new TChartDecor(this, "daylines", [this](QCPPainter& p) { drawDayLines(p); });
    new TChartDecor(this, "texts", [this](QCPPainter& p) { drawTexts(p); });

    // The labels of an axis are those of its range, not of the margins it is drawn with.
    bottomTicker_.reset(new TChartTicker([this](const QCPRange&, QVector<double>& ticks, QVector<QString>& labels) {
        const QCPRange& r = bottomRange_;
        for (double v : StepLabels(r.lower, r.upper, bottomStep_)) {
            ticks << v;
            labels << qs(BottomAxis.DateTime ? DateTimeLabel(v, BottomAxis.DateTimeFormat)
                                             : AxisLabelText(v, BottomAxis.ValueFormat, BottomAxis.Increment, true));
        }
    }));
    leftTicker_.reset(new TChartTicker([this](const QCPRange&, QVector<double>& ticks, QVector<QString>& labels) {
        const QCPRange& r = leftRange_;
        // Unzoomed charts and time axes get labels by the ranging rules; a zoomed chart of any
        // other mode gets plain steps across its range.
        const bool ranged = !Zoomed || AxisMode == amTime;
        const std::vector<double> values = ranged ? LeftAxisLabels(AxisMode, RangeMin, RangeMax, LabelStep, r.lower, r.upper)
                                                  : StepLabels(r.lower, r.upper, LabelStep);
        for (double v : values) {
            ticks << v;
            labels << qs(AxisLabelText(v, LeftAxis.ValueFormat, LeftAxis.Increment, AxisMode == amSalinity));
        }
    }));
    xAxis->setTicker(bottomTicker_);
    yAxis->setTicker(leftTicker_);
    setContextMenuPolicy(Qt::DefaultContextMenu);

    // The plot queues a drawing of itself as it is made. Nothing needs it
    // before the chart is seen: its first resize on showing draws it, and
    // drawing it into a picture or for the printer lays it out anew.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    // After the posted event is removed, the queued flag would otherwise stay set, and every later
    // queued replot would be taken as already pending.
    mReplotQueued = false;
}

// The chart font is the tick-label font the constructor gives both axes.
QFont TChartQR::chartFont() const { return xAxis->tickLabelFont(); }

void TChartQR::SetTitleText(const std::string& Text)
{
    TitleVisible = true;
    TitleText = Text;
}

void TChartQR::SetFootText(const std::string& Text)
{
    const TFootLines f = SplitFootText(Text);
    // The foot shows only when the text gives it at least one line; the cast label goes with it
    // only on a depth axis.
    FootLineCount = f.Count;
    FootVisible = f.Count > 0;
    FootLine1 = f.Line1;
    FootLine2 = f.Line2;
    CastLabel = AxisMode == amDepth;
}

void TChartQR::SetDepthUnitText(const std::string& Text)
{
    DepthUnitText = Text;
    SetFootText(Text);
}

void TChartQR::SetSalinityText(const std::string& Text)
{
    SalinityText = Text;
    SetFootText(Text);
}

void TChartQR::SetLeftAxisRange(double Min, double Max)
{
    const TAxisRange r = LeftAxisRange(Min, Max, LeftAxis.Increment);
    RangeMin = r.Min;
    RangeMax = r.Max;
}

double TChartQR::SelectTimeUnit()
{
    // A time axis always shows its foot, which names the unit; the unit's seconds become the
    // bottom increment.
    FootVisible = true;
    CastLabel = false;
    const QCPRange r = effectiveRange(BottomAxis, true);
    const TTimeUnit unit = kvui::SelectTimeUnit(r.upper - r.lower, TimeStep);
    SetFootText(unit.Name);
    BottomAxis.Increment = unit.Seconds;
    return unit.Seconds;
}

double TChartQR::UpdateBottomAxisUnit()
{
    // With the foot hidden nothing is renewed and the increment reported is 1.
    if (!FootVisible) {
        CastLabel = false;
        return 1;
    }
    switch (AxisMode) {
    case amTime:
        return SelectTimeUnit();
    case amSalinity:
        SetFootText(SalinityText);
        return BottomAxis.Increment;
    case amFixed:
        SetFootText("");
        BottomAxis.Increment = FixedIncrement;
        CastLabel = false;
        return FixedIncrement;
    case amDepth: {
        SetFootText(DepthUnitText);
        const QCPRange r = effectiveRange(BottomAxis, true);
        const TBottomScale s = DepthAxisUnit(r.lower, r.upper);
        BottomAxis.ValueFormat = s.Format;
        BottomAxis.Increment = s.Increment;
        return s.Increment;
    }
    }
    // Reached only for a mode the switch does not name.
    return BottomAxis.Increment;
}

void TChartQR::setAxisRange(QCPAxis* axis, double lo, double hi)
{
    // An empty, reversed or NaN range is made barely non-empty: lo = hi = 5 gives hi = 5 + 5e-9 +
    // 1e-12.
    if (!(hi > lo))
        hi = lo + 1e-9 * std::max(1.0, std::abs(lo)) + 1e-12;
    const bool bottom = axis == xAxis;
    (bottom ? bottomRange_ : leftRange_) = QCPRange(lo, hi);
    const TAxisRange shown = ShownAxisRange(lo, hi, bottom ? axisRect()->width() : axisRect()->height());
    axis->setRange(shown.Min, shown.Max);
}

QCPRange TChartQR::effectiveRange(const TChartAxis& a, bool horizontal) const
{
    double lo = a.Minimum, hi = a.Maximum;
    // Only active series with points count; with none, the fixed Minimum and Maximum stay.
    if (a.Automatic) {
        bool any = false;
        double mn = 0, mx = 0;
        for (TFastLineSeriesQR* s : series_) {
            const TSeriesExtent e = s->Extent();
            if (!s->Active() || !e.Present)
                continue;
            const double smn = horizontal ? e.MinX : e.MinY, smx = horizontal ? e.MaxX : e.MaxY;
            mn = any ? std::min(mn, smn) : smn;
            mx = any ? std::max(mx, smx) : smx;
            any = true;
        }
        if (any) {
            if (a.AutomaticMinimum)
                lo = mn;
            if (a.AutomaticMaximum)
                hi = mx;
        }
    }
    // A single-valued range spans one increment: 3..3 with increment 0.5 becomes 3..3.5, and with
    // increment 0 it becomes 3..4.
    if (!(hi > lo))
        hi = lo + (a.Increment > 0 ? a.Increment : 1);
    return QCPRange(lo, hi);
}

void TChartQR::applyRanges()
{
    const QCPRange b = effectiveRange(BottomAxis, true);
    setAxisRange(xAxis, b.lower, b.upper);
    xAxis->setRangeReversed(BottomAxis.Inverted);
    const QCPRange l = effectiveRange(LeftAxis, false);
    setAxisRange(yAxis, l.lower, l.upper);
    yAxis->setRangeReversed(LeftAxis.Inverted);
}

void TChartQR::rangeLeftAxis()
{
    const double inc = LeftAxis.Increment > 0 ? LeftAxis.Increment : 0.1;
    const double pixels = axisRect()->height();
    const double labelHeight = QFontMetrics(chartFont()).height();
    // Pass 2 (StopAxisRanging) or 3 (already ranged since the last drawing) and a zoomed salinity
    // axis keep the range. Setting pass 3 makes later layouts before the next drawing keep it too.
    if (RangingPass >= 2 || (Zoomed && AxisMode == amSalinity)) {
        // The axis stays as it is; its labels still fall on whole steps.
        const QCPRange r = leftRange_;
        LabelStep = kvui::LabelStep(r.size(), inc, pixels, labelHeight, LeftAxis.LabelsSeparation);
        RangingPass = 3;
        return;
    }
    // First pass: the bottom of the data on a whole increment.
    double lo = FirstPassMinimum(RangeMin, inc);
    // The top lies at least one increment above the bottom.
    double hi = std::max(RangeMax, lo + inc);
    // Second pass: both ends on whole label steps.
    LabelStep = kvui::LabelStep(hi - lo, inc, pixels, labelHeight, LeftAxis.LabelsSeparation);
    TAxisRange r = SecondPassRange(RangeMin, RangeMax, LabelStep, pixels);
    // A degenerate result spans one label step.
    if (!(r.Max > r.Min))
        r.Max = r.Min + LabelStep;
    // SetMinMax also takes the left axis out of automatic scaling, so later layouts use these ends
    // until something makes it automatic again, as UndoZoom does.
    LeftAxis.SetMinMax(r.Min, r.Max);
    setAxisRange(yAxis, r.Min, r.Max);
    RangingPass = 3;
}

void TChartQR::chooseLabelSteps()
{
    const QCPRange r = bottomRange_;
    double inc = BottomAxis.Increment;
    // Without an increment a tenth of the range is the smallest step.
    if (!(inc > 0))
        inc = r.size() / 10;
    const QFontMetrics fm(chartFont());
    auto text = [this](double v) {
        return qs(BottomAxis.DateTime ? DateTimeLabel(v, BottomAxis.DateTimeFormat)
                                      : AxisLabelText(v, BottomAxis.ValueFormat, BottomAxis.Increment, true));
    };
    // The wider of the two end labels stands for every label when the step is chosen.
    const double labelWidth = std::max(fm.horizontalAdvance(text(r.lower)), fm.horizontalAdvance(text(r.upper)));
    bottomStep_ = kvui::LabelStep(r.size(), inc, axisRect()->width(), labelWidth, BottomAxis.LabelsSeparation);
}

void TChartQR::sizeTextRows()
{
    const int line = QFontMetrics(chartFont()).height();
    const int title = TitleVisible ? line + 2 : 0;
    // Line height 13 with two foot lines gives 28 pixels; no foot lines but a cast label still
    // gives one line, 15.
    const int foot = FootVisible ? std::max(FootLineCount, CastLabel ? 1 : 0) * line + 2 : 0;
    titleRow_->setMinimumSize(0, title);
    titleRow_->setMaximumSize(QWIDGETSIZE_MAX, title);
    footRow_->setMinimumSize(0, foot);
    footRow_->setMaximumSize(QWIDGETSIZE_MAX, foot);
}

void TChartQR::updateLayout()
{
    // Layouts asked for from inside this one (by the hooks or by QCustomPlot itself) only lay out,
    // without ranging again.
    if (inLayout_) {
        QCustomPlot::updateLayout();
        return;
    }
    inLayout_ = true;
    if (OnBeforeDrawChart)
        OnBeforeDrawChart();
    // Cleared here and refilled by drawDayLines during the drawing that follows.
    DayLines.clear();
    applyRanges();
    if (OnBeforeDrawAxes)
        OnBeforeDrawAxes();
    UpdateBottomAxisUnit();
    sizeTextRows();
    // A first layout gives the axes their length, the ranging and the label
    // steps follow from it, and a second layout places the final labels.
    chooseLabelSteps();
    QCustomPlot::updateLayout();
    rangeLeftAxis();
    chooseLabelSteps();
    QCustomPlot::updateLayout();
    // The margins beyond both ends of each range, in the axes' final lengths.
    setAxisRange(xAxis, bottomRange_.lower, bottomRange_.upper);
    setAxisRange(yAxis, leftRange_.lower, leftRange_.upper);
    inLayout_ = false;
}

void TChartQR::drawDayLines(QCPPainter& p)
{
    // Called from the day-line layer, which is drawn just before the series, even when day lines
    // are off.
    if (OnBeforeDrawSeries)
        OnBeforeDrawSeries();
    if (!DateGridVisible || !BottomAxis.DateTime)
        return;
    const QCPRange r = xAxis->range();
    const QRect area = axisRect()->rect();
    QPen pen(QColor(0x80, 0x80, 0x80), 0, Qt::DotLine);
    p.setPen(pen);
    for (double day : DayBoundaries(r.lower, r.upper)) {
        const int x = static_cast<int>(std::lround(xAxis->coordToPixel(day)));
        // Boundaries on or outside the plot's edges are skipped, and so are days falling on a
        // pixel already drawn.
        if (x <= area.left() || x >= area.right())
            continue;
        if (std::find(DayLines.begin(), DayLines.end(), x) != DayLines.end())
            continue;
        DayLines.push_back(x);
        p.drawLine(QLineF(x, area.bottom(), x, area.top()));
    }
}

std::vector<TChartQR::TTextBox> TChartQR::TextBoxes() const
{
    std::vector<TTextBox> out;
    const QFontMetrics fm(chartFont());
    const QRect area = axisRect()->rect();
    auto at = [&](int left, int top, const QString& text) {
        out.push_back({QRect(left, top, fm.horizontalAdvance(text), fm.height()), text});
    };
    if (TitleVisible && !TitleText.empty())
        at(area.left(), titleRow_->rect().top(), qs(TitleText));
    if (FootVisible) {
        const int top = footRow_->rect().top();
        if (FootLineCount > 0) {
            const QString one = qs(FootLine1);
            // Both foot lines start where the first one ends flush with the plot's right edge.
            const int x = area.right() - fm.horizontalAdvance(one);
            at(x, top, one);
            if (FootLineCount > 1)
                at(x, top + fm.height(), qs(FootLine2));
        }
        if (CastLabel)
            at(area.left(), top, DownCast ? QStringLiteral("Down-cast selected") : QStringLiteral("Up-cast selected"));
    }
    return out;
}

void TChartQR::drawTexts(QCPPainter& p)
{
    const QFont f = chartFont();
    p.setFont(f);
    p.setPen(Qt::black);
    const QFontMetrics fm(f);
    for (const TTextBox& t : TextBoxes())
        p.drawText(QPointF(t.Box.left(), t.Box.top() + fm.ascent()), t.Text);
    if (OnAfterDraw)
        OnAfterDraw(p);
    // The next drawing ranges the left axis afresh.
    RangingPass = 0;
}

void TChartQR::BeginUpdate() { updates_.Begin(this); }

void TChartQR::EndUpdate() { updates_.End(this); }

void TChartQR::Repaint()
{
    if (!IsUpdating())
        replot();
}

void TChartQR::SetChartVisible(bool on)
{
    if (on == chartVisible_)
        return;
    chartVisible_ = on;
    xAxis->setVisible(on);
    yAxis->setVisible(on);
    FootVisible = on;
    TitleVisible = on;
    // Only the first series follows the chart's visibility.
    if (!series_.empty())
        series_.front()->SetActive(on);
}

TFastLineSeriesQR* TChartQR::Series(int i)
{
    // Missing series are created up to `i`: Series(2) on an empty chart creates three.
    while (static_cast<int>(series_.size()) <= i)
        AddSeries();
    return series_[static_cast<std::size_t>(i)];
}

TFastLineSeriesQR* TChartQR::AddSeries()
{
    series_.push_back(new TFastLineSeriesQR(this));
    return series_.back();
}

int TChartQR::PlotLeft() const { return axisRect()->rect().left(); }

void TChartQR::SetMinimumPlotLeft(int x)
{
    QMargins m = axisRect()->minimumMargins();
    // The left margin never drops below 4: a plot whose outer rectangle starts at 0, asked for 50,
    // gets a margin of 50.
    m.setLeft(std::max(4, x - axisRect()->outerRect().left()));
    axisRect()->setMinimumMargins(m);
}

void TChartQR::DrawTo(QPainter& painter, const QRect& area)
{
    // QCustomPlot draws through its own painter class; render into a
    // picture at the target size and play it back where it belongs.
    QPicture picture;
    {
        QCPPainter p(&picture);
        p.setMode(QCPPainter::pmVectorized);
        p.setMode(QCPPainter::pmNoCaching);
        toPainter(&p, area.width(), area.height());
    }
    painter.save();
    painter.translate(area.topLeft());
    picture.play(&painter);
    painter.restore();
}

void TChartQR::PrintTo(QPainter& painter, const QRect& area, const QSize& layout)
{
    // A zero-sized layout or an empty target draws nothing.
    if (layout.width() <= 0 || layout.height() <= 0 || area.isEmpty())
        return;
    const QBrush screen = mBackgroundBrush;
    std::vector<TFastLineSeriesQR*> white;
    for (TFastLineSeriesQR* s : series_)
        if (s->pen().color() == QColor(Qt::white)) {
            white.push_back(s);
            s->SetColor(Qt::black);
        }
    // The screen background is restored after the image is made.
    setBackground(QBrush(Qt::white));
    // Through a picture the fonts, sized in screen pixels, would be scaled
    // twice on the printer's resolution; a finely rendered image keeps the
    // chart exactly as laid out.
    const QPixmap image = toPixmap(layout.width(), layout.height(), 3.0);
    painter.drawPixmap(area, image);
    setBackground(screen);
    for (TFastLineSeriesQR* s : white)
        s->SetColor(Qt::white);
    // The layout of the printed size goes; the screen gets its own again.
    replot(QCustomPlot::rpQueuedReplot);
}

// ---- zooming and scrolling ----------------------------------------------------------------------

void TChartQR::ZoomToRect(const QRect& r)
{
    const double x1 = xAxis->pixelToCoord(r.left()), x2 = xAxis->pixelToCoord(r.right());
    // Pixel y grows downward, so the rectangle's bottom gives the lower value.
    const double y1 = yAxis->pixelToCoord(r.bottom()), y2 = yAxis->pixelToCoord(r.top());
    BottomAxis.SetMinMax(std::min(x1, x2), std::max(x1, x2));
    LeftAxis.SetMinMax(std::min(y1, y2), std::max(y1, y2));
    Zoomed = true;
    // Show the rectangle as the zoom handler sees it.
    setAxisRange(xAxis, BottomAxis.Minimum, BottomAxis.Maximum);
    setAxisRange(yAxis, LeftAxis.Minimum, LeftAxis.Maximum);
    if (OnZoom)
        OnZoom();
    Repaint();
}

void TChartQR::UndoZoom()
{
    // The bottom axis's minimum stays fixed, as the constructor set it; only its maximum goes back
    // to automatic.
    BottomAxis.Automatic = BottomAxis.AutomaticMaximum = true;
    LeftAxis.Automatic = LeftAxis.AutomaticMinimum = LeftAxis.AutomaticMaximum = true;
    Zoomed = false;
    if (OnUndoZoom)
        OnUndoZoom();
    Repaint();
}

void TChartQR::ScrollBottom(double Min, double Max)
{
    const double beforeMin = BottomAxis.Minimum, beforeMax = BottomAxis.Maximum;
    // Without a hook only a zoomed chart scrolls.
    const bool allowed = OnAllowScroll ? OnAllowScroll(true, Min, Max) : Zoomed;
    if (allowed)
        BottomAxis.SetMinMax(Min, Max);
    // Nothing changed, so no repaint and no OnScroll; a hook that placed the axis itself still
    // counts as a change.
    if (BottomAxis.Minimum == beforeMin && BottomAxis.Maximum == beforeMax)
        return;
    Repaint();
    if (OnScroll)
        OnScroll();
}

void TChartQR::mousePressEvent(QMouseEvent* e)
{
    if (OnMouseDown)
        OnMouseDown(e);
    pressAt_ = e->pos();
    if (e->button() == Qt::LeftButton) {
        drag_ = Drag::Zoom;
        if (!band_)
            band_ = new QRubberBand(QRubberBand::Rectangle, this);
        band_->setGeometry(QRect(pressAt_, QSize()));
        band_->show();
    } else if (e->button() == Qt::RightButton) {
        drag_ = Drag::Scroll;
        rightDragged_ = false;
        // The range at the press is the base every move is measured from, so the shift does not
        // accumulate.
        scrollFrom_ = bottomRange_.lower;
        scrollTo_ = bottomRange_.upper;
    }
    e->accept();
}

void TChartQR::mouseMoveEvent(QMouseEvent* e)
{
    if (OnMouseMove)
        OnMouseMove(e);
    if (drag_ == Drag::Zoom && band_) {
        band_->setGeometry(QRect(pressAt_, e->pos()).normalized());
    } else if (drag_ == Drag::Scroll && axisRect()->width() > 0) {
        if ((e->pos() - pressAt_).manhattanLength() >= QApplication::startDragDistance())
            rightDragged_ = true;
        // The chart follows the pointer over the axis as drawn, margins and all.
        double shift = -(e->pos().x() - pressAt_.x()) * xAxis->range().size() / axisRect()->width();
        if (BottomAxis.Inverted)
            shift = -shift;
        ScrollBottom(scrollFrom_ + shift, scrollTo_ + shift);
    }
}

void TChartQR::mouseReleaseEvent(QMouseEvent* e)
{
    if (OnMouseUp)
        OnMouseUp(e);
    const Drag was = drag_;
    drag_ = Drag::None;
    const QPoint d = e->pos() - pressAt_;
    if (was == Drag::Zoom) {
        if (band_)
            band_->hide();
        // Right and down by at least 16 pixels each zooms; left or up by 16 or more undoes;
        // anything smaller does nothing.
        if (d.x() >= kMinZoomPixels && d.y() >= kMinZoomPixels)
            ZoomToRect(QRect(pressAt_, e->pos()).normalized());
        else if (d.x() <= -kMinZoomPixels || d.y() <= -kMinZoomPixels)
            UndoZoom();
    } else if (was == Drag::Scroll && e->button() == Qt::RightButton) {
        // The context menu comes at the end of a right click, so a
        // right-drag can scroll without it; a drag is no click, though the
        // chart did not move (it lay against its limit, or was not zoomed).
        const bool asked = OnContextPopup ? OnContextPopup() : true;
        const bool show = asked && !rightDragged_;
        rightDragged_ = false;
        if (show && parentWidget()) {
            // The parent gets the click in its own coordinates, as if the click had been on it.
            QContextMenuEvent ce(QContextMenuEvent::Mouse, mapTo(parentWidget(), e->pos()),
                                 e->globalPosition().toPoint(), e->modifiers());
            QApplication::sendEvent(parentWidget(), &ce);
        }
    }
}

void TChartQR::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (OnDblClick)
        OnDblClick(e);
    e->accept();
}

void TChartQR::contextMenuEvent(QContextMenuEvent* e)
{
    // A mouse's context menu is opened when the right button is released.
    if (e->reason() == QContextMenuEvent::Mouse) {
        e->accept();
        return;
    }
    // Keyboard context-menu requests go on to the parent.
    e->ignore();
}

// Wheel events are ignored, so they pass to the parent widget.
void TChartQR::wheelEvent(QWheelEvent* e) { e->ignore(); }

} // namespace kvui
