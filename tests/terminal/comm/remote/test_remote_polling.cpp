// The one-second poll against a loopback web server that plays the stations
// (fixtures/station_http_server.py), on a fake clock: which pages are asked
// for, what a read ends with, when the station is due again, the alert a page
// raises in every line-end form, and a read that fills the disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/net.h"
#include "remote_fixture.h"
#include "support/line_ends.h"

using namespace kvdata;
using namespace kvcomm;

namespace fs = std::filesystem;
using namespace remotetest;
using namespace remote;

namespace {

const std::string NoData = "<html><body>No data</body></html>\r\n";

class Polling : public ::testing::Test {
protected:
    kvtest::TempDir dir{"remote-poll"};
    fs::path www = dir / "www";
    fs::path data = dir / "data";
    std::unique_ptr<kvtest::ScriptServer> server;

    void SetUp() override
    {
        fs::create_directories(www / "cgi-bin");
        fs::create_directories(data);
    }
    void start(const std::string& user = "", const std::string& password = "")
    {
        std::vector<std::string> args = {fixture("station_http_server.py"), www.string(), (dir / "log").string()};
        if (!user.empty())
            args.insert(args.end(), {user, password});
        server = startScript(args);
    }
    void page(const std::string& path, const std::string& body, int status = 0)
    {
        kvtest::writeFileBytes(www / path, body);
        fs::remove(www / (path + ".status"));
        if (status)
            kvtest::writeFileBytes(www / (path + ".status"), std::to_string(status));
    }
    // The requests the server saw, in order, since the last call.
    std::vector<std::string> requests() { return takeRequests(dir / "log"); }
    std::string loggedAuth()
    {
        std::ifstream f(dir / "log");
        std::string line;
        std::getline(f, line);
        return line.substr(line.find('\t') + 1);
    }
};

const std::vector<std::string> Q61Pages = {"/data.htm", "/dcsdata.htm", "/OX1data.htm", "/OX2data.htm"};

} // namespace

TEST_F(Polling, Q61PageResultsDecideTheOutcomeAndTheNextRead)
{
    start("admin", "s3cret");
    const std::string cts = "#Q61 Kaia\r\n#Date - Time - Turb - Fluor\r\n2024-05-10 10:20:00 3.4 1.2\r\n"
                            "2024-05-10 10:10:00 3.1 1.0\r\n";
    struct Case {
        std::vector<std::string> bodies;  // data, dcsdata, OX1data, OX2data
        std::vector<int> statuses;
        int32_t status;
        uint32_t lamp;
        const char* next;
    };
    for (const Case& c : {
             // 1, 4, 4, 4: OK; a 10-minute span with automatic interval: due 8 minutes later
             Case{{cts, NoData, NoData, NoData}, {0, 0, 0, 0}, rsOK, kLampGood, "2024-05-10 10:38:00"},
             // 4, 4, 4, 4: NoData, retried after 5 minutes
             Case{{NoData, NoData, NoData, NoData}, {0, 0, 0, 0}, rsNoData, kLampFailed, "2024-05-10 10:35:00"},
             // 1, 3, 1, 1: AuthErr
             Case{{cts, NoData, cts, cts}, {0, 401, 0, 0}, rsAuthErr, kLampFailed, "2024-05-10 10:35:00"},
         }) {
        for (int i = 0; i < 4; ++i)
            page(Q61Pages[i].substr(1), c.bodies[i], c.statuses[i]);
        Reader r(data.string());
        auto& s = r.add(kTypeQ61, "Kaia", server->port());
        s.StnUser = "admin";
        s.StnPassword = "s3cret";
        r.readOnce();
        const auto& done = r.read.Stations[0];
        EXPECT_EQ(done.ReadStatus, c.status) << StatusText(done.ReadStatus);
        EXPECT_EQ(r.lamp, c.lamp);
        EXPECT_EQ(r.label, "Kaia");
        EXPECT_EQ(stamp(done.StnNextRead), c.next);
        EXPECT_EQ(stamp(done.StnLastRead), "2024-05-10 10:30:00");
        EXPECT_EQ(done.StnReportedInterval, c.status == rsOK ? 10 : 0);
        EXPECT_EQ(r.polled, 1);
        EXPECT_EQ(r.broadcasts, 1);  // the station file was saved
        EXPECT_TRUE(fs::exists(data / "KV500TCPdb.DBS"));
        EXPECT_EQ(loggedAuth(), "Basic YWRtaW46czNjcmV0");
        EXPECT_EQ(requests(), Q61Pages);
    }
}

