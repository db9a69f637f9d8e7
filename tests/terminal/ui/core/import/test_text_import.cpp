// The import of text files through the download session: a captured dump
// becomes the same set as its download, a channel file of the communication
// unit gets its instrument, sensors and interval from its lines, and a burst
// file goes to the burst reader. Files that cannot be imported whole are not
// saved.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/prompt.h"
#include "support/temp_dir.h"
#include "terminal/comm/download_session.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/ui/core/import/text_import.h"

using namespace kvdata;
using namespace kvcomm;

using namespace kvui;
namespace fs = std::filesystem;

namespace {

platform::ScriptedPrompt& scripted() { return dynamic_cast<platform::ScriptedPrompt&>(platform::prompt()); }

bool wasShown(const std::string& text)
{
    for (const auto& m : scripted().messages)
        if (m.text == text)
            return true;
    return false;
}

struct Rec {
    int32_t measNo;
    int16_t interval;
    double press;
};
std::vector<Rec> kv5(const fs::path& p)
{
    const std::string b = kvtest::readFileBytes(p);
    std::vector<Rec> out;
    for (std::size_t at = 52; at + 52 <= b.size(); at += 52) {
        Rec r{};
        std::memcpy(&r.interval, b.data() + at + 6, 2);
        std::memcpy(&r.measNo, b.data() + at + 8, 4);
        std::memcpy(&r.press, b.data() + at + 36, 8);
        out.push_back(r);
    }
    return out;
}

// A channel file from a unit whose clock was set back by `back` seconds just
// before its date line number `from` (1-based): three header lines, then
// date lines `step` seconds apart, each with one line of the channel; that
// date line and every later one read `back` seconds earlier, and with `back`
// equal to `step` the date line repeats the one before.
std::string channelFileSetBack(int step, int records, int from, int back)
{
    std::string t = "Station no: 12\r\nStation name: Fjord\r\nCH1 KV500 Ser.No. 1234\r\n";
    for (int i = 0; i < records; ++i) {
        const int s = 10 * 3600 + i * step - (i + 1 >= from ? back : 0);
        char b[128];
        std::snprintf(b, sizeof b, "Date 12-03-04 Time %02d:%02d:%02d Interval 10S\r\n", s / 3600, s / 60 % 60, s % 60);
        t += b;
        std::snprintf(b, sizeof b, "CH1 N%04d S34.1%02d C40.200 T12.30 P%d.00\r\n", 40 + i, i, i + 1);
        t += b;
    }
    return t;
}

// A channel file as the communication-unit download writes it, its date
// lines going forward.
std::string channelFile(int step, int records) { return channelFileSetBack(step, records, 1, 0); }

// A record's time as "yy-mm-dd hh:nn:ss", its first six bytes.
std::string recordTime(const std::string& kv5Bytes, std::size_t index)
{
    const std::size_t at = 52 + index * 52;
    if (at + 6 > kv5Bytes.size())
        return "(none)";
    char b[32];
    const auto* p = reinterpret_cast<const unsigned char*>(kv5Bytes.data() + at);
    std::snprintf(b, sizeof b, "%02d-%02d-%02d %02d:%02d:%02d", p[0], p[1], p[2], p[3], p[4], p[5]);
    return b;
}

class TextImport : public ::testing::Test {
protected:
    void TearDown() override { scripted().lenient = false; }
    void SetUp() override
    {
        scripted().clear();
        scripted().messages.clear();
        scripted().lenient = true;  // messages are only recorded
        FreeMeasStore();
        MeasCount = 0;
        RefCount = 0;
        MeasFileBase.clear();
        UseGpsPos = false;
        peers.Session = &s;
        peers.ReceiveTimerRunning = [this] { return timerOn; };
        peers.StopReceiveTimer = [this] { timerOn = false; ++stops; };
        peers.StartReceiveTimer = [this] { timerOn = true; };
        peers.Pump = [this] {
            if (++pumps == throwAtPump)
                throw std::runtime_error("read error");
        };
    }
    fs::path write(const std::string& name, const std::string& text)
    {
        kvtest::writeFileBytes(dir / name, text);
        return dir / name;
    }
    kvtest::TempDir dir{"import"};
    TDownloadSession s;
    TTextImportPeers peers;
    bool timerOn = true;
    int stops = 0, pumps = 0, throwAtPump = -1;
};

} // namespace

