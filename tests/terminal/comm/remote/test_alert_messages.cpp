// How alerts leave: SMS PDUs checked against published vectors and a
// reference script (fixtures/gsm_pdu.py), the whole AT dialogue against a
// simulated GSM modem on a pseudo-terminal (tests/sim/scripts/gsm_modem.sim),
// and e-mail through a loopback python3-aiosmtpd server.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "platform/memory_link.h"
#include "platform/serial.h"
#include "platform/trace.h"
#include "remote_fixture.h"
#include "sim/simulator.h"
#include "support/noisy_link.h"
#include "terminal/comm/remote/alerts/sms_pdu.h"

using namespace kvdata;
using namespace kvcomm;

using namespace remotetest;
using namespace remote;

namespace {

// The PDUs the reference script builds for a text.
std::vector<std::string> referencePdus(const std::string& number, const std::string& text)
{
    kvtest::TempDir dir("pdu");
    kvtest::writeFileBytes(dir / "text", text);
    const std::string cmd =
        std::string(Python) + " " + fixture("gsm_pdu.py") + " '" + number + "' '" + (dir / "text").string() + "'";
    std::vector<std::string> out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, p)) {
            std::string s = line;
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
                s.pop_back();
            out.push_back(s);
        }
        ::pclose(p);
    }
    return out;
}

} // namespace

TEST(SmsPdu, PublishedVectors)
{
    EXPECT_EQ(EncodePhoneNumber("+12345"), "05912143F5");
    EXPECT_EQ(EncodePhoneNumber("+4791234567"), "0A917419325476");  // even count: no filler
    EXPECT_EQ(PackGsm7Bit("hello"), "E8329BFD06");
    EXPECT_EQ(PackGsm7Bit("hellohello"), "E8329BFD4697D9EC37");
    EXPECT_EQ(BuildSmsPdus("+12345", "hello"), "010005912143F5000005E8329BFD06");
}

TEST(SmsPdu, EscapedAndReplacedCharactersCostWhatTheyShould)
{
    // "{" is the escape septet and its extension code, 1B 28; "µ" becomes "u",
    // "°" "deg"; a middle dot is sent as 10.
    EXPECT_EQ(GsmSeptets(ApplyGsmEscapes("{")), (std::vector<uint8_t>{0x1B, 0x28}));
    EXPECT_EQ(GsmSeptets(ApplyGsmEscapes("\xE2\x82\xAC|")), (std::vector<uint8_t>{0x1B, 0x65, 0x1B, 0x40}));
    EXPECT_EQ(ApplyGsmEscapes("3 \xC2\xB5g/l at 4\xC2\xB0"), "3 ug/l at 4deg");
    EXPECT_EQ(GsmSeptets("\xC2\xB7@#\xE6\xBC\xA2"), (std::vector<uint8_t>{0x10, 0x00, 0x23, 0x20}));
    for (const std::string text : {"{x}", "Kaia: Alarm!\r\nMax F (\xC2\xB5g/l) [ok] ~ 12\xC2\xB0 \xE2\x82\xAC"})
        EXPECT_EQ(std::vector<std::string>{BuildSmsPdus("+4791234567", text)}, referencePdus("+4791234567", text))
            << text;
}

TEST(SmsPdu, TextOver160SeptetsIsSentInConcatenatedParts)
{
    const std::string text(161, 'a');
    const auto pdus = BuildSmsPduList("+12345", text);
    ASSERT_EQ(pdus.size(), 2u);
    // SMS-SUBMIT with a header, the number, PID and DCS 00, the length, the header.
    EXPECT_EQ(pdus[0].substr(0, 32), "410005912143F50000A0050003030201");
    EXPECT_EQ(pdus[1].substr(0, 32), "410005912143F500000F050003030202");  // 8 + 7 septets
    EXPECT_EQ(pdus, referencePdus("+12345", text));
    // 159 characters and a brace: 161 septets, so two parts as well.
    EXPECT_EQ(BuildSmsPduList("+12345", std::string(159, 'a') + "{").size(), 2u);
    EXPECT_EQ(BuildSmsPduList("+12345", std::string(158, 'a') + "{").size(), 1u);
}

// ---- the modem dialogue ----------------------------------------------------------

namespace {

class SmsModem : public ::testing::Test {
protected:
    static constexpr int kPort = 7;
    kvsim::FastClockScope clock{10};
    kvsim::Simulator sim;
    TQrTCPread c;

