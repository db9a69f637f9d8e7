/*
 * Shows the active native dataset in the host's multigraph window and lays a panel of combo boxes
 * over the graph's top panel, one box per graph slot, to choose its field. open replaces any
 * current host multigraph and works out the plottable columns and first slot choices. It then
 * places the panel and fills the chart. choose and refill redraw through fill, which rebuilds
 * every slot from vytnative::state(). Event filters keep the panel over the top panel as the
 * window changes. One static instance is registered at load with parts() and with the native
 * hooks.
 */
#include "extension/import/ui/native_graph_window.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QTimer>

#include <algorithm>

#include "extension/host_bridge.h"
#include "extension/import/native.h"
#include "extension/import/vyt_text.h"

namespace vyt {

namespace {

// These ids become object names: "vyt690" for the caption and "vyt700" onward, one per slot list.
enum : int { idLabel = 690, idFirstList = 700 };
// Tall enough for the caption and two rows of lists, with tops at 25 and 55 and a height of 24.
constexpr int kPanelHeight = 94;

QObject* qobj(VytObject o) { return static_cast<QObject*>(o); }
VytObject ref(QObject* o) { return o; }

std::string setName()
{
    return utf8(leaf(wide(vytnative::state().path, CodePage::Utf8)));
}

} // namespace

// ---- the selector panel ------------------------------------------------------------------------

VYTNativeChannels::VYTNativeChannels(QWidget* parent, NativeGraphWindow& graph) : QWidget(parent), graph_(graph)
{
    setObjectName(QStringLiteral("VYTNativeChannels"));
    setAutoFillBackground(true);
    QPalette p = palette();
    // The panel is painted in the button colour, not the window colour.
    p.setColor(QPalette::Window, p.color(QPalette::Button));
    setPalette(p);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("vyt%1").arg(idLabel));
    label_->setGeometry(8, 3, 440, 18);
    for (int k = 0; k < vytnative::kSlotCount; ++k) {
        auto* list = new QComboBox(this);
        list->setObjectName(QStringLiteral("vyt%1").arg(idFirstList + k));
        list->setMaxVisibleItems(14);
        list->view()->setMinimumWidth(310);
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // activated comes only from the user, so the setCurrentIndex calls in showPanel do not
        // cause a redraw.
        QObject::connect(list, &QComboBox::activated, this, [this, k](int entry) { graph_.choose(k, entry); });
        lists_[static_cast<std::size_t>(k)] = list;
    }
}

void VYTNativeChannels::setCaption(const QString& text)
{
    label_->setText(text);
    for (int k = 0; k < vytnative::kSlotCount; ++k)
        lists_[static_cast<std::size_t>(k)]->setAccessibleName(text + QLatin1Char(' ') + QString::number(k + 1));
}

void VYTNativeChannels::layoutLists()
{
    // Five lists per row, each a fifth of the width less 16, but at least 40. With a width of 816,
    // a is 160, and list 6 sits at x 168, y 55, and is 153 wide.
    const int a = std::max(40, (width() - 16) / 5);
    for (int k = 0; k < vytnative::kSlotCount; ++k)
        lists_[static_cast<std::size_t>(k)]->setGeometry(a * (k % 5) + 8, 30 * (k / 5) + 25, a - 7, 24);
}

void VYTNativeChannels::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutLists();
}

// ---- the graph ---------------------------------------------------------------------------------

QWidget* NativeGraphWindow::window() const { return graphWidget_; }

bool NativeGraphWindow::isGraph(intptr_t window) const
{
    // A null graph_ never matches, so calls for other windows, or after close, do nothing.
    return graph_ && window == reinterpret_cast<intptr_t>(graph_);
}

