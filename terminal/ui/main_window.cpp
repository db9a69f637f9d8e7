#include "terminal/ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolBar>

#include <algorithm>
#include <cmath>

#include "platform/trace.h"
#include "terminal/data/computing.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/std_depths.h"
#include "terminal/ui/core/receive_state.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/standard_icon.h"

using namespace kvdata;

namespace kvui {

TForm1* Form1 = nullptr;
bool LegacyImportFlag = false;

namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// The window's least size, 770 x 550, widened for a larger font.
QSize designMinimum(const QFont& font)
{
    const QFontMetrics fm(font);
    return {std::max(770, 60 * fm.horizontalAdvance('0')), std::max(550, 30 * std::abs(fm.height()))};
}

// The room a top-level window has on its screen: the available area less the
// frame the window manager adds, or, before it has framed the window, room for
// a title bar and borders.
QSize roomOnScreen(const QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    QSize frame = window->frameGeometry().size() - window->geometry().size();
    if (frame.width() <= 0 && frame.height() <= 0)
        frame = QSize(16, 40);
    return screen->availableGeometry().size() - frame;
}

QToolButton* speedButton(QWidget* parent, const char* name, const QString& text, QStyle::StandardPixmap icon,
                         const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setIcon(DeferredStandardIcon(icon));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setToolTip(hint);
    b->setStatusTip(hint);
    b->setIconSize(QSize(22, 22));
    b->setMinimumWidth(64);
    return b;
}

} // namespace

// ---- creation ------------------------------------------------------------------------

TForm1::TForm1(const std::vector<std::string>& args, Options options)
    : core(*this),
      startup(StartupBehaviour::Host{}, nullptr),
      commandLine(args),
      realTimers_(this)
{
    Form1 = this;
    startup = StartupBehaviour(
        StartupBehaviour::Host{
            [] { return static_cast<const void*>(Form1); },
            [this] { SpeedButtonInstrumentClick(sbtnInstrument); },
            [this] { return static_cast<int>(core.InstComm.Port()); },
            [this] {
                // The hint keeps its own line: what the instrument sends next
                // starts on a fresh one.
                const std::string open = core.Terminal.lastLine();
                core.Terminal.setLastLine(kWakeHintText);
                core.AddTerminalLine(open, false);
                core.FollowTail = true;
                terminalLineEnded();
            }},
        options.timers ? options.timers : &realTimers_);
    core.Neighbours.somethingReceived = [this] { startup.noteReceived(); };

    setObjectName("Form1");
    setWindowTitle(kAppTitle);
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);
    resize(770, 550);
    // Never larger than a small screen: the window must fit it whole.
    setMinimumSize(designMinimum(font()).boundedTo(roomOnScreen(this)));
    buildToolBar();
    buildPages();
    buildMenus();
    buildStatusBar();
    connectViews();
    fitToolBarOnScreen();
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { core.Timer1Timer(); });
    Timer2 = new QTimer(this);
    Timer2->setObjectName("Timer2");
    Timer2->setInterval(1000);
    FormCreate();
}

TForm1::~TForm1()
{
    FormDestroy();
    if (Form1 == this)
        Form1 = nullptr;
}

// The design size leaves the tool bar's captions squeezed; start wide enough
// for all of them when the screen has the room, centred on it.
void TForm1::fitToolBarOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !SpeedPanel)
        return;
    const QRect avail = screen->availableGeometry();
    const QSize room = roomOnScreen(this);
    const int want = std::max(width(), SpeedPanel->sizeHint().width() + 16);
    const int w = std::min(want, room.width());
    const int h = std::min(std::max(height(), 600), room.height());
    resize(w, h);
    const QSize frame = avail.size() - room;
    move(avail.x() + (avail.width() - w - frame.width()) / 2, avail.y() + (avail.height() - h - frame.height()) / 2);
}

