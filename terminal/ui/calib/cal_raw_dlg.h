#pragma once
// The calibration dialog "Calibrate from raw data": the Temperature and
// Conductivity pages with their point tables, fits, test pads, printouts and
// coefficient writing, and the Compare and Drift pages. One instance lives
// for the whole program (its instrument dialogue also serves the other
// dialogs that bring the instrument to its menu); the main window's
// "Calibration from RAW data..." shows it modally.
#include <memory>

#include "terminal/calib/raw_data/cal_raw_logic.h"
#include "terminal/ui/startup_form.h"

class QLineEdit;
class QPrinter;
class QPushButton;
class QTabWidget;

namespace kvui {

class TCalTemperaturePage;
class TCalConductivityPage;
class TCalComparePage;
class TCalDriftPage;

class TCalRawDlg : public TStartupForm {
public:
    // The program's: on the main window's instrument link and terminal.
    explicit TCalRawDlg(QWidget* owner);
    // On a given link and terminal (tests).
    TCalRawDlg(QWidget* owner, kvcomm::TQrObjComm& link, kvcomm::InstrumentTerminal& terminal);
    ~TCalRawDlg() override;

    TCalRawLogic& Logic() { return *logic_; }
    // The printer of the calibration printouts, made at its first use (a
    // printer loads the print system and asks the print server).
    QPrinter& Printer();

    QTabWidget* PageControl1 = nullptr;
    TCalTemperaturePage* TabTemp = nullptr;
    TCalConductivityPage* TabCond = nullptr;
    TCalComparePage* TabCompare = nullptr;
    TCalDriftPage* TabDrift = nullptr;
    QLineEdit* EditInstDrift = nullptr;  // the Drift page's instrument number
    QPushButton* BtnFreeGraph = nullptr;
    QPushButton* BitBtn1 = nullptr;  // Close

    // Shows the state of both pages.
    void Refresh();

    // Handlers of the pages' buttons.
    void CalcBtn3Click();
    void CalcBtn4Click();
    void PrintBtn2Click();
    void WriteBtn1Click();
    void CalcBtn5Click();
    void CalcBtn2Click();
    void PrintBtn1Click();
    void WriteBtn3Click();
    void dbCond2Click();
    void PageControl1Change(int page);
    // The fit graph of the active page in the graph window (hidden for a
    // page without one), brought to the front and made active: the user
    // asked to see it, also when it was open behind this dialog.
    void BtnFreeGraphClick();
    // Redrawn after every change while it shows, where it is.
    void RedrawOpenGraph();
    // The Drift page.
    void rgDriftTempClick(bool high);
    void sbDriftGraphClick(int tag);
    void CalcBtn7Click();
    void SaveBtnDriftClick();
    void LoadBtnDriftClick();
    void Writebtn4Click();
    void EditInstExit(QLineEdit* edit);
    void BitBtn1Click();
    // The bath read-outs of the Conductivity and Compare pages.
    void btnReadRefClick();
    void btnReadCalClick();
    void btnCmpRefClick();
    void btnCmpCalClick();
    void btnStopClick();
    void sbShowRefClick();
    void sbShowInstClick();

protected:
    void BuildContents() override;
    void showEvent(QShowEvent* e) override;
    void done(int result) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Draws the active page's graph; shows the window when it was hidden.
    void DrawGraph();
    void wire();
    void writeCoefficients(QPushButton* button, const std::function<TWriteOutcome()>& write);
    void printLines(const std::vector<std::string>& lines);
    void selectFocusedEdit();
    void readout(const std::function<void()>& run);

    std::unique_ptr<kvcomm::InstrumentTerminal> ownTerminal_;
    std::unique_ptr<TCalRawLogic> logic_;
    std::unique_ptr<QPrinter> printer_;
    int busyListener_ = 0;
    bool testDataShown_ = false;
};

// The one instance, created with the other start-up forms.
extern FormVar<TCalRawDlg> CalRawDlg;

} // namespace kvui
