// The station pages and data files, parsed in process from replies as the
// HTTP worker collects them: status line, headers, an empty line, the body.
// Expected file texts are written out by hand from the page texts. A full
// disk is played by a file-size limit.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/trace.h"
#include "remote_fixture.h"
#include "support/line_ends.h"
#include "support/numeric_locale.h"
#include "terminal/comm/remote/station_text.h"

using namespace kvdata;
using namespace kvcomm;

namespace fs = std::filesystem;
using namespace remotetest;

namespace {

const std::string OK = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";

// The page of a Q61 station: its comments, then data lines newest first,
// inside markup, as such stations serve them.
std::string q61Page(const std::vector<std::string>& data)
{
    std::string page = OK + "<html><body><pre>#Q61 station Kaia\r\n#Battery, 12.6 V\r\n#Date - Time - Turb - Fluor\r\n";
    for (const auto& line : data)
        page += line + "\r\n";
    return page + "</pre></body></html>\r\n";
}

class Pages : public ::testing::Test {
protected:
    kvtest::TempDir dir{"station-pages"};
    Reader r{dir.str()};

    TCPlogStnArrRec& station(uint8_t type)
    {
        auto& s = r.add(type, "Kaia", 80);
        r.read.Current = 0;
        s.FileStamp = "20240510_103000";
        return s;
    }
    int32_t q61(const std::string& reply, TDateTime* span = nullptr)
    {
        r.read.Reply = reply;
        TDateTime d = -1;
        const int32_t result = r.read.ParseQ61Page(d);
        EXPECT_EQ(r.read.Reply, "");
        if (span)
            *span = d;
        return result;
    }
    int32_t ktr9(const std::string& reply)
    {
        r.read.Reply = reply;
        return r.read.ParseKtr9Page();
    }
    std::string file(const std::string& name) { return kvtest::readFileBytes(dir / name); }
};


} // namespace

TEST_F(Pages, Q61DataFileGetsTheCommentsOnceAndEachDataLineOnceOldestFirst)
{
    auto& s = station(remote::kTypeQ61);
    TDateTime span;
    ASSERT_EQ(q61(q61Page({"2024-05-10 10:20:00 3.4 1.2", "2024-05-10 10:10:00 3.1 1.0",
                           "2024-05-10 10:00:00 2.9 0.8"}),
                  &span),
              1);
    const std::string head = "#Q61 station Kaia\r\n#Battery, 12.6 V\r\n#Date - Time - Turb - Fluor\r\n";
    const std::string first = "2024-05-10 10:00:00 2.9 0.8\r\n2024-05-10 10:10:00 3.1 1.0\r\n"
                              "2024-05-10 10:20:00 3.4 1.2\r\n";
    EXPECT_EQ(file("Kaia_20240510_103000_CTS.txt"), head + first);
    EXPECT_NEAR(span * 1440, 20, 1e-6);
    EXPECT_DOUBLE_EQ(s.HiT, 3.4);  // the newest values, columns 2 and 3 of "#Date - Time - Turb - Fluor"
    EXPECT_DOUBLE_EQ(s.LoT, 3.4);
    EXPECT_DOUBLE_EQ(s.HiF, 1.2);
    EXPECT_DOUBLE_EQ(s.HiO2, -1e100);  // no "Oxyge" column: left as it was
    EXPECT_DOUBLE_EQ(s.Voltage, 12.6);

    // The next read sees L3 (new), L2 and L1: only L3 is appended. The markup
    // after the data is no data line, so it never becomes the page's key.
    ASSERT_EQ(q61(q61Page({"2024-05-10 10:30:00 3.6 1.3", "2024-05-10 10:20:00 3.4 1.2",
                           "2024-05-10 10:10:00 3.1 1.0"})),
              1);
    EXPECT_EQ(file("Kaia_20240510_103000_CTS.txt"), head + first + "2024-05-10 10:30:00 3.6 1.3\r\n");
    EXPECT_EQ(s.PageKeys[0], "2024-05-10 10:30:00");

    // The other pages have files of their own.
    s.PageStep = 2;
    ASSERT_EQ(q61(OK + "#OX1\r\n2024-05-10 10:30:00 95.1\r\n"), 1);
    EXPECT_EQ(file("Kaia_20240510_103000_OX1.txt"), "#OX1\r\n2024-05-10 10:30:00 95.1\r\n");
}