void TForm1::buildToolBar()
{
    auto* bar = new QToolBar(this);
    bar->setObjectName("SpeedPanel");
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(Qt::TopToolBarArea, bar);
    SpeedPanel = bar;
    using SP = QStyle;
    sbtnOpen = speedButton(bar, "sbtnOpen", tr("Open"), SP::SP_DialogOpenButton, "Open measurement file");
    sbtnSelect = speedButton(bar, "sbtnSelect", tr("Select"), SP::SP_DialogApplyButton, "Select measurements");
    sbtnPrint = speedButton(bar, "sbtnPrint", tr("Print"), SP::SP_FileDialogDetailedView, "Print");
    sbtnPageSetup = speedButton(bar, "sbtnPageSetup", tr("Page setup"), SP::SP_FileDialogInfoView, "Page setup");
    sbtnInstrument = speedButton(bar, "sbtnInstrument", tr("Instrument"), SP::SP_MediaPlay, "Instrument terminal");
    sbtnList = speedButton(bar, "sbtnList", tr("List"), SP::SP_FileDialogListView, "Measurement list");
    sbtnTables = speedButton(bar, "sbtnTables", tr("Tables"), SP::SP_FileDialogContentsView, "Tables");
    sbtnGrTime = speedButton(bar, "sbtnGrTime", tr("Time"), SP::SP_ArrowRight, "Time graph");
    sbtnGrDepth = speedButton(bar, "sbtnGrDepth", tr("Depth"), SP::SP_ArrowDown, "Depth graph");
    sbtnMgraph = speedButton(bar, "sbtnMgraph", tr("Multigraph"), SP::SP_BrowserReload, "Multigraph");
    sbtnSonar = speedButton(bar, "sbtnSonar", tr("Sonar"), SP::SP_MediaVolume, "Sonar output");
    sbtnTCP = speedButton(bar, "sbtnTCP", tr("TCP readout"), SP::SP_DirLinkIcon, "TCP readout");
    sbtnExit = speedButton(bar, "sbtnExit", tr("Exit"), SP::SP_DialogCloseButton, "Exit");
    sbtnDB = speedButton(bar, "sbtnDB", "DB", SP::SP_MessageBoxInformation, "Debug");
    sbtnWrite = speedButton(bar, "sbtnWrite", "Write", SP::SP_DialogSaveButton, "Debug write");
    SpeedButton1 = speedButton(bar, "SpeedButton1", "Flush", SP::SP_BrowserReload, "Flush");
    for (QToolButton* b : {sbtnOpen, sbtnSelect, sbtnPrint, sbtnPageSetup}) {
        bar->addWidget(b);
    }
    bar->addSeparator();
    for (QToolButton* b : {sbtnInstrument, sbtnList, sbtnTables, sbtnGrTime, sbtnGrDepth, sbtnMgraph}) {
        bar->addWidget(b);
    }
    bar->addSeparator();
    bar->addWidget(sbtnSonar)->setVisible(false);  // hidden until the sonar output is set up
    bar->addWidget(sbtnTCP);
    for (QToolButton* b : {sbtnDB, sbtnWrite, SpeedButton1})
        bar->addWidget(b)->setVisible(false);
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    bar->addWidget(sbtnExit);

    connect(sbtnInstrument, &QToolButton::clicked, this, [this] { SpeedButtonInstrumentClick(sbtnInstrument); });
    connect(sbtnList, &QToolButton::clicked, this, [this] { sbtnListClick(sbtnList); });
    connect(sbtnTCP, &QToolButton::clicked, this, [this] { sbtnTCPClick(sbtnTCP); });
    connect(sbtnExit, &QToolButton::clicked, this, [this] { close(); });
    connect(sbtnOpen, &QToolButton::clicked, this, [this] {
        if (commands.open)
            commands.open(sbtnOpen);
    });
}

