// The typed header of a live log and the burst files: what the user may type,
// the burst capture's file, and a burst file read into a measurement set whose
// pressures are the unit factors applied to the file's values.
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/lines.h"
#include "terminal/comm/burst_file.h"
#include "terminal/comm/download_harness.h"
#include "terminal/data/helpers.h"

using namespace kvdata;
using namespace kvcomm;

using namespace dltest;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// Each test starts from a log-mode session whose typed fields all pass the header checks, so a
// test can change one field and see only that field's outcome.
class LogHeader : public DownloadTest {
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        scripted().lenient = true;  // error boxes are only recorded
        s.LogMode = true;
        s.FormShow();
        // The raw log is created in this folder; AcceptedHeaderStartsTheRawLog checks the file's
        // parent against dir.path().
        s.DataFolder = dir.str();
        s.Edit1 = "1234";
        // The code as it reads back (with the model's number), so no question comes.
        s.EditInstr = SensorMaskText(SensorTextToMask("SCTD"), ProbeModelFromText("SCTD"));
        // The date is YY-MM-DD, the time HH-MM-SS and the interval "### min/sec", as the messages
        // in EachFieldIsCheckedWithItsMessage state.
        s.Edit4 = "12-03-31";
        s.Edit5 = "10-20-30";
        s.Edit3 = "10 s";
    }
    void TearDown() override
    {
        // The form is closed before the base fixture's teardown, the reverse of SetUp's order.
        s.FormClose();
        DownloadTest::TearDown();
    }
    // Declared before s, so the folder is built before the session and removed after it.
    kvtest::TempDir dir{"loghdr"};
    TDownloadSession s;
};

// What a burst file holds after its first line, from its text.
TBurstData burstText(const std::string& text) { return ReadBurstLines(platform::splitLines(text), LocalNow()); }

// The records of a set's .KV5 file: pressure (offset 36) and time of each.
struct KvRecord {
    // The 8 bytes are copied raw, so they are read as a double in host byte order.
    double press;
    // Taken from the byte at offset 5 of each record.
    int sec;
};
// The first 52 bytes are not read as a record, and a trailing partial record is dropped. For
// example, a 160-byte file gives records at 52 and 104, and stops because 156 + 52 > 160.
std::vector<KvRecord> kv5Records(const fs::path& file)
{
    const std::string b = kvtest::readFileBytes(file);
    std::vector<KvRecord> out;
    for (std::size_t at = 52; at + 52 <= b.size(); at += 52) {
        KvRecord r{};
        // memcpy avoids a misaligned double read at an arbitrary byte offset.
        std::memcpy(&r.press, b.data() + at + 36, 8);
        // The unsigned char cast keeps byte values from 128 to 255 from turning negative.
        r.sec = static_cast<unsigned char>(b[at + 5]);
        out.push_back(r);
    }
    return out;
}

} // namespace

// In these cases a bare number, a unit with no digits, an empty text and an overlarge result are
// refused. A unit starting with m or M multiplies by 60 ("5 min" gives 300), any other suffix
// counts as seconds ("10x" gives 10), and spaces around the parts are allowed.
TEST(TypedInterval, UnitsAndRefusals)
{
    const struct {
        const char* text;
        int seconds;  // -1 refused
    } cases[] = {
        {"10", -1}, {"10 s", 10}, {"10x", 10}, {"10sec", 10}, {"5 min", 300}, {"5M", 300},
        {"  7  m", 420}, {"s", -1}, {"", -1}, {"99999 min", -1},  // more than a series can hold
    };
    for (const auto& c : cases) {
        // A refusal is mapped to -1 in the check, so whatever v holds after a failed parse does
        // not matter.
        int v = -1;
        const bool ok = ParseTypedInterval(c.text, v);
        EXPECT_EQ(ok ? v : -1, c.seconds) << '"' << c.text << '"';
    }
}

