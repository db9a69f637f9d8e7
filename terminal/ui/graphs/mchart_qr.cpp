/*
 * Draws the multi-parameter chart on QCustomPlot. A reversed left axis with its own ticker carries
 * the vertical value, ten hidden top axes each hold one parameter's line series, and a layerable
 * paints the parameter axes, their labels, the frame and the foot. updateLayout runs on each
 * redraw and sets things up in order: it fits the vertical range to the data, lays out the axis
 * rows, sets margins as per cent of the widget, applies the ranges, picks the time unit and label
 * step, and runs the base layout. It then applies the ranges again for the final axis lengths. A
 * mouse press picks one of three drags (axis end, rubber-band zoom, right-button scroll), and
 * hooks let the owner take over zoom, undo and scroll.
 */
#include "terminal/ui/graphs/mchart_qr.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QRubberBand>

#include <algorithm>
#include <cmath>

namespace kvui {

namespace {

// A left drag zooms only when it runs more than this many pixels both right and down; more than
// this left or up undoes the zoom.
constexpr int kMinZoomPixels = 16;
// Tick length in pixels, shared by the axis row height, the drawn ticks and the label baseline.
constexpr int kTickLength = 4;

// Left-axis ticker that ignores QCustomPlot's own spacing. Ticks are the StepLabels of the chart's
// LeftRange at the step read through step_, which updateLayout sets before the base layout asks
// for ticks.
class TMLeftTicker : public QCPAxisTicker {
public:
    // step_ points at the chart's leftStep_, so a new step takes effect without replacing the
    // ticker.
    explicit TMLeftTicker(TMChartQR* chart, const double* step) : chart_(chart), step_(step) {}