void TForm1::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu");
    auto item = [](QMenu* menu, const char* name, const char* caption, bool checkable = false) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        a->setCheckable(checkable);
        return a;
    };
    mnuFile = bar->addMenu("&File");
    mnuFile->setObjectName("mnuFile");
    mnuOpen = item(mnuFile, "mnuOpen", "&Open...");
    Closefile1 = item(mnuFile, "Closefile1", "&Close file");
    mnuFile->addSeparator();
    mnuPrint = item(mnuFile, "mnuPrint", "&Print...");
    mnuPagesetup = item(mnuFile, "mnuPagesetup", "Page set&up...");
    mnuFile->addSeparator();
    mnuImportLegacy = item(mnuFile, "mnuImportLegacy", "&Import CSV/TXT...");
    mnuImportLegacy->setProperty("Tag", kTagImportLegacy);
    mnuImportASCII = item(mnuFile, "mnuImportASCII", "&Convert CSV/TXT...");
    mnuImportASCII->setProperty("Tag", 0);
    mnuExport = mnuFile->addMenu("&Export");
    mnuExport->setObjectName("mnuExport");
    mnuExport->setEnabled(false);
    mnuExList = item(mnuExport, "mnuExList", "&List");
    mnuFile->addSeparator();
    mnuExit = item(mnuFile, "mnuExit", "E&xit");

    mnuView = bar->addMenu("&View");
    mnuView->setObjectName("mnuView");
    mnuInstrument = item(mnuView, "mnuInstrument", "&Instrument");
    mnuList = item(mnuView, "mnuList", "&List");
    mnuGraph = mnuView->addMenu("&Graph");
    mnuGraph->setObjectName("mnuGraph");
    mnuTables = mnuView->addMenu("&Tables");
    mnuTables->setObjectName("mnuTables");
    mnuStdTemp = item(mnuTables, "mnuStdTemp", "Standard &Temp");
    mnuStdDepth = item(mnuTables, "mnuStdDepth", "Standard &Depths");
    mnuStdDepthSect = item(mnuTables, "mnuStdDepthSect", "Standard Depth &Sectioned");
    mnuView->addSeparator();
    mnuSetRange = item(mnuView, "mnuSetRange", "Set &range...");
    mnuSetscaling = item(mnuView, "mnuSetscaling", "Set &scaling...");
    mnuView->addSeparator();
    mnuToolbar = item(mnuView, "mnuToolbar", "&Toolbar", true);
    mnuToolbar->setChecked(true);
    mnuStatusbar = item(mnuView, "mnuStatusbar", "&Status bar", true);
    mnuStatusbar->setChecked(true);
    mnuLegend = item(mnuView, "mnuLegend", "L&egend", true);
    mnuLegend->setChecked(true);

    // Alt+D belongs to the terminal page's "&Download" button; the menu takes
    // a letter no other menu or visible button of the window has.
    mnuDisplay = bar->addMenu("Displa&y");
    mnuDisplay->setObjectName("mnuDisplay");
    mnuGPSPos = item(mnuDisplay, "mnuGPSPos", "&GPS position", true);
    mnuDensity = item(mnuDisplay, "mnuDensity", "&Density", true);
    mnuCalcdensity = item(mnuDisplay, "mnuCalcdensity", "Calculated density for TD instruments", true);
    mnuOnlyselectedseries = item(mnuDisplay, "mnuOnlyselectedseries", "Only selected series", true);
    mnuAverage = item(mnuDisplay, "mnuAverage", "Average", true);
    mnuDisplay->addSeparator();
    mnuAvgInStdDepthSect = item(mnuDisplay, "mnuAvgInStdDepthSect", "Avg columns in Std Depth Sectioned", true);
    mnuShowDypSectSnitt =
        item(mnuDisplay, "mnuShowDypSectSnitt", "Avg all passes in Std Depth Sectioned...", true);

    mnuUtil = bar->addMenu("&Util");
    mnuUtil->setObjectName("mnuUtil");
    mnuComputeSoundV = item(mnuUtil, "mnuComputeSoundV", "Compute Sound &velocity...");
    mnuConvertconductivitytosalinity =
        item(mnuUtil, "mnuConvertconductivitytosalinity", "Conv&ert conductivity to salinity...");
    mnuChangeStdDepths = item(mnuUtil, "mnuChangeStdDepths", "Change standard &depths...");
    mnuChangestandarddepthsections =
        item(mnuUtil, "mnuChangestandarddepthsections", "Change standard depth sectio&ns...");
    mnuChangestandardtemperatures =
        item(mnuUtil, "mnuChangestandardtemperatures", "Change standard &temperatures...");
    mnuSetHeadingOpt = item(mnuUtil, "mnuSetHeadingOpt", "Set heading and unit for &optional channel...");
    // The program's own Help items are there before the first view refresh:
    // the extension library puts its items around them.
    mnuHelp = bar->addMenu("&Help");
    mnuHelp->setObjectName("mnuHelp");
    mnuAbout = item(mnuHelp, "mnuAbout", "&About...");

    connect(mnuExit, &QAction::triggered, this, [this] { close(); });
    connect(mnuInstrument, &QAction::triggered, this, [this] { SpeedButtonInstrumentClick(mnuInstrument); });
    connect(mnuList, &QAction::triggered, this, [this] { sbtnListClick(mnuList); });
    connect(mnuImportLegacy, &QAction::triggered, this, [this] { mnuImportASCIIClick(mnuImportLegacy); });
    connect(mnuImportASCII, &QAction::triggered, this, [this] { mnuImportASCIIClick(mnuImportASCII); });
    connect(Closefile1, &QAction::triggered, this, [this] { Closefile1Click(Closefile1); });
    connect(mnuOpen, &QAction::triggered, this, [this] {
        if (commands.open)
            commands.open(mnuOpen);
    });
    buildViewMenus();
    connectCommands();
}