TEST_F(TextImport, CapturedDumpBecomesTheDownloadedSet)
{
    kvtest::TempDir golden("golden");
    const std::string cmd = "/usr/bin/python3 " +
                            (kvtest::sourceDir() / "tests/terminal/comm/fixtures/make_download_golden.py").string() +
                            " " + golden.str();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const fs::path file = write("dump.txt", kvtest::readFileBytes(golden / "sctdc.dump"));
    scripted().push((dir / "set.KV5").string());
    EXPECT_EQ(ImportTextFile(peers, file.string()), TImportResult::Saved);
    EXPECT_EQ(kvtest::readFileBytes(dir / "set.KV5"), kvtest::readFileBytes(golden / "sctdc.KV5"));
    EXPECT_EQ(kvtest::readFileBytes(dir / "set.RF2"), kvtest::readFileBytes(golden / "sctdc.RF2"));
    EXPECT_TRUE(timerOn);  // the receive tick runs again
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(s.FileImport);
}

TEST_F(TextImport, ChannelFileIntervalFromItsDateLines)
{
    // The interval from the smallest step: seconds up to 58, then whole minutes.
    const struct {
        int step, interval;
    } cases[] = {{10, 10}, {90, 120}, {59, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const fs::path file = write("ch.txt", channelFile(c.step, 3));
        const fs::path set = dir / ("ch" + std::to_string(c.step) + ".KV5");
        scripted().push(set.string());
        ASSERT_EQ(ImportTextFile(peers, file.string()), TImportResult::Saved);
        EXPECT_EQ(+MeasHeader.InstrumentNo, 1234);
        EXPECT_EQ(MeasHeader.SensorMask & 0xF, smSal | smCond | smTemp | smDepth);  // "P" is depth
        const auto recs = kv5(set);
        ASSERT_EQ(recs.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(recs[i].measNo, i + 1);  // renumbered from 1, not 40
            EXPECT_DOUBLE_EQ(recs[i].press, i + 1.0);
        }
        EXPECT_EQ(recs[0].interval, c.interval);
    }
}

// The sensors come from the first data line after the first date line: a
// line of blanks there is an empty line, not a data line without letters
// (which made the set S, C and c, its salinity computed from C).
TEST_F(TextImport, ChannelFileSensorsFromItsFirstDataLineNotALineOfBlanks)
{
    const fs::path file = write("blanks.txt", "Station no: 12\r\nStation name: Fjord\r\nCH1 KV500 Ser.No. 1234\r\n"
                                              "Date 12-03-04 Time 10:00:00 Interval 10S\r\n"
                                              "   \r\n"
                                              "CH1 N0040 S34.000 C40.200 T12.30 P1.00 c1500.00\r\n"
                                              "Date 12-03-04 Time 10:00:10 Interval 10S\r\n"
                                              " \t \r\n"
                                              "CH1 N0041 S34.100 C40.300 T12.20 P2.00 c1500.50\r\n");
    scripted().push((dir / "blanks.KV5").string());
    ASSERT_EQ(ImportTextFile(peers, file.string()), TImportResult::Saved);
    EXPECT_EQ(SensorMaskToText(MeasHeader.SensorMask, 0, false), "SCTDc");
    ASSERT_TRUE(RecordsLoaded);
    ASSERT_EQ(MeasCount, 2);
    EXPECT_DOUBLE_EQ(+MeasRec(0).Sal, 34.0);
    EXPECT_DOUBLE_EQ(+MeasRec(1).Sal, 34.1);
    const auto recs = kv5(dir / "blanks.KV5");
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].measNo, 1);
    EXPECT_EQ(recs[1].measNo, 2);  // a line of blanks takes no number
}