// A bad date, whether in form ("12-1-31") or in the calendar ("12-02-30"), a 24th hour and a
// colon-separated time each fail their own field. Each case must return that field for focus, show
// its message and leave the line waiting for the header.
TEST_F(LogHeader, EachFieldIsCheckedWithItsMessage)
{
    const struct {
        // A member pointer lets one table aim at any of the session's string fields.
        std::string TDownloadSession::* field;
        const char* value;
        TypedField focus;
        const char* message;
    } cases[] = {
        {&TDownloadSession::Edit1, "12a", TypedField::InstrumentNo, "Error in instrument number field"},
        {&TDownloadSession::EditInstr, "xyz", TypedField::SensorCode, "Set instrument type"},
        {&TDownloadSession::Edit4, "12-1-31", TypedField::Date, "Error in date field. Use YY-MM-DD."},
        {&TDownloadSession::Edit4, "12-02-30", TypedField::Date, "Error in date field. Use YY-MM-DD."},
        {&TDownloadSession::Edit5, "24-00-00", TypedField::Time, "Error in time field. Use HH-MM-SS."},
        {&TDownloadSession::Edit5, "10:20", TypedField::Time, "Error in time field. Use HH-MM-SS."},
        {&TDownloadSession::Edit3, "10", TypedField::Interval, "Error in interval field. Use ### min/sec."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The good value is restored after each case, so the next case fails only on its own
        // field.
        const std::string keep = s.*c.field;
        s.*c.field = c.value;
        // Cleared so that wasShown can only match a message from this case.
        scripted().messages.clear();
        EXPECT_EQ(s.OkBtn2Click(), c.focus);
        EXPECT_TRUE(wasShown(c.message));
        EXPECT_EQ(s.LineState, lsWaitHeader);
        s.*c.field = keep;
    }
}

// "5M" is shown as "5MIN" and stored as 300 s, both globally and in the series template. The code
// SCTD gives the mask salinity, conductivity, temperature and depth. The raw log is named
// "kv500logtemp", then the number and the code, then a 14-digit stamp and ".txt", and it holds the
// two header lines.
TEST_F(LogHeader, AcceptedHeaderStartsTheRawLog)
{
    s.Edit3 = "5M";
    ASSERT_EQ(s.OkBtn2Click(), TypedField::None);
    EXPECT_EQ(s.LineState, lsData);
    EXPECT_EQ(s.Caption, "5MIN");
    EXPECT_EQ(SelInterval, 300);
    // Unary plus promotes a narrow field to int, so the value compares and prints as a number.
    EXPECT_EQ(+s.SeriesTemplate.Interval, 300);
    EXPECT_EQ(+MeasHeader.InstrumentNo, 1234);
    EXPECT_EQ(+MeasHeader.SensorMask, smSal | smCond | smTemp | smDepth);
    EXPECT_EQ(s.Page, TDownloadPage::Default);
    const std::string name = fs::path(s.RawLogName).filename().string();
    ASSERT_EQ(fs::path(s.RawLogName).parent_path(), dir.path());
    const std::string head = "kv500logtemp1234" + s.EditInstr;
    EXPECT_EQ(name.rfind(head, 0), 0u) << name;
    EXPECT_EQ(name.size(), head.size() + 14 + 4);  // yyyymmddhhnnss.txt
    EXPECT_EQ(kvtest::readFileBytes(s.RawLogName),
              "DATE 12-03-31 TIME 10-20-30 INTV 5MIN\r\n" + s.EditInstr + " REF NO 1234\r\n");

    // A code that reads back otherwise is asked about; No keeps the page.
    s.FormShow();
    s.Edit1 = "1";
    s.Edit4 = "12-03-31";
    s.Edit5 = "10-20-30";
    s.Edit3 = "7 s";
    s.EditInstr = "DTCS";
    // The question consumes the "no", so OkBtn2Click returns the sensor-code field and no log is
    // started.
    scripted().push("no");
    EXPECT_EQ(s.OkBtn2Click(), TypedField::SensorCode);
    // The question is the last recorded message and is checked only by its start and its closing
    // '?'.
    const std::string q = scripted().messages.back().text;
    EXPECT_EQ(q.rfind("Instrument type: SCTD", 0), 0u) << q;  // the code in bit order
    EXPECT_EQ(q.back(), '?');
    // Answering yes on the second try accepts the header as typed.
    scripted().push("yes");
    EXPECT_EQ(s.OkBtn2Click(), TypedField::None);
    EXPECT_EQ(s.Caption, "7SEC");
}

// "Digi" gives format 1, "PSI" unit 2, and the number after ';' the instrument. An unknown format
// word zeroes the unit too. A bad date falls back to now, and a missing ';' gives instrument 0.
// BurstSecondLine writes 0 for the non-numeric "42x", and BurstCaptureName appends ".burst" even
// when the name already ends with it.
TEST(BurstHeader, FieldsAndFallbacks)
{
    const TDateTime now = EncodeDate(2020, 1, 2);
    TBurstHeader h = ParseBurstHeader("Digi PSI:20121105-134501;77", now);
    EXPECT_EQ(h.Format, 1);
    EXPECT_EQ(h.Unit, 2);
    EXPECT_EQ(h.InstrumentNo, 77);
    EXPECT_DOUBLE_EQ(h.Start, EncodeDate(2012, 11, 5) + EncodeTime(13, 45, 1, 0));
    h = ParseBurstHeader("Other PSI:20121105-134501;5", now);  // unknown format: unit 0 as well
    EXPECT_EQ(h.Format, 0);
    EXPECT_EQ(h.Unit, 0);
    h = ParseBurstHeader("KV500 Decibar:2012x105-134501", now);
    EXPECT_DOUBLE_EQ(h.Start, now);
    EXPECT_EQ(h.InstrumentNo, 0);

    EXPECT_EQ(BurstSecondLine(1, 1, EncodeDate(2012, 11, 5) + EncodeTime(13, 45, 1, 0), "42x"),
              "Digi Bar:20121105-134501;0");
    EXPECT_EQ(BurstCaptureName("/d/cast.burst"), "/d/cast.burst.burst");
}

// KV500 data lines are "P" with a value and an optional space, and other letters are skipped. Digi
// lines are "*NNNN value", where an unreadable value gives 0.0 and "P" lines are ignored. For PSI,
// 12.5 x 0.6893 = 8.61625 and 14.5 x 0.6893 = 9.99485; for Bar, 1.5 x 10 = 15.
TEST_F(DownloadTest, BurstFileOfEachFormatAndUnitBecomesASet)
{
    // Expected pressures: value x factor (Decibar 1, Bar 10, PSI 0.6893).
    const struct {
        const char* header;
        std::string lines;
        std::vector<double> dbar;
    } cases[] = {
        {"KV500 Decibar:20121105-134500;12", "P 12.5\r\nT 3.0\r\nP1.25\r\n", {12.5, 1.25}},
        {"KV500 PSI:20121105-134500;12", "P 12.5\r\n", {8.61625}},  // the file's unit holds
        {"Digi Decibar:20121105-134500;3", "*0001 14.5\r\n*0002 bad\r\n", {14.5, 0.0}},
        {"Digi Bar:20121105-134500;3", "*0001 1.5\r\n", {15.0}},
        {"Digi PSI:20121105-134500;3", "*0001 14.5\r\n*0002 29\r\nP 1\r\n", {9.99485, 19.9897}},
        // The names in any case.
        {"digi psi:20121105-134500;3", "*0001 14.5\r\n", {9.99485}},
        {"DIGI bar:20121105-134500;3", "*0001 1.5\r\n", {15.0}},
        {"kv500 PSI:20121105-134500;12", "P 12.5\r\n", {8.61625}},
        // A line holding a NUL byte is damaged, no data line of either format.
        {"KV500 Decibar:20121105-134500;12", "P 1.50\r\nP 1.\0" "75\r\nP\0 2.5\r\nP 2.00\r\n"s, {1.5, 2.0}},
        {"Digi Decibar:20121105-134500;3", "*0001 14.5\r\n*0002 1\0" "5.5\r\n*0003 16.5\r\n"s, {14.5, 16.5}},
    };
    kvtest::TempDir dir("burst");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        // Globals such as MeasHeader and RefCount carry over between imports, so each case resets
        // them and uses a new session and set name (b1.KV5, b2.KV5, ...).
        resetProgramState();
        TDownloadSession s;
        const fs::path set = dir / ("b" + std::to_string(++n) + ".KV5");
        // The scripted answer is the set file name that the import asks for.
        scripted().push(set.string());
        ASSERT_TRUE(s.ImportBurstFile(burstText(std::string(c.header) + "\r\n" + c.lines)));
        const auto recs = kv5Records(set);
        ASSERT_EQ(recs.size(), c.dbar.size());
        for (std::size_t i = 0; i < recs.size(); ++i)
            EXPECT_NEAR(recs[i].press, c.dbar[i], 1e-9);
        // A burst set is depth only, in one series, with a .RF2 table beside the .KV5.
        EXPECT_EQ(+MeasHeader.SensorMask, +smDepth);
        EXPECT_EQ(RefCount, 1);
        EXPECT_TRUE(fs::exists(dir / ("b" + std::to_string(n) + ".RF2")));
    }
}

