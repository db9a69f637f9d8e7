#pragma once
// The download dialog "Download": reads the series stored in the instrument
// over the instrument link and turns them into a measurement file set. A
// thin window over TDownloadDlgLogic; the main window's receive tick hands
// it every character of the instrument link while it reads, its own 100 ms
// tick keeps the restart limit and watches the link, and it closes when the
// read-out has ended.
//
// Pages: "Default" (what is being done, the measurement number reached, Stop
// and Cancel), "Ekstra" (a live log: the typed header on tab "Normal", the
// capture of a burst on tab "Burst"; built in download_dlg_ekstra.cpp),
// "EndPos" (the end position of a live log) and "Oppringt" (the call
// list's: the last station called, with its Stop).
#include "terminal/ui/core/download/download_dlg_logic.h"
#include "terminal/ui/startup_form.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QTabWidget;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace kvui {

class TDownloadDlg : public TStartupForm {
public:
    explicit TDownloadDlg(QWidget* owner);
    ~TDownloadDlg() override;

    TDownloadDlgLogic logic;
    kvcomm::TDownloadSession& Session() { return logic.Session; }

    QStackedWidget* Notebook1 = nullptr;
    // "Default"
    QWidget* Panel1 = nullptr;
    QToolButton *sbtnStartInstr = nullptr, *sbtnMgraph = nullptr;
    QLabel *LabelAction = nullptr, *LabelRead = nullptr;
    QPushButton *CancelBtn = nullptr, *StopBtn = nullptr;
    // "Ekstra": tab "Normal" (the typed header) and tab "Burst"
    QTabWidget* PageControl1 = nullptr;
    QLineEdit *Edit1 = nullptr, *EditInstr = nullptr, *Edit3 = nullptr, *Edit4 = nullptr, *Edit5 = nullptr;
    QGroupBox* GroupPos = nullptr;
    QLineEdit *EditLatDeg = nullptr, *EditLatMin = nullptr, *EditLatNS = nullptr, *EditLongDeg = nullptr,
              *EditLongMin = nullptr, *EditLongEW = nullptr;
    QLabel* Label6 = nullptr;
    QPushButton *OkBtn2 = nullptr, *CancelBtn2 = nullptr, *StartBtn = nullptr;
    QComboBox *cbBurstFormat = nullptr, *cbBurstUnit = nullptr;
    QLineEdit *Edit6 = nullptr, *EditBurstFile = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    // "EndPos"
    QWidget* Panel3 = nullptr;
    QLineEdit *EditLatDeg2 = nullptr, *EditLatMin2 = nullptr, *EditLatNS2 = nullptr, *EditLongDeg2 = nullptr,
              *EditLongMin2 = nullptr, *EditLongEW2 = nullptr;
    QPushButton *OkBtn3 = nullptr, *CancelBtn3 = nullptr;
    // "Oppringt"
    QWidget* Panel4 = nullptr;
    QLabel *lblCallStatus = nullptr, *lblNumber = nullptr, *lblName = nullptr, *lblTime = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QTimer* Timer1 = nullptr;

    // Shows the dialog modally: mrOK after a read-out that ended with
    // records, mrCancel otherwise.
    int Execute();
    // Shows what the logic holds.
    void Refresh();
    void StopBtnClick();
    void CancelBtnClick();
    void OkBtn3Click();
    void OkBtn2Click();
    // "Start": wakes the instrument and sets it measuring (a live log);
    // the typed header's fields start again empty.
    void StartBtnClick();
    // "Cancel" of the typed header: as Stop, which ends a live log that has
    // no header yet without anything saved. While Start is waking the
    // instrument, the wake is broken off first.
    void CancelBtn2Click();
    void cbBurstFormatChange();
    void SpeedButton1Click();
    void CancelBtn3Click();

protected:
    void BuildContents() override;
    void showEvent(QShowEvent* e) override;
    void done(int result) override;
    void reject() override;

private:
    void closeWith(int result);
    void showPage(int page);
    QWidget* buildDefaultPage();
    QWidget* buildEndPosPage();
    QWidget* buildEkstraPage();
    QWidget* buildOppringtPage();
    void fillEkstraPage();
    // The typed header's fields show what the session holds (its guesses
    // from the live lines, the header the instrument printed).
    void showTypedHeader();
    bool closing_ = false;
    bool stopAfterStart_ = false;
};

extern FormVar<TDownloadDlg> DownloadDlg;

} // namespace kvui
