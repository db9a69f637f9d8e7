// The export date and time format dialog: it shows the stored choice (a
// stored value out of range as the first item) and stores the chosen one.
#include <gtest/gtest.h>

#include "terminal/data/std_tables.h"
#include "terminal/ui/core/export/export_date_time_logic.h"

using namespace kvdata;
using namespace kvui;

namespace {

TEST(ExportDateTimeDialog, ShowsAndStoresTheChoice)
{
    TdlgExportDateTimeLogic d;
    for (int stored : {2, 7}) {
        ExportDateTimeFormat = stored;
        d.FormShow();
        EXPECT_EQ(d.ItemIndex, stored == 2 ? 2 : 0);
    }
    d.ItemIndex = 1;
    d.OKBtnClick();
    EXPECT_EQ(ExportDateTimeFormat, 1);
    EXPECT_STREQ(TdlgExportDateTimeLogic::Items[2], "mm/dd/yyyy hh:mm:ss AM/PM");
}

} // namespace
