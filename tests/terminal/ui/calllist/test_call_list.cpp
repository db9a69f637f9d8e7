// Call-list runs against a scripted station (modem, communication unit and
// probe in tests/sim/scripts/dialup_station.sim): on the in-memory line with a
// fake clock for the long waits, over a pseudo-terminal, and a communication
// unit on a loopback TCP port. The modem commands of the main window are
// checked against the same modem.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/clock.h"
#include "platform/memory_link.h"
#include "platform/prompt.h"
#include "platform/transport.h"
#include "sim/simulator.h"
#include "support/temp_dir.h"
#include "terminal/comm/calllist/station_register.h"
#include "terminal/data/dump_tracker.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/ui/core/calllist/auto_readout_logic.h"
#include "terminal/ui/core/calllist/call_list_logic.h"
#include "terminal/ui/core/download/download_dlg_logic.h"
#include "terminal/ui/core/main_core.h"
#include "terminal/ui/core/modem/modem_commands.h"
#include "terminal/ui/quiet_view.h"

using namespace kvdata;
using namespace kvcomm;

using namespace kvui;
namespace fs = std::filesystem;

namespace {

using uitest::QuietView;

// Every entry of a folder: a file with its bytes, a folder as "<folder>".
std::map<std::string, std::string> entries(const fs::path& dir)
{
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out[e.path().filename().string()] = e.is_directory() ? "<folder>" : kvtest::readFileBytes(e.path());
    return out;
}

int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A clock faster than real time for a station that answers in real time; the receive tick runs at every sleep, as the window's pump runs it.
struct TickingClock : platform::Waiter {
    explicit TickingClock(MainWindowCore& c, int factor = 10) : fast(factor), core(c) {}
    int64_t nowMs() override { return fast.nowMs(); }
    void sleepMs(int ms) override
    {
        fast.sleepMs(ms);
        core.Timer1Timer();
    }
    kvsim::FastClock fast;
    MainWindowCore& core;
};

// The main window's core with the instrument link on the scripted station,
// the download dialog's logic, the modem commands and a call-list run, all
// wired as the window wires them.
class CallListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dynamic_cast<platform::ScriptedPrompt&>(platform::prompt()).lenient = true;
        FreeMeasStore();
        MeasCount = 0;
        RefCount = 0;
        MeasHeader = NewMeasFileHeader();
        MeasFileBase.clear();
        DumpActive = HandshakeOn = IridiumLinkUp = false;
        UpdateSensorFlags("");
        core.create("");
        core.AddTerminalLine("");

        core.Neighbours.callListCalling = [] { return true; };
        core.Neighbours.callListChar = [this](unsigned char c) { run.ReceiveChar(c); };
        core.Neighbours.downloadReceiving = [this] { return dl.Session.Reading; };
        core.Neighbours.downloadReady = [this] { return dl.Session.Idle; };
        core.Neighbours.downloadChar = [this](unsigned char c) { dl.Session.ReceiveChar(static_cast<char>(c)); };
        dl.Session.SetLink(&core.InstComm);

