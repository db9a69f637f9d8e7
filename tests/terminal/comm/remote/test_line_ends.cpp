// Every reader of the remote read-out's outside texts (station pages, the
// files a station drops on its FTP server, the FTP folder listing, the daily
// file read back after a start) against the ten forms a text reaches it in:
// lines ended by CR LF, LF, CR, LF CR or CR CR LF, with and without a line end
// after the last one. Each form must give what the CR LF form gives, and that
// is written out by hand from the text.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <sstream>

#include "remote_fixture.h"
#include "support/line_ends.h"
#include "terminal/comm/remote/ftp_listing.h"

using namespace kvdata;
using namespace kvcomm;

namespace fs = std::filesystem;
using namespace remotetest;
using namespace remote;

namespace {

std::string num(double v)
{
    std::ostringstream s;
    s << std::setprecision(10) << v;
    return s.str();
}

// Days as whole minutes and their thousandths.
std::string minutes(double days)
{
    return num(std::round(days * 1440 * 1000) / 1000);
}

std::string values(const TCPlogStnArrRec& s)
{
    return "T " + num(s.LoT) + ".." + num(s.HiT) + ", F " + num(s.LoF) + ".." + num(s.HiF) + ", O2 " + num(s.LoO2) +
           ".." + num(s.HiO2);
}

const std::string Headers = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";

// One reader: it reads `text` with a station of its own whose files go to
// `folder`, and tells everything it took from the text and wrote.
struct ReaderCase {
    const char* name;
    std::string text;
    std::function<std::string(const std::string& text, const fs::path& folder)> read;
    std::string expected;  // what the CR LF form gives
};

// A component on the fake clock (10 May 2024, 10:30) with one station.
struct OneStation {
    Reader r;
    TCPlogStnArrRec* s;
    OneStation(const fs::path& folder, uint8_t type) : r(folder.string())
    {
        s = &r.add(type, "Kaia", 80);
        s->FileStamp = "20240510_103000";
        r.read.Current = 0;
    }
};

std::vector<ReaderCase> readers()
{
    std::vector<ReaderCase> out;

    // A Q61 reference station's data page, inside markup: the page's file, the
    // station's newest values and the reference values taken from the line
    // after the "#Date" header, the voltage, the key and the page's time span.
    out.push_back({"Q61 data page",
                   Headers + "<html><body><pre>#Q61 station Kaia\r\n#Battery, 12.6 V\r\n"
                             "#Date - Time - Turb - Fluor - Oxyge\r\n2024-05-10 10:20:00 3.4 1.2 97.5\r\n"
                             "2024-05-10 10:10:00 3.1 1.0 97.0\r\n</pre></body></html>\r\n",
                   [](const std::string& text, const fs::path& folder) {
                       OneStation o(folder, kTypeQ61);
                       o.s->StnRelation = kReference;
                       o.r.read.Reply = text;
                       TDateTime span = -1;
                       const int32_t result = o.r.read.ParseQ61Page(span);
                       return "result " + std::to_string(result) + "; " + values(*o.s) + "; ref T " +
                              num(o.r.read.RefT) + ", F " + num(o.r.read.RefF) + ", O2 " + num(o.r.read.RefO2) +
                              "; voltage " + num(o.s->Voltage) + "; key " + o.s->PageKeys[0] + "; span " +
                              minutes(span) + " min; file:\n" +
                              kvtest::readFileBytes(folder / "Kaia_20240510_103000_CTS.txt");
                   },
                   "result 1; T 3.4..3.4, F 1.2..1.2, O2 97.5..97.5; ref T 3.4, F 1.2, O2 97.5; voltage 12.6; "
                   "key 2024-05-10 10:20:00; span 10 min; file:\n"
                   "#Q61 station Kaia\r\n#Battery, 12.6 V\r\n#Date - Time - Turb - Fluor - Oxyge\r\n"
                   "2024-05-10 10:10:00 3.1 1.0 97.0\r\n2024-05-10 10:20:00 3.4 1.2 97.5\r\n"});

    // A KTR9 clock page: the station is one minute behind.
    out.push_back({"KTR9 clock page", Headers + "<p>10:29:00  10.05.2024</p>\r\n",
                   [](const std::string& text, const fs::path& folder) {
                       OneStation o(folder, kTypeKtr9);
                       o.s->PageStep = 0;
                       o.r.read.Reply = text;
                       const int32_t result = o.r.read.ParseKtr9Page();
                       return "result " + std::to_string(result) + "; step " + std::to_string(o.s->PageStep) +
                              "; offset " + minutes(o.s->ClockOffset) + " min";
                   },
                   "result 1; step 1; offset 1 min"});

    // A KTR9 status page with the profile already stored: the next read after
    // the next run plus the profile's duration (11:00 + 25 minutes).
    out.push_back({"KTR9 status page", Headers + "<b>Profile no: 5</b>\r\nNext run is: 11:00:00\r\n",
                   [](const std::string& text, const fs::path& folder) {
                       OneStation o(folder, kTypeKtr9);
                       o.s->PageStep = 1;
                       o.s->StnLastProfile = 5;
                       o.s->StnReportedInterval = 25;
                       o.s->ClockOffset = 0;
                       o.r.read.Reply = text;
                       const int32_t result = o.r.read.ParseKtr9Page();
                       return "result " + std::to_string(result) + "; profile " + std::to_string(o.s->ProfileNo) +
                              "; next read " + stamp(o.s->StnNextRead);
                   },
                   "result 6; profile 5; next read 2024-05-10 11:25:00"});

    // A KTR9 dump: the schedule from its "#time-int:" line, the profile file
    // and its extremes below 0.5 dbar.
    out.push_back({"KTR9 dump page",
                   Headers + "#KTR9 dump\r\n#time-int: 60 start: 10:00:00 finish: 10:20:00\r\n"
                             "N0001 P0.20 T15.000 OT1.50 OF0.30 OX98.0\r\nN0002 P1.00 T14.900 OT2.50 OF0.60 OX97.0\r\n"
                             "N0003 P2.00 T14.800 OT1.20 OF0.40 OX95.5\r\n",
                   [](const std::string& text, const fs::path& folder) {
                       OneStation o(folder, kTypeKtr9);
                       o.r.read.Alerts.ActiveMaxT = o.r.read.Alerts.ActiveMinF = o.r.read.Alerts.ActiveMaxO2 = true;
                       o.r.read.Alerts.MinDepth = 0.5;
                       o.r.read.Alerts.MaxDepth = 1e100;
                       o.s->PageStep = 2;
                       o.s->ProfileNo = 5;
                       o.s->ClockOffset = 0;
                       o.r.read.Reply = text;
                       const int32_t result = o.r.read.ParseKtr9Page();
                       return "result " + std::to_string(result) + "; next read " + stamp(o.s->StnNextRead) +
                              "; duration " + std::to_string(o.s->StnReportedInterval) + "; " + values(*o.s) +
                              "; file:\n" + kvtest::readFileBytes(folder / "Kaia_20240510_103000.txt");
                   },
                   "result 1; next read 2024-05-10 11:25:00; duration 25; T 1.2..2.5, F 0.4..0.6, O2 95.5..97; "
                   "file:\n#Profile: 5\r\n#KTR9 dump\r\n#time-int: 60 start: 10:00:00 finish: 10:20:00\r\n"
                   "N0001 P0.20 T15.000 OT1.50 OF0.30 OX98.0\r\nN0002 P1.00 T14.900 OT2.50 OF0.60 OX97.0\r\n"
                   "N0003 P2.00 T14.800 OT1.20 OF0.40 OX95.5\r\n"});

    // A KTR9 profile file as a station leaves it on its FTP server, scanned
    // for the alerts.
    out.push_back({"KTR9 harvested profile",
                   "#Profile: 7\r\nN0001 P0.20 OT9.50\r\nN0002 P1.00 OT2.50\r\nN0003 P2.00 OT3.00\r\n",
                   [](const std::string& text, const fs::path& folder) {
                       OneStation o(folder, kTypeKtr9);
                       o.r.read.Alerts.ActiveMaxT = true;
                       o.r.read.Alerts.MinDepth = 0.5;
                       o.r.read.Alerts.MaxDepth = 1e100;
                       kvtest::writeFileBytes(folder / "240510_1000.txt", text);
                       o.r.read.ScanProfileFile(0, (folder / "240510_1000.txt").string());
                       return "profile " + std::to_string(o.s->ProfileNo) + "; T " + num(o.s->LoT) + ".." +
                              num(o.s->HiT);
                   },
                   "profile 7; T 2.5..3"});

    // A Q61 file harvested over FTP, merged into the daily file: the values
    // come from the line after its "#Date" header.
    out.push_back({"Q61 harvested file",
                   "#Date - Time - Turb - Fluor - Oxyge\r\n2024-05-10 10:00:00 3.3 1.1 97.1\r\n"
                   "2024-05-10 09:50:00 3.2 1.0 97.0\r\n",
                   [](const std::string& text, const fs::path& folder) {
                       OneStation o(folder, kTypeQ61);
                       o.s->StnUseFtp = 1;
                       o.s->StnRelation = kReference;
                       fs::create_directories(folder / "Kaia/ctd/202405");
                       kvtest::writeFileBytes(folder / "Kaia/ctd/202405/202405101000_ctd01.txt", text);
                       o.r.read.ReloadStationData(0);
                       return values(*o.s) + "; ref T " +
                              num(o.r.read.RefT) + ", F " + num(o.r.read.RefF) + ", O2 " + num(o.r.read.RefO2) +
                              "; daily file:\n" + kvtest::readFileBytes(folder / "Kaia_20240510_CTS.txt");
                   },
                   "T 3.3..3.3, F 1.1..1.1, O2 97.1..97.1; ref T 3.3, F 1.1, O2 97.1; daily file:\n"
                   "#Date - Time - Turb - Fluor - Oxyge\r\n2024-05-10 09:50:00 3.2 1.0 97.0\r\n"
                   "2024-05-10 10:00:00 3.3 1.1 97.1\r\n"});

    // The daily file read back after a start (it may have been copied about):
    // its last line tells what is stored, so a reload adds only newer lines.
    out.push_back({"Q61 daily file after a start",
                   "#Date - Time - Turb\r\n2024-05-10 09:50:00 3.2\r\n2024-05-10 10:00:00 3.3\r\n",
                   [](const std::string& text, const fs::path& folder) {
                       OneStation o(folder, kTypeQ61);
                       o.s->StnUseFtp = 1;
                       kvtest::writeFileBytes(folder / "Kaia_20240510_CTS.txt", text);
                       fs::create_directories(folder / "Kaia/ctd/202405");
                       kvtest::writeFileBytes(folder / "Kaia/ctd/202405/202405101010_ctd01.txt",
                                              "#Date - Time - Turb\r\n2024-05-10 10:10:00 3.5\r\n"
                                              "2024-05-10 10:00:00 3.3\r\n");
                       o.r.read.ReloadStationData(0);
                       const std::string daily = kvtest::readFileBytes(folder / "Kaia_20240510_CTS.txt");
                       return "added:\n" + (daily.starts_with(text) ? daily.substr(text.size()) : "(rewritten)");
                   },
                   "added:\n2024-05-10 10:10:00 3.5\r\n"});

    // An FTP folder listing, of both forms, with a section.
    out.push_back({"FTP listing",
                   "drwxr-xr-x   2 owner    group        4096 Apr 30 23:59 ctd\r\n"
                   "-rw-r--r--   1 owner    group        1234 May 08 12:34 abcdef_ctd01.txt\r\n"
                   "05-08-24  12:05AM                 1234 240508_0005.txt\r\n"
                   "sub:\r\ntotal 12\r\n-rw-r--r-- 1 o g 1 May 09 08:00 a.txt .\r\n",
                   [](const std::string& text, const fs::path&) {
                       std::string s;
                       for (const TFtpEntry& e : ParseListing(text, at(2024, 5, 10, 9, 0)))
                           s += e.Name + " " + std::to_string(int(e.Type)) + " " + stamp(e.Modified) + "\n";
                       return s;
                   },
                   "ctd 1 2024-04-30 23:59:00\nabcdef_ctd01.txt 0 2024-05-08 12:34:00\n"
                   "240508_0005.txt 0 2024-05-08 00:05:00\na.txt sub 0 2024-05-09 08:00:00\n"});
    return out;
}

} // namespace

TEST(RemoteLineEnds, EveryReaderReadsEveryFormAsItsCrLfForm)
{
    kvtest::TempDir dir("remote-line-ends");
    int run = 0;
    for (const ReaderCase& c : readers()) {
        for (const kvtest::LineEndForm& form : kvtest::lineEndForms(c.text)) {
            SCOPED_TRACE(std::string(c.name) + ", " + form.name);
            const fs::path folder = dir / std::to_string(run++);
            fs::create_directories(folder);
            EXPECT_EQ(c.read(form.text, folder), c.expected);
        }
    }
}
