// The FTP harvest worker: its listing reader, and whole walks against a
// loopback FTP server (python3-pyftpdlib over a temporary tree, the script
// fixtures/station_ftp_server.py) on a fake date, with the station files in
// every line-end form, with a disk that fills and with a name too long for
// the local file system.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "platform/net.h"
#include "platform/trace.h"
#include "remote_fixture.h"
#include "support/line_ends.h"
#include "support/wait.h"
#include "terminal/comm/remote/ftp_harvest.h"
#include "terminal/comm/remote/ftp_listing.h"

using namespace kvdata;
using namespace kvcomm;

namespace fs = std::filesystem;
using namespace remotetest;
using namespace remote;
using Clock = std::chrono::steady_clock;

namespace {

// Seconds since 1970 of a UTC date and time.
time_t epoch(int y, int mo, int d, int h = 0, int mi = 0)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    return timegm(&tm);
}

void put(const fs::path& p, const std::string& bytes, time_t mtime = epoch(2024, 5, 9, 8, 0))
{
    fs::create_directories(p.parent_path());
    kvtest::writeFileBytes(p, bytes);
    const timeval times[2] = {{mtime, 0}, {mtime, 0}};
    ::utimes(p.c_str(), times);
}

// Every file below the folder, as paths relative to it.
std::set<std::string> tree(const fs::path& folder)
{
    std::set<std::string> out;
    if (fs::exists(folder))
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file())
                out.insert(fs::relative(e.path(), folder).string());
    return out;
}

class Harvest : public ::testing::Test {
protected:
    kvtest::TempDir dir{"ftp-harvest"};
    fs::path root = dir / "server";
    fs::path local = dir / "local" / "st1";
    const TDateTime now = at(2024, 5, 10, 9, 0);
    std::unique_ptr<kvtest::ScriptServer> server;

    void start(const std::vector<std::string>& options = {})
    {
        std::vector<std::string> args = {fixture("station_ftp_server.py"), root.string(), "station1", "pw",
                                         std::to_string(epoch(2024, 5, 10, 9, 0))};
        args.insert(args.end(), options.begin(), options.end());
        server = startScript(args);
    }
    // One whole walk; returns the worker's files count, the result in rv.
    int32_t walk(uint8_t type, int32_t syncDays, int& rv, const std::string& password = "pw")
    {
        TthreadTCP w("127.0.0.1", "station1", password, local.string(), syncDays, type, now, server->port());
        EXPECT_TRUE(w.WaitFor(20000));
        EXPECT_FALSE(w.Running());
        rv = w.ReturnValue();
        return w.FileCount();
    }
};

} // namespace