    void start(const kvsim::Vars& vars = {})
    {
        sim.start("gsm_modem", kvsim::Setup{kvsim::Transport::Pty, "", vars});
        sim.mapTo(kPort);
        c.Alerts.SMSport = kPort;
        c.Alerts.SMSBaud = 9600;
        c.Alerts.SMSPIN = "1234";
        c.Alerts.SMSnumber = "+4791234567,12,+4798765432";
    }
    static std::string submit(const std::string& pdu)
    {
        return "AT+CMGS=" + std::to_string(pdu.size() / 2) + "\r" + "00" + pdu + "\x1A";
    }
};

const std::string Title = "Kaia: Alarm!";
const std::string Body = "Alarm: Max T (FTU) limit: 10.00. Meassured maximum: 12.50 FTU. \r\n";

} // namespace

TEST_F(SmsModem, PinNetworkAndEveryPartToEveryNumber)
{
    start();
    const std::string longText = Body + std::string(150, '-');  // over 160 septets with the title
    ASSERT_TRUE(c.SendSms(Title, longText));
    const auto first = referencePdus("+4791234567", Title + "\r\n" + longText);
    const auto second = referencePdus("+4798765432", Title + "\r\n" + longText);
    ASSERT_EQ(first.size(), 2u);
    // "12" is too short a number and is skipped.
    const std::string expected = "AT+CPIN?\rAT+CPIN=1234\rAT+CREG?\rAT+CREG?\rAT+CMGF=0\r" + submit(first[0]) +
                                 submit(first[1]) + submit(second[0]) + submit(second[1]);
    EXPECT_EQ(sim.received(), expected);
    EXPECT_EQ(sim.get("sent"), "4");
    EXPECT_FALSE(c.Modem->IsOpen());  // closed after the run
}

TEST_F(SmsModem, RefusedPinIsNotSentAgainUntilItIsChanged)
{
    start();
    c.Alerts.SMSPIN = "9999";
    EXPECT_FALSE(c.SendSms(Title, Body));
    EXPECT_EQ(sim.received(), "AT+CPIN?\rAT+CPIN=9999\r");
    EXPECT_FALSE(c.SendSms(Title, Body));
    EXPECT_EQ(sim.get("wrong"), "1");
    EXPECT_EQ(sim.received(), "AT+CPIN?\rAT+CPIN=9999\rAT+CPIN?\r");  // asked, but no PIN offered
    sim.clearReceived();
    c.Alerts.SMSPIN = "1234";
    EXPECT_TRUE(c.SendSms(Title, Body));
    EXPECT_EQ(sim.received().substr(0, 23), "AT+CPIN?\rAT+CPIN=1234\rA");
    EXPECT_EQ(sim.get("sent"), "2");
}

TEST_F(SmsModem, NoPromptNoPduAndAnUnconfirmedRunIsAFailure)
{
    start({{"locked", "0"}, {"prompt", "0"}});
    c.Alerts.SMSnumber = "+4791234567";
    EXPECT_FALSE(c.SendSms(Title, Body));
    const auto pdu = referencePdus("+4791234567", Title + "\r\n" + Body);
    ASSERT_EQ(pdu.size(), 1u);
    EXPECT_EQ(sim.received(), "AT+CPIN?\rAT+CREG?\rAT+CREG?\rAT+CMGF=0\rAT+CMGS=" +
                                  std::to_string(pdu[0].size() / 2) + "\r\x1B");
    EXPECT_EQ(sim.get("sent"), "0");
}

TEST_F(SmsModem, ModemOutsideItsHomeNetworkSendsNothing)
{
    start({{"locked", "0"}, {"roaming", "1"}});
    EXPECT_FALSE(c.SendSms(Title, Body));
    const std::string r = sim.received();
    EXPECT_EQ(r.find("AT+CMGS"), std::string::npos);
    EXPECT_EQ(r.substr(0, 18), "AT+CPIN?\rAT+CREG?\r");
    EXPECT_FALSE(c.Modem->IsOpen());
}

