// The download end to end: the simulated probe (in memory, and over a
// pseudo-terminal) and a loopback HTTP server hand their dump to the session,
// which writes the set that the fixture script says it must (byte for byte),
// also after the line drops and a first save fails for want of room.
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "sim/simulator.h"
#include "support/wait.h"
#include "terminal/comm/download_harness.h"

using namespace kvdata;
using namespace kvcomm;

extern char** environ;

using namespace dltest;
namespace fs = std::filesystem;

namespace {

constexpr int kPort = 7;  // the COM number the simulator is mapped to

// The golden sets and their dumps, written by the fixture script.
class Golden {
public:
    Golden()
    {
        const std::string script = (kvtest::sourceDir() / "tests/terminal/comm/fixtures/make_download_golden.py").string();
        const std::string cmd = std::string(Python) + " " + script + " " + dir.str();
        ok = std::system(cmd.c_str()) == 0;
    }
    std::string dump(const std::string& variant) const { return kvtest::readFileBytes(dir / (variant + ".dump")); }
    std::string file(const std::string& name) const { return kvtest::readFileBytes(dir / name); }

    kvtest::TempDir dir{"dl-golden"};
    bool ok = false;
};

// A probe at its menu: "F" dumps the memory (or answers NO DATA, or says it
// is passive), a blank brings the menu back.
std::string probeScript(const std::string& dump)
{
    std::string s = "instrument \"KV500\"\n"
                    "serial 9600 8N1\n"
                    "start menu\n"
                    "var empty 0\n"
                    "var passive 0\n"
                    "state menu\n"
                    "  key \"F\" when empty=1 say \"NO DATA\\r\\n\"\n"
                    "  key \"F\" when passive=1 say \"\\r\\n- passive mode -\\r\\n\"\n"
                    "  key \"F\" send dump goto dumped\n"
                    "state dumped\n"
                    "  key \" \" goto menu\n"
                    "  key \"G\" flush goto menu\n"
                    "text dump\n";
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        s += line + "\n";
    }
    return s + "end\n";
}

// Python's http.server on 127.0.0.1 serving a folder.
class FolderServer {
public:
    explicit FolderServer(const fs::path& root)
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string dirText = root.string();
        const char* argv[] = {Python, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                              dirText.c_str(), nullptr};
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // "Serving HTTP on 127.0.0.1 port N (...) ..."
        std::string line;
        char c;
        while (line.find('\n') == std::string::npos && ::read(out[0], &c, 1) == 1)
            line += c;
        ::close(out[0]);
        const auto p = line.find(" port ");
        if (p != std::string::npos)
            port = std::atoi(line.c_str() + p + 6);
    }
    ~FolderServer()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    int port = 0;

private:
    pid_t pid_ = -1;
};

} // namespace

class DownloadSim : public DownloadTest {
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        if (!fs::exists(Python))
            GTEST_SKIP() << "the fixture script needs " << Python;
        ASSERT_TRUE(golden.ok);
    }
    Golden golden;
    kvtest::TempDir out{"dl-out"};
};