int32_t NativeGraphWindow::open(intptr_t mainWindow, bool multigraph, GraphBase base, int32_t group)
{
    const HostServices* h = host();
    // Returns 0, with nothing opened, when the host lacks the multigraph calls.
    if (!VYT_HOST_HAS(h, createMultigraph) || !VYT_HOST_HAS(h, setAxisMaximumAuto))
        return 0;
    main_ = qobject_cast<QWidget*>(reinterpret_cast<QObject*>(mainWindow));
    const vytnative::State& s = vytnative::state();

    // A multigraph command while the native multigraph is open only brings it forward.
    if (multigraph && graph_ && graphWidget_ && !single_) {
        h->showMultigraph(graph_);
        return 1;
    }
    // Whatever multigraph the host holds is detached and freed first. graph_ is cleared first when
    // that multigraph is ours, so it never points at a freed graph.
    if (VytObject current = h->multigraph()) {
        h->setMultigraph(nullptr);
        if (current == graph_)
            graph_ = nullptr;
        h->freeMultigraph(current);
    }
    graph_ = h->createMultigraph(reinterpret_cast<VytObject>(mainWindow));
    if (!graph_)
        return 0;
    graphWidget_ = qobject_cast<QWidget*>(qobj(graph_));
    h->setMultigraph(graph_);
    single_ = !multigraph;
    // showPanel makes a new panel on the new graph widget.
    panel_ = nullptr;

    columns_ = vytnative::graphColumns(s.data);
    slots_ = vytnative::openSlots(s.data, columns_, single_, group);
    h->setGraphBaseIndex(graph_, vytnative::graphBaseIndex(s.data, base == GraphBase::Depth));
    h->setText(graph_, ((single_ ? "Graph - " : "Multigraph - ") + setName()).c_str());
    h->showMultigraph(graph_);

    showPanel();
    // The top panel gets the panel's height so the overlay covers it, and the second panel is
    // hidden.
    h->setHeight(h->panel(graph_, VYT_PANEL_TOP), kPanelHeight);
    h->setVisible(h->panel(graph_, VYT_PANEL_SECOND), 0);
    // These filters report geometry changes of the graph and its top panel, and eventFilter places
    // the panel again after each.
    if (graphWidget_)
        graphWidget_->installEventFilter(this);
    if (QObject* top = qobj(h->panel(graph_, VYT_PANEL_TOP)))
        top->installEventFilter(this);
    layoutPanel();

    // The depth option names the set's depth field and is offered only with
    // one; the graph's depth axis reads in the unit it names, so it comes
    // before the first fill.
    if (QObject* choice = qobj(h->graphBaseChoice(graph_))) {
        for (QAbstractButton* option : choice->findChildren<QAbstractButton*>()) {
            if (option->text().contains(QStringLiteral("Time")))
                continue;
            h->setText(ref(option), vytnative::depthOptionCaption(s.data).c_str());
            h->setEnabled(ref(option), vytnative::depthOptionEnabled(s.data));
        }
    }
    fill();

    return 1;
}

void NativeGraphWindow::showPanel()
{
    if (!graphWidget_)
        return;
    if (!panel_) {
        panel_ = new VYTNativeChannels(graphWidget_, *this);
        panel_->show();
    }
    panel_->setCaption(QString::fromUtf8(vytnative::selectorLabel(single_)));
    const vytnative::State& s = vytnative::state();
    for (int k = 0; k < vytnative::kSlotCount; ++k) {
        QComboBox* list = panel_->list(k);
        // Each list is filled once: "(none)" first, then one entry per column, so entry i >= 1
        // stands for columns_[i - 1].
        if (list->count() == 0) {
            list->addItem(QStringLiteral("(none)"));
            for (int c : columns_)
                list->addItem(QString::fromStdU16String(fieldLabel(s.data.fields[static_cast<std::size_t>(c)])));
        }
        const int slot = slots_[static_cast<std::size_t>(k)];
        const auto at = std::find(columns_.begin(), columns_.end(), slot);
        // With columns_ {2, 5, 7} and slot 5, the list shows entry 2. An unset slot, or a column
        // not in columns_, shows "(none)".
        list->setCurrentIndex(slot < 0 || at == columns_.end() ? 0 : static_cast<int>(at - columns_.begin()) + 1);
    }
    panel_->raise();
}