TEST_F(Pages, Q61ResultsValuesAndSpan)
{
    auto& s = station(remote::kTypeQ61);
    struct Case {
        std::string reply;
        int32_t result;
    };
    for (const Case& c : {Case{"HTTP/1.0 401 Unauthorized\r\n\r\n#x\r\n", 3},
                          Case{"HTTP/1.0 404 Not Found\r\n\r\n#x\r\n", 9}, Case{"", 9},
                          Case{OK, 4},                                       // no body
                          Case{OK + "<html>No data yet</html>\r\n", 4},      // not a data page
                          Case{OK + "#Date - Time - Turb\r\n", 1}}) {
        EXPECT_EQ(q61(c.reply), c.result) << c.reply;
    }
    EXPECT_FALSE(fs::exists(dir / "Kaia_20240510_103000_CTS.txt.tmp"));

    // A reference station's values become the reference values; the topmost
    // voltage line wins; a span is only taken within the last 300 days.
    s.StnRelation = remote::kReference;
    TDateTime span = -1;
    ASSERT_EQ(q61(OK + "#Supply, 11.9 V\r\n#Date - Time - Fluor - Oxyge - Turb\r\n"
                       "2024-05-10 10:10:00 0.5 97.2 4.4\r\n#Battery, 12.1 V\r\n2024-05-10 10:00:00 0.4 97.0 4.0\r\n",
                  &span),
              1);
    EXPECT_DOUBLE_EQ(r.read.RefT, 4.4);
    EXPECT_DOUBLE_EQ(r.read.RefF, 0.5);
    EXPECT_DOUBLE_EQ(r.read.RefO2, 97.2);
    EXPECT_DOUBLE_EQ(s.LoO2, 97.2);
    EXPECT_DOUBLE_EQ(s.Voltage, 11.9);
    EXPECT_NEAR(span * 1440, 10, 1e-6);
    ASSERT_EQ(q61(OK + "#Date - Time - Turb\r\n2023-01-02 10:10:00 4.4\r\n2023-01-02 10:00:00 4.0\r\n", &span), 1);
    EXPECT_EQ(span, 0);
}

TEST_F(Pages, Q61ValuesWithAPointUnderADecimalCommaLocale)
{
    kvtest::NumericLocale de("de_DE.UTF-8");
    if (!de.ok())
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    auto& s = station(remote::kTypeQ61);
    ASSERT_EQ(q61(OK + "#Battery, 12.6 V\r\n#Date - Time - Turb - Fluor\r\n2024-05-01 12:00:00 3.4 1.2\r\n"), 1);
    EXPECT_DOUBLE_EQ(s.HiT, 3.4);
    EXPECT_DOUBLE_EQ(s.HiF, 1.2);
    EXPECT_DOUBLE_EQ(s.Voltage, 12.6);
}

TEST_F(Pages, Ktr9ClockAndStatusPages)
{
    auto& s = station(remote::kTypeKtr9);
    // Clock: the station is one minute behind.
    s.PageStep = 0;
    EXPECT_EQ(ktr9(OK + "<p>10:29:00  10.05.2024</p>\r\n"), 1);
    EXPECT_EQ(s.PageStep, 1);
    EXPECT_NEAR(s.ClockOffset * 1440, 1, 1e-6);
    // A clock more than two days off counts as right; a clock page that is
    // missing lets the read go on with the status page.
    s.PageStep = 0;
    EXPECT_EQ(ktr9(OK + "10:29:00  01.05.2024\r\n"), 1);
    EXPECT_EQ(s.ClockOffset, 0);
    s.PageStep = 0;
    s.ClockOffset = 5;
    EXPECT_EQ(ktr9("HTTP/1.0 404 Not Found\r\n\r\n"), 1);
    EXPECT_EQ(s.PageStep, 1);
    EXPECT_EQ(s.ClockOffset, 0);

    // Status with a new profile: the dump is read next.
    s.StnLastProfile = 4;
    EXPECT_EQ(ktr9(OK + "Profile no: 5\r\nNext run is: 11:00:00\r\n"), 5);
    EXPECT_EQ(s.PageStep, 2);
    EXPECT_EQ(s.ProfileNo, 5);
    // No status page: the dump is read, as the next profile.
    s.PageStep = 1;
    EXPECT_EQ(ktr9("HTTP/1.0 500 Error\r\n\r\n"), 1);
    EXPECT_EQ(s.PageStep, 2);
    EXPECT_EQ(s.ProfileNo, 5);

    // Status with the profile already stored: wait for the next run, after the
    // station's run time plus the profile's duration.
    struct Case {
        TDateTime now;
        std::string nextRun;
        TDateTime expected;
    };
    s.StnLastProfile = 5;
    s.StnReportedInterval = 25;
    s.ClockOffset = 0;
    for (const Case& c : {Case{at(2024, 5, 10, 10, 30), "11:00:00", at(2024, 5, 10, 11, 25)},
                          Case{at(2024, 5, 10, 10, 30), "11:00:00  11.05.2024", at(2024, 5, 11, 11, 25)},
                          Case{at(2024, 5, 10, 12, 0), "11:00:00", at(2024, 5, 11, 11, 25)},  // after 11:50: tomorrow's
                          Case{at(2024, 5, 10, 11, 24), "11:00:00", at(2024, 5, 10, 11, 29)}}) {  // at least 5 min
        r.now = c.now;
        s.PageStep = 1;
        EXPECT_EQ(ktr9(OK + "<b>profile no: 5</b>\r\nnext run: " + c.nextRun + "\r\n"), 6) << c.nextRun;
        EXPECT_EQ(s.PageStep, 2147483647);
        EXPECT_EQ(stamp(s.StnNextRead), stamp(c.expected)) << stamp(c.now) << " " << c.nextRun;
    }

    // A refused login and an empty answer leave the page where it was.
    s.PageStep = 1;
    EXPECT_EQ(ktr9("HTTP/1.0 401 Unauthorized\r\n\r\n"), 3);
    EXPECT_EQ(ktr9(OK), 4);
    EXPECT_EQ(s.PageStep, 1);
}

