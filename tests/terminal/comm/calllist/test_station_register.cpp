// The station register: the 155-byte entries, the older 51-byte register,
// the version check, atomic saving, the export text, codes and set names.
// Files and expected texts are made by Python from the record layouts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.h"
#include "terminal/comm/calllist/station_register.h"
#include "terminal/data/date_time.h"

using namespace kvdata;
using namespace kvcomm;

using namespace calllist;
namespace fs = std::filesystem;

namespace {

// Runs a Python script by writing it to a temporary file and calling python3 on it; the test fails
// if the script exits with anything but 0, and the failure message shows the whole script.
void python(const std::string& script)
{
    // The process id in the name keeps test processes that run at the same time from sharing one
    // script file.
    const fs::path p = fs::temp_directory_path() / ("kv_reg_" + std::to_string(::getpid()) + ".py");
    std::ofstream(p) << script;
    ASSERT_EQ(std::system(("/usr/bin/python3 " + p.string()).c_str()), 0) << script;
    fs::remove(p);
}

// Python's packing of a length-prefixed text field of `size` bytes.
const char* kPyHelpers = R"(
import struct, sys
def short(text, size):
    b = text.encode('cp1252')
    return bytes([len(b)]) + b + b'\0' * (size - 1 - len(b))
)";

TEST(StationRegister, NewRegisterRoundTripsByteForByte)
{
    kvtest::TempDir dir("reg");
    // A new-layout entry is 1 version byte, a 5-byte code, an int16 next file number, a week-day
    // byte, a uint32 of month days, a 41-byte name and a 101-byte phone, which adds up to 155
    // bytes. The two-byte tail after the second entry is too short to be an entry.
    python(std::string(kPyHelpers) + R"(
rec = b''
rec += bytes([1]) + short('ST01', 5) + struct.pack('<h', 12) + bytes([0x81]) + struct.pack('<I', 0x80000004)
rec += short('Bjørnøya', 41) + short('5551234', 101)
rec2 = bytes([1]) + short('NET1', 5) + struct.pack('<h', -3) + bytes([0x41]) + struct.pack('<I', 1)
rec2 += short('N' * 40, 41) + short('10.0.0.5:4001', 101)
assert len(rec) == 155 and len(rec2) == 155
open(')" + (dir / "KV500REGdb.DBS").string() + R"(', 'wb').write(rec + rec2 + b'xx')
)");
    std::vector<TRegStationRec> st;
    // The folder is passed with its trailing slash; the register's file name is added to it.
    ASSERT_EQ(LoadStations(dir.str() + "/", st), LoadResult::Ok);
    ASSERT_EQ(st.size(), 2u);
    EXPECT_EQ(st[0].Code, "ST01");
    EXPECT_EQ(st[0].NextFileNumber, 12);
    // 0x81 is read as 0x01 and 0x80000004 as 0x4: the top bit of each calendar field is dropped on
    // load.
    EXPECT_EQ(st[0].WeekDays, 0x01) << "bit 7 cleared";
    EXPECT_EQ(st[0].MonthDays, 0x4u) << "bit 31 cleared";
    EXPECT_EQ(st[0].Name, "Bjørnøya");
    EXPECT_EQ(st[0].Phone, "5551234");
    EXPECT_EQ(st[1].NextFileNumber, -3);
    EXPECT_EQ(st[1].Name, std::string(40, 'N'));
    EXPECT_EQ(st[1].Phone, "10.0.0.5:4001");

    // Saved again: the two entries (the stray tail is not an entry), bits as loaded.
    ASSERT_TRUE(SaveStations(dir.str() + "/", st));
    const std::string bytes = kvtest::readFileBytes(dir / "KV500REGdb.DBS");
    // 310 is two entries of 155 bytes; the "xx" tail is not written back.
    ASSERT_EQ(bytes.size(), 310u);
    // Offset 8 is the week-day byte (1 version + 5 code + 2 number bytes), still 0x01 after
    // saving.
    EXPECT_EQ(static_cast<unsigned char>(bytes[8]), 0x01);
    // The second entry starts at 155: version 1, length 4, then "NET1".
    EXPECT_EQ(bytes.substr(155, 6), std::string("\x01\x04NET1", 6));
    std::vector<TRegStationRec> again;
    ASSERT_EQ(LoadStations(dir.str() + "/", again), LoadResult::Ok);
    EXPECT_EQ(again, st);
}

