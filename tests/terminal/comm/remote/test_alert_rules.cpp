// The alert rules on a fake clock: the levels a broken limit passes through,
// the titles and texts of the warning and the alarms, the repeat interval,
// and the settings they are read from and written to.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <optional>

#include "platform/settings.h"
#include "remote_fixture.h"
#include "support/time_zone.h"
#include "terminal/comm/remote/alerts/alert_text.h"

using namespace kvdata;
using namespace kvcomm;

using namespace remotetest;
using namespace remote;

namespace {

struct Sent {
    std::string via, title, text;
};

class AlertRules : public ::testing::Test {
protected:
    kvtest::TempDir dir{"alert-rules"};
    Reader r{dir.str()};
    TDateTime t0 = at(2024, 5, 10, 10, 0);
    std::vector<Sent> sent;

    void SetUp() override
    {
        r.read.SmsChannel = [this](const std::string& t, const std::string& x) {
            sent.push_back({"sms", t, x});
            return true;
        };
        r.read.MailChannel = [this](const std::string& t, const std::string& x) {
            sent.push_back({"mail", t, x});
            return true;
        };
        TAlertParameters& a = r.read.Alerts;
        a.WarmMinutes = 10;
        a.AlarmMinutes = 20;
        a.DoSendSMS = true;
        a.DoSendMail = true;
        a.DoSendAll = false;
        a.MaxDiffT = a.MaxDiffF = a.MaxDiffO2 = 1;
        a.MaxT = 10;
        a.MaxF = 60;
        a.MaxO2 = 140;
        a.MinO2 = 60;
    }
    TCPlogStnArrRec& station(uint8_t type, uint8_t relation = kStandAlone)
    {
        auto& s = r.add(type, "Kaia", 0);
        s.StnRelation = relation;
        r.read.Current = static_cast<int32_t>(r.read.Stations.size()) - 1;
        return s;
    }
    void minute(double m) { r.now = t0 + m / 1440.0; }
    // What one check sent: the titles, in order, each once by SMS and once by mail.
    std::vector<std::string> titles()
    {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < sent.size(); i += 2) {
            EXPECT_EQ(sent[i].via, "sms");
            EXPECT_LT(i + 1, sent.size());
            if (i + 1 < sent.size()) {
                EXPECT_EQ(sent[i + 1].via, "mail");
                EXPECT_EQ(sent[i + 1].title, sent[i].title);
                EXPECT_EQ(sent[i + 1].text, sent[i].text);
            }
            out.push_back(sent[i].title);
        }
        return out;
    }
};

const std::string TurbidityAbove = "Alarm: Max T (FTU) limit: 10.00. Meassured maximum: 12.50 FTU. \r\n";

} // namespace

TEST_F(AlertRules, Q61LimitGoesFromAboveToWarningToRepeatedAlarms)
{
    r.read.Alerts.ActiveMaxT = true;
    auto& s = station(kTypeQ61);
    s.HiT = s.LoT = 12.5;
    struct Step {
        double minute;
        int level;
        const char* title;  // nullptr: nothing sent
        const char* summary;
    };
    for (const Step& step : {
             Step{0, 1, nullptr, nullptr},
             Step{5, 1, nullptr, nullptr},
             Step{11, 2, "Kaia: First warning.",
                  "One of the measurement values have been exceeding the limit for 11 minutes."},
             Step{15, 2, nullptr, nullptr},
             Step{21, 3, "Kaia: Alarm!", "One of the measurement values have been outside the limit for 21 minutes."},
             Step{25, 3, nullptr, nullptr},  // 4 minutes after the alarm: within the 10-minute repeat
             Step{32, 3, "Kaia: Alarm!", "One of the measurement values have been outside the limit for 32 minutes."},
         }) {
        SCOPED_TRACE(step.minute);
        sent.clear();
        minute(step.minute);
        EXPECT_EQ(r.read.CheckAbsoluteAlerts(true), step.level);
        if (!step.title) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        EXPECT_EQ(titles(), std::vector<std::string>{step.title});
        EXPECT_EQ(sent[0].text, TurbidityAbove + "\r\n" + step.summary);
    }
    EXPECT_DOUBLE_EQ(s.ExceedStart, t0);
    EXPECT_DOUBLE_EQ(s.LastAlarm, t0 + 32 / 1440.0);

    // Back within the limit: quiet at once, and a new excess starts over.
    s.HiT = s.LoT = 5;
    minute(33);
    EXPECT_EQ(r.read.CheckAbsoluteAlerts(true), 0);
    EXPECT_EQ(s.ExceedStart, 0);
    EXPECT_EQ(s.WarnSent, 0);
    EXPECT_EQ(s.LastAlarm, 0);
    s.HiT = s.LoT = 12.5;
    minute(34);
    EXPECT_EQ(r.read.CheckAbsoluteAlerts(true), 1);
}

