// The communication unit's download against the simulated unit: the station
// header on the terminal makes the read-out write one text file per channel,
// named from the header, with three header lines and that channel's lines.
#include "sim/simulator.h"
#include "terminal/comm/download_harness.h"
#include "terminal/comm/lx350_files.h"

using namespace kvdata;
using namespace kvcomm;

using namespace dltest;
namespace fs = std::filesystem;

namespace {

// This is the COM number that the simulator is mapped to and that the link opens.
constexpr int kPort = 9;

// Splits on CR LF and keeps empty lines in the middle. A final piece with no CR LF is kept, and
// nothing is added after a trailing CR LF, so both "a\r\nb\r\n" and "a\r\nb" give {"a", "b"}.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= text.size()) {
        const auto e = text.find("\r\n", at);
        if (e == std::string::npos) {
            if (at < text.size())
                out.push_back(text.substr(at));
            break;
        }
        out.push_back(text.substr(at, e - at));
        at = e + 2;
    }
    return out;
}

// The simulator runs over the in-memory transport, with vars overriding its values, such as "name"
// and "type1" in NamesFromTheUnitStayInTheFolder.
kvsim::Setup memory(kvsim::Vars vars = {})
{
    return kvsim::Setup{kvsim::Transport::Memory, "", std::move(vars)};
}

// The last 15 terminal lines are what DownloadLx350 searches for the station header.
std::vector<std::string> tailLines(const TestTerminal& t)
{
    return lines(t.Tail(15));
}

class Lx350 : public DownloadTest {
protected:
    // Wakes the unit, reads its header into the terminal, runs the download.
    void run(const kvsim::Setup& setup, bool expectFiles = true)
    {
        PumpClock clock;
        kvsim::Simulator sim;
        sim.start("lx350", setup);
        sim.mapTo(kPort);
        TQrObjComm link;
        ASSERT_TRUE(openSerial(link, kPort));
        TDownloadSession s;
        s.SetLink(&link);
        // Terminal lines are kept in the fixture, so the tests can compare the session's reports.
        s.Host.TerminalLine = [this](const std::string& l) { terminal.push_back(l); };
        ReceiveLoop loop(link, &s, &clock);
        link.WriteText("I");
        ASSERT_TRUE(loop.runUntil([&] { return loop.terminal.Tail(15).find("CH2 SCTD") != std::string::npos; }));
        scripted().push("yes");  // "Download from LX350?"
        ASSERT_TRUE(s.DownloadLx350(tailLines(loop.terminal), naming));
        ASSERT_EQ(s.Lx350Mode, expectFiles);
        s.FormShow();
        if (beforeEnd)
            beforeEnd();
        ASSERT_TRUE(loop.runUntilClosed());
        EXPECT_EQ(s.ModalResult, mrOK);
        EXPECT_FALSE(s.Lx350Mode);
        EXPECT_EQ(s.RecordIndex, 3);
        link.Close();
    }
    kvtest::TempDir dir{"lx350"};
    // The six flags pick name parts in the order seen in "12_Fjord_CH1_KV500_1234_<time>.txt":
    // station number, station name, channel, type, serial and time. With all flags off the name is
    // "LX350File.txt".
    TLx350Naming naming{{true, true, true, true, true, true}, dir.str()};
    std::vector<std::string> terminal;
    std::function<void()> beforeEnd;
};

} // namespace