TEST_F(Polling, Q61StationIsReadAgainWhenDueAndStoresOnlyNewLines)
{
    start();
    page("data.htm", "#Date - Time - Turb\r\n2024-05-10 10:28:00 3.4\r\n2024-05-10 10:26:00 3.1\r\n");
    for (const char* p : {"dcsdata.htm", "OX1data.htm", "OX2data.htm"})
        page(p, NoData);
    Reader r(data.string());
    r.add(kTypeQ61, "Kaia", server->port());
    r.readOnce();
    const auto& s = r.read.Stations[0];
    ASSERT_EQ(s.ReadStatus, rsOK);
    // A 2-minute span: at least 5 minutes to the next read.
    EXPECT_EQ(stamp(s.StnNextRead), "2024-05-10 10:35:00");
    requests();

    // Not due yet: nothing is asked.
    r.now = at(2024, 5, 10, 10, 34, 59);
    r.poll();
    EXPECT_FALSE(r.read.ReadInProgress());
    page("data.htm", "#Date - Time - Turb\r\n2024-05-10 10:34:00 3.6\r\n2024-05-10 10:28:00 3.4\r\n"
                     "2024-05-10 10:26:00 3.1\r\n");
    r.now = at(2024, 5, 10, 10, 35, 1);
    r.readOnce();
    EXPECT_EQ(requests(), Q61Pages);
    EXPECT_EQ(kvtest::readFileBytes(data / ("Kaia_" + s.FileStamp + "_CTS.txt")),
              "#Date - Time - Turb\r\n2024-05-10 10:26:00 3.1\r\n2024-05-10 10:28:00 3.4\r\n2024-05-10 10:34:00 3.6\r\n");
    EXPECT_EQ(s.FileStamp, "20240510_103000");  // the month's files, named at its first read
}

TEST_F(Polling, Ktr9ReadsClockStatusAndDumpAndSchedulesFromTheProfile)
{
    start();
    page("cgi-bin/CGI_GET?showDateTime=clock", "<p>10:30:00  10.05.2024</p>\r\n");
    page("cgi-bin/CGI_GET?showStatus=", "Profile no: 5<br>\r\nNext run is: 11:00:00<br>\r\n");
    page("dump.htm", "#KTR9\r\n#time-int: 60 start: 10:00:00 finish: 10:20:00\r\nN0001 P1.00 T14.900 OT2.50\r\n");
    Reader r(data.string());
    r.add(kTypeKtr9, "Buoy", server->port());
    r.readOnce();
    const auto& s = r.read.Stations[0];
    EXPECT_EQ(requests(), (std::vector<std::string>{"/cgi-bin/CGI_GET?showDateTime=clock",
                                                    "/cgi-bin/CGI_GET?showStatus=", "/dump.htm"}));
    EXPECT_EQ(s.ReadStatus, rsOK);
    EXPECT_EQ(r.lamp, kLampGood);
    EXPECT_EQ(stamp(s.StnNextRead), "2024-05-10 11:25:00");
    EXPECT_EQ(s.StnReportedInterval, 25);
    EXPECT_EQ(s.StnLastProfile, 5);
    EXPECT_EQ(s.ClockOffset, 0);
    ASSERT_EQ(s.RecentFiles.size(), 1u);
    EXPECT_EQ(s.RecentFiles[0], (data / "Buoy_20240510_103000.txt").string());
    EXPECT_EQ(r.polled, 1);

    // The next read skips the clock; the same profile means waiting for the next run.
    r.now = at(2024, 5, 10, 11, 26);
    r.readOnce();
    EXPECT_EQ(requests(), (std::vector<std::string>{"/cgi-bin/CGI_GET?showStatus="}));
    EXPECT_EQ(s.ReadStatus, rsWaitSamp);
    EXPECT_EQ(r.lamp, kLampGood);
    // 11:00 + 25 minutes is past: at least 5 minutes from now.
    EXPECT_EQ(stamp(s.StnNextRead), "2024-05-10 11:31:00");
}