TEST(FtpListing, LinesOfBothListingForms)
{
    const TDateTime now = at(2024, 5, 10, 9, 0);
    struct Case {
        const char* line;
        bool parsed;
        TFtpEntry::Kind kind;
        const char* name;
        const char* when;  // "" when the listing gives no time of day
        const char* day;
    };
    for (const Case& c : {
             Case{"-rw-r--r--   1 owner    group        1234 May 08 12:34 abcdef_ctd01.txt", true, TFtpEntry::File,
                  "abcdef_ctd01.txt", "2024-05-08 12:34:00", ""},
             Case{"drwxr-xr-x   2 owner    group        4096 Apr 30 23:59 ctd", true, TFtpEntry::Directory, "ctd",
                  "2024-04-30 23:59:00", ""},
             // A date later than tomorrow without a year is last year's.
             Case{"-rw-r--r--   1 owner    group          10 Dec 24 18:00 xmas.txt", true, TFtpEntry::File,
                  "xmas.txt", "2023-12-24 18:00:00", ""},
             Case{"-rw-r--r--   1 owner    group          10 Jan 02  2023 old file.txt", true, TFtpEntry::File,
                  "old file.txt", "", "2023-01-02 00:00:00"},
             Case{"-rw-r--r-- 1 owner 10 May 08 12:34 no-group.txt", true, TFtpEntry::File, "no-group.txt",
                  "2024-05-08 12:34:00", ""},
             Case{"lrwxrwxrwx   1 owner    group           4 May 08 12:34 up -> ../", true, TFtpEntry::Other,
                  "up -> ../", "2024-05-08 12:34:00", ""},
             Case{"05-08-24  12:34PM       <DIR>          2405", true, TFtpEntry::Directory, "2405",
                  "2024-05-08 12:34:00", ""},
             Case{"05-08-24  12:05AM                 1234 240508_0005.txt", true, TFtpEntry::File, "240508_0005.txt",
                  "2024-05-08 00:05:00", ""},
             Case{"05-08-2024  09:15                 1234 a b.txt", true, TFtpEntry::File, "a b.txt",
                  "2024-05-08 09:15:00", ""},
             // A four-digit year before 1900 keeps its time of day.
             Case{"05-08-1024  12:34PM       <DIR>   old", true, TFtpEntry::Directory, "old", "1024-05-08 12:34:00",
                  ""},
             Case{"total 12", false, TFtpEntry::Other, "", "", ""},
             Case{"-rw-r--r--   1 owner    group        1234 Foo 08 12:34 x", false, TFtpEntry::Other, "", "", ""},
             Case{"13-45-24  12:34PM   1 x", false, TFtpEntry::Other, "", "", ""},
             // Numbers too long for their field, and a year 0000, name no entry.
             Case{"-rw-r--r-- 1 owner group 1 May 99999999999 2020 x", false, TFtpEntry::Other, "", "", ""},
             Case{"-rw-r--r-- 1 owner group 1 May 08 99999999999:30 x", false, TFtpEntry::Other, "", "", ""},
             Case{"05-08-24  99999999999:30     1234 x", false, TFtpEntry::Other, "", "", ""},
             Case{"-rw-r--r-- 1 owner group 1 Jan 02 0000 x", false, TFtpEntry::Other, "", "", ""},
         }) {
        SCOPED_TRACE(c.line);
        TFtpEntry e;
        ASSERT_EQ(ParseListingLine(c.line, now, e), c.parsed);
        if (!c.parsed)
            continue;
        EXPECT_EQ(e.Type, c.kind);
        EXPECT_EQ(e.Name, c.name);
        EXPECT_EQ(e.HasTimeOfDay, *c.when != 0);
        EXPECT_EQ(stamp(e.Modified), *c.when ? c.when : c.day);
    }
}

TEST(FtpListing, SectionsAndServerNames)
{
    EXPECT_EQ(NormaliseListing({"a", "", "b", "sub/dir:", "x y .", "keep me not", "z ..", "other:", "w ."}),
              (std::vector<std::string>{"a", "b", "x y sub/dir", "w other"}));
    for (const char* good : {"240508_1200.txt", "a b", "ctd", "...x", "n\xc3\xa6"})
        EXPECT_TRUE(IsSafeServerName(good)) << good;
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "x\ty", "x\x7f"})
        EXPECT_FALSE(IsSafeServerName(bad)) << bad;
    EXPECT_EQ(TthreadTCP::CutOff(at(2024, 5, 10, 9, 0), 3), "240507");
    EXPECT_EQ(TthreadTCP::CutOff(at(2024, 5, 10, 9, 0), 0), "");
}

TEST(FtpHarvest, Q61LocalNames)
{
    const TDateTime minute = at(2026, 12, 15, 0, 3);
    struct Case {
        const char* server;
        const char* local;
    };
    for (const Case& c : {
             Case{"abcdef_ctd01.txt", "202612150003_ctd01.txt"},
             Case{"Q610001_ctd03.txt", "202612150003_ctd03.txt"},  // one "_" after the time
             Case{"abcdefgh", "202612150003_h"},
             Case{"abc.txt", "202612150003_abc.txt"},  // seven characters or fewer: the whole name
             // The end after seven characters would keep nothing before the
             // extension: the whole name.
             Case{"x_ctd03.txt", "202612150003_x_ctd03.txt"},
             Case{"y_ctd03.txt", "202612150003_y_ctd03.txt"},
             Case{"x_ctd3.txt", "202612150003_x_ctd3.txt"},
             Case{"abcdefg__.txt", "202612150003_abcdefg__.txt"},
             Case{"x_ctd03.tar.gz", "202612150003_x_ctd03.tar.gz"},
             Case{"abcdefg___", "202612150003_abcdefg___"},
         }) {
        SCOPED_TRACE(c.server);
        EXPECT_EQ(TthreadTCP::Q61Name(minute, c.server), c.local);
    }
}

