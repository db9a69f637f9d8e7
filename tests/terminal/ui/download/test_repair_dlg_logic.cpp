// The repair dialogs' rules without widgets: the sensor boxes of the
// reference-line dialog and the mask they give, and the coupled lists of the
// optional-channel dialog.
#include <gtest/gtest.h>

#include "terminal/ui/core/download/repair_dlg_logic.h"

using namespace kvdata;
using namespace kvcomm;

using namespace kvui;

TEST(RefLineBoxes, TickedBoxesGiveTheirMask)
{
    struct Case {
        const char* what;
        std::vector<TRefLineBox> ticked;  // in this order, from the defaults (T, D)
        TSensorMask mask;
    };
    const Case cases[] = {
        {"nothing changed", {}, 0xC},
        {"OTOT after OF unchecks OF", {rbOF, rbOTOT}, 0xC | 0x80 | 0x200},
        {"OF and OT: turbidity on channel 2", {rbOF, rbOT}, 0xC | 0x100 | 0x200},
        {"OT alone: turbidity on channel 1", {rbOT}, 0xC | 0x80},
        {"OFOF after OF and OT", {rbOF, rbOT, rbOFOF}, 0xC | 0x100 | 0x400},
        {"S after C unchecks C", {rbC, rbS}, 0xD},
        {"C after S unchecks S", {rbS, rbC}, 0xE},
        {"sound velocity, oxygen, option", {rbCv, rbOX, rbOP}, 0xC | 0x10 | 0x20 | 0x40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRefLineChecks checks = RefLineDefaultChecks();
        for (TRefLineBox b : c.ticked)
            RefLineBoxChecked(checks, b);
        EXPECT_EQ(RefLineMask(checks), c.mask);
    }
}

TEST(OptionalChannelLists, ChoosingAnItemSetsTheOtherTwo)
{
    TOptPrmLogic logic;
    logic.Ch[0] = {"Turbidity", "T (FTU)", "FTU"};
    logic.ListChosen(0, 0, "Fluorescense");
    EXPECT_EQ(logic.Ch[0].Short, "F (\xC2\xB5g/l)");
    EXPECT_EQ(logic.Ch[0].Unit, "\xC2\xB5g/l");
    logic.ListChosen(0, 2, "FTU");
    EXPECT_EQ(logic.Ch[0].Long, "Turbidity");
    EXPECT_EQ(logic.Ch[0].Short, "T (FTU)");
    // A typed text that matches no item changes nothing else.
    logic.ListChosen(0, 0, "Chlorophyll");
    EXPECT_EQ(logic.Ch[0].Long, "Chlorophyll");
    EXPECT_EQ(logic.Ch[0].Short, "T (FTU)");
    EXPECT_EQ(logic.Ch[0].Unit, "FTU");
    // Channel 2 follows the same rule.
    logic.ListChosen(1, 1, "F (\xC2\xB5g/l)");
    EXPECT_EQ(logic.Ch[1].Long, "Fluorescense");
}
