/*
 * Keeps the export date/time choice in the range 0..2 of Items. FormShow shows an out-of-range
 * stored value as item 0, and OK clamps the chosen index before storing it.
 */
#include "terminal/ui/core/export/export_date_time_logic.h"

#include <algorithm>

#include "terminal/data/std_tables.h"

using namespace kvdata;

namespace kvui {

const char* const TdlgExportDateTimeLogic::Items[3] = {"Use computer settings", "dd.mm.yyyy hh:mm:ss",
                                                        "mm/dd/yyyy hh:mm:ss AM/PM"};

void TdlgExportDateTimeLogic::FormShow()
{
    ItemIndex = ExportDateTimeFormat >= 0 && ExportDateTimeFormat <= 2 ? ExportDateTimeFormat : 0;
}

void TdlgExportDateTimeLogic::OKBtnClick()
{
    ExportDateTimeFormat = std::clamp(ItemIndex, 0, 2);
}

} // namespace kvui