TEST(StationRegister, UnknownVersionLeavesTheRegisterAlone)
{
    kvtest::TempDir dir("reg");
    std::vector<TRegStationRec> st(1);
    st[0].Code = "KEEP";
    // Both 0x02 and 0xFF are version bytes other than 1.
    for (const std::string& first : {std::string("\x02"), std::string("\xFF")}) {
        // The file is a full entry long, so the rejection comes from the version byte and not from
        // the size.
        kvtest::writeFileBytes(dir / "KV500REGdb.DBS", first + std::string(154, '\0'));
        std::string why;
        EXPECT_EQ(LoadStations(dir.str() + "/", st, &why), LoadResult::VersionUnknown);
        EXPECT_EQ(why, VersionUnknownText);
        // On an unknown version the caller's vector is not touched: it still holds the single
        // "KEEP" entry.
        ASSERT_EQ(st.size(), 1u);
        EXPECT_EQ(st[0].Code, "KEEP");
    }
}

TEST(StationRegister, OlderRegisterIsConvertedAndSavedInTheNewLayout)
{
    kvtest::TempDir dir("reg");
    // An older entry is a zero byte, a 21-byte name, a 17-byte phone and a 5-byte code, followed
    // by the same number, week and month fields, 51 bytes in all. The name and phone are filled to
    // their full 20 and 16 characters.
    python(std::string(kPyHelpers) + R"(
def old(name, phone, code, number, week, month):
    r = b'\0' + short(name, 21) + short(phone, 17) + short(code, 5) + struct.pack('<hBI', number, week, month)
    assert len(r) == 51
    return r
data = old('A' * 20, '1' * 16, 'AB12', 7, 0xFF, 0xFFFFFFFF) + old('Ålesund', '', 'ÅLE_', 0, 0, 0)
open(')" + (dir / "KV500REG.DBS").string() + R"(', 'wb').write(data)
)");
    std::vector<TRegStationRec> st;
    ASSERT_EQ(LoadStations(dir.str() + "/", st), LoadResult::Ok);
    ASSERT_EQ(st.size(), 2u);
    EXPECT_EQ(st[0].Name, std::string(20, 'A'));
    EXPECT_EQ(st[0].Phone, std::string(16, '1'));
    EXPECT_EQ(st[0].Code, "AB12");
    EXPECT_EQ(st[0].NextFileNumber, 7);
    // 0xFF becomes 0x7F and 0xFFFFFFFF becomes 0x7FFFFFFF: the same top bits are dropped as in the
    // new layout.
    EXPECT_EQ(st[0].WeekDays, 0x7F);
    EXPECT_EQ(st[0].MonthDays, 0x7FFFFFFFu);
    EXPECT_EQ(st[0].Version, 1);
    EXPECT_EQ(st[1].Name, "Ålesund");
    EXPECT_EQ(st[1].Code, "ÅLE_");
    EXPECT_FALSE(fs::exists(dir / "KV500REGdb.DBS")) << "converted in memory only";

    ASSERT_TRUE(SaveStations(dir.str() + "/", st));
    // Checks the new layout at its offsets: 0 is the version, 1..5 the code, 6..12 the packed
    // number, week and month, 13..53 the name and 54..154 the phone.
    python(std::string(kPyHelpers) + R"(
b = open(')" + (dir / "KV500REGdb.DBS").string() + R"(', 'rb').read()
assert len(b) == 310, len(b)
assert b[0] == 1 and b[1:6] == short('AB12', 5)
assert struct.unpack('<hBI', b[6:13]) == (7, 0x7F, 0x7FFFFFFF)
assert b[13:54] == short('A' * 20, 41) and b[54:155] == short('1' * 16, 101)
assert b[155 + 13:155 + 54] == short('Ålesund', 41)
)");
}