TEST_F(Harvest, Ktr9FilesAfterTheCutOffGoIntoMonthFoldersAndAreFetchedOnce)
{
    const fs::path home = root / "Station1" / "ctd";
    put(home / "240506_2359.txt", "old");
    put(home / "240507_0000.txt", "first");  // begins with the cut-off and is longer: fetched
    put(home / "240507", "same as the cut-off");
    put(home / "240508_1200.txt", "second");
    put(home / "sub" / "deeper" / "240509_0000.txt", "third");
    put(root / "other" / "ctd" / "240509_1111.txt", "not this station's");
    start();
    int rv = -1;
    EXPECT_EQ(walk(kTypeKtr9, 3, rv), 3);
    EXPECT_EQ(rv, 1);
    EXPECT_EQ(tree(local), (std::set<std::string>{"202405/240507_0000.txt", "202405/240508_1200.txt",
                                                  "202405/240509_0000.txt"}));
    EXPECT_EQ(kvtest::readFileBytes(local / "202405/240508_1200.txt"), "second");
    EXPECT_EQ(kvtest::readFileBytes(local / "202405/240509_0000.txt"), "third");

    // A second run finds everything there and fetches nothing.
    EXPECT_EQ(walk(kTypeKtr9, 3, rv), 0);
    EXPECT_EQ(rv, 1);
    // A wrong password ends the walk with 0.
    EXPECT_EQ(walk(kTypeKtr9, 3, rv, "wrong"), 0);
    EXPECT_EQ(rv, 0);
}

TEST_F(Harvest, Q61FilesAreNamedByTheirModificationTime)
{
    const fs::path home = root / "station1" / "ctd";
    put(home / "abcdef_ctd01.txt", "#Date\r\n", epoch(2024, 5, 8, 12, 34));
    put(home / "230101_old.txt", "#Date\r\n", epoch(2023, 1, 1, 8, 0));  // listed with its year only
    put(home / "2405" / "240509_ctd02.txt", "#Date\r\n", epoch(2024, 5, 9, 23, 58));
    // A name whose kept end begins with "_" still gets one "_" after the time.
    put(home / "Q610001_ctd03.txt", "#Date\r\n", epoch(2024, 5, 9, 7, 5));
    start();
    int rv = -1;
    EXPECT_EQ(walk(kTypeQ61, 0, rv), 4);
    EXPECT_EQ(rv, 1);
    EXPECT_EQ(tree(local), (std::set<std::string>{"ctd/202405/202405081234_ctd01.txt", "ctd/202301/230101_old.txt",
                                                  "2405/202405/202405092358_ctd02.txt",
                                                  "ctd/202405/202405090705_ctd03.txt"}));
}

TEST_F(Harvest, Q61FilesOfOneMinuteWhoseNamesEndAlikeAreAllFetched)
{
    const fs::path home = root / "station1" / "ctd";
    put(home / "x_ctd03.txt", "#Date x\r\n", epoch(2024, 5, 9, 0, 3));
    put(home / "y_ctd03.txt", "#Date y\r\n", epoch(2024, 5, 9, 0, 3));
    start();
    int rv = -1;
    EXPECT_EQ(walk(kTypeQ61, 0, rv), 2);
    EXPECT_EQ(rv, 1);
    EXPECT_EQ(tree(local), (std::set<std::string>{"ctd/202405/202405090003_x_ctd03.txt",
                                                  "ctd/202405/202405090003_y_ctd03.txt"}));
    EXPECT_EQ(kvtest::readFileBytes(local / "ctd/202405/202405090003_x_ctd03.txt"), "#Date x\r\n");
    EXPECT_EQ(kvtest::readFileBytes(local / "ctd/202405/202405090003_y_ctd03.txt"), "#Date y\r\n");
}

