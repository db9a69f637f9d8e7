// The alert settings dialog's logic: how the stored settings are shown, when
// the SMS and e-mail switches may be ticked, what OK stores, and the test
// alert sent with what is typed (to a simulated GSM modem on a
// pseudo-terminal) before anything is stored.
#include <gtest/gtest.h>

#include "platform/serial.h"
#include "platform/settings.h"
#include "sim/simulator.h"
#include "support/temp_dir.h"
#include "terminal/comm/remote/tcp_auto_read.h"
#include "terminal/ui/core/remote/alert_setup.h"

using namespace kvdata;
using namespace kvcomm;

using namespace kvui;

namespace {

// Each test gets a fresh temporary folder for a fake serial-port tree and a read-out c whose alert
// parameters hold known values. It also gets a dialog logic d whose ReadOut points at c, so
// FormShow fills the fields from c.Alerts and OKBtnClick writes them back there.
class AlertSetup : public ::testing::Test {
protected:
    kvtest::TempDir root{"alert-setup"};
    TQrTCPread c;
    TdlgAlertSetupLogic d;

    void SetUp() override
    {
        // The machine's ports are a fake tree with COM3 alone.
        platform::setSerialSysRoot(root.str());
        // The dialog builds its port list from this tree, so with COM3 alone mapped FormShow
        // offers exactly "Disabled" and "Com3".
        kvtest::writeFileBytes(root / "modem", "");
        platform::mapSerialPort(3, (root / "modem").string());
        // OK writes under this hive and key, which is why OkStoresTheSettingsWithTheirFallbacks
        // can reload the stored values through a second read-out pointed at the same place.
        c.IsAdmin = false;
        c.AlertRoot = platform::Hive::CurrentUser;
        c.AlertKeyPath = "\\Software\\QRX\\RaVezed\\AlertParameters";
        TAlertParameters& a = c.Alerts;
        a.SMSport = 3;
        a.SMSBaud = 19200;
        a.SMSPIN = "1234";
        a.SMSnumber = "+4791234567";
        a.MailServer = "mail.kv.test";
        a.MailFrom = "alerts@kv.test";
        a.MailTo = "ops@kv.test";
        a.MailServerPort = 587;
        a.MaxDiffT = 1.5;
        a.MaxT = 10;
        a.MinO2 = 60;
        a.MinDepth = 0.5;
        // 1e100 is the value the dialog shows as "All"; an "All" typed before OK stores 1e100
        // again.
        a.MaxDepth = 1e100;
        a.WarmMinutes = 10;
        a.AlarmMinutes = 20;
        // Both send switches start ticked, so the first test can check that usable settings leave
        // them ticked and enabled.
        a.DoSendSMS = a.DoSendMail = a.ActiveMaxT = true;
        d.FormCreate();
        // ReadOut is set after FormCreate; without it, as in the `none` dialog below, FormShow and
        // OKBtnClick return false.
        d.ReadOut = &c;
    }
    void TearDown() override
    {
        // Unmaps COM3 and points the serial root back at "/", so later tests do not see this
        // fixture's fake tree.
        platform::mapSerialPort(3, "");
        platform::setSerialSysRoot("/");
    }
};

} // namespace

TEST_F(AlertSetup, StoredSettingsAreShown)
{
    ASSERT_TRUE(d.FormShow());
    EXPECT_EQ(d.cbSMSPortItems, (std::vector<std::string>{"Disabled", "Com3"}));
    // Index 1 is "Com3", because index 0 is always the "Disabled" entry.
    EXPECT_EQ(d.cbSMSPort, 1);
    EXPECT_EQ(d.cbSMSSpeedItems[static_cast<std::size_t>(d.cbSMSSpeed)], "19200");
    EXPECT_EQ(d.edtMaxDiff[0], "1.50");
    EXPECT_EQ(d.edtMax[0], "10.00");
    EXPECT_EQ(d.edtMin[2], "60.00");
    EXPECT_EQ(d.edtMinDepth, "0.5");
    EXPECT_EQ(d.EdtMaxDepth, "All");
    EXPECT_EQ(d.edtWarnTm, "10");
    EXPECT_EQ(d.edtServerPort, "587");
    EXPECT_TRUE(d.cbMax[0]);
    EXPECT_TRUE(d.cbSendSMS && d.cbSendSMSEnabled);
    EXPECT_TRUE(d.cbSendMail && d.cbSendMailEnabled);

    // A depth limit shows with one decimal; a modem that is not plugged in
    // keeps its port in the list, so OK does not switch SMS off.
    c.Alerts.MaxDepth = 100;
    // Port 9 is not in the fake tree, yet FormShow still adds it to the list and selects it.
    c.Alerts.SMSport = 9;
    ASSERT_TRUE(d.FormShow());
    EXPECT_EQ(d.EdtMaxDepth, "100.0");
    EXPECT_EQ(d.cbSMSPortItems[static_cast<std::size_t>(d.cbSMSPort)], "Com9");

    // Without a ReadOut there is nothing to show or store.
    TdlgAlertSetupLogic none;
    none.FormCreate();
    EXPECT_FALSE(none.FormShow());
    EXPECT_FALSE(none.OKBtnClick());
}

