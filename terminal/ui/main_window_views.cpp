// The main window's views: the refresh that brings every page, menu and
// caption up to date, the list and table pages' layout, the series header,
// the commands that open a set, select a range and switch between the pages,
// the lists and the tables, and the scrolling by the mouse wheel.
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QSet>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <filesystem>
#include <span>

#include "platform/prompt.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/set_commit.h"
#include "terminal/data/std_depths.h"
#include "terminal/data/std_tables.h"
#include "terminal/ui/core/receive_state.h"
#include "terminal/ui/core/views/list_rows.h"
#include "terminal/ui/core/views/select_logic.h"
#include "terminal/ui/core/views/series_loaded.h"
#include "terminal/ui/core/views/table_rows.h"
#include "terminal/ui/core/views/view_texts.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/export_commands.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/tables/config_sections_dlg.h"
#include "terminal/ui/tables/dyp_dialog.h"
#include "terminal/ui/tables/multi_pass_setup_dlg.h"
#include "terminal/ui/tables/std_temp_dialog.h"
#include "terminal/ui/views/export_dlg.h"
#include "terminal/ui/views/select_dlg.h"

using namespace kvdata;

namespace kvui {

// The named menu items and widgets below a window, gathered in one walk:
// each name's first of its kind in the order findChild takes (a level's own
// children before what lies below them). Other parts of the program add
// items to the window; asking for several of them this way costs one walk
// instead of one for each. Only the names asked for are kept, so the walk
// does no more than read each object's name.
class NamedItems {
public:
    using Names = std::span<const char* const>;

    // All names from all lists go into one set before the single walk, so each later lookup is one
    // hash read.
    NamedItems(const QObject* root, std::initializer_list<Names> lists)
    {
        for (const Names names : lists)
            for (const char* n : names)
                wanted_.insert(QString::fromLatin1(n));
        collect(root);
    }

    QAction* action(const char* name) const
    {
        // Debug builds stop here for a name that was not passed to the constructor, since such a
        // name is never collected and would quietly come back null.
        Q_ASSERT(wanted_.contains(QString::fromLatin1(name)));
        return actions_.value(QString::fromLatin1(name));
    }
    QWidget* widget(const char* name) const
    {
        Q_ASSERT(wanted_.contains(QString::fromLatin1(name)));
        return widgets_.value(QString::fromLatin1(name));
    }

    // An action wins over a widget with the same name, and a name found as neither is ignored.
    void setEnabled(const char* name, bool on) const
    {
        if (QAction* a = action(name))
            a->setEnabled(on);
        else if (QWidget* w = widget(name))
            w->setEnabled(on);
    }

    // Only actions are shown or hidden here; a widget found under the name is left as it is.
    void setVisible(const char* name, bool on) const
    {
        if (QAction* a = action(name))
            a->setVisible(on);
    }

private:
    void collect(const QObject* parent)
    {
        const QObjectList& children = parent->children();
        for (QObject* o : children) {
            const QString name = o->objectName();
            if (name.isEmpty() || !wanted_.contains(name))
                continue;
            // An object that is neither an action nor a widget is not kept, even when its name
            // matches.
            if (auto* a = qobject_cast<QAction*>(o)) {
                if (!actions_.contains(name))
                    actions_.insert(name, a);
            } else if (auto* w = qobject_cast<QWidget*>(o)) {
                if (!widgets_.contains(name))
                    widgets_.insert(name, w);
            }
        }
        // The recursion runs only after the whole level has been matched, and the contains checks
        // keep the first match, so a deeper object with the same name never replaces one found
        // nearer the root.
        for (const QObject* o : children)
            collect(o);
    }

