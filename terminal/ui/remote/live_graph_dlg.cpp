/*
 * Builds a non-modal top-level window with a chart and a fixed-width strip of per-station marks
 * and labels beside it, and keeps both in step with a TLiveGraph. Each public action (add, refresh
 * all, clear) calls the logic first and then showSlots(). showSlots() grows or shrinks slots_ to
 * match logic.Series, pushes each station's points and texts, and sets the axes from logic.Axes,
 * all inside one BeginUpdate/EndUpdate pair. Closing or hiding the window from the program clears
 * the stations; minimising does not.
 */
#include "terminal/ui/remote/live_graph_dlg.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "terminal/ui/graphs/chart_qr.h"
#include "terminal/ui/main_window.h"

namespace kvui {

FormVar<TdlgLiveGraph> dlgLiveGraph;

namespace {

constexpr int kSlotPitch = 70;  // pixels between the stations' rows of marks and labels
// Width of the strip at the right of the chart; each label is sized to fill it from its x to 2
// pixels short of the edge.
constexpr int kSideWidth = 150;

// The low byte is red, the next is green and the third is blue. For example, 0x00FF0000 gives
// QColor(0, 0, 255).
QColor colourOf(uint32_t bgr)
{
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF));
}

} // namespace

TdlgLiveGraph::TdlgLiveGraph(QWidget* owner) : TStartupForm(owner, Qt::Window)
{
    setObjectName("dlgLiveGraph");
    setWindowTitle("Turbidity");
    setModal(false);
}

void TdlgLiveGraph::BuildContents()
{
    resize(800, 550);
    setMinimumSize(500, 550);

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btClose = new QPushButton("Close", this);
    btClose->setObjectName("btClose");
    buttons->addWidget(btClose);
    top->addLayout(buttons);
    connect(btClose, &QPushButton::clicked, this, &QDialog::close);

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(0, 0, 0, 0);
    ChartQR1 = new TChartQR(Panel1);
    ChartQR1->setObjectName("ChartQR1");
    row->addWidget(ChartQR1, 1);
    side_ = new QWidget(Panel1);
    side_->setObjectName("StationMarks");
    side_->setFixedWidth(kSideWidth);
    row->addWidget(side_);
    top->addWidget(Panel1, 1);

    // The templates: where the first station's mark and name go.
    shp1 = new TShape(side_, 8);
    // Hidden template: only its position is used, as the origin of every slot's mark and of its
    // lower labels.
    shp1->setObjectName("shp1");
    shp1->move(6, 10);
    shp1->hide();
    lbl1 = new QLabel(side_);
    lbl1->setObjectName("lbl1");
    lbl1->move(20, 10);
    lbl1->hide();

    // Removing a single station from the graph is not offered.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    Remove1 = PopupMenu1->addAction("Remove");
    Remove1->setObjectName("Remove1");
    Remove1->setEnabled(false);
    side_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(side_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(side_->mapToGlobal(at)); });

    FormCreate();
    // Centres the window in the primary screen's available area; skipped when there is no primary
    // screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
}

TdlgLiveGraph::~TdlgLiveGraph()
{
    if (dlgLiveGraph == this)
        dlgLiveGraph = nullptr;
}

void TdlgLiveGraph::FormCreate()
{
    TChartQR& c = *ChartQR1;
    c.BottomAxis.DateTime = true;
    c.BottomAxis.DateTimeFormat = "hh:nn";
    // With the axis counting time in days, 1/1440 is one minute, matching the hh:nn labels.
    c.BottomAxis.Increment = 1.0 / 1440;
    c.LeftAxis.Increment = 0.01;
    c.LeftAxis.ValueFormat = "0.##";
    c.AxisMode = amFixed;
    c.FixedIncrement = 1.0 / 1440;
    c.BottomAxis.Automatic = true;
    // The maximum is not automatic; showSlots() sets it from the logic's BottomMax on every
    // update.
    c.BottomAxis.AutomaticMaximum = false;
    c.LeftAxis.Automatic = true;
    c.SetFootText("");
    c.TitleVisible = false;
    logic.Window = 1.0;
}

void TdlgLiveGraph::hideEvent(QHideEvent* e)
{
    // The base handler runs first; the clearing below depends only on whether the hide came from
    // the window system.
    QDialog::hideEvent(e);
    // Minimising along with the main window keeps the stations.
    if (!e->spontaneous())
        ClearStations();
}

