#pragma once
// Upgrade of measurement sets written by earlier versions (layouts 1 to 11)
// to the current layout, in place: the old files are read and checked first,
// the converted ones written through temporary files, and every replaced file
// is kept under its backup name.
//
// Old .KV5 data records (after the six time bytes; record 0 is a header of the
// same size):
//   1      28 bytes: int16 Interval, int16 MeasNo, real48 primary, temperature, pressure
//   2      34 bytes: as 1 plus real48 sound velocity
//   3..10  28 bytes: int16 Interval, int32 MeasNo, single primary, temperature,
//                    pressure, sound velocity
//   11     44 bytes: as 3..10 with doubles
// "primary" is the salinity when the probe measures salinity, else the
// conductivity. Below layout 7 the low byte of the header's sensor mask is an
// old probe type 1..20; old .OP2 files (layouts 3..6) hold one single per
// record; old .RF2 records are prefixes of the current series record.
#include <cstdint>

#include "terminal/data/sensor_mask.h"

namespace kvdata {

// The 6-byte real of the old files: byte 0 the exponent with bias 129 (0 is
// the value 0.0), bytes 1..5 the mantissa below an implied leading 1 with
// byte 1 least significant, the top bit of byte 5 the sign.
double Real48ToDouble(const unsigned char* b);

// The sensor flags of an old probe type 1..20 as a current mask (T and D
// always, S or C, sound velocity, OX, OP) and the probe model it implies (0
// with S or C, else 2 with OX or OP, else 1).
TSensorMask MaskFromLegacyType(int probeType, uint8_t& probeModel);

// Record size of the old .RF2 of a layout (3..11); 0 when the layout has none.
int OldRefRecordSize(int fileType);

// Converts the set MeasFileBase whose header was just read into MeasHeader.
// Layouts 1 and 2 leave the converted records in the store (RecordsLoaded)
// with only the .KV5 rewritten (their oxygen and position files, whose layout
// has not changed, are read into the store and left as they are); layout 1
// writes its record times as read and stamps them from the series starts in
// memory only. The others write the new .KV5 and the converted .OP2 and
// .RF2, which the caller reads again. Any other layout gives "File type not compatible." and changes
// nothing. A damaged old file is refused with a message before anything is
// written. Messages are not shown in BatchMode.
bool UpgradeFileType();

} // namespace kvdata