void NativeGraphWindow::layoutPanel()
{
    const HostServices* h = host();
    if (!panel_ || !graphWidget_)
        return;
    // Over the window's top panel, which the chart and the slot list leave free.
    auto* top = qobject_cast<QWidget*>(qobj(h->panel(graph_, VYT_PANEL_TOP)));
    // The top panel's origin is mapped into graph-widget coordinates. Without a top panel, the
    // overlay spans the widget's full width at its top.
    const QRect r = top ? QRect(top->mapTo(graphWidget_, QPoint(0, 0)), QSize(top->width(), kPanelHeight))
                        : QRect(0, 0, graphWidget_->width(), kPanelHeight);
    panel_->setGeometry(r);
    panel_->layoutLists();
    panel_->raise();
}

bool NativeGraphWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A resize, move or show of the graph or one of its direct children places the panel on the
    // next pass of the event loop, after the host's own layout has run. Returning false lets every
    // event go on.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show)
        if (graphWidget_ && (watched == graphWidget_ || watched->parent() == graphWidget_))
            QTimer::singleShot(0, this, [this] { layoutPanel(); });
    return false;
}

void NativeGraphWindow::choose(int k, int entry)
{
    if (k < 0 || k >= vytnative::kSlotCount)
        return;
    slots_[static_cast<std::size_t>(k)] =
        entry >= 1 && entry <= static_cast<int>(columns_.size()) ? columns_[static_cast<std::size_t>(entry - 1)] : -1;
    fill();
}

void NativeGraphWindow::refill(intptr_t window, int64_t, int64_t)
{
    if (isGraph(window))
        fill();
}

void NativeGraphWindow::fill()
{
    const HostServices* h = host();
    const vytnative::State& s = vytnative::state();
    // drawing_ stops a second fill from starting while host calls made by this one are still
    // running.
    if (!s.active || !graph_ || drawing_ || !VYT_HOST_HAS(h, setAxisMaximumAuto))
        return;
    drawing_ = true;
    // Release clears drawing_ on every exit, including a throw from a host call.
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{drawing_};

    const VytObject chart = h->chart(graph_);
    h->beginUpdate(chart);
    h->clearSeries(graph_);
    const auto n = static_cast<int32_t>(s.data.rowCount());
    h->setRangeField(graph_, VYT_RANGE_FIRST, 0);
    h->setRangeField(graph_, VYT_RANGE_LAST, n - 1);
    h->setRangeField(graph_, VYT_RANGE_TURN, -1);
    int32_t selFirst = -1, selLast = -1;
    if (h->selection)
        h->selection(&selFirst, &selLast);
    // plotRows limits the plotted rows by the host's selection; both ends stay -1 when the host
    // has no selection call.
    const vytnative::RowRange rows = vytnative::plotRows(selFirst, selLast, s.data.rowCount());
    // A base index of 1 is the time base; the depth axis mode is 0 for time and 1 otherwise.
    const bool timeBase = h->graphBaseIndex(graph_) == 1;
    h->setDepthAxisMode(chart, timeBase ? 0 : 1);

    for (int k = 0; k < vytnative::kSlotCount; ++k) {
        const VytObject box = h->slotPart(graph_, k, VYT_SLOT_CHECK);
        const VytObject edit = h->slotPart(graph_, k, VYT_SLOT_EDIT);
        const VytObject series = h->slotPart(graph_, k, VYT_SLOT_SERIES);
        const VytObject axis = h->customAxis(chart, h->tag(box));
        const int field = slots_[static_cast<std::size_t>(k)];
        // A slot plots only when its field index lies inside the set's fields; otherwise it is
        // shown as "Unused" and disabled.
        const bool used = field >= 0 && static_cast<std::size_t>(field) < s.data.fields.size();
        const std::string title = used ? s.data.fields[static_cast<std::size_t>(field)] : "Unused";
        h->setEnabled(box, used);
        h->setChecked(box, used);
        h->setText(box, title.c_str());
        h->setSeriesTitle(series, title.c_str());
        h->setEnabled(edit, used);
        h->setAxisTitle(axis, title.c_str());
        h->setAxisMaximumAuto(axis);
        if (used)
            for (const vytnative::SlotPoint& p : vytnative::slotPoints(s.data, s.times, field, timeBase, rows))
                h->addPoint(series, p.x, p.y, p.gap ? 1 : 0);
        h->slotClick(graph_, box);
    }
    const VytObject base = h->baseAxis(chart);
    h->setAxisTitle(base, vytnative::baseAxisTitle(s.data, timeBase).c_str());
    h->setAxisMaximumAuto(base);

    h->endUpdate(chart);
    h->adjustAxes(chart);
    h->relayAxes(chart);
    drawing_ = false;
    // The slot edits then show the values of the first plotted row.
    readout(reinterpret_cast<intptr_t>(graph_), rows.first);
}

