#pragma once
// The selection that every list, table, graph, print and export works on: a
// series of the open set and a contiguous range of its records (the
// variables live in globals.h). NySerie selects a whole series, optionally
// without the records at its start and end that are shallower than the
// masking depth; TSelectDlg holds the rules of the selection dialog (series
// list, the three coupled spin edits, OK and Cancel) without its widgets.
#include <cstdint>
#include <string>
#include <vector>

namespace kvdata {

// Records shallower than this (m) are masked at both ends of a series
// (settings "Options"/"MinDybdeForslag", default 0.2).
extern double MinDepthSuggestion;

// The masking check box ("Select"/"Mask0Depth", default true; the text of a
// number is taken too, as by the other settings).
bool ReadMask0Depth();
void WriteMask0Depth(bool Checked);

// Selects the whole series SelSeries into SelFirst, SelLast, SelFirstNumber,
// SelRecordCount and SelCount; with Mask, the range runs from the first to
// the last record at or below MinDepthSuggestion (the whole series when no
// record is that deep). Depths are taken with the series cursor where the
// caller left it. CurSeries, SelUpCast and SelInterval are not touched.
// Nothing happens when SelSeries is not a series of the table.
void NySerie(bool Mask);

// "Mask measurements with depth less than 0.2m" (the user's decimal separator).
std::string MaskCaption();

// The series list row of series s (1-based): number, first and last
// measurement number and record count as right-aligned columns (each ended
// by char 11), then TAB, the start date "yy.mm.dd", TAB, the start time
// "hh:mm:ss".
std::string SeriesListRow(int32_t s);

class TSelectDlg {
public:
    enum TSpin { spFirst = 0, spLast = 1, spCount = 2 };
    struct TSpinEdit {
        int32_t Value = 0;
        int32_t Min = 0;
        int32_t Max = 0;
        bool Typing = false;  // a key was pressed and the edit not yet left
    };

    // Takes the check box state from the settings.
    TSelectDlg();

    // Prepares the dialog for showing. False when the set has no series: the
    // selection is then records 0..0, first number 1, count 1, interval 5,
    // and the dialog closes at once as cancelled.
    bool Show();

    // The list's choice (0-based): selects that whole series.
    void ChooseSeries(int32_t Index);
    // The masking check box was clicked: stores its state and, while the
    // dialog is shown, selects the series again.
    void ClickMask(bool Checked);

    // The spin edits. A key press marks the edit as being typed in: its value
    // then follows the text without being clamped until the edit is left or
    // one of its buttons clicked. Texts that are not (yet) numbers are ignored.
    void KeyPress(TSpin Spin);
    void TextChanged(TSpin Spin, const std::string& Text);
    void ButtonClick(TSpin Spin, int32_t Value);
    void Leave(TSpin Spin);

    // OK applies the selection; Cancel goes back to the one the dialog was
    // shown with (a series chosen in the list meanwhile is forgotten).
    void Ok();
    void Cancel();

    bool Mask0Depth = true;
    std::string MaskText;              // the check box caption
    std::vector<std::string> Rows;     // one per series
    int32_t ListIndex = 0;
    TSpinEdit Spins[3];
    bool UpCast = false;
    bool Shown = false;

private:
    void setSpins();
    void apply(TSpin Spin);

    struct Saved {
        int32_t series, cur, first, last, firstNumber, count, recordCount, interval;
        bool upCast;
    } saved_{};
};

} // namespace kvdata