TEST_F(DownloadSim, DumpOfTwoSeriesBecomesTheGoldenSet)
{
    struct Case {
        const char* variant;
        TSensorMask mask;
        bool oxygen;
        kvsim::Transport transport;
    };
    const Case cases[] = {
        {"sctdc", 0x1F, false, kvsim::Transport::Memory},
        {"sctdcox", 0x3F, true, kvsim::Transport::Memory},
        {"sctdcox", 0x3F, true, kvsim::Transport::Pty},  // end to end over a real line
    };
    for (const Case& c : cases) {
        const bool memory = c.transport == kvsim::Transport::Memory;
        SCOPED_TRACE(std::string(c.variant) + (memory ? "" : " pty"));
        resetProgramState();
        PumpClock clock;  // time stands still against a real line: the restart timer stays quiet
        kvsim::Simulator sim;
        sim.startText(probeScript(golden.dump(c.variant)), kvsim::Setup{c.transport, {}, {}});
        sim.mapTo(kPort);
        TQrObjComm link;
        ASSERT_TRUE(openSerial(link, kPort));
        TDownloadSession s;
        s.SetLink(&link);
        ReceiveLoop loop(link, &s, memory ? &clock : nullptr);
        std::error_code ec;
        fs::remove_all(out.path(), ec);
        fs::create_directories(out.path());
        scripted().push((out / (std::string(c.variant) + ".KV5")).string());

        s.FormShow();
        ASSERT_TRUE(loop.runUntilClosed());
        EXPECT_EQ(s.ModalResult, mrOK);
        EXPECT_TRUE(s.Saved);
        EXPECT_TRUE(sim.waitReceived([](const std::string& r) { return r == "F "; }, kvtest::kPatienceMs))
            << "F to dump, a blank after saving; got '" << sim.received() << "'";

        // The header as the reference line gives it.
        EXPECT_EQ(+MeasHeader.SensorMask, c.mask);
        EXPECT_EQ(+MeasHeader.InstrumentNo, 1234);
        EXPECT_EQ(+MeasHeader.HeaderFlags & 1, 1);
        EXPECT_EQ(ProbeModelName(), "KV508");
        EXPECT_FLOAT_EQ(+RefTable[1].AirPress, 759.99992f);
        EXPECT_EQ(RefCount, 2);

        const std::string name = c.variant;
        ASSERT_EQ(golden.file(name + ".KV5").size(), 52u * 6);  // header and five records
        ASSERT_EQ(golden.file(name + ".RF2").size(), 72u * 2);
        EXPECT_EQ(kvtest::readFileBytes(out / (name + ".KV5")), golden.file(name + ".KV5"));
        EXPECT_EQ(kvtest::readFileBytes(out / (name + ".RF2")), golden.file(name + ".RF2"));
        EXPECT_EQ(fs::exists(out / (name + ".OX2")), c.oxygen);
        if (c.oxygen) {
            EXPECT_EQ(kvtest::readFileBytes(out / (name + ".OX2")), golden.file(name + ".OX2"));
        }
        link.Close();
    }
}

TEST_F(DownloadSim, EmptyAndPassiveInstruments)
{
    struct Case {
        const char* var;
        std::string message;
        int result;
        bool noData;
    };
    const Case cases[] = {
        {"empty", "Instrument empty", mrCancel, true},
        {"passive", "Timeout from instrument.\r\nStart instrument and restart readout.", mrNone, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.var);
        resetProgramState();
        PumpClock clock;
        kvsim::Simulator sim;
        sim.startText(probeScript(golden.dump("sctdc")), kvsim::Setup{kvsim::Transport::Memory, "", {{c.var, "1"}}});
        sim.mapTo(kPort);
        TQrObjComm link;
        ASSERT_TRUE(openSerial(link, kPort));
        TDownloadSession s;
        s.SetLink(&link);
        ReceiveLoop loop(link, &s, &clock);
        scripted().push("ok");
        s.FormShow();
        ASSERT_TRUE(loop.runUntil([&] { return !s.Reading; }, kvtest::kPatienceMs));
        EXPECT_EQ(dltest::shown(), std::vector<std::string>{c.message});
        EXPECT_EQ(s.ModalResult, c.result);
        EXPECT_EQ(s.NoData, c.noData);
        EXPECT_FALSE(s.TimerOn());
        EXPECT_EQ(MeasCount, 0);
        s.FormClose();
        EXPECT_TRUE(fs::is_empty(out.path()));
        link.Close();
    }
}

