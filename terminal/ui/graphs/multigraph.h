#pragma once
// The multigraph window: up to ten parameters of the selected measurements
// against depth or time on one multi-parameter chart, a legend of check boxes
// with every parameter's value at the chosen record, copy to the clipboard
// and print. It is created on demand and at most one exists at a time
// (MultigraphInstance). The main window's multigraph button fills it with the
// selection; a download feeds it point by point (AddLivePoint).
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "terminal/ui/core/graphs/multigraph_data.h"
#include "terminal/ui/graphs/mchart_qr.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QRadioButton;
class QGroupBox;
class QFrame;

namespace kvui {

class TForm1;

class TdlgMchart : public QWidget {
public:
    explicit TdlgMchart(QWidget* owner);  // FormCreate
    ~TdlgMchart() override;                // FormDestroy

    // ---- components
    QFrame* Panel3 = nullptr;   // header: period text and position
    QLabel* Label7 = nullptr;
    QFrame* Panel2 = nullptr;   // position entry
    QLineEdit *EditLatDeg = nullptr, *EditLatMin = nullptr, *EditLatNS = nullptr;
    QLineEdit *EditLongDeg = nullptr, *EditLongMin = nullptr, *EditLongEW = nullptr;
    TMChartQR* MChartQR1 = nullptr;
    QFrame* Panel1 = nullptr;   // right panel
    std::array<QCheckBox*, MultigraphParamCount> chk{};
    std::array<QLineEdit*, MultigraphParamCount> edt{};
    std::array<QLabel*, MultigraphParamCount> dot{};
    QCheckBox* chkWide = nullptr;
    QPushButton* btnHide = nullptr;
    QPushButton* OKBtn = nullptr;
    QGroupBox* rgGraphBase = nullptr;
    QRadioButton* rbDepth = nullptr;
    QRadioButton* rbTime = nullptr;
    QCheckBox* chkDowncast = nullptr;  // "Show all points"
    QMenu* PopupMenu = nullptr;
    QAction *Copytoclipboard1 = nullptr, *Print1 = nullptr, *Graphcolorsettings1 = nullptr;

    // ---- fields
    int RangeFirst = 0, RangeLast = 0, RangeTurn = -1;
    int LastAdded = -1;
    int OxMode = 0;
    bool Downloading = false;   // a download feeds the window (air pressure 760 mmHg)
    int32_t LiveCount = 0;      // records read so far while Downloading
    bool PositionEntry = false; // the main window's position-entry option

    // The records the window may read: the set's, or those read so far
    // during a download, up to the first block not allocated.
    int32_t Readable() const;

    // What printing and the colour dialog do; the commands stay disabled
    // while empty.
    std::function<void(TdlgMchart&)> PrintHook;
    std::function<void()> ColorDialogHook;

    // ---- routines
    void SetupChannels();
    void ClearSeries();
    void ShowRange(int First, int Last, int Turn);
    void AddLivePoint(int32_t Index);
    double AddPoint(int32_t Index);
    void ShowReadout(int32_t Index);
    void ApplyAxisScaling();
    void ApplyGraphBase();
    void SetColors(const QColor& Background, const QColor& Chart, const std::array<QColor, 10>& Params);
    void LayoutPanels();
    void chkClick(QCheckBox* Sender);
    void rgGraphBaseClick(QObject* Sender);
    void chkDowncastClick(QObject* Sender);
    void Print1Click();
    // The image the clipboard gets: caption, period text, chart and axis names.
    QImage CopyImage();
    void CopyToClipboard();

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void buildUi();
    // Every read-out edit as wide as the widest text its parameter can show.
    void fitReadouts();
    // Every read-out edit named for a screen reader by its row's check box
    // (the group's title would name them all alike).
    void nameReadouts();
    void depthAxisFormat();
    void chartZoom(double Min, double Max);
    void chartUndoZoom();
    bool chartAllowScroll(double Min, double Max);
    TSeriesExtent depthExtent() const;
    QColor chartColour_ = Qt::white;
};

// The names of the window's ten parameter axes, as the copy and the printout label them.
std::array<std::string, MultigraphParamCount> MultigraphAxisNames(TdlgMchart& w);

// The open multigraph window, nullptr when there is none.
extern TdlgMchart* MultigraphInstance;

// The main window's multigraph button: creates and fills the window for the
// selection, or shows the existing one again.
TdlgMchart* ShowMultigraph(TForm1& form);

// What a new window's print command and colour command do (set by the
// printing and option commands).
extern std::function<void(TdlgMchart&)> MultigraphPrintHook;
extern std::function<void()> MultigraphColorHook;

// The main window's graph colours applied to the window.
void ApplyMultigraphColors(TForm1& form, TdlgMchart& w);

// The download dialog's multigraph button: a window owned by the dialog
// for the records read so far (RecordIndex), or the open one brought up.
TdlgMchart* ShowDownloadMultigraph(TForm1& form, QWidget* owner, int32_t RecordIndex);
// A stored line of a live read-out: an open window draws it and follows it.
void FeedDownloadMultigraph(int32_t RecordIndex);
// The read-out has ended: the open window goes back to the set's own air pressure.
void EndDownloadMultigraph();
// An open window is cleared, closed and forgotten (a new read-out begins).
void CloseMultigraphWindow();

// Connects the multigraph button and the view refresh of the main window.
void InstallMultigraph(TForm1& form);

} // namespace kvui
