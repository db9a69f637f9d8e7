// The logger menu steps of a firmware update, the image download and the wait
// for the logger to restart. The disk steps are in firmware_disk.cpp.
#include "extension/device/firmware_operations.h"

#include <sys/stat.h>

#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "extension/device/device_state.h"
#include "extension/device/settings_pause.h"
#include "extension/host_bridge.h"
#include "platform/lines.h"
#include "platform/text.h"

using vytsettings::device;
using vytsettings::has;

namespace vytfirmware {

namespace {

// Every failure of these steps is a std::runtime_error carrying the user's text.
[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

// Every menu wait: 300 ms of quiet within 12 s.
constexpr unsigned kQuiet = 300;
constexpr unsigned kTotal = 12000;

// The texts are copied into the predicate so it outlives the initializer list; it holds once the
// received text contains every one of them, in any order.
vytsettings::Predicate containing(std::initializer_list<const char*> texts)
{
    std::vector<std::string> all(texts.begin(), texts.end());
    return [all](const std::string& t) {
        for (const auto& s : all)
            if (!has(t, s))
                return false;
        return true;
    };
}

// True only for a real directory: lstat does not follow a symbolic link, so a link named config
// counts as not there yet.
bool plainFolder(const std::filesystem::path& p)
{
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Does nothing unless the link exists, the host offers both calls and the link is open.
void closeHostLink()
{
    const HostServices* h = vyt::host();
    const VytObject link = vytsettings::settingsLink();
    if (link && VYT_HOST_HAS(h, linkIsOpen) && VYT_HOST_HAS(h, linkClose) && h->linkIsOpen(link))
        h->linkClose(link);
}

} // namespace

// ---- the link ----------------------------------------------------------------------------

void FirmwareLink::send(const std::string& command)
{
    // Checks the link first, so a closed port fails with the user's text instead of a write going
    // nowhere.
    const HostServices* h = vyt::host();
    const VytObject link = vytsettings::settingsLink();
    if (!link || !VYT_HOST_HAS(h, linkIsOpen) || !h->linkIsOpen(link))
        fail("Firmware COM port is closed");
    auto& d = device();
    // Clearing the buffer and its receive time here means the next wait judges only what arrives
    // after this command.
    d.settingsRx.clear();
    d.settingsRxAt = vytsettings::tick();
    if (VYT_HOST_HAS(h, linkWriteText))
        h->linkWriteText(link, command.data(), command.size());
}

std::string FirmwareLink::wait(const vytsettings::Predicate& done, unsigned quietMs, unsigned totalMs)
{
    try {
        // Any exception from the base wait, a timeout or anything else, is replaced by the same
        // user text.
        return SettingsLink::wait(done, quietMs, totalMs);
    } catch (const std::exception&) {
        fail("The device did not complete the requested operation. Keep USB connected and check the device before "
             "retrying.");
    }
}

std::string FirmwareLink::localMenu(bool& inMenu)
{
    // Ctrl-T must be confirmed as having deactivated logging before "M" is sent.
    vytsettings::request(*this, "\x14\r", containing({"DEACTIVATED", "to reactivate."}), kQuiet, kTotal);
    // This is set before "M" is sent, so if that request fails, leaveLocal still knows it must
    // send Q.
    inMenu = true;
    return vytsettings::request(*this, "M\r", containing({"Menu: ", "HW: ", "> to execute Leds."}), kQuiet, kTotal);
}

// ---- operations --------------------------------------------------------------------------

FirmwareOperations::FirmwareOperations(FirmwareView v, const FirmwareDevice& d)
    : view(std::move(v)), usbId(d.usbId), root(d.root), port(d.port), identity(d.identity)
{
}

void FirmwareOperations::progress(Phase phase)
{
    if (view.status)
        view.status(phaseText(phase));
}

void FirmwareOperations::download(const Manifest& manifest)
{
    // The image is kept in the member so that start can later compare the staged file with it byte
    // for byte.
    firmwareBackground([&] { image = firmwareImage(manifest); });
    if (view.detail)
        view.detail("Download verified: " + std::to_string(image.size()) +
                    " bytes.\r\nSHA-256 matches the firmware manifest.\r\n\r\nThe complete file will now be copied "
                    "to the device and read back before the update starts.");
}

Identity FirmwareOperations::liveIdentity()
{
    // Port, disk and configuration are checked before any menu command, so the dialogue only runs
    // with the identified logger.
    bound(true);
    const std::string menu = link.localMenu(inLocalMenu);
    const Identity id = menuIdentity(menu);
    // The firmware version is not compared here, because it changes across the update; install's
    // requireIdentity checks it against the expected text.
    if (id.sw_id != identity.sw_id || id.serial != identity.serial || id.hw_rev != identity.hw_rev)
        fail("The logger menu and USB config identify different devices");
    const std::string answer =
        vytsettings::request(link, "VER\r", containing({"Firmware version:", "Build:"}), kQuiet, kTotal);
    // The VER answer must agree with the menu's model, version and revision, so the menu and
    // version readings are cross-checked.
    verifyVersionResponse(answer, id);
    return id;
}

void FirmwareOperations::leaveLocal()
{
    // Sends nothing when the logger never answered Ctrl-T or has already left, so a second call is
    // a no-op.
    if (!inLocalMenu)
        return;
    samePort();
    link.send("Q\r");
    // send cleared the buffer, so this pause lets the logger's answer to Q arrive before it is
    // searched below.
    vytsettings::settingsPause(300);
    // A step that failed in the configuration menu left the logger there; one
    // "Q" only took it back to the local menu.
    if (has(device().settingsRx, "Returning to main menu")) {
        link.send("Q\r");
        vytsettings::settingsPause(300);
    }
    inLocalMenu = false;
}

void FirmwareOperations::start()
{
    try {
        // The same logger is confirmed before entering the configuration menu and again just
        // before the staged file is compared, so FWU only follows a matching check on this device.
        bound(true);
        vytsettings::request(link, "CFG\r", containing({"[Config]>", "FWU"}), kQuiet, kTotal);
        bound(true);
        // Reads the staged file back under the image cap. Any byte that differs from the verified
        // download stops the update before FWU is sent.
        if (firmwareRead(root / "update" / "rta_m_update.bin", kImageCap) != image)
            fail("Staged firmware changed");
    } catch (...) {
        // Nothing has been started: the logger goes back to logging.
        try {
            leaveLocal();
        } catch (const std::exception&) {
        }
        throw;
    }
    // The logger applies the staged image and restarts; what it says on the
    // way stays in the receive buffer for reconnect to judge.
    link.send("FWU\r");
    // After FWU the logger has left its menu, so a later leaveLocal sends nothing.
    inLocalMenu = false;
}

void FirmwareOperations::reset()
{
    bound(false);  // config/system.ini is gone after cleanConfig
    // RESET is only sent once the sleep menu has listed its reset command.
    vytsettings::request(link, "SLP\r", containing({"[Sleep]>", "RESET / RST / REBOOT"}), kQuiet, kTotal);
    link.send("RESET\r");
    // The restart ends the menu session, so leaveLocal must not send Q afterwards.
    inLocalMenu = false;
}

bool writeLockClear(std::string_view answer)
{
    // Each line is trimmed and compared whole. With both the CLEAR and ACTIVE lines present, clear
    // and active are both true and the check fails; with neither, both are false and it fails too.
    bool clear = false, active = false;
    platform::forEachLine(answer, [&](std::string_view line) {
        line = platform::trimView(line, platform::kBlanksAndLineEnds);
        clear = clear || line == "FWU write lock: CLEAR";
        active = active || line == "FWU write lock: ACTIVE";
    });
    if (clear == active)
        fail("Could not verify the firmware write-lock status");
    return clear;
}

bool FirmwareOperations::updateFolderEmpty()
{
    bound(true);
    // The local menu is entered again, then the configuration menu for the lock status. Q and a
    // last localMenu bring the logger back to its local menu, with inLocalMenu still set.
    link.localMenu(inLocalMenu);
    vytsettings::request(link, "CFG\r", containing({"[Config]>"}), kQuiet, kTotal);
    const std::string status = vytsettings::request(link, "FWUST\r", containing({"[Config]>"}), kQuiet, kTotal);
    vytsettings::request(link, "Q\r", containing({"Returning to main menu"}), kQuiet, kTotal);
    link.localMenu(inLocalMenu);

    // The disk is only looked at when the lock reads CLEAR. ACTIVE returns false, which in install
    // leads to one extra restart.
    return writeLockClear(status) && diskUpdateFolderEmpty();
}

void FirmwareOperations::reconnect(bool afterReset)
{
    // The wait after a reset is limited to 90 s; the wait after FWU, while firmware is written, is
    // limited to 300 s.
    const uint32_t limit = afterReset ? 90000 : 300000;
    bool diskGone = false, portGone = false, hostClosed = false;
    const uint32_t start = vytsettings::tick();
    auto& d = device();
    for (;;) {
        // Unsigned 32-bit subtraction keeps the elapsed time right even when the tick counter
        // wraps between start and now.
        if (static_cast<uint32_t>(vytsettings::tick() - start) >= limit)
            fail("Timed out waiting for the same device disk and COM port to disappear and return. The update is "
                 "not verified. Keep USB connected and inspect the device before retrying.");
        // Counts the COM ports with this USB id and keeps the number of the last one found.
        const auto disks = firmwareRoots(usbId);
        unsigned ports = 0, returned = 0;
        for (const auto& [number, key] : firmwarePorts())
            if (key == usbId) {
                ++ports;
                returned = number;
            }
        // Both flags latch: disk and port must each have been absent at least once before a
        // reappearance counts, so the device seen before it restarts is never taken as the
        // returned one.
        diskGone = diskGone || disks.empty();
        portGone = portGone || ports == 0;

        // Exactly one disk and one port with this USB id must be present; more of either keeps the
        // loop waiting.
        if (diskGone && portGone && disks.size() == 1 && ports == 1) {
            if (!hostClosed) {
                closeHostLink();
                hostClosed = true;
            }
            const std::filesystem::path& disk = disks.front();
            // Until config is a real folder the identity cannot be read, so the loop polls again
            // after 250 ms.
            if (!plainFolder(disk / "config")) {
                vytsettings::settingsPause(250);
                continue;
            }
            try {
                // A read or parse failure, or a different model, serial or revision, only means
                // waiting. The time limit ends the loop if the right logger never shows.
                const Identity back = ini(firmwareRead(disk / "config" / "system.ini", kSystemIniCap));
                if (back.sw_id != identity.sw_id || back.serial != identity.serial || back.hw_rev != identity.hw_rev)
                    fail("Unexpected returning logger");
            } catch (const std::exception&) {
                // Not yet regenerated, or not this logger: not for the user.
                vytsettings::settingsPause(250);
                continue;
            }
            // The operations, the shared device state and the host link all move to the returned
            // disk and port, which may differ from before.
            root = disk;
            port = returned;
            d.settingsPort = returned;
            const HostServices* h = vyt::host();
            const VytObject link = vytsettings::settingsLink();
            if (!link || !VYT_HOST_HAS(h, linkSetPort) || !VYT_HOST_HAS(h, linkOpen) || !VYT_HOST_HAS(h, linkIsOpen))
                fail("VYT terminal is no longer available");
            h->linkSetPort(link, returned);
            // The buffer is cleared before opening, so later waits judge only what the returned
            // logger sends.
            d.settingsRx.clear();
            d.settingsRxAt = vytsettings::tick();
            h->linkOpen(link);
            vytsettings::settingsPause(750);
            // The 750 ms pause above gives the host time to open the port before this check.
            if (!h->linkIsOpen(link))
                fail("Logger returned but its COM port could not be opened");
            return;
        }
        // The host keeps no handle on a port that is gone; while the port
        // has never gone, its link stays as it is.
        if (portGone && !hostClosed) {
            closeHostLink();
            hostClosed = true;
        }
        // Text already in the buffer can end the wait early: a device error, an aborted update or
        // a denied update all fail at once.
        if (vytsettings::deviceError(d.settingsRx) || has(d.settingsRx, "FWUPDATE aborted") ||
            has(d.settingsRx, "FWUPDATE denied"))
            fail("The device rejected the firmware operation. Keep USB connected and check the device before "
                 "retrying.");
        // Polls every 200 ms.
        vytsettings::settingsPause(200);
    }
}

} // namespace vytfirmware
