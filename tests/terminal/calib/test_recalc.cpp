// The coefficient recalculation dialog without its window: the raw numbers
// found by scanning the instrument's conversion, the new offsets, the field
// notation and the Calc buttons' state.
#include <gtest/gtest.h>

#include <cmath>

#include "terminal/calib/recalc/recalc_logic.h"
#include "terminal/data/fit_numerics.h"

using namespace kvdata;

namespace {

void coefficients(TReCalcLogic& d, int first, const char* a, const char* b, const char* c)
{
    const char* texts[] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        d.CoefText[static_cast<std::size_t>(first + i)] = texts[i];
        d.EditExit(first + i);
    }
}

} // namespace

// Nc is the first raw number from 401 whose conductivity reaches C1; new G
// maps Nc onto the reference value.
TEST(Recalculation, ConductivityRawNumberAndNewG)
{
    struct Case {
        const char *g, *h, *i, *c1;
        const char* nc;
        const char* c2;
        const char* newG;
    };
    const Case cases[] = {
        {"0", "0.5", "0", "1000", "2000", "1000.25", "2.50000000000E-01"},
        {"0", "0.5", "0", "100", "Underflow", "1000", ""},   // C(401) = 200.5 already
        {"0", "0.5", "0", "60000", "Overflow", "1000", ""},  // C(100000) = 50000
        {"0", "0", "0.0625", "156250000", "50000", "156250001", "1.00000000000E+00"},
        {"1", "0.5", "0", "1001", "2000", "1001", "1.00000000000E+00"},
        {"0", "0.5", "0", "20,5", "", "1000", ""},  // not a number with "." as separator
    };
    for (const auto& c : cases) {
        TReCalcLogic d;
        d.ActivePage = TReCalcLogic::ConductivityPage;
        coefficients(d, TReCalcLogic::G, c.g, c.h, c.i);
        EXPECT_TRUE(d.CalcBtn1Enabled && d.CalcBtn2Enabled);
        d.EditC1 = c.c1;
        d.CalcBtn1Click();
        EXPECT_EQ(d.EditN1, c.nc) << c.c1;
        d.EditC2 = c.c2;
        d.EditG2 = "old";
        d.CalcBtn2Click();
        EXPECT_EQ(d.EditG2, c.newG) << c.c1;
    }
}

// Rt is the first resistance from 3399.9 ohm down whose temperature reaches
// T1; new A from Rt and the reference temperature. Taking for T2 the
// temperature the old coefficients give at Rt returns the old A.
TEST(Recalculation, ThermistorRawResistanceAndNewA)
{
    const long double A = 1.3912550000E-03L, B = 2.7215060000E-04L, C = 1.5986080000E-07L;
    // The temperature of a resistance by the model, independently of the scan.
    const auto model = [&](double r) {
        const long double l = std::log(static_cast<long double>(r));
        return static_cast<double>(1 / (A + B * l + C * l * l * l) - 273.15L);
    };
    TReCalcLogic d;
    coefficients(d, TReCalcLogic::A, "1.391255E-03", "2.721506E-04", "1.598608E-07");
    EXPECT_EQ(d.CoefText[0], "1.39125500000E-03");
    EXPECT_TRUE(d.CalcBtn3Enabled && d.CalcBtn4Enabled);

    d.EditT1 = "20";
    d.CalcBtn3Click();
    const double rt = std::stod(d.EditR1);
    EXPECT_GE(model(rt), 20.0);
    EXPECT_LT(model(rt + 0.1), 20.0);  // the first from the top
    EXPECT_EQ(d.EditR1.find('.'), d.EditR1.size() - 2);

    char t2[64];
    std::snprintf(t2, sizeof t2, "%.15g", model(rt));
    d.EditT2 = t2;
    d.CalcBtn4Click();
    EXPECT_NEAR(std::stold(d.EditA2), A, 1e-13L) << d.EditA2;

    // A hot reading below 0.9 ohm overflows; a cold one underflows.
    d.EditT1 = "5000";
    d.CalcBtn3Click();
    EXPECT_EQ(d.EditR1, "Overflow");
    d.CalcBtn4Click();
    EXPECT_EQ(d.EditA2, "");
    d.EditT1 = "-60";
    d.CalcBtn3Click();
    EXPECT_EQ(d.EditR1, "Underflow");

    // Without coefficients the model has no value: the first step stops.
    TReCalcLogic empty;
    empty.EditT1 = "20";
    empty.CalcBtn3Click();
    EXPECT_EQ(empty.EditR1, "Underflow");
}

// A field that is not a number keeps its text and last value and switches
// the page's Calc buttons off; the instrument number is shared.
TEST(Recalculation, FieldsAndButtons)
{
    TReCalcLogic d;
    d.ActivePage = TReCalcLogic::ConductivityPage;
    coefficients(d, TReCalcLogic::G, "1", "2", "3");
    EXPECT_EQ(d.CoefText[TReCalcLogic::H], "2.00000000000E+00");
    EXPECT_TRUE(d.CalcBtn1Enabled);
    EXPECT_FALSE(d.CalcBtn3Enabled);  // the other page is not judged
    d.CoefText[TReCalcLogic::H] = "two";
    d.EditExit(TReCalcLogic::H);
    EXPECT_EQ(d.CoefText[TReCalcLogic::H], "two");
    EXPECT_EQ(d.Coef[TReCalcLogic::H], 2);
    EXPECT_FALSE(d.CalcBtn1Enabled || d.CalcBtn2Enabled);

    EXPECT_EQ(RecalcNumberText(-0.000123456789012345L), "-1.23456789012E-04");
    EXPECT_EQ(RecalcNumberText(1.5e100L), "1.50000000000E+100");

    d.EditInst1 = "1234";
    d.EditInst1Exit();
    EXPECT_EQ(d.EditInst2, "1234");
}