// A rule broken a quarter of an hour before a summer-time change, on the
// machine's clock in Norway (the time zone set for this process): the
// warning comes after 10 real minutes and the alarm after 30, and their
// texts count real minutes, while the local wall clock goes back an hour at
// 03:00 on 27 October 2024 and forward an hour at 02:00 on 31 March 2024.
// The rule is checked at its start and then once a minute, 20 s past.
TEST_F(AlertRules, DelaysAreRealMinutesThroughTheSummerTimeChanges)
{
    kvtest::TimeZoneFor norway("Europe/Oslo");
    TAlertParameters& a = r.read.Alerts;
    a.ActiveMaxT = true;
    a.WarmMinutes = 10;
    a.AlarmMinutes = 30;
    auto& s = station(kTypeQ61);
    s.HiT = s.LoT = 12.5;
    std::time_t clock = 0;  // the machine's clock, seconds since 1970 in UTC
    r.read.Now = [&clock] {
        std::tm tm{};
        localtime_r(&clock, &tm);
        return at(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    };
    r.read.NowUtc = [&clock] { return 25569.0 + static_cast<double>(clock) / 86400; };
    struct Change {
        const char* what;
        std::time_t start;           // 00:45 UTC
        const char* wallAtQuarter;   // the wall clock 15 minutes later
    };
    for (const Change& c : {Change{"autumn", 1729989900, "2024-10-27 02:00:00"},
                            Change{"spring", 1711845900, "2024-03-31 03:00:00"}}) {
        SCOPED_TRACE(c.what);
        s.ExceedStart = s.WarnSent = s.LastAlarm = 0;
        sent.clear();
        clock = c.start + 15 * 60;
        ASSERT_EQ(stamp(r.read.Now()), c.wallAtQuarter) << "the time zone's rules are not there";
        clock = c.start;
        std::string levels(1, static_cast<char>('0' + r.read.CheckAbsoluteAlerts(true)));
        std::vector<std::pair<int, std::string>> messages;  // minute, title and text
        for (int m = 0; m <= 40; ++m) {
            clock = c.start + m * 60 + 20;
            levels += static_cast<char>('0' + r.read.CheckAbsoluteAlerts(true));
            for (std::size_t i = 0; i < sent.size(); i += 2)
                messages.emplace_back(m, sent[i].title + "\n" + sent[i].text);
            sent.clear();
        }
        EXPECT_EQ(levels, std::string(11, '1') + std::string(20, '2') + std::string(11, '3'));
        const std::vector<std::pair<int, std::string>> want = {
            {10, "Kaia: First warning.\n" + TurbidityAbove +
                     "\r\nOne of the measurement values have been exceeding the limit for 10 minutes."},
            {30, "Kaia: Alarm!\n" + TurbidityAbove +
                     "\r\nOne of the measurement values have been outside the limit for 30 minutes."},
        };
        EXPECT_EQ(messages, want);
    }
}

TEST_F(AlertRules, WithoutSendTheTimingRunsButNothingIsSent)
{
    r.read.Alerts.ActiveMinO2 = true;
    auto& s = station(kTypeQ61);
    s.HiO2 = s.LoO2 = 40;
    for (const auto& [m, level] : std::vector<std::pair<double, int>>{{0, 1}, {11, 2}, {21, 3}, {32, 3}}) {
        minute(m);
        EXPECT_EQ(r.read.CheckAbsoluteAlerts(false), level) << m;
    }
    EXPECT_TRUE(sent.empty());
}

TEST_F(AlertRules, MessageLinesAndSummaryFollowTheValuesBeyondTheirLimits)
{
    TAlertParameters& a = r.read.Alerts;
    a.ActiveMaxT = a.ActiveMinF = a.ActiveMaxO2 = true;
    a.WarmMinutes = 0;
    auto& s = station(kTypeQ61);
    struct Case {
        bool sendAll;
        double hiT, loF, hiO2;
        std::string text;
    };
    for (const Case& c : {
             // only turbidity beyond: its line, the one-value summary
             Case{false, 12.5, 5, 100, TurbidityAbove + "\r\n" +
                                          "One of the measurement values have been exceeding the limit for 1 minutes."},
             // two beyond: both lines, the several-values summary
             Case{false, 12.5, -0.5, 100,
                  TurbidityAbove + "Alarm: Min F (\xC2\xB5g/l) limit: 0.00. Meassured minimum: -0.50 \xC2\xB5g/l. \r\n" +
                      "\r\nSeveral measurement values have been exceeding the limits for 1 minutes."},
             // all values: the others as information, still one value beyond
             Case{true, 12.5, 5, 100,
                  TurbidityAbove + "Info: Min F (\xC2\xB5g/l) limit: 0.00. Meassured minimum: 5.00 \xC2\xB5g/l. \r\n" +
                      "Info: Max Ox % limit: 140.00. Meassured maximum: 100.00 %. \r\n" +
                      "\r\nOne of the measurement values have been exceeding the limit for 1 minutes."},
         }) {
        a.DoSendAll = c.sendAll;
        s.HiT = s.LoT = c.hiT;
        s.HiF = s.LoF = c.loF;
        s.HiO2 = s.LoO2 = c.hiO2;
        s.ExceedStart = s.WarnSent = s.LastAlarm = 0;
        sent.clear();
        minute(0);
        ASSERT_EQ(r.read.CheckAbsoluteAlerts(true), 1);
        minute(1);
        ASSERT_EQ(r.read.CheckAbsoluteAlerts(true), 2);
        ASSERT_EQ(titles(), std::vector<std::string>{"Kaia: First warning."});
        EXPECT_EQ(sent[0].text, c.text);
    }
}

TEST_F(AlertRules, MissingValuesNeverBreakALimit)
{
    TAlertParameters& a = r.read.Alerts;
    a.ActiveMaxT = a.ActiveMinT = a.ActiveMinF = a.ActiveMinO2 = a.ActiveMaxO2 = true;
    a.ActiveDiffT = true;
    auto& s = station(kTypeQ61, kSlave);
    s.LoT = -999;   // an unreadable value
    s.HiT = 3;
    // nothing read for F and O2: the extremes keep their start values
    EXPECT_EQ(r.read.CheckAbsoluteAlerts(true), 0);
    r.read.RefT = -999;  // the reference had no turbidity
    EXPECT_EQ(r.read.CheckRelativeAlerts(), 0);
    EXPECT_TRUE(sent.empty());
}

TEST_F(AlertRules, SlaveComparedWithTheReference)
{
    TAlertParameters& a = r.read.Alerts;
    a.ActiveDiffT = a.ActiveDiffF = true;
    auto& s = station(kTypeQ61, kSlave);
    r.read.RefT = 2;
    r.read.RefF = 1;
    s.HiF = 1.5;  // above the reference, within the allowed difference
    for (const auto& [hiT, level] : std::vector<std::pair<double, int>>{{2.9, 0}, {4, 1}}) {
        s.HiT = hiT;
        minute(0);
        EXPECT_EQ(r.read.CheckRelativeAlerts(), level) << hiT;
    }
    minute(11);
    EXPECT_EQ(r.read.CheckRelativeAlerts(), 2);
    minute(21);
    EXPECT_EQ(r.read.CheckRelativeAlerts(), 3);
    ASSERT_EQ(titles(), (std::vector<std::string>{"Kaia: First warning.", "Kaia: Alarm!"}));
    const std::string line = "Alarm: Ref T (FTU): 2.00 FTU. Value: 4.00 FTU. \r\n";
    EXPECT_EQ(sent[0].text, line + "\r\nOne of the measurement values have been exceeding the limit for 11 minutes.");
    // the alarms of the relative rule keep the "exceeding" summary
    EXPECT_EQ(sent[2].text, line + "\r\nOne of the measurement values have been exceeding the limit for 21 minutes.");
}

TEST_F(AlertRules, Ktr9ProfileAlarmsAtOnceAndRepeatsOnlyAfterTheInterval)
{
    r.read.Alerts.ActiveMaxF = true;
    auto& s = station(kTypeKtr9);
    s.HiF = s.LoF = 75;
    const std::string line = "Alarm: Max F (\xC2\xB5g/l) limit: 60.00. Meassured maximum: 75.00 \xC2\xB5g/l. \r\n\r\n";
    minute(0);
    EXPECT_EQ(r.read.CheckAbsoluteAlerts(true), 3);
    ASSERT_EQ(titles(), std::vector<std::string>{"Kaia: Alarm!"});
    EXPECT_EQ(sent[0].text, line + "One of the measurement values are outside the limit.");
    sent.clear();
    minute(5);  // within the 10-minute repeat interval
    EXPECT_EQ(r.read.CheckAbsoluteAlerts(true), 3);
    EXPECT_TRUE(sent.empty());
    minute(20);
    EXPECT_EQ(r.read.CheckAbsoluteAlerts(true), 3);
    ASSERT_EQ(titles(), std::vector<std::string>{"Kaia: Alarm!"});
    EXPECT_EQ(sent[0].text, line + "One of the measurement values have been outside the limit for 20 minutes.");
    // an unchanged profile read again (Send off) keeps quiet
    sent.clear();
    minute(40);
    EXPECT_EQ(r.read.CheckAbsoluteAlerts(false), 3);
    EXPECT_TRUE(sent.empty());
}

// Delays at the ends of what the settings hold: an alarm delay far below
// the warning delay gives a repeat interval (alarm less warning delay) below
// zero, so a KTR9 alarm goes out at every read; it never wraps round into a
// positive interval that would keep every alarm back.
TEST_F(AlertRules, AlarmDelayFarBelowTheWarningDelayRepeatsAtEveryRead)
{
    r.read.Alerts.ActiveMaxF = true;
    r.read.Alerts.WarmMinutes = 10;
    r.read.Alerts.AlarmMinutes = -2147483647 - 1;
    auto& s = station(kTypeKtr9);
    s.HiF = s.LoF = 75;
    for (double m : {0.0, 1.0, 2.0}) {
        minute(m);
        EXPECT_EQ(r.read.CheckAbsoluteAlerts(true), 3) << m;
    }
    EXPECT_EQ(titles(), (std::vector<std::string>{"Kaia: Alarm!", "Kaia: Alarm!", "Kaia: Alarm!"}));
}

// ---- settings ------------------------------------------------------------------

namespace {

class AlertSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const auto h : {platform::Hive::CurrentUser, platform::Hive::LocalMachine}) {
            platform::Registry reg(h);
            reg.deleteKey("\\Software\\QRX\\RaVezed\\AlertParameters");
            reg.flush();
        }
    }
    static TQrTCPread& user(TQrTCPread& c)
    {
        c.IsAdmin = false;
        c.AlertRoot = platform::Hive::CurrentUser;
        c.AlertKeyPath = "\\Software\\QRX\\RaVezed\\AlertParameters";
        return c;
    }
};

} // namespace

