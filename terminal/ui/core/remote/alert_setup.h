#pragma once
// The logic of the alert settings dialog ("Alert settings"): the limits and
// delays of the alert rules, the SMS and e-mail settings, and the switches
// that send alerts, which can be ticked only while their settings are usable.
// OK stores the settings in the component and the settings store; "Send test
// alert" sends a test message with the settings as they are typed, so a
// test can come before OK (and Cancel still stores nothing).
#include <array>
#include <string>
#include <vector>

#include "terminal/comm/remote/alert_parameters.h"

namespace kvcomm {
class TQrTCPread;
}

namespace kvui {

class TdlgAlertSetupLogic {
public:
    kvcomm::TQrTCPread* ReadOut = nullptr;  // set by the caller before each showing

    // ---- the controls, page by page
    // "Alert"
    std::string edtWarnTm, edtAlarmTm, edtMinDepth, EdtMaxDepth;
    bool cbSendSMS = false, cbSendMail = false, cbSendAll = false;
    bool cbSendSMSEnabled = false, cbSendMailEnabled = false;
    // "Relative": T, F, O2
    std::array<std::string, 3> edtMaxDiff;
    std::array<bool, 3> cbRel{};
    // "Absolute": T, F, O2
    std::array<std::string, 3> edtMin, edtMax;
    std::array<bool, 3> cbMin{}, cbMax{};
    // "SMS"
    std::vector<std::string> cbSMSPortItems;
    int cbSMSPort = -1;
    std::vector<std::string> cbSMSSpeedItems;
    int cbSMSSpeed = -1;
    std::string edtPIN, edtNumber;
    // "e-mail"
    std::string edtSender, edtServerPort, edtServer, edtRecipient;
    int Page = 0;  // 0 "Alert", 1 "Relative", 2 "Absolute", 3 "SMS", 4 "e-mail"

    static constexpr std::array<const char*, 5> kPages = {"Alert", "Relative", "Absolute", "SMS", "e-mail"};

    // ---- handlers
    void FormCreate();
    // False: the dialog closes at once with Cancel (no component).
    bool FormShow();
    // Enables (or disables and unticks) the send switches; runs on every page change.
    void PageControl1Change();
    // False: no component; the dialog closes with Cancel and nothing is stored.
    bool OKBtnClick();
    // Sends the test message by SMS and e-mail as ticked, with the settings
    // as typed (nothing is stored); a line per way it went, for the user.
    std::string BitBtn1Click();
    // The component's settings with what the controls hold now (what OK
    // stores): a number edit whose text is the one shown keeps the stored value.
    kvcomm::remote::TAlertParameters Typed() const;

private:
    // The number edits as FormShow filled them.
    std::array<std::string, 3> shownMaxDiff_, shownMin_, shownMax_;
    std::string shownMinDepth_, shownMaxDepth_;
};

} // namespace kvui
