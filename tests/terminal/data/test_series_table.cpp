// Series starts and record times: stamping from the series starts (with the
// default 5 s before the first start and the present time for an impossible
// start date), restamping from an edited table, and the positions a download
// hands to the table it builds.
#include <gtest/gtest.h>

#include <ctime>

#include "file_set_fixture.h"

using namespace kvdata;

using namespace fstest;

namespace {

class SeriesTable : public FileSetTest {
protected:
    void add(int32_t no, int16_t interval, std::array<uint8_t, 6> t = {0, 0, 0, 0, 0, 0})
    {
        TMeasRecord r = EmptyMeasRecord();
        r.Year = t[0];
        r.Month = t[1];
        r.Day = t[2];
        r.Hour = t[3];
        r.Min = t[4];
        r.Sec = t[5];
        r.MeasNo = no;
        r.Interval = interval;
        ASSERT_TRUE(AppendMeasRecord(r));
    }
    std::array<int, 6> time(int i) const
    {
        const TMeasRecord& r = MeasRec(i);
        return {r.Year, r.Month, r.Day, r.Hour, r.Min, r.Sec};
    }
};

} // namespace

TEST_F(SeriesTable, RecordTimesComeFromTheirSeriesStart)
{
    MeasFileBase = base("DATES");
    add(1, 0);                            // before any series start: from 30 Dec 1899, 5 s steps
    add(2, 0);
    add(10, 30, {24, 12, 31, 23, 59, 0});  // a series every 30 s across the year's end
    add(11, 0);
    add(13, 0);                            // a gap in the numbers keeps the clock running
    add(20, 60, {24, 2, 31, 8, 0, 0});     // 31 February: timed from now, with one warning
    add(21, 0);
    const std::time_t before = std::time(nullptr);
    CheckSeriesDates();

    EXPECT_EQ(time(0), (std::array<int, 6>{99, 12, 30, 0, 0, 0}));
    EXPECT_EQ(time(1), (std::array<int, 6>{99, 12, 30, 0, 0, 5}));
    EXPECT_EQ(time(2), (std::array<int, 6>{24, 12, 31, 23, 59, 0}));
    EXPECT_EQ(time(3), (std::array<int, 6>{24, 12, 31, 23, 59, 30}));
    EXPECT_EQ(time(4), (std::array<int, 6>{25, 1, 1, 0, 0, 30}));
    EXPECT_EQ(shown(), std::vector<std::string>{"Invalid date found. Starting time set to present time."});
    std::tm now{};
    localtime_r(&before, &now);
    EXPECT_EQ(+MeasRec(5).Year, now.tm_year % 100);
    EXPECT_EQ(+MeasRec(5).Month, now.tm_mon + 1);
    EXPECT_EQ(+MeasRec(5).Day, now.tm_mday);

    // The table was built on the way and written beside the set.
    EXPECT_EQ(RefCount, 2);
    EXPECT_EQ(bytes("DATES.RF2").size(), 144u);
}

TEST_F(SeriesTable, RestampingFollowsAnEditedTable)
{
    MeasFileBase = base("EDIT");
    add(100, 10, {24, 1, 1, 0, 0, 0});
    add(101, 0);
    add(200, 20, {24, 1, 2, 0, 0, 0});
    add(202, 0);
    BuildRefTable();
    ASSERT_EQ(RefCount, 2);
    RefTable[1].Hour = 6;
    RefTable[2].Day = 30;
    RefTable[2].Month = 2;  // impossible: now, without a message
    RestampFromRefTable();
    EXPECT_EQ(time(0), (std::array<int, 6>{24, 1, 1, 6, 0, 0}));
    EXPECT_EQ(time(1), (std::array<int, 6>{24, 1, 1, 6, 0, 10}));
    EXPECT_TRUE(shown().empty());
    const std::time_t t = std::time(nullptr);
    std::tm now{};
    localtime_r(&t, &now);
    EXPECT_EQ(+MeasRec(3).Year, now.tm_year % 100);
}

TEST_F(SeriesTable, APositionedDownloadGivesTheFirstStartAndTheLastEnd)
{
    MeasFileBase = base("POS");
    add(1, 5, {24, 3, 1, 0, 0, 0});
    add(2, 5, {24, 3, 1, 1, 0, 0});
    add(3, 5, {24, 3, 1, 2, 0, 0});
    DownloadPositions = {true, 59.5, 10.25, 60.5, 11.25};
    BuildRefTable();
    ASSERT_EQ(RefCount, 3);
    EXPECT_EQ(+RefTable[1].StartLat, 59.5);
    EXPECT_EQ(+RefTable[1].StartLon, 10.25);
    EXPECT_EQ(+RefTable[3].EndLat, 60.5);
    EXPECT_EQ(+RefTable[3].EndLon, 11.25);
    // Positions nobody gave stay missing.
    EXPECT_EQ(+RefTable[3].StartLat, -999.0);
    EXPECT_EQ(+RefTable[1].EndLat, -999.0);
    EXPECT_EQ(+RefTable[2].StartLat, -999.0);

    // A store without series starts: an empty table, no file.
    FreeMeasStore();
    MeasCount = 0;
    RefTableLoaded = false;
    MeasFileBase = base("NOSERIES");
    add(1, 0);
    BuildRefTable();
    EXPECT_EQ(RefCount, 0);
    EXPECT_TRUE(RefTableLoaded);
    EXPECT_FALSE(exists("NOSERIES.RF2"));
}
