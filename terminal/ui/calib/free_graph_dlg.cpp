/*
 * A non-modal graph window with four fixed series, drawn with QCustomPlot. Each series is wrapped
 * in a TFreeGraphSeries, which keeps the graph's points, its per-point labels and, for the marked
 * series, boxed text items in step. Callers fill series with AddXY, switch them with SetActive,
 * and then call Redraw. Redraw fits both axes to the visible data and replots; adding points does
 * not replot by itself. The plot, title, legend and series are created in BuildContents, and the
 * series wrappers are deleted in the destructor. Titles are stored with "\n" breaks and handed out
 * with "\r\n".
 */
#include "terminal/ui/calib/free_graph_dlg.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcustomplot.h>

namespace kvui {

FormVar<TdlgFreeGraph> dlgFreeGraph;

namespace {

// Left-axis labels in the "#,##0.#####" form.
class GroupedTicker : public QCPAxisTicker {
protected:
    // The locale and precision arguments are ignored; all formatting is done by GroupedNumberText.
    QString getTickLabel(double tick, const QLocale&, QChar, int) override
    {
        return QString::fromStdString(GroupedNumberText(tick));
    }
};

} // namespace

std::string GroupedNumberText(double value)
{
    // Ticks of a range around 0 come out as -1e-17 and the like.
    if (std::abs(value) < 5e-6)
        value = 0;
    QString s = QLocale().toString(value, 'f', 5);
    const QString dec = QLocale().decimalPoint();
    // Zeros are trimmed only after a decimal point, so the zeros of an integer text such as
    // "1,000" are never chopped.
    if (s.contains(dec)) {
        while (s.endsWith('0'))
            s.chop(1);
        if (s.endsWith(dec))
            s.chop(dec.size());
    }
    return s.toStdString();
}

// ---- TFreeGraphSeries ------------------------------------------------------

TFreeGraphSeries::TFreeGraphSeries(QCustomPlot* plot, QCPGraph* graph, bool marks)
    : plot_(plot), graph_(graph), marks_(marks)
{
}

void TFreeGraphSeries::Clear()
{
    // removeItem deletes each text item from the plot. Clear does not replot; the next Redraw
    // shows the empty series.
    graph_->data()->clear();
    for (QCPItemText* t : items_)
        plot_->removeItem(t);
    items_.clear();
    labels_.clear();
}

void TFreeGraphSeries::AddXY(double x, double y, const std::string& label)
{
    graph_->addData(x, y);
    // A label is stored for every AddXY call, including empty ones and those of unmarked series.
    labels_.push_back(label);
    // Only a series built with marks draws a boxed text item, and only for a non-empty label.
    if (!marks_ || label.empty())
        return;
    auto* t = new QCPItemText(plot_);
    t->position->setCoords(x, y);
    t->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    t->setText(QString::fromStdString(label));
    t->setPadding(QMargins(3, 1, 3, 1));
    t->setBrush(QColor(255, 255, 225));
    t->setPen(QPen(Qt::gray));
    // The box is anchored by its bottom centre at the point, so it sits above the point. It is
    // clipped to the axis rect.
    t->setClipToAxisRect(true);
    // A new mark takes the series' current visibility, so an inactive series shows no marks.
    t->setVisible(graph_->visible());
    items_.push_back(t);
}

int TFreeGraphSeries::Count() const { return graph_->dataCount(); }

void TFreeGraphSeries::SetActive(bool on)
{
    graph_->setVisible(on);
    // An inactive series is also taken out of the legend, not just hidden.
    if (on)
        graph_->addToLegend();
    else
        graph_->removeFromLegend();
    for (QCPItemText* t : items_)
        t->setVisible(on);
}

bool TFreeGraphSeries::Active() const { return graph_->visible(); }

void TFreeGraphSeries::SetTitle(const std::string& title) { graph_->setName(QString::fromStdString(title)); }

std::string TFreeGraphSeries::Title() const { return graph_->name().toStdString(); }

// ---- TdlgFreeGraph ---------------------------------------------------------

TdlgFreeGraph::TdlgFreeGraph(QWidget* owner) : TStartupForm(owner)
{
    setObjectName("dlgFreeGraph");
    setWindowTitle("Graph view");
    setModal(false);
}

void TdlgFreeGraph::BuildContents()
{
    setFixedSize(760, 540);

    auto* lay = new QVBoxLayout(this);
    grFreeGraph = new QCustomPlot(this);
    grFreeGraph->setObjectName("grFreeGraph");
    grFreeGraph->plotLayout()->insertRow(0);
    // Row 0, inserted above the axis rect, holds the title. The axis rect is now at row 1, column
    // 0.
    title_ = new QCPTextElement(grFreeGraph, "Conductivity\n.", QFont(font().family(), 10, QFont::Bold));
    grFreeGraph->plotLayout()->addElement(0, 0, title_);
    grFreeGraph->yAxis->setTicker(QSharedPointer<QCPAxisTicker>(new GroupedTicker));
    // The legend beside the chart, where it covers no curve.
    grFreeGraph->legend->setVisible(true);
    // The legend leaves the axis rect's inset and goes into a side grid at row 1, column 1. In
    // that grid the empty element in row 1 takes nearly all the height, so the legend stays at the
    // top. The 0.01 column stretch keeps the side column narrow.
    grFreeGraph->axisRect()->insetLayout()->take(grFreeGraph->legend);
    auto* side = new QCPLayoutGrid;
    grFreeGraph->plotLayout()->addElement(1, 1, side);
    side->addElement(0, 0, grFreeGraph->legend);
    side->addElement(1, 0, new QCPLayoutElement(grFreeGraph));
    side->setRowStretchFactor(0, 0.01);
    side->setMargins(QMargins(0, 12, 6, 0));
    grFreeGraph->plotLayout()->setColumnStretchFactor(1, 0.01);
    lay->addWidget(grFreeGraph, 1);

    struct Look {
        const char* name;
        QColor colour;
        bool points;
        bool marks;
    };
    // Series 1 and 2 are red and green lines. Series 3 and 4 are unconnected squares filled yellow
    // and blue. Only series 4 carries labelled marks.
    const Look looks[4] = {{"Series1", Qt::red, false, false},
                           {"Series2", QColor(0, 128, 0), false, false},
                           {"Series3", Qt::yellow, true, false},
                           {"Series4", Qt::blue, true, true}};
    for (int i = 0; i < 4; ++i) {
        QCPGraph* g = grFreeGraph->addGraph();
        g->setName(looks[i].name);
        g->setAdaptiveSampling(true);
        if (looks[i].points) {
            g->setLineStyle(QCPGraph::lsNone);
            g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssSquare, QPen(Qt::black), QBrush(looks[i].colour), 7));
        } else {
            g->setPen(QPen(looks[i].colour, 1.5));
        }
        Series[static_cast<std::size_t>(i)] = new TFreeGraphSeries(grFreeGraph, g, looks[i].marks);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBtn = new QPushButton("OK", this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    lay->addLayout(buttons);
    // OK and Cancel both only hide the window, keeping it and its series for the next use; neither
    // reports a result.
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::hide);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::hide);
}