TEST_F(Pages, Ktr9DumpSchedulesByTheProfileTimesAndIsScannedAsWritten)
{
    auto& s = station(remote::kTypeKtr9);
    r.read.Alerts.ActiveMaxT = true;
    r.read.Alerts.ActiveMinF = true;
    r.read.Alerts.ActiveMinO2 = true;
    r.read.Alerts.MinDepth = 0.5;
    r.read.Alerts.MaxDepth = 1e100;
    s.PageStep = 2;
    s.ProfileNo = 5;
    s.ClockOffset = 0;
    r.now = at(2024, 5, 10, 10, 30);
    const std::string dump = "#KTR9 dump\r\n#time-int: 60 start: 10:00:00 finish: 10:20:00\r\n"
                             "<b>N0001 P0.20 T15.000 OT1.50 OF0.30 OX98.0</b>\r\n"
                             "N0002 P1.00 T14.900 OT2.50 OF-999 OX97.0\r\n"
                             "N0003 P2.00 T14.800 OT-999 OF0.70 OX-999\r\n"
                             "N0004 P3.00 T14.700 OT1.20 OF0.40 OX95.5\r\n";
    ASSERT_EQ(ktr9(OK + dump), 1);
    // 10:00 + 60 minutes + Round(20 * 1.2) + 1 minutes, as 2 * 20 < 60.
    EXPECT_EQ(stamp(s.StnNextRead), "2024-05-10 11:25:00");
    EXPECT_EQ(s.StnReportedInterval, 25);
    EXPECT_EQ(s.StnLastProfile, 5);
    EXPECT_EQ(s.PageStep, 3);
    EXPECT_EQ(file("Kaia_20240510_103000.txt"),
              "#Profile: 5\r\n#KTR9 dump\r\n#time-int: 60 start: 10:00:00 finish: 10:20:00\r\n"
              "N0001 P0.20 T15.000 OT1.50 OF0.30 OX98.0\r\nN0002 P1.00 T14.900 OT2.50 OF-999 OX97.0\r\n"
              "N0003 P2.00 T14.800 OT-999 OF0.70 OX-999\r\nN0004 P3.00 T14.700 OT1.20 OF0.40 OX95.5\r\n");
    // The scan of the file just written: its profile number from "#Profile: ",
    // the extremes below 0.5 dbar, and no -999 taken as a value.
    EXPECT_EQ(s.ProfileNo, 5);
    EXPECT_DOUBLE_EQ(s.HiT, 2.5);
    EXPECT_DOUBLE_EQ(s.LoT, 1.2);
    EXPECT_DOUBLE_EQ(s.LoF, 0.4);
    EXPECT_DOUBLE_EQ(s.HiF, 0.7);
    EXPECT_DOUBLE_EQ(s.LoO2, 95.5);
    EXPECT_DOUBLE_EQ(s.HiO2, 97.0);

    // A profile that cannot be written is not counted as stored.
    s.StnFolder = (dir / "missing").string() + "/";
    s.PageStep = 2;
    s.ProfileNo = 6;
    EXPECT_EQ(ktr9(OK + dump), 9);
    EXPECT_EQ(s.StnLastProfile, 5);
}