TEST_F(Polling, Ktr9ReadEndsOnARefusedLoginOrAnEmptyAnswer)
{
    struct Case {
        std::string password;
        std::string clock;
        int32_t status;
    };
    for (const Case& c : {Case{"wrong", "<p>10:30:00  10.05.2024</p>\r\n", rsAuthErr}, Case{"s3cret", "", rsNoData}}) {
        start("admin", "s3cret");
        page("cgi-bin/CGI_GET?showDateTime=clock", c.clock);
        Reader r(data.string());
        auto& s = r.add(kTypeKtr9, "Buoy", server->port());
        s.StnUser = "admin";
        s.StnPassword = c.password;
        r.readOnce();
        EXPECT_EQ(r.read.Stations[0].ReadStatus, c.status);
        EXPECT_EQ(r.lamp, kLampFailed);
        EXPECT_EQ(stamp(r.read.Stations[0].StnNextRead), "2024-05-10 10:40:00");
        // One request, and none more while the station is not due.
        r.poll();
        r.poll();
        EXPECT_FALSE(r.read.ReadInProgress());
        EXPECT_EQ(requests().size(), 1u);
        server.reset();
    }
}

TEST_F(Polling, AStationThatCannotBeReachedIsRetriedAfterAMinute)
{
    int closedPort;
    {
        platform::TcpListener l;
        ASSERT_TRUE(l.listen(0));
        closedPort = l.port();
    }
    Reader r(data.string());
    r.add(kTypeQ61, "Kaia", closedPort);
    r.now = at(2024, 5, 10, 10, 30, 40);
    r.readOnce();
    EXPECT_EQ(r.read.Stations[0].ReadStatus, rsFailed);
    EXPECT_EQ(StatusText(r.read.Stations[0].ReadStatus), "Error");
    EXPECT_EQ(r.lamp, kLampFailed);
    EXPECT_EQ(stamp(r.read.Stations[0].StnNextRead), "2024-05-10 10:31:00");
    EXPECT_EQ(r.polled, 0);
}

TEST_F(Polling, StationsAreTakenInTurnAndOnlyWhenActiveAndDue)
{
    start();
    for (const char* p : {"data.htm", "dcsdata.htm", "OX1data.htm", "OX2data.htm"})
        page(p, NoData);
    Reader r(data.string());
    // Nothing to do without stations, without active ones, or while polling is off.
    r.poll();
    auto& idle = r.add(kTypeQ61, "Idle", server->port());
    idle.StnActive = 0;
    r.poll();
    EXPECT_FALSE(r.read.ReadInProgress());
    r.add(kTypeQ61, "First", server->port());
    r.add(kTypeQ61, "Second", server->port());
    r.read.PollActive = false;
    r.poll();
    EXPECT_FALSE(r.read.ReadInProgress());
    EXPECT_TRUE(requests().empty());
    r.read.PollActive = true;

    r.readOnce();
    EXPECT_EQ(r.label, "First");
    r.readOnce();
    EXPECT_EQ(r.label, "Second");
    EXPECT_EQ(r.read.Current, 2);
    r.poll();  // neither is due before 10:35
    EXPECT_FALSE(r.read.ReadInProgress());
}

TEST_F(Polling, AReferenceWithValuesMakesItsSlavesDue)
{
    start();
    page("data.htm", "#Date - Time - Turb\r\n2024-05-10 10:28:00 3.4\r\n");
    for (const char* p : {"dcsdata.htm", "OX1data.htm", "OX2data.htm"})
        page(p, NoData);
    for (const bool withValues : {true, false}) {
        if (!withValues)
            page("data.htm", "#Date - Time - Fluor\r\n2024-05-10 10:28:00 -999\r\n");
        Reader r(data.string());
        auto& ref = r.add(kTypeQ61, "Ref", server->port());
        ref.StnRelation = kReference;
        auto& slave = r.add(kTypeQ61, "Slave", server->port());
        slave.StnRelation = kSlave;
        slave.StnNextRead = kNeverDue;
        r.readOnce();
        EXPECT_EQ(r.label, "Ref");
        const auto& s = r.read.Stations;
        if (withValues) {
            EXPECT_EQ(s[0].ReadStatus, rsOK);
            EXPECT_EQ(stamp(s[1].StnNextRead), "2024-05-10 10:30:00");
            // The slave is read next; then it is never due by itself.
            r.now += 1.0 / 86400;
            r.readOnce();
            EXPECT_EQ(r.label, "Slave");
            EXPECT_EQ(s[1].ReadStatus, rsOK);
            EXPECT_DOUBLE_EQ(s[1].StnNextRead, kNeverDue);
        } else {
            EXPECT_EQ(s[0].ReadStatus, rsRef);
            EXPECT_EQ(r.lamp, kLampAlert);
            EXPECT_DOUBLE_EQ(s[1].StnNextRead, kNeverDue);
        }
    }
}