TEST_F(AlertSetup, SendSwitchesOnlyWithUsableSettings)
{
    ASSERT_TRUE(d.FormShow());
    struct Sms {
        const char* numbers;
        int port;
        const char* pin;
        bool ok;
    };
    // An empty number list passes, and so does a list of numbers with spaces, a leading + and ';'
    // between them. "0", "-5" and "12a" fail, port index 0 ("Disabled") fails, and so does a PIN
    // that is not digits.
    for (const Sms& k : {Sms{"+47 91234567; 98765432", 1, "1234", true}, Sms{"", 1, "1234", true},
                         Sms{"0", 1, "1234", false}, Sms{"-5", 1, "1234", false}, Sms{"12a", 1, "1234", false},
                         Sms{"+4791234567", 0, "1234", false}, Sms{"+4791234567", 1, "pin", false}}) {
        d.edtNumber = k.numbers;
        d.cbSMSPort = k.port;
        d.edtPIN = k.pin;
        d.cbSendSMS = true;
        // The switches are judged only on a page change, so each case sets its fields and then
        // calls this.
        d.PageControl1Change();
        EXPECT_EQ(d.cbSendSMSEnabled, k.ok) << k.numbers << " " << k.port << " " << k.pin;
        EXPECT_EQ(d.cbSendSMS, k.ok);  // a disabled switch is unticked
    }
    struct Mail {
        const char *server, *sender, *recipients, *port;
        bool ok;
    };
    // A server needs a name before its first dot and must contain a dot, so ".kv.test" and
    // "mailhost" fail. The sender needs a part before '@', each recipient needs an '@', and the
    // port must be a nonzero number.
    for (const Mail& k : {Mail{"m.kv.test", "a@kv.test", "b@kv.test, c@kv.test", "25", true},
                          Mail{".kv.test", "a@kv.test", "b@kv.test", "25", false},
                          Mail{"mailhost", "a@kv.test", "b@kv.test", "25", false},
                          Mail{"m.kv.test", "@kv.test", "b@kv.test", "25", false},
                          Mail{"m.kv.test", "a@kv.test", "nobody", "25", false},
                          Mail{"m.kv.test", "a@kv.test", "b@kv.test", "smtp", false},
                          Mail{"m.kv.test", "a@kv.test", "b@kv.test", "0", false}}) {
        d.edtServer = k.server;
        d.edtSender = k.sender;
        d.edtRecipient = k.recipients;
        d.edtServerPort = k.port;
        d.cbSendMail = true;
        d.PageControl1Change();
        EXPECT_EQ(d.cbSendMailEnabled, k.ok) << k.server << " " << k.sender << " " << k.recipients << " " << k.port;
        EXPECT_EQ(d.cbSendMail, k.ok);
    }
}