    // The names asked for. Nothing else is looked at during the walk.
    QSet<QString> wanted_;
    // The first action found for each wanted name. A name missing from both maps was not found
    // under the root.
    QHash<QString, QAction*> actions_;
    // The first widget found for each wanted name, kept apart from the actions.
    QHash<QString, QWidget*> widgets_;
};

namespace {

// The byte length is passed, so the text needs no terminator and may hold any UTF-8 bytes,
// embedded zeros included.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Gives the object's address as an integer, the form CallVytNative takes for the window and the
// sender.
intptr_t handle(const QObject* o) { return reinterpret_cast<intptr_t>(o); }

// Calls back when a watched widget changes size.
class ResizeWatcher : public QObject {
public:
    ResizeWatcher(QObject* parent, std::function<void()> resized) : QObject(parent), resized_(std::move(resized)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The event is passed on to the base filter, which does not consume it, so the watched
        // widget still handles its own resize after the callback.
        if (e->type() == QEvent::Resize)
            resized_();
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> resized_;
};

// Turns column widths into each column's right edge, counted from the first column's left: widths
// 40, 60, 30 give 40, 100, 130. The last entry is the total width, which LayoutViewScrollBars
// compares with the list's width.
std::vector<int> rightEdges(const std::vector<int>& widths)
{
    std::vector<int> right;
    int x = 0;
    for (int w : widths)
        right.push_back(x += w);
    return right;
}

// The selection of a freshly read set when no dialog is there to ask (the
// whole first series).
void selectFirstSeries()
{
    // The select logic is built without showing any window.
    TSelectDlg logic;
    // Ok applies the choice only when Show returns true.
    if (logic.Show())
        logic.Ok();
}

} // namespace

// ---- menus and commands --------------------------------------------------------------

void TForm1::buildViewMenus()
{
    // The notebook's context menu. Its items carry object names so that lookups by name can reach
    // them.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    auto item = [this](const char* name, const char* caption) {
        QAction* a = PopupMenu1->addAction(caption);
        a->setObjectName(name);
        return a;
    };
    mpopInstrument = item("mpopInstrument", "&Instrument");
    mpopGraph1 = item("mpopGraph1", "&Graph");
    mpopTables1 = item("mpopTables1", "&Tables");
    mpopList1 = item("mpopList1", "&List");
    N2 = PopupMenu1->addSeparator();
    N2->setObjectName("N2");
    mpopStdTemp1 = item("mpopStdTemp1", "Standard &Temp");
    mpopStdDepth1 = item("mpopStdDepth1", "Standard &Depths");
    mpopStdDepthSect1 = item("mpopStdDepthSect1", "Standard Depth &Sectioned");
    mpopStrek = PopupMenu1->addSeparator();
    mpopStrek->setObjectName("mpopStrek");
    Notebook1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu opens only if some visible item is not a separator, so a page that hides every
    // command gets no empty menu.
    connect(Notebook1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        for (QAction* a : PopupMenu1->actions())
            if (a->isVisible() && !a->isSeparator()) {
                PopupMenu1->popup(Notebook1->mapToGlobal(at));
                return;
            }
    });
}