        run.Host.RunDownload = [this](const std::string&) {
            dl.Session.Silent = true;
            dl.Session.SaveToFile = true;
            dl.Shown();
            const int64_t end = platform::waiter().nowMs() + 600'000;
            while (dl.Tick() == mrNone && platform::waiter().nowMs() < end)
                platform::waiter().sleepMs(100);
            TDownloadOutcome out{dl.Session.EndSeen, dl.Session.NoData, dl.Session.ErrorsSeen,
                                 dl.Session.DateError, dl.Session.Saved};
            dl.Closed();
            ++downloads;
            return out;
        };
        run.Host.DownloadReading = [this] { return dl.Session.Reading; };
        run.Host.SaveRegister = [this] { ASSERT_TRUE(calllist::SaveStations(dir.str() + "/", stations)); };
        run.FilesPath = dir.str() + "/";
    }
    void TearDown() override
    {
        core.InstComm.Close();
        platform::setWaiter(nullptr);
        // A set read by a call leaves its header's display digits behind.
        MeasHeader = NewMeasFileHeader();
        UpdateSensorFlags("");
    }

    // The station on the in-memory line (COM3), time on the fake clock, the
    // receive tick running at every sleep.
    // serial: the station's framing; the instrument link's as configured is
    // 7 data bits with even parity.
    void startMemory(const kvsim::Vars& vars = {}, const std::string& serial = "9600 7E1")
    {
        sim.start("dialup_station", {kvsim::Transport::Memory, serial, vars});
        sim.mapTo(3);
        platform::setWaiter(&clock);
        clock.onSleep = [this](int64_t) { core.Timer1Timer(); };
        core.InstComm.SetPort(3);
        ASSERT_TRUE(core.InstComm.Open());
    }
    void setCts(bool on)
    {
        auto link = platform::findMemoryLink(sim.device().substr(4));
        ASSERT_TRUE(link);
        link->setModemBits(on ? platform::kModemCtsOn : 0);
    }
    void addStation(const std::string& code, int number, const std::string& phone)
    {
        calllist::TRegStationRec r;
        r.Code = code;
        r.Name = "Station " + code;
        r.NextFileNumber = static_cast<int16_t>(number);
        r.Phone = phone;
        stations.push_back(r);
        run.Entries.push_back({code, 0, 0, csNone});
    }
    void runImmediate(int retryMinutes, int rounds)
    {
        run.Mode = 1;
        run.RetryMinutes = retryMinutes;
        run.MaxRounds = rounds;
        run.FormShow();
        run.Running = true;
        run.Timer1Timer();
        run.FormHide();
    }

    QuietView view;
    MainWindowCore core{view};
    TModemCommands modem{core};
    std::vector<calllist::TRegStationRec> stations;
    TdlgCallListLogic run{core, modem, stations};
    TDownloadDlgLogic dl;
    platform::FakeWaiter clock;
    kvsim::Simulator sim;
    kvtest::TempDir dir{"calllist"};
    int downloads = 0;
};

// ---- the modem commands -------------------------------------------------------

TEST_F(CallListTest, ModemInitSendsAtThenEachLineOfTheInitString)
{
    startMemory();
    struct Case {
        std::string init;
        std::string sent;
    } cases[] = {
        {"ATZ\r\nATE0", "AT\rATZ\rATE0\r"},
        {"", "AT\r"},
        {"\r\nATZ\r\n\r\n", "AT\rATZ\r"},
    };
    for (const auto& c : cases) {
        sim.clearReceived();
        core.Settings.ModemInit1 = c.init;
        const int64_t t0 = clock.nowMs();
        modem.ModemInit();
        EXPECT_EQ(sim.received(), c.sent) << c.init;
        EXPECT_TRUE(core.OkSeen);
        EXPECT_LT(clock.nowMs() - t0, 2000) << "each command ends at its OK";
    }
    // The satellite modem's default string, at the fixed 9600 baud.
    sim.clearReceived();
    core.ModemType = 1;
    modem.ModemInit();
    EXPECT_EQ(sim.received(), "AT\rAT+CBST=71,0,1\rAT+COPS=1\r");
    EXPECT_EQ(sim.host().baud, 9600);
    const auto& lines = core.Terminal.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Setting comm parameters to 9600 baud"), lines.end());
}

TEST_F(CallListTest, ModemCommandWithoutAnswerCostsTwoSeconds)
{
    startMemory();
    sim.goTo("converter");  // on-line: nobody answers AT
    const int64_t t0 = clock.nowMs();
    modem.SendModemCommand("AT");
    EXPECT_FALSE(core.OkSeen || core.ErrorSeen);
    EXPECT_GE(clock.nowMs() - t0, 2000);
    EXPECT_LT(clock.nowMs() - t0, 2200);
}