TEST_F(AlertSetup, OkStoresTheSettingsWithTheirFallbacks)
{
    ASSERT_TRUE(d.FormShow());
    // Spaces are dropped and ';' becomes ',', giving "+4791234567,98765432".
    d.edtNumber = "+47 912 34 567; 98765432";
    d.edtRecipient = "ops@kv.test; duty@kv.test";
    d.edtServerPort = "2525";
    d.cbSMSSpeed = 3;  // 2400
    // "2,5" is read with a decimal comma as 2.5; "x" and "" give the fallback 1 for MaxDiffF and
    // MaxDiffO2.
    d.edtMaxDiff = {"2,5", "x", ""};
    // The empty fields fall back to 60 for MaxF and 140 for MaxO2, and the empty MinT below falls
    // back to 0.
    d.edtMax = {"12.25", "", ""};
    d.edtMin = {"", "", "55"};
    d.EdtMaxDepth = "All";
    d.edtMinDepth = "1,5";
    // "five" is no number, and WarmMinutes stays 10.
    d.edtWarnTm = "five";
    d.edtAlarmTm = "30";
    // The second switch alone ticks ActiveDiffF; ActiveDiffT is cleared.
    d.cbRel = {false, true, false};
    d.cbSendAll = true;
    ASSERT_TRUE(d.OKBtnClick());
    const TAlertParameters& a = c.Alerts;
    EXPECT_EQ(a.SMSport, 3);
    EXPECT_EQ(a.SMSBaud, 2400);
    EXPECT_EQ(a.SMSnumber, "+4791234567,98765432");
    EXPECT_EQ(a.MailTo, "ops@kv.test, duty@kv.test");
    EXPECT_EQ(a.MailServerPort, 2525);
    EXPECT_DOUBLE_EQ(a.MaxDiffT, 2.5);
    EXPECT_DOUBLE_EQ(a.MaxDiffF, 1);
    EXPECT_DOUBLE_EQ(a.MaxDiffO2, 1);
    EXPECT_DOUBLE_EQ(a.MaxT, 12.25);
    EXPECT_DOUBLE_EQ(a.MaxF, 60);
    EXPECT_DOUBLE_EQ(a.MaxO2, 140);
    EXPECT_DOUBLE_EQ(a.MinT, 0);
    EXPECT_DOUBLE_EQ(a.MinO2, 55);
    EXPECT_DOUBLE_EQ(a.MaxDepth, 1e100);
    EXPECT_DOUBLE_EQ(a.MinDepth, 1.5);
    EXPECT_EQ(a.WarmMinutes, 10);
    EXPECT_EQ(a.AlarmMinutes, 30);
    EXPECT_TRUE(a.ActiveDiffF && !a.ActiveDiffT && a.DoSendAll);
    EXPECT_TRUE(a.DoSendSMS && a.DoSendMail);

    // Written to the settings store.
    TQrTCPread again;
    again.IsAdmin = false;
    again.AlertRoot = platform::Hive::CurrentUser;
    again.AlertKeyPath = c.AlertKeyPath;
    again.LoadAlertParameters();
    EXPECT_EQ(again.Alerts.SMSnumber, "+4791234567,98765432");
    EXPECT_EQ(again.Alerts.MailServerPort, 2525);
    EXPECT_DOUBLE_EQ(again.Alerts.MaxDiffT, 2.5);

    // "Disabled" stores port 0.
    ASSERT_TRUE(d.FormShow());
    // Index 0 is "Disabled": the port is stored as 0 and DoSendSMS is cleared with it.
    d.cbSMSPort = 0;
    ASSERT_TRUE(d.OKBtnClick());
    EXPECT_EQ(c.Alerts.SMSport, 0);
    EXPECT_FALSE(c.Alerts.DoSendSMS);
}

TEST_F(AlertSetup, TestSmsGoesThroughTheTypedModemAndNumberBeforeOk)
{
    kvsim::FastClockScope clock{10};
    kvsim::Simulator sim;
    // Runs a simulated GSM modem on a pseudo-terminal and maps it as COM7.
    sim.start("gsm_modem", kvsim::Setup{kvsim::Transport::Pty, "", {}});
    sim.mapTo(7);
    ASSERT_TRUE(d.FormShow());
    // Typed, not stored: the modem on COM7 and another number.
    d.cbSMSPortItems.push_back("Com7");
    d.cbSMSPort = static_cast<int>(d.cbSMSPortItems.size()) - 1;
    d.cbSMSSpeed = 5;  // 9600
    d.edtNumber = "+47 98765432";
    d.cbSendSMS = true;
    d.cbSendMail = false;
    // BitBtn1Click returns the text of the message shown to the user.
    EXPECT_EQ(d.BitBtn1Click(), "The test SMS was sent.\n");
    EXPECT_EQ(sim.get("sent"), "1");
    // The destination of +4798765432: ten digits (0A), international (91),
    // the digits pairwise swapped.
    const std::string got = sim.received();
    EXPECT_NE(got.find("0A917489674523"), std::string::npos) << got;
    // The stored +4791234567 would appear as 0A, 91, then 47 91 23 45 67 swapped pair by pair into
    // 74 19 32 54 76.
    EXPECT_EQ(got.find("0A917419325476"), std::string::npos) << "the stored number is not used";
    // Nothing was stored.
    EXPECT_EQ(c.Alerts.SMSport, 3);
    EXPECT_EQ(c.Alerts.SMSnumber, "+4791234567");
    EXPECT_EQ(c.Alerts.SMSBaud, 19200);
    // Unmaps COM7, which the fixture's TearDown does not touch.
    platform::mapSerialPort(7, "");
}
