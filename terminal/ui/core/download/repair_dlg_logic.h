#pragma once
// The logic of the download's repair dialogs without their widgets: the
// reference-line dialog's sensor boxes and the mask they give, and the
// optional-channel parameters dialog's boxes (what they show, which may be
// changed, how the three lists of a channel follow each other, and OK).
// The date-line dialog's texts are DefaultDateLineAnswer, the error list's
// lines ErrList (terminal/comm).
#include <array>
#include <string>
#include <vector>

#include "terminal/comm/download_repair.h"
#include "terminal/data/sensor_mask.h"

namespace kvui {

// ---- reference-line dialog ("Error in ref line")

// The eleven sensor boxes, in the dialog's order.
enum TRefLineBox { rbS, rbC, rbT, rbD, rbCv, rbOX, rbOP, rbOF, rbOFOF, rbOT, rbOTOT, RefLineBoxCount };

struct TRefLineBoxText {
    const char* Caption;  // the box: "S", "C", ...
    const char* Label;    // beside it: "Salinity", ...
};
extern const std::array<TRefLineBoxText, RefLineBoxCount> RefLineBoxTexts;

using TRefLineChecks = std::array<bool, RefLineBoxCount>;

// The boxes as every showing starts: T and D checked.
TRefLineChecks RefLineDefaultChecks();
// A box has just been checked: the boxes it excludes are unchecked.
void RefLineBoxChecked(TRefLineChecks& checks, TRefLineBox box);
// The sensor mask of the checked boxes ("OT" goes to channel 2 only beside "OF").
kvdata::TSensorMask RefLineMask(const TRefLineChecks& checks);
// The heading over the received line.
std::string RefLineHeading(int32_t measNo);
std::string DateLineHeading(int32_t measNo);

// ---- optional-channel parameters dialog

// Items of the channel lists, at the same index they belong together.
extern const std::vector<std::string> OptLongItems;   // "Turbidity", "Fluorescense"
extern const std::vector<std::string> OptShortItems;  // "T (FTU)", "F (µg/l)"
extern const std::vector<std::string> OptUnitItems;   // "FTU", "µg/l"

struct TOptChannelBoxes {
    std::string Long, Short, Unit;  // the three editable lists' texts
    bool Ox = false;                // "Oxygen sensor"
    bool ListsEnabled = false;
    bool OxEnabled = false;
};

class TOptPrmLogic {
public:
    TOptChannelBoxes Ch[2];

    // Each showing: the boxes from the open set's mask and descriptors.
    void FormShow();
    // "Oxygen sensor" of channel 1 or 2 clicked (its new state given).
    void OxClicked(int channel, bool checked);
    // An item chosen in one of a channel's lists (0 long, 1 short, 2 unit):
    // the other two take the items at the same index; a text that matches no
    // item changes nothing.
    void ListChosen(int channel, int list, const std::string& text);
    // OK: what the user changed since the showing, and only that, stored in
    // the set's .INI (the first 20, 20 and 12 characters of the texts) and
    // the sensor flags chosen again; a box left as it was shown keeps its key
    // as it is, so OK with nothing changed writes nothing. False with the
    // reason when the file could not be written.
    bool Ok(std::string* why = nullptr);

private:
    void showChannel1();
    void showChannel2();
    TOptChannelBoxes shown_[2];  // the boxes as the showing filled them
};

} // namespace kvui