TEST_F(TextImport, ChannelFileWhoseDatesRepeatOrGoBackIsRefused)
{
    for (const char* bad : {"10:00:10", "09:59:00"}) {
        SCOPED_TRACE(bad);
        std::string text = channelFile(10, 3);
        const auto at = text.find("10:00:20");
        text.replace(at, 8, bad);
        const fs::path file = write("bad.txt", text);
        scripted().messages.clear();
        EXPECT_EQ(ImportTextFile(peers, file.string()), TImportResult::Refused);
        EXPECT_TRUE(wasShown(ChannelDatesRefusedText(file.string())));
        EXPECT_TRUE(timerOn);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(TextImport, ChannelFileWhoseClockWasSetBackAfterItsFifthDateIsImported)
{
    // Ten records 10 s apart; the unit's clock goes back an hour before the
    // seventh date line. The records keep the interval from the first date
    // line: 10:00:00 + 10 s per record, the set-back clock notwithstanding.
    const fs::path file = write("back.txt", channelFileSetBack(10, 10, 7, 3600));
    ASSERT_NE(kvtest::readFileBytes(file).find("Time 09:01:00"), std::string::npos);  // the seventh date line
    const fs::path set = dir / "back.KV5";
    scripted().push(set.string());
    ASSERT_EQ(ImportTextFile(peers, file.string()), TImportResult::Saved);
    EXPECT_FALSE(wasShown("The date lines of " + file.string()
                          + " repeat or go back in time.\r\nThe file is not imported."));

    const std::string bytes = kvtest::readFileBytes(set);
    const auto recs = kv5(set);
    ASSERT_EQ(recs.size(), 10u);
    const char* times[10] = {"12-03-04 10:00:00", "12-03-04 10:00:10", "12-03-04 10:00:20", "12-03-04 10:00:30",
                             "12-03-04 10:00:40", "12-03-04 10:00:50", "12-03-04 10:01:00", "12-03-04 10:01:10",
                             "12-03-04 10:01:20", "12-03-04 10:01:30"};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recordTime(bytes, std::size_t(i)), times[i]);
        EXPECT_EQ(recs[i].measNo, i + 1);
        EXPECT_EQ(recs[i].interval, i == 0 ? 10 : 0);
        EXPECT_DOUBLE_EQ(recs[i].press, i + 1.0);
        double sal = 0;
        std::memcpy(&sal, bytes.data() + 52 + i * 52 + 12, 8);
        EXPECT_NEAR(sal, 34.1 + i / 1000.0, 1e-12);
    }
    // One series: first record 1, number 1, starting 12-03-04 10:00:00 every 10 s.
    const std::string rf2 = kvtest::readFileBytes(dir / "back.RF2");
    ASSERT_EQ(rf2.size(), 72u);
    int32_t first = 0, no = 0;
    int16_t interval = 0;
    std::memcpy(&first, rf2.data(), 4);
    std::memcpy(&no, rf2.data() + 4, 4);
    std::memcpy(&interval, rf2.data() + 14, 2);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(no, 1);
    EXPECT_EQ(interval, 10);
    EXPECT_EQ(std::string(rf2.data() + 8, 6), std::string("\x0c\x03\x04\x0a\x00\x00", 6));
    EXPECT_TRUE(timerOn);
}

TEST_F(TextImport, ChannelFileIsRefusedOnlyWhenItsFirstFiveDatesRepeatOrGoBack)
{
    const struct {
        int from, back;  // the date line that repeats or goes back, by how many seconds
        TImportResult result;
    } cases[] = {
        {2, 10, TImportResult::Refused},    // the second repeats the first
        {4, 25, TImportResult::Refused},    // the fourth goes back 15 s
        {5, 10, TImportResult::Refused},    // the fifth repeats the fourth
        {5, 600, TImportResult::Refused},   // the fifth goes back
        {6, 10, TImportResult::Saved},      // the sixth repeats the fifth
        {6, 600, TImportResult::Saved},     // the sixth goes back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        SCOPED_TRACE(c.back);
        const fs::path file = write("ch.txt", channelFileSetBack(10, 8, c.from, c.back));
        const fs::path set = dir / "ch.KV5";
        fs::remove(set);
        fs::remove(dir / "ch.RF2");
        scripted().clear();
        scripted().messages.clear();
        if (c.result == TImportResult::Saved)
            scripted().push(set.string());
        EXPECT_EQ(ImportTextFile(peers, file.string()), c.result);
        const bool refused = wasShown("The date lines of " + file.string()
                                      + " repeat or go back in time.\r\nThe file is not imported.");
        EXPECT_EQ(refused, c.result == TImportResult::Refused);
        EXPECT_EQ(fs::exists(set), c.result == TImportResult::Saved);
        if (c.result == TImportResult::Saved)
            EXPECT_EQ(kv5(set).size(), 8u);
        EXPECT_EQ(scripted().remaining(), 0u);
        EXPECT_TRUE(timerOn);
    }
}

TEST_F(TextImport, ImportCutShortIsNotSaved)
{
    const fs::path file = write("ch.txt", channelFile(10, 4));
    throwAtPump = 4;  // the third data line never arrives
    EXPECT_EQ(ImportTextFile(peers, file.string()), TImportResult::Failed);
    EXPECT_TRUE(wasShown(ImportReadFailedText(file.string())));
    EXPECT_EQ(scripted().remaining(), 0u);
    EXPECT_FALSE(s.Reading);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_TRUE(timerOn);
}

