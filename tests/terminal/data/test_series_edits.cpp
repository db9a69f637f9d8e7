// Edits of the series table: air pressure in mbar over mmHg, salinity and
// chart datum for probes without them, positions, and start times with every
// record restamped. The written .RF2 and .KV5 are read back at the format's
// offsets (series record s at (s - 1) * 72, measurement record p at p * 52).
#include <gtest/gtest.h>

#include "file_set_fixture.h"
#include "terminal/data/edits/series_edits.h"

using namespace kvdata;

using namespace fstest;

namespace {

constexpr std::size_t kAir = 16, kStartLat = 20, kStartLon = 28, kEndLat = 36, kEndLon = 44, kSal = 56,
                      kDatum = 64;

class SeriesEdits : public FileSetTest {};

} // namespace

TEST_F(SeriesEdits, AirPressureIsShownInMbarAndStoredInMmHg)
{
    // FULL: series 1 at 755.5 mmHg, series 2 at 762.0; salinity measured, so
    // five columns.
    make({"full"});
    ASSERT_TRUE(open("FULL"));
    const std::string old = bytes("FULL.RF2");
    const TGridRows shown = BarPressRows(false);
    TGridRows rows = shown;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "101", "24.05.17", "10:00:00", "1007.25"}));
    EXPECT_EQ(BarPressHeaders(false).size(), 5u);
    EXPECT_EQ(NormaliseBarPressCell(1, 4, "abc"), "1007.25") << "not a number: the stored value";
    EXPECT_EQ(NormaliseBarPressCell(1, 4, "999.5"), "999.50");
    rows[0][4] = "abc";
    rows[1][4] = "1000";
    std::string why;
    ASSERT_TRUE(ApplyBarPress(shown, rows, false, MeasFileBase, nullptr, &why)) << why;
    const std::string rf2 = bytes("FULL.RF2");
    EXPECT_FLOAT_EQ(at<float>(rf2, kAir), 755.5f);
    EXPECT_FLOAT_EQ(at<float>(rf2, 72 + kAir), 750.0616f);
    std::string expect = old;
    std::memcpy(expect.data() + 72 + kAir, rf2.data() + 72 + kAir, 4);
    EXPECT_EQ(rf2, expect) << "nothing else changed";
    EXPECT_EQ(bytes("FULL.~RF2"), old);
}

TEST_F(SeriesEdits, SalinityAndChartDatumForProbesWithoutThem)
{
    // Temperature and depth only; the series table is built with 760 mmHg.
    make({"plain=0x0C"});
    ASSERT_TRUE(open("P0C"));
    ASSERT_FALSE(HasSalOrCond);
    const TGridRows shown = BarPressRows(true);
    TGridRows rows = shown;
    ASSERT_EQ(rows[1].size(), 7u);
    EXPECT_EQ(rows[1][4], "1013.25");
    EXPECT_EQ(rows[1][6], "0.000");
    rows[1][5] = "30.5";
    rows[1][6] = "1.25";
    ASSERT_TRUE(ApplyBarPress(shown, rows, true, MeasFileBase, nullptr, nullptr));
    const std::string rf2 = bytes("P0C.RF2");
    EXPECT_DOUBLE_EQ(at<double>(rf2, 72 + kSal), 30.5);
    EXPECT_DOUBLE_EQ(at<double>(rf2, 72 + kDatum), 1.25);
    EXPECT_DOUBLE_EQ(at<double>(rf2, kSal), 35.0);
}