// A profile line holding a NUL byte was damaged on its way: one where a blank
// became a NUL would give its turbidity column the next field's value, and
// one with a NUL inside a value another number. Such a line is left out of
// the extremes.
TEST_F(Pages, Ktr9ProfileLineWithANulByteIsLeftOut)
{
    auto& s = station(remote::kTypeKtr9);
    r.read.Alerts.ActiveMaxT = true;
    r.read.Alerts.ActiveMaxF = true;
    r.read.Alerts.MinDepth = 0.5;
    r.read.Alerts.MaxDepth = 1e100;
    const char raw[] = "#Profile: 7\r\n"
                       "N0001 P1.00 T14.900 OT2.50 OF0.60\r\n"
                       "N0002 P2.00 T14.800\0OT9.00 OF0.10\r\n"
                       "N0003 P3.00 T14.700 OT1.20 OF0\0.90\r\n"
                       "N0004 P4.00 T14.600 OT1.80 OF0.40\r\n";
    const std::string profile(raw, sizeof raw - 1);
    kvtest::writeFileBytes(dir / "profile.txt", profile);
    r.read.ScanProfileFile(0, (dir / "profile.txt").string());
    EXPECT_EQ(s.ProfileNo, 7);
    EXPECT_DOUBLE_EQ(s.LoT, 1.8);
    EXPECT_DOUBLE_EQ(s.HiT, 2.5);
    EXPECT_DOUBLE_EQ(s.LoF, 0.4);
    EXPECT_DOUBLE_EQ(s.HiF, 0.6);
}

TEST_F(Pages, Ktr9RecentFilesNewestFirstAtMostAHundred)
{
    auto& s = station(remote::kTypeKtr9);
    r.now = at(2024, 5, 10, 10, 30);
    // Three profiles a day for 40 days: the day loop stops once 101 are found.
    for (int d = 0; d < 40; ++d)
        for (const char* t : {"_020000", "_100000", "_180000"})
            kvtest::writeFileBytes(dir / ("Kaia_" + remote::FormatStamp(r.now - d, "yyyymmdd") + t + ".txt"), "#x\r\n");
    kvtest::writeFileBytes(dir / "Other_20240510_020000.txt", "#x\r\n");
    r.read.ReloadStationData(0);
    ASSERT_EQ(s.RecentFiles.size(), 100u);
    EXPECT_EQ(s.RecentFiles.front(), (dir / "Kaia_20240510_180000.txt").string());
    EXPECT_EQ(s.RecentFiles[3], (dir / "Kaia_20240509_180000.txt").string());
    // Days 0..33 give 102 names; the two oldest go.
    EXPECT_EQ(s.RecentFiles.back(), (dir / "Kaia_20240407_180000.txt").string());
    r.read.ReloadStationData(5);  // no such station: nothing happens
}

// Each folder is read once for all the days; the days' names still match
// without regard to letter case, only regular files count, and over FTP each
// day is looked for in its own month's folder.
TEST_F(Pages, Ktr9RecentFilesMatchEachDayInAnyLetterCase)
{
    auto& s = station(remote::kTypeKtr9);
    r.now = at(2024, 5, 2, 10, 30);
    const auto touch = [](const fs::path& p) {
        fs::create_directories(p.parent_path());
        kvtest::writeFileBytes(p, "#x\r\n");
    };
    for (const char* name : {"Kaia_20240501_120000.txt", "KAIA_20240502_030000.Txt", "Kaiak_20240502_1.txt",
                             "Kaia_20240502.txt.bak", "Kaia_20240101_120000.txt"})
        touch(dir / name);
    fs::create_directory(dir / "Kaia_20240430_120000.txt");
    r.read.ReloadStationData(0);
    // Sorted by name and newest first: capitals sort before small letters.
    EXPECT_EQ(s.RecentFiles, (std::vector<std::string>{(dir / "Kaia_20240501_120000.txt").string(),
                                                       (dir / "KAIA_20240502_030000.Txt").string()}));

    s.StnUseFtp = 1;
    const fs::path may = dir / "Kaia/202405", april = dir / "Kaia/202404";
    for (const fs::path& p : {may / "240502_0100.txt", may / "240501_2300.TXT", april / "240430_1200.txt",
                              april / "240501_0000.txt", april / "x240430.txt"})
        touch(p);
    fs::create_directory(april / "240429_dir.txt");
    r.read.ReloadStationData(0);
    EXPECT_EQ(s.RecentFiles, (std::vector<std::string>{(may / "240502_0100.txt").string(),
                                                       (may / "240501_2300.TXT").string(),
                                                       (april / "240430_1200.txt").string()}));
}

