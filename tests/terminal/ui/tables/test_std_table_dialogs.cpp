// The rules of the dialogs that edit the standard tables' lists and switches
// and of the export options: what a cell or field shows after editing, what
// OK stores in the lists and the settings, what is refused and how, and the
// ties between the export options' controls.
#include <gtest/gtest.h>

#include "platform/prompt.h"
#include "platform/registry_ini.h"
#include "terminal/data/std_depths.h"
#include "terminal/ui/core/tables/std_table_dialogs.h"
#include "terminal/ui/core/views/export_options.h"

using namespace kvdata;

using namespace kvui;

namespace {

platform::ScriptedPrompt& scripted() { return dynamic_cast<platform::ScriptedPrompt&>(platform::prompt()); }

class TableDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        StdDepths = DefaultStdDepths();
        StdTemps = DefaultStdTemps();
        DepthSections = DefaultDepthSections();
        ShowDypSectSnitt = false;
        StdDypAvgMax = 0;
        StdDypAvgTime = 30;
        scripted().clear();
        scripted().messages.clear();
        scripted().lenient = true;
    }
    void TearDown() override
    {
        scripted().lenient = false;
        scripted().messages.clear();
    }
    static std::vector<std::string> shown()
    {
        std::vector<std::string> out;
        for (const auto& m : scripted().messages)
            out.push_back(m.text);
        return out;
    }
    static platform::RegistryIniFile store() { return platform::RegistryIniFile("Software\\QRX\\RaVezed"); }
};

TEST_F(TableDialogs, StandardDepthsRevertBadCellsAndAreStoredSorted)
{
    TDypDialogLogic d;
    d.FormShow();
    EXPECT_EQ(d.Cells[0], "1");
    EXPECT_EQ(d.Cells[32], "500");
    EXPECT_EQ(d.CellEdited(0, "12x"), "1");  // not a number: the stored value
    EXPECT_EQ(d.CellEdited(0, " 600 "), "600");
    EXPECT_EQ(d.CellEdited(4, "4"), "4");
    // Nothing is stored before OK.
    EXPECT_EQ(StdDepths[0], 1);
    d.Ok();
    EXPECT_EQ(StdDepths[0], 2);
    EXPECT_EQ(StdDepths[2], 4);
    EXPECT_EQ(StdDepths[32], 600);
    EXPECT_EQ(store().ReadInteger("KV500StdDepth", "1", -1), 2);
    EXPECT_EQ(store().ReadInteger("KV500StdDepth", "33", -1), 600);
}

TEST_F(TableDialogs, StandardTemperaturesTakeEitherDecimalCharacter)
{
    TStdTempDialogLogic d;
    d.FormShow();
    EXPECT_EQ(d.Cells[0], "20.00");
    EXPECT_EQ(d.CellEdited(3, "12,5"), "12.50");
    EXPECT_EQ(d.CellEdited(4, "warm"), "16.00");
    // 25.125 lies exactly between 25.12 and 25.13: the even one, as the
    // table shows it.
    EXPECT_EQ(d.CellEdited(5, "25.125"), "25.12");
    d.Ok();
    EXPECT_DOUBLE_EQ(StdTemps[0], 25.12);  // as shown, sorted descending
    EXPECT_EQ(store().ReadString("KV500StdTemp", "1", ""), "25.12");
    EXPECT_EQ(store().ReadString("KV500StdTemp", "8", ""), "12.50");
}