TEST_F(CallListTest, HangUpWithAndWithoutCts)
{
    // Eight data bits, so the 0xFF of the escape reaches the modem whole.
    core.InstComm.SetParity('n');
    core.InstComm.SetWlen(8);
    startMemory({}, "9600 8N1");
    struct Case {
        bool cts;
        bool online;  // the modem answers "+++" (else it does not recognise it)
        std::string sent;
        int minMs, maxMs;
    } cases[] = {
        {false, true, "ATH0\r", 0, 100},
        {true, true, "+++ATH0\r", 2000 + 1000, 2000 + 1200},
        {true, false, std::string("+++\r") + '\xFF' + "\rATH0\r", 2000 + 3000 + 200, 2000 + 3000 + 400},
    };
    for (const auto& c : cases) {
        sim.goTo(c.online ? "converter" : "command");
        sim.set("plus", "0");
        sim.set("escape", c.online ? "1" : "0");
        setCts(c.cts);
        sim.clearReceived();
        const int64_t t0 = clock.nowMs();
        modem.ModemHangUp();
        const int64_t took = clock.nowMs() - t0;
        EXPECT_EQ(sim.received(), c.sent) << c.cts << c.online;
        EXPECT_GE(took, c.minMs) << c.cts << c.online;
        EXPECT_LE(took, c.maxMs) << c.cts << c.online;
        EXPECT_EQ(sim.state(), "command");
    }
}

TEST_F(CallListTest, CloseModemConnectionRestoresTheInstrumentSpeed)
{
    startMemory();
    core.ModemType = 1;  // fixed 9600 baud
    core.InstBaud = 19200;
    modem.ModemInit();
    EXPECT_EQ(sim.host().baud, 9600);
    modem.CloseModemConnection();
    EXPECT_EQ(sim.host().baud, 19200);
    EXPECT_TRUE(core.InstComm.IsOpen());
    std::vector<std::string> lines(core.Terminal.lines().begin(), core.Terminal.lines().end());
    const std::vector<std::string> said = {"Closing connection. Please wait.", "Connection closed.",
                                           "Restoring instrument comm parameters"};
    for (const auto& s : said)
        EXPECT_NE(std::find(lines.begin(), lines.end(), s), lines.end()) << s;
}

// ---- runs ---------------------------------------------------------------------

TEST_F(CallListTest, DialledStationIsReadIntoItsNumberedSet)
{
    startMemory();
    setCts(true);
    addStation("ST01", 12, "5551234");
    runImmediate(15, 5);

    EXPECT_EQ(run.Entries[0].Status, csOK);
    EXPECT_TRUE(fs::exists(dir / "ST01__12.KV5"));
    EXPECT_EQ(stations[0].NextFileNumber, 13);
    // The register on disk holds the new number.
    std::vector<calllist::TRegStationRec> saved;
    ASSERT_EQ(calllist::LoadStations(dir.str() + "/", saved), calllist::LoadResult::Ok);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].NextFileNumber, 13);

    const std::string r = sim.received();
    EXPECT_EQ(r.rfind("AT\r", 0), 0u) << "the modem is initialised first";
    EXPECT_EQ(count(r, "ATDT5551234\r"), 1);
    EXPECT_NE(r.find("$C"), std::string::npos) << "the converter's channel key";
    EXPECT_NE(r.find("F"), std::string::npos);
    EXPECT_NE(r.find("$1"), std::string::npos) << "the converter told the read-out was good";
    EXPECT_EQ(sim.get("result"), "ok");
    EXPECT_EQ(sim.state(), "command") << "hung up";
    EXPECT_EQ(run.CancelCaption, "Close");
    EXPECT_EQ(downloads, 1);
}