TEST_F(TextImport, BurstFileByItsFirstLine)
{
    const fs::path file = write("b.burst", "BURST DATA from MEVO instrument\r\nDigi PSI:20121105-134500;3\r\n*0001 14.5\r\n");
    scripted().push((dir / "b.KV5").string());
    EXPECT_EQ(ImportTextFile(peers, file.string()), TImportResult::Saved);
    const auto recs = kv5(dir / "b.KV5");
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_NEAR(recs[0].press, 9.99485, 1e-9);
}

// A file that holds no measurements says so, naming the file. When that
// shows before anything is replayed, the set that was open stays open and
// the links keep running; a dump whose date line is followed by no data line
// shows it only after the replay has closed the set.
TEST_F(TextImport, FileWithoutMeasurementsSaysSo)
{
    const std::string header = "Station no: 12\r\nStation name: Fjord\r\nCH1 KV500 Ser.No. 1234\r\n";
    const struct {
        const char* what;
        std::string text;
        TImportResult result;
        bool setKept;
    } cases[] = {
        {"an empty file", "", TImportResult::NoData, true},
        {"blank lines", "\r\n  \r\n\r\n", TImportResult::NoData, true},
        {"a dump without a date line", "N0001 T10.000 P1.00\r\nN0002 T10.500 P2.00\r\nEND OF DATA\r\n",
         TImportResult::NoData, true},
        {"a dump of an empty instrument", "No data\r\n", TImportResult::NoData, true},
        {"a channel file with its header only", header, TImportResult::NoData, true},
        {"a channel file with date lines only",
         header + "Date 12-03-04 Time 10:00:00 Interval 10S\r\n\r\nDate 12-03-04 Time 10:00:10 Interval 10S\r\n",
         TImportResult::NoData, true},
        {"a channel file with date lines and lines of blanks",
         header + "Date 12-03-04 Time 10:00:00 Interval 10S\r\n   \r\nDate 12-03-04 Time 10:00:10 Interval 10S\r\n \t\r\n",
         TImportResult::NoData, true},
        {"a burst file without data lines",
         "Burst data from MEVO instrument\r\nDigi PSI:20121105-134500;3\r\nP 12.5\r\n", TImportResult::NoData, true},
        {"a dump with a date line and no data line", "DATE 24-03-05 TIME 12:00:00 INTERVAL 1S\r\nTD 1234\r\nEND OF DATA\r\n",
         TImportResult::NotSaved, false},
    };
    int closes = 0;
    peers.CloseSeriesFile = [&closes] { ++closes; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The open set: a dump of three records, imported.
        const fs::path open = write("open.txt", "DATE 24-03-05 TIME 12:00:00 INTERVAL 1S\r\nTD 1234\r\n"
                                                "N0001 T10.000 P1.00\r\nN0002 T10.500 P2.00\r\n"
                                                "N0003 T11.000 P3.00\r\nEND OF DATA\r\n");
        scripted().push((dir / "open.KV5").string());
        ASSERT_EQ(ImportTextFile(peers, open.string()), TImportResult::Saved);
        ASSERT_TRUE(RecordsLoaded);
        ASSERT_EQ(MeasCount, 3);
        const std::string openBase = MeasFileBase;
        closes = stops = 0;

        const fs::path file = write("empty.txt", c.text);
        scripted().clear();
        scripted().messages.clear();
        EXPECT_EQ(ImportTextFile(peers, file.string()), c.result);
        ASSERT_EQ(scripted().messages.size(), 1u);
        EXPECT_EQ(scripted().messages[0].text, file.string() + " holds no measurements.\r\nNothing was read.");
        EXPECT_FALSE(fs::exists(dir / "empty.KV5"));
        EXPECT_TRUE(timerOn);
        EXPECT_EQ(RecordsLoaded, c.setKept);
        EXPECT_EQ(closes, c.setKept ? 0 : 1);
        EXPECT_EQ(stops, c.setKept ? 0 : 1);
        if (c.setKept) {
            EXPECT_EQ(MeasCount, 3);
            EXPECT_EQ(MeasFileBase, openBase);
            EXPECT_DOUBLE_EQ(MeasRec(2).Press, 3.0);
        }
    }
}

TEST(ChannelDataLine, NumberedFromOne)
{
    const struct {
        const char* line;
        int counter;
        const char* out;
    } cases[] = {
        {"N0042 S 34.1 C 40.2", 1, "N00001 S 34.1 C 40.2"},
        {"CH1 N0042 S34.1", 2, "N00002 S34.1"},
        {"S 34.1 C 40.2", 3, "N00003 34.1 C 40.2"},  // no "N": not cut, the first word renumbered
        {"N0042", 4, "N0042"},                         // no blank: its own number
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberChannelDataLine(c.line, c.counter), c.out) << c.line;
}