TEST_F(Polling, Q61PageInEveryLineEndFormRaisesItsAlert)
{
    start();
    for (const char* p : {"dcsdata.htm", "OX1data.htm", "OX2data.htm"})
        page(p, NoData);
    // 3.4 FTU against a limit of 3: the station is above its limit at the
    // first read and warned of after the warning delay.
    const std::string cts = "#Q61 Kaia\r\n#Date - Time - Turb - Fluor\r\n2024-05-10 10:20:00 3.4 1.2\r\n"
                            "2024-05-10 10:10:00 3.1 1.0\r\n";
    const std::string warning = "Kaia: First warning.\nAlarm: Max T (FTU) limit: 3.00. Meassured maximum: 3.40 FTU. "
                                "\r\n\r\nOne of the measurement values have been exceeding the limit for 11 minutes.";
    int run = 0;
    for (const kvtest::LineEndForm& form : kvtest::lineEndForms(cts)) {
        SCOPED_TRACE(form.name);
        page("data.htm", form.text);
        const fs::path folder = data / std::to_string(run++);
        fs::create_directories(folder);
        Reader r(folder.string());
        TAlertParameters& a = r.read.Alerts;
        a.ActiveMaxT = true;
        a.MaxT = 3;
        a.WarmMinutes = 10;
        a.AlarmMinutes = 20;
        a.DoSendSMS = true;
        std::vector<std::string> sent;
        r.read.SmsChannel = [&](const std::string& title, const std::string& text) {
            sent.push_back(title + "\n" + text);
            return true;
        };
        auto& s = r.add(kTypeQ61, "Kaia", server->port());
        r.readOnce();
        EXPECT_DOUBLE_EQ(s.HiT, 3.4);
        EXPECT_DOUBLE_EQ(s.HiF, 1.2);
        EXPECT_EQ(StatusText(s.ReadStatus), "Abs");
        EXPECT_EQ(r.lamp, kLampAlert);
        EXPECT_EQ(s.AlertLevel, 1);
        EXPECT_TRUE(sent.empty());
        // Due again 8 minutes on (a 10-minute span); 11 minutes after the
        // first excess the warning goes out.
        r.now = at(2024, 5, 10, 10, 41);
        r.readOnce();
        EXPECT_EQ(s.AlertLevel, 2);
        EXPECT_EQ(sent, std::vector<std::string>{warning});
        EXPECT_EQ(kvtest::readFileBytes(folder / ("Kaia_" + s.FileStamp + "_CTS.txt")),
                  "#Q61 Kaia\r\n#Date - Time - Turb - Fluor\r\n2024-05-10 10:10:00 3.1 1.0\r\n"
                  "2024-05-10 10:20:00 3.4 1.2\r\n");
        requests();
    }
}

TEST_F(Polling, Q61ReadThatFillsTheDiskLeavesEveryFileAsItWasAndIsReadAgain)
{
    start();
    const std::string head = "#Date - Time - Turb\r\n";
    const std::string L1 = "2024-05-10 10:26:00 3.1\r\n", L2 = "2024-05-10 10:28:00 3.4\r\n",
                      L3 = "2024-05-10 10:34:00 3.6\r\n";
    page("data.htm", head + L2 + L1);
    for (const char* p : {"dcsdata.htm", "OX1data.htm", "OX2data.htm"})
        page(p, NoData);
    Reader r(data.string());
    const auto& s = r.add(kTypeQ61, "Kaia", server->port());
    r.readOnce();
    ASSERT_EQ(s.ReadStatus, rsOK);
    const fs::path cts = data / ("Kaia_" + s.FileStamp + "_CTS.txt");
    ASSERT_EQ(kvtest::readFileBytes(cts), head + L1 + L2);

    // The disk fills while the next line is written (and has no room for the
    // station file either): the station shows "Error" with a red lamp and is
    // read again five minutes on; no file has changed.
    page("data.htm", head + L3 + L2 + L1);
    r.now = at(2024, 5, 10, 10, 35, 1);
    const auto before = folderBytes(data);
    {
        FullDisk disk((head + L1 + L2).size() + 10);
        ASSERT_TRUE(disk.ok());
        r.readOnce();
    }
    EXPECT_EQ(StatusText(s.ReadStatus), "Error");
    EXPECT_EQ(r.lamp, kLampFailed);
    EXPECT_EQ(stamp(s.StnNextRead), "2024-05-10 10:40:00");
    EXPECT_EQ(folderBytes(data), before);

    // With room again the line is added once.
    r.now = at(2024, 5, 10, 10, 40, 1);
    r.readOnce();
    EXPECT_EQ(s.ReadStatus, rsOK);
    EXPECT_EQ(kvtest::readFileBytes(cts), head + L1 + L2 + L3);
    EXPECT_EQ(requests(), (std::vector<std::string>{"/data.htm", "/dcsdata.htm", "/OX1data.htm", "/OX2data.htm",
                                                    "/data.htm", "/dcsdata.htm", "/OX1data.htm", "/OX2data.htm",
                                                    "/data.htm", "/dcsdata.htm", "/OX1data.htm", "/OX2data.htm"}));
}