// A read-out whose set is not saved is a failed call, though the probe's
// dump came whole: its set cannot be written (a folder has the name of its
// series table), or the dump holds a single record (nothing is saved). The
// station is not counted as read, its number stays, the converter is told
// the read-out failed, the register is not written, nothing is said (no one
// is there to answer), and an earlier set of the name is left as it was.
TEST_F(CallListTest, AReadOutWhoseSetIsNotSavedIsAFailedCall)
{
    const std::string station = kvtest::readFileBytes(kvtest::sourceDir() / "tests/sim/scripts/dialup_station.sim");
    const std::size_t from = station.find("N0002 S35.124");
    const std::size_t to = station.find("END OF DATA");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    const std::string oneRecord = station.substr(0, from) + station.substr(to);
    const struct Case {
        const char* name;
        const std::string* script;  // null: the station as it comes
        bool folderForTable;
    } cases[] = {
        {"a folder has the series table's name", nullptr, true},
        {"a single record", &oneRecord, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core.InstComm.Close();
        if (c.script)
            sim.startText(*c.script, {kvsim::Transport::Memory, "9600 7E1", {}});
        else
            sim.start("dialup_station", {kvsim::Transport::Memory, "9600 7E1", {}});
        sim.mapTo(3);
        platform::setWaiter(&clock);
        clock.onSleep = [this](int64_t) { core.Timer1Timer(); };
        core.InstComm.SetPort(3);
        ASSERT_TRUE(core.InstComm.Open());
        setCts(true);
        stations.clear();
        run.Entries.clear();
        downloads = 0;
        for (const auto& e : fs::directory_iterator(dir.path()))
            fs::remove_all(e.path());
        addStation("ST01", 12, "5551234");
        kvtest::writeFileBytes(dir / "ST01__12.KV5", "the earlier set");
        kvtest::writeFileBytes(dir / "ST01__12.INI", "[Optional]\r\nHeading=Turbidity\r\n");
        kvtest::writeFileBytes(dir / "ST01__12.~KV5", "an older set");
        if (c.folderForTable)
            fs::create_directory(dir / "ST01__12.RF2");
        else
            kvtest::writeFileBytes(dir / "ST01__12.RF2", "its series table");
        const auto before = entries(dir.path());
        auto& prompt = dynamic_cast<platform::ScriptedPrompt&>(platform::prompt());
        prompt.messages.clear();
        runImmediate(15, 1);

        EXPECT_EQ(downloads, 1);
        EXPECT_EQ(run.Entries[0].Status, csFail);
        EXPECT_EQ(stations[0].NextFileNumber, 12);
        EXPECT_EQ(sim.get("result"), "fail");
        const std::string r = sim.received();
        EXPECT_NE(r.find("$C"), std::string::npos) << "the probe was reached";
        EXPECT_NE(r.find("$0H"), std::string::npos) << r;
        EXPECT_EQ(entries(dir.path()), before) << "no register written, the earlier set whole, no file left";
        EXPECT_TRUE(prompt.messages.empty());
    }
}

// A station whose code in the register file would name a folder above the
// files folder reads into a set inside it all the same.
TEST_F(CallListTest, AStationCodeFromTheRegisterFileStaysInTheFilesFolder)
{
    startMemory();
    setCts(true);
    calllist::TRegStationRec r;
    r.Code = "../x";
    r.NextFileNumber = 7;
    r.Phone = "5551234";
    kvtest::writeFileBytes(dir / calllist::RegisterFileName, calllist::EncodeStation(r));
    ASSERT_EQ(calllist::LoadStations(dir.str() + "/", stations), calllist::LoadResult::Ok);
    ASSERT_EQ(stations.size(), 1u);
    run.Entries.push_back({stations[0].Code, 0, 0, csNone});
    runImmediate(15, 1);

    EXPECT_EQ(run.Entries[0].Status, csOK);
    EXPECT_TRUE(fs::exists(dir / ".._x___7.KV5"));
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "x___7.KV5"));
}

TEST_F(CallListTest, BusyStationFailsAfterItsRetriesFifteenMinutesApart)
{
    startMemory({{"busy", "1"}});
    addStation("ST02", 3, "5550000");
    const int64_t t0 = clock.nowMs();
    runImmediate(15, 5);
    EXPECT_EQ(run.Entries[0].Status, csFail);
    EXPECT_EQ(sim.get("dials"), "5");
    const int64_t took = clock.nowMs() - t0;
    EXPECT_GE(took, 4 * 15 * 60000);
    EXPECT_LT(took, 5 * 15 * 60000);
    EXPECT_EQ(stations[0].NextFileNumber, 3);
    EXPECT_FALSE(fs::exists(dir / "ST02___3.KV5"));
}

