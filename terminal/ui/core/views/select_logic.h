#pragma once
// The selection dialog ("Select first and last measurement") without its
// widgets: the series list, the masking check box, the three coupled spin
// edits, OK and Cancel. What a whole series is, with or without masking, is
// NySerie (terminal/data/selection.h).
#include <cstdint>
#include <string>
#include <vector>

namespace kvui {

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

} // namespace kvui
