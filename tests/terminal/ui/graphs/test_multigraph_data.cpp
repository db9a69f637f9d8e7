// What the multigraph takes from a set: the channels of a set whose optional
// channel 1 is an oxygen sensor (its values go to the oxygen slots and its own
// box is off), and the read-out texts with each parameter's decimals.
#include <gtest/gtest.h>

#include <cmath>

#include "terminal/data/file_set_fixture.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/ui/core/graphs/multigraph_data.h"
#include "terminal/ui/core/graphs/param_graphs.h"

using namespace kvdata;

using namespace kvui;

namespace {

class MultigraphData : public fstest::FileSetTest {};

} // namespace

TEST_F(MultigraphData, OxygenOnOptionalChannelFillsTheOxygenSlots)
{
    make({"rinko"});
    ASSERT_TRUE(open("RINKO"));
    UpdateSensorFlags(MeasFileBase);
    SetViewDescriptors();
    const TMultigraphChannels c = MultigraphChannels();
    EXPECT_EQ(c.OxMode, 1);
    EXPECT_TRUE(c.Channel[mpOxSat].Enabled && c.Channel[mpOxSat].Checked);
    EXPECT_TRUE(c.Channel[mpOxConc].Enabled);
    EXPECT_FALSE(c.Channel[mpOpt1].Enabled || c.Channel[mpOpt1].Checked);
    EXPECT_FALSE(c.Channel[mpOpt2].Enabled);
    EXPECT_EQ(c.Channel[mpOxSat].Caption, "OSOx %");
    EXPECT_EQ(c.Channel[mpOpt2].Caption, "Opt2");
    EXPECT_FALSE(c.Channel[mpSoundVel].Enabled);  // no sound-velocity sensor
    EXPECT_TRUE(c.Channel[mpSal].Enabled && c.Channel[mpTemp].Enabled && c.Channel[mpSigmaT].Enabled);

    // Record 0: the oxygen slot carries channel 1's reading.
    const TMultigraphValues v = MultigraphValues(0, c.OxMode, 760);
    EXPECT_DOUBLE_EQ(v[mpOxSat], Opt1Value(0));
    EXPECT_NEAR(v[mpOxSat], 5.0, 0.1);
    EXPECT_TRUE(IsMissing(v[mpOpt1]));
    EXPECT_FALSE(IsMissing(v[mpOxConc]));
    EXPECT_FLOAT_EQ(v[mpSal], 35.0);
    EXPECT_FLOAT_EQ(v[mpTemp], 15.0);
}

TEST_F(MultigraphData, ReadoutUsesEachParametersDecimalsAndBlanksMissingValues)
{
    make({"cast"});
    ASSERT_TRUE(open("CAST"));
    UpdateSensorFlags(MeasFileBase);
    SetViewDescriptors();
    struct Case {
        int param;
        double value;
        const char* text;
    } cases[] = {
        {mpTemp, 13.99843, "13.998"}, {mpSal, 30.16667, "30.17"},  {mpSoundVel, 1507.9968, "1508.00"},
        {mpSigmaT, 22.51234, "22.512"}, {mpDepth, 0.5, "0.50"},    {mpTemp, -999, ""},
        {mpSal, -900.5, ""},            {mpCond, -899.5, "-899.50"}, {mpSigmaT, std::nan(""), ""},
        {mpOxConc, HUGE_VAL, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MultigraphReadout(c.param, c.value, 0), c.text) << c.param << " " << c.value;
}
