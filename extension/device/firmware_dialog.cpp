/*
 * Drives the firmware window. check identifies the connected logger, reads its live identity,
 * fetches the manifest and notes on a worker thread and reports whether a newer version exists.
 * update asks for confirmation, defaulting to No, then hands the checked device, manifest and
 * phase to vytfirmware::update. Both go through run, which refuses to start while busy_, brackets
 * the work with view_.job calls and routes any std::exception into failed. An update works from
 * the device, operations and manifest left by the last check.
 */
#include "extension/device/firmware_dialog.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>

#include "extension/device/device_state.h"
#include "extension/device/firmware_job.h"
#include "extension/device/update_manifest.h"
#include "platform/prompt.h"

namespace vytfirmware {

const char FirmwareDialog::kIntroStatus[] =
    "Firmware updates the MEVO410 or RTA370 device connected to this PC and VYT.\r\nWould you like to check for new "
    "firmware?";

const char FirmwareDialog::kSupported[] = "Supported devices: MEVO410 / RTA370, hardware 3.1.2.";

std::string FirmwareDialog::introduction()
{
    return "Choose Check firmware to identify the connected device and search " + vytupdate::serverHost() +
           ".\r\n\r\nThis is a manual check. No firmware server is contacted when VYT starts or when this window "
           "opens.\r\n\r\nYou will see the installed version, the available version and release notes before "
           "deciding whether to update.\r\n\r\nConnect the logger USB cable and select its COM port in VYT first.";
}

FirmwareDialog::FirmwareDialog(FirmwareDialogView view, VytObject mainWindow)
    : view_(std::move(view)), mainWindow_(mainWindow)
{
}

FirmwareDialog::~FirmwareDialog() = default;

std::string FirmwareDialog::elapsedText(uint32_t now) const
{
    // Unsigned subtraction keeps the span right across a tick wrap-around. Example: 125000 ms
    // gives 125 s, shown as 2 min 5 sec.
    const uint32_t seconds = static_cast<uint32_t>(now - startTick) / 1000;
    std::string text = updating ? "Update in progress. Keep USB connected and leave the device powered on.\r\n"
                                : "Checking firmware. Please wait...\r\n";
    text += "Elapsed: " + std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " sec";
    if (updating)
        text += ". Usually about 2 minutes; restarts may take longer.";
    return text;
}

std::pair<int, int> FirmwareDialog::activity(uint32_t elapsedMs, int width)
{
    if (width <= 0)
        return {0, 0};
    // The bar runs a fifth of the width past the end so it can slide out. Example: width 100 gives
    // span 120, one cycle every 1440 ms; at 1200 ms p is 100 and the bar covers 80 to 100.
    const int span = width + width / 5;
    const int p = static_cast<int>((elapsedMs / 12) % static_cast<uint32_t>(span));
    return {std::max(0, p - width / 5), std::min(p, width)};
}

FirmwareView FirmwareDialog::operationsView() const
{
    // Only the three text outputs are passed on, so the operations can write status, details and
    // backup but not the buttons or the job state.
    FirmwareView v;
    v.status = view_.status;
    v.detail = view_.details;
    v.backup = view_.backup;
    return v;
}

void FirmwareDialog::check() { run(false); }

void FirmwareDialog::update() { run(true); }

void FirmwareDialog::run(bool isUpdate)
{
    if (busy_)
        return;
    if (isUpdate) {
        if (!updateAllowed())
            return;
        const Identity& id = device.identity;
        platform::Message question;
        question.text = id.sw_id + " SN" + id.serial + ": " + id.sw_ver + " -> " + manifest.version +
                        "\r\n\r\nThis updates the connected device itself.\r\nDo not unplug USB or power off the "
                        "device during the update.\r\nFirmware takes about 2 minutes, followed by about 15 seconds "
                        "to regenerate config.\r\n\r\nVYT will back up config on this PC, then delete only "
                        "config/system.ini after verifying the new firmware. The device will regenerate that file on "
                        "restart. Other configuration and calibration files are retained.\r\n\r\nUpdate this device "
                        "now?";
        question.caption = "Update device firmware";
        question.icon = platform::Icon::Warning;
        question.buttons = platform::Buttons::YesNo;
        question.defaultAnswer = platform::Answer::No;
        if (platform::prompt().ask(question) != platform::Answer::Yes)
            return;
    }
    {
        // The job object lives only inside this block, so it is gone before the view hears that
        // the job ended.
        FirmwareJob job;
        busy_ = true;
        updating = isUpdate;
        startTick = vytsettings::tick();
        view_.job(true, updating);
        try {
            if (isUpdate)
                runUpdate();
            else
                runCheck();
        } catch (const std::exception& e) {
            failed(e.what());
        }
        busy_ = false;
    }
    view_.job(false, updating);
    // The buttons are re-enabled after every run, and Update only when updateAllowed agrees at
    // that point.
    view_.buttons(true, updateAllowed(), true);
}

void FirmwareDialog::runCheck()
{
    // The previous operations object and result are dropped first, so a failed check leaves
    // nothing stale to update from.
    operations.reset();
    haveResult = false;
    newer = false;
    phase = Phase::Ready;
    view_.status("Identifying the connected logger and checking " + vytupdate::serverHost() + "...");
    view_.details("");
    view_.backup("");

    device = findFirmwareDevice(mainWindow_);
    operations = std::make_unique<FirmwareOperations>(operationsView(), device);
    const Identity live = operations->liveIdentity();
    // The identity read live from the device replaces the one found by the search, in both copies.
    device.identity = live;
    operations->identity = live;
    operations->leaveLocal();

    Release release;
    // The network work runs on a worker thread while this thread keeps pausing, so the window
    // stays responsive.
    firmwareBackground([&] { firmwareCheck(release); });
    manifest = release.manifest;
    notes = release.notes;
    // Example: a device reporting HW 3.1.1 against a manifest for 3.1.2 stops the check, and
    // failed then clears the result.
    if (live.hw_rev != manifest.hardware)
        throw std::runtime_error("Server firmware is for a different hardware revision");
    newer = version(manifest.version) > version(live.sw_ver);
    haveResult = true;

    // A device that already runs the offered version must have finished its
    // earlier update: write lock clear, update folder empty, system.ini valid
    // and naming that version.
    const bool same = equal(manifest.version, live.sw_ver);
    // If requireIdentity throws, failed clears haveResult again, so an unfinished earlier update
    // leaves nothing to act on.
    if (same) {
        requireIdentity(live, operations->configIdentity(), manifest.version);
        operations->leaveLocal();
    }

    std::string status = live.sw_id + " SN" + live.serial + " | HW " + live.hw_rev + " | COM" +
                         std::to_string(device.port) + " | " + device.root.string() + "\r\nInstalled firmware: " +
                         live.sw_ver + "\r\n" +
                         (newer ? "New firmware available: " : "No newer firmware available. Server version: ") +
                         manifest.version;
    if (same)
        status += "\r\nVerified: device version, system.ini and firmware cleanup.";
    view_.status(status);
    view_.details(notes);
}

void FirmwareDialog::runUpdate()
{
    // phase is passed by reference, so failed reads whatever value the update left in it.
    vytfirmware::update(*operations, device.identity, manifest, phase);
    newer = false;
    view_.completed("Firmware update completed and verified.");
    platform::Message done;
    done.text = "Firmware update successful.\r\n\r\n" + device.identity.sw_id + " SN" + device.identity.serial +
                " now runs " + manifest.version +
                "\r\nThe new config/system.ini and the COM response both match.\r\n\r\nConfiguration backup:\r\n" +
                operations->backupDir.string() + "\r\n\r\nRun Detect before the next instrument operation.";
    done.caption = "MEVO OV - Firmware";
    done.icon = platform::Icon::Information;
    platform::prompt().ask(done);
}

void FirmwareDialog::failed(const std::string& text)
{
    newer = false;
    haveResult = false;
    std::string details = text;
    // Past Stage the text warns that the update is not verified; at Stage or earlier it reports a
    // plain stop.
    if (phase > Phase::Stage) {
        details += "\r\n\r\nThe update is not verified. Keep USB connected. Do not start another update until the "
                   "device state has been checked.";
        view_.status("Firmware update not verified.");
    } else {
        view_.status("Firmware check/update stopped.");
    }
    view_.details(details);
    if (operations) {
        if (!operations->backupDir.empty())
            view_.backup("Configuration backup: " + operations->backupDir.string());
        if (phase <= Phase::Stage) {
            // Any error from the cleanup is swallowed, so the original failure stays the one
            // shown.
            try {
                operations->leaveLocal();
            } catch (const std::exception&) {
            }
        }
    }
}

} // namespace vytfirmware