TEST_F(TableDialogs, DepthSectionsCheckTheirFields)
{
    TConfigSectionsLogic d;
    d.FormShow();
    EXPECT_EQ(d.Texts[TConfigSectionsLogic::fIntv1], "0.1");
    EXPECT_EQ(d.Texts[TConfigSectionsLogic::fMin2], "5");
    EXPECT_EQ(d.Texts[TConfigSectionsLogic::fIntv3], "10.0");

    // Leaving a field keeps the least values and rewrites it.
    const std::tuple<TConfigSectionsLogic::TField, const char*, const char*> leaving[] = {
        {TConfigSectionsLogic::fIntv2, "0.01", "0.1"}, {TConfigSectionsLogic::fMin2, "0,4", "1"},
        {TConfigSectionsLogic::fMin3, "12.6", "13"}, {TConfigSectionsLogic::fIntv1, "0,25", "0.3"}};
    for (const auto& [field, typed, shown] : leaving) {
        d.Texts[field] = typed;
        EXPECT_TRUE(d.Leave(field));
        EXPECT_EQ(d.Texts[field], shown) << typed;
    }
    d.Texts[TConfigSectionsLogic::fIntv2] = "lots";
    EXPECT_FALSE(d.Leave(TConfigSectionsLogic::fIntv2));
    EXPECT_EQ(shown(), std::vector<std::string>{"Invalid data."});

    // OK names the first field that fails, in the order of the sections.
    d.Texts[TConfigSectionsLogic::fMin3] = "";
    TConfigSectionsLogic::TField failed = TConfigSectionsLogic::fIntv1;
    EXPECT_FALSE(d.Ok(&failed));
    EXPECT_EQ(failed, TConfigSectionsLogic::fIntv2);
    EXPECT_EQ(shown().back(), "Invalid data in increment field.");
    d.Texts[TConfigSectionsLogic::fIntv2] = "2";
    EXPECT_FALSE(d.Ok(&failed));
    EXPECT_EQ(failed, TConfigSectionsLogic::fMin3);
    EXPECT_EQ(shown().back(), "Invalid data in depth field.");
    EXPECT_DOUBLE_EQ(DepthSections[1].Intv, 1.0);  // nothing stored yet

    // Section 3 starting above section 2 is moved below it; section 3
    // follows section 2 on and off.
    d.Texts[TConfigSectionsLogic::fMin2] = "10";
    d.Texts[TConfigSectionsLogic::fMin3] = "8";
    d.SetActive3(false);
    d.SetActive2(false);
    EXPECT_FALSE(d.Active3);
    d.SetActive3(true);
    EXPECT_TRUE(d.Active2);
    ASSERT_TRUE(d.Ok());
    EXPECT_DOUBLE_EQ(DepthSections[1].Min, 10);
    EXPECT_DOUBLE_EQ(DepthSections[2].Min, 11);
    EXPECT_DOUBLE_EQ(DepthSections[1].Intv, 2);
    EXPECT_EQ(store().ReadInteger("KV500StdDepthSect", "Min3", 0), 11);
    EXPECT_EQ(store().ReadString("KV500StdDepthSect", "Intv1", ""), "0.3");

    // An increment typed as 0 just before OK is taken as the least one.
    d.FormShow();
    d.Texts[TConfigSectionsLogic::fIntv1] = "0";
    ASSERT_TRUE(d.Ok());
    EXPECT_DOUBLE_EQ(DepthSections[0].Intv, 0.1);
}

TEST_F(TableDialogs, MultiplePassSetupTakesWholeNumbers)
{
    TMultiPassSetupLogic d;
    d.Fill();
    EXPECT_FALSE(d.Display);
    EXPECT_EQ(d.AveragingTime, "30");
    // Unchecked: the mode goes off and the limits stay.
    d.MaxDepth = "40";
    d.Ok();
    EXPECT_FALSE(ShowDypSectSnitt);
    EXPECT_EQ(StdDypAvgMax, 0);
    const std::tuple<const char*, const char*, int, int> cases[] = {
        {"40", "15", 40, 15}, {"forty", "0", 0, 1}, {"", "x", 0, 1}, {"-5", "-3", -5, 1}};
    for (const auto& [max, time, wantMax, wantTime] : cases) {
        d.Display = true;
        d.MaxDepth = max;
        d.AveragingTime = time;
        d.Ok();
        EXPECT_TRUE(ShowDypSectSnitt);
        EXPECT_EQ(StdDypAvgMax, wantMax) << max;
        EXPECT_EQ(StdDypAvgTime, wantTime) << time;
    }
}

TEST(ExportOptions, ControlsFollowEachOtherAndGiveTheChoices)
{
    TExportDlgLogic d;
    d.PrepareForList(true, true);
    EXPECT_TRUE(d.BoxesShown);
    EXPECT_TRUE(d.PositionsEnabled());
    EXPECT_TRUE(d.Positions);
    EXPECT_FALSE(d.CastMarkEnabled());  // all measurements in one file
    EXPECT_FALSE(d.OtherDelimiterEnabled());

    d.ChooseContents(1);
    d.CastMark = true;
    d.ChooseDelimiter(2);
    d.Other = "#";
    TListExportChoices c = d.Choices();
    EXPECT_EQ(c.Contents, 1);
    EXPECT_EQ(c.Sep, "#");
    EXPECT_TRUE(c.MarkCast);
    EXPECT_TRUE(c.IncludePositions);

    // MSDOS clears the positions box and takes it out of use; Standard gives
    // it back only where the set has positions.
    d.ChooseFileType(1);
    EXPECT_FALSE(d.Positions);
    EXPECT_FALSE(d.PositionsEnabled());
    EXPECT_EQ(d.Choices().Mode, 1);
    d.ChooseFileType(0);
    EXPECT_TRUE(d.PositionsEnabled());
    d.PrepareForList(false, true);
    EXPECT_FALSE(d.PositionsEnabled());
    EXPECT_FALSE(d.Choices().IncludePositions);

    // An empty "Other" field gives the vertical bar; the tables' exports
    // take neither box.
    d.Other.clear();
    EXPECT_EQ(d.Choices().Sep, "|");
    d.PrepareForTables();
    EXPECT_FALSE(d.Choices().MarkCast);
    d.ChooseDelimiter(1);
    EXPECT_EQ(d.Choices().Sep, "\t");
}

} // namespace
