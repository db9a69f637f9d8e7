#pragma once
// The logic of the communication parameters dialog: the main window's links
// (instrument: serial port, speed, parity, XON/XOFF, radio address, or TCP/IP;
// auxiliary: port, speed, parity, data bits, UDP output, GPS input), the
// reference instrument's port, the sonar output's format and identifiers, the
// communication-unit file names, the modem strings, the e-mail settings, the
// slow-computer option and the values of the live derived quantities.
//
// The fields below are what the dialog's controls show; the window
// (TCommParamDlg) copies them to its widgets and back around every handler.
// OK writes every setting into the main window's fields, links and settings
// store and reports whether the links must be reopened. The Detect command
// runs the detection dialog and fills the instrument controls with what it
// found. Tests drive this class directly.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kvcomm {
class TQrObjComm;
}

namespace kvui {

class MainWindowCore;
class TdlgAutoBaudLogic;

// The selectable speeds; the instrument and auxiliary speed lists hold them in
// this order, so an index into one is an index into the other.
inline constexpr std::array<uint32_t, 10> SpeedTable{300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// A port as the dialogs list it: the name the settings use ("Com3",
// "Disabled", "TCP/IP") and, beside it, what it stands for.
struct TPortItem {
    std::string name;
    std::string device;
};

// Shown beside a configured port that the machine does not have now.
inline constexpr const char* kPortNotPresent = "not present";

// The host dialog ("Host info"): an IP address and port, with the recent ones.
struct THostInfo {
    static constexpr const char* Caption = "Host info";
    std::string Label1 = "Enter IP address and port (10.0.0.1:10000)";
    std::vector<std::string> Items;  // cbIP's list: the recent addresses
    std::string Text;                // cbIP's text
    // Hidden controls: HTTP, the user name, the password and whether to save it.
    bool Http = false;
    bool SavePW = false;
    std::string User;
    std::string Password;
    // Every show clears the HTTP and save-password boxes.
    void FormShow()
    {
        Http = false;
        SavePW = false;
    }
};

class TCommParamLogic {
public:
    static constexpr const char* Caption = "Communication parameters";
    static constexpr const char* DefaultModemInit1 = "AT&F2&B1&D0S0=0&N4";
    static constexpr const char* DefaultModemInit2 = "AT+CBST=71,0,1\r\nAT+COPS=1";
    static constexpr const char* RestartToAdapt = "Please restart program to make adaption to slow computer effective!";
    static constexpr const char* RestartToRemove = "Please restart program to remove adaption to slow computer!";
    static const std::vector<std::string>& AuxParityItems();  // Even, Odd, None, Mark, Space
    static const std::vector<std::string>& AuxWlenItems();    // 4 .. 8
    static const std::vector<std::string>& GpsStringItems();  // GPGGA, GPRMC, PGGLL

    explicit TCommParamLogic(MainWindowCore& main);

    // ---- what the controls show
    // "Serial port": instrument
    std::vector<TPortItem> InstPortItems;  // cbInstPort
    int InstPortIndex = -1;
    int InstrSpeedIndex = -1;              // cbInstrSpeed (SpeedTable)
    bool InstParity = false;               // chkInstParity
    bool XonXoff = false;                  // chkXonXoff
    bool Radio = false;                    // cbRadio
    std::string RadioAddr;                 // edtRadioAddr
    bool RadioAddrEnabled = false;
    bool IPEnabled = false;                // btnIP
    bool InstSerialEnabled = true;         // cbInstrSpeed, Label2, chkInstParity, chkXonXoff
    // "Serial port": auxiliary port
    std::vector<TPortItem> AuxPortItems;   // cbAuxPort ("Disabled" first)
    int AuxPortIndex = 0;
    int AuxSpeedIndex = -1;                // cbAuxSpeed (SpeedTable)
    int AuxParityIndex = 2;                // cbAuxParity
    int AuxWlenIndex = 4;                  // cbAuxWlen
    bool AuxSerialEnabled = false;         // cbAuxSpeed, cbAuxParity, cbAuxWlen, their labels
    // "Serial port": aux format
    std::vector<std::string> SonarFormatItems;  // cbSonarFormat
    int SonarFormatIndex = 0;
    int GpsIndex = 0;                      // cbGPSstring
    bool SendUDP = false;                  // cbSendUDP
    bool AuxIPEnabled = false;             // btnAuxIP
    std::string SrcId, DstId;              // edtSrcId, edtDstId
    bool SrcIdEnabled = false;             // edtSrcId, edtDstId, lblSrcId, lblDstId
    bool GpsUdp = false;                   // cbGpsUdp
    std::string GpsUdpPort = "5000";       // edtGpsUdpPort
    bool GpsUdpPortEnabled = false;
    // "Serial port": reference instrument, start-up text
    std::vector<TPortItem> RefPortItems;   // cbRefPort ("Disabled" first)
    int RefPortIndex = 0;
    // "LX350 files"
    std::array<bool, 6> NameParts{true, true, true, true, true, true};  // chkStnNo .. chkDateTime
    std::string Path;                      // edtPath
    // "Modem"
    std::string IriHsBufMax, IriHsDelay;   // edtIriHsBufMax, edtIriHsDelay
    bool StdModem = true;                  // rbStdModem (else rbIridiumModem)
    std::string Memo1, Memo2;
    bool FixBaud1 = false, FixBaud2 = false;
    // "e-mail"
    std::string Smtp, Sender, Recipients, Subject;
    // "Options": slow computer
    bool UserOnly = false;                 // rbUser
    bool Machine = false;                  // rbMachine
    bool UserEnabled = false, MachineEnabled = false;
    bool Yes = false;                      // cbYes
    bool YesEnabled = false;
    bool LockDefault = true;               // cbDefault
    // "Calc values"
    bool CalcValues = false;               // chkCalcValues
    bool ApFromInst = false;               // chkApFromInst
    std::string CalcBarPress;              // edtCalcBarPress
    bool CalcBarPressEnabled = false;
    std::string BarPressUnit = "mm Hg";    // lblCalcBarPressUnit
    std::string CalcSal;                   // edtCalcSal
    std::string ChartDatum;                // edtChartDatum

    // ---- what the last OK found
    bool InstChanged = false;
    bool AuxChanged = false;
    bool Modified = false;  // a port choice changed since the show

    // ---- the slow-computer option as stored
    bool FastPcMachine = false;
    bool FastPcUser = false;
    bool FastPcUserSet = false;
    bool FastPcAdmin = false;
    bool FastPcMachineMode = false;

    // ---- neighbours
    // The detection dialog's logic and the window that shows it modally
    // (after Setup); the window answers its modal result.
    TdlgAutoBaudLogic* AutoBaud = nullptr;
    std::function<int()> ShowAutoBaud;
    // The host dialog, modal; true on OK. The window runs HostInfo.FormShow.
    THostInfo HostInfo;
    std::function<bool(THostInfo& info)> ShowHostInfo;
    // Saves the start-up hint option (its check box lives in the window).
    std::function<void()> SaveStartupText;

    // ---- the dialog's handlers
    void FormCreate();
    void FormShow();
    // Applies and saves every setting (hour-glass work).
    void OKBtnClick();
    // The Detect command; returns the detection dialog's modal result.
    int DetectBtnClick();
    // While the dialog is on screen, a detection's result reaches the
    // extension library when the dialog closes (HandOnDetection), as the
    // links take the dialog's settings; the library holds an identified
    // instrument only for a few seconds until the link is open on its port.
    // Without the dialog on screen it goes at once, the settings being
    // applied right after.
    bool HoldDetectionResult = false;
    void HandOnDetection();
    void btnIPClick();
    void btnAuxIPClick();
    void cbInstPortChange();  // also cbRefPort's
    void cbAuxPortChange();   // also cbAuxParity's
    void cbSonarFormatChange();
    void cbSendUDPClick();
    void cbGpsUdpClick();
    void cbRadioClick();
    void chkApFromInstClick();
    void cbDefaultClick();
    void rbStdModemClick();
    void rbIridiumModemClick();
    void btnDefaultClick();
    void SpeedButton1Click();
    void ReadFastPcSetting();
    void ShowFastPcSetting();
    void UpdatePortControls();

    // The port names of the lists.
    std::string InstPortName() const;
    std::string AuxPortName() const;
    std::string RefPortName() const;

private:
    void buildPortLists();
    void hostDialog(kvcomm::TQrObjComm& link, std::array<std::string, 10>& history, int defaultPort);
    void applyDetection();
    void saveFastPcSetting();

    int heldDetectionResult_ = 0;  // mrNone: no detection held
    // The three number edits as the show filled them: OK takes an edit only
    // when its text differs, so a value is not rounded to the shown decimals
    // by a confirmation that changed nothing.
    std::string shownCalcBarPress_, shownCalcSal_, shownChartDatum_;

    MainWindowCore& main_;
};

// The index of `name` among the items, or -1.
int IndexOfPort(const std::vector<TPortItem>& items, const std::string& name);

} // namespace kvui