TEST_F(AlertSettings, SavedSettingsLoadAgainAndTheFileIsTheOwnersOnly)
{
    TQrTCPread a;
    user(a);
    TAlertParameters& p = a.Alerts;
    p.SMSport = 3;
    p.SMSBaud = 19200;
    p.SMSPIN = "4321";
    p.SMSnumber = "+4791234567,+4798765432";
    p.MailFrom = "kv@example.org";
    p.MailTo = "a@example.org,b@example.org";
    p.MailServer = "mail.example.org";
    p.MailServerPort = 587;
    p.MaxDiffT = 1.5;
    p.MaxO2 = 130.25;
    p.MaxDepth = 1e100;
    p.MinDepth = 2;
    p.WarmMinutes = 7;
    p.AlarmMinutes = 31;
    p.DoSendSMS = p.ActiveMinO2 = p.ActiveDiffF = true;
    a.SaveAlertParameters();

    TQrTCPread b;
    user(b);
    b.LoadAlertParameters();
    const TAlertParameters& q = b.Alerts;
    EXPECT_EQ(q.SMSport, 3);
    EXPECT_EQ(q.SMSBaud, 19200);
    EXPECT_EQ(q.SMSPIN, "4321");
    EXPECT_EQ(q.SMSnumber, p.SMSnumber);
    EXPECT_EQ(q.MailFrom, p.MailFrom);
    EXPECT_EQ(q.MailTo, p.MailTo);
    EXPECT_EQ(q.MailServer, p.MailServer);
    EXPECT_EQ(q.MailServerPort, 587);
    EXPECT_DOUBLE_EQ(q.MaxDiffT, 1.5);
    EXPECT_DOUBLE_EQ(q.MaxO2, 130.25);
    EXPECT_DOUBLE_EQ(q.MaxDepth, 1e100);
    EXPECT_DOUBLE_EQ(q.MinDepth, 2);
    EXPECT_EQ(q.WarmMinutes, 7);
    EXPECT_EQ(q.AlarmMinutes, 31);
    EXPECT_TRUE(q.DoSendSMS && q.ActiveMinO2 && q.ActiveDiffF);
    EXPECT_FALSE(q.DoSendMail || q.DoSendAll || q.ActiveDiffT || q.ActiveMaxT);

    struct stat st {};
    ASSERT_EQ(::stat(platform::settingsFilePath(platform::Hive::CurrentUser).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AlertSettings, ValuesMissingFromAnExistingKeyTakeTheirDefaultsAndOlderNamesAreRead)
{
    {
        platform::Registry reg(platform::Hive::CurrentUser);
        ASSERT_TRUE(reg.openKey("\\Software\\QRX\\RaVezed\\AlertParameters", true));
        reg.writeString("SMSSIM", "1234");   // the older name of the PIN
        reg.writeString("MaxDiff", "2,5");   // the older name of MaxDiffT, as text
        reg.flush();
    }
    TQrTCPread c;
    user(c);
    // No key at all: the component's own start values stay.
    {
        TQrTCPread none;
        none.IsAdmin = false;
        none.AlertRoot = platform::Hive::CurrentUser;
        none.AlertKeyPath = "\\Software\\QRX\\RaVezed\\NoSuchKey";
        none.LoadAlertParameters();
        EXPECT_EQ(none.Alerts.SMSport, 0);
        EXPECT_EQ(none.Alerts.WarmMinutes, 0);
        EXPECT_FALSE(none.Alerts.DoSendAll);
    }
    c.LoadAlertParameters();
    const TAlertParameters& q = c.Alerts;
    EXPECT_EQ(q.SMSPIN, "1234");
    EXPECT_DOUBLE_EQ(q.MaxDiffT, 2.5);
    EXPECT_EQ(q.SMSport, 1);
    EXPECT_EQ(q.SMSBaud, 9600);
    EXPECT_EQ(q.MailServerPort, 25);
    EXPECT_EQ(q.WarmMinutes, 10);
    EXPECT_EQ(q.AlarmMinutes, 20);
    EXPECT_TRUE(q.DoSendAll);
    EXPECT_TRUE(q.ActiveDiffT);
    EXPECT_FALSE(q.ActiveDiffF);
    EXPECT_DOUBLE_EQ(q.MaxT, 10);
    EXPECT_DOUBLE_EQ(q.MaxF, 60);
    EXPECT_DOUBLE_EQ(q.MaxO2, 140);
    EXPECT_DOUBLE_EQ(q.MinO2, 60);
    EXPECT_DOUBLE_EQ(q.MinDepth, 0.5);
    EXPECT_DOUBLE_EQ(q.MaxDepth, 1e100);
}

TEST_F(AlertSettings, AnAdministratorWithoutMachineSettingsTakesTheUsersAndKeepsThemForTheMachine)
{
    TQrTCPread u;
    user(u);
    u.Alerts.SMSnumber = "+4791234567";
    u.Alerts.WarmMinutes = 15;
    u.SaveAlertParameters();

    TQrTCPread admin;
    admin.IsAdmin = true;
    admin.AlertRoot = platform::Hive::LocalMachine;
    admin.AlertKeyPath = "\\Software\\QRX\\RaVezed\\AlertParameters";
    admin.LoadAlertParameters();
    EXPECT_EQ(admin.Alerts.SMSnumber, "+4791234567");
    platform::Registry machine(platform::Hive::LocalMachine);
    ASSERT_TRUE(machine.openKeyReadOnly("\\Software\\QRX\\RaVezed\\AlertParameters"));
    EXPECT_EQ(machine.readString("SMSnumber").value_or(""), "+4791234567");
    EXPECT_EQ(machine.readInteger("WarmMinutes").value_or(0), 15);
    EXPECT_EQ(machine.readInteger("Admin").value_or(0), 1);
}

// A KTR9 profile that goes below the surface, checked against a turbidity
// maximum: a maximum depth the alert settings show as "All" (none stored yet,
// so the component's own start value; an older stored 0; 1e100) takes every
// line from the minimum depth down, so the turbidity of 12.5 at 8 dbar raises
// the alarm. A real maximum depth of 5 dbar still leaves that line out.
TEST_F(AlertSettings, AMaximumDepthShownAsAllTakesTheWholeProfile)
{
    struct Case {
        const char* what;
        std::optional<double> storedMaxDepth;  // none: no alert settings stored at all
        double hiT;
        int32_t level;
    };
    const Case cases[] = {
        {"no alert settings stored", std::nullopt, 12.5, 3},
        {"an older stored 0", 0.0, 12.5, 3},
        {"no limit stored", 1e100, 12.5, 3},
        {"a limit of 5 dbar", 5.0, 4.0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.storedMaxDepth) {
            platform::Registry reg(platform::Hive::CurrentUser);
            ASSERT_TRUE(reg.openKey("\\Software\\QRX\\RaVezed\\AlertParameters", true));
            reg.writeFloat("MaxDepth", *c.storedMaxDepth);
            reg.writeFloat("MinDepth", 0.5);
            reg.flush();
        }
        kvtest::TempDir dir{"alert-depth"};
        Reader r{dir.str()};
        user(r.read).LoadAlertParameters();
        // The turbidity maximum switched on, as the alert settings do.
        r.read.Alerts.ActiveMaxT = true;
        r.read.Alerts.MaxT = 10;
        auto& s = r.add(kTypeKtr9, "Deep", 80);
        r.read.Current = 0;
        s.FileStamp = "20240510_103000";
        s.PageStep = 2;
        s.ProfileNo = 7;
        r.read.Reply = "HTTP/1.0 200 OK\r\n\r\n#KTR9 dump\r\n"
                       "N0001 P1.00 T14.900 OT2.00\r\n"
                       "N0002 P3.00 T14.800 OT4.00\r\n"
                       "N0003 P8.00 T14.100 OT12.50\r\n";
        ASSERT_EQ(r.read.ParseKtr9Page(), 1) << c.what;
        EXPECT_DOUBLE_EQ(s.HiT, c.hiT) << c.what;
        EXPECT_DOUBLE_EQ(s.LoT, 2.0) << c.what;
        EXPECT_EQ(r.read.CheckAbsoluteAlerts(false), c.level) << c.what;
    }
}