// The start is 13:45:59.0. Record 5 falls at 59.0 + 5 x 0.2 = 60.0, which is 13:46:00, and record
// 10 at 61.0, which is 13:46:01, hence Min 46. Year 12 is the two-digit 2012, and MeasNo counts
// from 1.
TEST_F(DownloadTest, BurstRecordsAreAFifthOfASecondApart)
{
    kvtest::TempDir dir("burst");
    std::string text = "KV500 Decibar:20121105-134559;1\r\n";
    for (int i = 0; i < 11; ++i)
        text += "P" + std::to_string(i) + "\r\n";
    TDownloadSession s;
    scripted().push((dir / "t.KV5").string());
    ASSERT_TRUE(s.ImportBurstFile(burstText(text)));
    ASSERT_EQ(MeasCount, 11);
    // 13:45:59.0 + i x 0.2 s: whole seconds 59 x5, 0 x5, 1.
    const int secs[] = {59, 59, 59, 59, 59, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(+MeasRec(i).Sec, secs[i]) << i;
        EXPECT_EQ(MeasRec(i).MeasNo, i + 1);
    }
    EXPECT_EQ(+MeasRec(10).Min, 46);
    EXPECT_EQ(+MeasRec(0).Year, 12);
}

TEST_F(DownloadTest, BurstWithoutDataOrNameIsNotSaved)
{
    kvtest::TempDir dir("burst");
    scripted().lenient = true;
    TDownloadSession s;
    // The only non-header line matches neither data format, so there is no data to save.
    EXPECT_FALSE(s.ImportBurstFile(burstText("Digi PSI:20121105-134500;3\r\nhello\r\n")));
    EXPECT_TRUE(wasShown("No data read from instrument."));
    scripted().push("cancel");
    // One good line, but "cancel" at the name question stops the import, and the folder stays
    // empty in both cases.
    EXPECT_FALSE(s.ImportBurstFile(burstText("Digi PSI:20121105-134500;3\r\n*0001 1\r\n")));
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(DownloadTest, ABurstSetThatCannotBeWrittenLeavesTheEarlierSetWhole)
{
    // An earlier set of the chosen name; the disk fills after the new series
    // table (72 bytes) but before the main file (52 bytes a record, two here).
    kvtest::TempDir dir("burst");
    kvtest::writeFileBytes(dir / "cast.KV5", "the earlier set");
    kvtest::writeFileBytes(dir / "cast.RF2", "its series table");
    kvtest::writeFileBytes(dir / "cast.~RF2", "an older table");
    // This snapshot includes the .~RF2, so the final check covers the backup table as well as the
    // set.
    const auto before = entries(dir.path());

    scripted().lenient = true;
    scripted().push((dir / "cast.KV5").string());
    scripted().push("yes");  // replace the earlier set
    TDownloadSession s;
    bool ok = true;
    {
        // The limit lasts only for the import; the block ends it before the folder is read back.
        FileSizeLimit limit(100);
        ok = s.ImportBurstFile(burstText("KV500 Decibar:20121105-134500;12\r\nP 12.5\r\nP 13.5\r\n"));
    }
    EXPECT_FALSE(ok);
    EXPECT_FALSE(s.Saved);
    // No file was added, removed or changed, so the earlier set and its tables survive the failed
    // replace.
    EXPECT_EQ(changes(before, entries(dir.path())), std::vector<std::string>{});
    bool told = false;
    for (const auto& m : scripted().messages)
        told = told || m.text.rfind("Could not write " + (dir / "cast.KV5").string() + "\r", 0) == 0;
    EXPECT_TRUE(told);
}