// A modem that echoes what it is sent (as modems do unless told ATE0) sends
// the PIN back; the link's trace of what it received keeps the PIN out.
TEST_F(SmsModem, PinEchoedByTheModemStaysOutOfTheTrace)
{
    std::string script = kvtest::readFileBytes(kvtest::sourceDir() / "tests/sim/scripts/gsm_modem.sim");
    const auto echo = script.find("echo off");
    ASSERT_NE(echo, std::string::npos);
    script.replace(echo, 8, "echo on");
    sim.startText(script, kvsim::Setup{kvsim::Transport::Pty, "", {}});
    sim.mapTo(kPort);
    c.Alerts.SMSport = kPort;
    c.Alerts.SMSBaud = 9600;
    c.Alerts.SMSPIN = "1234";
    c.Alerts.SMSnumber = "+4798765432";
    std::vector<std::string> traced;
    const int sink = platform::addTraceSink([&traced](const std::string& line) { traced.push_back(line); });
    const bool sent = c.SendSms(Title, Body);
    platform::removeTraceSink(sink);
    EXPECT_TRUE(sent);
    std::string all;
    for (const std::string& line : traced)
        all += line + "\n";
    EXPECT_NE(all.find("+CPIN: SIM PIN"), std::string::npos) << all;  // received text is traced before the PIN
    EXPECT_EQ(all.find("1234"), std::string::npos) << all;
    EXPECT_NE(sim.received().find("AT+CPIN=1234\r"), std::string::npos);
}

// The echo may come late, after the dialogue gave up on the PIN and closed
// the link: the next run reads it, and it stays out of the trace then too.
TEST(SmsModemLateEcho, PinEchoedAfterTheWaitStaysOutOfTheNextRunsTrace)
{
    platform::FakeWaiter clock;
    platform::setWaiter(&clock);
    auto line = platform::addMemoryLink("late-echo");
    platform::mapSerialPort(8, "mem:late-echo");
    std::vector<std::pair<int64_t, std::string>> due;
    line->setStep([&due](platform::MemoryLink& l, int64_t now) {
        const std::string got = l.peerTake();
        if (got == "AT+CPIN?\r")
            l.peerSend("\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n");
        else if (got.rfind("AT+CPIN=", 0) == 0)
            due.push_back({now + 21000, got + "\r\nOK\r\n"});  // as the next run opens the link
        for (auto it = due.begin(); it != due.end();)
            if (it->first <= now) {
                l.peerSend(it->second);
                it = due.erase(it);
            } else {
                ++it;
            }
    });
    std::vector<std::string> traced;
    const int sink = platform::addTraceSink([&traced](const std::string& l) { traced.push_back(l); });
    {
        TQrTCPread c;
        c.Alerts.SMSport = 8;
        c.Alerts.SMSBaud = 9600;
        c.Alerts.SMSPIN = "1234";
        c.Alerts.SMSnumber = "+4798765432";
        EXPECT_FALSE(c.SendSms(Title, Body));  // no answer to the PIN within 20 s
        EXPECT_FALSE(c.SendSms(Title, Body));  // the PIN is not offered again
    }
    platform::removeTraceSink(sink);
    line->setStep(nullptr);
    platform::mapSerialPort(8, "");
    platform::removeMemoryLink("late-echo");
    platform::setWaiter(nullptr);
    std::string all;
    for (const std::string& l : traced)
        all += l + "\n";
    EXPECT_NE(all.find("[19]"), std::string::npos) << all;  // the late echo and its OK were read
    EXPECT_EQ(all.find("1234"), std::string::npos) << all;
}

// ---- a noisy line to the modem -------------------------------------------------

