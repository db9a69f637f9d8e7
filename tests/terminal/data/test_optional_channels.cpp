// The optional-channel store: RINKO pressure compensation with each series'
// air pressure, the index bounds, offsets on compensated channels, and the
// .OP2 file.
#include <gtest/gtest.h>

#include "file_set_fixture.h"

using namespace kvdata;

using namespace fstest;

namespace {

class OptionalChannels : public FileSetTest {};

double rinko(double raw, double p, double air) { return raw * (1 + 0.0042 * (p / 100 + air / 7500.616)); }

} // namespace

TEST(RinkoCompensation, RawFiveAtOneHundredDbar)
{
    EXPECT_NEAR(RinkoPressureCorrection(5.0, 100.0, 760.0), 5.02313, 5e-6);
    EXPECT_DOUBLE_EQ(RinkoPressureCorrection(0.0, 100.0, 760.0), 0.0);
}

TEST_F(OptionalChannels, EachRecordIsCompensatedWithItsSeriesAirPressure)
{
    make({"rinko"});  // raw 5.0 at 100 dbar; series at 750 and 770 mmHg
    ASSERT_TRUE(open("RINKO"));
    ASSERT_TRUE(Opt1IsRinko);
    ASSERT_EQ(RefCount, 2);
    TMeasObj& o = OptStore();
    for (int i = 0; i < 8; ++i) {
        const double air = i < 5 ? 750.0 : 770.0;  // the second series from its first record on
        EXPECT_NEAR(+o.GetOpt1(i), rinko(5.0, 100.0, air), 1e-5) << i;
        EXPECT_EQ(+o.GetOpt2(i), -999.0);  // not a RINKO channel: as stored
        EXPECT_EQ(+o.GetRawPair(i).Opt1, 5.0f);
    }
    EXPECT_TRUE(+o.Compensated);

    // Without a series table every record uses 760 mmHg.
    RefCount = 0;
    o.Compensated = false;
    EXPECT_NEAR(+o.GetOpt1(6), rinko(5.0, 100.0, 760.0), 1e-5);

    // An empty value stays empty.
    o.SetOpt1(3, -999.0);
    EXPECT_EQ(+o.GetOpt1(3), -999.0);
}

TEST_F(OptionalChannels, IndexesOutsideTheStoreAreIgnored)
{
    TMeasObj o;
    o.Compensate();
    EXPECT_EQ(+o.GetOpt1(100000), -999.0);
    EXPECT_EQ(+o.GetOpt2(-1), -999.0);
    o.SetOpt1(-1, 7.0);
    EXPECT_FALSE(+o.Compensated);  // still cleared
    o.SetOpt2(100000, 7.0);
    o.AddOpt1(100000, 1.0);
    EXPECT_EQ(+o.GetRawPair(-1).Opt1, -999.0f);
    o.SetOpt1(99999, 4.5);
    EXPECT_EQ(+o.GetOpt1(99999), 4.5);
}

TEST_F(OptionalChannels, OffsetsApplyToTheShownValue)
{
    make({"rinko"});
    ASSERT_TRUE(open("RINKO"));
    TMeasObj& o = OptStore();
    const double factor = rinko(1.0, 100.0, 750.0);

    // A compensated channel: the offset lands on the compensated value and the
    // stored value follows it.
    o.AddOpt1(0, 1.0);
    EXPECT_NEAR(+o.GetOpt1(0), 5.0 * factor + 1.0, 1e-5);
    EXPECT_NEAR(+o.GetRawPair(0).Opt1, (5.0 * factor + 1.0) / factor, 1e-5);

    // A stored 0 takes the offset itself and is compensated again.
    o.SetOpt1(1, 0.0);
    o.AddOpt1(1, 2.0);
    EXPECT_EQ(+o.GetRawPair(1).Opt1, 2.0f);
    EXPECT_NEAR(+o.GetOpt1(1), 2.0 * factor, 1e-5);

    // A plain channel adds to the stored value.
    o.SetOpt2(2, 1.5);
    o.AddOpt2(2, 0.25);
    EXPECT_EQ(+o.GetOpt2(2), 1.75);
}

TEST_F(OptionalChannels, TheFileHoldsOnePairPerRecord)
{
    TMeasObj o;
    for (int i = 0; i < 5; ++i)
        o.SetRawPair(i, {float(i), float(-i)});
    ASSERT_TRUE(+o.SaveRangeToFile(base("PART.OP2"), 1, 3));
    const std::string b = bytes("PART.OP2");
    ASSERT_EQ(b.size(), 24u);
    EXPECT_EQ(at<float>(b, 0), 1.0f);
    EXPECT_EQ(at<float>(b, 20), -3.0f);

    TMeasObj back;
    EXPECT_EQ(back.LoadFromFile(base("PART.OP2")), 3);
    EXPECT_EQ(back.GetRawPair(2).Opt2, -3.0f);
    EXPECT_EQ(back.GetRawPair(3).Opt1, -999.0f);  // beyond those read: as before
    EXPECT_EQ(back.LoadFromFile(base("MISSING.OP2")), 0);
    EXPECT_FALSE(+o.SaveRangeToFile(base("BAD.OP2"), 99999, 2));
}
