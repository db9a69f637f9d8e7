// Native datasets: the field format, the projection into the terminal
// program's file set (checked with the terminal program's own encoders and
// reader), the side file's check value, and the import road from event 1
// through the open command, event 9 and the side file's load on event 2.
#include "extension/host_bridge.h"
#include "extension/import/native.h"
#include "platform/prompt.h"
#include "seawater_host.h"
#include "support/temp_dir.h"
#include "terminal/data/extension_hook.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/listed_folders.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/seawater.h"
#include "terminal/data/series_table.h"

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <cstring>
#include <sys/resource.h>

using namespace kvdata;

namespace {

namespace fs = std::filesystem;
using convtest::errorOf;
using kvtest::readFileBytes;
using kvtest::writeFileBytes;
using Cells = std::vector<std::string>;

const vyt::Formula kFormula = convtest::terminalFormula;

// Parses `text` as a native table whose source is preset to "in.txt". A false return from parse
// becomes a logic_error, so a test that needs a table fails at once instead of reading an empty
// one.
vyt::Data fieldTable(const std::string& text)
{
    vyt::Data d;
    d.source = "in.txt";
    if (!vytnative::parse(text, d))
        throw std::logic_error("not recognised");
    return d;
}

// Reads a T at `offset` with memcpy, which needs no alignment; the value comes out in native byte
// order. The caller must keep offset + sizeof(T) within `bytes`.
template <typename T>
T at(const std::string& bytes, std::size_t offset)
{
    T v{};
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

// Encodes one record with the terminal program's own encoder. The expected .KV5 bytes therefore
// come from the same code that later reads them.
std::string recordBytes(const TMeasRecord& r)
{
    // The encoder writes through a raw pointer, so the 52-byte buffer must exist before the call.
    std::string b(52, '\0');
    EncodeMeasRecord(r, reinterpret_cast<unsigned char*>(b.data()));
    return b;
}

TEST(NativeCheckValue, Fnv1a)
{
    // The empty input hashes to the 64-bit FNV-1a offset basis; "a" checks one step of the
    // xor-multiply loop.
    EXPECT_EQ(vytnative::fnv1a(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(vytnative::fnv1a("a"), 0xaf63dc4c8601ec8cull);
    // The header is a fixed prefix, the format number 1, then the hash in lowercase hex.
    EXPECT_EQ(vytnative::sideFileHeader("a"), "# VYT native fields 1 af63dc4c8601ec8c");

    // A value whose top bits are zero is written without leading zeros.
    std::string bytes;
    // Tries "x0", "x1", ... until a hash has its top four bits clear, so a zero-padded form would
    // start with '0'. After the loop, `bytes` holds that input.
    for (int i = 0; vytnative::fnv1a(bytes = "x" + std::to_string(i)) >> 60 != 0; ++i) {
    }
    const std::string header = vytnative::sideFileHeader(bytes);
    // Everything after the fixed prefix is the hex value alone.
    const std::string hex = header.substr(std::strlen("# VYT native fields 1 "));
    EXPECT_LT(hex.size(), 16u);
    EXPECT_NE(hex[0], '0');
    EXPECT_EQ(std::stoull(hex, nullptr, 16), vytnative::fnv1a(bytes));
}

TEST(NativeFieldFormat, ReadsFieldsCommentsAndAirPressure)
{
    // The input mixes a UTF-8 byte order mark, a bare CR line end, CRLF, a blank line, a comment
    // after the data and an "End of data" line. It also has upper-case field names that are
    // expected back in the library's spelling (PAR becomes Par, M1_OXR becomes M1_OxR).
    const vyt::Data d = fieldTable(
        "\xEF\xBB\xBF# M1_header: AP999\r"
        "Logger AP1002.5 x AP5\r\n"
        "FIELDS: DATE;TIME;PAR;M1_OXR;M2_PAR;OXR;M1_separator;M1_DATE;M1_TIME\n"
        "\n"
        "2024-05-01;12:00:00.25;1.5;;3;4;-;2024-05-01;11:59:59\n"
        "# late note\n"
        "End of data\n"
        "2024-05-01;12:00:01;;;;;;;\n");
    EXPECT_EQ(d.fields, (Cells{"DATE", "TIME", "Par", "M1_OxR", "M2_Par", "OxR", "M1_separator", "M1_DATE", "M1_TIME"}));
    // Both '#' lines and the free logger line are kept as comments. "End of data" is neither a
    // comment nor a row: the count below is the data row plus the row after it.
    EXPECT_EQ(d.comments, (Cells{"# M1_header: AP999", "Logger AP1002.5 x AP5", "# late note"}));
    ASSERT_EQ(d.rowCount(), 2u);
    EXPECT_EQ(d.text(0, 2), "1.5");
    // The pressure comes from the logger line, where AP1002.5 precedes AP5. The AP999 on the
    // M1_header line is not used.
    EXPECT_EQ(d.airPressure, 1002.5);
    EXPECT_EQ(d.source, "in.txt");
    // Seconds from 1900-01-01: 124 years of 365 days plus 30 leap days plus 121 days to May 1
    // gives 45411 days. Multiplied by 86400, plus 43200 for noon and 0.25, this is 3923553600.25.
    EXPECT_DOUBLE_EQ(vytnative::timestamp(d, 0), 3923553600.25);
    // The first listed field with a value wins. M1_OxR is empty in row 0, so OxR gives 4 before
    // Par is tried.
    EXPECT_DOUBLE_EQ(vytnative::value(d, 0, {"M1_OxR", "OxR", "Par"}), 4);
    // Row 1 has only DATE and TIME filled, so every listed field is empty and the missing marker
    // -999 comes back.
    EXPECT_EQ(vytnative::value(d, 1, {"OxR", "Par"}), -999);

    // Without a FIELDS line the logger-text reader decides.
    vyt::Data logger;
    // Without a FIELDS line, the instrument-text reader handles the file and yields one row.
    EXPECT_TRUE(vytnative::parse("RTA370\n2021-05-03 12:00:00 N1 T10.2 AP1000\n", logger));
    EXPECT_EQ(logger.rowCount(), 1u);
    vyt::Data untouched;
    untouched.source = "keep";
    // A text neither reader accepts returns false and leaves the Data as it was, source included.
    EXPECT_FALSE(vytnative::parse("N1 C35.1\nN2 C35.2\n", untouched));
    EXPECT_TRUE(untouched.fields.empty());
    EXPECT_EQ(untouched.source, "keep");
}

TEST(NativeFieldFormat, RefusesWithItsMessages)
{
    // fields100 holds DATE, TIME and F2..F99, which is 100 names. row100 has 100 cells, and
    // fields101 adds a 101st name.
    std::string fields101 = "FIELDS: DATE;TIME", fields100 = "FIELDS: DATE;TIME", row100 = "2024-05-01;12:00:00";
    for (int i = 2; i < 100; ++i) {
        fields100 += ";F" + std::to_string(i);
        row100 += ";1";
    }
    fields101 = fields100 + ";G";
    // 200000 rows sit exactly at the accepted limit; the case after it adds one row and is
    // refused.
    std::string rows200k = "FIELDS: DATE;TIME\n";
    for (int i = 0; i < 200000; ++i)
        rows200k += "2024-05-01;12:00:00\n";

    struct Case {
        std::string text;
        // The message errorOf must return, or nullptr where parse must not throw.
        const char* error;  // nullptr: read
    } cases[] = {
        {fields100 + "\n" + row100 + "\n", nullptr},
        {fields101 + "\n" + row100 + ";1\n", "Too many fields"},
        {rows200k, nullptr},
        {rows200k + "2024-05-01;12:00:00\n", "Too many measurements"},
        {"FIELDS: DATE;TIME\nFIELDS: DATE;TIME\n", "Multiple FIELDS sections are not supported"},
        {"FIELDS: DATE;TIME;T;T\n", "Duplicate/empty field: T"},
        {"FIELDS: DATE;TIME;PAR;Par\n", "Duplicate/empty field: Par"},
        {"FIELDS: DATE;TIME;;T\n", "Duplicate/empty field: "},
        {"FIELDS: DATE;T\n", "Master DATE and TIME fields are required"},
        {"FIELDS: DATE;TIME;T\n2024-05-01;12:00:00\n", "Measurement has a different number of columns than FIELDS"},
        {"FIELDS: DATE;TIME;M1_separator\n2024-05-01;12:00:00;x\n", "Invalid file separator"},
        {"FIELDS: DATE;TIME;T\n2024-05-01;12:00:00;1,5\n", "Invalid numeric value: 1,5"},
        {"FIELDS: DATE;TIME;M1_DATE\n2024-05-01;12:00:00;1.5.2024\n", "Invalid DATE/TIME: 1.5.2024"},
        {"FIELDS: DATE;TIME\n2024-02-30;12:00:00\n", "Invalid calendar date/time: 2024-02-30 12:00:00"},
        {"# only\nFIELDS: DATE;TIME\n# note\n", "No measurements found"},
        {std::string(20971521, ' '), "File exceeds the 20 MB limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 50));
        vyt::Data d;
        // errorOf yields "(no error)" when the call returns normally, so the accepted cases
        // compare against that.
        EXPECT_EQ(errorOf([&] { vytnative::parse(c.text, d); }), c.error ? c.error : "(no error)");
    }
}

TEST(NativeProjection, OneRowFieldsFileGivesTheExactFiles)
{
    const std::string text =
        "KV504 Ser No 4711 AP1013.25\r\n"
        "FIELDS: DATE;TIME;S;T;P;Sound_velocity_VYT_m_s\r\n"
        "2024-05-01;12:34:56;35.1;10.5;12.25;1490.5\r\n";
    // project receives both the parsed table and the original text. The text goes unchanged into
    // the side file.
    const vytnative::Files f = vytnative::project(fieldTable(text), text, kFormula);

    TMeasFileHeader h = NewMeasFileHeader();
    h.FileType = 12;
    h.InstrumentNo = 4711;
    // Only the fields given set bits here; conductivity's bit stays clear because the file has no
    // C.
    h.SensorMask = 0x1 | 0x4 | 0x8 | 0x10;  // S, T, D, sound velocity
    h.ProbeModel = 5;
    h.HeaderFlags = 1;
    h.OrigFileType = 12;
    std::string kv5(52, '\0');
    EncodeMeasHeader(h, reinterpret_cast<unsigned char*>(kv5.data()));
    TMeasRecord r = EmptyMeasRecord();
    r.Year = 24, r.Month = 5, r.Day = 1, r.Hour = 12, r.Min = 34, r.Sec = 56;
    r.Interval = 0, r.MeasNo = 1;
    // Conductivity is not in the file and stays -999. The two-digit year 24 stands for 2024.
    r.Sal = 35.1, r.Cond = -999, r.Temp = 10.5, r.Press = 12.25, r.SoundVel = 1490.5;
    kv5 += recordBytes(r);
    // One 52-byte header plus one 52-byte record.
    ASSERT_EQ(kv5.size(), 104u);
    EXPECT_EQ(f.kv5, kv5);

    TRefRecord ref{};
    ref.FirstRec = 1, ref.MeasNo = 1;
    ref.Year = 24, ref.Month = 5, ref.Day = 1, ref.Hour = 12, ref.Min = 34, ref.Sec = 56;
    ref.Interval = 1;
    // AP1013.25 from the comment line is stored as 760.0, the same standard atmosphere in mmHg.
    ref.AirPress = 760.0f;
    ref.StartLat = ref.StartLon = ref.EndLat = ref.EndLon = -999;
    ref.Integration = -2, ref.TimeZone = 0;
    ref.SeriesSal = 35.0, ref.ChartDatum = 0;
    // The reference record is compared as its raw 72 bytes, so TRefRecord's layout has to match
    // the .RF2 record byte for byte.
    EXPECT_EQ(f.rf2, std::string(reinterpret_cast<const char*>(&ref), 72));

    // The side file is the check header over the exact .KV5 bytes, CRLF, then the source text
    // unchanged.
    EXPECT_EQ(f.kf5, vytnative::sideFileHeader(kv5) + "\r\n" + text);
    EXPECT_TRUE(f.ox2.empty());
    EXPECT_TRUE(f.op2.empty());
}

TEST(NativeProjection, RecordValuesMaskAndChannels)
{
    struct Case {
        const char* name;
        std::string text;
        std::int32_t mask;
        double sal, cond, temp, press, sv;
        bool ox2, op2;
    };
    // Argument order here is pressure, conductivity, temperature: C=40, T=12, P=20 in the rows
    // below.
    const double s = Salinity(20, 40, 12);
    // With the ITS-90 marker the equations get 12 × 1.00024, the T68 value. The record still
    // stores 12.
    const double s90 = Salinity(20, 40, 12 * 1.00024);
    const Case cases[] = {
        {"Fahrenheit only", "FIELDS: DATE;TIME;T_degF\n2024-05-01;12:00:00;50\n", 0x4, -999, -999, 10, -999, -999,
         false, false},
        {"salinity and sound velocity derived", "FIELDS: DATE;TIME;C;T;P\n2024-05-01;12:00:00;40;12;20\n", 0x1F, s, 40,
         12, 20, SoundVelocity(20, 12, s), false, false},
        {"ITS-90 input: the equations get T68",
         "# VYT conversion methods 1.4.7; temperature input=ITS-90\nFIELDS: DATE;TIME;C;T;P\n2024-05-01;12:00:00;40;12;20\n",
         0x1F, s90, 40, 12, 20, SoundVelocity(20, 12 * 1.00024, s90), false, false},
        {"C-derived salinity chosen",
         "# Salinity input=selected C-derived\nFIELDS: DATE;TIME;S;S_from_C;T;P;Sound_velocity_NPL_m_s;Sound_velocity_VYT_m_s\n"
         "2024-05-01;12:00:00;30;31;5;2;1450;1460\n",
         0x1D, 31, -999, 5, 2, 1450, false, false},
        {"salinity field with T and P: sound velocity derivable",
         "FIELDS: DATE;TIME;Salinity_VYT;T;P\n2024-05-01;12:00:00;34;5;2\n", 0x1D, 34, -999, 5, 2,
         SoundVelocity(2, 5, 34), false, false},
        {"oxygen only", "FIELDS: DATE;TIME;OX\n2024-05-01;12:00:00;95.5\n", 0x20, -999, -999, -999, -999, -999, true,
         false},
        {"optional channel 1", "FIELDS: DATE;TIME;OF;P\n2024-05-01;12:00:00;1.25;3\n", 0x108, -999, -999, -999, 3, -999,
         false, true},
        {"optional channel 2", "FIELDS: DATE;TIME;OT\n2024-05-01;12:00:00;\n", 0x200, -999, -999, -999, -999, -999,
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const vytnative::Files f = vytnative::project(fieldTable(c.text), c.text, kFormula);
        const TMeasFileHeader h = DecodeMeasHeader(reinterpret_cast<const unsigned char*>(f.kv5.data()));
        EXPECT_EQ(+h.SensorMask, c.mask);  // packed fields are copied out
        const TMeasRecord r = DecodeMeasRecord(reinterpret_cast<const unsigned char*>(f.kv5.data() + 52));
        EXPECT_DOUBLE_EQ(+r.Sal, c.sal);
        EXPECT_DOUBLE_EQ(+r.Cond, c.cond);
        EXPECT_DOUBLE_EQ(+r.Temp, c.temp);
        EXPECT_DOUBLE_EQ(+r.Press, c.press);
        EXPECT_DOUBLE_EQ(+r.SoundVel, c.sv);
        EXPECT_EQ(f.ox2.size(), c.ox2 ? 4u : 0u);
        EXPECT_EQ(f.op2.size(), c.op2 ? 8u : 0u);
    }
    // The second row's empty OX cell must still give a 4-byte slot.
    const std::string ox = "FIELDS: DATE;TIME;OX\n2024-05-01;12:00:00;95.5\n2024-05-01;12:00:01;\n";
    const vytnative::Files f = vytnative::project(fieldTable(ox), ox, kFormula);
    EXPECT_EQ(at<float>(f.ox2, 0), 95.5f);
    // An empty cell is written as -999.0f at its row's offset.
    EXPECT_EQ(at<float>(f.ox2, 4), -999.0f);
    const std::string op = "FIELDS: DATE;TIME;OF;OT\n2024-05-01;12:00:00;1.25;\n";
    const vytnative::Files g = vytnative::project(fieldTable(op), op, kFormula);
    EXPECT_EQ(at<float>(g.op2, 0), 1.25f);
    // OT is empty in the only row, so the second float of that row is -999.
    EXPECT_EQ(at<float>(g.op2, 4), -999.0f);
}

TEST(NativeProjection, InstrumentNumberAndYears)
{
    struct Serial {
        std::string comments;
        std::int32_t number;
    } serials[] = {
        {"Ser No 12\n", 12},
        {"# M1_header: Ser No 5\nSer No 7\n", 7},
        {"Ser No 0\nSer:33\n", 33},
        {"Ser No 0\nSer No 8\n", 0},
        {"Ser No 3 Ser No 4\nSer No 9\n", 3},
        {"Ser:x Ser:6\n", 6},
        {"Ser No 2147483647\n", 2147483647},
        {"Ser No 4294967297\nSer:9\n", 9},
        {"Ser No 99999999999999999999\n", 0},
        {"Serial 5\n", 0},
    };
    for (const auto& c : serials) {
        SCOPED_TRACE(c.comments);
        const std::string text = c.comments + "FIELDS: DATE;TIME\n2024-05-01;12:00:00\n";
        const vytnative::Files f = vytnative::project(fieldTable(text), text, kFormula);
        // The instrument number is the int32 at byte 2 of the .KV5 header.
        EXPECT_EQ(at<std::int32_t>(f.kv5, 2), c.number);
    }

    for (const auto& [date, ok] : std::vector<std::pair<std::string, bool>>{
             {"1980-12-31", false}, {"1981-01-01", true}, {"2079-12-31", true}, {"2080-01-01", false}}) {
        const std::string text = "FIELDS: DATE;TIME\n2024-05-01;12:00:00\n" + date + ";23:59:59\n";
        EXPECT_EQ(errorOf([&] { vytnative::project(fieldTable(text), text, kFormula); }),
                  ok ? "(no error)" : "Native KV5 requires years 1981 through 2079")
            << date;
    }
    EXPECT_EQ(errorOf([] {
                  const std::string text = "FIELDS: DATE;TIME;C;T;P\n2024-05-01;12:00:00;40;12;20\n";
                  // A default Formula cannot derive salinity from C, T and P, so projection throws
                  // instead of writing a set without it.
                  vytnative::project(fieldTable(text), text, vyt::Formula());
              }),
              "The terminal program's seawater routines are not available");
}

// ---- the import road ------------------------------------------------------------

// The terminal program's side: its file-open command takes the path from
// event 9 instead of a dialog and reads the set, which raises event 2.
struct Terminal {
    // Set from event 9 through setOpenDialogFileName; openCommand reads it back.
    static inline std::string dialogPath;
    // Keeps the last message event 2 raised, so tests can tell a refused side file from a quiet
    // fallback.
    static inline std::string lastError;

    // Copies at most capacity-1 characters plus a terminating NUL and returns the full length, so
    // a caller can detect truncation. A capacity of 0 writes nothing.
    static size_t measFileBase(char* buffer, size_t capacity)
    {
        if (capacity > 0) {
            const size_t n = std::min(capacity - 1, MeasFileBase.size());
            std::memcpy(buffer, MeasFileBase.data(), n);
            buffer[n] = '\0';
        }
        return MeasFileBase.size();
    }
    static void setOpenDialogFileName(VytObject, const char* path) { dialogPath = path; }
    static void openCommand()
    {
        int dialog = 0;
        // Event 9 answering 0 means no path is pending, and the command ends without opening
        // anything.
        if (vytnative::nativeEvent9(reinterpret_cast<intptr_t>(&dialog)) == 0)
            return;
        MeasFileBase = StripFileExt(dialogPath);
        // Reading the set raises event 2 through ExtensionEventHook, which lands in event() below.
        OpenMeasFile();
    }
    // The library's dispatcher: shows the message and answers 0.
    static int32_t event(int32_t code, intptr_t, intptr_t, intptr_t)
    {
        try {
            // Only code 2 is handled. A runtime_error from loading is stored, and 0 is answered as
            // after success.
            if (code == 2)
                return vytnative::loadNative();
        } catch (const std::runtime_error& e) {
            lastError = e.what();
        }
        return 0;
    }
};

class NativeDataset : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Size and version let the library check the table it is handed before it uses the
        // entries.
        services.size = sizeof services;
        services.version = VYT_HOST_SERVICES_VERSION;
        services.formula = convtest::terminalFormula;
        services.measFileBase = &Terminal::measFileBase;
        services.setOpenDialogFileName = &Terminal::setOpenDialogFileName;
        services.openCommand = &Terminal::openCommand;
        // Points the library at this fixture's table. TearDown must clear it, since `services`
        // dies with the fixture.
        vyt::hostSlot() = &services;
        ExtensionEventHook = &Terminal::event;
        Terminal::lastError.clear();
        prompt().clear();
        prompt().messages.clear();
        prompt().lenient = true;
        vytnative::hooks() = {};
        // Records the owner handle event 1 passes on, so the test can check it reached the data
        // window.
        vytnative::hooks().openDataWindow = [this](intptr_t owner) { dataWindowOwner = owner; };
        // Event 11 ends any native state a previous test left behind.
        vytnative::nativeEvent11();
    }
    void TearDown() override
    {
        // Resets the shared globals that point into this fixture or feed later tests, and ends the
        // native state again.
        vyt::hostSlot() = nullptr;
        ExtensionEventHook = nullptr;
        vytnative::hooks() = {};
        vytnative::nativeEvent11();
        prompt().lenient = false;
        MeasFileBase.clear();
    }
    // The dynamic_cast to a reference throws std::bad_cast if the installed prompt is not the
    // scripted one.
    static platform::ScriptedPrompt& prompt() { return dynamic_cast<platform::ScriptedPrompt&>(platform::prompt()); }

    // Event 1 on a file of `text`, the save dialog answered with `answer`.
    int32_t importFile(const std::string& text, const std::string& answer)
    {
        writeFileBytes(dir / "cast.txt", text);
        prompt().push(answer);
        // The answer is queued before event 1 because the save dialog takes it during the call.
        // The owner 4242 is checked later against the data window.
        return vytnative::nativeEvent1(4242, (dir / "cast.txt").c_str());
    }

    HostServices services{};
    kvtest::TempDir dir{"native"};
    intptr_t dataWindowOwner = 0;
    // Row 2 has a fractional second, and empty C and OX cells, so its derived cells and oxygen
    // slot must stay empty.
    const std::string text =
        "RTA370 Ser No 77 AP1013.25\r\n"
        "FIELDS: DATE;TIME;C;T;P;OX\r\n"
        "2024-05-01;12:00:00;40;12;20;90\r\n"
        "2024-05-01;12:00:10.5;;12.5;21;\r\n";
};

TEST_F(NativeDataset, ImportWritesTheSetAndTheProgramOpensItWithItsFields)
{
    // A name chosen without the extension gets it, and its companions match.
    ASSERT_EQ(importFile(text, (dir / "Cast 1").string()), 1);
    EXPECT_EQ(Terminal::lastError, "");
    const fs::path kv5 = dir / "Cast 1.KV5";
    // .OX2 exists because the table has OX. No OF/OT field means no .OP2.
    for (const char* ext : {".KV5", ".RF2", ".KF5", ".OX2"})
        EXPECT_TRUE(fs::exists(dir / ("Cast 1" + std::string(ext)))) << ext;
    EXPECT_FALSE(fs::exists(dir / "Cast 1.OP2"));
    EXPECT_EQ(prompt().asked, (Cells{"Import CSV/TXT - Save native dataset"}));
    EXPECT_EQ(readFileBytes(dir / "Cast 1.KF5"), vytnative::sideFileHeader(readFileBytes(kv5)) + "\r\n" + text);

    // The terminal program read the set itself ...
    EXPECT_TRUE(RecordsLoaded);
    ASSERT_EQ(MeasCount, 2);
    EXPECT_EQ(+MeasHeader.InstrumentNo, 77);
    EXPECT_DOUBLE_EQ(+MeasRec(0).Sal, Salinity(20, 40, 12));
    // The record keeps whole seconds, so 12:00:10.5 is stored as 10.
    EXPECT_EQ(+MeasRec(1).Sec, 10);
    EXPECT_FLOAT_EQ(+RefTable[1].AirPress, 760.0f);
    EXPECT_TRUE(prompt().messages.empty());

    // ... while the library holds the complete table with the fields computed on load.
    const vytnative::State& s = vytnative::state();
    ASSERT_TRUE(s.active);
    EXPECT_EQ(s.path, (dir / "Cast 1").string() + ".KV5");
    EXPECT_EQ(s.pendingOpen, "");
    EXPECT_EQ(dataWindowOwner, 4242);
    // S_from_C, sound velocity and density anomaly are added on load for a raw table; a converted
    // table keeps its fields (see the test below).
    EXPECT_EQ(s.data.fields, (Cells{"DATE", "TIME", "C", "T", "P", "OX", "S_from_C", "Sound_velocity_VYT_m_s",
                                    "Density_anomaly_VYT_kg_m3"}));
    const double sal = Salinity(20, 40, 12);
    EXPECT_EQ(s.data.text(0, 6), vyt::fmt(sal));
    EXPECT_EQ(s.data.text(0, 7), vyt::fmt(SoundVelocity(20, 12, sal)));
    EXPECT_EQ(s.data.text(0, 8), vyt::fmt(Sigma80(20, 12, sal)));
    // C is empty in row 1, so every derived cell is empty too.
    EXPECT_EQ(tabletest::row(s.data, 1), (Cells{"2024-05-01", "12:00:10.5", "", "12.5", "21", "", "", "", ""}));

    double seconds = -1, day = -1;
    // Seconds since row 0 keep the fraction the .KV5 record dropped: 10.5.
    EXPECT_EQ(vytnative::nativeEvent12(1, &seconds), 1);
    EXPECT_DOUBLE_EQ(seconds, 10.5);
    EXPECT_EQ(vytnative::nativeEvent13(0, &day), 1);
    // The day value is the stamp in days plus 2.
    EXPECT_DOUBLE_EQ(day, (vyt::stamp("2024-05-01", "12:00:00")) / 86400.0 + 2);
    // Row 2 does not exist, so 0 is returned and the output keeps its earlier value.
    EXPECT_EQ(vytnative::nativeEvent12(2, &seconds), 0);
    EXPECT_DOUBLE_EQ(seconds, 10.5);

    // Reading the set again rebuilds the state; closing it ends it.
    EXPECT_TRUE(OpenMeasFile());
    EXPECT_TRUE(vytnative::state().active);
    EXPECT_EQ(vytnative::nativeEvent11(), 0);
    EXPECT_FALSE(vytnative::state().active);
    EXPECT_EQ(vytnative::nativeEvent12(0, &seconds), 0);

    // A changed .KV5 is refused and the set opens as an ordinary one.
    std::string bytes = readFileBytes(kv5);
    // Byte 60 lies inside the first record (52 + 8). Flipping one bit there changes the hash the
    // side file's header holds.
    bytes[60] ^= 1;
    fs::remove(kv5);
    writeFileBytes(kv5, bytes);
    // The open still succeeds; only the native table is refused, and its message reaches lastError
    // through event 2.
    EXPECT_TRUE(OpenMeasFile());
    EXPECT_EQ(Terminal::lastError,
              "The KV5 and KF5 files do not match. Import the source again to restore the complete dataset.");
    EXPECT_FALSE(vytnative::state().active);
    EXPECT_EQ(vytnative::state().data.rowCount(), 0u);

    // Without its side file it is an ordinary set, without a message.
    Terminal::lastError.clear();
    // With the side file gone, event 2 finds nothing to load and raises no message.
    fs::remove(dir / "Cast 1.KF5");
    EXPECT_TRUE(OpenMeasFile());
    EXPECT_EQ(Terminal::lastError, "");
    EXPECT_FALSE(vytnative::state().active);
}

// A temperature far beyond any water's gives no density (no number); that
// cell stays empty and the set opens, its other values as read.
TEST_F(NativeDataset, AValueThatGivesNoDensityLeavesItEmpty)
{
    // A temperature of 1 followed by 150 zeros, about 1e150.
    const std::string hot = "FIELDS: DATE;TIME;S;T;P\r\n"
                            "2024-05-01;12:00:00;35;1" + std::string(150, '0') + ";20\r\n"
                            "2024-05-01;12:00:01;35;12;20\r\n";
    ASSERT_EQ(importFile(hot, (dir / "hot").string()), 1);
    EXPECT_EQ(Terminal::lastError, "");
    const vytnative::State& s = vytnative::state();
    ASSERT_TRUE(s.active);
    ASSERT_EQ(s.data.fields.back(), "Density_anomaly_VYT_kg_m3");
    const std::size_t density = s.data.fields.size() - 1;
    // The density comes out as no number for that row, so its cell is left empty while the row
    // itself is kept.
    EXPECT_EQ(s.data.text(0, density), "");
    EXPECT_EQ(s.data.text(1, density), vyt::fmt(Sigma80(20, 12, 35)));
}

TEST_F(NativeDataset, ConvertedTablesKeepTheirOwnFieldsAndCountsMustAgree)
{
    const std::string converted =
        "# VYT conversion methods 1.4.7\nFIELDS: DATE;TIME;C;T;P\n2024-05-01;12:00:00;40;12;20\n";
    // The name keeps its lower-case ".kv5" as typed, while the side file is written as ".KF5".
    ASSERT_EQ(importFile(converted, (dir / "conv.kv5").string()), 1);
    EXPECT_TRUE(fs::exists(dir / "conv.kv5"));
    EXPECT_TRUE(fs::exists(dir / "conv.KF5"));
    ASSERT_TRUE(vytnative::state().active);
    EXPECT_EQ(vytnative::state().data.fields, (Cells{"DATE", "TIME", "C", "T", "P"}));

    // A side file that matches a .KV5 with a record too many.
    std::string kv5 = readFileBytes(dir / "conv.kv5");
    // Appends a copy of the first record, so the .KV5 holds 2 records against the table's 1 row.
    kv5 += kv5.substr(52, 52);
    fs::remove(dir / "conv.kv5");
    writeFileBytes(dir / "conv.kv5", kv5);
    fs::remove(dir / "conv.KF5");
    // The header is rebuilt over the changed .KV5, so the check value passes and only the row
    // count can fail.
    writeFileBytes(dir / "conv.KF5", vytnative::sideFileHeader(kv5) + "\r\n" + converted);
    EXPECT_EQ(errorOf([&] { vytnative::loadNativeSet((dir / "conv").string(), kFormula); }), "Native row count mismatch");
    EXPECT_FALSE(vytnative::state().active);
    fs::remove(dir / "conv.KF5");
    // A side file whose body has no FIELDS line cannot be parsed as a table.
    writeFileBytes(dir / "conv.KF5", vytnative::sideFileHeader(kv5) + "\r\nno fields here\n");
    EXPECT_EQ(errorOf([&] { vytnative::loadNativeSet((dir / "conv").string(), kFormula); }),
              "Invalid native extra-field file");
}

// In a long run (the folder export) the terminal program reads the folder
// once and the library asks it for the side file instead of reading the
// folder for every set: the side file is found in any letter case of its
// extension all the same, not once it has gone, and again once the run has
// written it anew.
TEST_F(NativeDataset, TheSideFileIsFoundFromTheProgramsFolderListing)
{
    // Lets the library ask the program for its folder listing, matched without regard to letter
    // case.
    services.listedNames = &TakeListedCaselessNames;
    ASSERT_EQ(importFile(text, (dir / "cast9.KV5").string()), 1);
    // The mixed-case extension tests that the side file is found regardless of case.
    fs::rename(dir / "cast9.KF5", dir / "cast9.kF5");
    const std::string side = readFileBytes(dir / "cast9.kF5");
    // OpenMeasFile reads whatever base MeasFileBase names.
    MeasFileBase = (dir / "cast9").string();
    const auto read = [&] {
        Terminal::lastError.clear();
        EXPECT_TRUE(OpenMeasFile());
        EXPECT_EQ(Terminal::lastError, "");
        return vytnative::state().active;
    };
    EXPECT_TRUE(read());  // no listing: the library reads the folder
    {
        // While this object lives, the program holds a listing of `dir` and the library takes
        // names from it.
        const TListedFolders listed({dir.str()});
        EXPECT_TRUE(read());
        fs::remove(dir / "cast9.kF5");
        EXPECT_FALSE(read());
        // Written through the program's own writer, in yet another case, so the run's listing
        // learns of it again.
        ASSERT_TRUE(WriteFileSafely((dir / "cast9.Kf5").string(), side.data(), side.size()));
        EXPECT_TRUE(read());
        EXPECT_EQ(vytnative::state().data.rowCount(), 2u);
    }
    // A listing of another folder leaves the library to read this one.
    const kvtest::TempDir other{"native-other"};
    const TListedFolders listed({other.str()});
    EXPECT_TRUE(read());
}

TEST_F(NativeDataset, RefusedCancelledAndFailedImportsLeaveNothing)
{
    const auto entries = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path()))
            names.insert(e.path().filename().string());
        return names;
    };

    // A companion of the name exists, in another letter case.
    writeFileBytes(dir / "old.rf2", "x");
    EXPECT_EQ(errorOf([&] { importFile(text, (dir / "old.KV5").string()); }),
              "This dataset name already exists. Choose a new name to keep existing files.");
    EXPECT_EQ(entries(), (std::set<std::string>{"cast.txt", "old.rf2"}));

    // Cancelling the save dialog still answers 1: the program's own import does not run.
    EXPECT_EQ(importFile(text, "cancel"), 1);
    EXPECT_EQ(entries(), (std::set<std::string>{"cast.txt", "old.rf2"}));

    // A file the library does not recognise goes to the program's own import.
    EXPECT_EQ(importFile("N1 C35.1\n", "unused"), 0);
    // The queued "unused" answer was never taken, because event 1 returned before its dialog.
    prompt().clear();

    // A short write removes every file written so far.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 160;  // the .KV5 (156 bytes) and .RF2 fit, the side file does not
    writeFileBytes(dir / "cast.txt", text);
    prompt().push((dir / "short.KV5").string());
    // The limit is set only after cast.txt and the answer are in place, and it is restored right
    // after event 1, so only the set's own writes meet it.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string error = errorOf([&] { vytnative::nativeEvent1(1, (dir / "cast.txt").c_str()); });
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(error, "Cannot write complete native dataset");
    // Every file the failed import had written is removed again; only the files from before
    // remain.
    EXPECT_EQ(entries(), (std::set<std::string>{"cast.txt", "old.rf2"}));

    prompt().push((dir / "missing folder" / "x.KV5").string());
    EXPECT_EQ(errorOf([&] { vytnative::nativeEvent1(1, (dir / "cast.txt").c_str()); }), "Cannot create native dataset");
    // After a failed create, no path is left pending, so event 9 answers 0 and a later open
    // command opens nothing.
    EXPECT_EQ(vytnative::state().pendingOpen, "");
    EXPECT_EQ(vytnative::nativeEvent9(0), 0);
}

} // namespace
