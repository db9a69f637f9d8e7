// Whole-series selection with and without depth masking.
#include "cast_fixture.h"

using namespace kvdata;

using namespace casttest;

namespace {

struct Range {
    int32_t first, last, firstNumber, count;
};

// Each case puts its pressures in the middle of three series, so the trimmed range must stay
// between its neighbours; SetUp runs again per case, so the first series always takes indexes
// 0..2.
class Selection : public CastTest {};

TEST_F(Selection, WholeSeriesWithAndWithoutMasking)
{
    struct Case {
        const char* name;
        std::vector<double> pressures;
        int32_t firstNo;
        bool mask;
        Range want;  // store indexes of the second series (it starts at index 3)
    };
    // In the last case only the ends are trimmed: the 0.1 m record between 2 and 3 m stays, so
    // three records remain and the first number moves from 7 to 8.
    const Case cases[] = {
        {"no mask keeps the shallow ends", {0.1, 0.3, 5, 3, 0.05}, 100, false, {3, 7, 100, 5}},
        {"both ends shallower than 0.2 m go", {0.1, 0.3, 5, 3, 0.05}, 100, true, {4, 6, 101, 3}},
        {"a record at the masking depth stays", {0.2, 4, 0.2}, 100, true, {3, 5, 100, 3}},
        {"all shallower keeps the full range", {0.1, 0.15, 0.1}, 100, true, {3, 5, 100, 3}},
        {"a deep last record ends the range", {0.1, 2, 0.1, 3}, 7, true, {4, 6, 8, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        addSeries(at({1, 2, 3}));
        addSeries(at(c.pressures), c.firstNo);
        addSeries(at({4, 5}), 500);
        SelSeries = 2;
        NySerie(c.mask);
        EXPECT_EQ(SelFirst, c.want.first);
        EXPECT_EQ(SelLast, c.want.last);
        EXPECT_EQ(SelFirstNumber, c.want.firstNumber);
        EXPECT_EQ(SelCount, c.want.count);
        EXPECT_EQ(SelRecordCount, c.want.count);
    }
}

TEST_F(Selection, LastSeriesRunsToTheEndOfTheStore)
{
    addSeries(at({1, 2}));
    addSeries(at({0.1, 1, 2, 3, 0.1}), 20);
    // The first series fills indexes 0..1, so masking both 0.1 m ends of the second leaves 3..5;
    // SelUpCast, SelInterval and CurSeries get values that NySerie must not change.
    SelSeries = 2;
    SelUpCast = true;
    SelInterval = 17;
    CurSeries = 1;
    NySerie(true);
    EXPECT_EQ(SelFirst, 3);
    EXPECT_EQ(SelLast, 5);
    EXPECT_EQ(SelFirstNumber, 21);
    EXPECT_EQ(SelCount, 3);
    // What a whole-series selection leaves alone.
    EXPECT_TRUE(SelUpCast);
    EXPECT_EQ(SelInterval, 17);
    EXPECT_EQ(CurSeries, 1);
}

TEST_F(Selection, MaskedEndFollowsNumbersButStaysInTheSeries)
{
    // The instrument skipped numbers 3..9: the end derived from the numbers
    // would run into the next series.
    std::vector<Sample> s = at({0.1, 1, 2, 3, 0.1});
    addSeries(s);
    // Records 2..4 are copied out, renumbered and written back through MeasRec.
    for (int i = 2; i < 5; ++i) {
        TMeasRecord r = MeasRec(i);
        r.MeasNo += 7;
        MeasRec(i) = r;
    }
    addSeries(at({5, 6, 7}), 20);
    SelSeries = 1;
    NySerie(true);
    EXPECT_EQ(SelFirst, 1);
    EXPECT_EQ(SelLast, 4);  // not 1 + (10 - 2) = 9
    // The record count stays 3 even though the index range 1..4 spans four entries.
    EXPECT_EQ(SelRecordCount, 3);
}

TEST_F(Selection, NySerieOutsideTheTableChangesNothing)
{
    addSeries(at({1, 2, 3}));
    SelFirst = 1;
    SelLast = 2;
    // Only one series exists, so series 4 has no entry and the earlier selection is kept.
    SelSeries = 4;
    NySerie(true);
    EXPECT_EQ(SelFirst, 1);
    EXPECT_EQ(SelLast, 2);
}

} // namespace
