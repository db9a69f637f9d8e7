// The download end to end: the simulated probe (in memory, and over a
// pseudo-terminal) and a loopback HTTP server hand their dump to the session,
// which writes the set that the fixture script says it must (byte for byte),
// also after the line drops and a first save fails for want of room.
#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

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
