#pragma once
// The main window TForm1: the tool bar, the five pages (blank, graphs and
// tables, the instrument terminal, the measurement list, the remote read-out),
// the menus and the status bar, over MainWindowCore, which holds the logic.
// Every other part of the program reaches the main window through Form1.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "terminal/ui/core/main_core.h"
#include "terminal/ui/core/startup_behaviour.h"
#include "terminal/ui/core/views/menu_state.h"
#include "terminal/ui/main_window_widgets.h"
#include "terminal/ui/tab_list.h"
#include "terminal/ui/views/list_view.h"
#include "terminal/ui/views/table_view.h"

namespace kvui {

class TForm1;
class TChartQR;
class NamedItems;

// The File/Open dialog's state that the extension library may fill (event 9).
struct OpenDialogState {
    std::string title;
    std::string filter = "Measurement Files (*.KV5)|*.KV5";
    std::string fileName;
};

class TForm1 : public QMainWindow, public MainView {
public:
    struct Options {
        // One-shot timers of the start-up behaviour (tests use a clock of their own).
        OneShotTimers* timers = nullptr;
    };

    // The window's creation (FormCreate); `args` are the program's arguments
    // after its own name (only the first is examined here).
    explicit TForm1(const std::vector<std::string>& args, Options options);
    explicit TForm1(const std::vector<std::string>& args = {}) : TForm1(args, Options{}) {}
    // The window's destruction (FormDestroy): settings written back, links closed.
    ~TForm1() override;

    MainWindowCore core;
    StartupBehaviour startup;
    const std::vector<std::string> commandLine;
    static constexpr const char* kAppTitle = "MEVO Orvane";
    // The title in the captions: kAppTitle, or what the build kind makes of it.
    std::string ProgramTitle = kAppTitle;

    // ---- components, by the names the rest of the program uses
    QWidget* SpeedPanel = nullptr;
    QToolButton *sbtnOpen = nullptr, *sbtnSelect = nullptr, *sbtnPrint = nullptr, *sbtnPageSetup = nullptr,
                *sbtnInstrument = nullptr, *sbtnList = nullptr, *sbtnTables = nullptr, *sbtnGrTime = nullptr,
                *sbtnGrDepth = nullptr, *sbtnMgraph = nullptr, *sbtnSonar = nullptr, *sbtnTCP = nullptr,
                *sbtnExit = nullptr, *sbtnDB = nullptr, *sbtnWrite = nullptr, *SpeedButton1 = nullptr;

