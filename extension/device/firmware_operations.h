#pragma once
// The steps of a logger firmware update on a real logger: the dialogue with
// its local menu over the host's instrument link (FirmwareLink), the work on
// its USB disk (backup, staging, configuration regeneration), the image
// download, and the wait for the logger to restart. `vytfirmware::install`
// drives them in order.
//
// Everything runs on the user-interface thread; every wait dispatches the
// application's events, so the host's receive loop keeps filling
// DeviceState::settingsRx (event 32) and the window keeps painting.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "extension/device/firmware_discovery.h"
#include "extension/device/firmware_update.h"
#include "extension/device/settings_link.h"

namespace vytfirmware {

// The device link as the update uses it: sending needs only an open host link
// (the logger may come back on another port than it was identified on), and
// every failed wait is reported as the device not completing the operation.
class FirmwareLink : public vytsettings::SettingsLink {
public:
    void send(const std::string& command) override;
    std::string wait(const vytsettings::Predicate& done, unsigned quietMs, unsigned totalMs) override;
    // Opens the logger's local menu (Ctrl-T) and shows its identity ("M");
    // returns the identity answer. `inMenu` is set as soon as the logger has
    // answered Ctrl-T: from then on its logging is off until it leaves the
    // menu, whatever "M" answers.
    std::string localMenu(bool& inMenu);
};

// Where the firmware window shows what the update does; each may be empty.
struct FirmwareView {
    std::function<void(const std::string&)> status;  // phase texts
    std::function<void(const std::string&)> detail;  // what a step proved
    std::function<void(const std::string&)> backup;  // the configuration backup's folder
};

// Files below a folder: relative path ("/"-separated) -> bytes.
using Snapshot = std::map<std::string, std::string>;

// Limits of a configuration snapshot.
inline constexpr std::size_t kSnapshotFiles = 512;
inline constexpr int kSnapshotDepth = 8;
inline constexpr std::uint64_t kSnapshotBytes = 33554432;
inline constexpr std::uint64_t kSnapshotFileCap = 4 * 1048576;

// Adds every file below `folder` (at most 8 levels, 512 files, 4 MiB each and
// 32 MiB in all) to the snapshot under `prefix` + its relative path. A link
// anywhere below fails it; nothing is followed.
void firmwareSnapshot(const std::filesystem::path& folder, const std::string& prefix, Snapshot& snapshot,
                      int depth);

// The folder that receives the configuration backups of firmware updates:
// MEVO_OV/FirmwareBackups in the user's data folder.
std::filesystem::path firmwareBackupFolder();

// The logger's answer to the write-lock status command: true when one of its
// lines reads exactly "FWU write lock: CLEAR", false when one reads "FWU write
// lock: ACTIVE"; fails when it has both or neither.
bool writeLockClear(std::string_view answer);

class FirmwareOperations : public Operations {
public:
    FirmwareOperations(FirmwareView view, const FirmwareDevice& device);

    void progress(Phase phase) override;
    Identity liveIdentity() override;
    void download(const Manifest& manifest) override;
    void backup() override;
    void stage() override;
    void start() override;
    void reconnect(bool afterReset) override;
    bool updateFolderEmpty() override;
    void cleanConfig() override;
    void reset() override;
    Identity configIdentity() override;

    // Returns the logger from its local menu (and from its configuration
    // menu, when it says it went back from there to the local menu) when it
    // is there. Needs only the same logger on the same port: the way out of
    // the menu is over the port, whatever became of the disk.
    void leaveLocal();
    // The same logger is still on the same port and disk (and, with
    // checkConfig, its configuration still names it).
    void bound(bool checkConfig);
    // The same logger is still on the same port.
    void samePort();
    // The disk half of updateFolderEmpty: nothing in update/.
    bool diskUpdateFolderEmpty();

    FirmwareView view;
    std::string usbId;
    std::filesystem::path root;  // the logger disk's mount point
    unsigned port = 0;
    Identity identity;           // the expected device
    FirmwareLink link;
    std::string image;           // the verified firmware image
    std::filesystem::path backupDir;
    Snapshot backupFiles;        // config/ as backed up
    bool inLocalMenu = false;    // the logger has answered Ctrl-T and not yet left its menu
};

} // namespace vytfirmware