TEST_F(Pages, Q61FtpFilesMergeIntoTheDailyFileWithoutRepeatsAcrossAStart)
{
    auto& s = station(remote::kTypeQ61);
    s.StnUseFtp = 1;
    s.FileStamp.clear();
    r.now = at(2024, 5, 10, 10, 30);
    const fs::path ctd = dir / "Kaia/ctd/202405";
    fs::create_directories(ctd);
    kvtest::writeFileBytes(ctd / "202405091200_ctd01.txt",
                           "#Date - Time - Turb\r\n2024-05-09 12:00:00 2.2\r\n2024-05-09 11:50:00 2.1\r\n");
    kvtest::writeFileBytes(ctd / "202405101000_ctd01.txt",
                           "#Date - Time - Turb\r\n2024-05-10 10:00:00 3.3\r\n2024-05-10 09:50:00 3.2\r\n");
    kvtest::writeFileBytes(ctd / "202405081000_ctd01.txt", "#Date - Time - Turb\r\n2024-05-08 10:00:00 9.9\r\n");
    r.read.Current = 7;
    r.read.ReloadStationData(0);
    EXPECT_EQ(r.read.Current, 7);
    EXPECT_EQ(s.FileStamp, "20240510");
    // Yesterday's and today's harvested files, oldest first; the older file stays out.
    const std::string daily = "#Date - Time - Turb\r\n2024-05-09 11:50:00 2.1\r\n2024-05-09 12:00:00 2.2\r\n"
                              "2024-05-10 09:50:00 3.2\r\n2024-05-10 10:00:00 3.3\r\n";
    EXPECT_EQ(file("Kaia_20240510_CTS.txt"), daily);
    EXPECT_DOUBLE_EQ(s.HiT, 3.3);

    // After a program start the page keys are empty; the daily file's last
    // line tells what is stored already.
    Reader restarted(dir.str());
    restarted.now = r.now + 5.0 / 1440;
    auto& again = restarted.add(remote::kTypeQ61, "Kaia", 80);
    again.StnUseFtp = 1;
    kvtest::writeFileBytes(ctd / "202405101010_ctd01.txt",
                           "#Date - Time - Turb\r\n2024-05-10 10:10:00 3.5\r\n2024-05-10 10:00:00 3.3\r\n");
    restarted.read.ReloadStationData(0);
    EXPECT_EQ(file("Kaia_20240510_CTS.txt"), daily + "2024-05-10 10:10:00 3.5\r\n");
}

TEST_F(Pages, Q61PageAddsWholeLinesOrNothingWhenTheDiskFills)
{
    auto& s = station(remote::kTypeQ61);
    std::vector<std::string> traced;
    const int sink = platform::addTraceSink([&](const std::string& line) { traced.push_back(line); });
    const std::string head = "#Q61 station Kaia\r\n#Battery, 12.6 V\r\n#Date - Time - Turb - Fluor\r\n";
    const std::string L1 = "2024-05-10 10:10:00 3.1 1.0\r\n", L2 = "2024-05-10 10:20:00 3.4 1.2\r\n",
                      L3 = "2024-05-10 10:30:00 3.6 1.3\r\n";
    const std::string firstPage = q61Page({"2024-05-10 10:20:00 3.4 1.2", "2024-05-10 10:10:00 3.1 1.0"});
    const std::string nextPage =
        q61Page({"2024-05-10 10:30:00 3.6 1.3", "2024-05-10 10:20:00 3.4 1.2", "2024-05-10 10:10:00 3.1 1.0"});
    const fs::path cts = dir / "Kaia_20240510_103000_CTS.txt";
    struct Case {
        const char* name;
        std::string before;  // the data file before the read; "/" a folder in its place, "" none
        std::string key;     // the station's key before the read
        rlim_t limit;        // the disk's room, 0 for no limit
        std::string page;
        std::string after;  // the data file the read that is not cut short leaves
    };
    for (const Case& c : {
             // A line is cut by the full disk: the file stays as it was.
             Case{"append", head + L1 + L2, "2024-05-10 10:20:00", (head + L1 + L2).size() + 10, nextPage,
                  head + L1 + L2 + L3},
             // The new file's comment lines are cut: no file is left.
             Case{"new file", "", "", 40, firstPage, head + L1 + L2},
             // A folder where the file should be.
             Case{"folder", "/", "2024-05-10 10:20:00", 0, nextPage, ""},
         }) {
        SCOPED_TRACE(c.name);
        fs::remove_all(cts);
        if (c.before == "/")
            fs::create_directory(cts);
        else if (!c.before.empty())
            kvtest::writeFileBytes(cts, c.before);
        s.PageKeys[0] = c.key;
        const auto filesBefore = folderBytes(dir.path());
        traced.clear();
        int32_t result;
        {
            FullDisk disk(c.limit ? c.limit : RLIM_INFINITY);
            ASSERT_TRUE(disk.ok());
            result = q61(c.page);
        }
        // The station shows "Error"; the trace says which file was not written.
        EXPECT_EQ(result, remote::rsError);
        EXPECT_EQ(remote::StatusText(result), "Error");
        EXPECT_EQ(folderBytes(dir.path()), filesBefore);
        EXPECT_EQ(s.PageKeys[0], c.key);
        EXPECT_EQ(traced.size(), 1u);
        if (!traced.empty())
            EXPECT_NE(traced[0].find("Station Kaia: the data file " + cts.string() + " could not be written ("),
                      std::string::npos)
                << traced[0];
        if (c.after.empty())
            continue;
        // With room again the same page adds its lines, each once.
        ASSERT_EQ(q61(c.page), remote::rsOK);
        EXPECT_EQ(file(cts.filename().string()), c.after);
        EXPECT_EQ(s.PageKeys[0], c.after.substr(c.after.size() - L3.size(), 19));
    }
    platform::removeTraceSink(sink);
}