// A station's own steady layout is read whatever the header names: every line
// with a value the header does not name (a trailing status word), every line
// stopping short of the last named column, and a CURR page whose lines carry
// more bins than "#Date - Time - Speed - Dir" names. The named columns are
// read by their positions; every line is stored; the alert check runs and
// raises the fluorescence of 1.0 under the minimum of 5. The next read adds
// the next line.
TEST_F(Polling, Q61StationsWhoseLinesCarryMoreOrFewerValuesThanTheHeaderNames)
{
    start();
    const std::string cts = "#Q61 Kaia\r\n#Date - Time - Turb - Fluor - Oxyge\r\n";
    const std::string curr = "#Q61 Kaia\r\n#Date - Time - Speed - Dir\r\n";
    struct Case {
        const char* name;
        std::string ctsHead;
        std::vector<std::string> ctsLines;  // oldest first; the last read adds the last one
        std::string currHead;
        std::vector<std::string> currLines;
        double oxygen;  // of the newest line
    };
    const std::string T1 = "2024-05-10 10:10:00", T2 = "2024-05-10 10:20:00", T3 = "2024-05-10 10:30:00";
    for (const Case& c : {
             Case{"as the header names", cts, {T1 + " 3.1 6.0 97.0", T2 + " 3.4 1.0 96.5", T3 + " 3.5 0.9 96.0"}, curr,
                  {T1 + " 0.12 180", T2 + " 0.15 185", T3 + " 0.11 190"}, 96.5},
             Case{"a status word on every line", cts,
                  {T1 + " 3.1 6.0 97.0 OK", T2 + " 3.4 1.0 96.5 OK", T3 + " 3.5 0.9 96.0 LOWBAT"}, curr,
                  {T1 + " 0.12 180", T2 + " 0.15 185", T3 + " 0.11 190"}, 96.5},
             Case{"every line short of the last column", cts, {T1 + " 3.1 6.0", T2 + " 3.4 1.0", T3 + " 3.5 0.9"}, curr,
                  {T1 + " 0.12 180", T2 + " 0.15 185", T3 + " 0.11 190"}, -999},
             Case{"more bins on the CURR page", cts,
                  {T1 + " 3.1 6.0 97.0", T2 + " 3.4 1.0 96.5", T3 + " 3.5 0.9 96.0"}, curr,
                  {T1 + " 0.12 180 0.10 178 0.08 175", T2 + " 0.15 185 0.13 183 0.11 180",
                   T3 + " 0.11 190 0.09 188 0.07 185"},
                  96.5},
         }) {
        SCOPED_TRACE(c.name);
        const auto pageOf = [](const std::string& head, const std::vector<std::string>& lines, std::size_t n) {
            std::string text = head;
            for (std::size_t k = n; k-- > 0;)
                text += lines[k] + "\r\n";
            return text;
        };
        const auto fileOf = [](const std::string& head, const std::vector<std::string>& lines, std::size_t n) {
            std::string text = head;
            for (std::size_t k = 0; k < n; ++k)
                text += lines[k] + "\r\n";
            return text;
        };
        page("data.htm", pageOf(c.ctsHead, c.ctsLines, 2));
        page("dcsdata.htm", pageOf(c.currHead, c.currLines, 2));
        page("OX1data.htm", NoData);
        page("OX2data.htm", NoData);
        const fs::path folder = data / c.name;
        fs::create_directories(folder);
        Reader r(folder.string());
        r.read.Alerts.ActiveMinF = true;
        r.read.Alerts.MinF = 5;
        auto& s = r.add(kTypeQ61, "Kaia", server->port());
        r.readOnce();
        EXPECT_EQ(StatusText(s.ReadStatus), "Abs");
        EXPECT_EQ(r.lamp, kLampAlert);
        EXPECT_EQ(s.AlertLevel, 1);
        EXPECT_DOUBLE_EQ(s.HiT, 3.4);
        EXPECT_DOUBLE_EQ(s.LoF, 1.0);
        EXPECT_DOUBLE_EQ(s.HiO2, c.oxygen);
        const fs::path ctsFile = folder / ("Kaia_" + s.FileStamp + "_CTS.txt");
        const fs::path currFile = folder / ("Kaia_" + s.FileStamp + "_CURR.txt");
        EXPECT_EQ(kvtest::readFileBytes(ctsFile), fileOf(c.ctsHead, c.ctsLines, 2));
        EXPECT_EQ(kvtest::readFileBytes(currFile), fileOf(c.currHead, c.currLines, 2));

        page("data.htm", pageOf(c.ctsHead, c.ctsLines, 3));
        page("dcsdata.htm", pageOf(c.currHead, c.currLines, 3));
        r.now = at(2024, 5, 10, 10, 38, 1);
        r.readOnce();
        EXPECT_EQ(StatusText(s.ReadStatus), "Abs");
        EXPECT_DOUBLE_EQ(s.LoF, 0.9);
        EXPECT_EQ(kvtest::readFileBytes(ctsFile), fileOf(c.ctsHead, c.ctsLines, 3));
        EXPECT_EQ(kvtest::readFileBytes(currFile), fileOf(c.currHead, c.currLines, 3));
        requests();
    }
}

