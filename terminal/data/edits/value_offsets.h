#pragma once
// Constant offsets added to the open set's values, for all records or for the
// selection, the result saved under a name the user chose. With auto adjust a
// temperature or pressure offset recomputes salinity (from the unchanged
// conductivity) and sound velocity instead of shifting them by hand.
//
// The offsets are applied in memory and the set written under the new name;
// only a complete write makes the new name the open set's. A failed write or
// a cancel puts the records and the name back as they were.
#include <cstdint>
#include <string>

namespace kvdata {

struct TValueOffsets {
    double Sal = 0, Cond = 0, Temp = 0, Ox = 0, SoundVel = 0, Press = 0, Opt1 = 0, Opt2 = 0;
};

// What the dialog's controls show for the open set's sensors.
struct TOffsetControls {
    std::string AutoLabel;
    bool AutoEnabled = false;
    bool Sal = false, Cond = false, Temp = false, Ox = false, SoundVel = false, Press = true;
    bool Opt1 = false, Opt2 = false;
    std::string Opt1Label, Opt2Label;
};
TOffsetControls OffsetControls(bool AutoChecked);

// Reads the eight offset texts (salinity, conductivity, temperature, oxygen,
// sound velocity, pressure, channel 1, channel 2); false when one is not a
// number.
bool ParseOffsets(const std::string (&texts)[8], TValueOffsets& out);

enum class TOffsetResult { Done, Cancelled, Failed };

// Applies the offsets to records First..Last (store indexes) and writes the
// set as NewBase with the non-primary value recomputed, carrying everything of
// the open set (WriteMeasFileAs: oxygen, optional channels, positions, series
// table, .INI; a failed .INI copy is warned about). Done: the open set is
// NewBase. Otherwise the store and MeasFileBase are as before (*why says why
// a write failed).
TOffsetResult ApplyValueOffsets(const TValueOffsets& d, bool Auto, int32_t First, int32_t Last,
                                const std::string& NewBase, std::string* why);

} // namespace kvdata
