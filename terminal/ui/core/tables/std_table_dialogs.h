#pragma once
// The rules of the four dialogs that edit the standard tables' reference
// lists and switches, without their widgets: the standard depths, the
// standard temperatures, the depth sections, and the multiple-pass set-up of
// the depth-section table. OK stores what the dialog shows; nothing changes
// until then. A number the user left as it was shown keeps its stored value,
// with any decimals beyond those shown.
#include <array>
#include <cstdint>
#include <string>

#include "terminal/data/std_depths.h"

namespace kvui {

// "Set standard depths": one cell per standard depth (rows 1..33).
class TDypDialogLogic {
public:
    static constexpr const char* Caption = "Set standard depths";

    // The cells from the stored list.
    void FormShow();
    // An edited cell as it is shown next: its text as an integer, or the
    // stored value when the text is not one.
    std::string CellEdited(int Row, const std::string& Text);
    // Every cell converted as above, the list sorted ascending and stored.
    void Ok();

    std::array<std::string, kvdata::StdDepthCount> Cells;
};

// "Set standard temperatures": one cell per standard temperature (rows
// 1..20), shown with two decimals.
class TStdTempDialogLogic {
public:
    static constexpr const char* Caption = "Set standard temperatures";

    void FormShow();
    // The cell's first 10 characters with "," or "." as the decimal
    // character, or the stored value when they are not a number.
    std::string CellEdited(int Row, const std::string& Text);
    // Every cell whose text changed converted as above (the others keep
    // their stored values), sorted descending and stored.
    void Ok();

    std::array<std::string, kvdata::StdTempCount> Cells;

private:
    std::array<std::string, kvdata::StdTempCount> shown_;  // the cells as FormShow filled them
};

// "Change standard depth sections": the start depths of sections 2 and 3,
// the increments of all three, and whether sections 2 and 3 are used.
class TConfigSectionsLogic {
public:
    static constexpr const char* Caption = "Change standard depth sections";
    enum TField { fIntv1 = 0, fMin2, fIntv2, fMin3, fIntv3, FieldCount };

    // The fields from the stored sections: depths without decimals,
    // increments with one.
    void FormShow();
    // Leaving a field: its number (either decimal character) is kept, at
    // least 0.1, a depth at least 1, and written back into the field. False,
    // after the message "Invalid data.", when it is not a number.
    bool Leave(TField Field);
    // Section 3 follows section 2 (unchecking 2 unchecks 3, checking 3 checks 2).
    void SetActive2(bool On);
    void SetActive3(bool On);
    // Converts the fields whose text changed in the order Intv1, Min2,
    // Intv2, Min3, Intv3 (the others keep their stored values); the first
    // that fails is reported ("Invalid data in increment field." or
    // "Invalid data in depth field.") and named in *Failed, and nothing is
    // stored. Otherwise the sections are stored (a section 3 that does not
    // start below section 2 starts 1 m below it).
    bool Ok(TField* Failed = nullptr);

    static bool IsDepthField(TField Field) { return Field == fMin2 || Field == fMin3; }

    std::array<std::string, FieldCount> Texts;
    bool Active2 = true;
    bool Active3 = true;

private:
    std::array<std::string, FieldCount> shown_;  // the fields as FormShow filled them
};

// "Setup multiple pass standard depth": the switch and limits of the
// averaged passes of the depth-section table.
class TMultiPassSetupLogic {
public:
    static constexpr const char* Caption = "Setup multiple pass standard depth";

    // The fields from the current switches.
    void Fill();
    // With the box checked: multiple-pass mode on, the maximum depth as
    // typed (0 when it is not a whole number), the averaging time as typed
    // (1 when it is not a whole number or below 1). Unchecked: the mode off,
    // the limits as they were.
    void Ok();

    bool Display = false;
    std::string MaxDepth;
    std::string AveragingTime;
};

} // namespace kvui