void TForm1::connectViews()
{
    // Printing, page set-up and axis scaling stay off until their commands
    // are installed (InstallPrinting, InstallOptionCommands).
    for (QWidget* w : std::initializer_list<QWidget*>{sbtnPrint, sbtnPageSetup})
        w->setEnabled(false);
    for (QAction* a : {mnuPrint, mnuPagesetup, mnuSetscaling})
        a->setEnabled(false);

    // The button and the menu item both lead to sbtnSelectClick, which does not use the sender.
    connect(sbtnSelect, &QToolButton::clicked, this, [this] { sbtnSelectClick(sbtnSelect); });
    connect(mnuSetRange, &QAction::triggered, this, [this] { sbtnSelectClick(mnuSetRange); });
    connect(sbtnTables, &QToolButton::clicked, this, [this] { SpeedButtonStdDTClick(); });
    connect(mpopTables1, &QAction::triggered, this, [this] { SpeedButtonStdDTClick(); });
    connect(mpopInstrument, &QAction::triggered, this, [this] { SpeedButtonInstrumentClick(mpopInstrument); });
    connect(mpopList1, &QAction::triggered, this, [this] { sbtnListClick(mpopList1); });
    for (QAction* a : {mnuStdTemp, mpopStdTemp1})
        connect(a, &QAction::triggered, this, [this] { SpeedButtonStdTClick(); });
    for (QAction* a : {mnuStdDepth, mpopStdDepth1})
        connect(a, &QAction::triggered, this, [this] { SpeedButtonStdDClick(); });
    for (QAction* a : {mnuStdDepthSect, mpopStdDepthSect1})
        connect(a, &QAction::triggered, this, [this] { mnuStdDepthSectClick(); });
    connect(mnuToolbar, &QAction::toggled, this, [this](bool on) { SpeedPanel->setVisible(on); });
    connect(mnuStatusbar, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
    connect(mnuLegend, &QAction::toggled, this, [this](bool on) { Panel1->setVisible(on); });
    // UseGpsPos is set before the header and the views are rebuilt, so both read the new choice.
    connect(mnuGPSPos, &QAction::toggled, this, [this](bool on) {
        UseGpsPos = on;
        ShowSeriesHeader();
        RefreshViews();
    });
    // The density names change first. SeriesLoaded then retakes the set's settings, menus and
    // header, and the selection statistics are recomputed only while a set is loaded. One refresh
    // then shows the result.
    connect(mnuDensity, &QAction::toggled, this, [this](bool) {
        ApplyDensityMode();
        SeriesLoaded();
        if (RecordsLoaded)
            ComputeSelectionStats();
        RefreshViews();
    });
    connect(mnuOnlyselectedseries, &QAction::triggered, this, [this] { mnuOnlyselectedseriesClick(); });
    connect(mnuAverage, &QAction::triggered, this, [this] { mnuAverageClick(); });
    connect(mnuAvgInStdDepthSect, &QAction::triggered, this, [this] { mnuAvgInStdDepthSectClick(); });
    connect(mnuShowDypSectSnitt, &QAction::triggered, this, [this] { mnuShowDypSectSnittClick(); });
    connect(mnuChangeStdDepths, &QAction::triggered, this, [this] { mnuChangeStdDepthsClick(); });
    connect(mnuChangestandarddepthsections, &QAction::triggered, this,
            [this] { mnuChangestandarddepthsectionsClick(); });
    connect(mnuChangestandardtemperatures, &QAction::triggered, this,
            [this] { mnuChangestandardtemperaturesClick(); });
    connect(mnuExList, &QAction::triggered, this, [this] { Export1Click(); });

    connect(ScrollListVert, &QScrollBar::valueChanged, this, [this](int v) {
        // The bar counts steps of LinesPerStep rows, so the top row is the step times
        // LinesPerStep. The list repaints only when that row differs from the one it last drew.
        ListTopRow = v * LinesPerStep;
        PaintBoxLst->TopRow = ListTopRow;
        if (ListTopRow != PaintBoxLst->FirstShownRow)
            PaintBoxLst->update();
    });
    connect(ScrollListHor, &QScrollBar::valueChanged, this, [this](int v) {
        // The list, the averages row and the header share one sideways offset, so their columns
        // stay lined up.
        PaintBoxLst->Columns.Offset = PaintBoxAvg->Columns.Offset = v;
        HeaderList->setOffset(v);
        PaintBoxLst->update();
        PaintBoxAvg->update();
    });
    connect(ScrollBarDyp, &QScrollBar::valueChanged, this, [this](int v) {
        PaintBoxDyp->FirstRow = v;
        PaintBoxDyp->update();
    });
    // One watcher serves both paint boxes. A resize of either lays out the scroll bars again,
    // since the rows per page change.
    auto* watcher = new ResizeWatcher(this, [this] { LayoutViewScrollBars(); });
    PaintBoxLst->installEventFilter(watcher);
    PaintBoxDyp->installEventFilter(watcher);

    // What the data layer tells the window.
    OnShowSeriesHeader = [this] { ShowSeriesHeader(); };
    OnSelectionAveragesChanged = [this] { PaintBoxAvg->update(); };
    OnUpgradedSetLoaded = [this] { upgradedSetLoaded(); };
    OnSetStatusText = [this](const std::string& text) { SetStatusText(text); };
    // The data layer's callbacks point at this window. Clearing them on destruction leaves them
    // empty rather than bound to a freed object.
    connect(this, &QObject::destroyed, [] {
        OnShowSeriesHeader = nullptr;
        OnSelectionAveragesChanged = nullptr;
        OnUpgradedSetLoaded = nullptr;
        OnSetStatusText = nullptr;
    });
    // Each command is filled in only when nothing has set it yet, so a handler installed elsewhere
    // is kept.
    if (!commands.open)
        commands.open = [this](QObject* sender) { mnuOpenClick(sender); };
    if (!commands.seriesLoaded)
        commands.seriesLoaded = [this] { SeriesLoaded(); };
    if (!commands.closeSeriesFile)
        commands.closeSeriesFile = [this] { CloseSeriesFile(*this); };
    if (!commands.selectDialog)
        commands.selectDialog = [](bool cancelHidden) {
            // Without a select dialog, selectFirstSeries makes the selection and the call reports
            // true whatever it chose.
            if (SelectDlg)
                return SelectDlg->Execute(cancelHidden);
            selectFirstSeries();
            return true;
        };
}

// ---- the refresh ------------------------------------------------------------------------

void TForm1::ReleaseRefreshes()
{
    // Each release undoes one hold. When the last hold goes and a refresh was asked for in the
    // meantime, the refresh runs once now. A release with no hold outstanding does nothing.
    if (refreshHeld_ > 0 && --refreshHeld_ == 0 && refreshOwed_) {
        refreshOwed_ = false;
        RefreshViews();
    }
}

void TForm1::RefreshViews()
{
    // While refreshes are held, the call only notes that one is owed, so many changes in a row
    // cost a single refresh at ReleaseRefreshes.
    if (refreshHeld_ > 0) {
        refreshOwed_ = true;
        return;
    }
    // A nonzero answer from CallVytNative ends the refresh before anything below is touched.
    if (CallVytNative(vnRefresh, handle(this)) != 0)
        return;
    sbtnWrite->setEnabled(RecordsLoaded && Opt2IsOp);
    // The descriptors of the units, the depth mode and the channels' kinds.
    SetViewDescriptors();
    UpdateDepthTables();
    if (graphs.notifyCharts)
        graphs.notifyCharts();
    // The chart page is the third tab of Notebook2 under page 1. The selection check and the chart
    // refresh run only there.
    const bool chartPage = Page() == 1 && Notebook2->currentIndex() == 2;
    if (chartPage && graphs.checkSelection)
        graphs.checkSelection();

    // Without a valid selection the header falls back to the set's base texts, the position labels
    // hide, and the commands that need a selection are turned off.
    if (!SelectionValid) {
        const SeriesHeaderTexts base = BaseSeriesHeader();
        LabelFileName->setText(qs(base.FileName));
        LabelSerNum->setText(qs(base.SerNum));
        LabelRefNum->setText(qs(base.RefNum));
        LabelIntvT->setText(qs(base.Interval));
        LabelFromTo->setText(qs(base.FromTo));
        for (QLabel* l : {LabelStartPos, LabelEndPos, LabelMidPos, LabelMidPos2})
            l->hide();
        sbtnSelect->setEnabled(false);
        mnuSetRange->setEnabled(false);
        mnuExport->setEnabled(false);
        lblShortInstrInfo->clear();
    }
    // The averages row shows only when its item is both enabled and checked.
    PaintBoxAvg->setVisible(mnuAverage->isEnabled() && mnuAverage->isChecked());
    // The GPS panel and position use follow the GPS menu item.
    if (mnuGPSPos->isChecked()) {
        PanelGPS->show();
        UseGpsPos = true;
        if (commands.gpsUdpListening)
            commands.gpsUdpListening(core.Settings.GpsUdpOn);
        // On the instrument page the auxiliary link opens when it has a port or sends by UDP.
        if (Page() == 2 && (core.AuxComm.Port() != 0 || core.AuxComm.SendUDP))
            core.AuxComm.Open();
    } else {
        PanelGPS->hide();
        UseGpsPos = false;
        if (commands.gpsUdpListening)
            commands.gpsUdpListening(false);
    }
    // The density names are set before BuildViewHeaders measures the column titles.
    ApplyDensityMode();
    // Headers are built before the scroll layout, because LayoutViewScrollBars reads the column
    // edges that BuildViewHeaders sets.
    BuildViewHeaders();
    PaintBoxDyp->update();
    PaintBoxLst->update();
    PaintBoxAvg->update();
    LayoutViewScrollBars();
    UpdatePageControls();
    if (chartPage && graphs.refresh)
        graphs.refresh();
    if (graphs.multigraphRange)
        graphs.multigraphRange();
    // The short instrument line is rewritten only while a set is loaded. Otherwise it keeps its
    // text, which is cleared above when no selection is valid.
    if (RecordsLoaded)
        lblShortInstrInfo->setText(qs(ShortInstrumentLine(mnuOnlyselectedseries->isChecked())));
    Panel5->setVisible(RecordsLoaded);
    LayoutViewScrollBars();
    UpdateMenus();
    UpdatePageControls();
    // Menus without items (filled by parts built later) stay out of the bar.
    for (QMenu* m : {mnuDisplay, mnuUtil, mnuHelp})
        m->menuAction()->setVisible(!m->actions().isEmpty());
}

void TForm1::UpdateMenus()
{
    // GraphKind is passed in and taken back from the result, so the menu state can change which
    // graph kind is current.
    Menus = ComputeMenuState(ProgramTitle, GraphKind);
    GraphKind = Menus.GraphKind;
    const bool open = Menus.SetOpen;
    const bool graphsOn = graphs.available;
    // Without a set the command keeps its state; it says "No file opened".
    if (open)
        mnuComputeSoundV->setEnabled(Menus.ComputeSoundV);
    // Depth commands need an open set whose menu state allows them. The graph entries also need
    // graphs to be available, while the tables and depth exports do not.
    const bool depth = open && Menus.DepthCommands;
    sbtnGrDepth->setEnabled(depth && graphsOn);
    sbtnMgraph->setEnabled(depth && graphsOn);
    sbtnTables->setEnabled(depth);
    mnuTables->setEnabled(depth);
    mpopTables1->setEnabled(depth);
    static constexpr const char* kDepthGraphItems[] = {"mnuSalinity2", "mnuGrDepth", "mpopGrDepth1"};
    static constexpr const char* kDepthExportItems[] = {"mnuExStdDepth", "mnuExStdDepthSect", "mnuExStdTemp",
                                                        "mnuExDCTfile"};
    static constexpr const char* kTsItems[] = {"mnuTS2", "mpopTS1", "mpopTS3"};
    // One walk finds the named items of all three lists. Any item that is not found is skipped by
    // setEnabled and setVisible.
    const NamedItems named(this, {kDepthGraphItems, kDepthExportItems, kTsItems});
    for (const char* name : kDepthGraphItems)
        named.setEnabled(name, depth && graphsOn);
    for (const char* name : kDepthExportItems)
        named.setEnabled(name, depth);
    sbtnGrTime->setEnabled(open && graphsOn);
    sbtnSelect->setEnabled(open);
    mnuSetRange->setEnabled(open);
    mnuExport->setEnabled(open);
    mnuGraph->setEnabled(open && graphsOn);
    mpopGraph1->setEnabled(open && graphsOn);
    for (const char* name : kTsItems)
        named.setVisible(name, Menus.TSVisible);
    // Graph parts, when present, adjust their own items from the same menu state.
    if (graphs.menus)
        graphs.menus(Menus);
    setWindowTitle(qs(Menus.WindowCaption));
    if (graphs.multigraphSetup)
        graphs.multigraphSetup();
}

// The dialog and the menu item found by name may be absent, and each is touched only when found.
// The conversion item is a member and is always set.
void TForm1::applySensorCaptions(const NamedItems& named)
{
    const SensorCaptions c = ComputeSensorCaptions();
    if (auto* dlg = named.widget("TBarPressDlg"))
        dlg->setWindowTitle(qs(c.AirPressureDialog));
    if (auto* a = named.action("mnuUpdatebar")) {
        a->setText(qs(c.AirPressureItem));
        a->setStatusTip(qs(c.AirPressureHint));
    }
    mnuConvertconductivitytosalinity->setEnabled(c.ConvertEnabled);
    mnuConvertconductivitytosalinity->setText(qs(c.ConvertItem));
}

void TForm1::UpdatePageControls()
{
    // Receiving stops and the print echo is reset on every call. Pages 2 and 4 start receiving
    // again in the switch below.
    core.StopReceiving();
    PrintEcho = false;
    btnPrintEcho->setChecked(false);
    btnPrintEcho->setText("&Print");

    const int page = Page();
    // The standard-table popup items start hidden and are shown again only on the first tab of
    // page 1.
    for (QAction* a : {mpopStdTemp1, mpopStdDepth1, mpopStdDepthSect1})
        a->setVisible(false);
    static constexpr const char* kPageItems[] = {"Viewgraph1", "CopytoClipBoard1", "Graphcolorsettings1"};
    static constexpr const char* kSensorItems[] = {"TBarPressDlg", "mnuUpdatebar"};  // applySensorCaptions
    const NamedItems named(this, {kPageItems, kSensorItems});
    named.setVisible("Viewgraph1", false);
    named.setVisible("CopytoClipBoard1", true);
    // Page 4 hides the view-switching popup items, their separators and the colour settings.
    for (QAction* a : {mpopInstrument, mpopGraph1, mpopTables1, mpopList1, N2, mpopStrek})
        a->setVisible(page != 4);
    named.setVisible("Graphcolorsettings1", page != 4);
    applySensorCaptions(named);

    switch (page) {
    case 1:
        // Only the tables tab of page 1 offers the standard-table items. The separator after them
        // is hidden.
        if (Notebook2->currentIndex() == 0) {
            for (QAction* a : {mpopStdTemp1, mpopStdDepth1, mpopStdDepthSect1})
                a->setVisible(true);
            mpopStrek->setVisible(false);
        }
        break;
    case 2:
        mpopStrek->setVisible(false);
        // The terminal page receives again and puts the keyboard focus on its visible input.
        core.StartReceiving();
        FocusTerminalInput();
        break;
    case 3:
        mpopStrek->setVisible(false);
        break;
    case 4:
        named.setVisible("Viewgraph1", true);
        named.setVisible("CopytoClipBoard1", false);
        core.StartReceiving();
        break;
    default:
        break;
    }
}

// ---- layout of the list and table pages --------------------------------------------------

void TForm1::BuildViewHeaders()
{
    // The titles are built first, since the widths below measure them.
    BuildColumnTitles();
    const QFontMetrics fm(PaintBoxLst->font());
    auto width = [&fm](const std::string& t) { return fm.horizontalAdvance(qs(t)); };
    // The list column widths come from the font's measure of the widest texts shown, and those
    // texts depend on whether only the selected series is listed.
    const std::vector<int> widths = ListColumnWidths(width, ListShownWidestTexts(mnuOnlyselectedseries->isChecked()));
    HeaderList->setCaptions(std::vector<std::string>(ColumnTitles, ColumnTitles + ColumnCount), widths);
    // The averages row shares the list's right edges, so both line up under one header.
    PaintBoxLst->Columns.Right = PaintBoxAvg->Columns.Right = rightEdges(widths);

    const std::vector<std::string> titles = TableHeaderTitles(TableView);
    std::vector<int> tableWidths;
    // A table column is never narrower than this sample number, and a wider title gets its width
    // plus one "W" of room. For example, if "-0000.000" measures 54 and "DepthW" measures 48, the
    // column is 54 wide.
    const int least = fm.horizontalAdvance(QStringLiteral("-0000.000"));
    for (const std::string& t : titles)
        tableWidths.push_back(std::max(least, width(t + "W")));
    HeaderControlDyp->setCaptions(titles, tableWidths);
    PaintBoxDyp->ColumnRight = rightEdges(tableWidths);
    PaintBoxDyp->TableView = TableView;
    HeaderControlDyp->viewport()->update();
    HeaderList->viewport()->update();
}

void TForm1::LayoutViewScrollBars()
{
    // The table's rows from the scroll bar's position.
    const int tableRows = TableRowCount(TableView);
    const int tablePage = PaintBoxDyp->RowsPerPage();
    {
        // Signals are blocked while ranges and values change, so the valueChanged handlers in
        // connectViews do not run in the middle of the layout. The fields they would set are
        // assigned here directly.
        QSignalBlocker block(ScrollBarDyp);
        // With 50 rows and 20 per page, the bar runs 0 to 30 with a page step of 19, keeping one
        // row in view between pages. When all rows fit, the bar is off and the table starts at row
        // 0.
        const bool scroll = tableRows > tablePage;
        ScrollBarDyp->setEnabled(scroll);
        ScrollBarDyp->setRange(0, scroll ? tableRows - tablePage : 0);
        ScrollBarDyp->setPageStep(std::max(1, tablePage - 1));
        PaintBoxDyp->FirstRow = scroll ? ScrollBarDyp->value() : 0;
    }

    // The list: the selected records, or the selected series.
    const ListRange range = ListScrollRange(mnuOnlyselectedseries->isChecked());
    const int page = PaintBoxLst->RowsPerPage();
    {
        QSignalBlocker block(ScrollListVert);
        // An empty range (Last before First) leaves nothing to scroll and starts the list at row
        // 0.
        if (range.Last < range.First) {
            ScrollListVert->setRange(0, 0);
            ScrollListVert->setEnabled(false);
            PaintBoxLst->TopRow = 0;
        } else {
            const int count = range.Last - range.First + 1;
            // A ListTopRow of -1, set after opening or selecting, starts the list at the range's
            // first row.
            const int top = ListTopRow < 0 ? range.First : ListTopRow;
            // The top row is clamped so the last page is full. With First 0, Last 99 and 20 rows
            // per page, max is 80. With LinesPerStep 2 the bar then runs 0 to 40, and a stored top
            // of 85 becomes 80.
            const int max = std::max(range.First, range.Last - page + 1);
            ScrollListVert->setEnabled(count > page);
            ScrollListVert->setRange(range.First / LinesPerStep, max / LinesPerStep);
            ScrollListVert->setPageStep(std::max(1, page - 1));
            ScrollListVert->setValue(std::clamp(top, range.First, max) / LinesPerStep);
            // Reading back the bar's value rounds the top row down to a whole step.
            ListTopRow = ScrollListVert->value() * LinesPerStep;
            PaintBoxLst->TopRow = ListTopRow;
        }
    }
    PaintBoxLst->OnlySelected = mnuOnlyselectedseries->isChecked();

    // Sideways when the columns are wider than the list.
    const int total = PaintBoxLst->Columns.Right.empty() ? 0 : PaintBoxLst->Columns.Right.back();
    const int visible = PaintBoxLst->width();
    // A list with no width yet gets no sideways bar. With columns 900 wide in a list 600 wide, the
    // bar runs 0 to 300 with a page of 600.
    const bool wide = total > visible && visible > 0;
    {
        QSignalBlocker block(ScrollListHor);
        ScrollListHor->setRange(0, wide ? total - visible : 0);
        ScrollListHor->setPageStep(std::max(1, visible));
        // One click on the arrow moves four digit widths.
        ScrollListHor->setSingleStep(std::max(1, QFontMetrics(PaintBoxLst->font()).horizontalAdvance('0') * 4));
    }
    if (ScrollListHor->isVisibleTo(this) != wide)
        ScrollListHor->setVisible(wide);
    // The bar shows exactly while the columns overflow. Without it the offset returns to 0, so no
    // column stays cut off on the left.
    const int offset = wide ? ScrollListHor->value() : 0;
    PaintBoxLst->Columns.Offset = PaintBoxAvg->Columns.Offset = offset;
    HeaderList->setOffset(offset);
    PaintBoxLst->update();
    PaintBoxDyp->update();
}

// ---- the series header -----------------------------------------------------------------------

void TForm1::ShowSeriesHeader()
{
    // Without loaded records the header keeps its texts and the panel stays as it is.
    if (!RecordsLoaded)
        return;
    Panel4->show();
    const SeriesHeaderTexts t = SeriesHeader();
    lblTableCast->setText(qs(t.TableCast));
    LabelStartPos->setText(qs(t.StartPos));
    LabelEndPos->setText(qs(t.EndPos));
    LabelMidPos->setText(qs(t.MidPos));
    LabelMidPos2->setText(qs(t.MidPos2));
    // The start position shows when it has text. The end and both middle lines show only when the
    // header has two position rows.
    LabelStartPos->setVisible(!t.StartPos.empty());
    for (QLabel* l : {LabelEndPos, LabelMidPos, LabelMidPos2})
        l->setVisible(t.PositionRows() == 2);
    LabelFileName->setText(qs(t.FileName));
    LabelRefNum->setText(qs(t.RefNum));
    LabelSerNum->setText(qs(t.SerNum));
    LabelIntvT->setText(qs(t.Interval));
    LabelFromTo->setText(qs(t.FromTo));
    // The depth sections are rebuilt after the texts, and the scroll layout then follows the
    // rebuilt sections.
    RebuildDepthSections();
    LayoutViewScrollBars();
}

void TForm1::SeriesLoaded()
{
    // The set's settings are taken before the menus and the header are rebuilt.
    TakeSetSettings();
    UpdateMenus();
    ShowSeriesHeader();
}

// ---- commands -----------------------------------------------------------------------------------

void TForm1::mnuOpenClick(QObject*)
{
    ChDirQuiet(core.DataFolder);
    std::optional<std::string> chosen;
    // A nonzero answer takes OpenDialog.fileName as the choice. Otherwise the platform prompt
    // asks, starting in the data folder, and keeps the choice in OpenDialog for next time.
    if (CallVytNative(vnOpenDialog, reinterpret_cast<intptr_t>(&OpenDialog), 0, 0) != 0) {
        chosen = OpenDialog.fileName;
    } else {
        platform::FileChoice c;
        c.kind = platform::FileChoice::Kind::Open;
        c.title = OpenDialog.title;
        c.filter = OpenDialog.filter;
        c.initialDir = core.DataFolder;
        c.fileName = OpenDialog.fileName;
        chosen = platform::prompt().chooseFile(c);
        if (chosen)
            OpenDialog.fileName = *chosen;
    }
    // A cancel or an empty name leaves the current set open and only refreshes.
    if (!chosen || chosen->empty()) {
        RefreshViews();
        return;
    }

    const std::filesystem::path path(*chosen);
    // The extension is dropped and .KV5 is looked up without regard to case: "/data/cast1.kv5"
    // gives base "/data/cast1" and a search for "/data/cast1.KV5".
    const std::string base = (path.parent_path() / path.stem()).string();
    if (FindFileCaseless(base + ".KV5").empty()) {
        // The set shown stays open under its own name.
        platform::Message m;
        m.text = base + ".KV5" + "\rThis file cannot be found." +
                 "\rMake sure that you have specified the correct path and filename";
        m.icon = platform::Icon::Warning;
        m.beep = true;
        platform::prompt().ask(m);
        RefreshViews();
        return;
    }

    // From here the old set is given up. The list page shows, no selection is valid and the count
    // is zero until the new set is read.
    MeasFileBase = base;
    SetPage(3);
    SelectionValid = false;
    SelCount = 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The page switch and the wait cursor get painted, while clicks and keys wait.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    std::error_code ec;
    // The data folder follows the chosen file only when its absolute path could be formed.
    const std::filesystem::path folder = std::filesystem::absolute(path, ec).parent_path();
    if (!ec)
        core.DataFolder = folder.string();
    // opening_ tells upgradedSetLoaded that this command asks for the selection itself, so the
    // selection is not asked for twice.
    opening_ = true;
    OpenMeasFile();
    opening_ = false;
    ListTopRow = -1;
    QApplication::restoreOverrideCursor();
    if (RecordsLoaded) {
        // A freshly read set always gets a selection: through the dialog when there is one, else
        // the whole first series.
        if (SelectDlg)
            SelectDlg->Execute(true);
        else
            selectFirstSeries();
    }
    // RecordsLoaded is checked again after the selection step. The selection then becomes valid,
    // the set's settings and header are taken, the statistics are computed and the list page
    // shows.
    if (RecordsLoaded) {
        SelectionValid = true;
        SeriesLoaded();
        ComputeSelectionStats();
        SetPage(3);
    }
    // Every outcome, even a failed read, ends with one refresh.
    RefreshViews();
}

void TForm1::upgradedSetLoaded()
{
    // The open command asks for the series itself once the set is read.
    ListTopRow = -1;
    // While mnuOpenClick runs, the selection is left to it. Otherwise the set was read by some
    // other path and asks for its selection here.
    if (opening_)
        return;
    if (SelectDlg)
        SelectDlg->Execute(true);
    else
        selectFirstSeries();
}

void TForm1::sbtnSelectClick(QObject*)
{
    if (!RecordsLoaded)
        return;
    // The list returns to the range's first row only when the dialog is accepted. Without a dialog
    // the views still refresh.
    if (SelectDlg && SelectDlg->Execute())
        ListTopRow = -1;
    RefreshViews();
}

void TForm1::showTablePage(int view)
{
    // The table kind is set before the page switch, so the refresh lays out the chosen table. The
    // first tab of Notebook2 holds the tables.
    TableView = view;
    SetPage(1);
    Notebook2->setCurrentIndex(0);
    PaintBoxDyp->TableView = view;
    PaintBoxDyp->update();
    RefreshViews();
}

void TForm1::SpeedButtonStdTClick() { showTablePage(tkStdTemps); }

void TForm1::SpeedButtonStdDClick() { showTablePage(tkStdDepths); }

void TForm1::mnuStdDepthSectClick() { showTablePage(tkDepthSect); }

// The tables button shows whichever table was chosen last.
void TForm1::SpeedButtonStdDTClick() { showTablePage(TableView); }

void TForm1::mnuOnlyselectedseriesClick()
{
    // Averages are offered only while only the selected series is listed.
    mnuAverage->setEnabled(mnuOnlyselectedseries->isChecked());
    PaintBoxAvg->setVisible(mnuAverage->isEnabled() && mnuAverage->isChecked());
    RefreshViews();
}

void TForm1::mnuAverageClick()
{
    PaintBoxAvg->setVisible(mnuAverage->isEnabled() && mnuAverage->isChecked());
    // Only the scroll layout and the list are redone here, with no full refresh.
    LayoutViewScrollBars();
    PaintBoxLst->update();
}

void TForm1::mnuAvgInStdDepthSectClick()
{
    AvgInStdDepthSect = mnuAvgInStdDepthSect->isChecked();
    RefreshViews();
}

void TForm1::mnuShowDypSectSnittClick()
{
    if (dlgMultiPassSetup)
        dlgMultiPassSetup->Execute();
    // The check mark follows ShowDypSectSnitt after the dialog, whether or not the dialog changed
    // it.
    mnuShowDypSectSnitt->setChecked(ShowDypSectSnitt);
    if (RecordsLoaded)
        RebuildDepthSections();
    RefreshViews();
}

void TForm1::mnuChangeStdDepthsClick()
{
    // New depths mean new rows of the table shown.
    if (DypDialog && DypDialog->Execute() && RecordsLoaded)
        RebuildDepthSections();
    RefreshViews();
}

void TForm1::mnuChangestandarddepthsectionsClick()
{
    if (ConfigSectionsDlg)
        ConfigSectionsDlg->Execute();
    // The selection statistics are recomputed while a set is loaded, even when the dialog was
    // cancelled or is absent.
    if (RecordsLoaded)
        ComputeSelectionStats();
    RefreshViews();
}

void TForm1::mnuChangestandardtemperaturesClick()
{
    if (StdTempDialog)
        StdTempDialog->Execute();
    // The crossings are marked stale after every call, even a cancelled one, so they are not
    // reused.
    StdTempCrossingsValid = false;
    RefreshViews();
}

void TForm1::Export1Click()
{
    if (!RecordsLoaded || !ExportDlg)
        return;
    // The dialog learns, before it shows, whether the set has a start position and whether GPS
    // positions are used. A cancel exports nothing.
    ExportDlg->logic.PrepareForList(HasStartPos, UseGpsPos);
    if (!ExportDlg->Execute("Export data"))
        return;
    ::ExportListToText(ExportDlg->logic.Choices());
}

// ---- views ------------------------------------------------------------------------------

int TForm1::Page() const { return Notebook1->currentIndex(); }

void TForm1::SetPage(int page)
{
    // Choosing the page already shown does nothing, so receiving and the links are left
    // undisturbed.
    if (page == Page())
        return;
    // Receiving stops before every switch, and UpdatePageControls restarts it on pages 2 and 4.
    core.StopReceiving();
    Notebook1->setCurrentIndex(page);
    // Leaving the instrument and read-out pages releases the links.
    if (page != 2 && page != 4) {
        core.InstComm.Close();
        core.AuxComm.Close();
    }
}

void TForm1::SpeedButtonInstrumentClick(QObject*)
{
    SetPage(2);
    RefreshViews();
}

void TForm1::sbtnListClick(QObject* sender)
{
    // A nonzero CallVytNative answer ends the command before the page changes.
    if (CallVytNative(vnList, handle(this), handle(sender)) != 0)
        return;
    SetPage(3);
    RefreshViews();
}

void TForm1::sbtnTCPClick(QObject*)
{
    SetPage(4);
    RefreshViews();
}

void TForm1::Closefile1Click(QObject* sender)
{
    // A nonzero CallVytNative answer ends the command before the series file is closed.
    if (CallVytNative(vnCloseFile, handle(this), handle(sender)) != 0)
        return;
    if (commands.closeSeriesFile)
        commands.closeSeriesFile();
}

void TForm1::ApplyDensityMode()
{
    const bool density = mnuDensity->isChecked();
    // piSigmaT's names follow the mode: DensityMode 2 for density, 1 for Sigma T. Without salinity
    // or conductivity (HasSalOrCond false) each name gets " *". The density short name is the full
    // name.
    const TParamIndex i = piSigmaT;
    if (density) {
        DensityMode = 2;
        ParamDescriptors[i].Name = HasSalOrCond ? "Density" : "Density *";
        ParamDescriptors[i].ShortName = ParamDescriptors[i].Name;
    } else {
        DensityMode = 1;
        ParamDescriptors[i].Name = HasSalOrCond ? "Sigma T" : "Sigma T *";
        ParamDescriptors[i].ShortName = HasSalOrCond ? "Sig T" : "Sig T *";
    }
    const QString caption = density ? "Sound &velocity / Density" : "Sound &velocity / Sigma T";
    static constexpr const char* kSoundVelocityItems[] = {"mnuSoundVel1", "mnuSoundVel2", "mpopSoundVel1",
                                                          "mpopSoundVel2", "mpopSoundvel3"};
    // The sound-velocity items are found by name and renamed where present.
    const NamedItems named(this, {kSoundVelocityItems});
    for (const char* name : kSoundVelocityItems) {
        if (QAction* a = named.action(name))
            a->setText(caption);
    }
}

void TForm1::FocusTerminalInput()
{
    // Focus goes to the first of memComm and Edit1 that is not hidden, else to Edit2.
    if (!memComm->isHidden())
        memComm->setFocus();
    else if (!Edit1->isHidden())
        Edit1->setFocus();
    else
        Edit2->setFocus();
}

void TForm1::CMMouseWheel(int delta)
{
    // Only the tables tab of page 1, the shown terminal bar of page 2 and the list of page 3 take
    // the wheel, and only when their bar is enabled.
    QScrollBar* bar = nullptr;
    switch (Page()) {
    case 1:
        if (Notebook2->currentIndex() == 0 && ScrollBarDyp->isEnabled())
            bar = ScrollBarDyp;
        break;
    case 2:
        if (!ScrollBarTerm->isHidden() && ScrollBarTerm->isEnabled())
            bar = ScrollBarTerm;
        break;
    case 3:
        if (ScrollListVert->isEnabled())
            bar = ScrollListVert;
        break;
    default:
        break;
    }
    if (!bar)
        return;
    // Wheeling the terminal's bar turns FollowTail off.
    if (bar == ScrollBarTerm)
        core.FollowTail = false;
    // Each event moves one step whatever its size. A delta of 0 or below adds 1 (down); above 0
    // subtracts 1 (up).
    bar->setValue(bar->value() + (delta <= 0 ? 1 : -1));
}

} // namespace kvui