TEST_F(SeriesEdits, PositionsAreReadWholeBeforeAnySeriesChanges)
{
    make({"full"});
    ASSERT_TRUE(open("FULL"));
    const std::string old = bytes("FULL.RF2");
    const TGridRows shown = PositionRows();
    TGridRows rows = shown;
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "101", "24.05.17", "10:00:00", "59", "54.0000", "N", "10",
                                                 "42.0000", "E"}));
    // The end rows hold the number of each series' last record (the
    // numbering jumps from 105 to 201) and its time.
    EXPECT_EQ(rows[1][1], "105");
    EXPECT_EQ(rows[1][3], "10:00:08");
    EXPECT_EQ(rows[3][1], "203");
    EXPECT_EQ(rows[3][3], "12:30:20");
    EXPECT_EQ(rows[1][5], "54.6000");
    EXPECT_EQ(rows[2][4], "") << "series 2 has no position";
    EXPECT_EQ(NormalisePositionCell(1, 6, {"1", "", "", "", "59", "1", "south"}), "S");
    EXPECT_EQ(NormalisePositionCell(1, 6, {"1", "", "", "", "", "1", "S"}), "");
    EXPECT_EQ(NormalisePositionCell(1, 5, {"1", "", "", "", "59", "x", "N"}), "54.0000");
    // Not a number: the stored whole degrees (10.7 is 10 deg 42 min, not 11).
    EXPECT_EQ(NormalisePositionCell(1, 7, {"1", "", "", "", "59", "54", "N", "x", "42", "E"}), "10");

    // Series 1 start 60 deg 30.5 min S; series 2 end with a bad longitude
    // minute in grid row 4: nothing changes, the error names the row.
    rows[0][4] = "60";
    rows[0][5] = "30.5";
    rows[0][6] = "S";
    rows[3] = {"2", "203", "", "", "1", "0", "N", "2", "x", "E"};
    TGridCellError err;
    EXPECT_FALSE(ApplyPositions(shown, rows, MeasFileBase, &err, nullptr));
    EXPECT_EQ(err.message, "Error in longitude in line 4");
    EXPECT_EQ(err.col, 8);
    EXPECT_DOUBLE_EQ(RefTable[1].StartLat, 59.9);
    EXPECT_EQ(bytes("FULL.RF2"), old);

    rows[3][8] = "30";
    rows[3][9] = "w";
    rows[1][4] = "";  // blank latitude: no position at the end of series 1
    ASSERT_TRUE(ApplyPositions(shown, rows, MeasFileBase, &err, nullptr));
    const std::string rf2 = bytes("FULL.RF2");
    EXPECT_NEAR(at<double>(rf2, kStartLat), -60.508333333333333, 1e-12);
    EXPECT_NEAR(at<double>(rf2, kStartLon), 10.7, 1e-9);
    EXPECT_DOUBLE_EQ(at<double>(rf2, kEndLat), -999.0);
    EXPECT_DOUBLE_EQ(at<double>(rf2, kEndLon), -999.0);
    EXPECT_DOUBLE_EQ(at<double>(rf2, 72 + kEndLat), 1.0);
    EXPECT_DOUBLE_EQ(at<double>(rf2, 72 + kEndLon), -2.5);

    // Minutes that round to 60.0000 are the next whole degree.
    RefTable[1].StartLat = -10.99999999;  // 659.9999994 minutes
    const std::vector<std::string> first = PositionRows()[0];
    EXPECT_EQ(std::vector<std::string>(first.begin() + 4, first.begin() + 7),
              (std::vector<std::string>{"11", "0.0000", "S"}));
}

TEST_F(SeriesEdits, StartTimeMovesTheRecordsOfItsSeries)
{
    make({"full"});
    ASSERT_TRUE(open("FULL"));
    const std::string oldKv5 = bytes("FULL.KV5");
    std::vector<TRefRecord> work(RefTable, RefTable + RefCount + 1);
    EXPECT_EQ(SeriesStartRow(work, 2, MeasCount), "2\v201\v203\v3\v\t24.05.17\t12:30:00");
    work[2].Hour = 13;
    ASSERT_TRUE(ApplyStartTimes(work, nullptr));
    const std::string kv5 = bytes("FULL.KV5"), rf2 = bytes("FULL.RF2");
    // Record bytes 0..5: year, month, day, hour, minute, second.
    for (int p = 1; p <= 8; ++p) {
        EXPECT_EQ(uint8_t(kv5[p * 52 + 3]), p <= 5 ? 10 : 13) << p;
        EXPECT_EQ(uint8_t(kv5[p * 52 + 4]), uint8_t(oldKv5[p * 52 + 4])) << p;
        EXPECT_EQ(uint8_t(kv5[p * 52 + 5]), uint8_t(oldKv5[p * 52 + 5])) << p;
    }
    EXPECT_EQ(uint8_t(rf2[72 + 8 + 3]), 13);
    EXPECT_EQ(bytes("FULL.~KV5"), oldKv5);
    EXPECT_TRUE(exists("FULL.~RF2"));
}

TEST_F(SeriesEdits, DayLimitOfEachMonth)
{
    struct Case {
        uint8_t year;
        int month, days;
    };
    for (const Case c : {Case{24, 2, 29}, {23, 2, 28}, {0, 2, 29}, {24, 4, 30}, {24, 12, 31}, {99, 2, 28}})
        EXPECT_EQ(MonthDayLimit(c.year, c.month), c.days) << int(c.year) << "-" << c.month;
}