TEST_F(DownloadSim, DumpServedOverHttpBecomesTheSameSet)
{
    // The dump as the instrument's web page shows it: markup around and
    // inside the lines.
    kvtest::TempDir site("dl-site");
    std::string page = "<html><body><pre>\r\n";
    std::istringstream in(golden.dump("sctdc"));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("N", 0) == 0)
            line = "<b>" + line.substr(0, 5) + "</b>" + line.substr(5) + "<br>";
        page += line + "\r\n";
    }
    page += "</pre></body></html>\r\n";
    kvtest::writeFileBytes(site / "dump.htm", page);
    FolderServer server(site.path());
    ASSERT_GT(server.port, 0);

    PumpClock clock;
    TQrObjComm link;
    link.SetUseIP(true);
    link.SetUseTCP(true);
    link.UseHTTP = true;
    link.IPaddress = "127.0.0.1";
    link.TCPPort = server.port;
    TDownloadSession s;
    s.SetLink(&link);
    ReceiveLoop loop(link, &s);
    scripted().push((out / "web.KV5").string());
    s.FormShow();
    EXPECT_TRUE(s.SkipHttpHeader);
    EXPECT_FALSE(s.TimerOn());  // no restart over HTTP
    ASSERT_TRUE(loop.runUntilClosed());
    EXPECT_TRUE(s.Saved);
    EXPECT_EQ(loop.received.rfind("HTTP/1.0 200", 0), 0u);  // the header was there, and skipped
    EXPECT_EQ(kvtest::readFileBytes(out / "web.KV5"), golden.file("sctdc.KV5"));
    EXPECT_EQ(kvtest::readFileBytes(out / "web.RF2"), golden.file("sctdc.RF2"));
}

TEST_F(DownloadSim, ErrorPageOverHttpIsNoDump)
{
    kvtest::TempDir site("dl-nosite");  // no dump.htm: the server answers 404
    FolderServer server(site.path());
    ASSERT_GT(server.port, 0);
    PumpClock clock;
    TQrObjComm link;
    link.SetUseIP(true);
    link.UseHTTP = true;
    link.IPaddress = "127.0.0.1";
    link.TCPPort = server.port;
    TDownloadSession s;
    s.SetLink(&link);
    ReceiveLoop loop(link, &s);
    scripted().push("ok");
    s.FormShow();
    ASSERT_TRUE(loop.runUntilClosed());
    EXPECT_EQ(s.ModalResult, mrCancel);
    ASSERT_EQ(dltest::shown().size(), 1u);
    EXPECT_EQ(dltest::shown()[0].rfind(std::string(HttpDumpFailedText) + "HTTP/1.0 404", 0), 0u) << dltest::shown()[0];
    EXPECT_EQ(MeasCount, 0);
}

// The probe's line drops after the first series, and the disk is full when
// the three whole records are saved over an earlier set of the name: the
// user is told of both; the earlier set and its backups are left as they
// were; Retry, once there is room again, saves the records the probe sent,
// byte for byte as the fixture script has the first series.
TEST_F(DownloadSim, ALineThatDropsThenAFullDiskKeepsTheRecordsForTheNextSave)
{
    // The dump up to the first series' last record; the line drops there.
    const std::string whole = golden.dump("sctdc");
    const std::size_t second = whole.find("DATE", 1);
    ASSERT_NE(second, std::string::npos);
    PumpClock clock;
    kvsim::Simulator sim;
    sim.startText(probeScript(whole.substr(0, second)), kvsim::Setup{kvsim::Transport::Memory, {}, {}});
    sim.mapTo(kPort);
    TQrObjComm link;
    ASSERT_TRUE(openSerial(link, kPort));
    TDownloadSession s;
    s.SetLink(&link);
    ReceiveLoop loop(link, &s, &clock);

    const std::map<std::string, std::string> earlier = {
        {"cast.KV5", "the earlier set"}, {"cast.RF2", "its series table"}, {"cast.~KV5", "an older set"}};
    for (const auto& [name, bytes] : earlier)
        kvtest::writeFileBytes(out / name, bytes);
    const std::string cast = (out / "cast.KV5").string();
    std::optional<FileSizeLimit> full;
    BeforeQuestion question("Could not write", [&] {
        EXPECT_EQ(MeasCount, 3);
        EXPECT_EQ(changes(earlier, entries(out.path())), std::vector<std::string>{});
        full->lift();
    });
    for (const char* a : {"ok", cast.c_str(), "yes", "yes", cast.c_str(), "yes"})
        scripted().push(a);

    s.FormShow();
    ASSERT_TRUE(loop.runUntil([&] { return s.HighestIndex >= 2; }));
    full.emplace(150);  // the new .RF2 (72 bytes) fits, the .KV5 (208) does not
    sim.kill();
    ASSERT_TRUE(loop.runUntil([&] {
        // The main window's receive loop reads on, and so learns of the
        // hang-up; the dialog's tick looks at the link.
        std::string nothing;
        link.ReadText(nothing);
        s.CheckLink();
        return s.ModalResult != mrNone;
    }));
    full.reset();
    s.FormClose();

    EXPECT_EQ(scripted().remaining(), 0u);
    const auto said = dltest::shown();
    ASSERT_EQ(said.size(), 4u);
    EXPECT_NE(said[0].find("The 3 measurements that arrived whole are kept"), std::string::npos) << said[0];
    const std::string replace = (out / "cast").string() + ".KV5\rThis file already exists.\rDo you want to replace it?";
    EXPECT_EQ(said[1], replace);
    EXPECT_EQ(said[2], "Could not write " + cast + "\rcannot write " + cast + ": File too large\r\nRetry?");
    EXPECT_EQ(said[3], replace);
    EXPECT_TRUE(s.Saved);
    EXPECT_EQ(s.ModalResult, mrOK);

    // The first series of the golden set: its header and three records, and
    // its first series entry.
    const auto after = entries(out.path());
    EXPECT_EQ(after.at("cast.KV5"), golden.file("sctdc.KV5").substr(0, 52 * 4));
    EXPECT_EQ(after.at("cast.RF2"), golden.file("sctdc.RF2").substr(0, 72));
    const std::map<std::string, std::string> backups = {
        {"cast.~KV5", "an older set"}, {"cast.~KV5~1", "the earlier set"}, {"cast.~RF2", "its series table"}};
    auto rest = after;
    rest.erase("cast.KV5");
    rest.erase("cast.RF2");
    EXPECT_EQ(changes(backups, rest), std::vector<std::string>{});
    link.Close();
}