// Every form of a clean page stores every data line and takes its values: a
// line is left out only when it is damaged, which no line of a clean page of
// any of these forms is (header orders and optional columns, missing values,
// trailing blanks and tabs, columns lined up with runs of blanks or tabs,
// other separators in the stamp, hours padded with a blank, pages without a
// header whose lines carry values of their own, markup around the lines,
// every line-end form).
TEST_F(Pages, Q61CleanPagesOfEveryFormStoreEveryLine)
{
    auto& s = station(remote::kTypeQ61);
    struct Case {
        const char* name;
        std::string header;              // the page's comment lines
        std::vector<std::string> lines;  // data lines, newest first, as the file stores them
        std::string raw;                 // the page's data lines when they differ from `lines` (markup)
        double turb;                     // the newest line's turbidity, -1e100 without the column
    };
    const std::string L = "2024-05-10 10:20:00";
    for (const Case& c : {
             Case{"the example", "#Date - Time - Turb - Fluor", {"2024-05-01 12:00:00 3.4 1.2"}, "", 3.4},
             Case{"another order, oxygen", "#Date - Time - Fluor - Oxyge - Turb",
                  {L + " 0.5 97.2 4.4", "2024-05-10 10:10:00 0.4 97.0 4.0"}, "", 4.4},
             Case{"one column", "#Date - Time - Turb", {L + " 3.4"}, "", 3.4},
             Case{"no value column", "#Date - Time", {L, "2024-05-10 10:10:00"}, "", -1e100},
             Case{"units and pressure", "#Q61 Kaia\r\n#Date - Time - Turb (FTU) - Fluor (ug/l) - Press",
                  {L + " 3.4 1.2 5.0"}, "", 3.4},
             Case{"missing values", "#Date - Time - Turb - Fluor - Oxyge",
                  {L + " -999 1.2 -999", "2024-05-10 10:10:00 -999.0 -999 95.0"}, "", -999},
             Case{"trailing blanks", "#Date - Time - Turb - Fluor  ", {L + " 3.4 1.2"},
                  L + " 3.4 1.2  \t\r\n2024-05-10 10:10:00 3.1 1.0 \r\n", 3.4},
             Case{"lined-up columns", "#Date - Time - Turb - Fluor", {L + "   3.4    1.2", "2024-05-10 10:10:00  13.4   11.2"},
                  "", -999},  // the columns count single blanks: a run gives an empty one
             Case{"tabs", "#Date - Time - Turb - Fluor", {L + "\t3.4\t1.2"}, "", -999},  // blanks only separate columns
             Case{"other separators", "#Date - Time - Turb - Fluor",
                  {"2024/05/10 10.20.00 3.4 1.2", "2024/05/10 10.10.00 3.1 1.0"}, "", 3.4},
             Case{"no blank in the stamp", "#Date - Time - Turb - Fluor",
                  {"2024-05-10T10:20:00 3.4 1.2", "2024-05-10T10:10:00 3.1 1.0"}, "",
                  1.2},  // the columns count the blanks from the line's start: one fewer

             Case{"hour padded with a blank", "#Date - Time - Turb - Fluor", {"2024-05-10  9:20:00 3.4 1.2"}, "",
                  -999},  // its blank counts as a column too
             Case{"hour padded with a blank, across ten o'clock", "#Date - Time - Turb - Fluor",
                  {"2024-05-10 10:00:00 3.4 1.2", "2024-05-10  9:50:00 3.1 1.0", "2024-05-10  9:40:00 3.0 0.9"}, "",
                  3.4},
             Case{"no header", "#OX1 page", {L + " 95.1 12.3 0", "2024-05-10 10:10:00 95.0"}, "", -1e100},
             Case{"markup", "<html><body><pre>#Date - Time - Turb - Fluor", {L + " 3.4 1.2"},
                  "<b>" + L + " 3.4 1.2</b>\r\n</pre></body></html>\r\n", 3.4},
         }) {
        std::string page = c.header + "\r\n";
        if (!c.raw.empty())
            page += c.raw;
        else
            for (const auto& l : c.lines)
                page += l + "\r\n";
        std::string stored;
        for (auto it = c.lines.rbegin(); it != c.lines.rend(); ++it)
            stored += *it + "\r\n";
        for (const kvtest::LineEndForm& form : kvtest::lineEndForms(OK + page)) {
            SCOPED_TRACE(std::string(c.name) + ", " + form.name);
            fs::remove(dir / "Kaia_20240510_103000_CTS.txt");
            s.PageKeys[0].clear();
            s.HiT = -1e100;
            ASSERT_EQ(q61(form.text), remote::rsOK);
            const std::string file = kvtest::readFileBytes(dir / "Kaia_20240510_103000_CTS.txt");
            EXPECT_TRUE(file.ends_with(stored)) << file;
            EXPECT_DOUBLE_EQ(s.HiT, c.turb);
        }
    }
}

