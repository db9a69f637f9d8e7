// Fuzz target of the SMS dialogue with a GSM modem: the modem's answers to
// the alert's AT commands are read for the PIN question, the network
// registration, the message prompt and the send confirmation. The modem is
// the far end of an in-memory serial line on a fake clock; it answers each
// command the program writes from the input. Two alerts are sent in a row
// (the second sees what the first left: a refused PIN, an open link).
//
// Input: a byte of settings (bit 0 a PIN "1234", else none; bit 1 the
// numbers from the input, else "+4791234567,12,+4798765432"; bits 2-3 the
// text: a short one, one of two parts, one of three parts, or from the
// input; bit 4 a good modem's SIM asks for its PIN), the numbers and the
// text as pieces when chosen, then one byte per
// command written: bits 0-3 the answer (OK, PIN ready, PIN asked, registered
// at home, searching, roaming, the prompt "> ", the send confirmation,
// ERROR, CMS ERROR, silence, ok in lower case, the program closing, CME
// ERROR, a piece of the input, or what a good modem answers), bit 4 the
// command echoed first, bits 5-7 the answer's delay in 300 ms steps (7: 25 s,
// after the program stopped waiting). When the input ends the modem answers
// as a good modem.
//
// Properties, from the commands the modem received and the answers it gave:
// the PIN is offered only after the modem asked for it (its answer to
// "AT+CPIN?" held "SIM PIN"), never empty, and a PIN whose answer held no OK
// is not offered again; nothing is sent before the modem said it is
// registered in its home network; every PDU follows an "AT+CMGS=" with its
// octet count whose answer held the prompt, is the next PDU of the alert to
// a number of the settings (numbers of fewer than four characters skipped,
// each number's parts in order) and is ended by Ctrl-Z, or cancelled with ESC
// only when the modem answered it with something other than its echo (line
// ends, blanks and prompts aside), and then offered again, each part at most
// three times; a missing prompt is
// left with ESC; a success means every part to every number was confirmed
// ("+CMGS" in the answer to its Ctrl-Z); once the program closes only ESC
// may follow; a run that got past the PIN closes the
// link; the PIN never appears in a trace.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/clock.h"
#include "platform/memory_link.h"
#include "platform/serial.h"
#include "platform/trace.h"
#include "terminal/comm/remote/alerts/sms_pdu.h"
#include "terminal/comm/remote/tcp_auto_read.h"

using namespace kvdata;
using namespace kvcomm;

namespace {

using kvfuzz::check;
using kvfuzz::fail;

constexpr int kPort = 7;
const std::string kTitle = "Kaia: Alarm!";

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool holds(const std::string& answer, const std::string& text) { return lower(answer).find(lower(text)) != std::string::npos; }

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// What the modem answered to a PDU, as its echo is compared: without line
// ends, blanks and prompts, in lower case.
std::string echoOf(const std::string& answer)
{
    std::string out;
    for (char c : answer)
        if (c != '\r' && c != '\n' && c != ' ' && c != '>')
            out += c;
    return lower(out);
}

// One command the modem received and everything it answered until the next.
struct Exchange {
    std::string command;
    std::string answer;
};

// The modem: splits what the program writes into commands ("AT...\r", a run
// of hex digits, Ctrl-Z, ESC), answers each from the script, and delivers
// answers when their time has come.
class Modem {
public:
    kvfuzz::Input* script = nullptr;
    bool pinAsked = false;  // what a good modem says to "AT+CPIN?"
    std::vector<Exchange> log;