// ---- every clean read-out ----------------------------------------------------

namespace {

// What the probe's memory holds: a record's number, temperature and
// pressure, and a series' first record, first number, start, interval, air
// pressure (mmHg) and integration: those the reference line before its
// first record gave (760 mmHg, and -2 "not given", when it gave none).
struct Rec {
    int32_t no;
    double temp, press;
};
struct Series {
    int32_t firstRec, measNo;
    int yy, mo, dd, hh, mi, ss, interval;
    double airPress = 760.0;
    int integration = -2;
};

// An air pressure given in mbar, in mmHg.
constexpr double mmHg(double mbar) { return mbar * 0.7500616; }

const std::vector<Rec> kKv500Records = {
    {1, 15.000, 10.25}, {2, 14.990, 11.30}, {3, 14.980, 12.35}, {4, 12.500, 5.10}, {5, 12.490, 6.20}};
const std::vector<Series> kKv500Series = {{1, 1, 24, 3, 5, 12, 0, 0, 1, mmHg(1013.25), 0},
                                          {4, 4, 24, 3, 6, 8, 30, 0, 2}};

// Seconds from 2000-01-01 00:00:00 of a date and time in this century, and
// back (the civil calendar's day count).
int64_t secondsOf(int yy, int mo, int dd, int hh, int mi, int ss)
{
    const int y = 2000 + yy - (mo <= 2 ? 1 : 0);
    const int era = y / 400, yoe = y - era * 400;
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
    const int64_t days = int64_t(era) * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 730425;
    return days * 86400 + hh * 3600 + mi * 60 + ss;
}
std::vector<int> timeOf(int64_t seconds)
{
    const int64_t z = seconds / 86400 + 730425;
    const int64_t era = z / 146097, doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1), m = int(mp < 10 ? mp + 3 : mp - 9);
    const int y = int(yoe + era * 400 + (m <= 2 ? 1 : 0));
    const int64_t t = seconds % 86400;
    return {y % 100, m, d, int(t / 3600), int(t / 60 % 60), int(t % 60)};
}