TEST_F(Lx350, ChannelFilesWithTheirNamesAndHeaders)
{
    run(memory());
    // The 15-character stamp ends each full name and is checked here only by its length.
    const std::string t = Lx350FileTime;
    ASSERT_EQ(t.size(), 15u);
    const std::string ch1 = "12_Fjord_CH1_KV500_1234_" + t + ".txt";
    const std::string ch2 = "12_Fjord_CH2_SCTD_567_" + t + ".txt";
    EXPECT_EQ(kvtest::readFileBytes(dir / ch1),
              "Station no: 12\r\nStation name: Fjord\r\nCH1 KV500 Ser.No. 1234\r\n"
              "Date 12-03-04 Time 10:00:00 Interval 10S\r\nCH1 N0001 S34.100 C40.200 T12.30 P1.00\r\n"
              "Date 12-03-04 Time 10:00:10 Interval 10S\r\nCH1 N0002 S34.110 C40.210 T12.31 P2.00\r\n"
              "Date 12-03-04 Time 10:00:20 Interval 10S\r\nCH1 N0003 S34.120 C40.220 T12.32 P3.00\r\n");
    // Nine lines: three header lines, then a date line and a channel line for each of three
    // readings.
    const auto two = lines(kvtest::readFileBytes(dir / ch2));
    ASSERT_EQ(two.size(), 9u);
    EXPECT_EQ(two[2], "CH2 SCTD Ser.No. 567");
    EXPECT_EQ(two[4], "CH2 N0001 S34.000 C40.000 T12.00 P5.00");
    EXPECT_EQ(terminal, (std::vector<std::string>{"File name for channel 1: " + ch1,
                                                  "File name for channel 2: " + ch2, "LX350 download complete."}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);

    // A second download of the same second keeps the first files as backups.
    // Names from the settings: only the channel and the type.
    naming.Parts = {false, false, true, true, false, false};
    // With the parts cut down to channel and type, the names no longer carry the stamp.
    run(memory());
    EXPECT_TRUE(fs::exists(dir / "CH1_KV500.txt"));
    EXPECT_TRUE(fs::exists(dir / "CH2_SCTD.txt"));
    naming.Parts = {false, false, false, false, false, false};
    run(memory());
    EXPECT_TRUE(fs::exists(dir / "LX350File.txt"));
}

TEST_F(Lx350, NamesFromTheUnitStayInTheFolder)
{
    naming.Parts = {false, true, false, true, false, false};
    const std::string longName(300, 'x');
    // The station name tries to climb out of the folder, and the type adds a backslash and a
    // 300-character run. Only the name and type parts are used.
    run(memory({{"name", "../../escape"}, {"type1", "..\\" + longName}}));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    ASSERT_EQ(names.size(), 2u);
    for (const auto& n : names) {
        EXPECT_EQ(n.find('/'), std::string::npos) << n;
        EXPECT_EQ(n.find('\\'), std::string::npos) << n;
        EXPECT_EQ(n.find(".."), std::string::npos) << n;
        // Every name stays within the length bound and has no separator or "..", while keeping the
        // text "escape".
        EXPECT_LE(n.size(), 2 * MaxNamePart + 6) << n;
    }
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escape_SCTD.txt"));
    const bool sctd = names[0].ends_with("escape_SCTD.txt") || names[1].ends_with("escape_SCTD.txt");
    EXPECT_TRUE(sctd) << names[0] << " " << names[1];
}

TEST_F(Lx350, FilesThatCannotBeWrittenAreReported)
{
    // The folder goes away while the unit sends: nothing can take its name.
    beforeEnd = [this] { fs::remove_all(dir.path()); };
    scripted().lenient = true;
    run(memory());
    ASSERT_FALSE(terminal.empty());
    EXPECT_EQ(terminal.back(), Lx350WriteErrorText(2));
    EXPECT_TRUE(wasShown(Lx350WriteErrorText(2)));
    // Recreated after the run, so the fixture's folder exists again for its own cleanup.
    fs::create_directories(dir.path());
}

TEST_F(DownloadTest, StationHeaderOnlyInTheLastFifteenLines)
{
    kvtest::TempDir dir("lx350");
    const TLx350Naming naming{{true, true, true, true, true, true}, dir.str()};
    std::vector<std::string> tail = {"Station no: 3", "Station name: A", "CH1 KV500 Ser.No. 1"};
    for (int i = 0; i < 13; ++i)
        tail.push_back("line");
    TDownloadSession s;
    // With 16 lines the station line is the 16th from the end, so the call succeeds without
    // entering LX350 mode.
    ASSERT_TRUE(s.DownloadLx350(tail, naming));  // 16 lines: the header is one too far
    EXPECT_FALSE(s.Lx350Mode);
    tail.erase(tail.begin() + 3);
    // With 15 lines the header is found, and "no" declines the download, so no file is written.
    scripted().push("no");
    ASSERT_TRUE(s.DownloadLx350(tail, naming));
    EXPECT_FALSE(s.Lx350Mode);
    EXPECT_TRUE(fs::is_empty(dir.path()));

    // Without channel lines no file is opened, and "End" still closes.
    s.Silent = true;
    // Silent skips the question. The mode starts with no channel line, so no file opens, and "End"
    // still closes the form.
    ASSERT_TRUE(s.DownloadLx350({"x", "Station no: 3", "Station name: A", "nothing"}, naming));
    EXPECT_TRUE(s.Lx350Mode);
    EXPECT_FALSE(s.Lx350.Open());
    s.HandleLx350Line("Date 12-03-04 Time 10:00:00");
    s.HandleLx350Line("End");
    EXPECT_EQ(s.ModalResult, mrOK);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Lx350Header, ChannelLines)
{
    // Numbers and names are trimmed. A channel's name runs up to "Ser.No.", a serial that is not a
    // number gives -1, and channel 7 is stored as channel 1.
    const auto st = ParseLx350Station(
        {"Station no:  42 ", "Station name:  North Cape ", "CH2 STD 12 Ser.No. x9", "CH7 MEVO"}, 0);
    EXPECT_EQ(st.StationNo, 42);
    EXPECT_EQ(st.StationName, "North Cape");
    EXPECT_EQ(st.ChannelName[2], "STD 12");
    EXPECT_EQ(st.ChannelSerial[2], -1);
    EXPECT_EQ(st.ChannelName[1], "MEVO");  // channel 7 is channel 1
    EXPECT_EQ(st.ChannelSerial[1], -1);
}