TEST_F(Harvest, NamesThatWouldLeaveTheFolderAreRefused)
{
    put(root / "station1" / "ctd" / "240509_good.txt", "good");
    start({"--hostile"});
    int rv = -1;
    EXPECT_EQ(walk(kTypeKtr9, 0, rv), 1);
    EXPECT_EQ(rv, 1);
    EXPECT_EQ(tree(dir / "local"), (std::set<std::string>{"st1/202405/240509_good.txt"}));
    EXPECT_EQ(tree(root), (std::set<std::string>{"station1/ctd/240509_good.txt"}));
}

TEST_F(Harvest, AFileTheLocalDiskCannotNameIsSkippedAndTheFilesAfterItFetched)
{
    // 252 bytes: a name the server's file system holds, while the local
    // partial file, the name and ".part", is beyond the 255 bytes a file name
    // may have. The server lists its files in name order.
    const std::string longName = "240509_" + std::string(241, 'x') + ".txt";
    ASSERT_EQ(longName.size(), 252u);
    const fs::path home = root / "station1" / "ctd";
    put(home / "240509_a.txt", "before");
    put(home / longName, "long");
    put(home / "240509_z.txt", "after");
    start();
    std::mutex m;
    std::vector<std::string> traced;
    const int sink = platform::addTraceSink([&](const std::string& line) {
        std::lock_guard<std::mutex> lock(m);
        traced.push_back(line);
    });
    {
        TthreadTCP w("127.0.0.1", "station1", "pw", local.string(), 0, kTypeKtr9, now, server->port());
        ASSERT_TRUE(w.WaitFor(20000));
        EXPECT_EQ(w.FileCount(), 2);
        EXPECT_EQ(w.ReturnValue(), 0) << "the skipped file is left for the next read";
        EXPECT_NE(w.ErrorText().find("/station1/ctd/" + longName), std::string::npos) << w.ErrorText();
    }
    platform::removeTraceSink(sink);
    EXPECT_EQ(tree(local), (std::set<std::string>{"202405/240509_a.txt", "202405/240509_z.txt"}));
    EXPECT_EQ(kvtest::readFileBytes(local / "202405/240509_z.txt"), "after");
    const auto names = [&](const std::string& l) {
        return l.find("skipped /station1/ctd/" + longName) != std::string::npos;
    };
    EXPECT_TRUE(std::any_of(traced.begin(), traced.end(), names)) << "a trace line names the file";
}

TEST_F(Harvest, TerminatingAFetchRemovesItsPartialFile)
{
    put(root / "station1" / "ctd" / "240509_big.txt", std::string(4 << 20, 'x'));
    start({"--throttle", "65536"});
    std::string partial;
    {
        TthreadTCP w("127.0.0.1", "station1", "pw", local.string(), 0, kTypeKtr9, now, server->port());
        const bool begun = kvtest::waitUntil([&] {
            partial = w.CurrentFile();
            std::error_code ec;
            return !partial.empty() && fs::file_size(partial, ec) > 0 && !ec;
        });
        ASSERT_TRUE(begun) << "no part of the file arrived";
        EXPECT_EQ(partial, (local / "202405/240509_big.txt.part").string());
        // The rest of the file would take a minute at the server's pace: a
        // stop that ends the fetch ends the worker well within the patience,
        // however busy the machine.
        w.StopWithin(kvtest::kPatienceMs);
        EXPECT_FALSE(w.Running()) << "the fetch went on after the stop";
        EXPECT_EQ(w.ReturnValue(), 0);
        EXPECT_EQ(w.FileCount(), 0);
    }
    EXPECT_TRUE(tree(local).empty());
}