// A harvested file whose newest line's stamp is no time: the line is left
// out of the daily file, and the merge says so while that file is the newest
// (the station has no newest values; nothing waits to be merged again). Once
// a later file is merged the station's values are its newest again.
TEST_F(Pages, Q61FtpFileLineThatCannotBeReadIsLeftOutOnce)
{
    auto& s = station(remote::kTypeQ61);
    s.StnUseFtp = 1;
    r.now = at(2024, 5, 10, 10, 30);
    const fs::path ctd = dir / "Kaia/ctd/202405";
    fs::create_directories(ctd);
    kvtest::writeFileBytes(ctd / "202405101000_ctd01.txt", "#Date - Time - Turb - Fluor\r\n"
                                                           "2024-05-1p 10:00:00 3.5 12.5\r\n"
                                                           "2024-05-10 09:50:00 3.2 12.0\r\n");
    EXPECT_FALSE(r.read.ReloadStationData(0));
    EXPECT_FALSE(s.MergePending);
    const std::string daily = "#Date - Time - Turb - Fluor\r\n2024-05-10 09:50:00 3.2 12.0\r\n";
    EXPECT_EQ(file("Kaia_20240510_CTS.txt"), daily);
    EXPECT_DOUBLE_EQ(s.HiF, -1e100);  // the newest line gives no values

    kvtest::writeFileBytes(ctd / "202405101010_ctd01.txt", "#Date - Time - Turb - Fluor\r\n2024-05-10 10:10:00 3.6 12.5\r\n");
    EXPECT_TRUE(r.read.ReloadStationData(0));
    EXPECT_FALSE(s.MergePending);
    EXPECT_EQ(file("Kaia_20240510_CTS.txt"), daily + "2024-05-10 10:10:00 3.6 12.5\r\n");
    EXPECT_DOUBLE_EQ(s.HiF, 12.5);
    EXPECT_TRUE(r.read.ReloadStationData(0));
    EXPECT_EQ(file("Kaia_20240510_CTS.txt"), daily + "2024-05-10 10:10:00 3.6 12.5\r\n");
}

// A line is read as the station wrote it, whatever the station's other lines
// carry: a newest line with a value fewer than the lines stored before (its
// fluorescence run into its turbidity) is stored, and the header's columns
// give its values (neither reads as a number). Its time is the page's key, so
// a later page that shows that time again adds nothing. A layout changed with
// its header is read the same way.
TEST_F(Pages, Q61LineIsReadByTheHeadersColumnsWhateverTheStoredLinesCarry)
{
    auto& s = station(remote::kTypeQ61);
    const std::string head = "#Date - Time - Turb - Fluor\r\n";
    const std::string L1 = "2024-05-10 10:00:00 3.0 11.0 OK", L2 = "2024-05-10 10:10:00 3.1 12.0 OK",
                      L3 = "2024-05-10 10:20:00 3.412.2 OK";
    ASSERT_EQ(q61(OK + head + L2 + "\r\n" + L1 + "\r\n"), remote::rsOK);
    ASSERT_EQ(q61(OK + head + L3 + "\r\n" + L2 + "\r\n"), remote::rsOK);
    EXPECT_EQ(file("Kaia_20240510_103000_CTS.txt"), head + L1 + "\r\n" + L2 + "\r\n" + L3 + "\r\n");
    EXPECT_DOUBLE_EQ(s.HiT, -999);
    EXPECT_DOUBLE_EQ(s.HiF, -999);
    ASSERT_EQ(q61(OK + head + "2024-05-10 10:20:00 3.4 12.2 OK\r\n" + L2 + "\r\n"), remote::rsOK);
    EXPECT_EQ(file("Kaia_20240510_103000_CTS.txt"), head + L1 + "\r\n" + L2 + "\r\n" + L3 + "\r\n");
    EXPECT_DOUBLE_EQ(s.HiF, 12.2);

    // An oxygen column added: the page shows its new header and one line.
    const std::string L4 = "2024-05-10 10:30:00 3.5 12.3 96.0 OK";
    ASSERT_EQ(q61(OK + "#Date - Time - Turb - Fluor - Oxyge\r\n" + L4 + "\r\n"), remote::rsOK);
    EXPECT_EQ(file("Kaia_20240510_103000_CTS.txt"), head + L1 + "\r\n" + L2 + "\r\n" + L3 + "\r\n" + L4 + "\r\n");
    EXPECT_DOUBLE_EQ(s.HiO2, 96.0);
}

