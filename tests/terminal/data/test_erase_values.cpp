// Erasing a stretch of values in a set on disk: the straight line between the
// neighbours, read back from the raw bytes at the format's offsets.
#include <gtest/gtest.h>

#include "file_set_fixture.h"
#include "terminal/data/computing.h"
#include "terminal/data/edits/erase_values.h"

using namespace kvdata;

using namespace fstest;

namespace {

// Record field offsets of the .KV5 (record pos at pos * 52).
constexpr std::size_t kSal = 12, kCond = 20, kTemp = 28, kPress = 36;

double field(const std::string& kv5, int pos, std::size_t off) { return at<double>(kv5, pos * 52 + off); }

class CancelAtFirstStep : public TComputingView {
public:
    void ShowComputing() override {}
    void HideComputing() override {}
    void UpdateComputing() override {}
    void ProcessMessages() override { ComputingProgress.Cancel(); }
};

class Erase : public FileSetTest {};

} // namespace

TEST_F(Erase, ValuesBetweenTwoGoodRecordsLieOnAStraightLine)
{
    // FULL: series 1 is records 101..105 with temperature 12 - 0.25 i, oxygen
    // 95 + i and latitude 59.9 + i/1000; series 2 is 201..203.
    make({"full"});
    const std::string old = bytes("FULL.KV5"), oldGp = bytes("FULL.GP2"), oldOx = bytes("FULL.OX2");
    TEraseChoice c;
    c.Temp = c.Pos = true;
    ASSERT_EQ(EraseValues(base("FULL"), 102, 104, c), TEraseResult::Done);
    const std::string kv5 = bytes("FULL.KV5"), gp2 = bytes("FULL.GP2");
    // Before: record 101 at 12.0; after: record 105 at 11.0; n = 3.
    const double temps[] = {11.75, 11.5, 11.25};
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(field(kv5, 2 + k, kTemp), temps[k]);
        EXPECT_DOUBLE_EQ(field(kv5, 2 + k, kSal), field(old, 2 + k, kSal)) << "salinity was not chosen";
        EXPECT_NEAR(at<double>(gp2, (1 + k) * 16), 59.9 + 0.001 * (k + 1), 1e-12);
        EXPECT_NEAR(at<double>(gp2, (1 + k) * 16 + 8), 10.7 + 0.001 * (k + 1), 1e-12);
    }
    // Only those fields changed; the old files are kept as backups; oxygen
    // was not chosen and its file is untouched.
    std::string expect = old;
    for (int k = 0; k < 3; ++k)
        std::memcpy(expect.data() + (2 + k) * 52 + kTemp, kv5.data() + (2 + k) * 52 + kTemp, 8);
    EXPECT_EQ(kv5, expect);
    EXPECT_EQ(bytes("FULL.~KV5"), old);
    EXPECT_EQ(bytes("FULL.~GP2"), oldGp);
    EXPECT_EQ(bytes("FULL.OX2"), oldOx);
    EXPECT_FALSE(exists("FULL.~OX2"));
}

TEST_F(Erase, StretchAtASeriesStartOrOverAWholeSeries)
{
    struct Case {
        int first, last;
        double temp6, temp7, ox6;  // written at positions 6 and 7 (numbers 201, 202)
    };
    // Series 2 is records 201..203 (positions 6..8): temperature 10.75,
    // 10.5, 10.25, oxygen 100, 101, 102. From its start: flat at the record
    // after the stretch. Over all of it: nothing to interpolate from, so the
    // missing marker.
    const Case cases[] = {
        {201, 202, 10.25, 10.25, 102.0},
        {201, 203, -999.0, -999.0, -999.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        make({"full"});
        TEraseChoice ch;
        ch.Temp = ch.Ox = ch.Sal = true;
        ASSERT_EQ(EraseValues(base("FULL"), c.first, c.last, ch), TEraseResult::Done);
        const std::string kv5 = bytes("FULL.KV5"), ox2 = bytes("FULL.OX2");
        EXPECT_DOUBLE_EQ(field(kv5, 6, kTemp), c.temp6);
        EXPECT_DOUBLE_EQ(field(kv5, 7, kTemp), c.temp7);
        EXPECT_FLOAT_EQ(at<float>(ox2, 5 * 4), static_cast<float>(c.ox6));
        EXPECT_DOUBLE_EQ(field(kv5, 5, kTemp), 11.0) << "series 1 untouched";
        if (c.last == 203) {
            EXPECT_DOUBLE_EQ(field(kv5, 6, kSal), -999.0);
            EXPECT_DOUBLE_EQ(field(kv5, 6, kCond), -999.0);
        } else {
            EXPECT_DOUBLE_EQ(field(kv5, 6, kPress), 1.5 * 5) << "pressure was not chosen";
        }
    }
}

TEST_F(Erase, RefusalsAndCancelLeaveTheFilesAsTheyWere)
{
    make({"full"});
    const auto before = snapshot(dir.path());
    TEraseChoice c;
    c.Temp = c.Sal = c.Pos = c.Ox = c.Opt1 = true;
    for (auto [a, b] : {std::pair{104, 102}, {99, 103}, {102, 999}})
        EXPECT_EQ(EraseValues(base("FULL"), a, b, c), TEraseResult::InvalidRange) << a << ".." << b;
    CancelAtFirstStep form;
    ComputingProgress.SetView(&form);
    EXPECT_EQ(EraseValues(base("FULL"), 102, 104, c), TEraseResult::Cancelled);
    ComputingProgress.SetView(nullptr);
    EXPECT_EQ(snapshot(dir.path()), before);
}

TEST_F(Erase, CoordinatesOutsideTheGlobeCountAsMissing)
{
    for (auto [in, out] : {std::pair{180.0, 180.0}, {-180.0, -180.0}, {180.0001, -999.0}, {-180.5, -999.0},
                           {200.0, -999.0}, {-9999.0, -999.0}})
        EXPECT_EQ(ClampCoordinate(in), out) << in;
}