// The kv500.sim dump with `extra` put before its line number `at` (0-based).
std::string kv500DumpWith(std::size_t at, const std::string& extra)
{
    std::string d = kKv500Dump;
    std::size_t p = 0;
    for (std::size_t k = 0; k < at; ++k)
        p = d.find("\r\n", p) + 2;
    return d.insert(p, extra);
}

// The kv500.sim dump with its lines `from` replaced by `to`.
std::string kv500DumpReplacing(const std::string& from, const std::string& to)
{
    std::string d = kKv500Dump;
    return d.replace(d.find(from), from.size(), to);
}

// Two series of a probe with the sensors `code`, each line carrying the
// tags the code names.
std::string sensorDump(const std::string& code, std::vector<Rec>& records, std::vector<Series>& series)
{
    const bool s = code.find('S') != std::string::npos, c = code.find('C') != std::string::npos;
    const bool sv = code.find('c') != std::string::npos, ox = code.find("OX") != std::string::npos;
    std::string d;
    records.clear();
    series = {{1, 1, 24, 3, 5, 12, 0, 0, 1, mmHg(1013.25)}, {4, 4, 24, 3, 6, 8, 30, 0, 2}};
    for (int32_t n = 1; n <= 5; ++n) {
        if (n == 1)
            d += "DATE 24-03-05 TIME 12:00:00 INTERVAL 1S\r\n" + code + " 1234 AP 1013.25\r\n";
        if (n == 4)
            d += "DATE 24-03-06 TIME 08:30:00 INTERVAL 2S\r\n" + code + " 1234\r\n";
        const std::string t = "1" + std::to_string(6 - n) + ".500";  // 15.500 .. 11.500
        const std::string p = std::to_string(n) + ".25";
        d += "N000" + std::to_string(n) + (s ? " S35.000" : "") + (c ? " C42.000" : "") + " T" + t + " P" + p +
             (sv ? " c1500.00" : "") + (ox ? " OX 95.5" : "") + "\r\n";
        records.push_back({n, 16.5 - n, n + 0.25});
    }
    return d + "END OF DATA\r\n";
}

// A ring memory of records 34 to 43 ("N0040 T  13.050 P   49.25") sent from
// its physical start: the rest of record 40, then 41 to 43, then the oldest,
// 34 to 39, then the head of 40: its first `cut` characters. The `lost`
// characters after them are lost where the memory wraps (a line end that
// survives alone makes no line). The reference line puts measurement 31 at
// 24-03-16 08:00:00, at 5 minutes.
std::string fixedText(double v, int width, int decimals)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    std::string t(buf, r.ptr);
    return std::string(std::size_t(std::max(0, width - int(t.size()))), ' ') + t;
}
std::string ringLine(int32_t n)
{
    std::string no = std::to_string(n);
    no.insert(0, 4 - no.size(), '0');
    return "N" + no + " T " + fixedText(15.05 - 0.05 * n, 7, 3) + " P " + fixedText(n + 9.25, 7, 2);
}
std::string ringDump(std::size_t cut, std::size_t lost)
{
    const std::string straddling = ringLine(40);
    std::string d = "DATE 24-03-16 TIME 08:00:00 INTERVAL 5M\r\nTD 1234 M0031\r\n";
    if (cut + lost < straddling.size())
        d += straddling.substr(cut + lost) + "\r\n";
    for (int32_t n : {41, 42, 43, 34, 35, 36, 37, 38, 39})
        d += ringLine(n) + "\r\n";
    if (cut > 0)
        d += straddling.substr(0, cut) + "\r\n";
    return d + "END OF DATA\r\n";
}
std::vector<Rec> ringRecords()
{
    std::vector<Rec> r;
    for (int32_t n = 34; n <= 43; ++n)
        r.push_back({n, 15.05 - 0.05 * n, n + 9.25});
    return r;
}

std::string kv500Script()
{
    return kvtest::readFileBytes(kvtest::sourceDir() / "tests/sim/scripts/kv500.sim");
}

} // namespace