    QStackedWidget* Notebook1 = nullptr;
    // page 1: series header and Notebook2 (table, unused, charts, live chart)
    QWidget *Panel1 = nullptr, *Panel4 = nullptr;
    QLabel *LabelFileName = nullptr, *LabelSerNum = nullptr, *LabelRefNum = nullptr, *LabelIntvT = nullptr,
           *LabelFromTo = nullptr, *LabelStartPos = nullptr, *LabelEndPos = nullptr, *LabelMidPos = nullptr,
           *LabelMidPos2 = nullptr;
    QStackedWidget* Notebook2 = nullptr;
    TTablePaintBox* PaintBoxDyp = nullptr;
    QScrollBar* ScrollBarDyp = nullptr;
    CaptionHeader* HeaderControlDyp = nullptr;
    QLabel* lblTableCast = nullptr;
    TChartQR *Chart1 = nullptr, *Chart2 = nullptr, *ChartPrint = nullptr;
    // page 2: the terminal
    QWidget* Panel2 = nullptr;
    QPushButton *btnCommSetup = nullptr, *btnDownload = nullptr, *btnImportCSV = nullptr, *btnMergeFiles = nullptr,
                *btnInterval = nullptr, *btnTimeDate = nullptr, *btnLogReadout = nullptr;
    QToolButton *btnPrintEcho = nullptr, *btnSonar = nullptr, *btnPhone = nullptr, *btnSave = nullptr;
    TShape *Shape1 = nullptr, *Shape2 = nullptr, *Shape3 = nullptr;
    QLabel *lblInstComm = nullptr, *lblAuxComm = nullptr, *lblActiveStn = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;
    QWidget* Panel3 = nullptr;
    TerminalPaintBox* PaintBoxTerm = nullptr;
    QScrollBar* ScrollBarTerm = nullptr;
    QPlainTextEdit* memComm = nullptr;
    QWidget* PanelGPS = nullptr;
    QLineEdit *EditLatDeg = nullptr, *EditLatMin = nullptr, *EditLatNS = nullptr, *EditLongDeg = nullptr,
              *EditLongMin = nullptr, *EditLongEW = nullptr;
    QCheckBox* cbSaveGPS = nullptr;
    // page 3: the measurement list
    QWidget* Panel5 = nullptr;
    QLabel* lblShortInstrInfo = nullptr;
    CaptionHeader* HeaderList = nullptr;
    TListPaintBox* PaintBoxLst = nullptr;
    TAvgPaintBox* PaintBoxAvg = nullptr;
    QScrollBar *ScrollListVert = nullptr, *ScrollListHor = nullptr;
    // page 4: the remote read-out
    HeaderListBox* lbTcpRead = nullptr;
    TTrackDeviderClick* lbTcpReadTracker = nullptr;
    QPushButton *btAdd = nullptr, *btRemove = nullptr, *btEdit = nullptr, *btReadAllNow = nullptr,
                *btTCPalerts = nullptr;
    // menus
    QMenu *mnuFile = nullptr, *mnuView = nullptr, *mnuDisplay = nullptr, *mnuUtil = nullptr, *mnuHelp = nullptr,
          *mnuExport = nullptr, *mnuGraph = nullptr, *mnuTables = nullptr;
    QAction *mnuOpen = nullptr, *Closefile1 = nullptr, *mnuImportLegacy = nullptr, *mnuImportASCII = nullptr,
            *mnuExit = nullptr, *mnuInstrument = nullptr, *mnuList = nullptr, *mnuToolbar = nullptr,
            *mnuStatusbar = nullptr, *mnuSetRange = nullptr, *mnuDensity = nullptr, *mnuGPSPos = nullptr,
            *mnuOnlyselectedseries = nullptr, *mnuAverage = nullptr, *mnuCalcdensity = nullptr, *mnuAbout = nullptr;
    // the set's recalculations and the optional channels' names (Util)
    QAction *mnuComputeSoundV = nullptr, *mnuConvertconductivitytosalinity = nullptr, *mnuSetHeadingOpt = nullptr;
    // the views' commands
    QAction *mnuPrint = nullptr, *mnuPagesetup = nullptr, *mnuExList = nullptr, *mnuLegend = nullptr,
            *mnuSetscaling = nullptr, *mnuStdTemp = nullptr, *mnuStdDepth = nullptr, *mnuStdDepthSect = nullptr,
            *mnuAvgInStdDepthSect = nullptr, *mnuShowDypSectSnitt = nullptr, *mnuChangeStdDepths = nullptr,
            *mnuChangestandarddepthsections = nullptr, *mnuChangestandardtemperatures = nullptr;
    // the pop-up menu of the pages
    QMenu* PopupMenu1 = nullptr;
    QAction *mpopInstrument = nullptr, *mpopGraph1 = nullptr, *mpopTables1 = nullptr, *mpopList1 = nullptr,
            *N2 = nullptr, *mpopStrek = nullptr, *mpopStdTemp1 = nullptr, *mpopStdDepth1 = nullptr,
            *mpopStdDepthSect1 = nullptr;
    // status bar: panel 0 text, panel 1 the remote read-out's lamp (Shape3) and station (lblActiveStn)
    QLabel* StatusPanel0 = nullptr;
    QWidget* StatusPanel1 = nullptr;
    // timers
    QTimer* Timer1 = nullptr;  // the receive tick, 100 ms
    QTimer* Timer2 = nullptr;  // the remote read-out poll, 1 s
    OpenDialogState OpenDialog;