void TForm1::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar");
    StatusPanel0 = new QLabel(bar);
    StatusPanel0->setObjectName("StatusPanel0");
    bar->addWidget(StatusPanel0, 1);
    // The second panel holds the remote read-out's status lamp and the name
    // of the station being read; the lamp is the only one on the bar, so
    // what it shows is what the read-out set.
    StatusPanel1 = new QWidget(bar);
    StatusPanel1->setObjectName("StatusPanel1");
    StatusPanel1->setMinimumSize(70, 18);
    auto* row = new QHBoxLayout(StatusPanel1);
    row->setContentsMargins(5, 0, 5, 0);
    row->setSpacing(5);
    Shape3 = new TShape(StatusPanel1, 10);
    Shape3->setObjectName("Shape3");
    Shape3->setColour(0xC8D0D4);  // the scroll-bar grey until a station is read
    lblActiveStn = new QLabel(StatusPanel1);
    lblActiveStn->setObjectName("lblActiveStn");
    row->addWidget(Shape3, 0, Qt::AlignVCenter);
    row->addWidget(lblActiveStn, 1, Qt::AlignVCenter);
    bar->addPermanentWidget(StatusPanel1);
}

void TForm1::FormCreate()
{
    // A first parameter that is not a path of the batch export carries switches.
    core.create(commandLine.empty() ? std::string() : commandLine.front());
    sbtnDB->setVisible(core.DebugButtons);
    for (QAction* a : SpeedPanel->actions()) {
        QWidget* w = static_cast<QToolBar*>(SpeedPanel)->widgetForAction(a);
        if (w == sbtnDB || w == sbtnWrite || w == SpeedButton1)
            a->setVisible(core.DebugButtons);
    }

    // No set is open: the list page, the set's commands off.
    UpdateSensorFlags("");
    BuildColumnTitles();
    Notebook1->setCurrentIndex(3);
    sbtnSelect->setEnabled(false);
    mnuSetRange->setEnabled(false);
    mnuExport->setEnabled(false);

    const MainSettings& s = core.Settings;
    cbSaveGPS->setChecked(s.SaveGPS);
    mnuOnlyselectedseries->setChecked(s.OnlySelected);
    mnuAverage->setChecked(s.Average);
    mnuAverage->setEnabled(s.OnlySelected);
    mnuAvgInStdDepthSect->setChecked(AvgInStdDepthSect);
    mnuShowDypSectSnitt->setChecked(ShowDypSectSnitt);
    mnuCalcdensity->setChecked(CalcDensity);
    {
        QSignalBlocker b1(mnuDensity), b2(mnuGPSPos);
        mnuDensity->setChecked(s.Density);
        mnuGPSPos->setChecked(s.GPS);
    }
    ApplyDensityMode();
    btnSonar->setChecked(false);
    btnSonar->setVisible(core.AuxAvailable);
    startup.showStartupText = s.ShowStartupText;
    renewLinkLabels();

    // The first refresh raises the first extension event, which loads the
    // extension library.
    RefreshViews();
    SeriesLoaded();

    // The terminal in the form chosen once for this run.
    const bool memo = core.FastPC;
    Edit1->setVisible(!memo);
    Edit2->setVisible(!memo);
    PaintBoxTerm->setVisible(!memo);
    ScrollBarTerm->setVisible(!memo);
    memComm->setVisible(memo);
    connectTerminalView();
    core.AddTerminalLine("", false);

    Shape3->setVisible(ToolButtonShown(sbtnTCP));
    EnableStationButtons(false);
    platform::trace("Main window created");
}

