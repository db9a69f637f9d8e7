/*
 * Maps each phase to its status text and runs an update as one fixed sequence. The sequence is a
 * compatibility check, an identity check, download, backup, stage, start, the wait for the return,
 * a version check, an update-folder check with at most one extra restart, configuration cleaning,
 * a restart and final checks. enter stores the phase before each step, so an exception leaves
 * `phase` at the step that failed.
 */
#include "extension/device/firmware_update.h"

#include <stdexcept>

namespace vytfirmware {

const char* phaseText(Phase phase)
{
    switch (phase) {
    case Phase::Download: return "Downloading and checking firmware...";
    case Phase::Backup: return "Saving a verified configuration backup on this PC...";
    case Phase::Stage: return "Copying firmware to the device and checking the complete file...";
    case Phase::Start: return "Starting the device firmware update. Do not unplug USB.";
    case Phase::Return:
        return "Waiting for the device disk and COM port to return. Allow about 2 minutes. Do not unplug USB.";
    case Phase::Version: return "Reading the running firmware version from the device...";
    case Phase::UpdateFolder: return "Checking that the device has emptied its update folder...";
    case Phase::ExtraRestart:
        return "Waiting for the device to finish removing its update file. Allow about 15 seconds. Do not unplug USB.";
    case Phase::Prepare: return "Firmware verified. Preparing to regenerate config/system.ini...";
    case Phase::Restart: return "Restarting the device. Do not unplug USB.";
    case Phase::Regenerate:
        return "Waiting for the regenerated system.ini. Allow about 15 seconds. Do not unplug USB.";
    case Phase::Check: return "Checking the new system.ini and the device firmware version...";
    case Phase::Done: return "Firmware update successful. The device and its new config have been verified.";
    default: return "Ready.";
    }
}

void install(Operations& ops, const Identity& identity, const Manifest& manifest, Phase& phase)
{
    const auto enter = [&](Phase p) {
        phase = p;
        ops.progress(p);
    };
    // Compares the expected identity, running versionText, with what the menu and version command
    // report now.
    const auto runs = [&](const std::string& versionText) {
        requireIdentity(identity, ops.liveIdentity(), versionText);
    };

    // Refuses unless the manifest targets this hardware revision and is strictly newer; version
    // throws on malformed text. For example, manifest "1.4.3b" gives {1,4,3,2}, which beats
    // running "1.4.3" at {1,4,3,0}.
    if (identity.hw_rev != manifest.hardware || !(version(manifest.version) > version(identity.sw_ver)))
        throw std::runtime_error("No compatible newer firmware is available");
    // This check comes before the first phase, so a failure here leaves phase at Ready.
    runs(identity.sw_ver);

    enter(Phase::Download);
    ops.download(manifest);
    enter(Phase::Backup);
    ops.backup();
    enter(Phase::Stage);
    ops.stage();
    runs(identity.sw_ver);  // the image is on the disk; the old firmware still runs

    enter(Phase::Start);
    ops.start();
    enter(Phase::Return);
    ops.reconnect(false);
    enter(Phase::Version);
    runs(manifest.version);  // the new firmware runs

    enter(Phase::UpdateFolder);
    // A false result leads to exactly one reset and one more check. A second false result throws
    // before cleanConfig has touched the configuration.
    if (!ops.updateFolderEmpty()) {
        // One extra restart lets the device finish removing its update file.
        enter(Phase::Restart);
        ops.reset();
        enter(Phase::ExtraRestart);
        ops.reconnect(true);
        enter(Phase::Version);
        runs(manifest.version);
        enter(Phase::UpdateFolder);
        if (!ops.updateFolderEmpty())
            throw std::runtime_error("The update folder is still not empty after one extra reset. Config has not "
                                     "been deleted. Inspect the device before continuing.");
    }

    enter(Phase::Prepare);
    ops.cleanConfig();
    enter(Phase::Restart);
    ops.reset();
    enter(Phase::Regenerate);
    ops.reconnect(true);
    enter(Phase::Check);
    // Both the regenerated system.ini and the live menu must name the same device running the
    // manifest version.
    requireIdentity(identity, ops.configIdentity(), manifest.version);
    runs(manifest.version);
    enter(Phase::Done);
}

} // namespace vytfirmware
