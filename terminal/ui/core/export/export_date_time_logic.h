#pragma once
// The export date and time format dialog without its widgets: the three
// choices of the "ExportLocale" setting (ExportDateTimeFormat,
// terminal/data/std_tables.h). FormShow takes the current choice; OKBtnClick
// makes the chosen item the current one.

namespace kvui {

class TdlgExportDateTimeLogic {
public:
    static constexpr const char* Caption = "Export file date / time format";
    static const char* const Items[3];

    void FormShow();
    void OKBtnClick();

    int ItemIndex = 0;
};

} // namespace kvui