TEST_F(Harvest, Q61StationReadOverFtpFillsItsDailyFileAndAReRunFetchesNothing)
{
    const fs::path home = root / "station1" / "ctd";
    put(home / "abcdef_ctd01.txt", "#Date - Time - Turb\r\n2024-05-10 08:50:00 3.2\r\n2024-05-10 08:40:00 3.0\r\n",
        epoch(2024, 5, 10, 8, 52));
    start();
    Reader r((dir / "local").string());
    auto& s = r.add(kTypeQ61, "st1", 0);
    s.StnUseFtp = 1;
    s.StnUser = "station1";
    s.StnPassword = "pw";
    s.StnInterval = 15;
    r.read.FtpPort = server->port();
    r.now = now;
    r.readOnce();
    EXPECT_EQ(s.ReadStatus, rsOK);
    EXPECT_EQ(r.lamp, kLampGood);
    EXPECT_EQ(stamp(s.StnLastRead), "2024-05-10 09:00:00");
    EXPECT_EQ(stamp(s.StnNextRead), "2024-05-10 09:15:00");
    EXPECT_EQ(r.broadcasts, 0);  // an FTP read does not save the station file
    const std::string daily = "#Date - Time - Turb\r\n2024-05-10 08:40:00 3.0\r\n2024-05-10 08:50:00 3.2\r\n";
    EXPECT_EQ(kvtest::readFileBytes(dir / "local" / "st1_20240510_CTS.txt"), daily);
    EXPECT_DOUBLE_EQ(s.HiT, 3.2);

    r.now = at(2024, 5, 10, 9, 15, 1);
    r.readOnce();
    EXPECT_EQ(s.ReadStatus, rsOK);
    EXPECT_EQ(tree(dir / "local" / "st1"), (std::set<std::string>{"ctd/202405/202405100852_ctd01.txt"}));
    EXPECT_EQ(kvtest::readFileBytes(dir / "local" / "st1_20240510_CTS.txt"), daily);

    // A refused login: "Error", and the next read no sooner than a minute on.
    s.StnPassword = "wrong";
    r.now = at(2024, 5, 10, 9, 30, 1);
    r.readOnce();
    EXPECT_EQ(s.ReadStatus, rsError);
    EXPECT_EQ(r.lamp, kLampFailed);
    EXPECT_EQ(stamp(s.StnNextRead), "2024-05-10 09:45:00");
}

TEST_F(Harvest, Q61FileInEveryLineEndFormGivesTheStationItsValues)
{
    // The values come from the line after the "#Date" header; 3.3 FTU breaks
    // the turbidity limit of 3.
    const std::string text = "#Date - Time - Turb - Fluor - Oxyge\r\n2024-05-10 08:50:00 3.3 1.1 97.1\r\n"
                             "2024-05-10 08:40:00 3.2 1.0 97.0\r\n";
    fs::create_directories(root / "station1" / "ctd");
    start();
    int run = 0;
    for (const kvtest::LineEndForm& form : kvtest::lineEndForms(text)) {
        SCOPED_TRACE(form.name);
        put(root / "station1" / "ctd" / "abcdef_ctd01.txt", form.text, epoch(2024, 5, 10, 8, 52));
        const fs::path folder = dir / ("local" + std::to_string(run++));
        Reader r(folder.string());
        fs::create_directories(folder);
        auto& s = r.add(kTypeQ61, "st1", 0);
        s.StnUseFtp = 1;
        s.StnUser = "station1";
        s.StnPassword = "pw";
        r.read.FtpPort = server->port();
        r.read.Alerts.ActiveMaxT = true;
        r.read.Alerts.MaxT = 3;
        r.now = now;
        r.readOnce();
        EXPECT_EQ(s.ReadStatus, rsOK);
        EXPECT_EQ(kvtest::readFileBytes(folder / "st1" / "ctd/202405/202405100852_ctd01.txt"), form.text);
        EXPECT_EQ(kvtest::readFileBytes(folder / "st1_20240510_CTS.txt"),
                  "#Date - Time - Turb - Fluor - Oxyge\r\n2024-05-10 08:40:00 3.2 1.0 97.0\r\n"
                  "2024-05-10 08:50:00 3.3 1.1 97.1\r\n");
        EXPECT_DOUBLE_EQ(s.HiT, 3.3);
        EXPECT_DOUBLE_EQ(s.HiF, 1.1);
        EXPECT_DOUBLE_EQ(s.HiO2, 97.1);
        // The alert rules see the turbidity above its limit.
        EXPECT_EQ(r.read.CheckAbsoluteAlerts(false), 1);
    }
}

