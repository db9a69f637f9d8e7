#pragma once
// A firmware job (a check or an update) as the firmware window runs it: while
// it runs the library owns the instrument link, and the update command's own
// ending, successful or not.
#include "extension/device/firmware_operations.h"

namespace vytfirmware {

// Held for the length of a job: the library owns the link (the device
// settings and the host's download stay away), every received character is
// the library's alone, and the library's own closes of the host link do not
// forget the device. The gate runs as the job starts and again as it ends.
class FirmwareJob {
public:
    FirmwareJob();
    ~FirmwareJob();
    FirmwareJob(const FirmwareJob&) = delete;
    FirmwareJob& operator=(const FirmwareJob&) = delete;
};

// The update command: installs the manifest's firmware on the device that
// the check confirmed, then returns the logger from its local menu and
// forgets the identified device (detection must run again). When the update
// fails before the device started to update (phase 3 or earlier), the logger
// is returned from its local menu (a failure of that is ignored); later,
// nothing more is sent to it. The failure then goes on to the caller with
// `phase` telling how far the update got.
void update(FirmwareOperations& operations, const Identity& identity, const Manifest& manifest, Phase& phase);

} // namespace vytfirmware
