/*
 * Moves alert settings between the read-out component's stored TAlertParameters and the dialog's
 * text and tick-box fields. FormShow fills the fields from ReadOut->Alerts and remembers the
 * number texts it wrote. PageControl1Change then decides from the SMS and mail fields whether the
 * send switches may stay ticked. Typed builds a parameter set from the fields, comparing each
 * number edit with the text FormShow remembered. OKBtnClick stores that set, while BitBtn1Click
 * only sends test messages with it.
 */
#include "terminal/ui/core/remote/alert_setup.h"

#include <algorithm>

#include "terminal/comm/remote/alerts/alert_text.h"
#include "terminal/comm/remote/tcp_auto_read.h"
#include "terminal/data/helpers.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/ui/core/changed_edits.h"
#include "terminal/ui/core/remote/remote_text.h"

using namespace kvdata;
using namespace kvcomm;

using namespace remote;

namespace kvui {

namespace {

// Decimals of the turbidity, fluorescence and oxygen saturation descriptors.
std::array<int, 3> decimals()
{
    // The order matches the index order of the three-element edit and tick arrays: 0 turbidity
    // (T), 1 fluorescence (F), 2 saturation (O2).
    return {ParamDescriptors[piTurbidity].Decimals, ParamDescriptors[piFluorescence].Decimals,
            ParamDescriptors[piSaturation].Decimals};
}

// The position (1-based) of the first `c`, 0 when there is none.
std::size_t pos(const std::string& s, char c)
{
    // Example: pos("a.b", '.') is 2 and pos(".b", '.') is 1, so the checks ">= 2" in
    // PageControl1Change need at least one character before the '.' or '@'.
    const auto p = s.find(c);
    return p == std::string::npos ? 0 : p + 1;
}

std::string withoutBlanks(std::string s)
{
    // Only spaces are removed; tabs and other blanks stay in the text.
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

} // namespace

void TdlgAlertSetupLogic::FormCreate()
{
    ReadOut = nullptr;
    // Typed turns the selected entry back into a number, so every entry must be a plain whole
    // number.
    cbSMSSpeedItems = {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
    Page = 0;
}

bool TdlgAlertSetupLogic::FormShow()
{
    if (!ReadOut)
        return false;
    const TAlertParameters& A = ReadOut->Alerts;

    TQrObjComm& modem = *ReadOut->Modem;
    // The list is rebuilt on each showing; entry 0 is always the no-port name, so index 0 means
    // "no port".
    modem.RefreshPortList();
    cbSMSPortItems.clear();
    cbSMSPortItems.push_back(modem.FNoPortName());
    // Only names longer than three characters that begin with "Com" are offered, so Typed can read
    // the port number from substr(3).
    for (const auto& p : modem.FPortList())
        if (p.size() > 3 && p.compare(0, 3, "Com") == 0)
            cbSMSPortItems.push_back(p);
    cbSMSPort = 0;
    // Example: SMSport 4 looks for "Com4"; if that name is missing it is appended and selected, so
    // OK still stores 4.
    if (A.SMSport != 0) {
        const std::string want = "Com" + std::to_string(A.SMSport);
        auto it = std::find(cbSMSPortItems.begin(), cbSMSPortItems.end(), want);
        // A modem that is not plugged in keeps its port, so OK does not lose it.
        if (it == cbSMSPortItems.end())
            it = cbSMSPortItems.insert(cbSMSPortItems.end(), want);
        cbSMSPort = static_cast<int>(it - cbSMSPortItems.begin());
    }
    const auto speed = std::find(cbSMSSpeedItems.begin(), cbSMSSpeedItems.end(), std::to_string(A.SMSBaud));
    // A stored rate that is not in the list shows as index 0 ("300"), which Typed then stores.
    cbSMSSpeed = speed == cbSMSSpeedItems.end() ? 0 : static_cast<int>(speed - cbSMSSpeedItems.begin());

    edtPIN = A.SMSPIN;
    edtNumber = A.SMSnumber;
    edtServer = A.MailServer;
    edtSender = A.MailFrom;
    edtRecipient = A.MailTo;
    edtServerPort = std::to_string(A.MailServerPort);

    const auto d = decimals();
    // The edits show each value with its descriptor's decimals; the depths use one decimal.
    const auto num = [](double v, int dec) { return AlertNumber(v, dec); };
    edtMaxDiff = {num(A.MaxDiffT, d[0]), num(A.MaxDiffF, d[1]), num(A.MaxDiffO2, d[2])};
    edtMin = {num(A.MinT, d[0]), num(A.MinF, d[1]), num(A.MinO2, d[2])};
    edtMax = {num(A.MaxT, d[0]), num(A.MaxF, d[1]), num(A.MaxO2, d[2])};
    cbRel = {A.ActiveDiffT, A.ActiveDiffF, A.ActiveDiffO2};
    cbMin = {A.ActiveMinT, A.ActiveMinF, A.ActiveMinO2};
    cbMax = {A.ActiveMaxT, A.ActiveMaxF, A.ActiveMaxO2};
    cbSendSMS = A.DoSendSMS;
    cbSendMail = A.DoSendMail;
    cbSendAll = A.DoSendAll;
    edtWarnTm = std::to_string(A.WarmMinutes);
    edtAlarmTm = std::to_string(A.AlarmMinutes);
    edtMinDepth = num(A.MinDepth, 1);
    EdtMaxDepth = MaxDepthIsAll(A.MaxDepth) ? "All" : num(A.MaxDepth, 1);
    // Typed compares each number edit with these texts to tell a left-alone edit from a typed one.
    shownMaxDiff_ = edtMaxDiff;
    shownMin_ = edtMin;
    shownMax_ = edtMax;
    shownMinDepth_ = edtMinDepth;
    shownMaxDepth_ = EdtMaxDepth;
    // Runs at once, so a stored tick whose settings are not usable is cleared before the dialog
    // shows.
    PageControl1Change();
    return true;
}

void TdlgAlertSetupLogic::PageControl1Change()
{
    if (!ReadOut) {
        cbSendSMSEnabled = cbSendMailEnabled = false;
        cbSendSMS = cbSendMail = false;
        return;
    }
    bool numbersOk = true;
    // Numbers may be separated by ';' or ','. Example: "+49 170 1;0" gives "491701", which passes,
    // and "0", which fails because each number must be a positive 64-bit whole number.
    for (const std::string& entry : SplitCommaText(ReplaceAll(edtNumber, ";", ","))) {
        std::string n = withoutBlanks(entry);
        if (const auto plus = n.find('+'); plus != std::string::npos)
            n.erase(plus, 1);
        int64_t v = 0;
        if (!WholeNumber64(n, v) || v <= 0)
            numbersOk = false;
    }
    // WholeNumber yields the fallback -1 for text that is not a whole number, so the PIN must be a
    // non-negative whole number.
    const int pin = WholeNumber(edtPIN, -1);
    // cbSMSPort > 0 excludes entry 0, the no-port name.
    cbSendSMSEnabled = numbersOk && cbSMSPort > 0 && pin >= 0;

    const int port = WholeNumber(edtServerPort, -1);
    cbSendMailEnabled = pos(edtServer, '.') >= 2 && pos(edtSender, '@') >= 2 && pos(edtRecipient, '@') >= 2 &&
                        port >= 1 && port <= 65535;
    // An unusable way is unticked as well as disabled, so Typed never stores a tick for it.
    if (!cbSendSMSEnabled)
        cbSendSMS = false;
    if (!cbSendMailEnabled)
        cbSendMail = false;
}

remote::TAlertParameters TdlgAlertSetupLogic::Typed() const
{
    // Starts from the stored parameters, so any field the dialog does not show keeps its value;
    // without a component it starts from defaults.
    TAlertParameters A = ReadOut ? ReadOut->Alerts : TAlertParameters{};
    // Index 0 (no port) or an index outside the list stores port 0; otherwise "Com12" gives 12.
    if (cbSMSPort <= 0 || cbSMSPort >= static_cast<int>(cbSMSPortItems.size()))
        A.SMSport = 0;
    else
        A.SMSport = WholeNumber(cbSMSPortItems[static_cast<std::size_t>(cbSMSPort)].substr(3), 0);
    A.SMSBaud = cbSMSSpeed >= 0 && cbSMSSpeed < static_cast<int>(cbSMSSpeedItems.size())
                    ? WholeNumber(cbSMSSpeedItems[static_cast<std::size_t>(cbSMSSpeed)], 0)
                    : 0;
    A.SMSPIN = edtPIN;
    // Phone numbers are stored as one comma list without spaces; recipients only have ';' turned
    // into ','.
    A.SMSnumber = withoutBlanks(ReplaceAll(edtNumber, ";", ","));
    A.MailServer = edtServer;
    A.MailFrom = edtSender;
    A.MailTo = ReplaceAll(edtRecipient, ";", ",");
    // Port text that is not a number stores 25.
    A.MailServerPort = WholeNumber(edtServerPort, 25);

    // A number edit left as it was shown keeps the stored value (the text
    // shows fewer decimals than it may hold; "All" stands for any maximum
    // depth that sets no limit); one typed that is not a number takes the
    // default.
    const auto limit = [](double& value, const std::string& text, const std::string& shown, double fallback) {
        value = ChangedValue(text, shown, [fallback](const std::string& t) {
                    return StrToFloatAny(t, fallback);
                }).value_or(value);
    };
    // Example: a stored MaxDiffT of 1.2345 shown as "1.2" stays 1.2345 when left alone; typing
    // "abc" stores 1.
    limit(A.MaxDiffT, edtMaxDiff[0], shownMaxDiff_[0], 1);
    limit(A.MaxDiffF, edtMaxDiff[1], shownMaxDiff_[1], 1);
    limit(A.MaxDiffO2, edtMaxDiff[2], shownMaxDiff_[2], 1);
    limit(A.MaxT, edtMax[0], shownMax_[0], 10);
    limit(A.MaxF, edtMax[1], shownMax_[1], 60);
    limit(A.MaxO2, edtMax[2], shownMax_[2], 140);
    limit(A.MinT, edtMin[0], shownMin_[0], 0);
    limit(A.MinF, edtMin[1], shownMin_[1], 0);
    limit(A.MinO2, edtMin[2], shownMin_[2], 60);
    // A maximum depth that is typed but not a number takes the very large fallback 1e100.
    limit(A.MaxDepth, EdtMaxDepth, shownMaxDepth_, 1e100);
    limit(A.MinDepth, edtMinDepth, shownMinDepth_, 0.5);
    // Delays that are not whole numbers store 10 and 20 minutes.
    A.WarmMinutes = WholeNumber(edtWarnTm, 10);
    A.AlarmMinutes = WholeNumber(edtAlarmTm, 20);

    A.ActiveDiffT = cbRel[0];
    A.ActiveDiffF = cbRel[1];
    A.ActiveDiffO2 = cbRel[2];
    A.ActiveMinT = cbMin[0];
    A.ActiveMinF = cbMin[1];
    A.ActiveMinO2 = cbMin[2];
    A.ActiveMaxT = cbMax[0];
    A.ActiveMaxF = cbMax[1];
    A.ActiveMaxO2 = cbMax[2];
    A.DoSendSMS = cbSendSMS;
    A.DoSendMail = cbSendMail;
    A.DoSendAll = cbSendAll;
    return A;
}

bool TdlgAlertSetupLogic::OKBtnClick()
{
    if (!ReadOut)
        return false;
    // The switches are judged by what the edits hold now, not when the page last changed.
    PageControl1Change();
    // Typed runs after the switches were re-judged, so a switch unticked just above is stored
    // unticked.
    ReadOut->Alerts = Typed();
    // Writes the new parameters to the settings store.
    ReadOut->SaveAlertParameters();
    PageControl1Change();
    return true;
}

std::string TdlgAlertSetupLogic::BitBtn1Click()
{
    if (!ReadOut)
        return {};
    // What is typed, not yet stored: a test may come before OK.
    const TAlertParameters typed = Typed();
    std::string report;
    // Only the ticked ways are tried; with neither ticked the report is empty.
    if (cbSendSMS)
        report += ReadOut->SendSms(kTestAlertTitle, kTestAlertText, typed)
                      ? "The test SMS was sent.\n"
                      : "The test SMS was not confirmed by the modem.\n";
    if (cbSendMail)
        report += ReadOut->SendMail(kTestAlertTitle, kTestAlertText, typed)
                      ? "The test e-mail was accepted by the server.\n"
                      : "The test e-mail was not accepted.\n";
    return report;
}

} // namespace kvui