TdlgFreeGraph::~TdlgFreeGraph()
{
    for (TFreeGraphSeries* s : Series)
        delete s;
}

void TdlgFreeGraph::SetTitle(const std::string& title)
{
    QString t = QString::fromStdString(title);
    // Titles come in with "\r\n" breaks and are stored with "\n"; Title converts them back.
    t.replace("\r\n", "\n");
    title_->setText(t);
}

std::string TdlgFreeGraph::Title() const
{
    QString t = title_->text();
    t.replace("\n", "\r\n");
    return t.toStdString();
}

void TdlgFreeGraph::Redraw()
{
    // The axes take in every point of the active series, with the labels.
    bool any = false;
    QCPRange xr, yr;
    for (int i = 0; i < grFreeGraph->graphCount(); ++i) {
        QCPGraph* g = grFreeGraph->graph(i);
        if (!g->visible() || g->dataCount() == 0)
            continue;
        bool ok = false;
        const QCPRange gx = g->getKeyRange(ok);
        if (!ok)
            continue;
        const QCPRange gy = g->getValueRange(ok);
        // Each visible, non-empty graph widens the running union of key and value ranges. The
        // first one found starts it.
        xr = any ? QCPRange(std::min(xr.lower, gx.lower), std::max(xr.upper, gx.upper)) : gx;
        yr = any ? QCPRange(std::min(yr.lower, gy.lower), std::max(yr.upper, gy.upper)) : gy;
        any = true;
    }
    if (any) {
        // Margins are 4% of the width on each side, 8% of the height below and 16% above, which
        // leaves room for marks drawn above the points. For example, y data from 0 to 100 gives an
        // axis from -8 to 116. The 1e-9 floor keeps a single point or a flat series off a
        // zero-size range.
        const double dx = std::max(xr.size() * 0.04, 1e-9);
        const double dy = std::max(yr.size() * 0.08, 1e-9);
        grFreeGraph->xAxis->setRange(xr.lower - dx, xr.upper + dx);
        grFreeGraph->yAxis->setRange(yr.lower - dy, yr.upper + 2 * dy);
    }
    // With no visible data the axes keep their previous ranges and only the replot happens.
    grFreeGraph->replot();
}

} // namespace kvui