// A relay (tests/support/noisy_link.h) between the alert sender and a
// simulated GSM modem that echoes what it receives, in memory on a fake
// clock, changes chosen hex digits of the PDU into other hex digits: the one
// that turns the number +4790012345 into +4790092345 (destination field
// 7409103254 into 7409903254). The modem's echo shows the change: the message
// is cancelled with ESC instead of Ctrl-Z and sent again whole; a message
// damaged at every attempt is reported not sent.
TEST(SmsModemNoisyLine, MessageEchoedOtherwiseThanSentIsCancelledAndSentAgain)
{
    constexpr int kNoisyPort = 9;
    const std::string number = "+4790012345";
    const auto pdu = referencePdus(number, Title + "\r\n" + Body);
    const auto other = referencePdus("+4790092345", Title + "\r\n" + Body);
    ASSERT_EQ(pdu.size(), 1u);
    ASSERT_EQ(other.size(), 1u);
    const std::string prompt = "AT+CMGS=" + std::to_string(pdu[0].size() / 2) + "\r";
    const std::string start = "AT+CPIN?\rAT+CREG?\rAT+CREG?\rAT+CMGF=0\r";
    const std::string cancelled = prompt + "00" + other[0] + "\x1B";
    const kvtest::NoisyRule hit{kvtest::ToInstrument, "0001000A917409", "9", 1};
    struct Case {
        const char* name;
        std::vector<kvtest::NoisyRule> noise;
        bool sent;
        std::string received;
    };
    for (const Case& c : {
             Case{"clean line", {}, true, start + prompt + "00" + pdu[0] + "\x1A"},
             Case{"number hit once", {hit}, true, start + cancelled + prompt + "00" + pdu[0] + "\x1A"},
             Case{"number hit at every attempt", {hit, hit, hit}, false, start + cancelled + cancelled + cancelled},
         }) {
        SCOPED_TRACE(c.name);
        platform::FakeWaiter clock;
        platform::setWaiter(&clock);
        {
            std::string script = kvtest::readFileBytes(kvtest::sourceDir() / "tests/sim/scripts/gsm_modem.sim");
            script.replace(script.find("echo off"), 8, "echo on");
            kvsim::Simulator sim;
            sim.startText(script, kvsim::Setup{kvsim::Transport::Memory, "", {{"locked", "0"}}});
            sim.mapTo(kNoisyPort);
            kvtest::NoisyRelay relay(kNoisyPort, c.noise);
            TQrTCPread read;
            read.Alerts.SMSport = kNoisyPort;
            read.Alerts.SMSBaud = 9600;
            read.Alerts.SMSnumber = number;
            EXPECT_EQ(read.SendSms(Title, Body), c.sent);
            EXPECT_EQ(sim.received(), c.received);
            EXPECT_EQ(sim.get("sent"), c.sent ? "1" : "0");
        }
        platform::setWaiter(nullptr);
    }
}

// What a modem echoes of the PDU depends on the modem: nothing (echo off),
// the characters as they came, or with line ends and a fresh prompt between
// them. Each form of a clean echo lets the message go, once.
TEST(SmsModemEchoForms, EveryFormOfACleanEchoSendsTheMessage)
{
    const std::string number = "+4790012345";
    const auto pdu = referencePdus(number, Title + "\r\n" + Body);
    ASSERT_EQ(pdu.size(), 1u);
    for (const std::string form : {"none", "as sent", "line ends"}) {
        SCOPED_TRACE(form);
        platform::FakeWaiter clock;
        platform::setWaiter(&clock);
        auto line = platform::addMemoryLink("echo-forms");
        platform::mapSerialPort(8, "mem:echo-forms");
        std::string command, received;
        bool inPdu = false;
        int confirmed = 0;
        line->setStep([&](platform::MemoryLink& l, int64_t) {
            for (const char c : l.peerTake()) {
                received += c;
                if (inPdu) {
                    if (c == '\x1A') {
                        inPdu = false;
                        l.peerSend("\r\n+CMGS: " + std::to_string(++confirmed) + "\r\n\r\nOK\r\n");
                    } else if (c == '\x1B') {
                        inPdu = false;
                    } else if (form == "as sent") {
                        l.peerSend(std::string(1, c));
                    } else if (form == "line ends") {
                        l.peerSend(std::string(1, c) + (received.size() % 16 == 0 ? "\r\n> " : ""));
                    }
                    continue;
                }
                if (c != '\r') {
                    command += c;
                    continue;
                }
                if (command == "AT+CPIN?")
                    l.peerSend("\r\n+CPIN: READY\r\n\r\nOK\r\n");
                else if (command == "AT+CREG?")
                    l.peerSend("\r\n+CREG: 0,1\r\n\r\nOK\r\n");
                else if (command.rfind("AT+CMGS=", 0) == 0) {
                    l.peerSend("\r\n> ");
                    inPdu = true;
                } else
                    l.peerSend("\r\nOK\r\n");
                command.clear();
            }
        });
        {
            TQrTCPread c;
            c.Alerts.SMSport = 8;
            c.Alerts.SMSBaud = 9600;
            c.Alerts.SMSnumber = number;
            EXPECT_TRUE(c.SendSms(Title, Body));
        }
        EXPECT_EQ(confirmed, 1);
        EXPECT_EQ(received, "AT+CPIN?\rAT+CREG?\rAT+CREG?\rAT+CMGF=0\rAT+CMGS=" + std::to_string(pdu[0].size() / 2) +
                                "\r00" + pdu[0] + "\x1A");
        line->setStep(nullptr);
        platform::mapSerialPort(8, "");
        platform::removeMemoryLink("echo-forms");
        platform::setWaiter(nullptr);
    }
}