TEST_F(Harvest, Q61FilesThatCannotBeMergedForAFullDiskAreMergedAtTheNextRead)
{
    const fs::path home = root / "station1" / "ctd";
    const std::string head = "#Date - Time - Turb\r\n";
    std::string older, merged;
    for (int m = 0; m <= 50; m += 10) {
        const std::string line = "2024-05-10 08:" + std::string(m < 10 ? "0" : "") + std::to_string(m) + ":00 3.0\r\n";
        older = line + older;  // the station's files list the newest line first
        merged += line;
    }
    put(home / "abcdef_ctd01.txt", head + older, epoch(2024, 5, 10, 8, 52));
    start();
    Reader r((dir / "local").string());
    auto& s = r.add(kTypeQ61, "st1", 0);
    s.StnUseFtp = 1;
    s.StnUser = "station1";
    s.StnPassword = "pw";
    s.StnInterval = 15;
    r.read.FtpPort = server->port();
    r.now = now;
    r.readOnce();
    ASSERT_EQ(s.ReadStatus, rsOK);
    const fs::path daily = dir / "local" / "st1_20240510_CTS.txt";
    ASSERT_EQ(kvtest::readFileBytes(daily), head + merged);

    // A new file is fetched, but the disk fills while its lines go into the
    // daily file: the station shows "Error" and the daily file is as it was.
    const std::string L1 = "2024-05-10 08:55:00 3.8\r\n", L2 = "2024-05-10 08:57:00 3.9\r\n";
    put(home / "abcdef_ctd02.txt", head + L2 + L1, epoch(2024, 5, 10, 8, 58));
    r.now = at(2024, 5, 10, 9, 15, 1);
    auto files = folderBytes(dir / "local");
    files["st1/ctd/202405/202405100858_ctd02.txt"] = head + L2 + L1;
    {
        FullDisk disk((head + merged).size() + 10);
        ASSERT_TRUE(disk.ok());
        r.readOnce();
    }
    EXPECT_EQ(StatusText(s.ReadStatus), "Error");
    EXPECT_EQ(r.lamp, kLampFailed);
    EXPECT_EQ(folderBytes(dir / "local"), files);

    // The next read fetches nothing new and merges the lines, each once.
    r.now = at(2024, 5, 10, 9, 30, 1);
    r.readOnce();
    EXPECT_EQ(s.ReadStatus, rsOK);
    EXPECT_EQ(r.lamp, kLampGood);
    EXPECT_EQ(kvtest::readFileBytes(daily), head + merged + L1 + L2);
    r.now = at(2024, 5, 10, 9, 45, 1);
    r.readOnce();
    EXPECT_EQ(kvtest::readFileBytes(daily), head + merged + L1 + L2);
}