// Every read-out the simulated probe plays that holds nothing damaged: each
// sensor set, two series, a probe at its menu, asleep or still measuring
// when Download is pressed (also one whose live output begins with its
// sensor line), ring memories whose wrap cuts the straddling record at each
// place (one character lost where it wraps), handshake separators and lines
// the read-out passes over, reference lines repeated inside a series, before
// their series' date line or for a later series without a date line of its
// own, over a serial line, TCP and HTTP. Each is read, in the window's
// read-out and in the automatic one, as exactly the records the probe holds,
// with their series and record times, nothing is asked but the file name,
// and a probe that answers "F" at once is asked only once; a ring record whose parts could not be rebuilt whole reads as the
// repair rules make it. A series without a date line runs on in the series
// before it, timed from that series' start; a series takes the options of
// the last reference line before its first record.
TEST_F(DownloadSim, EveryCleanReadOutReadsAsTheProbeHoldsIt)
{
    enum class Over { Memory, Tcp, Http };
    struct Kind {
        std::string what = {};
        std::string script = {};  // the probe; empty: a probe at its menu sending `dump`
        std::string dump = {};
        kvsim::Vars vars = {};
        const char* state = "menu";  // where the probe is when Download is pressed
        Over over = Over::Memory;
        std::vector<Rec> records = kKv500Records;
        std::vector<Series> series = kKv500Series;
        std::vector<std::string> told = {};  // what the read-out tells
        std::vector<std::string> errors = {};  // the error list
        int ticksBefore = 25;  // 100 ms ticks of the probe's output before Download
    };
    std::vector<Kind> kinds = {
        {"kv500 at its menu", kv500Script(), ""},
        {"kv500 asleep", kv500Script(), "", {}, "passive"},
        {"kv500 measuring", kv500Script(), "", {}, "measuring"},
        {"kv500 over TCP", kv500Script(), "", {}, "menu", Over::Tcp},
        {"kv500 over HTTP", "", kKv500Dump, {}, "", Over::Http},
        {"kv500 ring memory", kv500Script(), "", {{"ring", "1"}}, "menu", Over::Memory,
         {{103, 15.003, 10.30}, {104, 15.004, 10.40}, {105, 15.005, 10.50}, {106, 15.006, 10.60},
          {107, 15.007, 10.70}, {108, 15.008, 10.80}, {109, 15.009, 10.90}, {110, 15.010, 11.00}},
         {{1, 103, 24, 3, 5, 12, 0, 20, 10}}},
        {"a live line in flight before the dump", "",
         "N0007 S35.000 C42.000 T15.000 P10.00 c1500.00\r\n" + std::string(kKv500Dump)},
        {"separators and blanks between the later date line and its reference line", "",
         kv500DumpWith(6, "--------\r\n          \r\n   \r\n--------\r\n")},
        {"separators, blanks and other lines among the data", "",
         kv500DumpWith(3, "--------\r\n            \r\nMemory used: 1%\r\n")},
        {"the probe's prompt before the dump", "",
         "\r\nKV500 STD probe  SN 1234\r\nPress <M> for Menu\r\n" + std::string(kKv500Dump)},
        {"a reference line repeated inside a series", "", kv500DumpWith(3, "STD 1234 AP 1000.00\r\n")},
        {"a reference line before its series' date line", "",
         kv500DumpReplacing("DATE 24-03-06 TIME 08:30:00 INTERVAL 2S\r\nSTD 1234\r\n",
                            "STD 1234 AP 1000.00 INTEGRATION 8\r\nDATE 24-03-06 TIME 08:30:00 INTERVAL 2S\r\n"),
         {}, "menu", Over::Memory, kKv500Records,
         {kKv500Series[0], {4, 4, 24, 3, 6, 8, 30, 0, 2, mmHg(1000.00), 8}}},
        {"a later series without a date line of its own", "",
         kv500DumpReplacing("DATE 24-03-06 TIME 08:30:00 INTERVAL 2S\r\n", ""), {}, "menu", Over::Memory, kKv500Records,
         {kKv500Series[0]}},
    };
    {
        // Download as the probe starts measuring: its sensor line, then a
        // live line, before any date line.
        Kind k{"kv500 measuring, its live output beginning with its sensor line", kv500Script(), "",
               {{"livehead", "1"}}, "measuring"};
        k.ticksBefore = 0;
        kinds.push_back(k);
    }
    for (const char* code : {"STD", "CTD", "SCTD", "SCTDc", "SCTDcOX", "TD"}) {
        Kind k{std::string("sensors ") + code, "", ""};
        k.dump = sensorDump(code, k.records, k.series);
        kinds.push_back(k);
    }
    const std::vector<Series> ringSeries = {{1, 34, 24, 3, 16, 8, 15, 0, 300}};  // 3 x 5 min after 31
    for (std::size_t cut = 0; cut < ringLine(40).size(); ++cut) {
        Kind k{"ring memory cut at " + std::to_string(cut), "", ringDump(cut, 1), {}, "menu", Over::Memory,
               ringRecords(), ringSeries};
        if (cut == 24)
            k.records[6].press = 49.2;  // the last character lost: the head runs into record 41
        kinds.push_back(k);
    }
    {
        // Two characters lost after the head: it runs into record 41, which
        // stays whole.
        Kind k{"ring memory cut at 24, two lost", "", ringDump(24, 2), {}, "menu", Over::Memory, ringRecords(),
               ringSeries};
        k.records[6].press = 49.2;
        kinds.push_back(k);
        // The blank and the P lost: the pressure of 40 is missing, and the
        // end of the read-out makes it from 39 and 41.
        Kind m{"ring memory cut at 15, two lost", "", ringDump(15, 2), {}, "menu", Over::Memory, ringRecords(),
               ringSeries, {"Errors in readout will be masked!"}, {"Recovering depth in measurement nr. 40"}};
        kinds.push_back(m);
    }

    // One read-out, in the window (the user names the set) or automatic
    // (Silent: the caller names it); a failed check ends only its own case.
    const auto readOut = [&](const Kind& k, bool automatic) {
        resetProgramState();
        PumpClock clock;
        kvsim::Simulator sim;
        std::optional<kvtest::TempDir> site;
        std::optional<FolderServer> server;
        TQrObjComm link;
        const bool memory = k.over == Over::Memory;
        if (k.over == Over::Http) {
            site.emplace("dl-clean-site");
            kvtest::writeFileBytes(*site / "dump.htm", "<html><body><pre>\r\n" + k.dump + "</pre></body></html>\r\n");
            server.emplace(site->path());
            ASSERT_GT(server->port, 0);
            link.SetUseIP(true);
            link.SetUseTCP(true);
            link.UseHTTP = true;
            link.IPaddress = "127.0.0.1";
            link.TCPPort = server->port;
        } else {
            const std::string script = k.script.empty() ? probeScript(k.dump) : k.script;
            sim.startText(script, kvsim::Setup{memory ? kvsim::Transport::Memory : kvsim::Transport::Tcp, {}, k.vars});
            if (memory) {
                sim.mapTo(kPort);
                ASSERT_TRUE(openSerial(link, kPort));
            } else {
                link.SetUseIP(true);
                link.SetUseTCP(true);
                link.IPaddress = "127.0.0.1";
                link.TCPPort = sim.port();
                link.Open();
                ASSERT_TRUE(kvtest::waitUntil([&] { return link.IsOpen(); }, [&] { link.ProcessMessages(10); }));
            }
        }
        TDownloadSession s;
        s.SetLink(&link);
        std::vector<std::string> dialogs;
        s.Host.DateLineDialog = [&](const std::string& line, int32_t, TDateLineAnswer&) {
            dialogs.push_back("date line: " + line);
            return true;
        };
        s.Host.RefLineDialog = [&](const std::string& line, int32_t, TRefLineAnswer&) {
            dialogs.push_back("reference line: " + line);
            return true;
        };
        ReceiveLoop loop(link, &s, memory ? &clock : nullptr);
        clock.pumpFn = [&](int wait) { loop.poll(wait); };
        s.SetTerminal(&loop.terminal);
        if (k.over != Over::Http) {
            loop.poll(50);
            if (!k.script.empty() && k.state != std::string("passive"))
                sim.goTo(k.state);
            // A probe measuring has sent a few live lines before Download.
            for (int t = 0; t < k.ticksBefore; ++t) {
                if (memory)
                    clock.advance(100);
                loop.poll(memory ? 0 : 10);
            }
        }
        std::error_code ec;
        fs::remove_all(out.path(), ec);
        fs::create_directories(out.path());
        const std::string set = (out / "clean.KV5").string();
        if (automatic) {
            s.Silent = true;
            MeasFileBase = (out / "clean").string();
        } else {
            for (std::size_t i = 0; i < k.told.size(); ++i)
                scripted().push("ok");
            scripted().push(set);
        }

        s.FormShow();
        ASSERT_TRUE(loop.runUntilClosed());
        EXPECT_EQ(dialogs, std::vector<std::string>{});
        EXPECT_EQ(dltest::shown(), automatic ? std::vector<std::string>{} : k.told);
        EXPECT_EQ(scripted().remaining(), 0u);
        EXPECT_EQ(ErrList.Lines, k.errors);
        EXPECT_EQ(s.ModalResult, mrOK);
        ASSERT_TRUE(s.Saved);
        EXPECT_TRUE(fs::exists(set));
        if (!k.script.empty() && k.state != std::string("menu")) {
            // Woken to its menu after "F" went unanswered, and asked again.
            const auto wokenAndAskedAgain = [](const std::string& r) {
                return r.rfind("FI", 0) == 0 && r.size() > 5 && r.compare(r.size() - 4, 4, "SMF ") == 0;
            };
            EXPECT_TRUE(sim.waitReceived(wokenAndAskedAgain, kvtest::kPatienceMs)) << sim.received();
        } else if (k.over != Over::Http) {
            // Asked once, never woken: "F", and the blank after saving.
            EXPECT_TRUE(sim.waitReceived([](const std::string& r) { return r == "F "; }, kvtest::kPatienceMs))
                << sim.received();
        }
        ASSERT_EQ(MeasCount, int32_t(k.records.size()));
        ASSERT_EQ(RefCount, int32_t(k.series.size()));
        for (std::size_t i = 0; i < k.series.size(); ++i) {
            const Series& e = k.series[i];
            const TRefRecord& r = RefTable[int32_t(i) + 1];
            EXPECT_EQ(std::vector<int>({r.FirstRec, r.MeasNo, r.Year, r.Month, r.Day, r.Hour, r.Min, r.Sec, r.Interval}),
                      std::vector<int>({e.firstRec, e.measNo, e.yy, e.mo, e.dd, e.hh, e.mi, e.ss, e.interval}));
            EXPECT_FLOAT_EQ(+r.AirPress, float(e.airPress));
            EXPECT_EQ(+r.Integration, e.integration);
            EXPECT_EQ(+r.TimeZone, -999);
        }
        // A record's time: its series' start and interval, counted from the
        // series' first number.
        std::size_t in = 0;
        for (std::size_t i = 0; i < k.records.size(); ++i) {
            SCOPED_TRACE(k.records[i].no);
            const TMeasRecord& r = MeasRec(int32_t(i));
            EXPECT_EQ(+r.MeasNo, k.records[i].no);
            EXPECT_NEAR(+r.Temp, k.records[i].temp, 1e-9);
            EXPECT_NEAR(+r.Press, k.records[i].press, 1e-9);
            while (in + 1 < k.series.size() && k.series[in + 1].firstRec <= int32_t(i) + 1)
                ++in;
            const Series& e = k.series[in];
            const int64_t at =
                secondsOf(e.yy, e.mo, e.dd, e.hh, e.mi, e.ss) + int64_t(k.records[i].no - e.measNo) * e.interval;
            EXPECT_EQ(std::vector<int>({r.Year, r.Month, r.Day, r.Hour, r.Min, r.Sec}), timeOf(at));
        }
        link.Close();
    };
    for (const Kind& k : kinds)
        for (const bool automatic : {false, true}) {
            SCOPED_TRACE(k.what + (automatic ? ", automatic read-out" : ""));
            try {
                readOut(k, automatic);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();  // a question nobody expected
            }
        }
}
