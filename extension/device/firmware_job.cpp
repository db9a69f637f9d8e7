/*
 * Sets the shared device flags for the length of a firmware job and wraps the update command's
 * ending. The constructor raises firmwareQuiet, settingsBusy and settingsReopen, and the
 * destructor lowers them. Each calls settingsEnable when settingsMain is set.
 */
#include "extension/device/firmware_job.h"

#include "extension/device/device_state.h"
#include "extension/device/settings_events.h"

using vytsettings::device;

namespace vytfirmware {

FirmwareJob::FirmwareJob()
{
    auto& d = device();
    d.firmwareQuiet = true;
    d.settingsBusy = true;
    d.settingsReopen = true;
    if (d.settingsMain)
        vytsettings::settingsEnable();
}

FirmwareJob::~FirmwareJob()
{
    auto& d = device();
    d.firmwareQuiet = false;
    d.settingsBusy = false;
    d.settingsReopen = false;
    if (d.settingsMain)
        vytsettings::settingsEnable();
}

void update(FirmwareOperations& ops, const Identity& identity, const Manifest& manifest, Phase& phase)
{
    phase = Phase::Ready;
    try {
        install(ops, identity, manifest, phase);
    } catch (...) {
        // Phase Stage or earlier means start() was never reached, so the logger is still in its
        // menu and is sent back. A failure there is swallowed so the original exception is the one
        // rethrown.
        if (phase <= Phase::Stage) {
            try {
                ops.leaveLocal();
            } catch (...) {
            }
        }
        throw;
    }
    // liveIdentity in install's last check left the logger in its local menu, so this leaves it
    // before the identified device is forgotten.
    ops.leaveLocal();
    device().settingsKind = vytsettings::Kind::None;
}

} // namespace vytfirmware