// A station whose files carry one value more than the header names on every
// line (a status word), or stop short of the last named column, or carry a
// value on some lines only (a battery voltage on every other line, a sensor
// added without a new header, a line with a value fewer): every line is
// merged into the daily file and the named columns give the values.
TEST_F(Harvest, Q61FilesWhoseLinesCarryMoreOrFewerValuesThanTheHeaderNamesAreMerged)
{
    const std::string head = "#Date - Time - Turb - Fluor - Oxyge\r\n";
    struct Case {
        const char* name;
        std::vector<std::string> lines;  // oldest first
        double oxygen;                   // of the newest line
    };
    fs::create_directories(root / "station1" / "ctd");
    start();
    int run = 0;
    for (const Case& c : {
             Case{"as the header names", {"2024-05-10 08:30:00 3.0 1.0 97.0", "2024-05-10 08:40:00 3.2 1.1 96.0",
                                         "2024-05-10 08:50:00 3.3 1.2 95.0"}, 95.0},
             Case{"a status word", {"2024-05-10 08:30:00 3.0 1.0 97.0 OK", "2024-05-10 08:40:00 3.2 1.1 96.0 OK",
                                    "2024-05-10 08:50:00 3.3 1.2 95.0 OK"}, 95.0},
             Case{"short of the last column", {"2024-05-10 08:30:00 3.0 1.0", "2024-05-10 08:40:00 3.2 1.1",
                                               "2024-05-10 08:50:00 3.3 1.2"}, -999},
             Case{"a battery voltage on every other line",
                  {"2024-05-10 08:20:00 2.9 0.9 97.5", "2024-05-10 08:30:00 3.0 1.0 97.0 12.6",
                   "2024-05-10 08:40:00 3.2 1.1 96.0", "2024-05-10 08:50:00 3.3 1.2 95.0 12.6"},
                  95.0},
             Case{"a sensor added without a new header",
                  {"2024-05-10 08:00:00 2.7 0.7 98.0", "2024-05-10 08:10:00 2.8 0.8 97.8",
                   "2024-05-10 08:20:00 2.9 0.9 97.5", "2024-05-10 08:30:00 3.0 1.0 97.0 8.1",
                   "2024-05-10 08:40:00 3.2 1.1 96.0 8.1", "2024-05-10 08:50:00 3.3 1.2 95.0 8.0"},
                  95.0},
             Case{"a value fewer on one line", {"2024-05-10 08:30:00 3.0 1.0 97.0", "2024-05-10 08:40:00 3.21.1 96.0",
                                                "2024-05-10 08:50:00 3.3 1.2 95.0"}, 95.0},
         }) {
        SCOPED_TRACE(c.name);
        std::string text = head, daily = head;
        for (std::size_t k = c.lines.size(); k-- > 0;)
            text += c.lines[k] + "\r\n";
        for (const auto& l : c.lines)
            daily += l + "\r\n";
        put(root / "station1" / "ctd" / "abcdef_ctd01.txt", text, epoch(2024, 5, 10, 8, 52));
        const fs::path folder = dir / ("layout" + std::to_string(run++));
        fs::create_directories(folder);
        Reader r(folder.string());
        auto& s = r.add(kTypeQ61, "st1", 0);
        s.StnUseFtp = 1;
        s.StnUser = "station1";
        s.StnPassword = "pw";
        r.read.FtpPort = server->port();
        r.now = now;
        r.readOnce();
        EXPECT_EQ(StatusText(s.ReadStatus), "OK");
        EXPECT_EQ(kvtest::readFileBytes(folder / "st1_20240510_CTS.txt"), daily);
        EXPECT_DOUBLE_EQ(s.HiT, 3.3);
        EXPECT_DOUBLE_EQ(s.HiF, 1.2);
        EXPECT_DOUBLE_EQ(s.HiO2, c.oxygen);
    }
}

TEST(RemoteReadOut, DestroyedWhileAnFtpServerHangsReturnsSoon)
{
    // A server that takes the connection and never says a word.
    platform::TcpListener listener;
    ASSERT_TRUE(listener.listen(0));
    std::atomic<bool> done{false};
    std::thread holder([&] {
        const int c = listener.accept(kvtest::kPatienceMs);
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (c >= 0)
            ::close(c);
    });
    kvtest::TempDir dir("ftp-hang");
    std::chrono::steady_clock::duration took;
    {
        auto r = std::make_unique<Reader>(dir.str());
        auto& s = r->add(kTypeKtr9, "Hang", 0);
        s.StnUseFtp = 1;
        r->read.FtpPort = listener.port();
        r->poll();
        ASSERT_TRUE(r->read.HasFtpWorker());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(r->read.FtpWorkerRunning());
        const auto t0 = Clock::now();
        r.reset();
        took = Clock::now() - t0;
    }
    EXPECT_LT(took, std::chrono::milliseconds(3500));
    done = true;
    holder.join();
}
