/*
 * Runs the multigraph window: a header with the period text and position edits, the
 * multi-parameter chart, and a right panel of parameter check boxes, colour dots and readouts.
 * ShowRange refills every series for a record range planned by PlanRange, through AddPoint. During
 * a download, AddLivePoint extends the series and ShowReadout shows one record's values. At most
 * one window is open, held in MultigraphInstance, and free functions open, feed, end and close it
 * and react to the main window's set and selection changes. Most handlers first call CallVytNative
 * and stop when it returns nonzero.
 */
#include "terminal/ui/graphs/multigraph.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "platform/prompt.h"
#include "platform/text.h"
#include "terminal/data/date_time.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/ui/core/views/view_texts.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/graphs/main_graph.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/reader_names.h"

using namespace kvdata;

namespace kvui {

// The open window, or null. The destructor, closeEvent and CloseMultigraphWindow clear it.
TdlgMchart* MultigraphInstance = nullptr;

namespace {

// An object's address as an integer, which is how windows and senders are passed to CallVytNative.
intptr_t handle(const QObject* o) { return reinterpret_cast<intptr_t>(o); }

// The right panel's width by design, and the pixels a line edit keeps
// between its contents' edges and its text on either side.
constexpr int kRightPanelWidth = 215;
// Used by fitReadouts as the room on each side of the text inside an edit.
constexpr int kLineEditTextMargin = 2;
// Shorthand for TChartQR::qs, used throughout this file.
QString qs(const std::string& s) { return TChartQR::qs(s); }

// Box captions and design colours of the ten parameters.
struct TParamRow {
    const char* caption;
    const char* edit;
    QColor colour;
};
// Rows in parameter-index order: the check box caption, the readout edit's object name and the
// design colour of the axis and series.
const TParamRow kRows[MultigraphParamCount] = {
    {"Depth(dp)", "edtDepth", QColor(255, 0, 255)}, {"Sal.", "edtSal", QColor(255, 0, 0)},
    {"Cond.", "edtCond", QColor(128, 0, 0)},        {"Temp", "edtTemp", QColor(0, 128, 0)},
    {"Ox %", "edtOx", QColor(255, 255, 0)},         {"umol/kg", "edtOxMg", QColor(0, 128, 128)},
    {"Sig T", "edtSigT", QColor(0, 0, 128)},        {"S. vel.", "edtSspeed", QColor(0, 0, 255)},
    {"T (FTU)", "edtOpt1", QColor(255, 255, 255)},  {"F (\xC2\xB5g/l)", "edtOpt2", QColor(128, 128, 128)},
};

// The period text of records First..Last of the Count readable ones: from
// the first record's time on for (Last - First) intervals; empty when that
// record has no time.
std::string periodText(int32_t First, int32_t Last, int32_t Count)
{
    // The first record's block must be loaded, and a failed time read or a zero time gives no
    // text.
    if (First < 0 || First >= Count || !RecBlocks[First / MeasBlockSize])
        return std::string();
    TDateTime t0 = 0;
    try {
        t0 = RecDateTime(MeasRec(First));
    } catch (...) {
        return std::string();
    }
    if (t0 == 0)
        return std::string();
    // The end time is a day fraction: 120 intervals of 0.5 s add 60/86400 of a day.
    const TDateTime t1 = t0 + static_cast<double>(Last - First) * SelInterval / 86400.0;
    const bool lastHeld = Last >= 0 && Last < Count && RecBlocks[Last / MeasBlockSize];
    // When the last record's block is not loaded, 0 is passed as its measurement number.
    return FormatRangeText(t0, t1, MeasRec(First).MeasNo, lastHeld ? MeasRec(Last).MeasNo : 0);
}

} // namespace

int32_t TdlgMchart::Readable() const
{
    // During a download the live count can run ahead of the stored count, so the larger of the two
    // is used.
    return StoredRecordCount(Downloading ? std::max(MeasCount, LiveCount) : MeasCount);
}

// ---- creation ----------------------------------------------------------------------------------

TdlgMchart::TdlgMchart(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName("dlgMchart");
    setWindowTitle("Multigraph");
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Every window prints and picks colours as the program installed them.
    PrintHook = MultigraphPrintHook;
    ColorDialogHook = MultigraphColorHook;
    setMinimumSize(650, 572);
    buildUi();
    resize(900, 640);
    // Screen-centred.
    if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    MChartQR1->SetWideGraphs(chkWide->isChecked());
    MChartQR1->SetTimeStep(SelInterval > 0 ? SelInterval : 1);
    Label7->clear();
    for (int i = 0; i < MultigraphParamCount; ++i) {
        TMChartQR::TCustomAxis& a = MChartQR1->Axis(i);
        a.ValueFormat = "0.0";
        a.Increment = 0.1;
        // Sound velocity keeps its labels closer together than the other axes.
        a.LabelsSeparation = i == mpSoundVel ? 20 : 50;
        a.Pen = kRows[i].colour;
        MChartQR1->Series(i)->SetColor(kRows[i].colour);
    }
    // The tag lets SetDepthBase find the depth series.
    MChartQR1->SetSeriesTag(mpDepth, TMChartQR::kDepthTag);
    depthAxisFormat();
    ApplyAxisScaling();
    MChartQR1->Relayout();
}

TdlgMchart::~TdlgMchart()
{
    // The extension library is told which window is going, using the same handle for both
    // arguments.
    CallVytNative(vnMultigraphDestroy, handle(this), handle(this));
    if (MultigraphInstance == this)
        MultigraphInstance = nullptr;
}

void TdlgMchart::buildUi()
{
    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    top->addLayout(left, 1);

    Panel3 = new QFrame(this);
    Panel3->setObjectName("Panel3");
    auto* head = new QVBoxLayout(Panel3);
    head->setContentsMargins(6, 4, 6, 4);
    Label7 = new QLabel(Panel3);
    Label7->setObjectName("Label7");
    head->addWidget(Label7);
    Panel2 = new QFrame(Panel3);
    Panel2->setObjectName("Panel2");
    auto* pos = new QHBoxLayout(Panel2);
    pos->setContentsMargins(0, 0, 0, 0);
    // Adds a fixed-width position edit to the row.
    auto edit = [&](const char* name, int width) {
        auto* e = new QLineEdit(Panel2);
        e->setObjectName(name);
        e->setFixedWidth(width);
        pos->addWidget(e);
        return e;
    };
    auto* latitude = new QLabel("Latitude:", Panel2);
    pos->addWidget(latitude);
    EditLatDeg = edit("EditLatDeg", 32);
    EditLatMin = edit("EditLatMin", 48);
    EditLatNS = edit("EditLatNS", 20);
    auto* longitude = new QLabel("Longitude:", Panel2);
    pos->addWidget(longitude);
    EditLongDeg = edit("EditLongDeg", 40);
    EditLongMin = edit("EditLongMin", 48);
    EditLongEW = edit("EditLongEW", 20);
    NameCoordinate(latitude, EditLatDeg, EditLatMin, EditLatNS);
    NameCoordinate(longitude, EditLongDeg, EditLongMin, EditLongEW);
    pos->addStretch(1);
    head->addWidget(Panel2);
    left->addWidget(Panel3);

    MChartQR1 = new TMChartQR(this);
    MChartQR1->setObjectName("MChartQR1");
    MChartQR1->setToolTip("Use left buton for zoom and axis positioning and right for pan and menu");
    left->addWidget(MChartQR1, 1);

    PopupMenu = new QMenu(this);
    Copytoclipboard1 = PopupMenu->addAction("Copy to clipboard");
    Print1 = PopupMenu->addAction("Print");
    Graphcolorsettings1 = PopupMenu->addAction("&Graph color settings...");
    // Printing and the colour dialog are reached through hooks; without one the item is off.
    Print1->setEnabled(false);
    Graphcolorsettings1->setEnabled(false);
    QObject::connect(PopupMenu, &QMenu::aboutToShow, this, [this] {
        Print1->setEnabled(static_cast<bool>(PrintHook));
        Graphcolorsettings1->setEnabled(static_cast<bool>(ColorDialogHook));
    });
    MChartQR1->PopupMenu = PopupMenu;
    QObject::connect(Copytoclipboard1, &QAction::triggered, this, [this] { CopyToClipboard(); });
    QObject::connect(Print1, &QAction::triggered, this, [this] { Print1Click(); });
    QObject::connect(Graphcolorsettings1, &QAction::triggered, this, [this] {
        if (ColorDialogHook)
            ColorDialogHook();
    });
    // The chart's mouse rules are routed to this window's depth- and time-base rules below.
    MChartQR1->OnZoom = [this](double lo, double hi) { chartZoom(lo, hi); };
    MChartQR1->OnUndoZoom = [this] { chartUndoZoom(); };
    MChartQR1->OnAllowScroll = [this](double lo, double hi) { return chartAllowScroll(lo, hi); };
    // Runs during each chart layout, after the time unit has been chosen, so the radio captions
    // follow the depth unit (default "m") and the time unit.
    MChartQR1->OnBeforeDrawAxes = [this] {
        MChartQR1->DepthUnit = ParamDescriptors[piDepth].UnitText.empty() ? "m" : ParamDescriptors[piDepth].UnitText;
        rbDepth->setText(qs(ParamDescriptors[piDepth].Name + " (" + MChartQR1->DepthUnit + ")"));
        rbTime->setText(qs("Time (" + MChartQR1->TimeUnit.Name + ")"));
    };

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedWidth(kRightPanelWidth);
    auto* right = new QVBoxLayout(Panel1);
    auto* group = new QGroupBox("Select active graphs", Panel1);
    group->setToolTip("Graph visibility selection and legend");
    auto* grid = new QGridLayout(group);
    grid->setVerticalSpacing(2);
    for (int i = 0; i < MultigraphParamCount; ++i) {
        chk[i] = new QCheckBox(qs(kRows[i].caption), group);
        // chkClick reads the row index from this property.
        chk[i]->setProperty("Tag", i);
        dot[i] = new QLabel(group);
        dot[i]->setFixedSize(10, 10);
        edt[i] = new QLineEdit(group);
        edt[i]->setObjectName(kRows[i].edit);
        edt[i]->setReadOnly(true);
        grid->addWidget(chk[i], i, 0);
        grid->addWidget(dot[i], i, 1);
        grid->addWidget(edt[i], i, 2);
        QCheckBox* box = chk[i];
        QObject::connect(box, &QCheckBox::clicked, this, [this, box] { chkClick(box); });
    }
    // On a depth base, depth is the vertical axis; ApplyGraphBase enables this box for a time
    // base.
    chk[mpDepth]->setEnabled(false);
    nameReadouts();
    right->addWidget(group);
    chkWide = new QCheckBox("Wide graphs", Panel1);
    chkWide->setChecked(true);
    chkWide->setToolTip("Displays graphs side by side when unchecked");
    QObject::connect(chkWide, &QCheckBox::clicked, this, [this] { MChartQR1->SetWideGraphs(chkWide->isChecked()); });
    right->addWidget(chkWide);
    auto* buttons = new QHBoxLayout;
    btnHide = new QPushButton("Hide", Panel1);
    OKBtn = new QPushButton("Close", Panel1);
    buttons->addWidget(btnHide);
    buttons->addWidget(OKBtn);
    right->addLayout(buttons);
    QObject::connect(btnHide, &QPushButton::clicked, this, [this] { hide(); });
    QObject::connect(OKBtn, &QPushButton::clicked, this, [this] { close(); });
    rgGraphBase = new QGroupBox("Graph base", Panel1);
    rgGraphBase->setToolTip("Select depth or time for left axis");
    auto* base = new QVBoxLayout(rgGraphBase);
    rbDepth = new QRadioButton("Depth (m)", rgGraphBase);
    rbTime = new QRadioButton("Time (seconds)", rgGraphBase);
    rbDepth->setChecked(true);
    base->addWidget(rbDepth);
    base->addWidget(rbTime);
    QObject::connect(rbDepth, &QRadioButton::clicked, this, [this] { rgGraphBaseClick(rgGraphBase); });
    QObject::connect(rbTime, &QRadioButton::clicked, this, [this] { rgGraphBaseClick(rgGraphBase); });
    right->addWidget(rgGraphBase);
    chkDowncast = new QCheckBox("Show all points", Panel1);
    chkDowncast->setToolTip("Ignores up-/downcast when checked");
    QObject::connect(chkDowncast, &QCheckBox::clicked, this, [this] { chkDowncastClick(chkDowncast); });
    right->addWidget(chkDowncast);
    right->addStretch(1);
    top->addWidget(Panel1);
    // fitReadouts runs last because it measures the finished panel's layout.
    fitReadouts();
}

void TdlgMchart::fitReadouts()
{
    // The pixels an edit takes besides its text: frame, margins and the
    // room the edit keeps on either side of the text.
    const QLineEdit* e = edt[0];
    QStyleOptionFrame opt;
    opt.initFrom(e);
    // The style is asked for the text area of a 1000-pixel frame. The width left over is what the
    // frame, margins and padding take: a 994-pixel area with no text margins leaves 990 for text,
    // so 10 pixels plus the contents margins.
    opt.rect = QRect(0, 0, 1000, std::max(e->height(), 1));
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken | QStyle::State_ReadOnly;
    opt.features = QStyleOptionFrame::None;
    const QRect text = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    const QMargins tm = e->textMargins();
    const QMargins cm = e->contentsMargins();
    const int besides = opt.rect.width() - (text.width() - tm.left() - tm.right() - 2 * kLineEditTextMargin) +
                        cm.left() + cm.right();
    // The edits form one column, as wide as the widest text any of them can show.
    const QFontMetrics fm(e->font());
    int widest = 0;
    for (int p = 0; p < MultigraphParamCount; ++p)
        for (const std::string& t : MultigraphReadoutExtremes(p, OxMode))
            widest = std::max(widest, fm.horizontalAdvance(qs(t)));
    // Glyphs reaching past their advance on either side add to the width.
    const int bearings = std::max(0, -fm.minLeftBearing()) + std::max(0, -fm.minRightBearing());
    const int width = widest + 1 + bearings + besides;
    for (QLineEdit* edit : edt)
        edit->setFixedWidth(width);
    // The right panel keeps its design width unless the column needs more.
    Panel1->setFixedWidth(std::max(kRightPanelWidth, Panel1->layout()->sizeHint().width()));
}

// ---- channels and ranges ------------------------------------------------------------------------

void TdlgMchart::SetupChannels()
{
    // The channel set decides each row's caption and whether it is enabled and checked. The oxygen
    // mode is stored for readouts and widths.
    const TMultigraphChannels c = MultigraphChannels();
    OxMode = c.OxMode;
    for (int i = 0; i < MultigraphParamCount; ++i) {
        if (i == mpDepth)
            continue;
        chk[i]->setEnabled(c.Channel[i].Enabled);
        chk[i]->setChecked(c.Channel[i].Checked);
        edt[i]->setEnabled(c.Channel[i].Enabled);
        chk[i]->setText(qs(c.Channel[i].Caption));
        // A disabled row's readout is emptied.
        if (!c.Channel[i].Enabled)
            edt[i]->clear();
        // An axis and its series are shown only when the row is both checked and enabled.
        MChartQR1->Axis(i).Visible = chk[i]->isChecked() && chk[i]->isEnabled();
        MChartQR1->Series(i)->SetActive(MChartQR1->Axis(i).Visible);
    }
    chk[mpDepth]->setText(qs(c.Channel[mpDepth].Caption));
    nameReadouts();
    // The set's decimals and names decide the widths.
    fitReadouts();
    // Applies the depth row's state and relays the chart out.
    chkClick(chk[mpDepth]);
}

void TdlgMchart::ClearSeries()
{
    for (int i = 0; i < MultigraphParamCount; ++i)
        MChartQR1->Series(i)->Clear();
    // RangeTurn and LastAdded of -1 mean no turn is known and no record was added, so the next
    // AddPoint adds a fresh point.
    RangeFirst = 0;
    RangeLast = 0;
    RangeTurn = -1;
    LastAdded = -1;
}

TSeriesExtent TdlgMchart::depthExtent() const { return MChartQR1->Series(mpDepth)->Extent(); }

void TdlgMchart::depthAxisFormat()
{
    TMChartQR::TCustomAxis& a = MChartQR1->Axis(mpDepth);
    const TSeriesExtent e = depthExtent();
    // Tenths are used when records are loaded and the depth span from min(shallowest, 0) to
    // deepest is under 5. Depths 0.4..3.2 give a span of 3.2 and "0.0"; a deepest of 8 gives "0".
    if (RecordsLoaded && e.Present && e.MaxX - std::min(e.MinX, 0.0) < 5) {
        a.ValueFormat = "0.0";
        a.Increment = 0.1;
    } else {
        a.ValueFormat = "0";
        a.Increment = 1;
    }
}

void TdlgMchart::ShowRange(int First, int Last, int Turn)
{
    // A nonzero result means the extension library handled the range itself.
    if (CallVytNative(vnMultigraphRange, handle(this), First, Last) != 0)
        return;
    Label7->setText(qs(periodText(First, Last, Readable())));
    chk[mpSigmaT]->setText(qs(ParamDescriptors[piSigmaT].ShortName));
    nameReadouts();
    TChartAxis& left = MChartQR1->LeftAxis;
    left.Automatic = false;
    left.AutomaticMaximum = false;
    // All refilling happens inside one update, so the chart repaints once. FitCustomAxes and
    // ApplyGraphBase follow once the update ends.
    MChartQR1->BeginUpdate();
    ClearSeries();
    RangeFirst = First;
    RangeLast = Last;
    RangeTurn = Turn;
    // The plan decides the records drawn and the foot text, from the turn point, "Show all
    // points", the base and the cast direction.
    const TMRangePlan plan =
        PlanRange(First, Last, Turn, chkDowncast->isChecked(), rbTime->isChecked(), SelUpCast);
    MChartQR1->FootVisible = plan.FootVisible;
    MChartQR1->FootText = plan.Foot;
    if (plan.To >= plan.From) {
        // The loop also stops at the readable records, and an empty plan leaves the readouts as
        // they were.
        for (int32_t i = plan.From; i <= plan.To && i < Readable(); ++i)
            AddPoint(i);
        ShowReadout(Last);
    }
    depthAxisFormat();
    MChartQR1->SetTimeStep(SelInterval > 0 ? SelInterval : 1);
    ApplyAxisScaling();
    MChartQR1->EndUpdate();
    MChartQR1->FitCustomAxes();
    ApplyGraphBase();
}

double TdlgMchart::AddPoint(int32_t Index)
{
    TFastLineSeriesQR* depth = MChartQR1->Series(mpDepth);
    const TMultigraphValues v = MultigraphValues(Index, OxMode, MultigraphAirPress(Downloading));
    // On a time base the vertical value is the point's sequence number.
    const double y = MChartQR1->DepthBase ? v[mpDepth] : depth->Count();
    // A record without a depth has no place on a depth axis.
    if (IsMissing(y))
        return depth->Count() > 0 ? depth->YValue(depth->Count() - 1) : 0;
    // Parameters with no source in the set get no points at all.
    const bool present[MultigraphParamCount] = {
        true, HasSalOrCond, HasSalOrCond, HasTemp, chk[mpOxSat]->isEnabled(), chk[mpOxConc]->isEnabled(),
        HasSalOrCond, HasSoundVel, chk[mpOpt1]->isEnabled(), chk[mpOpt2]->isEnabled()};
    if (Index != LastAdded) {
        for (int p = 0; p < MultigraphParamCount; ++p) {
            if (!present[p])
                continue;
            TFastLineSeriesQR* s = MChartQR1->Series(p);
            double x = v[p];
            if (IsMissing(x))
                x = s->Count() > 0 ? s->XValue(s->Count() - 1) : 0;  // a gap repeats the last value
            s->AddXY(x, y);
        }
        LastAdded = Index;
    } else {
        // The same record again (a line completed later): its values replace the last point.
        for (int p = 0; p < MultigraphParamCount; ++p) {
            TFastLineSeriesQR* s = MChartQR1->Series(p);
            if (!present[p] || s->Count() == 0 || IsMissing(v[p]))
                continue;
            const int n = s->Count();
            std::vector<double> xs(n), ys(n);
            for (int k = 0; k < n; ++k) {
                xs[k] = s->XValue(k);
                ys[k] = s->YValue(k);
            }
            xs[n - 1] = v[p];
            s->SetPoints(xs, ys);
        }
    }
    return y;
}

void TdlgMchart::AddLivePoint(int32_t Index)
{
    // Indices outside the readable records are ignored.
    if (Index < 0 || Index >= Readable())
        return;
    Label7->setText(qs(periodText(0, Index, Readable())));
    RangeLast = Index;
    TChartAxis& left = MChartQR1->LeftAxis;
    const QCPRange shown = MChartQR1->LeftRange();
    const TSeriesExtent data = MChartQR1->DataExtent();
    const double largest = data.Present ? data.MaxY : 0;
    // Whether the view follows new data is decided before the point is added, from the range shown
    // at that moment.
    const bool follow = LiveFollows(left.AutomaticMaximum && left.Automatic, shown.upper, largest);
    const double y = AddPoint(Index);
    MChartQR1->SetTimeStep(SelInterval > 0 ? SelInterval : 1);
    MChartQR1->FitCustomAxes();
    if (follow) {
        // LiveViewRange may move the shown range to take in the new point's Y.
        const TMLiveView view = LiveViewRange(y, shown.lower, shown.upper, MChartQR1->Zoomed);
        if (view.Place)
            left.SetMinMax(view.Range.Min, view.Range.Max);
    }
    MChartQR1->Repaint();
}

void TdlgMchart::ShowReadout(int32_t Index)
{
    if (CallVytNative(vnMultigraphReadout, handle(this), Index) != 0)
        return;
    if (Index < 0 || Index >= Readable())
        return;
    const TMultigraphValues v = MultigraphValues(Index, OxMode, MultigraphAirPress(Downloading));
    for (int p = 0; p < MultigraphParamCount; ++p) {
        // Disabled rows show nothing, except depth, which always shows.
        const bool shown = chk[p]->isEnabled() || p == mpDepth;
        edt[p]->setText(shown ? qs(MultigraphReadout(p, v[p], OxMode)) : QString());
    }
}

void TdlgMchart::ApplyAxisScaling()
{
    // With manual axis scaling every parameter axis shows the user's range,
    // else it follows its data.
    const TAxisRanges& r = AxisRanges;
    const std::array<std::pair<double, double>, MultigraphParamCount> manual = {{
        {r.DepthMin, r.DepthMax}, {r.SalMin, r.SalMax}, {r.CondMin, r.CondMax}, {r.TempMin, r.TempMax},
        {r.OxSatMin, r.OxSatMax}, {r.OxConcMin, r.OxConcMax}, {r.SigmaMin, r.SigmaMax},
        {r.SoundVelMin, r.SoundVelMax}, {r.Opt1Min, r.Opt1Max}, {r.Opt2Min, r.Opt2Max}}};
    for (int i = 0; i < MultigraphParamCount; ++i) {
        TMChartQR::TCustomAxis& a = MChartQR1->Axis(i);
        a.Fitted = false;
        // A manual range applies only when manual scaling is on and its maximum is above its
        // minimum; SalMin 30 with SalMax 30 stays automatic.
        a.Automatic = !ManualScaling || manual[i].second <= manual[i].first;
        if (!a.Automatic) {
            a.Minimum = manual[i].first;
            a.Maximum = manual[i].second;
        }
    }
    // Fitted flags are cleared first, then FitCustomAxes runs over every axis, including manual
    // ones.
    MChartQR1->FitCustomAxes();
}

void TdlgMchart::ApplyGraphBase()
{
    MChartQR1->BeginUpdate();
    const bool depthBase = rbDepth->isChecked();
    MChartQR1->SetDepthBase(depthBase);
    chk[mpDepth]->setEnabled(!depthBase);
    TChartAxis& left = MChartQR1->LeftAxis;
    if (depthBase) {
        chkDowncast->setEnabled(true);
        const TSeriesExtent e = depthExtent();
        // The depth range runs from min(shallowest, 0) to the deepest point.
        const double lo = e.Present ? std::min(e.MinX, 0.0) : 0;
        const double hi = e.Present ? e.MaxX : 0;
        // A span of 5 or more uses whole units. A smaller one uses tenths and at least 0.3: a
        // deepest point of 0.1 gives 0..0.3.
        if (hi - lo >= 5) {
            left.ValueFormat = "0";
            left.Increment = 1;
            left.SetMinMax(lo, hi);
        } else {
            left.ValueFormat = "0.0";
            left.Increment = 0.1;
            left.SetMinMax(lo, std::max(hi, lo + 0.3));
        }
    } else {
        // Up- and downcast selection only applies to a depth base.
        chkDowncast->setEnabled(false);
        left.ValueFormat = "0";
        left.Increment = 1;
        left.Automatic = true;
        left.AutomaticMinimum = false;
        left.Minimum = 0;
        left.AutomaticMaximum = true;
    }
    // A new base drops any zoom, and chkClick applies the depth row's new enabled state.
    MChartQR1->Zoomed = false;
    chkClick(chk[mpDepth]);
    MChartQR1->EndUpdate();
}

void TdlgMchart::SetColors(const QColor& Background, const QColor& Chart, const std::array<QColor, 10>& Params)
{
    // Kept as the background of the copied image.
    chartColour_ = Chart;
    MChartQR1->setBackground(Chart);
    for (int i = 0; i < MultigraphParamCount; ++i) {
        MChartQR1->Series(i)->SetColor(Params[i]);
        MChartQR1->Axis(i).Pen = Params[i];
        dot[i]->setStyleSheet(QString("background:%1; border:1px solid black; border-radius:5px").arg(Params[i].name()));
    }
    // Panels get a raised frame only when the background equals the button face colour.
    const bool face = Background == palette().color(QPalette::Button);
    for (QFrame* f : {Panel1, Panel3, Panel2}) {
        f->setAutoFillBackground(true);
        QPalette pal = f->palette();
        pal.setColor(QPalette::Window, Background);
        f->setPalette(pal);
    }
    for (QFrame* f : {Panel1, Panel3})
        f->setFrameStyle(face ? QFrame::Panel | QFrame::Raised : QFrame::NoFrame);
    MChartQR1->Repaint();
}

// The position edits show only during a download with position entry on.
void TdlgMchart::LayoutPanels() { Panel2->setVisible(Downloading && PositionEntry); }

// ---- handlers -----------------------------------------------------------------------------------

void TdlgMchart::chkClick(QCheckBox* Sender)
{
    const int i = Sender->property("Tag").toInt();
    if (i < 0 || i >= MultigraphParamCount)
        return;
    // A row's axis shows only when it is both checked and enabled.
    const bool on = Sender->isChecked() && Sender->isEnabled();
    MChartQR1->Axis(i).Visible = on;
    MChartQR1->Series(i)->SetActive(on);
    MChartQR1->Relayout();
    // The extension names a row's box anew before it applies the row.
    nameReadouts();
}

void TdlgMchart::nameReadouts()
{
    for (int i = 0; i < MultigraphParamCount; ++i)
        NameLike(edt[i], chk[i]->text());
}

void TdlgMchart::rgGraphBaseClick(QObject* Sender)
{
    if (CallVytNative(vnMultigraphBase, handle(this), handle(Sender)) != 0)
        return;
    // With "Show all points" only the base changes. Otherwise the range is planned again, since
    // the plan depends on the base.
    if (chkDowncast->isChecked())
        ApplyGraphBase();
    else
        ShowRange(RangeFirst, RangeLast, RangeTurn);
}

void TdlgMchart::chkDowncastClick(QObject* Sender)
{
    if (CallVytNative(vnMultigraphDowncast, handle(this), handle(Sender)) != 0)
        return;
    ShowRange(RangeFirst, RangeLast, RangeTurn);
}

void TdlgMchart::Print1Click()
{
    // Printing needs at least one depth point.
    if (MChartQR1->Series(mpDepth)->Count() == 0) {
        platform::showError("No data in series");
        return;
    }
    if (PrintHook)
        PrintHook(*this);
}

void TdlgMchart::closeEvent(QCloseEvent* e)
{
    // Closing ends the window; "Hide" keeps it.
    e->accept();
    if (MultigraphInstance == this)
        MultigraphInstance = nullptr;
    // The window does not delete itself on close, so it is deleted here; Hide keeps it.
    deleteLater();
}

void TdlgMchart::showEvent(QShowEvent* e)
{
    // The position row's visibility is set before the window appears.
    LayoutPanels();
    QWidget::showEvent(e);
}

// ---- mouse rules ------------------------------------------------------------------------------

void TdlgMchart::chartZoom(double Min, double Max)
{
    TChartAxis& left = MChartQR1->LeftAxis;
    if (MChartQR1->DepthBase) {
        // On a depth base, tenths are used when records are loaded and the zoom spans under 5
        // units. ZoomVerticalRange then bounds the zoom by the shallowest depth and DataTop.
        const bool fine = RecordsLoaded && Max - Min < 5;
        left.ValueFormat = fine ? "0.0" : "0";
        left.Increment = fine ? 0.1 : 1;
        const TSeriesExtent e = depthExtent();
        const TMRange r =
            ZoomVerticalRange(Min, Max, left.Increment, e.Present ? e.MinX : 0, MChartQR1->DataTop);
        left.SetMinMax(r.Min, r.Max);
    } else {
        left.SetMinMax(Min, Max);
    }
}

void TdlgMchart::chartUndoZoom()
{
    TChartAxis& left = MChartQR1->LeftAxis;
    const TSeriesExtent e = depthExtent();
    left.Automatic = true;
    left.AutomaticMinimum = false;
    if (MChartQR1->DepthBase) {
        // On a depth base the range runs from min(0, shallowest) to the deepest point, but spans
        // at least 3, or 0.3 with tenths. A deepest point of 1.2 gives tenths and 0..1.2; 0.1
        // gives 0..0.3.
        const double lo = std::min(0.0, e.Present ? e.MinX : 0);
        double b = lo + 3;
        left.ValueFormat = "0";
        left.Increment = 1;
        if (RecordsLoaded && e.Present && e.MaxX - lo < 5) {
            left.ValueFormat = "0.0";
            left.Increment = 0.1;
            b = lo + 0.3;
        }
        left.SetMinMax(lo, std::max(e.Present ? e.MaxX : 0, b));
    } else {
        const TSeriesExtent data = MChartQR1->DataExtent();
        // On a time base the maximum follows the data again, and the minimum stays at or below 0.
        left.Minimum = std::min(0.0, data.Present ? data.MinY : 0);
        left.AutomaticMaximum = true;
    }
    MChartQR1->Zoomed = false;
    MChartQR1->UpdateTimeUnit();
}

bool TdlgMchart::chartAllowScroll(double Min, double Max)
{
    const TSeriesExtent data = MChartQR1->DataExtent();
    const double lo = std::min(0.0, data.Present ? data.MinY : 0);
    // The scroll is checked against min(0, smallest Y) and DataTop. A refused scroll places the
    // axis at the range the rule gives instead.
    const TMScroll s = ClampVerticalScroll(Min, Max, lo, MChartQR1->DataTop, MChartQR1->LeftAxis.Increment);
    if (!s.Allowed)
        MChartQR1->LeftAxis.SetMinMax(s.Place.Min, s.Place.Max);
    return s.Allowed;
}

// ---- copy ---------------------------------------------------------------------------------------

std::array<std::string, MultigraphParamCount> MultigraphAxisNames(TdlgMchart& w)
{
    // Names in row order; sound velocity has a fixed name.
    std::array<std::string, MultigraphParamCount> names = {
        ParamDescriptors[piDepth].Name,        ParamDescriptors[piSalinity].Name,
        ParamDescriptors[piConductivity].Name, ParamDescriptors[piTemperature].Name,
        ParamDescriptors[piSaturation].Name,   OxParam.Name,
        ParamDescriptors[piSigmaT].Name,       "S. vel.",
        Opt1Param.Name,                        Opt2Param.Name};
    // An axis the extension library named (a field of an imported set) keeps its name.
    for (int i = 0; i < MultigraphParamCount; ++i)
        if (!w.MChartQR1->Axis(i).Title.empty())
            names[i] = w.MChartQR1->Axis(i).Title;
    return names;
}

QImage TdlgMchart::CopyImage()
{
    const QFont labelFont = MChartQR1->LabelFont();
    const QFontMetrics lfm(labelFont);
    QFont headFont = Label7->font();
    const QFontMetrics hfm(headFont);
    const bool wide = chkWide->isChecked();
    const std::array<std::string, MultigraphParamCount> names = MultigraphAxisNames(*this);
    const auto name = [&](int i) { return names[i]; };
    int nameWidth = lfm.horizontalAdvance("W");
    // The header band holds the title and the period text. Side-by-side axes add a label row
    // there, and get a one-letter name column.
    int h = lfm.height() + 3 * hfm.height();
    // Wide axes put their names right of the plot, so the image widens by the widest shown name.
    if (wide) {
        nameWidth = 0;
        for (int i = 0; i < MultigraphParamCount; ++i)
            if (MChartQR1->Axis(i).Visible)
                nameWidth = std::max(nameWidth, lfm.horizontalAdvance(qs(name(i))));
        h = 3 * hfm.height();
    }
    const QRect plot = MChartQR1->PlotRect();
    const int width = plot.right() + 6 + nameWidth + 2;
    const int height = MChartQR1->height() + h;
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(chartColour_);
    QPainter p(&img);
    const QPixmap chart = MChartQR1->toPixmap(MChartQR1->width(), MChartQR1->height());
    p.drawPixmap(0, h, chart);
    p.setPen(Qt::black);
    p.setFont(headFont);
    // pointSize is -1 for a font set in pixels, so three quarters of the line height is the
    // fallback size.
    const int size = std::max(headFont.pointSize(), hfm.height() * 3 / 4);
    p.drawText(size, size / 2 + hfm.ascent(), windowTitle());
    p.drawText(size, 2 * size + hfm.ascent(), Label7->text());
    p.setFont(labelFont);
    for (int i = 0; i < MultigraphParamCount; ++i) {
        const TMChartQR::TCustomAxis& a = MChartQR1->Axis(i);
        if (!a.Visible)
            continue;
        const int y = h + MChartQR1->AxisLineY(i);
        if (wide) {
            p.drawText(plot.right() + 6, y - 4, qs(name(i)));
        } else {
            const QString n = qs(name(i));
            const int x = (MChartQR1->PercentX(a.Start) + MChartQR1->PercentX(a.End)) / 2 - lfm.horizontalAdvance(n) / 2;
            // The name sits 1.25 label lines above the axis line, over that axis' labels.
            p.drawText(x, y - static_cast<int>(std::lround(1.25 * lfm.height())) - 4, n);
        }
    }
    return img;
}

void TdlgMchart::CopyToClipboard() { QApplication::clipboard()->setImage(CopyImage()); }

// ---- the main window's part ---------------------------------------------------------------------

namespace {

// The file base of the set the window last showed; a different base means a new set.
std::string openedBase;

} // namespace

// Hooks for printing and the colour dialog; each window copies them when it is built.
std::function<void(TdlgMchart&)> MultigraphPrintHook;
std::function<void()> MultigraphColorHook;

void ApplyMultigraphColors(TForm1& form, TdlgMchart& w)
{
    const MainSettings& s = form.core.Settings;
    const QColor face = w.palette().color(QPalette::Button);
    // Settings order: press, sal, cond, temp, oxygen, svel, opt1, opt2, oxmg, sigt.
    const auto c = [&](int k, const QColor& fallback) { return settingsColour(s.GraphColors[k], fallback); };
    std::array<QColor, 10> params;
    params[mpDepth] = c(3, QColor(255, 0, 255));
    params[mpSal] = c(4, Qt::red);
    params[mpCond] = c(5, QColor(128, 0, 128));
    params[mpTemp] = c(6, QColor(0, 128, 0));
    params[mpOxSat] = c(7, Qt::yellow);
    params[mpSoundVel] = c(8, Qt::blue);
    params[mpOpt1] = c(9, Qt::white);
    params[mpOpt2] = c(10, Qt::gray);
    params[mpOxConc] = c(11, QColor(0, 0, 128));
    params[mpSigmaT] = c(12, QColor(0, 128, 128));
    w.SetColors(c(0, face), c(1, face), params);
}

TdlgMchart* ShowMultigraph(TForm1& form)
{
    // An open window is only raised.
    if (MultigraphInstance) {
        MultigraphInstance->show();
        MultigraphInstance->raise();
        return MultigraphInstance;
    }
    auto* w = new TdlgMchart(&form);
    MultigraphInstance = w;
    // The series' date, "dd.Mon-yy".
    std::string date, time;
    if (SelFirst >= 0 && SelFirst < MeasCount) {
        try {
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
            DecodeDateTime(MeasDateTime(SelFirst), y, mo, d, h, mi, sec, ms);
            // The date is built with a two-digit year. A failed read leaves the date empty.
            RecordDateTexts(y % 100, mo, d, h, mi, sec, date, time);
        } catch (...) {
            date.clear();
        }
    }
    const std::string file = platform::fileNameOf(MeasFileBase);
    w->setWindowTitle(qs("Multigraph - " + date + " Ref: " + std::to_string(SelSeries) + " - " + file));
    // Channels come first, because AddPoint reads the rows' enabled states.
    w->SetupChannels();
    w->ShowRange(SelFirst, SelLast, SelDeepestIndex);
    ApplyMultigraphColors(form, *w);
    openedBase = MeasFileBase;
    w->show();
    return w;
}

TdlgMchart* ShowDownloadMultigraph(TForm1& form, QWidget* owner, int32_t RecordIndex)
{
    if (MultigraphInstance) {
        MultigraphInstance->show();
        MultigraphInstance->raise();
        return MultigraphInstance;
    }
    auto* w = new TdlgMchart(owner);
    MultigraphInstance = w;
    w->Downloading = true;
    // A live window starts with the records read so far, and draws a range only once there is more
    // than the first.
    w->LiveCount = RecordIndex + 1;
    w->SetupChannels();
    w->setWindowTitle(qs(MultigraphSetCaption(false)));
    if (RecordIndex > 0)
        w->ShowRange(0, RecordIndex, -1);
    ApplyMultigraphColors(form, *w);
    w->show();
    return w;
}

void FeedDownloadMultigraph(int32_t RecordIndex)
{
    TdlgMchart* w = MultigraphInstance;
    if (!w)
        return;
    // A fault in the live view never ends the read-out.
    try {
        w->Downloading = true;
        w->LiveCount = std::max(w->LiveCount, RecordIndex + 1);
        w->AddLivePoint(RecordIndex);
        w->ShowReadout(RecordIndex);
        // Automatic scaling clears the fitted flags and refits every axis after each record.
        if (!ManualScaling)
            w->ApplyAxisScaling();
    } catch (...) {
    }
}

void EndDownloadMultigraph()
{
    if (MultigraphInstance) {
        MultigraphInstance->Downloading = false;
        MultigraphInstance->LiveCount = 0;
    }
}

void CloseMultigraphWindow()
{
    TdlgMchart* w = MultigraphInstance;
    if (!w)
        return;
    // The instance is cleared before close, so closeEvent finds another window in it and leaves it
    // alone.
    w->ClearSeries();
    MultigraphInstance = nullptr;
    w->close();
}

void InstallMultigraph(TForm1& form)
{
    QObject::connect(form.sbtnMgraph, &QToolButton::clicked, &form, [&form] {
        if (CallVytNative(vnMultigraph, handle(&form), handle(form.sbtnMgraph)) != 0)
            return;
        ShowMultigraph(form);
    });
    // A new set reconfigures an open window; no set closes it.
    form.graphs.multigraphSetup = [] {
        TdlgMchart* w = MultigraphInstance;
        if (!w || w->Downloading)  // a read-out feeds the window itself
            return;
        if (!RecordsLoaded) {
            w->close();
            return;
        }
        if (openedBase != MeasFileBase) {
            openedBase = MeasFileBase;
            w->SetupChannels();
            w->ShowRange(SelFirst, SelLast, SelDeepestIndex);
        }
        w->setWindowTitle(qs(MultigraphSetCaption(true)));
    };
    // A new selection is shown by an open window (a download feeds it
    // itself), and its caption names the set it shows.
    form.graphs.multigraphRange = [] {
        TdlgMchart* w = MultigraphInstance;
        if (!w || w->Downloading || !RecordsLoaded)
            return;
        // A new range is drawn only when the selection's ends differ from those shown.
        if (w->RangeFirst != SelFirst || w->RangeLast != SelLast)
            w->ShowRange(SelFirst, SelLast, SelDeepestIndex);
        w->setWindowTitle(qs(MultigraphSetCaption(true)));
    };
    form.RefreshViews();
}

} // namespace kvui