// ---- e-mail ----// ---- e-mail ----------------------------------------------------------------------

namespace {

class AlertMail : public ::testing::Test {
protected:
    kvtest::TempDir dir{"alert-mail"};
    std::unique_ptr<kvtest::ScriptServer> server;
    TQrTCPread c;

    void start(bool tls = false)
    {
        std::vector<std::string> args = {fixture("smtp_server.py"), (dir / "mail").string()};
        if (tls)
            args.insert(args.end(), {fixture("smtp_test_cert.pem"), fixture("smtp_test_key.pem")});
        server = startScript(args);
        c.Alerts.MailServer = "127.0.0.1";
        c.Alerts.MailServerPort = server->port();
        c.Alerts.MailFrom = "KV500 alerts <alerts@kv.test>";
        c.Alerts.MailTo = "ops@kv.test, Duty <duty@kv.test>";
    }
    std::vector<std::string> received()
    {
        std::vector<std::string> out;
        std::ifstream f(dir / "mail");
        std::string line;
        while (std::getline(f, line))
            out.push_back(line);
        return out;
    }
    // Reads a field of the JSON line the server wrote, decoded by Python.
    std::string field(const std::string& line, const std::string& key)
    {
        kvtest::writeFileBytes(dir / "line.json", line);
        const std::string cmd = std::string(Python) + " -c \"import json,sys; sys.stdout.write(json.dumps(json.load(open('" +
                                (dir / "line.json").string() + "'))['" + key + "']))\"";
        std::string out;
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            char buf[4096];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
                out.append(buf, n);
            ::pclose(p);
        }
        return out;
    }
};

} // namespace

TEST_F(AlertMail, MailArrivesWithItsHeadersAndBodyOnTheUsersPort)
{
    start();
    const std::string text = "Alarm: Max F (\xC2\xB5g/l) limit: 60.00. Meassured maximum: 75.00 \xC2\xB5g/l. \r\n\r\n"
                             "One of the measurement values are outside the limit.";
    ASSERT_TRUE(c.SendMail("Kaia: Alarm!", text));
    const auto mails = received();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(field(mails[0], "mail_from"), "\"alerts@kv.test\"");
    EXPECT_EQ(field(mails[0], "rcpt_tos"), "[\"ops@kv.test\", \"duty@kv.test\"]");
    EXPECT_EQ(field(mails[0], "from"), "\"KV500 alerts <alerts@kv.test>\"");
    EXPECT_EQ(field(mails[0], "to"), "\"ops@kv.test, Duty <duty@kv.test>\"");
    EXPECT_EQ(field(mails[0], "subject"), "\"Kaia: Alarm!\"");
    EXPECT_EQ(field(mails[0], "body"),
              "\"Alarm: Max F (\\u00b5g/l) limit: 60.00. Meassured maximum: 75.00 \\u00b5g/l. \\r\\n\\r\\n"
              "One of the measurement values are outside the limit.\"");
}

TEST_F(AlertMail, NothingIsSentWithoutServerOrTextOrToAClosedPort)
{
    start();
    c.Alerts.MailServer.clear();
    EXPECT_FALSE(c.SendMail("Kaia: Alarm!", "text"));
    c.Alerts.MailServer = "127.0.0.1";
    EXPECT_FALSE(c.SendMail("Kaia: Alarm!", ""));
    c.Alerts.MailServerPort = 1;  // nobody listens
    EXPECT_FALSE(c.SendMail("Kaia: Alarm!", "text"));
    EXPECT_TRUE(received().empty());
}

TEST_F(AlertMail, ServerOfferingTlsGetsTlsAndAnUntrustedCertificateGetsNothing)
{
    start(true);
    EXPECT_FALSE(c.SendMail("Kaia: Alarm!", "text"));
    EXPECT_EQ(kvtest::readFileBytes(dir / "mail.log"), "STARTTLS\n");
    EXPECT_TRUE(received().empty());
}