TEST_F(CallListTest, DailyRunCallsTodaysStationsAndRetriesOnlyTheFailed)
{
    startMemory();
    setCts(true);
    addStation("SUN1", 1, "5551234");  // Sundays
    stations.back().WeekDays = 1 << 0;
    addStation("DAY3", 1, "0555");  // the 3rd of the month; its line is busy
    stations.back().MonthDays = 1u << 2;
    addStation("FRI1", 1, "5559999");  // Fridays only
    stations.back().WeekDays = 1 << 5;
    const TDateTime sunday3rd = EncodeDate(2024, 3, 3) + 18.0 / 24 + 1.0 / 1440;  // 18:01
    run.Now = [&] { return sunday3rd + (clock.nowMs() - 1'000'000) / 86'400'000.0; };
    run.Entries[0].Status = csFail;  // yesterday's statuses are forgotten
    run.Mode = 3;
    run.RetryMinutes = 10;
    run.MaxRounds = 3;
    run.StartTime = EncodeDate(2024, 3, 3) + 0.75;
    run.FormShow();
    run.Running = true;
    run.Timer1Timer();
    EXPECT_TRUE(run.Running) << "a daily run stays for the next day";
    run.FormHide();

    EXPECT_EQ(run.Entries[0].Status, csOK);
    EXPECT_EQ(run.Entries[1].Status, csFail);
    EXPECT_EQ(run.Entries[2].Status, csNone);
    const std::string r = sim.received();
    EXPECT_EQ(count(r, "ATDT5551234\r"), 1);
    EXPECT_EQ(count(r, "ATDT0555\r"), 3);
    EXPECT_EQ(count(r, "ATDT5559999\r"), 0);
    EXPECT_TRUE(fs::exists(dir / "SUN1___1.KV5"));
    EXPECT_EQ(run.NextCallText, "2024.03.04 18:00");
}