    // ---- view state
    int GraphMode = 0;   // 0 time graph, 1 depth graph
    int GraphKind = 0;   // the graph parameter (TGraphKind)
    int TableView = 1;   // 0 standard temperatures, 1 standard depths, 2 depth sections
    int LinesPerStep = 1;  // list rows per step of its scroll bar
    int ListTopRow = -1;   // store index of the list's top row; -1: the selection's first
    MenuState Menus;       // what the menus offer for the open set (UpdateMenus)

    // ---- routines other parts call
    void RefreshViews();
    // While held, refreshes asked for are owed; the last release does one.
    void HoldRefreshes() { ++refreshHeld_; }
    void ReleaseRefreshes();
    void UpdatePageControls();
    void UpdateMenus();
    // After a set was read: the optional channels' names, decimals, menus, header.
    void SeriesLoaded();
    void ShowSeriesHeader();
    void LayoutViewScrollBars();
    void BuildViewHeaders();
    // File/Open and the Open button (the extension library calls it too).
    void mnuOpenClick(QObject* sender = nullptr);
    // The selection dialog for the open set (the Select button, View/Set range).
    void sbtnSelectClick(QObject* sender = nullptr);
    // The table page with the standard temperatures, standard depths or depth
    // sections, or with the table shown last.
    void SpeedButtonStdTClick();
    void SpeedButtonStdDClick();
    void mnuStdDepthSectClick();
    void SpeedButtonStdDTClick();
    void mnuOnlyselectedseriesClick();
    void mnuAverageClick();
    void mnuAvgInStdDepthSectClick();
    void mnuShowDypSectSnittClick();
    void mnuChangeStdDepthsClick();
    void mnuChangestandarddepthsectionsClick();
    void mnuChangestandardtemperaturesClick();
    // Display/"Calculated density for TD instruments": the density of sets
    // without salinity or conductivity, from temperature and the set's salinity.
    void mnuCalcdensityClick();
    // Util: sound velocity computed for the open set, its primary value
    // converted between conductivity and salinity into a new set, and the
    // optional channels' names.
    void mnuComputeSoundVClick();
    void mnuConvertconductivitytosalinityClick();
    void mnuSetHeadingOptClick();
    // Puts the items that the program's parts added into the order the menus
    // show them in (called once every part has added its items).
    void ArrangeMenus();
    // Export/List: the export options, then the list export.
    void Export1Click();
    void SetPage(int page);
    int Page() const;
    // The tool button is shown on the tool bar (its action is visible),
    // whether the tool bar itself is showing or not.
    bool ToolButtonShown(const QWidget* button) const;
    void SpeedButtonInstrumentClick(QObject* sender = nullptr);
    void sbtnListClick(QObject* sender = nullptr);
    void sbtnTCPClick(QObject* sender = nullptr);
    void mnuImportASCIIClick(QObject* sender);
    void ButtonCommDownloadClick(QObject* sender);
    void btnCommSetupClick(QObject* sender = nullptr);
    void btnSaveClick();
    void Closefile1Click(QObject* sender = nullptr);
    void FormActivate();
    void FocusTerminalInput();
    void SetStatusText(const std::string& text);
    std::string GetStatusText() const;
    void DebugLog(const std::string& text);
    void BroadcastState(int value);
    void EnableStationButtons(bool enable);
    void ApplyDensityMode();
    void CMMouseWheel(int delta);
    void AddTerminalLine(const std::string& text, bool noScroll = false) { core.AddTerminalLine(text, noScroll); }
    std::string GetTerminalTail(int count) const { return core.GetTerminalTail(count); }
    // Station list of the remote read-out page.
    int FindStationInsertIndex(const HeaderListBox& list, int number) const;
    int StationNumberAt(const HeaderListBox& list, int index) const;
    int SelectedStationNumber(const HeaderListBox& list) const;

