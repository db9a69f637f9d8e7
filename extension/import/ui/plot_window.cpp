/*
 * Builds the frame that shows one field of a View against the row times, drawn with QCustomPlot.
 * The constructor sets up a fixed frame of four bare axes and three absolute-positioned text
 * items, then calls refresh(). refresh() asks plot() for a new Plot, replaces the plottable, sets
 * the axis ranges and the texts, and replots. Each replot fires beforeReplot, which runs
 * placeTexts() so the texts follow the chart's current size.
 */
#include "extension/import/ui/plot_window.h"

#include <QFontDatabase>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>

namespace vyt {

namespace {

// Colour of both the connecting line and the rims of the point markers.
const QColor kLineColour(0, 95, 150);

// The frame of the plot: its lines without ticks or labels.
void frameAxis(QCPAxis* axis)
{
    axis->setVisible(true);
    axis->setTicks(false);
    axis->setTickLabels(false);
    axis->setBasePen(QPen(Qt::black, 1));
    axis->grid()->setVisible(false);
}

// Makes a text item placed in pixels of the chart rather than in axis values, not clipped to the
// axis rect so it can sit in the margins, and without padding so its anchor is exactly the given
// coordinate.
QCPItemText* text(QCustomPlot* chart, Qt::Alignment alignment)
{
    auto* t = new QCPItemText(chart);
    t->setClipToAxisRect(false);
    t->position->setType(QCPItemPosition::ptAbsolute);
    t->setPositionAlignment(alignment);
    t->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    t->setColor(Qt::black);
    t->setPadding(QMargins());
    return t;
}

// True for an empty or one-element vector; decides whether the points can go to a QCPGraph, which
// keeps its data ordered by key.
bool nonDecreasing(const std::vector<double>& v)
{
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i] < v[i - 1])
            return false;
    return true;
}

} // namespace

VYTImportPlot::VYTImportPlot(const View& view, QWidget* parent) : QFrame(parent), view_(view)
{
    setObjectName(QStringLiteral("VYTImportPlot"));
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    chart_ = new QCustomPlot(this);
    layout->addWidget(chart_);
    chart_->setBackground(Qt::white);
    chart_->setNotAntialiasedElements(QCP::aeAll);  // crisp one-pixel lines
    chart_->setPlottingHint(QCP::phCacheLabels, true);
    // The frame runs 22 pixels in from the sides, 31 from the top and 30
    // from the bottom; the header and the footer sit in those margins.
    chart_->axisRect()->setAutoMargins(QCP::msNone);
    chart_->axisRect()->setMargins(QMargins(22, 31, 22, 30));
    // All four axes are framed so the box closes on every side; only xAxis and yAxis ever get
    // ranges and data.
    for (QCPAxis* axis : {chart_->xAxis, chart_->yAxis, chart_->xAxis2, chart_->yAxis2})
        frameAxis(axis);
    header_ = text(chart_, Qt::AlignLeft | Qt::AlignTop);
    first_ = text(chart_, Qt::AlignLeft | Qt::AlignTop);
    last_ = text(chart_, Qt::AlignRight | Qt::AlignTop);
    // The footer follows the size the chart has when it draws.
    QObject::connect(chart_, &QCustomPlot::beforeReplot, this, [this] { placeTexts(); });
    refresh();
}

void VYTImportPlot::refresh()
{
    // Each call clears the previous graph or curve, so at most one plottable is shown; when the
    // Plot is not drawn the axes and texts are hidden and only the white background is left.
    plot_ = plot(view_);
    chart_->clearPlottables();
    const bool drawn = plot_.drawn;
    for (QCPAxis* axis : {chart_->xAxis, chart_->yAxis, chart_->xAxis2, chart_->yAxis2})
        axis->setVisible(drawn);
    for (QCPItemText* t : {header_, first_, last_})
        t->setVisible(drawn);
    if (drawn) {
        const QPen pen(kLineColour, 1);
        const QCPScatterStyle dots(QCPScatterStyle::ssCircle, pen, QBrush(Qt::white), 4);
        const QVector<double> times(plot_.times.begin(), plot_.times.end());
        const QVector<double> values(plot_.values.begin(), plot_.values.end());
        if (nonDecreasing(plot_.times)) {
            QCPGraph* graph = chart_->addGraph();
            // The true flag says the keys are already sorted, which nonDecreasing has just
            // checked, so the graph keeps the given order.
            graph->setData(times, values, true);
            graph->setPen(pen);
            graph->setScatterStyle(dots);
            graph->setAdaptiveSampling(true);
        } else {
            // Times that go back are joined in row order.
            auto* curve = new QCPCurve(chart_->xAxis, chart_->yAxis);
            curve->setData(times, values);
            curve->setPen(pen);
            curve->setScatterStyle(dots);
        }
        // A constant runs along the bottom of the frame, a single time along
        // its left side.
        const double timeSpan = plot_.maxTime > plot_.minTime ? plot_.maxTime - plot_.minTime : 1;
        const double valueSpan = plot_.maxValue > plot_.minValue ? plot_.maxValue - plot_.minValue : 1;
        // For example, times all at 5 give the range 5 to 6, putting the points on the left side;
        // values all 3 give 3 to 4, putting them on the bottom.
        chart_->xAxis->setRange(plot_.minTime, plot_.minTime + timeSpan);
        chart_->yAxis->setRange(plot_.minValue, plot_.minValue + valueSpan);
        header_->setText(QString::fromStdU16String(plot_.header));
        first_->setText(QString::fromStdU16String(plot_.firstTime));
        last_->setText(QString::fromStdU16String(plot_.lastTime));
    }
    // The replot emits beforeReplot, so the texts are placed for the chart's current size before
    // anything is drawn.
    chart_->replot();
}

void VYTImportPlot::placeTexts()
{
    const int w = chart_->width(), h = chart_->height();
    // With a 400 by 300 chart the footer tops sit at y 278, eight pixels below the frame's bottom
    // edge at 270; the first time starts at the frame's left side x 22 and the last time ends at
    // its right side x 378.
    header_->position->setCoords(10, 5);
    first_->position->setCoords(22, h - 22);
    last_->position->setCoords(w - 22, h - 22);
}

} // namespace vyt