// A register without stations is saved as an empty file and opens again as
// an empty register; so does an older register too short for one entry once
// it has been saved in the new layout.
TEST(StationRegister, ARegisterWithoutStationsOpensAgain)
{
    kvtest::TempDir dir("reg");
    const std::string folder = dir.str() + "/";
    std::vector<TRegStationRec> st(1);
    st[0].Code = "GONE";
    std::vector<TRegStationRec> none;
    ASSERT_TRUE(SaveStations(folder, none));
    // An empty list is saved as a zero-byte file.
    EXPECT_EQ(kvtest::readFileBytes(dir / "KV500REGdb.DBS"), "");
    std::string why;
    EXPECT_EQ(LoadStations(folder, st, &why), LoadResult::Ok) << why;
    EXPECT_TRUE(st.empty());

    // Shorter than one entry (first byte 1): nothing in it, not an unknown version.
    kvtest::writeFileBytes(dir / "KV500REGdb.DBS", std::string("\x01\x04ST01", 6));
    st.resize(1);
    EXPECT_EQ(LoadStations(folder, st), LoadResult::Ok);
    EXPECT_TRUE(st.empty());

    fs::remove(dir / "KV500REGdb.DBS");
    // Thirty bytes are less than one 51-byte older entry.
    kvtest::writeFileBytes(dir / "KV500REG.DBS", std::string(30, '\0'));
    st.resize(1);
    ASSERT_EQ(LoadStations(folder, st), LoadResult::Ok);
    EXPECT_TRUE(st.empty());
    ASSERT_TRUE(SaveStations(folder, st));
    st.resize(1);
    EXPECT_EQ(LoadStations(folder, st, &why), LoadResult::Ok) << why;
    EXPECT_TRUE(st.empty());
}

// Codes read from either register file are cleaned as typed codes are: a
// path separator or a control character cannot take a read-out's set out of
// the files folder.
TEST(StationRegister, CodesFromTheFileCannotLeaveTheFilesFolder)
{
    kvtest::TempDir dir("reg");
    fs::create_directory(dir / "old");
    // In the Python text 'a\\b' is the three characters a, backslash, b.
    python(std::string(kPyHelpers) + R"(
def new(code):
    r = bytes([1]) + short(code, 5) + struct.pack('<hBI', 7, 0, 0) + short('x', 41) + short('', 101)
    assert len(r) == 155
    return r
open(')" + (dir / "KV500REGdb.DBS").string() + R"(', 'wb').write(new('../x') + new('a\\b') + new('\x01/\x7f') + new('OK1'))
old = b'\0' + short('y', 21) + short('', 17) + short('/..', 5) + struct.pack('<hBI', 3, 0, 0)
open(')" + (dir / "old" / "KV500REG.DBS").string() + R"(', 'wb').write(old)
)");
    std::vector<TRegStationRec> st;
    ASSERT_EQ(LoadStations(dir.str() + "/", st), LoadResult::Ok);
    ASSERT_EQ(st.size(), 4u);
    // Slash, backslash and the control character 0x01 each become '_', while dots and 0x7F stay.
    // Unlike StationCode, codes read from the file keep their case ("a_b").
    const char* codes[] = {".._x", "a_b", "__\x7f", "OK1"};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(st[i].Code, codes[i]) << i;
    const fs::path files = dir / "files";
    for (const auto& s : st)
        EXPECT_EQ(fs::path(ReadOutBaseName(files.string() + "/", s.Code, s.NextFileNumber)).parent_path(), files)
            << s.Code;

    std::vector<TRegStationRec> older;
    ASSERT_EQ(LoadStations((dir / "old").string() + "/", older), LoadResult::Ok);
    ASSERT_EQ(older.size(), 1u);
    // The older register's code "/.." is cleaned the same way, giving "_..".
    EXPECT_EQ(older[0].Code, "_..");
}