    void step(platform::MemoryLink& link, int64_t now)
    {
        const std::string got = link.peerTake();
        for (char c : got) {
            // A PDU is a run of hex digits after "00"; commands end with CR;
            // Ctrl-Z and ESC stand alone.
            if (!pending_.empty() && pending_[0] == '0' && !isHex(c))
                finish(now);
            pending_ += c;
            if ((pending_[0] != '0' && c == '\r') || c == '\x1A' || c == '\x1B')
                finish(now);
        }
        if (!pending_.empty() && pending_[0] == '0')
            finish(now);  // a PDU is written whole
        for (auto it = due_.begin(); it != due_.end();) {
            if (it->first <= now) {
                deliver(link, it->second);
                it = due_.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    void deliver(platform::MemoryLink& link, const std::string& bytes)
    {
        if (bytes == "\x01closing") {
            ProgramClosing = true;
            return;
        }
        link.peerSend(bytes);
        if (!log.empty())
            log.back().answer += bytes;
    }

    void finish(int64_t now)
    {
        const std::string cmd = pending_;
        pending_.clear();
        log.push_back({cmd, ""});
        const bool scripted = script && !script->empty();
        const uint8_t b = scripted ? script->byte() : 0x0F;
        std::string answer;
        switch (b & 0x0F) {
        case 0: answer = "\r\nOK\r\n"; break;
        case 1: answer = "\r\n+CPIN: READY\r\n\r\nOK\r\n"; break;
        case 2: answer = "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n"; break;
        case 3: answer = "\r\n+CREG: 0,1\r\n\r\nOK\r\n"; break;
        case 4: answer = "\r\n+CREG: 0,2\r\n\r\nOK\r\n"; break;
        case 5: answer = "\r\n+CREG: 0,5\r\n\r\nOK\r\n"; break;
        case 6: answer = "\r\n> "; break;
        case 7: answer = "\r\n+CMGS: 17\r\n\r\nOK\r\n"; break;
        case 8: answer = "\r\nERROR\r\n"; break;
        case 9: answer = "\r\n+CMS ERROR: 500\r\n"; break;
        case 10: break;
        case 11: answer = "\r\nok\r\n"; break;
        case 12: answer = "\x01closing"; break;
        case 13: answer = "\r\n+CME ERROR: 16\r\n"; break;
        case 14: answer = script->piece(64); break;
        default: answer = good(cmd); break;
        }
        if (b & 0x10)
            answer = cmd + answer;
        const int delay = (b >> 5) == 7 ? 25000 : (b >> 5) * 300;
        if (!answer.empty())
            due_.push_back({now + delay, answer});
    }

    std::string good(const std::string& cmd) const
    {
        if (cmd == "AT+CPIN?\r")
            return pinAsked ? "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n" : "\r\n+CPIN: READY\r\n\r\nOK\r\n";
        if (cmd == "AT+CREG?\r")
            return "\r\n+CREG: 0,1\r\n\r\nOK\r\n";
        if (cmd.rfind("AT+CMGS=", 0) == 0)
            return "\r\n> ";
        if (cmd == "\x1A")
            return "\r\n+CMGS: 17\r\n\r\nOK\r\n";
        if (cmd.rfind("AT", 0) == 0)
            return "\r\nOK\r\n";
        return {};
    }

    std::string pending_;
    std::vector<std::pair<int64_t, std::string>> due_;
};

// The numbers of the settings as the dialogue sends to them: the comma list
// without blanks and quotes, those of fewer than four characters left out.
std::vector<std::string> numbersOf(const std::string& list)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : list + ",") {
        if (c == ',') {
            if (cur.size() >= 4)
                out.push_back(cur);
            cur.clear();
        } else if (c != ' ' && c != '"') {
            cur += c;
        }
    }
    return out;
}

struct Run {
    bool pinOffered = false, pinRefused = false;
};

// Checks one run's exchanges; `pin` is the PIN of the settings.
Run checkRun(const std::vector<Exchange>& log, bool result, const std::string& pin,
             const std::vector<std::string>& numbers, const std::string& text, bool closing, bool pinWasRefused)
{
    Run run;
    check(!log.empty() && log[0].command == "AT+CPIN?\r", "a run starts with the PIN question");
    std::size_t i = 1;
    const auto at = [&](std::size_t k) -> const Exchange* { return k < log.size() ? &log[k] : nullptr; };
    if (const Exchange* e = at(i); e && e->command.rfind("AT+CPIN=", 0) == 0) {
        check(holds(log[0].answer, "+CPIN: SIM PIN"), "the PIN is offered only when the SIM asks for it");
        check(e->command == "AT+CPIN=" + pin + "\r" && !pin.empty(), "the PIN offered is the settings' own");
        check(!pinWasRefused, "a refused PIN is not offered again");
        run.pinOffered = true;
        run.pinRefused = !holds(e->answer, "ok");
        ++i;
    }
    bool registered = false;
    while (const Exchange* e = at(i)) {
        if (e->command != "AT+CREG?\r")
            break;
        registered = holds(e->answer, "+creg: 0,1");
        ++i;
    }
    bool allConfirmed = true;
    int confirmed = 0;
    if (const Exchange* e = at(i); e) {
        check(registered, "nothing is sent before the modem is registered at home");
        check(e->command == "AT+CMGF=0\r", "PDU mode is chosen first");
        ++i;
    } else {
        allConfirmed = false;
    }
    // The PDUs, number by number.
    std::size_t n = 0, part = 0;
    int attempt = 0;
    std::vector<std::string> pdus = n < numbers.size() ? remote::BuildSmsPduList(numbers[0], kTitle + "\r\n" + text)
                                                       : std::vector<std::string>();
    while (const Exchange* e = at(i)) {
        if (closing && e->command == "\x1B") {
            ++i;
            continue;
        }
        check(e->command.rfind("AT+CMGS=", 0) == 0, "every message starts with AT+CMGS=");
        check(n < numbers.size(), "messages go only to the numbers of the settings");
        const std::string& pdu = pdus[part];
        check(e->command == "AT+CMGS=" + std::to_string(pdu.size() / 2) + "\r", "AT+CMGS= gives the PDU's octets");
        check(++attempt <= 3, "a message is offered to the modem at most three times");
        const bool prompted = holds(e->answer, ">");
        ++i;
        const Exchange* body = at(i);
        if (body && body->command == "00" + pdu) {
            check(prompted, "a PDU follows only the modem's prompt");
            const Exchange* end = at(i + 1);
            check(end && (end->command == "\x1A" || end->command == "\x1B"),
                  "a PDU is ended by Ctrl-Z or cancelled with ESC");
            i += 2;
            if (end->command == "\x1B") {
                const std::string echo = echoOf(body->answer);
                check(closing || (!echo.empty() && echo != lower(body->command)),
                      "a PDU is cancelled only when the modem answered it with something other than its echo");
                if (attempt < 3)
                    continue;  // the same part again
                allConfirmed = false;
            } else {
                const bool ok = holds(end->answer, "+cmgs");
                confirmed += ok;
                allConfirmed = allConfirmed && ok;
                if (ok) {
                    attempt = 0;
                    if (++part < pdus.size())
                        continue;
                }
            }
        } else {
            check(body && body->command == "\x1B", "a missing prompt is left with ESC");
            ++i;
            allConfirmed = false;
        }
        if (part < pdus.size())
            allConfirmed = false;  // the rest of this number's parts stays unsent
        part = 0;
        attempt = 0;
        if (++n < numbers.size())
            pdus = remote::BuildSmsPduList(numbers[n], kTitle + "\r\n" + text);
    }
    if (n < numbers.size() && at(1) && registered)
        allConfirmed = false;
    if (result)
        check(allConfirmed && confirmed > 0, "a success means every part to every number was confirmed");
    return run;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::home();
    static platform::FakeWaiter* clock = [] {
        auto* c = new platform::FakeWaiter;
        platform::setWaiter(c);
        return c;
    }();
    static std::shared_ptr<platform::MemoryLink> line = [] {
        auto l = platform::addMemoryLink("fuzz-gsm");
        platform::mapSerialPort(kPort, "mem:fuzz-gsm");
        return l;
    }();
    static TQrTCPread* reader = new TQrTCPread;
    static std::vector<std::string> traces;
    static const int sink = platform::addTraceSink([](const std::string& l) { traces.push_back(l); });
    (void)sink;
    (void)clock;

    kvfuzz::Input in(data, size);
    const uint8_t settings = in.byte();
    TQrTCPread& r = *reader;
    r.Modem->Close();
    r.RejectedPin.clear();
    ProgramClosing = false;
    r.Alerts.SMSport = kPort;
    r.Alerts.SMSBaud = 9600;
    r.Alerts.SMSPIN = settings & 1 ? "1234" : "";
    if (settings & 2) {
        std::string list;
        for (char c : in.piece(64))
            list += "0123456789+ ,\""[static_cast<unsigned char>(c) % 14];
        r.Alerts.SMSnumber = list;
    } else {
        r.Alerts.SMSnumber = "+4791234567,12,+4798765432";
    }
    std::string text;
    switch ((settings >> 2) & 3) {
    case 0: text = "Alarm: Max T (FTU) limit: 10.00. Meassured maximum: 12.50 FTU. \r\n"; break;
    case 1: text = std::string(200, '-'); break;
    case 2: text = std::string(300, '{'); break;
    default: text = in.piece(); break;
    }
    const std::vector<std::string> numbers = numbersOf(r.Alerts.SMSnumber);

    Modem modem;
    modem.script = &in;
    modem.pinAsked = settings & 0x10;
    line->setStep([&modem](platform::MemoryLink& l, int64_t now) { modem.step(l, now); });
    traces.clear();

    bool refused = false;
    for (int k = 0; k < 2; ++k) {
        modem.log.clear();
        ProgramClosing = false;
        const bool result = r.SendSms(kTitle, text);
        const bool closing = ProgramClosing;
        const Run run = checkRun(modem.log, result, r.Alerts.SMSPIN, numbers, text, closing, refused);
        if (modem.log.size() > 1 && !closing)
            check(!r.Modem->IsOpen(), "a run that got past the PIN closes the link");
        // A PIN left unanswered as the program closed counts as refused too.
        refused = run.pinOffered && (closing ? !r.RejectedPin.empty() : run.pinRefused);
    }
    line->setStep(nullptr);
    ProgramClosing = false;
    r.Modem->Close();
    // (The PIN in its command, as the modem echoes it.)
    for (const std::string& t : traces)
        if (!r.Alerts.SMSPIN.empty() && t.find("CPIN=" + r.Alerts.SMSPIN) != std::string::npos)
            fail("the PIN never appears in a trace", t);
    return 0;
}