bool TForm1::ToolButtonShown(const QWidget* button) const
{
    auto* bar = static_cast<QToolBar*>(SpeedPanel);
    for (QAction* a : bar->actions())
        if (bar->widgetForAction(a) == button)
            return a->isVisible();
    return false;
}

void TForm1::connectTerminalView()
{
    if (!core.FastPC)
        return;
    TerminalBuffer::Listener l;
    l.lineAdded = [this](const std::string& text) { memComm->appendPlainText(qs(text)); };
    l.lastLineChanged = [this](const std::string& text) {
        QTextCursor c(memComm->document()->lastBlock());
        c.select(QTextCursor::BlockUnderCursor);
        if (memComm->document()->blockCount() > 1)
            c.insertText("\n" + qs(text));
        else
            c.insertText(qs(text));
    };
    l.cleared = [this] { memComm->clear(); };
    core.Terminal.setListener(std::move(l));
}

void TForm1::FormDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    Timer1->stop();
    Timer2->stop();
    WriteBack w = core.currentWriteBack();
    w.Density = mnuDensity->isChecked();
    w.SaveGPS = cbSaveGPS->isChecked();
    w.OnlySelected = mnuOnlyselectedseries->isChecked();
    w.Average = mnuAverage->isChecked();
    w.GPS = mnuGPSPos->isChecked();
    core.destroy(w);
    core.Terminal.setListener({});
    FreeMeasStore();
}

void TForm1::closeEvent(QCloseEvent* e)
{
    // During long work the request cancels it; the window closes when it has stopped.
    const auto closeLater = [this] { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); };
    if (!ComputingProgress.RequestClose(closeLater)) {
        e->ignore();
        return;
    }
    // FormClose: the set is forgotten and the capture file closed.
    RecordsLoaded = false;
    SelectionValid = false;
    core.Capture.stop();
    btnSave->setChecked(false);
    e->accept();
}

void TForm1::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    const QSize least = designMinimum(font()).boundedTo(roomOnScreen(this));
    if (minimumSize() != least)
        setMinimumSize(least);
    if (!core.FastPC)
        PaintBoxTerm->update();
}

// ---- events ---------------------------------------------------------------------------

bool TForm1::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::StatusTip:
        // The application's hint becomes the status text.
        SetStatusText(static_cast<QStatusTipEvent*>(e)->tip().toStdString());
        return true;
    case QEvent::WindowActivate: {
        const bool r = QMainWindow::event(e);
        FormActivate();
        return r;
    }
    default:
        return QMainWindow::event(e);
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab)
            return QMainWindow::eventFilter(watched, e);
        const char32_t key = terminalKey(*k);
        if (key != 0 || k->matches(QKeySequence::Paste)) {
            core.CommKeyPress(key);
            return true;  // the key is always swallowed
        }
        // Keys without a character (arrows, function keys) move nothing.
        if (watched == memComm)
            return true;
    } else if (e->type() == QEvent::MouseButtonRelease && watched == memComm) {
        // A caret at the very end goes before the final line break.
        QTextCursor c = memComm->textCursor();
        if (c.position() == memComm->document()->characterCount() - 1 && c.position() >= 2) {
            c.setPosition(c.position() - 2);
            memComm->setTextCursor(c);
        }
    } else if (e->type() == QEvent::FocusIn && watched == ScrollBarTerm) {
        core.FollowTail = false;
    }
    return QMainWindow::eventFilter(watched, e);
}

void TForm1::FormActivate()
{
    if (core.FirstActivation) {
        // Other programs hear that the window is up once it is: reaching the
        // session bus the first time takes a while, and nothing on the window
        // waits for it.
        QTimer::singleShot(0, this, [this] { BroadcastState(10); });
        RefreshViews();
        core.FirstActivation = false;
        platform::trace("First activation: " + std::to_string(QApplication::allWidgets().size()) + " widgets");
    }
    if (commands.batchExportCheck)
        commands.batchExportCheck();
    startup.activated(this, core.FirstActivation);
}

} // namespace kvui
