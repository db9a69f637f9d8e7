// SMS through a GSM modem on a serial port, in PDU mode. The dialogue waits
// through the process waiter, which keeps the window responsive, and ends at
// once when the program closes. The SIM PIN is never traced.
#include <algorithm>

#include "platform/clock.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "terminal/comm/remote/alerts/sms_pdu.h"
#include "terminal/comm/remote/tcp_auto_read.h"

using namespace kvdata;

namespace kvcomm {

using namespace remote;

namespace {

std::vector<std::string> splitNumbers(const std::string& list)
{
    std::vector<std::string> out;
    std::string cur;
    for (const char c : list + ",") {
        if (c == ',') {
            std::string t;
            for (const char k : cur)
                if (k != ' ' && k != '"')
                    t.push_back(k);
            if (!t.empty())
                out.push_back(t);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    return out;
}

// Closes the modem link when the SMS run ends, whichever way.
struct CloseModem {
    TQrObjComm& modem;
    ~CloseModem() { modem.Close(); }
};

// How often one message (or one part of a long one) is offered to the modem
// when its echo shows it arrived otherwise than sent.
constexpr int kSmsAttempts = 3;
// The modem's echo has ended once nothing more came for this long.
constexpr int kEchoQuietMs = 2000;

} // namespace

bool TQrTCPread::WritePduChecked(const std::string& Pdu)
{
    platform::Waiter& w = platform::waiter();
    std::string discard;
    Modem->ReadText(discard);  // the rest of the prompt
    Modem->WriteText(Pdu);
    // The echo as it comes back, without the line ends, blanks and prompts a
    // modem may put in it; a modem that does not echo sends nothing.
    std::string echo;
    const int64_t start = w.nowMs();
    int64_t last = start;
    bool whole = false;
    while (!ProgramClosing) {
        w.sleepMs(100);
        std::string got;
        if (Modem->ReadText(got) && !got.empty()) {
            for (const char c : got)
                if (c != '\r' && c != '\n' && c != ' ' && c != '>')
                    echo += platform::lowerAscii(c);
            last = w.nowMs();
        }
        if (whole)
            break;  // one slice more: what came after the message's end belongs to it too
        whole = echo.size() >= Pdu.size();
        const int64_t now = w.nowMs();
        if (!whole && (now - last >= kEchoQuietMs || now - start > 20000))
            break;
    }
    return echo.empty() || echo == platform::lowerAscii(Pdu);
}

int TQrTCPread::ModemDialogue(const std::string& Command, const std::string& Expected, const std::string& Alternative)
{
    platform::Waiter& w = platform::waiter();
    if (!Modem->IsOpen()) {
        const TAlertParameters& A = ModemSettings();
        Modem->SetPort(static_cast<uint8_t>(std::clamp(A.SMSport, 0, 255)));
        Modem->SetBaud(static_cast<uint32_t>(std::max(A.SMSBaud, 0)));
        Modem->Open();
        w.sleepMs(1000);
        if (!Modem->IsOpen())
            return 0;
    }
    std::string discard;
    Modem->ReadText(discard);
    Modem->WriteText(Command);
    if (Expected.empty())
        return 1;

    const std::string want = platform::lowerAscii(Expected), alt = platform::lowerAscii(Alternative);
    std::string buffer;
    const int64_t deadline = w.nowMs() + 20000;
    int result = 0;
    while (true) {
        w.sleepMs(100);
        std::string got;
        if (Modem->ReadText(got))
            buffer += platform::lowerAscii(got);
        if (ProgramClosing)
            return 0;
        if (buffer.find(want) != std::string::npos) {
            result = 1;
            break;
        }
        if (buffer.find(alt) != std::string::npos) {
            result = 2;
            break;
        }
        if (buffer.find("\nerror\r") != std::string::npos || w.nowMs() > deadline)
            break;
    }
    w.sleepMs(500);
    return result;
}

bool TQrTCPread::ModemCommand(const std::string& Command, const std::string& Expected)
{
    return ModemDialogue(Command, Expected, Expected) > 0;
}

bool TQrTCPread::SendSms(const std::string& Title, const std::string& Text)
{
    return SendSms(Title, Text, Alerts);
}

bool TQrTCPread::SendSms(const std::string& Title, const std::string& Text, const TAlertParameters& With)
{
    if (With.SMSport == 0)
        return false;
    // One SMS run at a time (the modem waits let the window, and so the test
    // alert button, work meanwhile).
    if (FModemBusy)
        return false;
    // A copy: the settings may change while the window works during the run.
    const TAlertParameters A = With;
    FModemBusy = true;
    FModemSettings = &A;
    struct Release {
        TQrTCPread& self;
        ~Release()
        {
            self.FModemBusy = false;
            self.FModemSettings = nullptr;
        }
    } release{*this};
    // A link left open on another port (a modem that did not answer) is
    // opened again on the port of this run.
    if (Modem->IsOpen() && Modem->Port() != static_cast<uint8_t>(std::clamp(A.SMSport, 0, 255)))
        Modem->Close();

    const std::string port = "COM" + std::to_string(A.SMSport);
    const int pin = ModemDialogue("AT+CPIN?\r", "+CPIN: READY", "+CPIN: SIM PIN");
    if (pin == 0) {
        platform::trace("SMS: the modem on " + port + " does not answer");
        return false;
    }
    CloseModem closer{*Modem};
    platform::Waiter& w = platform::waiter();
    if (pin == 2) {
        // A PIN the SIM refused once is not offered again: three wrong
        // attempts would lock the SIM.
        if (A.SMSPIN.empty() || (!RejectedPin.empty() && A.SMSPIN == RejectedPin)) {
            platform::trace("SMS: the SIM asks for its PIN, and the PIN in the alert settings is " +
                            std::string(A.SMSPIN.empty() ? "empty" : "the one it refused") +
                            "; no SMS is sent until the PIN is changed");
            return false;
        }
        // The modem echoes the PIN, late perhaps: from now on what it sends
        // stays out of the trace.
        Modem->WithholdReceivedText = true;
        if (!ModemCommand("AT+CPIN=" + A.SMSPIN + "\r", "ok")) {
            RejectedPin = A.SMSPIN;
            platform::trace("SMS: the SIM refused the PIN of the alert settings; it is not sent again until it "
                            "is changed");
            return false;
        }
        RejectedPin.clear();
        w.sleepMs(5000);
    }

    // The network: registered in the home network within 20 s.
    const int64_t until = w.nowMs() + 20000;
    while (!ProgramClosing && w.nowMs() < until) {
        if (ModemDialogue("AT+CREG?\r", "+creg: 0,2", "+creg: 0,1") == 2)
            break;
        w.sleepMs(1000);
    }
    if (ProgramClosing || !ModemCommand("AT+CREG?\r", "+creg: 0,1")) {
        platform::trace("SMS: the modem on " + port + " is not registered in its home network");
        return false;
    }

    ModemCommand("AT+CMGF=0\r", "ok");
    bool allSent = true;
    int sent = 0;
    for (const std::string& number : splitNumbers(A.SMSnumber)) {
        if (number.size() < 4)
            continue;
        for (const std::string& pdu : BuildSmsPduList(number, Title + "\r\n" + Text)) {
            // The PDU goes only after the modem's prompt; without it the
            // rest of this message is not sent. The modem echoes the PDU as
            // it arrived: one that differs from what was sent (damaged on its
            // way, perhaps into another number) is cancelled and sent again.
            bool confirmed = false, failed = false;
            for (int attempt = 1; attempt <= kSmsAttempts && !confirmed && !failed; ++attempt) {
                if (ProgramClosing)
                    return false;
                if (!ModemCommand("AT+CMGS=" + std::to_string(pdu.size() / 2) + "\r", ">")) {
                    Modem->WriteText("\x1B");  // leaves the message input, should the prompt come late
                    platform::trace("SMS: the modem gave no prompt for the message to " + number);
                    failed = true;
                } else if (const bool same = WritePduChecked("00" + pdu); ProgramClosing) {
                    Modem->WriteText("\x1B");  // the program closes: the message is not sent
                    return false;
                } else if (!same) {
                    Modem->WriteText("\x1B");  // cancels the message instead of sending it
                    platform::trace("SMS: the modem echoed the message to " + number +
                                    " otherwise than it was sent; the message was cancelled" +
                                    (attempt < kSmsAttempts ? " and is sent again" : ", and is not sent"));
                    w.sleepMs(500);
                } else if (!ModemCommand("\x1A", "+cmgs")) {
                    platform::trace("SMS: the modem did not confirm the message to " + number);
                    failed = true;
                } else {
                    confirmed = true;
                }
            }
            if (!confirmed) {
                allSent = false;
                break;
            }
            ++sent;
        }
    }
    return allSent && sent > 0;
}

} // namespace kvcomm
