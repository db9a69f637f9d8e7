/*
 * Tests the program-wide measurement store: the on-disk bytes of the 52-byte header and 52-byte
 * record, records split into blocks of 2000 with matching oxygen and position blocks, the cap of
 * 100000 records, freeing, and the dates and header values read back. The store lives in globals
 * (MeasCount, MeasHeader, the block arrays, OnFreeMeasStore), so the fixture resets them before
 * and after every test. Tests that index blocks rely on that reset to start from null blocks and a
 * zero count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "support/temp_dir.h"
#include "terminal/data/meas_store.h"

using namespace kvdata;

namespace {

// The store is one per program: every test starts from an empty one.
class MeasStoreTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // The hook is cleared before freeing because a test's hook may capture its own locals by
    // reference, and TearDown runs after those are gone. The count is zeroed by hand because
    // freeing keeps it.
    static void reset()
    {
        OnFreeMeasStore = nullptr;
        FreeMeasStore();
        MeasCount = 0;
        MeasHeader = NewMeasFileHeader();
    }
};

// Copies the bytes instead of casting, so offsets that are not aligned are read without undefined
// behaviour. The value comes out in host byte order, which the layout test pins to little endian.
template <typename T>
T at(const std::string& bytes, size_t offset)
{
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

// Press is no * 0.5, so record -2 writes -1.0, as checked at offset 36. The time bytes 24, 6, 15,
// 13, 45, 30 are the 0x18 0x06 0x0F 0x0D 0x2D 0x1E checked after the header.
TMeasRecord sampleRecord(int32_t no)
{
    TMeasRecord r = EmptyMeasRecord();
    r.Year = 24;
    r.Month = 6;
    r.Day = 15;
    r.Hour = 13;
    r.Min = 45;
    r.Sec = 30;
    r.Interval = no == 1 ? 5 : 0;
    r.MeasNo = no;
    r.Sal = 35.125;
    r.Cond = 42.5;
    r.Temp = 7.25;
    r.Press = no * 0.5;
    r.SoundVel = 1480.75;
    return r;
}

} // namespace

TEST_F(MeasStoreTest, RecordAndHeaderBytesOnDisk)
{
    kvtest::TempDir dir;
    const auto path = dir / "rec.bin";
    TMeasFileHeader h = NewMeasFileHeader();
    h.InstrumentNo = 0x01020304;
    h.SensorMask = 0x0002BF;
    h.ProbeModel = 3;
    h.HeaderFlags = 1;
    h.OrigFileType = 9;
    // The last reserved byte is set so byte 51 shows the 37 reserved bytes run from offset 14 up
    // to the header's end.
    h.Reserved[37] = 0xEE;
    TMeasRecord r = sampleRecord(-2);
    r.Interval = -300;
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(&h, sizeof h, 1, f), 1u);
        ASSERT_EQ(std::fwrite(&r, sizeof r, 1, f), 1u);
        std::fclose(f);
    }
    const std::string bytes = kvtest::readFileBytes(path);
    // 52 + 52 bytes means neither struct carries padding.
    ASSERT_EQ(bytes.size(), 104u);

    EXPECT_EQ(at<int16_t>(bytes, 0), 12);
    EXPECT_EQ(bytes.substr(2, 4), std::string("\x04\x03\x02\x01", 4));  // little endian
    EXPECT_EQ(at<int32_t>(bytes, 6), 0x2BF);
    EXPECT_EQ(uint8_t(bytes[10]), 3);
    EXPECT_EQ(uint8_t(bytes[11]), 1);
    EXPECT_EQ(at<int16_t>(bytes, 12), 9);
    EXPECT_EQ(bytes.substr(14, 37), std::string(37, '\0'));
    EXPECT_EQ(uint8_t(bytes[51]), 0xEE);

    const std::string rec = bytes.substr(52);
    EXPECT_EQ(rec.substr(0, 6), "\x18\x06\x0F\x0D\x2D\x1E");
    EXPECT_EQ(at<int16_t>(rec, 6), -300);
    EXPECT_EQ(at<int32_t>(rec, 8), -2);
    EXPECT_EQ(at<double>(rec, 12), 35.125);
    EXPECT_EQ(at<double>(rec, 20), 42.5);
    EXPECT_EQ(at<double>(rec, 28), 7.25);
    EXPECT_EQ(at<double>(rec, 36), -1.0);
    EXPECT_EQ(at<double>(rec, 44), 1480.75);

    // Companion records: a single and two doubles.
    TOxRecord ox{81.5f};
    TPosRecord pos{59.25, -10.5};
    std::string o(reinterpret_cast<const char*>(&ox), sizeof ox);
    std::string p(reinterpret_cast<const char*>(&pos), sizeof pos);
    EXPECT_EQ(at<float>(o, 0), 81.5f);
    EXPECT_EQ(at<double>(p, 0), 59.25);
    EXPECT_EQ(at<double>(p, 8), -10.5);
}

TEST_F(MeasStoreTest, BlocksAreAddressedByIndexAndStartWithMissingMarkers)
{
    // Record 1999 ends block 0 and record 2000 starts block 1.
    for (int i = 0; i < 2001; ++i) {
        TOxRecord ox{float(i)};
        TPosRecord pos{double(i), -double(i)};
        // Only indexes 0 to 1998 get a position, so the last slot of block 0 is a record without
        // one.
        ASSERT_TRUE(AppendMeasRecord(sampleRecord(i + 1), &ox, i < 1999 ? &pos : nullptr));
    }
    EXPECT_EQ(MeasCount, 2001);
    ASSERT_NE(RecBlocks[0], nullptr);
    ASSERT_NE(RecBlocks[1], nullptr);
    EXPECT_EQ(RecBlocks[2], nullptr);
    // Index 1999 is the 2000th record (MeasNo 2000), and index 2000 opens block 1 at slot 0.
    EXPECT_EQ(RecBlocks[0][1999].MeasNo, 2000);
    EXPECT_EQ(RecBlocks[1][0].MeasNo, 2001);
    EXPECT_EQ(OxBlocks[1][0].OxSat, 2000.0f);
    EXPECT_EQ(MeasRec(2000).MeasNo, 2001);

    // Nothing that was never written holds garbage: records, oxygen and
    // positions beyond the stored ones carry the missing markers.
    const TMeasRecord& unused = RecBlocks[1][1];
    EXPECT_EQ(unused.MeasNo, 0);
    EXPECT_EQ(unused.Year, 0);
    for (double v : {unused.Sal, unused.Cond, unused.Temp, unused.Press, unused.SoundVel})
        EXPECT_EQ(v, MissingValue);
    // Oxygen block 1 exists because record 2000 carried oxygen, but its slot 1999 was never
    // written.
    EXPECT_EQ(OxBlocks[1][1999].OxSat, -999.0f);
    // Position block 0 exists (written up to 1998); the record without a
    // position inside it keeps -9999; no position block 1 was needed.
    EXPECT_EQ(PosBlocks[0][1999].Lat, MissingPosition);
    EXPECT_EQ(PosBlocks[0][1999].Lon, MissingPosition);
    EXPECT_FALSE(HasPosition(PosBlocks[0][1999]));
    EXPECT_TRUE(HasPosition(PosBlocks[0][5]));
    EXPECT_EQ(PosBlocks[1], nullptr);
}

TEST_F(MeasStoreTest, HoldsAtMostOneHundredThousandRecords)
{
    // The argument is a record index, so 0 to 99999 is the valid range (50 blocks of 2000).
    EXPECT_TRUE(EnsureMeasBlock(99999));
    EXPECT_FALSE(EnsureMeasBlock(100000));
    EXPECT_FALSE(EnsureMeasBlock(-1));
    // Setting the count skips 99999 appends. The next append lands at index 99999, which is block
    // 49, slot 1999.
    MeasCount = 99999;
    ASSERT_TRUE(AppendMeasRecord(sampleRecord(7)));
    EXPECT_EQ(MeasCount, MaxMeasCount);
    EXPECT_EQ(RecBlocks[49][1999].MeasNo, 7);
    // A full store refuses the record and leaves both the count and the last record as they were.
    EXPECT_FALSE(AppendMeasRecord(sampleRecord(8)));
    EXPECT_EQ(MeasCount, MaxMeasCount);
    EXPECT_EQ(RecBlocks[49][1999].MeasNo, 7);
}

TEST_F(MeasStoreTest, FreeingClearsTheChannelsAndKeepsTheCount)
{
    int cleared = 0;
    OnFreeMeasStore = [&] { ++cleared; };
    // The hook runs even when there is nothing to free.
    FreeMeasStore();  // empty store: nothing to free
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(MeasCount, 0);

    for (int i = 0; i < 3; ++i)
        AppendMeasRecord(sampleRecord(i + 1));
    TOxRecord ox{1.0f};
    // Index 2500 falls in block 1, beyond the three stored records, so freeing must clear blocks
    // that the count does not cover.
    EnsureMeasBlock(2500, true, true);
    FreeMeasStore();
    EXPECT_EQ(cleared, 2);
    EXPECT_EQ(MeasCount, 3);
    for (int b = 0; b < MeasBlockCount; ++b) {
        EXPECT_EQ(RecBlocks[b], nullptr);
        EXPECT_EQ(OxBlocks[b], nullptr);
        EXPECT_EQ(PosBlocks[b], nullptr);
    }
    // A new set allocates again from scratch.
    MeasCount = 0;
    ASSERT_TRUE(AppendMeasRecord(sampleRecord(1), &ox));
    EXPECT_EQ(MeasRec(0).MeasNo, 1);
}

TEST_F(MeasStoreTest, RecordDateAndTime)
{
    struct Case {
        uint8_t year;
        int fullYear;
    };
    // Years 80 to 99 map to 19xx and lower years to 20xx: 79 gives 2079 and 80 gives 1980.
    for (Case c : {Case{79, 2079}, Case{80, 1980}, Case{99, 1999}, Case{0, 2000}})
        EXPECT_EQ(FullYear(c.year), c.fullYear) << int(c.year);

    TMeasRecord r = sampleRecord(1);
    AppendMeasRecord(r);                       // 2024-06-15 13:45:30
    r.Year = 99;
    r.Month = 12;
    r.Day = 31;
    r.Hour = 23;
    r.Min = 59;
    r.Sec = 59;
    AppendMeasRecord(r);                       // 1999-12-31 23:59:59
    r.Year = NoTimeYear;
    AppendMeasRecord(r);                       // no time
    r.Year = 23;
    r.Month = 2;
    r.Day = 29;
    AppendMeasRecord(r);                       // 29 February 2023 does not exist

    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(MeasDateTime(0), y, mo, d, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}), (std::vector<int>{2024, 6, 15, 13, 45, 30, 0}));
    // 2024-06-15 is day 45458, plus the day fraction 49530 / 86400 for 13:45:30.
    EXPECT_DOUBLE_EQ(MeasDateTime(0), 45458.0 + (13 * 3600 + 45 * 60 + 30) / 86400.0);
    DecodeDateTime(MeasDateTime(1), y, mo, d, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s}), (std::vector<int>{1999, 12, 31, 23, 59, 59}));
    // The NoTimeYear marker yields 0.0, while a date that does not exist throws instead.
    EXPECT_EQ(MeasDateTime(2), 0.0);
    EXPECT_THROW(MeasDateTime(3), EConvertError);

    // Outside the records: 1 January 1899.
    for (int index : {-1, 4, 100000}) {
        DecodeDate(MeasDateTime(index), y, mo, d);
        EXPECT_EQ((std::vector<int>{y, mo, d}), (std::vector<int>{1899, 1, 1})) << index;
    }
}

TEST_F(MeasStoreTest, HeaderDerivedValues)
{
    struct Case {
        uint8_t model;
        const char* name;
    };
    // Models 0, 3 and 5 have names, and 6 and above fall back to "STD".
    for (Case c : {Case{0, "KV504"}, Case{3, "PT613"}, Case{5, "KV508"}, Case{6, "STD"}, Case{7, "STD"},
                   Case{255, "STD"}}) {
        MeasHeader.ProbeModel = c.model;
        EXPECT_EQ(ProbeModelName(), c.name);
    }
    // 0xFE sets every bit but bit 0 and still reads as false, so bit 0 alone decides air pressure.
    MeasHeader.HeaderFlags = 0xFE;
    EXPECT_FALSE(HasAirPressure());
    MeasHeader.HeaderFlags = 0x01;
    EXPECT_TRUE(HasAirPressure());
}