TEST_F(CallListTest, TimedStartIsTheNextReadTime)
{
    const TDateTime day = EncodeDate(2024, 3, 3);
    struct Case {
        double now;
        std::string typed;
        TDateTime start;
    } cases[] = {
        {19.0 / 24, "18:00", day + 1 + 0.75},
        {17.0 / 24, "18:00", day + 0.75},
        {17.0 / 24, "x", day + 0.75},
        {19.0 / 24, "25:00", day + 1 + 0.75},
        {1.0 / 24, "06:30", day + 6.5 / 24},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(TdlgAutoReadoutLogic::StartAt(day + c.now, c.typed), c.start, 1e-9) << c.typed;
}

TEST_F(CallListTest, UnansweredDialGivesUpAfterNinetySeconds)
{
    startMemory({{"silent", "1"}});
    addStation("ST03", 1, "5550001");
    std::vector<std::string> statuses;
    run.Host.StatusText = [&](const std::string& s) { statuses.push_back(s); };
    const int64_t t0 = clock.nowMs();
    runImmediate(0, 1);
    EXPECT_EQ(run.Entries[0].Status, csFail);
    const int64_t took = clock.nowMs() - t0;
    EXPECT_GE(took, 90'000);
    EXPECT_LT(took, 110'000);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Timeout in 89 seconds."), statuses.end());
}

// A probe left measuring sends a data line every 10 s and never shows its
// menu. Its wake-up fails within the sum of the waits: 100 "I" keys 100 ms
// apart, one 3-s wait for a line (5 s on a satellite link) and 15 s for the
// menu after "S"; the lines that keep coming do not hold it longer.
TEST_F(CallListTest, WakeUpOfAProbeThatKeepsMeasuringEndsWithinItsLimit)
{
    startMemory();
    const struct {
        bool iridium;
        int64_t limitMs;
    } cases[] = {{false, 100 * 100 + 3000 + 15000}, {true, 100 * 100 + 5000 + 15000}};
    for (const auto& c : cases) {
        sim.goTo("measuring");
        sim.clearReceived();
        IridiumLinkUp = c.iridium;
        run.Running = true;
        const int64_t t0 = clock.nowMs();
        // A wake-up that does not end by itself is stopped after ten minutes.
        clock.onSleep = [&](int64_t now) {
            core.Timer1Timer();
            if (now - t0 > 600'000)
                run.Running = false;
        };
        EXPECT_FALSE(run.WakeInstrument()) << c.iridium;
        const int64_t took = clock.nowMs() - t0;
        EXPECT_LE(took, c.limitMs) << c.iridium;
        EXPECT_GE(took, c.limitMs - 1000) << "the menu was awaited up to the limit";
        EXPECT_NE(sim.received().find('S'), std::string::npos) << "the menu was asked for";
        EXPECT_EQ(sim.state(), "measuring");
    }
    IridiumLinkUp = false;
}

TEST_F(CallListTest, EmptyInstrumentEndsEmptyAndLeavesNoFiles)
{
    startMemory({{"empty", "1"}});
    setCts(true);
    addStation("ST04", 7, "5550002");
    // An earlier good set of the same name is kept.
    kvtest::writeFileBytes(dir / "ST04___7.OX2", "earlier");
    runImmediate(15, 1);
    EXPECT_EQ(run.Entries[0].Status, csEmpty);
    EXPECT_EQ(stations[0].NextFileNumber, 7);
    EXPECT_FALSE(fs::exists(dir / "ST04___7.KV5"));
    EXPECT_EQ(kvtest::readFileBytes(dir / "ST04___7.OX2"), "earlier");
    EXPECT_EQ(sim.get("result"), "fail");
}

TEST_F(CallListTest, MissingStationCodeFailsWithoutCalling)
{
    startMemory();
    addStation("ST05", 1, "5550003");
    run.Entries[0].Code = "GONE";
    runImmediate(0, 1);
    EXPECT_EQ(run.Entries[0].Status, csFail);
    EXPECT_EQ(sim.received().find("ATD"), std::string::npos);
}

TEST_F(CallListTest, NetworkAddressesNameHostAndPort)
{
    struct Case {
        std::string phone, host;
        int32_t port;
    } cases[] = {
        {"10.0.0.5:4001", "10.0.0.5", 4001},
        {"10.0.0.5", "10.0.0.5", 10001},
        {"10.0.0.5:", "10.0.0.5", 10001},
        {"10.0.0.5:abc", "10.0.0.5", 10001},
        {"10.0.0.5:99999", "10.0.0.5", 10001},
        {"station.example:23", "station.example", 23},
    };
    for (const auto& c : cases) {
        std::string host;
        int32_t port = 0;
        ParseNetworkAddress(c.phone, host, port);
        EXPECT_EQ(host, c.host) << c.phone;
        EXPECT_EQ(port, c.port) << c.phone;
    }
}

// A station already on the line (CTS on) whose communication unit or probe
// keeps sending lines where the call waits for a line that does not come.
// `dollar` is what the unit does with "$"; `states` holds the state
// `channel` (where "C" leads) and the rest. "H" hangs the unit up.
std::string talkingStation(const std::string& dollar, const std::string& states)
{
    return "instrument \"talking station\"\nserial 9600 8N1\nstart converter\nvar result none\n"
           "state converter\n  key \"$\" " + dollar + "\n  key \"C\" goto channel\n"
           "  key \"1\" set result ok say \"Result stored\\r\\n\"\n"
           "  key \"0\" set result fail say \"Result stored\\r\\n\"\n"
           "  key \"H\" say \"\\r\\nNO CARRIER\\r\\n\" goto gone\nstate gone\n" + states + R"(
text convmenu
Menu: LX350 communication unit
Open communication with instr.    <C>
Hang up                            <E>
end
)";
}

// Each step of a call that reads lines until a time-out ends two minutes
// after it began however often lines come. The call then says no more to
// the instrument and is not tried again: it fails, unless its read-out was
// already complete; the converter is told the result and released ("$",
// "0" or "1", then "H"), and the run ends by itself.
TEST_F(CallListTest, StepsThatKeepGettingLinesEndAtTheirLimit)
{
    const std::string toConverter = "key \"$\" send convmenu goto converter\n";
    const std::string wakes = "  key \"I\" say \"If no command, measurement will start in 10 sec.\\r\\n\"\n";
    const std::string channelOpens = "state channel\n  enter say \"Hold <I> to stop/start instrument\\r\\n\"\n";
    const struct Case {
        const char* name;
        std::string dollar, states;
        int limits;  // steps that reach their limit
        uint8_t status;
        const char* result;  // what the converter was told
        std::string sent, notSent;  // after the call began
    } cases[] = {
        {"the converter's menu never ends", "goto noisy",
         "state channel\nstate noisy\n  every 1000 say \"Menu: LX350 communication unit\\r\\n\"\n", 2, csFail,
         "none", "\x04", "C"},
        {"the channel talks before the wake-up", "send convmenu",
         channelOpens + "  every 500 say \"N0001 S35.123 T15.000 P10.25\\r\\n\"\n  " + toConverter, 1, csFail,
         "fail", "", "I"},
        {"WAIT, then lines but no menu", "send convmenu",
         "state channel\n  enter say \"WAIT\\r\\n\"\n  every 5000 say \"Instrument busy\\r\\n\"\n  " + toConverter, 1,
         csFail, "fail", "", "I"},
        {"empty lines in place of the menu", "say \"Strike any key to get menu\\r\\n\" goto blanks",
         "state channel\nstate blanks\n  every 1000 say \"\\r\\n\"\n  " + toConverter, 1, csFail, "fail", "   ",
         "I"},
        {"the menu never reaches Exit (passive)", "send convmenu",
         channelOpens + wakes + "  key \"S\" say \"Menu: KV500 STD probe  SN 1234\\r\\n\" goto talkmenu\n  " +
             toConverter + "state talkmenu\n  every 2000 say \"  <F> Dump memory\\r\\n\"\n  " + toConverter,
         1, csFail, "fail", "S", "F"},
        {"the probe will not sleep after a good read-out", "send convmenu",
         channelOpens + wakes + "  key \"S\" goto menu\n  " + toConverter + R"(state menu
  enter send menu
  key "F" send dump goto dumped
  key "H" goto talking
  key "$" send convmenu goto converter
state dumped
  key " " goto menu
state talking
  every 2000 say "N0001 S35.123 T15.000 P10.25\r\n"
  key "$" send convmenu goto converter
text menu
Menu: KV500 STD probe  SN 1234
  <F> Dump memory
Exit (passive)                     <G>
end
text dump
DATE 24-03-05 TIME 12:00:00 INTERVAL 1S
STD 1234 AP 1013.25 INTEGRATION NO
N0001 S35.123 C42.914 T15.000 P10.25 c1507.12
N0002 S35.124 C42.915 T14.990 P11.30 c1507.10
END OF DATA
end
)",
         1, csOK, "ok", "H$1H", "G"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core.InstComm.Close();
        sim.startText(talkingStation(c.dollar, c.states), {kvsim::Transport::Memory, "9600 7E1", {}});
        sim.mapTo(3);
        platform::setWaiter(&clock);
        core.InstComm.SetPort(3);
        ASSERT_TRUE(core.InstComm.Open());
        setCts(true);
        stations.clear();
        run.Entries.clear();
        fs::remove(dir / "TALK___1.KV5");
        addStation("TALK", 1, "");
        const int64_t t0 = clock.nowMs();
        bool stopped = false;
        // A call that does not end by itself is stopped after two hours.
        clock.onSleep = [&](int64_t now) {
            core.Timer1Timer();
            if (now - t0 > 2 * 3'600'000 && run.Running) {
                stopped = true;
                run.Running = false;
            }
        };
        runImmediate(15, 1);
        const int64_t took = clock.nowMs() - t0;

        EXPECT_FALSE(stopped) << "the call did not end by itself";
        EXPECT_GE(took, c.limits * 120'000) << "each step waited up to its limit";
        EXPECT_LE(took, c.limits * 120'000 + 60'000);
        EXPECT_EQ(run.Entries[0].Status, c.status);
        EXPECT_EQ(fs::exists(dir / "TALK___1.KV5"), c.status == csOK);
        const std::string r = sim.received();
        EXPECT_EQ(sim.get("result"), c.result) << r;
        EXPECT_EQ(count(r, "$"), 2) << "one start, not tried again, and the converter released: " << r;
        EXPECT_NE(r.find(c.status == csOK ? "$1H" : "$0H"), std::string::npos) << r;
        if (!c.sent.empty())
            EXPECT_NE(r.find(c.sent), std::string::npos) << r;
        EXPECT_EQ(r.find(c.notSent, 1), std::string::npos) << r;
    }
}

// ---- real lines -----------------------------------------------------------------

TEST_F(CallListTest, StationOnAPseudoTerminal)
{
    sim.start("dialup_station", {kvsim::Transport::Pty, "9600 7E1", {}});
    sim.mapTo(4);
    core.InstComm.SetPort(4);
    ASSERT_TRUE(core.InstComm.Open());
    TickingClock ticking(core);
    platform::setWaiter(&ticking);
    addStation("ST01", 12, "5551234");
    runImmediate(15, 1);
    platform::setWaiter(nullptr);
    EXPECT_EQ(run.Entries[0].Status, csOK);
    EXPECT_TRUE(fs::exists(dir / "ST01__12.KV5"));
    EXPECT_EQ(stations[0].NextFileNumber, 13);
}

// A communication unit on the network, called while the instrument link is
// on a serial port and while it is on the network: the unit is read and put
// to sleep, and the link comes back as the user had it: its port or network,
// and its own address, port and HTTP choice, which the instrument label
// shows and the window saves at its end.
TEST_F(CallListTest, CommunicationUnitOnLoopbackTcp)
{
    const struct Case {
        const char* name;
        bool network;
        const char* label;
    } cases[] = {{"serial link", false, "Com5"}, {"network link", true, "127.0.0.2"}};
    std::string label;
    run.Host.InstrumentLabel = [&label](const std::string& text) { label = text; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.start("dialup_station", {kvsim::Transport::Tcp, "", {{"net", "1"}}});
        sim.goTo("passive");
        TickingClock ticking(core, 40);  // the unit answers at once; the 60 s channel wait passes quickly
        platform::setWaiter(&ticking);
        // The link the dialog found: given back afterwards.
        core.InstComm.SetPort(5);
        core.InstComm.SetUseIP(c.network);
        core.InstComm.IPaddress = "127.0.0.2";
        core.InstComm.TCPPort = 1;
        core.InstComm.UseHTTP = true;
        stations.clear();
        run.Entries.clear();
        fs::remove(dir / "NET1__12.KV5");
        addStation("NET1", 12, "127.0.0.1:" + std::to_string(sim.port()));
        runImmediate(15, 1);
        platform::setWaiter(nullptr);
        core.InstComm.Close();
        EXPECT_EQ(run.Entries[0].Status, csOK);
        EXPECT_TRUE(fs::exists(dir / "NET1__12.KV5"));
        EXPECT_EQ(stations[0].NextFileNumber, 13);
        EXPECT_EQ(sim.received().find("ATD"), std::string::npos) << "nothing dialled";
        EXPECT_EQ(sim.state(), "passive") << "the probe was put to sleep";
        EXPECT_EQ(core.InstComm.UseIP(), c.network);
        EXPECT_EQ(core.InstComm.Port(), 5);
        EXPECT_EQ(core.InstComm.IPaddress, "127.0.0.2");
        EXPECT_EQ(core.InstComm.TCPPort, 1);
        EXPECT_TRUE(core.InstComm.UseHTTP);
        EXPECT_EQ(label, c.label);
        const WriteBack saved = core.currentWriteBack();
        EXPECT_EQ(saved.InstIPaddress, "127.0.0.2");
        EXPECT_EQ(saved.InstTCPPort, 1);
    }
}

} // namespace
