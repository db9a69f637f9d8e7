#pragma once
// The debug tool "Flush": one serial probe runs over the eleven rates from
// 300 to 115200 baud on the instrument link's port, 3 s per try and no
// further rounds, and its result is not used; stepping through the rates
// clears whatever the instrument and the line still hold.
#include <cstdint>
#include <vector>

namespace kvcomm {

class TQrObjComm;

// The rates the flush steps through.
const std::vector<uint32_t>& FlushBauds();

// Runs the flush on the link's serial port. The port opens once at a time,
// so an open link is closed for the probe and opened again afterwards. The
// waits run on the program's clock, which keeps the window's events going.
void FlushInstrumentPort(TQrObjComm& link);

} // namespace kvcomm
