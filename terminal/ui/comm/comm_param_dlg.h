#pragma once
// The communication parameters dialog: the main window's instrument and
// auxiliary links, the reference instrument's port, the sonar output, the
// communication-unit file names, the modems, e-mail, the slow-computer option
// and the live derived values, on six pages, with Detect. A thin window over
// TCommParamLogic: every handler copies the controls into the logic, runs the
// logic's handler and shows the result.
#include "terminal/ui/core/comm/comm_param.h"
#include "terminal/ui/startup_form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace kvui {

class TCommParamDlg : public TStartupForm {
public:
    // `owner` is the main window, whose links and settings the dialog edits.
    explicit TCommParamDlg(QWidget* owner);

    TCommParamLogic logic;

    QTabWidget* PageControl = nullptr;
    // "Serial port"
    QComboBox *cbInstPort = nullptr, *cbInstrSpeed = nullptr;
    QLabel *lblInstDevice = nullptr, *Label2 = nullptr;
    QCheckBox *chkInstParity = nullptr, *chkXonXoff = nullptr, *cbRadio = nullptr;
    QPushButton* btnIP = nullptr;
    QLineEdit* edtRadioAddr = nullptr;
    QComboBox *cbAuxPort = nullptr, *cbAuxSpeed = nullptr, *cbAuxParity = nullptr, *cbAuxWlen = nullptr;
    QLabel *lblAuxDevice = nullptr, *lblAuxSpeed = nullptr, *lblAuxParity = nullptr, *lblAuxWlen = nullptr;
    QComboBox *cbSonarFormat = nullptr, *cbGPSstring = nullptr;
    QPushButton* btnAuxIP = nullptr;
    QCheckBox *cbSendUDP = nullptr, *cbGpsUdp = nullptr;
    QLineEdit *edtSrcId = nullptr, *edtDstId = nullptr, *edtGpsUdpPort = nullptr;
    QLabel *lblSrcId = nullptr, *lblDstId = nullptr;
    QComboBox* cbRefPort = nullptr;
    QLabel* lblRefDevice = nullptr;
    QCheckBox* cbStartupText = nullptr;
    // "LX350 files"
    QCheckBox *chkStnNo = nullptr, *chkStnName = nullptr, *cbChannelNo = nullptr, *chkInstType = nullptr,
              *chkInstNo = nullptr, *chkDateTime = nullptr;
    QLineEdit* edtPath = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    // "Modem"
    QGroupBox *gbFlow = nullptr, *gbModem = nullptr;
    QLineEdit *edtIriHsBufMax = nullptr, *edtIriHsDelay = nullptr;
    QRadioButton *rbStdModem = nullptr, *rbIridiumModem = nullptr;
    QPlainTextEdit *Memo1 = nullptr, *Memo2 = nullptr;
    QPushButton* btnDefault = nullptr;
    QCheckBox *cbFixBaud1 = nullptr, *cbFixBaud2 = nullptr;
    // "e-mail"
    QLineEdit *edtSMTPserver = nullptr, *edtSender = nullptr, *edtRcpt = nullptr, *edtSubject = nullptr;
    // "Options"
    QRadioButton *rbUser = nullptr, *rbMachine = nullptr;
    QCheckBox *cbYes = nullptr, *cbDefault = nullptr;
    // "Calc values"
    QCheckBox *chkCalcValues = nullptr, *chkApFromInst = nullptr;
    QLineEdit *edtCalcBarPress = nullptr, *edtCalcSal = nullptr, *edtChartDatum = nullptr;
    QLabel* lblCalcBarPressUnit = nullptr;

    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr, *DetectBtn = nullptr;

    // What the main window's set-up command calls in place of showing the
    // dialog: in detect mode (the Detect button) the dialog stays hidden,
    // detection runs and its OK applies the settings; otherwise the dialog is
    // shown. mrOk or mrCancel.
    int ShowCommSetupOrDetect();

    // The handlers the buttons run (also run on the hidden form).
    void FormShow();
    void OKBtnClick();
    int DetectBtnClick();

protected:
    void showEvent(QShowEvent* e) override;
    void BuildContents() override;

private:
    QWidget* buildSerialPage();
    QWidget* buildLx350Page();
    QWidget* buildModemPage();
    QWidget* buildMailPage();
    QWidget* buildOptionsPage();
    QWidget* buildCalcPage();
    void connectHandlers();
    // The controls into the logic, and back.
    void store();
    void load();
    // Runs a handler of the logic between store() and load().
    template <class F>
    void handle(F&& f);
    void FocusOkButtonIfShown();
    bool loading_ = false;
};

extern FormVar<TCommParamDlg> CommParamDlg;

} // namespace kvui