void NativeGraphWindow::readout(intptr_t window, int64_t index)
{
    const HostServices* h = host();
    const vytnative::State& s = vytnative::state();
    // Does nothing for other windows, for an index outside the set's rows, or for a host without
    // slot parts.
    if (!isGraph(window) || index < 0 || static_cast<std::size_t>(index) >= s.data.rowCount() ||
        !VYT_HOST_HAS(h, slotPart))
        return;
    for (int k = 0; k < vytnative::kSlotCount; ++k) {
        const int field = slots_[static_cast<std::size_t>(k)];
        const std::string text = field >= 0 && static_cast<std::size_t>(field) < s.data.fields.size()
                                     ? s.data.text(static_cast<std::size_t>(index), static_cast<std::size_t>(field))
                                     : std::string();
        h->setText(h->slotPart(graph_, k, VYT_SLOT_EDIT), text.c_str());
    }
}

void NativeGraphWindow::destroyed(intptr_t window)
{
    // The host has destroyed the window, so the pointers are only dropped, never freed here.
    if (!isGraph(window))
        return;
    graph_ = nullptr;
    graphWidget_ = nullptr;
    panel_ = nullptr;
}

void NativeGraphWindow::close()
{
    const HostServices* h = host();
    // The graph is freed only while it is still the host's current multigraph; otherwise it is
    // only forgotten.
    if (graph_ && VYT_HOST_HAS(h, freeMultigraph) && h->multigraph() == graph_) {
        const VytObject g = graph_;
        h->setMultigraph(nullptr);
        h->freeMultigraph(g);
    }
    graph_ = nullptr;
    graphWidget_ = nullptr;
    panel_ = nullptr;
}

void NativeGraphWindow::mainCaption(intptr_t mainWindow)
{
    if (QWidget* w = qobject_cast<QWidget*>(reinterpret_cast<QObject*>(mainWindow)))
        main_ = w;
    postCaption();
}

void NativeGraphWindow::postCaption()
{
    if (!main_)
        return;
    // The title is set on a later pass of main_'s event loop, and only if a native set is still
    // active then.
    QTimer::singleShot(0, main_, [main = main_] {
        if (main && vytnative::state().active)
            main->setWindowTitle(QString::fromStdString("MEVO Orvane - Imported - " + setName()));
    });
}

NativeGraphWindow& nativeGraph()
{
    // One instance for the whole program, made on first use.
    static NativeGraphWindow g;
    return g;
}

namespace {

// Runs during static initialisation, so the graph and its hooks are registered before any command
// uses them.
const bool g_registered = [] {
    parts().graph = &nativeGraph();
    vytnative::hooks().closeGraph = [] { nativeGraph().close(); };
    vytnative::hooks().loaded = [] { nativeGraph().postCaption(); };
    return true;
}();

} // namespace

} // namespace vyt
