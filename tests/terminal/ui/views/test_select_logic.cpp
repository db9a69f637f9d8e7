// The rules of the selection dialog: series rows, spin ranges, the coupled
// spin edits, OK and Cancel.
#include "terminal/data/cast_fixture.h"
#include "terminal/ui/core/views/select_logic.h"

using namespace kvdata;
using namespace kvui;

using namespace casttest;

namespace {

class Selection : public CastTest {};

TEST_F(Selection, DialogWithoutSeriesClosesWithTheDefaultSelection)
{
    RefCount = 0;
    SelFirst = 7;
    SelLast = 9;
    TSelectDlg dlg;
    EXPECT_FALSE(dlg.Show());
    EXPECT_EQ(SelFirst, 0);
    EXPECT_EQ(SelLast, 0);
    EXPECT_EQ(SelFirstNumber, 1);
    EXPECT_EQ(SelCount, 1);
    EXPECT_EQ(SelInterval, 5);
}

TEST_F(Selection, DialogRowsCaptionAndSpinRanges)
{
    MinDepthSuggestion = 1.5;
    addSeries(at({1, 2, 3}), 1, 1, Start{24, 3, 5, 13, 7, 9});
    addSeries(at({1, 2, 3, 4}), 40, 60, Start{99, 12, 31, 0, 0, 5});
    SelCount = 0;  // a set just opened
    SelSeries = 2;
    TSelectDlg dlg;
    ASSERT_TRUE(dlg.Show());
    EXPECT_EQ(dlg.MaskText, "Mask measurements with depth less than 1.5m");
    ASSERT_EQ(dlg.Rows.size(), 2u);
    EXPECT_EQ(dlg.Rows[0], "1\x0B" "1\x0B" "3\x0B" "3\x0B\t24.03.05\t13:07:09");
    EXPECT_EQ(dlg.Rows[1], "2\x0B" "40\x0B" "43\x0B" "4\x0B\t99.12.31\t00:00:05");
    EXPECT_EQ(dlg.ListIndex, 1);
    // The whole series was chosen (masked from 2 m on) and the spins follow it.
    EXPECT_EQ(SelFirstNumber, 41);
    const auto& sp = dlg.Spins;
    EXPECT_EQ(sp[TSelectDlg::spFirst].Min, 40);
    EXPECT_EQ(sp[TSelectDlg::spFirst].Max, 43);  // first number + records after it - 1
    EXPECT_EQ(sp[TSelectDlg::spLast].Max, 43);
    EXPECT_EQ(sp[TSelectDlg::spCount].Max, 3);
    EXPECT_EQ(sp[TSelectDlg::spFirst].Value, 41);
    EXPECT_EQ(sp[TSelectDlg::spLast].Value, 43);
    EXPECT_EQ(sp[TSelectDlg::spCount].Value, 3);

    // Choosing the first series: its range ends before the next series' first number.
    dlg.ChooseSeries(0);
    EXPECT_EQ(SelSeries, 1);
    EXPECT_EQ(sp[TSelectDlg::spFirst].Max, 39);
    EXPECT_EQ(sp[TSelectDlg::spLast].Value, 3);
}

TEST_F(Selection, SpinEditsClampOnlyOnceTheUserStopsTyping)
{
    addSeries(at({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}), 10);
    SelCount = 0;
    TSelectDlg dlg;
    ASSERT_TRUE(dlg.Show());
    auto& first = dlg.Spins[TSelectDlg::spFirst];
    auto& last = dlg.Spins[TSelectDlg::spLast];
    auto& count = dlg.Spins[TSelectDlg::spCount];
    ASSERT_EQ(first.Value, 10);
    ASSERT_EQ(last.Value, 29);

    // Typing "12": the "1" is below the range but is not clamped yet.
    dlg.KeyPress(TSelectDlg::spFirst);
    dlg.TextChanged(TSelectDlg::spFirst, "1");
    EXPECT_EQ(first.Value, 1);
    dlg.KeyPress(TSelectDlg::spFirst);
    dlg.TextChanged(TSelectDlg::spFirst, "12");
    EXPECT_EQ(first.Value, 12);
    EXPECT_EQ(count.Value, 18);
    dlg.Leave(TSelectDlg::spFirst);
    EXPECT_EQ(first.Value, 12);
    EXPECT_EQ(count.Max, 18);

    // A number above the range is clamped when the edit is left; Last follows.
    dlg.KeyPress(TSelectDlg::spFirst);
    dlg.TextChanged(TSelectDlg::spFirst, "95");
    EXPECT_EQ(first.Value, 95);
    dlg.Leave(TSelectDlg::spFirst);
    EXPECT_EQ(first.Value, 29);
    EXPECT_EQ(last.Value, 29);
    EXPECT_EQ(count.Value, 1);

    // Last below First pulls First down; half-typed text is ignored.
    dlg.ButtonClick(TSelectDlg::spFirst, 20);
    dlg.TextChanged(TSelectDlg::spLast, "-");
    EXPECT_EQ(last.Value, 29);
    dlg.ButtonClick(TSelectDlg::spLast, 15);
    EXPECT_EQ(first.Value, 15);
    EXPECT_EQ(count.Value, 1);
    dlg.ButtonClick(TSelectDlg::spLast, 18);
    EXPECT_EQ(count.Value, 4);

    // Count is clamped to its range (set when First last changed) and sets Last.
    dlg.KeyPress(TSelectDlg::spCount);
    dlg.TextChanged(TSelectDlg::spCount, "100");
    EXPECT_EQ(last.Value, 18);
    dlg.Leave(TSelectDlg::spCount);
    EXPECT_EQ(count.Value, 10);
    EXPECT_EQ(last.Value, 24);
}

TEST_F(Selection, OkAppliesAndCancelRestores)
{
    addSeries(at({1, 2, 3}), 1, 5);
    addSeries(at({1, 2, 3, 4, 5, 6}), 10, 30);
    SelSeries = 1;
    SelCount = 0;
    TSelectDlg dlg;
    ASSERT_TRUE(dlg.Show());
    const int32_t first = SelFirst, last = SelLast;

    // Cancel after choosing another series keeps the selection the dialog opened with.
    dlg.ChooseSeries(1);
    EXPECT_EQ(SelSeries, 2);
    dlg.Cancel();
    EXPECT_EQ(SelSeries, 1);
    EXPECT_EQ(SelFirst, first);
    EXPECT_EQ(SelLast, last);

    ASSERT_TRUE(dlg.Show());
    dlg.ChooseSeries(1);
    dlg.ButtonClick(TSelectDlg::spFirst, 12);
    dlg.ButtonClick(TSelectDlg::spLast, 14);
    dlg.UpCast = true;
    dlg.Ok();
    EXPECT_EQ(SelSeries, 2);
    EXPECT_EQ(CurSeries, 2);
    EXPECT_TRUE(SelUpCast);
    EXPECT_EQ(SelFirstNumber, 12);
    EXPECT_EQ(SelFirst, 5);
    EXPECT_EQ(SelLast, 7);
    EXPECT_EQ(SelCount, 3);
    EXPECT_EQ(SelRecordCount, 3);
    EXPECT_EQ(SelInterval, 30);
    EXPECT_EQ(SelDeepestIndex, 7);  // the statistics ran
}

TEST_F(Selection, MaskCheckBoxIsKeptInTheSettings)
{
    addSeries(at({0.1, 1, 2, 0.1}));
    SelCount = 0;
    {
        TSelectDlg dlg;
        EXPECT_TRUE(dlg.Mask0Depth);  // default
        ASSERT_TRUE(dlg.Show());
        EXPECT_EQ(SelFirst, 1);
        dlg.ClickMask(false);  // selects the series again, now unmasked
        EXPECT_EQ(SelFirst, 0);
        EXPECT_EQ(SelLast, 3);
    }
    EXPECT_FALSE(ReadMask0Depth());
    TSelectDlg again;
    EXPECT_FALSE(again.Mask0Depth);
}

} // namespace