// A line more than two days ahead of this computer's clock (no time zone is
// that far) is left out and never becomes the page key, so a hit year on a
// first read's only line stops no later line; a line less than two days ahead
// (a station's clock in another zone, or set a day on) is stored. A newest
// line left out gives no values and makes the page "Error".
TEST_F(Pages, Q61LineMoreThanTwoDaysAheadOfTheClockIsNeverTheKey)
{
    auto& s = station(remote::kTypeQ61);
    r.now = at(2024, 5, 10, 10, 30);
    const std::string head = "#Date - Time - Turb\r\n";
    const std::string later = "2024-05-10 10:40:00 3.6\r\n2024-05-10 10:30:00 3.5\r\n";
    struct Case {
        const char* line;
        bool stored;
    };
    for (const Case& c : {Case{"3024-05-10 10:30:00 9.9", false}, Case{"2024-05-12 10:31:00 9.9", false},
                          Case{"2024-05-12 10:29:00 9.9", true}, Case{"2024-05-11 10:30:00 9.9", true}}) {
        SCOPED_TRACE(c.line);
        fs::remove(dir / "Kaia_20240510_103000_CTS.txt");
        s.PageKeys[0].clear();
        s.HiT = -1e100;
        EXPECT_EQ(q61(OK + head + c.line + "\r\n"), c.stored ? remote::rsOK : remote::rsError);
        EXPECT_EQ(file("Kaia_20240510_103000_CTS.txt"), head + (c.stored ? c.line + std::string("\r\n") : ""));
        EXPECT_EQ(s.PageKeys[0], c.stored ? std::string(c.line, 19) : "");
        EXPECT_DOUBLE_EQ(s.HiT, c.stored ? 9.9 : -1e100);
        // The next page's lines are stored only after a line that was.
        EXPECT_EQ(q61(OK + head + later), remote::rsOK);
        EXPECT_EQ(file("Kaia_20240510_103000_CTS.txt"),
                  head + (c.stored ? c.line + std::string("\r\n") : later.substr(25) + later.substr(0, 25)));
        EXPECT_DOUBLE_EQ(s.HiT, 3.6);
    }
}

// A station whose clock goes back an hour when summer time ends lists the
// repeated hour above the first: the order breaks between two runs that are
// each in order, which is no damage. Every read shows "OK"; the repeated
// hour's times are at or before the key, so those lines are passed over; the
// first line after it is stored.
TEST_F(Pages, Q61StationWhoseClockRepeatsAnHourIsReadAsBefore)
{
    auto& s = station(remote::kTypeQ61);
    const std::string head = "#Date - Time - Turb\r\n";
    const auto line = [](const char* hhnn, const char* turb) { return std::string("2024-10-27 ") + hhnn + ":00 " + turb; };
    const std::vector<std::string> first = {line("02:50", "3.5"), line("02:40", "3.4"), line("02:30", "3.3")};
    const auto pageOf = [&](std::vector<std::string> top) {
        std::string text = OK + head;
        top.insert(top.end(), first.begin(), first.end());
        for (const auto& l : top)
            text += l + "\r\n";
        return text;
    };
    r.now = at(2024, 10, 27, 2, 55);
    ASSERT_EQ(q61(pageOf({})), remote::rsOK);
    const std::string stored = head + first[2] + "\r\n" + first[1] + "\r\n" + first[0] + "\r\n";
    r.now = at(2024, 10, 27, 2, 5);
    EXPECT_EQ(q61(pageOf({line("02:00", "3.6")})), remote::rsOK);
    EXPECT_DOUBLE_EQ(s.HiT, 3.6);
    r.now = at(2024, 10, 27, 2, 15);
    EXPECT_EQ(q61(pageOf({line("02:10", "3.7"), line("02:00", "3.6")})), remote::rsOK);
    EXPECT_EQ(file("Kaia_20240510_103000_CTS.txt"), stored);
    r.now = at(2024, 10, 27, 3, 5);
    EXPECT_EQ(q61(pageOf({line("03:00", "3.9"), line("02:50", "3.8"), line("02:10", "3.7"), line("02:00", "3.6")})),
              remote::rsOK);
    EXPECT_EQ(file("Kaia_20240510_103000_CTS.txt"), stored + line("03:00", "3.9") + "\r\n");
    EXPECT_EQ(s.PageKeys[0], "2024-10-27 03:00:00");
    EXPECT_DOUBLE_EQ(s.HiT, 3.9);
}