// Stations whose pages are clean but out of the common run. Every line is
// stored once, by its time: a line is stored when it is later than the last
// line stored, so a line at or before it (a clock set back) is passed over.
// Every read shows the newest line's values and raises the alert they break
// (a fluorescence under 5): the station's clock stepping forward by hours or
// back by minutes, its stamps' separators changing with new firmware, a value
// that some lines carry and others do not, a sensor added without a new
// header, and a line whose stamp is no time below the newest one (it alone is
// left out: the line above it is stored at once, though the page moves on by
// a whole page before the next read).
TEST_F(Polling, Q61CleanStationsStoreEveryLineByItsTimeAndRaiseTheirAlerts)
{
    start();
    for (const char* p : {"dcsdata.htm", "OX1data.htm", "OX2data.htm"})
        page(p, NoData);
    const std::string head = "#Q61 Kaia\r\n#Date - Time - Turb - Fluor\r\n";
    const std::string T = "2024-05-10 ";
    struct Read {
        int hour, minute;               // this computer's clock (and one second)
        std::vector<std::string> page;  // data lines, newest first
        double fluor;                   // the newest line's fluorescence
    };
    struct Case {
        const char* name;
        std::vector<Read> reads;
        std::vector<std::string> stored;  // the data file's lines, oldest first
    };
    const std::vector<std::string> first = {T + "10:30:00 3.3 1.0", T + "10:20:00 3.2 1.1", T + "10:10:00 3.1 1.2"};
    const auto after = [&](std::vector<std::string> top, std::size_t keep) {
        top.insert(top.end(), first.begin(), first.begin() + std::ptrdiff_t(keep));
        return top;
    };
    for (const Case& c : {
             Case{"clock three hours forward, one line a page",
                  {{10, 25, {T + "10:20:00 3.2 1.1"}, 1.1},
                   {10, 35, {T + "13:30:00 3.3 1.0"}, 1.0},
                   {10, 45, {T + "13:40:00 3.4 0.9"}, 0.9}},
                  {T + "10:20:00 3.2 1.1", T + "13:30:00 3.3 1.0", T + "13:40:00 3.4 0.9"}},
             Case{"clock three hours forward, three lines a page",
                  {{10, 35, first, 1.0},
                   {10, 45, after({T + "13:40:00 3.4 0.9"}, 2), 0.9},
                   {10, 55, after({T + "13:50:00 3.5 0.8", T + "13:40:00 3.4 0.9"}, 1), 0.8}},
                  {first[2], first[1], first[0], T + "13:40:00 3.4 0.9", T + "13:50:00 3.5 0.8"}},
             Case{"clock set back fifteen minutes",
                  {{10, 35, first, 1.0},
                   {10, 45, after({T + "10:25:00 3.4 0.9"}, 2), 0.9},
                   {10, 55, after({T + "10:35:00 3.5 0.8", T + "10:25:00 3.4 0.9"}, 1), 0.8},
                   {11, 5, {T + "10:45:00 3.6 0.7", T + "10:35:00 3.5 0.8", T + "10:25:00 3.4 0.9"}, 0.7}},
                  {first[2], first[1], first[0], T + "10:35:00 3.5 0.8", T + "10:45:00 3.6 0.7"}},
             Case{"separators changed with new firmware",
                  {{10, 35, first, 1.0},
                   {10, 45, after({"2024/05/10 10:40:00 3.4 0.9"}, 2), 0.9},
                   {10, 55, after({"2024/05/10 10:50:00 3.5 0.8", "2024/05/10 10:40:00 3.4 0.9"}, 1), 0.8}},
                  {first[2], first[1], first[0], "2024/05/10 10:40:00 3.4 0.9", "2024/05/10 10:50:00 3.5 0.8"}},
             Case{"a battery voltage on every other line",
                  {{10, 35, {T + "10:30:00 3.3 1.0 12.6", T + "10:20:00 3.2 1.1", T + "10:10:00 3.1 1.2 12.6"}, 1.0},
                   {10, 45, {T + "10:40:00 3.4 0.9", T + "10:30:00 3.3 1.0 12.6", T + "10:20:00 3.2 1.1"}, 0.9}},
                  {T + "10:10:00 3.1 1.2 12.6", T + "10:20:00 3.2 1.1", T + "10:30:00 3.3 1.0 12.6",
                   T + "10:40:00 3.4 0.9"}},
             Case{"a sensor added without a new header",
                  {{10, 35, first, 1.0},
                   {10, 45, after({T + "10:40:00 3.4 0.9 96.0"}, 2), 0.9},
                   {10, 55, after({T + "10:50:00 3.5 0.8 95.0", T + "10:40:00 3.4 0.9 96.0"}, 1), 0.8}},
                  {first[2], first[1], first[0], T + "10:40:00 3.4 0.9 96.0", T + "10:50:00 3.5 0.8 95.0"}},
             Case{"a stamp that is no time below the newest line",
                  {{10, 25, {T + "10:20:00 3.2 1.1", T + "10:10:00 3.1 1.2"}, 1.1},
                   {10, 45, {T + "10:40:00 3.4 0.9", "2024-05-1p 10:30:00 3.3 1.0"}, 0.9},
                   {11, 5, {T + "11:00:00 3.6 0.7", T + "10:50:00 3.5 0.8"}, 0.7}},
                  {T + "10:10:00 3.1 1.2", T + "10:20:00 3.2 1.1", T + "10:40:00 3.4 0.9", T + "10:50:00 3.5 0.8",
                   T + "11:00:00 3.6 0.7"}},
         }) {
        SCOPED_TRACE(c.name);
        const fs::path folder = data / c.name;
        fs::create_directories(folder);
        Reader r(folder.string());
        r.read.Alerts.ActiveMinF = true;
        r.read.Alerts.MinF = 5;
        auto& s = r.add(kTypeQ61, "Kaia", server->port());
        s.StnInterval = 5;
        for (const Read& read : c.reads) {
            SCOPED_TRACE(std::to_string(read.hour) + ":" + std::to_string(read.minute));
            std::string text = head;
            for (const auto& l : read.page)
                text += l + "\r\n";
            page("data.htm", text);
            r.now = at(2024, 5, 10, read.hour, read.minute, 1);
            r.readOnce();
            EXPECT_EQ(StatusText(s.ReadStatus), "Abs");
            EXPECT_EQ(r.lamp, kLampAlert);
            EXPECT_DOUBLE_EQ(s.LoF, read.fluor);
        }
        std::string stored = head;
        for (const auto& l : c.stored)
            stored += l + "\r\n";
        EXPECT_EQ(kvtest::readFileBytes(folder / ("Kaia_" + s.FileStamp + "_CTS.txt")), stored);
        requests();
    }
}
