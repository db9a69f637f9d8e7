#pragma once
// Erasing a stretch of bad values from a measurement set on disk. The records
// stay; the chosen values of every record in the stretch are replaced by a
// straight line between the last good record before it and the first good
// record after it. The set's files are read whole, changed in memory and
// written back through temporary files; each changed file keeps its previous
// form under its backup name, and a failure or a cancel leaves them all as
// they were.
#include <cstdint>
#include <string>

namespace kvdata {

struct TEraseChoice {
    bool Sal = false;    // salinity and conductivity
    bool Temp = false;
    bool Ox = false;
    bool Opt1 = false;
    bool Opt2 = false;
    bool SoundVel = false;
    bool Press = false;
    bool Pos = false;
};

// A coordinate above 180 or below -180 counts as missing (-999).
double ClampCoordinate(double Value);

// Opens the set Base (its .KV5 must exist) for erasing: upgrades an older
// layout on disk, then sets the sensor flags from its header and settings.
// False, with *why, when the set cannot be read.
bool PrepareEraseSet(const std::string& Base, std::string* why = nullptr);

enum class TEraseResult { Done, InvalidRange, Cancelled, Failed };

// Erases the values of records First..Last (measurement numbers) of the set
// Base. InvalidRange when a number is not in the file or they are in the
// wrong order ("Invalid data entered."); Failed with *why when a file cannot
// be read or written. Runs under the progress form; Cancelled writes nothing.
TEraseResult EraseValues(const std::string& Base, int32_t FirstNo, int32_t LastNo, const TEraseChoice& Choice,
                         std::string* why = nullptr);

} // namespace kvdata