    // Commands that other parts of the program provide when they are built;
    // each is looked up here when its control is used.
    struct Commands {
        std::function<void(QObject* sender)> download;     // the download dialog's part of the Download button
        std::function<bool()> commSetup;                   // the communication dialog; true on OK
        std::function<void()> detectMode;                  // btnPhone: the next set-up detects, dialog unseen
        std::function<void(const std::string& file)> builtInImport;  // ImportTextFile and its selection
        std::function<void()> seriesLoaded;                // SeriesLoaded
        std::function<void()> closeSeriesFile;             // CloseSeriesFile
        std::function<void()> batchExportCheck;            // the command-line export at every activation
        std::function<void(QObject* sender)> open;         // mnuOpenClick
        std::function<void(const std::string&)> debugWindow;  // mirrors DebugLog while shown
        std::function<bool(bool cancelHidden)> selectDialog;  // TSelectDlg modal; true on OK
        // ImportStationFile: the open dialog of a station's files, then the import.
        std::function<void(const std::string& folder, const std::string& prefix, const std::string& ext,
                           const std::string& kind)>
            importStationFile;
        // What ImportStationFile does once a file is chosen.
        std::function<void(const std::string& path)> importStationPath;
        // SetGpsUdpListening: the GPS datagram listener on or off.
        std::function<void(bool on)> gpsUdpListening;
    } commands;

    // The graph pages' part of the view refresh, filled when the graphs are
    // built; until then the graph commands stay disabled.
    struct GraphViews {
        bool available = false;                        // the graph commands may be enabled
        std::function<void()> notifyCharts;            // the charts' "update" notification
        std::function<void()> checkSelection;          // on the chart page, before the descriptors
        std::function<void()> refresh;                 // on the chart page: build, repaint, lay out
        std::function<void(const MenuState&)> menus;   // the graph items follow the menu state
        std::function<void()> multigraphSetup;         // an open multigraph takes the new set (or closes)
        std::function<void()> multigraphRange;         // an open multigraph shows the selected range
    } graphs;

    // The terminal paint geometry (PaintBoxTermPaint), also used by tests.
    struct TermLayout {
        int lineHeight = 0;
        int visible = 0;
        int first = 0;
    };
    TermLayout termLayout() const;
    // Gives the terminal's edits their fixed-pitch font (once).
    void fitTerminalFont();

    // ---- MainView
    void setLinkIndicator(int link, uint32_t colour) override;
    void setStatusText(const std::string& text) override { SetStatusText(text); }
    std::string statusText() const override { return GetStatusText(); }
    void setReceiving(bool on) override;
    void terminalLineEnded() override;
    void terminalChanged(bool scroll) override;
    bool gpsPanelVisible() const override;
    double gpsLatitude() const override;
    std::string clipboardText() const override;
    void captureChanged(bool on) override;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void fitToolBarOnScreen();
    void buildToolBar();
    void buildPages();
    QWidget* buildTerminalPage();
    QWidget* buildGraphPage();
    QWidget* buildListPage();
    QWidget* buildRemotePage();
    void buildMenus();
    void buildViewMenus();
    void connectViews();
    void connectCommands();
    void buildStatusBar();
    void FormCreate();
    void FormDestroy();
    void connectTerminalView();
    void renewLinkLabels();
    void syncMemo();

    void showTablePage(int view);
    void applySensorCaptions(const NamedItems& named);
    void upgradedSetLoaded();

    QtOneShotTimers realTimers_;
    bool opening_ = false;  // the open command is reading a set
    bool destroyed_ = false;
    bool memoSynced_ = false;
    bool terminalFontFitted_ = false;
    int refreshHeld_ = 0;
    bool refreshOwed_ = false;
    friend class TerminalPaintBox;
};

// The program's main window; nullptr before it exists and after it is gone.
extern TForm1* Form1;

// Set afresh by every run of the import command: true when it came from the
// "Import CSV/TXT" item (Tag "ASCI"), false for Convert.
extern bool LegacyImportFlag;

} // namespace kvui