    void generate(const QCPRange&, const QLocale&, QChar, int, QVector<double>& ticks, QVector<double>* subTicks,
                  QVector<QString>* tickLabels) override
    {
        // Each call rebuilds the tick list from scratch.
        ticks.clear();
        QVector<QString> labels;
        // The labels of the axis' range, not of the margins it is drawn with.
        const QCPRange range = chart_->LeftRange();
        for (double v : StepLabels(range.lower, range.upper, *step_)) {
            ticks.push_back(v);
            const std::string text = AxisLabelText(v, chart_->LeftAxis.ValueFormat, chart_->LeftAxis.Increment, false);
            // MVerticalLabel turns the plain value text into the depth or time-unit label.
            labels.push_back(TChartQR::qs(
                MVerticalLabel(text, chart_->DepthBase, chart_->TimeStep, chart_->TimeUnit, chart_->DepthUnit)));
        }
        // The left axis has no sub-ticks.
        if (subTicks)
            subTicks->clear();
        if (tickLabels)
            *tickLabels = labels;
    }

private:
    TMChartQR* chart_;
    const double* step_;
};

} // namespace

// The parameter axes, painted over the plot by the chart itself.
class TMChartDecor : public QCPLayerable {
public:
    // The plot is the layerable's parent, so the bare new in the chart's constructor is owned and
    // deleted by the plot.
    explicit TMChartDecor(TMChartQR* chart) : QCPLayerable(chart, QStringLiteral("axes")), chart_(chart) {}

protected:
    // Axis lines and ticks are painted without antialiasing, whatever the plot's own settings are.
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override { painter->setAntialiasing(false); }
    void draw(QCPPainter* painter) override { chart_->paintAxes(*painter); }

private:
    TMChartQR* chart_;
};

TMChartQR::TMChartQR(QWidget* parent) : QCustomPlot(parent)
{
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
    labelFont_ = f;
    setNoAntialiasingOnDrag(true);
    setAntialiasedElements(QCP::aeNone);

    // The vertical axis starts fixed at 0, steps in whole units and is inverted, so values grow
    // downwards like the reversed yAxis.
    LeftAxis.ValueFormat = "0";
    LeftAxis.Increment = 1;
    LeftAxis.LabelsSeparation = 10;
    LeftAxis.AutomaticMinimum = false;
    LeftAxis.Minimum = 0;
    LeftAxis.Inverted = true;

    yAxis->setRangeReversed(true);
    yAxis->grid()->setVisible(false);
    yAxis->setTickLabelFont(f);
    yAxis->setSubTicks(false);
    leftTicker_.reset(new TMLeftTicker(this, &leftStep_));
    yAxis->setTicker(leftTicker_);
    xAxis->setVisible(false);
    xAxis->grid()->setVisible(false);
    xAxis2->setVisible(false);
    yAxis2->setVisible(false);
    // Only the left margin is automatic; updateLayout sets the others explicitly.
    axisRect()->setAutoMargins(QCP::msLeft);

    // Each parameter's top axis is hidden and only maps its values to pixels. Series i is drawn on
    // keyAxes_[i] against the shared yAxis.
    for (int i = 0; i < kAxisCount; ++i) {
        keyAxes_[i] = axisRect()->addAxis(QCPAxis::atTop);
        keyAxes_[i]->setVisible(false);
        keyAxes_[i]->grid()->setVisible(false);
        series_[i] = new TFastLineSeriesQR(keyAxes_[i], yAxis);
    }
    new TMChartDecor(this);
}

// ---- state --------------------------------------------------------------------------------------

void TMChartQR::SetWideGraphs(bool on)
{
    // Switching modes puts every axis back to the full width 0..100 before LayoutAxes places them
    // again.
    if (on == wide_)
        return;
    wide_ = on;
    for (TCustomAxis& a : axes_) {
        a.Start = 0;
        a.End = 100;
    }
    LayoutAxes();
}

void TMChartQR::SetAllGridsVisible(bool on)
{
    if (on == allGrids_)
        return;
    allGrids_ = on;
    LayoutAxes();
}

void TMChartQR::SetLeftTitle(const std::string& Text)
{
    leftTitle_ = Text;
    yAxis->setLabel(TChartQR::qs(Text));
}

void TMChartQR::SetTimeStep(double Seconds)
{
    // !(Seconds > 0) also rejects NaN. Only a time base repaints, since depth labels do not use
    // the step.
    if (Seconds == TimeStep || !(Seconds > 0))
        return;
    TimeStep = Seconds;
    if (!DepthBase)
        Repaint();
}

// Rebuilds every series' Y values for the new base. The depth series is the highest-index series
// tagged kDepthTag, and its X values go to BaseYValues. Without such a series, nullptr is passed
// instead. The work sits inside Begin/EndUpdate, so repaints are held back until it is done.
void TMChartQR::SetDepthBase(bool Value)
{
    if (Value == DepthBase)
        return;
    DepthBase = Value;
    LeftAxis.Automatic = false;
    LeftAxis.AutomaticMaximum = false;
    BeginUpdate();
    std::vector<double> depthX;
    bool haveDepth = false;
    for (int i = kAxisCount - 1; i >= 0 && !haveDepth; --i)
        if (tags_[i] == kDepthTag) {
            haveDepth = true;
            for (int k = 0; k < series_[i]->Count(); ++k)
                depthX.push_back(series_[i]->XValue(k));
        }
    for (TFastLineSeriesQR* s : series_) {
        const int n = s->Count();
        std::vector<double> x(n), y(n);
        for (int k = 0; k < n; ++k) {
            x[k] = s->XValue(k);
            y[k] = s->YValue(k);
        }
        s->SetPoints(x, BaseYValues(Value, n, haveDepth ? &depthX : nullptr, y));
    }
    LeftAxis.Automatic = true;
    LeftAxis.AutomaticMaximum = true;
    LeftAxis.AutomaticMinimum = false;
    // The fixed minimum never stays above zero: a previous 12 becomes 0, while -3 stays -3.
    LeftAxis.Minimum = std::min(LeftAxis.Minimum, 0.0);
    EndUpdate();
}

void TMChartQR::FitCustomAxes()
{
    for (int i = 0; i < kAxisCount; ++i)
        FitAxis(i);
}

// An empty series leaves the axis as it is. When FitAxisRange returns a range, the axis takes it
// as a manual range, even if it was manual before, and is marked Fitted.
void TMChartQR::FitAxis(int i)
{
    TCustomAxis& a = axes_[i];
    const TSeriesExtent e = series_[i]->Extent();
    if (!e.Present)
        return;
    if (const auto r = FitAxisRange(e.MinX, e.MaxX, a.Increment)) {
        a.Automatic = false;
        a.Minimum = r->Min;
        a.Maximum = r->Max;
        a.Fitted = true;
    } else if (a.Fitted) {
        // A range fitted to the first few values follows the data again once
        // they spread (a live cast), so no value is drawn off its axis.
        a.Automatic = true;
        a.Fitted = false;
    }
}

void TMChartQR::UpdateTimeUnit()
{
    // A depth base has no time unit, so the default is stored.
    if (DepthBase) {
        TimeUnit = TMTimeUnit{};
        return;
    }
    // The unit is chosen from the last applied vertical range, and its increment becomes the label
    // increment.
    TimeUnit = SelectMTimeUnit(leftRange_.lower, leftRange_.upper, TimeStep);
    LeftAxis.Increment = TimeUnit.Increment;
}

void TMChartQR::BeginUpdate() { updates_.Begin(this); }

void TMChartQR::EndUpdate() { updates_.End(this); }

void TMChartQR::Repaint()
{
    // Nothing is drawn while a BeginUpdate is open.
    if (!IsUpdating())
        replot();
}

void TMChartQR::SetChartVisible(bool on)
{
    if (on == visible_)
        return;
    visible_ = on;
    // Hiding affects the left axis, series 0 and, through paintAxes, every parameter axis; the
    // other series' active flags are left untouched.
    yAxis->setVisible(on);
    series_[0]->SetActive(on);
    Repaint();
}

// ---- layout -------------------------------------------------------------------------------------

double TMChartQR::AxisPixelHeight() const
{
    // One label row, one pixel, the tick and a 6-pixel gap; a 13-pixel font gives 24.
    return QFontMetrics(labelFont_).height() + 1 + kTickLength + 6;
}

// LayoutMAxes takes every axis' span, row and grid flag, rewrites them, and returns the top margin
// in per cent of the height.
void TMChartQR::LayoutAxes()
{
    TMAxisLayoutInput in;
    in.AxisPixels = AxisPixelHeight();
    in.ChartHeight = std::max(height(), 1);
    in.BottomMarginPercent = 3;
    in.FootVisible = FootVisible && !FootText.empty();
    in.FootTextHeight = QFontMetrics(font()).height();
    in.Wide = wide_;
    in.AllGrids = allGrids_;
    std::vector<TMAxisPlace> places(kAxisCount);
    for (int i = 0; i < kAxisCount; ++i)
        places[i] = TMAxisPlace{axes_[i].Visible, axes_[i].Start, axes_[i].End, axes_[i].Position, axes_[i].Grid};
    MarginTop = LayoutMAxes(in, places);
    for (int i = 0; i < kAxisCount; ++i) {
        axes_[i].Start = places[i].Start;
        axes_[i].End = places[i].End;
        axes_[i].Position = places[i].Position;
        axes_[i].Grid = places[i].Grid;
    }
    // Inside updateLayout a replot is already running, so none is started from here.
    if (!inLayout_)
        Repaint();
}

void TMChartQR::resizeEvent(QResizeEvent* e)
{
    // The rows are placed for the new height before the base class lays out the plot.
    LayoutAxes();
    QCustomPlot::resizeEvent(e);
}

// An automatic axis uses its series' X extent, or 0..1 without data.
QCPRange TMChartQR::customRange(int i) const
{
    const TCustomAxis& a = axes_[i];
    double lo = a.Minimum, hi = a.Maximum;
    if (a.Automatic) {
        const TSeriesExtent e = series_[i]->Extent();
        lo = e.Present ? e.MinX : 0;
        hi = e.Present ? e.MaxX : 1;
    }
    // An empty or inverted range is widened by one increment on each side: all salinities at 35.0
    // with increment 0.1 give 34.9..35.1.
    if (!(hi > lo)) {
        const double pad = a.Increment > 0 ? a.Increment : 1;
        lo -= pad;
        hi += pad;
    }
    return QCPRange(lo, hi);
}

QCPRange TMChartQR::AxisRange(int i) const { return customRange(i); }

// The union of all non-empty series' extents; Present stays false when every series is empty.
TSeriesExtent TMChartQR::DataExtent() const
{
    TSeriesExtent all;
    for (const TFastLineSeriesQR* s : series_) {
        const TSeriesExtent e = s->Extent();
        if (!e.Present)
            continue;
        if (!all.Present) {
            all = e;
            continue;
        }
        all.MinX = std::min(all.MinX, e.MinX);
        all.MaxX = std::max(all.MaxX, e.MaxX);
        all.MinY = std::min(all.MinY, e.MinY);
        all.MaxY = std::max(all.MaxY, e.MaxY);
    }
    return all;
}

void TMChartQR::beforeDrawChart()
{
    const TSeriesExtent e = DataExtent();
    // DataTop is the largest Y, or 0 without data, and is used by the owner's zoom and scroll
    // rules.
    DataTop = e.Present ? e.MaxY : 0;
    if (!e.Present)
        return;
    // A time base always starts at 0, while a depth base starts at the shallowest point.
    // MinimumVerticalRange may replace both ends.
    const double lo = DepthBase ? e.MinY : 0;
    if (const auto r = MinimumVerticalRange(lo, DataTop, LeftAxis.Increment))
        LeftAxis.SetMinMax(r->Min, r->Max);
}

void TMChartQR::applyRanges()
{
    // An automatic end comes from the data, or from 0..1 without data.
    double lo = LeftAxis.Minimum, hi = LeftAxis.Maximum;
    if (LeftAxis.Automatic) {
        const TSeriesExtent e = DataExtent();
        if (LeftAxis.AutomaticMinimum)
            lo = e.Present ? e.MinY : 0;
        if (LeftAxis.AutomaticMaximum)
            hi = e.Present ? e.MaxY : 1;
    }
    // A non-increasing range gets one increment above its minimum: min 0, max 0, increment 1 give
    // 0..1.
    if (!(hi > lo))
        hi = lo + (LeftAxis.Increment > 0 ? LeftAxis.Increment : 1);
    leftRange_ = QCPRange(lo, hi);
    showRanges();
}

void TMChartQR::showRanges()
{
    // ShownAxisRange widens the range by the end margins for the given pixel length.
    const TAxisRange left = ShownAxisRange(leftRange_.lower, leftRange_.upper, axisRect()->height());
    yAxis->setRange(left.Min, left.Max);
    // A parameter axis covers Start..End per cent of the plot's width; the
    // margins lie inside that span.
    const double width = axisRect()->width();
    for (int i = 0; i < kAxisCount; ++i) {
        const QCPRange range = customRange(i);
        const double s = axes_[i].Start / 100, e = axes_[i].End / 100;
        const TAxisRange r = ShownAxisRange(range.lower, range.upper, (e - s) * width);
        // perWidth is the value span of the whole plot width, and the range is stretched so the
        // axis' own span covers only Start..End. With Start 50, End 100 and a range of 0..10,
        // perWidth is 20 and the key range is -10..10, so 0 lands mid-plot. A floor of 1% keeps a
        // zero-width span from dividing by zero.
        const double perWidth = (r.Max - r.Min) / std::max(e - s, 0.01);
        keyAxes_[i]->setRange(r.Min - s * perWidth, r.Max + (1 - e) * perWidth);
    }
}

void TMChartQR::updateLayout()
{
    // The base layout can run again from inside this method; it then only does the base step.
    if (inLayout_) {
        QCustomPlot::updateLayout();
        return;
    }
    inLayout_ = true;
    // beforeDrawChart runs first so applyRanges sees its vertical range, and LayoutAxes runs
    // before the margins so MarginTop is current.
    beforeDrawChart();
    LayoutAxes();
    const int h = std::max(height(), 1), w = std::max(width(), 1);
    const int foot = FootVisible && !FootText.empty() ? QFontMetrics(font()).height() + 5 : 0;
    axisRect()->setMinimumMargins(QMargins(w * 3 / 100, 0, 0, 0));
    // Margins are in per cent of the widget: MarginTop at the top (20% of a 500-pixel chart is 100
    // pixels), 3% on the right, and 3% at the bottom plus the foot line.
    axisRect()->setMargins(QMargins(0, static_cast<int>(std::lround(MarginTop * h / 100.0)),
                                    static_cast<int>(std::lround(3 * w / 100.0)),
                                    static_cast<int>(std::lround(3 * h / 100.0)) + foot));
    applyRanges();
    // UpdateTimeUnit reads leftRange_, so it must follow applyRanges. The hook then sees the new
    // unit.
    UpdateTimeUnit();
    if (OnBeforeDrawAxes)
        OnBeforeDrawAxes();
    const QFontMetrics fm(labelFont_);
    // At least half the widget height is used, so the label step stays sensible before the axis
    // rect has its real size.
    const double pixels = std::max(axisRect()->height(), h / 2);
    leftStep_ = LabelStep(leftRange_.size(), LeftAxis.Increment, pixels, fm.height(), LeftAxis.LabelsSeparation);
    QCustomPlot::updateLayout();
    // The margins beyond both ends of each range, in the axes' final lengths.
    showRanges();
    inLayout_ = false;
}

// ---- pixels -------------------------------------------------------------------------------------

int TMChartQR::AxisLineY(int i) const
{
    // Position is per cent of the plot height from its top, and a negative value lies above it. A
    // top of 100, height 300 and Position -10 give row 70.
    const QRect r = PlotRect();
    return r.top() + static_cast<int>(std::lround(axes_[i].Position / 100.0 * r.height()));
}

int TMChartQR::PercentX(double Percent) const
{
    const QRect r = PlotRect();
    return r.left() + static_cast<int>(std::lround(Percent / 100.0 * r.width()));
}

double TMChartQR::AxisValueAt(int i, int x) const { return keyAxes_[i]->pixelToCoord(x); }

// The wider of the two end labels is used as the label size when LabelStep spaces labels along the
// given pixels.
double TMChartQR::labelStep(int i, double pixels) const
{
    const TCustomAxis& a = axes_[i];
    const QCPRange r = customRange(i);
    const QFontMetrics fm(labelFont_);
    const double widest =
        std::max(fm.horizontalAdvance(TChartQR::qs(AxisLabelText(r.lower, a.ValueFormat, a.Increment, false))),
                 fm.horizontalAdvance(TChartQR::qs(AxisLabelText(r.upper, a.ValueFormat, a.Increment, false))));
    return LabelStep(r.size(), a.Increment > 0 ? a.Increment : 1, pixels, widest, a.LabelsSeparation);
}

// Hidden axes keep empty label lists and empty boxes.
std::array<std::vector<TMChartQR::TAxisLabel>, TMChartQR::kAxisCount> TMChartQR::layoutLabels() const
{
    const QFontMetrics fm(labelFont_);
    std::array<std::vector<TAxisLabel>, kAxisCount> all;
    std::vector<TMAxisLabelBoxes> boxes(kAxisCount);
    for (int i = 0; i < kAxisCount; ++i) {
        const TCustomAxis& a = axes_[i];
        if (!a.Visible)
            continue;
        const int y = AxisLineY(i);
        const int x0 = PercentX(a.Start), x1 = PercentX(a.End);
        const QCPRange r = customRange(i);
        const double step = MAxisLabelStep(r.lower, r.upper, labelStep(i, x1 - x0), a.Increment);
        // The baseline sits the tick length plus 2 pixels above the axis line, less the font
        // descent.
        const int base = y - kTickLength - 2 - fm.descent();
        boxes[i].Row = y;
        boxes[i].Middle = (x0 + x1) / 2.0;
        for (double v : StepLabels(r.lower, r.upper, step)) {
            // Centred over the line of that value, inside the chart.
            const int x = static_cast<int>(std::lround(keyAxes_[i]->coordToPixel(v)));
            const QString text = TChartQR::qs(AxisLabelText(v, a.ValueFormat, a.Increment, false));
            const int tw = fm.horizontalAdvance(text);
            // A label is shifted to stay in the widget: a 40-pixel text at x 590 in a 600-pixel
            // chart starts at 560 instead of 570.
            const int left = std::clamp(x - tw / 2, 0, std::max(width() - tw, 0));
            const QRect box(left, base - fm.ascent(), tw, fm.ascent() + fm.descent());
            all[i].push_back({v, text, box});
            boxes[i].Left.push_back(box.left());
            boxes[i].Right.push_back(box.left() + box.width());
        }
    }
    // Labels that would run into each other are left out, each axis keeping one where it can.
    const std::vector<std::vector<bool>> keep = KeepMAxisLabels(boxes, fm.horizontalAdvance(QLatin1Char(' ')));
    for (int i = 0; i < kAxisCount; ++i) {
        std::vector<TAxisLabel> kept;
        for (std::size_t k = 0; k < all[i].size(); ++k)
            if (keep[i][k])
                kept.push_back(all[i][k]);
        all[i] = std::move(kept);
    }
    return all;
}

std::vector<TMChartQR::TAxisLabel> TMChartQR::AxisLabels(int i) const
{
    if (i < 0 || i >= kAxisCount)
        return {};
    // Every axis is laid out on each call, even when only one is asked for.
    return layoutLabels()[i];
}

std::vector<int> TMChartQR::UnlabelledAxes() const
{
    const auto labels = layoutLabels();
    std::vector<int> out;
    for (int i = 0; i < kAxisCount; ++i)
        if (axes_[i].Visible && labels[i].empty())
            out.push_back(i);
    return out;
}

void TMChartQR::paintAxes(QCPPainter& painter)
{
    // Every parameter axis is painted here, so hiding the chart also hides all of them.
    QPainter& p = painter;
    if (!visible_)
        return;
    const QRect plot = PlotRect();
    const QFontMetrics fm(labelFont_);
    p.setFont(labelFont_);
    const auto labels = layoutLabels();
    for (int i = 0; i < kAxisCount; ++i) {
        const TCustomAxis& a = axes_[i];
        if (!a.Visible)
            continue;
        const int y = AxisLineY(i);
        const int x0 = PercentX(a.Start), x1 = PercentX(a.End);
        for (const TAxisLabel& l : labels[i]) {
            const int x = static_cast<int>(std::lround(keyAxes_[i]->coordToPixel(l.Value)));
            // Grid lines are dotted light grey and cross the whole plot at each kept label.
            if (a.Grid) {
                p.setPen(QPen(QColor(192, 192, 192), 0, Qt::DotLine));
                p.drawLine(x, plot.top(), x, plot.bottom());
            }
            p.setPen(QPen(a.Pen, 0));
            p.drawLine(x, y, x, y - kTickLength);
            p.setPen(Qt::black);
            p.drawText(l.Box.left(), l.Box.top() + fm.ascent(), l.Text);
        }
        QPen pen(a.Pen, 2);
        p.setPen(pen);
        p.drawLine(x0, y, x1, y);
    }
    // The plot's frame along its top, right and bottom edges.
    p.setPen(QPen(Qt::black, 0));
    p.drawLine(plot.left(), plot.top(), plot.right(), plot.top());
    p.drawLine(plot.right(), plot.top(), plot.right(), plot.bottom());
    p.drawLine(plot.left(), plot.bottom(), plot.right(), plot.bottom());
    if (FootVisible && !FootText.empty()) {
        p.setFont(font());
        p.drawText(plot.left(), height() - QFontMetrics(font()).descent() - 3, TChartQR::qs(FootText));
    }
}

// The chart is rendered into a pixmap of the area's size and drawn at the area's top-left corner.
void TMChartQR::DrawTo(QPainter& painter, const QRect& area)
{
    const QPixmap pm = toPixmap(area.width(), area.height());
    painter.drawPixmap(area.topLeft(), pm);
}

// ---- mouse --------------------------------------------------------------------------------------

void TMChartQR::mousePressEvent(QMouseEvent* e)
{
    // Every press clears Dragged and the axis drag before a new drag is chosen.
    Dragged = false;
    DragAxis = -1;
    pressAt_ = e->pos();
    for (int i = 0; i < kAxisCount; ++i) {
        const TCustomAxis& a = axes_[i];
        // Only presses above an axis line count; presses on or below it are skipped. With several
        // candidates, the last visible axis in index order wins.
        if (!a.Visible || e->pos().y() >= AxisLineY(i))
            continue;
        if (wide_ && e->button() == Qt::LeftButton) {
            DragAxis = i;
            const double middle = (a.Start + a.End) / 2;
            const double at = (e->pos().x() - PlotRect().left()) * 100.0 / std::max(PlotRect().width(), 1);
            // A press left of the axis span's middle drags its Start, otherwise its End.
            DragLeftEnd = at < middle;
        }
    }
    if (DragAxis >= 0) {
        drag_ = Drag::Axis;
        setCursor(Qt::SizeHorCursor);
    } else if (e->button() == Qt::LeftButton) {
        drag_ = Drag::Zoom;
        if (!band_)
            band_ = new QRubberBand(QRubberBand::Rectangle, this);
        band_->setGeometry(QRect(pressAt_, QSize()));
        band_->show();
    } else if (e->button() == Qt::RightButton) {
        drag_ = Drag::Scroll;
        scrollFrom_ = leftRange_;
        setCursor(Qt::OpenHandCursor);
    }
    e->accept();
}

void TMChartQR::mouseMoveEvent(QMouseEvent* e)
{
    const QRect plot = PlotRect();
    if (drag_ == Drag::Axis && DragAxis >= 0) {
        // The pointer is held at the plot's left edge, and moves past the right edge are ignored.
        const int x = std::max(e->pos().x(), plot.left());
        if (x <= plot.right()) {
            Dragged = true;
            const double c = (x - plot.left()) * 100.0 / std::max(plot.width(), 1);
            DragAxisEnd(axes_[DragAxis].Start, axes_[DragAxis].End, c, DragLeftEnd);
            replot();
        }
    } else if (drag_ == Drag::Zoom && band_) {
        band_->setGeometry(QRect(pressAt_, e->pos()).normalized());
    } else if (drag_ == Drag::Scroll) {
        // The chart follows the pointer over the axis as drawn, margins and all.
        const double perPixel = yAxis->range().size() / std::max(plot.height(), 1);
        const double shift = (pressAt_.y() - e->pos().y()) * perPixel;  // inverted axis: drag up shows deeper
        if (shift != 0) {
            Dragged = true;
            const double lo = scrollFrom_.lower + shift, hi = scrollFrom_.upper + shift;
            // A refused scroll leaves the vertical axis where the hook put it.
            if (!OnAllowScroll || OnAllowScroll(lo, hi))
                LeftAxis.SetMinMax(lo, hi);
            replot();
        }
    }
    e->accept();
}

void TMChartQR::mouseReleaseEvent(QMouseEvent* e)
{
    // The drag state is cleared before acting, so a hook that replots sees no drag in progress.
    const Drag was = drag_;
    drag_ = Drag::None;
    DragAxis = -1;
    unsetCursor();
    if (band_)
        band_->hide();
    if (was == Drag::Zoom && e->button() == Qt::LeftButton) {
        const QPoint d = e->pos() - pressAt_;
        if (d.x() > kMinZoomPixels && d.y() > kMinZoomPixels) {
            // Both pixel rows are turned into values and ordered, so the zoom range is the same
            // whichever way the rows lie on the inverted axis.
            const double a = yAxis->pixelToCoord(pressAt_.y()), b = yAxis->pixelToCoord(e->pos().y());
            Zoomed = true;
            if (OnZoom)
                OnZoom(std::min(a, b), std::max(a, b));
            else
                LeftAxis.SetMinMax(std::min(a, b), std::max(a, b));
            replot();
        } else if (d.x() < -kMinZoomPixels || d.y() < -kMinZoomPixels) {
            Zoomed = false;
            if (OnUndoZoom)
                OnUndoZoom();
            replot();
        }
    } else if (was == Drag::Scroll && e->button() == Qt::RightButton) {
        // A right click without any scroll movement opens the menu at the release point.
        if (!Dragged && PopupMenu)
            PopupMenu->popup(e->globalPosition().toPoint());
        Dragged = false;
    }
    e->accept();
}

void TMChartQR::contextMenuEvent(QContextMenuEvent* e)
{
    // A mouse's menu opens when the right button is released (a right-drag scrolls).
    if (e->reason() != QContextMenuEvent::Mouse && PopupMenu)
        PopupMenu->popup(e->globalPos());
    e->accept();
}

} // namespace kvui
