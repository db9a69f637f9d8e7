// Station pages on a noisy or broken link: the loopback web server
// (fixtures/station_http_server.py) cuts a page short, stops answering in the
// middle of it, or damages chosen bytes on their way, and the same page goes
// whole beside it. Expected files and values are the pages' own lines.
#include <gtest/gtest.h>

#include <filesystem>

#include "remote_fixture.h"
#include "sim/simulator.h"

using namespace kvdata;
using namespace kvcomm;

namespace fs = std::filesystem;
using namespace remotetest;
using namespace remote;

namespace {

const std::string NoData = "<html><body>No data</body></html>\r\n";

// A text as a JSON string.
std::string json(const std::string& s)
{
    std::string out = "\"";
    for (const unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// How the server's line treats a page (see the server script).
struct Wire {
    std::string after, with;  // the damage: the bytes after `after` become `with`
    int replace = 0;
    std::string length;  // "made", "sent" or "none"
    long send = -1;      // bytes of the body that go out, -1 all
    bool stall = false;  // silent afterwards instead of closing
    int chunked = 0;     // the body in chunks of this many bytes (HTTP/1.1), 0 not
    bool any() const { return !after.empty() || !length.empty() || send >= 0 || stall || chunked > 0; }
    std::string text() const
    {
        std::string t = "{\"noise\": [";
        if (!after.empty())
            t += "[" + json(after) + ", " + json(with) + ", " + std::to_string(replace) + "]";
        t += "]";
        if (!length.empty())
            t += ", \"length\": " + json(length);
        if (send >= 0)
            t += ", \"send\": " + std::to_string(send);
        if (stall)
            t += ", \"then\": \"stall\"";
        if (chunked > 0)
            t += ", \"chunked\": " + std::to_string(chunked);
        return t + "}";
    }
};

class NoisyPages : public ::testing::Test {
protected:
    kvtest::TempDir dir{"noisy-pages"};
    fs::path www = dir / "www";
    std::unique_ptr<kvtest::ScriptServer> server;
    // The HTTP worker's 40 s limits (on the process waiter) pass in 4 s.
    kvsim::FastClockScope clock{10};

    void SetUp() override
    {
        fs::create_directories(www / "cgi-bin");
        server = startScript({fixture("station_http_server.py"), www.string(), (dir / "log").string()});
    }
    void page(const std::string& path, const std::string& body, const Wire& wire = {})
    {
        kvtest::writeFileBytes(www / path, body);
        fs::remove(www / (path + ".wire"));
        if (wire.any())
            kvtest::writeFileBytes(www / (path + ".wire"), wire.text());
    }
    // A station read into a folder of its own, its alert messages collected.
    struct Station {
        fs::path folder;
        Reader r;
        std::vector<std::string> sent;
        Station(const fs::path& f, uint8_t type, const std::string& name, int port)
            : folder(f), r((fs::create_directories(f), f.string()))
        {
            r.read.Alerts.DoSendSMS = true;
            r.read.Alerts.WarmMinutes = 10;
            r.read.Alerts.AlarmMinutes = 20;
            r.read.Alerts.MinDepth = 0.5;
            r.read.Alerts.MaxDepth = 1e100;
            r.read.SmsChannel = [this](const std::string& title, const std::string& text) {
                sent.push_back(title + "\n" + text);
                return true;
            };
            r.add(type, name, port);
        }
        TCPlogStnArrRec& s() { return r.read.Stations[0]; }
        std::string file(const std::string& suffix)
        {
            return kvtest::readFileBytes(folder / (s().StnName + "_" + s().FileStamp + suffix));
        }
    };
};

struct Case {
    const char* name;
    Wire wire;
    bool whole;  // the page arrives as the station made it
};

} // namespace

// A reply shorter than its Content-Length, or one the server stops sending
// in the middle (ended by the 40 s silence limit), is a failed read: nothing
// of it is stored or taken as a value (the cut line "... 3.5 1" would give
// fluorescence 1, below its limit of 5), and its key stays, so the next read
// stores the whole line.
TEST_F(NoisyPages, Q61PageCutShortStoresNothingAndIsReadWholeNextTime)
{
    for (const char* p : {"dcsdata.htm", "OX1data.htm", "OX2data.htm"})
        page(p, NoData);
    const std::string head = "#Q61 Kaia\r\n#Date - Time - Turb - Fluor\r\n";
    const std::string L1 = "2024-05-10 10:30:00 3.4 12.0\r\n", L2 = "2024-05-10 10:40:00 3.5 12.5\r\n";
    const std::string next = head + L2 + L1;
    const long cutAt = static_cast<long>(next.find("3.5 1") + 5);
    int run = 0;
    for (const Case& c : {Case{"whole", {}, true}, Case{"shorter than its length", Wire{.send = cutAt}, false},
                          Case{"server falls silent", Wire{.send = cutAt, .stall = true}, false}}) {
        SCOPED_TRACE(c.name);
        Station st(dir / "data" / std::to_string(run++), kTypeQ61, "Kaia", server->port());
        st.r.read.Alerts.ActiveMinF = true;
        st.r.read.Alerts.MinF = 5;
        page("data.htm", head + L1);
        st.r.readOnce();
        ASSERT_EQ(st.s().ReadStatus, rsOK);

        page("data.htm", next, c.wire);
        st.r.now = at(2024, 5, 10, 10, 45);
        st.r.readOnce();
        if (c.whole) {
            EXPECT_EQ(StatusText(st.s().ReadStatus), "OK");
            EXPECT_EQ(st.file("_CTS.txt"), head + L1 + L2);
            EXPECT_DOUBLE_EQ(st.s().LoF, 12.5);
        } else {
            EXPECT_EQ(StatusText(st.s().ReadStatus), "Error");
            EXPECT_EQ(st.r.lamp, kLampFailed);
            EXPECT_EQ(st.file("_CTS.txt"), head + L1);
            EXPECT_EQ(st.s().PageKeys[0], "2024-05-10 10:30:00");
            EXPECT_DOUBLE_EQ(st.s().LoF, 12.0);
        }
        EXPECT_EQ(st.s().AlertLevel, 0);
        EXPECT_TRUE(st.sent.empty());

        // The next read gets the page whole.
        page("data.htm", next);
        st.r.now = at(2024, 5, 10, 11, 0);
        st.r.readOnce();
        EXPECT_EQ(StatusText(st.s().ReadStatus), "OK");
        EXPECT_EQ(st.file("_CTS.txt"), head + L1 + L2);
        EXPECT_DOUBLE_EQ(st.s().LoF, 12.5);
        EXPECT_TRUE(st.sent.empty());
    }
}

// A profile dump cut inside its last line ("... OX9" where "OX94.5" was sent)
// is no profile: no file, no alarm from an oxygen of 9 against the minimum of
// 60, and the profile is fetched again at the next read.
TEST_F(NoisyPages, Ktr9DumpCutInsideItsLastLineIsNoProfileAndRaisesNoAlarm)
{
    page("cgi-bin/CGI_GET?showDateTime=clock", "<p>10:30:00  10.05.2024</p>\r\n");
    page("cgi-bin/CGI_GET?showStatus=", "Profile no: 5<br>\r\nNext run is: 11:00:00<br>\r\n");
    const std::string dump = "#KTR9\r\n#time-int: 60 start: 10:00:00 finish: 10:20:00\r\n"
                             "N0001 P1.00 T14.900 OT2.50 OF0.30 OX95.2\r\n"
                             "N0002 P2.00 T14.800 OT2.40 OF0.35 OX94.5\r\n";
    const long cutAt = static_cast<long>(dump.find("OX94.5") + 3);
    const std::string profile = "#Profile: 5\r\n" + dump;
    int run = 0;
    for (const Case& c : {Case{"whole", {}, true}, Case{"shorter than its length", Wire{.send = cutAt}, false}}) {
        SCOPED_TRACE(c.name);
        Station st(dir / "data" / std::to_string(run++), kTypeKtr9, "Buoy", server->port());
        st.r.read.Alerts.ActiveMinO2 = true;
        st.r.read.Alerts.MinO2 = 60;
        page("dump.htm", dump, c.wire);
        st.r.readOnce();
        const auto& s = st.s();
        EXPECT_EQ(st.sent, std::vector<std::string>{});
        EXPECT_EQ(s.AlertLevel, 0);
        if (c.whole) {
            EXPECT_EQ(StatusText(s.ReadStatus), "OK");
            EXPECT_EQ(s.StnLastProfile, 5);
            ASSERT_EQ(s.RecentFiles.size(), 1u);
            EXPECT_EQ(kvtest::readFileBytes(s.RecentFiles[0]), profile);
            EXPECT_DOUBLE_EQ(s.LoO2, 94.5);
            continue;
        }
        EXPECT_EQ(StatusText(s.ReadStatus), "Error");
        EXPECT_EQ(st.r.lamp, kLampFailed);
        EXPECT_EQ(s.StnLastProfile, 0);
        EXPECT_TRUE(s.RecentFiles.empty());
        EXPECT_EQ(folderBytes(st.folder).count("Buoy_20240510_103000.txt"), 0u);

        // The next read (after the 10-minute automatic interval) fetches the dump again.
        page("dump.htm", dump);
        st.r.now = at(2024, 5, 10, 10, 41);
        st.r.readOnce();
        EXPECT_EQ(StatusText(s.ReadStatus), "OK");
        EXPECT_EQ(s.StnLastProfile, 5);
        ASSERT_EQ(s.RecentFiles.size(), 1u);
        EXPECT_EQ(kvtest::readFileBytes(s.RecentFiles[0]), profile);
        EXPECT_DOUBLE_EQ(s.LoO2, 94.5);
        EXPECT_TRUE(st.sent.empty());
    }
}

// A hit stamp ("2024-05-1p 10:20:00") is no time: the line is left out and
// never becomes the page key; the lines around it are stored at once. Below
// the newest line it takes nothing from the read ("OK", the newest values); a
// hit stamp on the newest line leaves the page without values, and the read
// shows "Error". The next read, which serves the page whole, adds the lines
// after the key.
TEST_F(NoisyPages, Q61LineWithADamagedStampIsLeftOutAndTheLinesAroundItAreStored)
{
    for (const char* p : {"dcsdata.htm", "OX1data.htm", "OX2data.htm"})
        page(p, NoData);
    const std::string head = "#Q61 Kaia\r\n#Date - Time - Turb - Fluor\r\n";
    const std::string L10 = "2024-05-10 10:10:00 3.1 1.0\r\n", L20 = "2024-05-10 10:20:00 3.4 1.2\r\n",
                      L30 = "2024-05-10 10:30:00 3.6 1.3\r\n", L40 = "2024-05-10 10:40:00 3.7 1.4\r\n";
    struct Hit {
        const char* name;
        Wire wire;
        const char* status;
        std::string stored;  // the lines after the first read
        const char* key;
        double turb;
        std::string next;  // the lines the next read adds
    };
    int run = 0;
    for (const Hit& c : {
             Hit{"whole", {}, "OK", L10 + L20 + L30, "2024-05-10 10:30:00", 3.6, L40},
             Hit{"stamp hit below the newest line", Wire{.after = L30 + "2024-05-1", .with = "p", .replace = 1}, "OK",
                 L10 + L30, "2024-05-10 10:30:00", 3.6, L40},
             Hit{"stamp hit on the newest line", Wire{.after = head + "2024-05-1", .with = "p", .replace = 1}, "Error",
                 L10 + L20, "2024-05-10 10:20:00", -1e100, L30 + L40},
         }) {
        SCOPED_TRACE(c.name);
        Station st(dir / "data" / std::to_string(run++), kTypeQ61, "Kaia", server->port());
        page("data.htm", head + L30 + L20 + L10, c.wire);
        st.r.now = at(2024, 5, 10, 10, 35);
        st.r.readOnce();
        EXPECT_EQ(StatusText(st.s().ReadStatus), c.status);
        EXPECT_EQ(st.file("_CTS.txt"), head + c.stored);
        EXPECT_EQ(st.s().PageKeys[0], c.key);
        EXPECT_DOUBLE_EQ(st.s().HiT, c.turb);

        page("data.htm", head + L40 + L30 + L20 + L10);
        st.r.now = at(2024, 5, 10, 11, 0);
        st.r.readOnce();
        EXPECT_EQ(StatusText(st.s().ReadStatus), "OK");
        EXPECT_EQ(st.file("_CTS.txt"), head + c.stored + c.next);
        EXPECT_DOUBLE_EQ(st.s().HiT, 3.7);
    }
}

// A line whose values ran together ("3.512.5", a blank fewer) is the line
// the station sent: TCP changes no byte. It is stored, and the header's
// columns give its values: its turbidity does not read as a number, and its
// oxygen of 95 stands where the header names the fluorescence, above the
// limit of 60, so the read raises the alert. The reply reads the same whether
// it announces its length or not. The next read serves the same time again,
// which adds nothing and gives the newest values.
TEST_F(NoisyPages, Q61LineWithALostBlankIsStoredAndReadByItsHeadersColumns)
{
    for (const char* p : {"dcsdata.htm", "OX1data.htm", "OX2data.htm"})
        page(p, NoData);
    const std::string head = "#Q61 Kaia\r\n#Date - Time - Turb - Fluor - Oxyge\r\n";
    const std::string L30 = "2024-05-10 10:30:00 3.4 12.0 95.2\r\n", L40 = "2024-05-10 10:40:00 3.5 12.5 95.0\r\n";
    const std::string L40Sent = "2024-05-10 10:40:00 3.512.5 95.0\r\n";
    int run = 0;
    for (const Case& c :
         {Case{"whole", {}, true},
          Case{"blank lost, no length announced", Wire{.after = "10:40:00 3.5", .with = "", .replace = 1, .length = "none"},
               false},
          Case{"blank lost, its length announced", Wire{.after = "10:40:00 3.5", .with = "", .replace = 1, .length = "sent"},
               false}}) {
        SCOPED_TRACE(c.name);
        Station st(dir / "data" / std::to_string(run++), kTypeQ61, "Kaia", server->port());
        st.r.read.Alerts.ActiveMaxF = true;
        st.r.read.Alerts.MaxF = 60;
        page("data.htm", head + L30);
        st.r.readOnce();
        ASSERT_EQ(st.s().ReadStatus, rsOK);

        page("data.htm", head + L40 + L30, c.wire);
        st.r.now = at(2024, 5, 10, 10, 45);
        st.r.readOnce();
        EXPECT_EQ(StatusText(st.s().ReadStatus), c.whole ? "OK" : "Abs");
        EXPECT_EQ(st.file("_CTS.txt"), head + L30 + (c.whole ? L40 : L40Sent));
        EXPECT_DOUBLE_EQ(st.s().HiT, c.whole ? 3.5 : -999);
        EXPECT_DOUBLE_EQ(st.s().HiF, c.whole ? 12.5 : 95.0);
        EXPECT_EQ(st.s().AlertLevel, c.whole ? 0 : 1);

        page("data.htm", head + L40 + L30);
        st.r.now = at(2024, 5, 10, 11, 0);
        st.r.readOnce();
        EXPECT_EQ(StatusText(st.s().ReadStatus), "OK");
        EXPECT_EQ(st.file("_CTS.txt"), head + L30 + (c.whole ? L40 : L40Sent));
        EXPECT_DOUBLE_EQ(st.s().HiF, 12.5);
        EXPECT_DOUBLE_EQ(st.s().HiO2, 95.0);
        EXPECT_EQ(st.s().AlertLevel, 0);
        EXPECT_TRUE(st.sent.empty());
    }
}

// A server that keeps the connection open after a whole reply (it ignores
// "Connection: Close"), or sends the pages in chunked transfer coding with the
// chunk edges inside values, is read as one that answers plainly: every page
// whole, at once. A Q61 station stores its lines and raises its alert from the
// newest fluorescence (1.0 under the minimum of 5); a KTR9 profile is stored
// as the station made it, its turbidity 1.05 read whole (cut at a chunk edge
// it would be 1.0, under the minimum of 1.02).
TEST_F(NoisyPages, PagesFromAServerThatKeepsTheConnectionOrSendsChunksAreReadWhole)
{
    const std::string head = "#Q61 Kaia\r\n#Date - Time - Turb - Fluor\r\n";
    const std::string L1 = "2024-05-10 10:20:00 3.4 6.0\r\n", L2 = "2024-05-10 10:30:00 3.5 1.0\r\n";
    const std::string dump = "#KTR9\r\n#time-int: 60 start: 10:00:00 finish: 10:20:00\r\n"
                             "N0001 P1.00 T14.900 OT2.50 OF0.30 OX95.2\r\n"
                             "N0002 P2.00 T14.800 OT1.05 OF0.35 OX94.5\r\n";
    // The first chunk of the dump ends inside "OT1.05", after "OT1.0".
    const int edge = static_cast<int>(dump.find("OT1.05") + 5);
    struct Form {
        const char* name;
        bool chunked, keptOpen;
    };
    int run = 0;
    for (const Form& f : {Form{"plain", false, false}, Form{"kept open", false, true}, Form{"chunked", true, false},
                          Form{"chunked and kept open", true, true}}) {
        SCOPED_TRACE(f.name);
        const auto wire = [&](int chunk) {
            Wire w;
            w.stall = f.keptOpen;
            w.chunked = f.chunked ? chunk : 0;
            return w;
        };
        for (const char* p : {"dcsdata.htm", "OX1data.htm", "OX2data.htm"})
            page(p, NoData, wire(7));
        page("data.htm", head + L2 + L1, wire(7));
        Station q61(dir / "data" / std::to_string(run++), kTypeQ61, "Kaia", server->port());
        q61.r.read.Alerts.ActiveMinF = true;
        q61.r.read.Alerts.MinF = 5;
        q61.r.readOnce();
        EXPECT_EQ(StatusText(q61.s().ReadStatus), "Abs");
        EXPECT_EQ(q61.file("_CTS.txt"), head + L1 + L2);
        EXPECT_EQ(q61.s().PageKeys[0], "2024-05-10 10:30:00");
        EXPECT_DOUBLE_EQ(q61.s().LoF, 1.0);
        EXPECT_EQ(q61.s().AlertLevel, 1);

        page("cgi-bin/CGI_GET?showDateTime=clock", "<p>10:30:00  10.05.2024</p>\r\n", wire(64));
        page("cgi-bin/CGI_GET?showStatus=", "Profile no: 5<br>\r\nNext run is: 11:00:00<br>\r\n", wire(64));
        page("dump.htm", dump, wire(edge));
        Station ktr9(dir / "data" / std::to_string(run++), kTypeKtr9, "Buoy", server->port());
        ktr9.r.read.Alerts.ActiveMinT = true;
        ktr9.r.read.Alerts.MinT = 1.02;
        ktr9.r.readOnce();
        const auto& s = ktr9.s();
        EXPECT_EQ(StatusText(s.ReadStatus), "OK");
        EXPECT_EQ(s.StnLastProfile, 5);
        EXPECT_EQ(s.RecentFiles.size(), 1u);
        if (!s.RecentFiles.empty())
            EXPECT_EQ(kvtest::readFileBytes(s.RecentFiles[0]), "#Profile: 5\r\n" + dump);
        EXPECT_DOUBLE_EQ(s.LoT, 1.05);
        EXPECT_EQ(s.AlertLevel, 0);
        EXPECT_TRUE(ktr9.sent.empty());
        EXPECT_EQ(stamp(s.StnNextRead), "2024-05-10 11:25:00");
    }
}

// Damage that leaves a line looking like a data line. Only a stamp that is no
// time is provable damage: a date that does not exist, a line among the data
// lines whose first stamp digit was hit (into a letter, or into a "<" that
// takes the line with it as a tag), and a time more than two days ahead of
// this computer's clock (a hit year). Such a line is left out and never
// becomes the page key: the lines around it are stored at once; as the newest
// line it gives no values and the read shows "Error". Every other line is the
// station's as far as anyone can tell (a blank in its stamp, another
// separator, another day, a value run into the next): it is stored when its
// time is after the key, which it then becomes, and the header's columns,
// counted by blanks from the line's start, give the newest line's values,
// which may break a limit (a fluorescence under 5 or a turbidity over 10). A
// line whose time a stored line has reached is passed over. The next read
// serves the page whole and one line more.
TEST_F(NoisyPages, Q61LinesHitOnTheWayAreLeftOutOnlyWhenTheirStampIsNoTime)
{
    for (const char* p : {"dcsdata.htm", "OX1data.htm", "OX2data.htm"})
        page(p, NoData);
    const std::string head = "#Q61 Kaia\r\n#Date - Time - Turb - Fluor\r\n";
    const std::string L10 = "2024-05-10 10:10:00 3.1 12.0\r\n", L20 = "2024-05-10 10:20:00 3.4 12.2\r\n",
                      L30 = "2024-05-10 10:30:00 3.6 12.3\r\n", L40 = "2024-05-10 10:40:00 3.7 12.4\r\n",
                      L50 = "2024-05-10 10:50:00 3.8 12.5\r\n";
    struct Damage {
        const char* name;
        Wire wire;
        const char* status;  // of the damaged read
        std::string added;   // the lines it adds after L10 and L20
        const char* key;     // the page key after it
        double turb, fluor;  // the station's values after it
        std::string last;    // the lines the whole read after it adds
    };
    // The bytes after `after` become `with`.
    const auto hit = [](const std::string& after, const std::string& with, int replace = 1) {
        return Wire{.after = after, .with = with, .replace = replace};
    };
    int run = 0;
    for (const Damage& d : {
             Damage{"whole", {}, "OK", L30 + L40, "2024-05-10 10:40:00", 3.7, 12.4, L50},
             // Left out.
             Damage{"day 0", hit(head + "2024-05-", "0"), "Error", L30, "2024-05-10 10:30:00", 3.4, 12.2, L40 + L50},
             Damage{"year 3024", hit(head, "3"), "Error", L30, "2024-05-10 10:30:00", 3.4, 12.2, L40 + L50},
             Damage{"blank in the day, below", hit(L40 + "2024-05-", " "), "OK", L40, "2024-05-10 10:40:00", 3.7, 12.4,
                    L50},
             Damage{"first stamp digit, below", hit(L40, "x"), "OK", L40, "2024-05-10 10:40:00", 3.7, 12.4, L50},
             Damage{"first stamp digit into a tag, below", hit(L40, "<"), "OK", L40, "2024-05-10 10:40:00", 3.7, 12.4,
                    L50},
             // Read as the station's own: the columns counted by blanks.
             Damage{"blank in the month", hit(head + "2024-", " "), "Abs",
                    L30 + "2024- 5-10 10:40:00 3.7 12.4\r\n", "2024-05-10 10:40:00", -999, 3.7, L50},
             Damage{"blank in the seconds", hit(head + "2024-05-10 10:40:", " "), "Abs",
                    L30 + "2024-05-10 10:40: 0 3.7 12.4\r\n", "2024-05-10 10:40:00", 0, 3.7, L50},
             Damage{"separator between date and time", hit(head + "2024-05-10", "!"), "Abs",
                    L30 + "2024-05-10!10:40:00 3.7 12.4\r\n", "2024-05-10 10:40:00", 12.4, -999, L50},
             Damage{"blank lost, below",
                    Wire{.after = L40 + "2024-05-10 10:30:00 3.6", .with = "", .replace = 1, .length = "sent"}, "OK",
                    "2024-05-10 10:30:00 3.612.3\r\n" + L40, "2024-05-10 10:40:00", 3.7, 12.4, L50},
             // Stored by their times: a later time passes over the lines it has reached.
             Damage{"day 11", hit(head + "2024-05-1", "1"), "OK", L30 + "2024-05-11 10:40:00 3.7 12.4\r\n",
                    "2024-05-11 10:40:00", 3.7, 12.4, ""},
             Damage{"day 11, below", hit(L40 + "2024-05-1", "1"), "OK", "2024-05-11 10:30:00 3.6 12.3\r\n",
                    "2024-05-11 10:30:00", 3.7, 12.4, ""},
             Damage{"twenty minutes later, below", hit(L40 + "2024-05-10 10:", "5"), "OK",
                    "2024-05-10 10:50:00 3.6 12.3\r\n", "2024-05-10 10:50:00", 3.7, 12.4, ""},
             Damage{"year 2014, below", hit(L40 + "20", "1"), "OK", L40, "2024-05-10 10:40:00", 3.7, 12.4, L50},
         }) {
        SCOPED_TRACE(d.name);
        Station st(dir / "data" / std::to_string(run++), kTypeQ61, "Kaia", server->port());
        st.s().StnInterval = 5;  // due at each read below, whatever span a page shows
        st.r.read.Alerts.ActiveMinF = true;
        st.r.read.Alerts.MinF = 5;
        st.r.read.Alerts.ActiveMaxT = true;
        st.r.read.Alerts.MaxT = 10;
        page("data.htm", head + L20 + L10);
        st.r.now = at(2024, 5, 10, 10, 25);
        st.r.readOnce();
        ASSERT_EQ(StatusText(st.s().ReadStatus), "OK");

        page("data.htm", head + L40 + L30 + L20 + L10, d.wire);
        st.r.now = at(2024, 5, 10, 10, 45);
        st.r.readOnce();
        EXPECT_EQ(StatusText(st.s().ReadStatus), d.status);
        EXPECT_EQ(st.r.lamp, d.status == std::string("OK") ? kLampGood : d.status == std::string("Abs") ? kLampAlert
                                                                                                       : kLampFailed);
        EXPECT_EQ(st.s().AlertLevel, d.status == std::string("Abs") ? 1 : 0);
        EXPECT_EQ(st.file("_CTS.txt"), head + L10 + L20 + d.added);
        EXPECT_EQ(st.s().PageKeys[0], d.key);
        EXPECT_DOUBLE_EQ(st.s().HiT, d.turb);
        EXPECT_DOUBLE_EQ(st.s().HiF, d.fluor);

        page("data.htm", head + L50 + L40 + L30 + L20 + L10);
        st.r.now = at(2024, 5, 10, 11, 10);
        st.r.readOnce();
        EXPECT_EQ(StatusText(st.s().ReadStatus), "OK");
        EXPECT_EQ(st.file("_CTS.txt"), head + L10 + L20 + d.added + d.last);
        EXPECT_DOUBLE_EQ(st.s().HiT, 3.8);
        EXPECT_EQ(st.s().AlertLevel, 0);
        EXPECT_TRUE(st.sent.empty());
    }
}
