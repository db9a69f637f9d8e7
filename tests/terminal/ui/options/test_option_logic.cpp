// The option dialogs' rules without widgets: the order of the oxygen units
// in their list, the minimum depth typed with either decimal sign, and the
// axis-scaling dialog's shown ranges, default scale and warning when a
// manual range cuts into the data.
#include <gtest/gtest.h>

#include "terminal/data/cast_fixture.h"
#include "terminal/ui/core/options/option_logic.h"

using namespace kvdata;

using namespace kvui;

TEST(OptionLogic, OxygenUnitListOrderDiffersFromTheProgramsUnits)
{
    // List: mg/l, ml/l, µmol/l, µmol/kg. Units: 0 mg/l, 1 ml/l, 2 µmol/kg, 3 µmol/l.
    const int itemOfUnit[] = {0, 1, 3, 2};
    for (int unit = 0; unit < 4; ++unit) {
        EXPECT_EQ(OxygenUnitItem(unit), itemOfUnit[unit]) << unit;
        EXPECT_EQ(OxygenUnitOfItem(itemOfUnit[unit]), unit) << unit;
    }
    EXPECT_EQ(OxygenUnitOfItem(3), 2) << "µmol/kg is item 3 and unit 2";
    EXPECT_EQ(OxygenUnitItem(7), 0);
    EXPECT_EQ(OxygenUnitOfItem(-1), 0);
    EXPECT_EQ(OxygenUnitOfItem(4), 0);
}

TEST(OptionLogic, MinimumDepthTakesEitherDecimalSignAndIsStoredWithAPoint)
{
    double v = 7;
    ASSERT_TRUE(ParseMinDepth("0,5", v));
    EXPECT_DOUBLE_EQ(v, 0.5);
    EXPECT_EQ(MinDepthText(v), "0.5");
    ASSERT_TRUE(ParseMinDepth("12", v));
    EXPECT_EQ(MinDepthText(v), "12.0");
    v = 7;
    EXPECT_FALSE(ParseMinDepth("deep", v));
    EXPECT_FALSE(ParseMinDepth("", v));
    EXPECT_DOUBLE_EQ(v, 7) << "a text that is not a number changes nothing";
}

namespace {
class Scaling : public casttest::CastTest {
protected:
    // One cast with salinity from 33 to 36 and depths 1 to 40.
    void SetUp() override
    {
        CastTest::SetUp();
        std::vector<casttest::Sample> s;
        for (int i = 0; i < 4; ++i) {
            casttest::Sample x{1.0 + 13 * i};
            x.sal = 33 + i;
            s.push_back(x);
        }
        addSeries(s);
        SelFirst = 0;
        SelLast = MeasCount - 1;
        ComputeSelectionStats();
    }
};
} // namespace

TEST_F(Scaling, ManualRangeThatCutsIntoTheDataWarns)
{
    struct Case {
        const char *min, *max;
        bool warns;
    } cases[] = {
        {"34", "35", true},     // inside the data's 33..36
        {"30", "40", false},    // around it
        {"33", "36", false},    // the data's own range
        {"33,2", "36", true},   // above the minimum by more than the tolerance
        {"33.05", "35.95", false},  // within the tolerance
        {"x", "", false},       // not numbers: the data's range stays
    };
    for (const Case& c : cases) {
        TScaleTexts t;
        t[srSal] = {c.min, c.max};
        ManualScaling = true;
        EXPECT_EQ(ApplyManualScale(t), c.warns) << c.min << ".." << c.max;
        EXPECT_TRUE(ManualScaling);
    }
    TScaleTexts t;
    t[srSal] = {"30", "40"};
    t[srDepth] = {"0", "50"};
    ApplyManualScale(t);
    EXPECT_DOUBLE_EQ(AxisRanges.SalMin, 30);
    EXPECT_DOUBLE_EQ(AxisRanges.SalMax, 40);
    EXPECT_DOUBLE_EQ(AxisRanges.DepthMax, 50);
    EXPECT_DOUBLE_EQ(AxisRanges.TempMin, 10) << "rows left empty keep the data's range";
    t[srDepth] = {"0", "39"};  // the deepest record is at 40 m: cuts by more than 0.9
    EXPECT_TRUE(ApplyManualScale(t));
    t[srDepth] = {"0", "39.2"};
    EXPECT_FALSE(ApplyManualScale(t));
}

TEST_F(Scaling, ShownRangesNeverLieInsideTheTrueOnes)
{
    EXPECT_EQ(ScaleMinText(srDepth, 12.3), "12");
    EXPECT_EQ(ScaleMaxText(srDepth, 12.3), "13");
    EXPECT_EQ(ScaleMinText(srDepth, 0.2), "0");
    EXPECT_EQ(ScaleMinText(srSoundVel, 1490.0), "1490");
    EXPECT_EQ(ScaleMinText(srSal, 33.04), "33.0");
    EXPECT_EQ(ScaleMaxText(srSal, 33.04), "33.1");
    EXPECT_EQ(ScaleMinText(srTemp, 0.01), "0.0");
}

TEST_F(Scaling, DefaultScaleWithoutAnOpenSet)
{
    SelDeepestIndex = 3;
    const TAxisRanges d = DefaultScale();
    EXPECT_EQ(SelDeepestIndex, 0);
    EXPECT_DOUBLE_EQ(d.DepthMax, 500);
    EXPECT_DOUBLE_EQ(d.SalMin, 32);
    EXPECT_DOUBLE_EQ(d.TempMax, 12);
    EXPECT_FLOAT_EQ(d.OxSatMin, 70);
    EXPECT_DOUBLE_EQ(d.SoundVelMin, 1400);
    EXPECT_NEAR(d.OxConcMin / d.OxConcMax, 0.9, 1e-6);
    EXPECT_FLOAT_EQ(d.Opt1Min, 10);
    EXPECT_FLOAT_EQ(d.Opt1OxMax, 0);
}