TEST(StationRegister, FailedSaveIsReportedAndLeavesNothingBehind)
{
    kvtest::TempDir dir("reg");
    std::vector<TRegStationRec> st(1);
    st[0].Code = "NEW1";
    std::string why;
    EXPECT_FALSE(SaveStations((dir / "missing").string() + "/", st, &why));
    EXPECT_FALSE(why.empty());

    // The register's name is taken by a folder: the rename fails (for root too).
    fs::create_directory(dir / "KV500REGdb.DBS");
    why.clear();
    EXPECT_FALSE(SaveStations(dir.str() + "/", st, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(fs::is_directory(dir / "KV500REGdb.DBS"));
    // Only that folder remains in the directory, so the temporary file written before the rename
    // was removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "no temporary file left";
}

TEST(StationRegister, ExportTextHasItsColumns)
{
    std::vector<TRegStationRec> st(2);
    st[0].Code = "ST01";
    st[0].Name = "Bjørnøya";
    st[0].Phone = "5551234";
    st[0].NextFileNumber = 12;
    st[1].Code = "NET1";
    st[1].Name = std::string(40, 'N');
    st[1].Phone = "10.0.0.5:4001";
    st[1].NextFileNumber = -123;
    const std::string text = ExportText(st);
    kvtest::TempDir dir("reg");
    kvtest::writeFileBytes(dir / "got.txt", text);
    // Expected row: code, one space, the name padded to 41 and the phone padded to 101, then the
    // number as '%4d' (12 gives "  12", -123 gives "-123"), ending in CR LF and encoded as cp1252.
    python(R"(
rows = [('ST01', 'Bjørnøya', '5551234', 12), ('NET1', 'N' * 40, '10.0.0.5:4001', -123)]
want = 'Kode Stasjon navn         Telefon nr.      Neste filnummer\r\n'
for code, name, phone, n in rows:
    want += code + ' ' + name + ' ' * (41 - len(name)) + phone + ' ' * (101 - len(phone)) + '%4d' % n + '\r\n'
got = open(')" + (dir / "got.txt").string() + R"(', 'rb').read()
assert got == want.encode('cp1252'), (got, want)
)");
}

TEST(StationRegister, CodesAndSetNames)
{
    struct Code {
        std::string typed, stored;
    } codes[] = {{"ab", "AB__"}, {"st1", "ST1_"}, {"abcdef", "ABCD"}, {"", "____"}, {"øy", "ØY__"},
                 {"../x", ".._X"}, {"a\\b", "A_B_"}, {"\t1", "_1__"}};
    for (const auto& c : codes)
        EXPECT_EQ(StationCode(c.typed), c.stored) << c.typed;

    struct Base {
        std::string code;
        int number;
        std::string name;
    } bases[] = {{"ST01", 12, "/d/ST01__12"}, {"AB12", 7, "/d/AB12___7"}, {"ST1_", 12, "/d/ST1___12"},
                 {"ST01", 12345, "/d/ST0112345"}, {"ST01", 0, "/d/ST01___0"}, {"../x", 7, "/d/.._x___7"}};
    for (const auto& b : bases)
        EXPECT_EQ(ReadOutBaseName("/d/", b.code, b.number), b.name);
}

TEST(StationRegister, CalendarByWeekdayOrDayOfMonth)
{
    TRegStationRec sunday;
    // Week-day bit 0 is Sunday and bit 5 is Friday; month-day bit 2 is the 3rd.
    sunday.WeekDays = 1 << 0;
    TRegStationRec third;
    third.MonthDays = 1u << 2;
    TRegStationRec friday;
    friday.WeekDays = 1 << 5;
    // The added 0.75 is a time of day; only the date decides the result.
    const TDateTime sun3 = EncodeDate(2024, 3, 3) + 0.75;  // a Sunday, the 3rd
    const TDateTime mon4 = EncodeDate(2024, 3, 4);
    EXPECT_TRUE(CalledOn(sunday, sun3));
    EXPECT_TRUE(CalledOn(third, sun3));
    EXPECT_FALSE(CalledOn(friday, sun3));
    // Monday the 4th matches neither the Sunday bit nor the 3rd.
    EXPECT_FALSE(CalledOn(sunday, mon4));
    EXPECT_FALSE(CalledOn(third, mon4));
    EXPECT_TRUE(CalledOn(friday, EncodeDate(2026, 12, 18)));
}

} // namespace