int32_t TdlgLiveGraph::AddStation(int32_t Index)
{
    // The logic's result is returned unchanged, after the widgets have been brought in line.
    const int32_t n = logic.AddStation(Index);
    showSlots();
    return n;
}

int32_t TdlgLiveGraph::RefreshAll()
{
    const int32_t n = logic.RefreshAll();
    showSlots();
    return n;
}

void TdlgLiveGraph::ClearStations()
{
    logic.ClearStations();
    showSlots();
}

void TdlgLiveGraph::showSlots()
{
    TChartQR& c = *ChartQR1;
    // Batches the series, label and axis changes below into one chart update.
    c.BeginUpdate();
    // Stations that are gone give up their widgets; their lines are kept
    // hidden for the next station.
    while (slots_.size() > logic.Series.size()) {
        TSlotWidgets& w = slots_.back();
        // The series belongs to the chart; clearing and deactivating it lets c.Series(slot) hand
        // the same line to the next station in this slot.
        w.series->Clear();
        w.series->SetActive(false);
        for (QWidget* x : std::initializer_list<QWidget*>{w.mark, w.name, w.turbidity, w.depth, w.voltage})
            delete x;
        slots_.pop_back();
    }
    while (slots_.size() < logic.Series.size()) {
        // A new slot takes the next index, so it gets the chart series and the colour with that
        // index.
        const int slot = static_cast<int>(slots_.size());
        TSlotWidgets w;
        w.series = c.Series(slot);
        w.series->SetActive(true);
        w.series->SetColor(colourOf(TLiveGraph::kSlotColours[slot]));
        w.mark = new TShape(side_, 8);
        w.mark->setColour(TLiveGraph::kSlotColours[slot]);
        // A circle 8 pixels across in the middle of its 21-pixel-high place.
        w.mark->move(shp1->x(), shp1->y() + kSlotPitch * slot + (21 - 8) / 2);
        w.mark->show();
        // The name sits beside the mark at lbl1's x; the other three labels start under the mark
        // at shp1's x, 16 pixels apart. Object names take the slot number, such as lblTurb2. With
        // x 20 a label is 150 - 20 - 2 = 128 wide.
        const auto label = [&](int x, int dy, const char* name) {
            auto* l = new QLabel(side_);
            l->setObjectName(QString("%1%2").arg(name).arg(slot));
            l->move(x, lbl1->y() + kSlotPitch * slot + dy);
            l->resize(kSideWidth - x - 2, 16);
            l->show();
            return l;
        };
        w.name = label(lbl1->x(), 0, "lblName");
        w.turbidity = label(shp1->x(), 16, "lblTurb");
        w.depth = label(shp1->x(), 32, "lblDepth");
        w.voltage = label(shp1->x(), 48, "lblVoltage");
        slots_.push_back(w);
    }
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const TSerieliste& s = logic.Series[i];
        TSlotWidgets& w = slots_[i];
        // Replaces the series' points with the logic's current lists.
        w.series->SetPoints(s.X, s.Y);
        // A line needs two points: a station with one reading shows it as a
        // dot, whole even where it sits on the edge of the plot (its time
        // starts the bottom axis). A placeholder is not shown.
        const bool lone = s.X.size() == 1 && !s.Placeholder;
        w.series->setScatterStyle(lone ? QCPScatterStyle(QCPScatterStyle::ssDisc, 7) : QCPScatterStyle(QCPScatterStyle::ssNone));
        w.series->SetWholeMarks(lone);
        w.name->setText(QString::fromStdString(s.Name));
        w.turbidity->setText(QString::fromStdString(s.TurbText));
        w.depth->setText(QString::fromStdString(s.DepthText));
        w.voltage->setText(QString::fromStdString(s.VoltageText));
    }

    const TLiveGraphAxes& a = logic.Axes;
    // Undoing any zoom first makes the new ranges the ones shown. The left range comes straight
    // from the logic. The bottom axis gets a fixed maximum and a minimum that is either automatic
    // or fixed, as the logic decides.
    c.UndoZoom();
    c.SetLeftAxisRange(a.Lowest, a.Highest);
    c.BottomAxis.Automatic = true;
    c.BottomAxis.AutomaticMaximum = false;
    c.BottomAxis.Maximum = a.BottomMax;
    c.BottomAxis.AutomaticMinimum = a.BottomAutoMin;
    c.BottomAxis.Minimum = a.BottomMin;
    c.EndUpdate();
}

} // namespace kvui
