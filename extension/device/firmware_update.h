#pragma once
// The firmware update of a USB logger as one sequence of numbered phases over
// three resources at once: the update server, the logger's disk and the
// logger's menu on its COM port. `install` drives an abstract set of steps
// (`Operations`) and checks the device's identity and running version
// between the steps that could change them. It never retries a step and never
// skips a check: any failure ends the update at once, and the phase reached
// tells whether the device may already be changing.
#include <cstdint>
#include <string>

#include "extension/device/firmware_channel.h"
#include "extension/device/firmware_identity.h"

namespace vytfirmware {

enum class Phase : int32_t {
    Ready = 0,
    Download = 1,      // download and verify the image
    Backup = 2,        // back up the configuration on the PC
    Stage = 3,         // copy the image to the logger disk
    Start = 4,         // start the device's update
    Return = 5,        // wait for disk and port to go and return
    Version = 6,       // read the running version
    UpdateFolder = 7,  // check the device's update folder
    ExtraRestart = 8,  // wait after an extra restart
    Prepare = 9,       // prepare the configuration regeneration
    Restart = 10,      // restart the device
    Regenerate = 11,   // wait for the regenerated configuration
    Check = 12,        // check configuration and version
    Done = 13,
};

// The status text shown for a phase ("Ready." for any other value).
const char* phaseText(Phase phase);

// The steps of an update.
class Operations {
public:
    virtual ~Operations() = default;
    virtual void progress(Phase phase) = 0;
    // The identity the logger's menu and version command report now.
    virtual Identity liveIdentity() = 0;
    virtual void download(const Manifest& manifest) = 0;
    virtual void backup() = 0;
    virtual void stage() = 0;
    virtual void start() = 0;
    // Waits for the logger's disk and port to go and come back.
    virtual void reconnect(bool afterReset) = 0;
    virtual bool updateFolderEmpty() = 0;
    virtual void cleanConfig() = 0;
    virtual void reset() = 0;
    // The identity in the regenerated configuration, after checking it
    // against the backup.
    virtual Identity configIdentity() = 0;
};

// Runs the update of the device `identity` (as the firmware check confirmed
// it, with its running version) to the manifest's firmware. Before every step
// it stores the step's phase in `phase` and reports it through progress(), so
// a caller can tell how far a failed run got. Returns only after Done.
void install(Operations& operations, const Identity& identity, const Manifest& manifest, Phase& phase);

} // namespace vytfirmware
