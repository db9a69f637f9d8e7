// The firmware update's steps on the logger's USB disk: the guard every step
// calls first, the verified configuration backup on the PC, the copy of the
// image to the disk, the look into the disk's update folder, the removal of
// config/system.ini for the device to regenerate, and the comparison of the
// regenerated configuration with the backup. Each step proves what it did by
// reading it back from the disk.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "extension/device/device_state.h"
#include "extension/device/firmware_operations.h"
#include "extension/device/settings_file.h"
#include "extension/device/settings_pause.h"
#include "platform/paths.h"
#include "platform/posix_io.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace vytfirmware {

namespace {

// Every failure leaves as a std::runtime_error whose text reaches the window.
[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

// Creates the folder and its missing parents (mode 0700); true when it is a
// folder afterwards.
bool makeFolders(const fs::path& folder)
{
    fs::path at;
    // Walks the path part by part. For an absolute path the first part is "/", whose mkdir fails
    // with EEXIST and is passed over. Only folders created here get mode 0700.
    for (const auto& part : folder) {
        at /= part;
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    // stat follows links, so an existing link to a folder also passes.
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes every file of the snapshot below `folder` (new files only) and reads
// each back from the disk.
void writeSnapshot(const fs::path& folder, const Snapshot& files, const char* folderFailure)
{
    for (const auto& [relative, bytes] : files) {
        const fs::path path = folder / fs::path(relative);
        if (!makeFolders(path.parent_path()))
            fail(folderFailure);
        // Uses the CreateNew disposition, so the snapshot goes only into new files.
        vytsettings::settingsWrite(path, bytes, vytsettings::Disposition::CreateNew);
        // Each file is read back with the same cap that limited the snapshot and compared byte for
        // byte.
        if (firmwareRead(path, kSnapshotFileCap) != bytes)
            fail("Config backup verification failed");
    }
}

std::uint64_t totalSize(const Snapshot& s)
{
    std::uint64_t n = 0;
    for (const auto& [relative, bytes] : s)
        n += bytes.size();
    return n;
}

// A logger disk's root as discovery reports it: an absolute, normalised path
// naming a folder below the system root (its mount point).
bool loggerRoot(const fs::path& root)
{
    // Rejects relative paths, paths that normalising would change, and paths with no last
    // component, such as "/" itself.
    if (!root.is_absolute() || root != root.lexically_normal() || !root.has_filename())
        return false;
    for (const auto& part : root.relative_path())
        if (part == "." || part == "..")
            return false;
    return true;
}

bool lowerEquals(const std::string& a, const char* b) { return platform::lowerAscii(a) == b; }

} // namespace

fs::path firmwareBackupFolder()
{
    const std::string data = platform::dataHomeFolder();
    // Only an absolute data folder yields a backup folder. Otherwise the empty path makes backup()
    // fail.
    if (data.empty() || data[0] != '/')
        return {};
    return fs::path(data) / "MEVO_OV" / "FirmwareBackups";
}

void firmwareSnapshot(const fs::path& folder, const std::string& prefix, Snapshot& snapshot, int depth)
{
    // depth counts from 0 at the config folder. The file count is also checked on entry to each
    // subfolder.
    if (depth > kSnapshotDepth || snapshot.size() > kSnapshotFiles)
        fail("Unexpected config folder structure");
    firmwarePlain(folder, true);
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        // A folder that vanished between the check and the listing adds nothing instead of
        // failing.
        if (ec == std::errc::no_such_file_or_directory)
            return;
        fail("Cannot read config folder");
    }
    // The listing never yields "." or ".."; links are refused, not followed.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const fs::path entry = it->path();
        const std::string name = entry.filename().string();
        std::error_code kind;
        const fs::file_status status = it->symlink_status(kind);
        // Links are tested before folders, because symlink_status reports on the link itself.
        if (fs::is_symlink(status))
            fail("Config contains a link or junction");
        if (fs::is_directory(status)) {
            // Each subfolder adds "name/" to the prefix, so keys read like "sub/file.ini".
            firmwareSnapshot(entry, prefix + name + "/", snapshot, depth + 1);
            continue;
        }
        if (snapshot.size() >= kSnapshotFiles)
            fail("Config contains too many files");
        // Entries that are neither folder nor link go through firmwareRead, which refuses anything
        // but a regular file.
        snapshot[prefix + name] = firmwareRead(entry, kSnapshotFileCap);
        if (totalSize(snapshot) > kSnapshotBytes)
            fail("Config backup exceeds 32 MB");
    }
    // An enumeration error ends the loop above and is reported here.
    if (ec)
        fail("Config enumeration failed");
}

void FirmwareOperations::samePort()
{
    const auto ports = firmwarePorts();
    const auto at = ports.find(port);
    // A port that is missing, or that now hangs under another USB device, stops the job.
    if (at == ports.end() || at->second != usbId)
        fail("The USB COM connection changed. No further commands will be sent.");
}

void FirmwareOperations::bound(bool checkConfig)
{
    // Checks the serial port first, then the disk among that USB device's mounts, then the root
    // itself. With checkConfig, the identity in system.ini must still match, but sw_ver is not
    // compared.
    samePort();
    const auto roots = firmwareRoots(usbId);
    if (std::find(roots.begin(), roots.end(), root) == roots.end())
        fail("The logger disk changed or disappeared");
    firmwarePlain(root, true);
    if (!checkConfig)
        return;
    firmwarePlain(root / "config", true);
    const Identity disk = ini(firmwareRead(root / "config" / "system.ini", kSystemIniCap));
    if (disk.sw_id != identity.sw_id || disk.serial != identity.serial || disk.hw_rev != identity.hw_rev)
        fail("Disk configuration belongs to a different device");
}

void FirmwareOperations::backup()
{
    bound(true);
    Snapshot files;
    // The snapshot is taken and kept in memory before any folder is created on the PC.
    firmwareSnapshot(root / "config", "", files, 0);
    backupFiles = std::move(files);

    const fs::path folder = firmwareBackupFolder();
    if (folder.empty())
        fail("Cannot locate the PC backup folder");
    if (!makeFolders(folder))
        fail("Cannot create firmware backup folder");
    // The name joins the serial number, the process id and the tick. mkdir does not tolerate
    // EEXIST here, so a name clash fails instead of writing into an earlier backup.
    const fs::path unique = folder / ("SN" + identity.serial + "-" + std::to_string(::getpid()) + "-" +
                                      std::to_string(vytsettings::tick()));
    if (::mkdir(unique.c_str(), 0700) != 0)
        fail("Cannot create a unique config backup");
    // backupDir is set before writing, so it names the folder even if a file then fails.
    backupDir = unique;
    writeSnapshot(backupDir, backupFiles, "Cannot create config backup subfolder");
    if (view.backup)
        view.backup("Configuration backup: " + backupDir.string());
}

void FirmwareOperations::stage()
{
    bound(true);
    const fs::path update = root / "update";
    // An existing update folder is accepted and then checked to be a real folder.
    if (::mkdir(update.c_str(), 0777) != 0 && errno != EEXIST)
        fail("Cannot create update folder on the logger disk");
    firmwarePlain(update, true);
    // Images under 32 bytes or over the cap are refused before anything is written.
    if (image.size() < 32 || image.size() > kImageCap)
        fail("Invalid firmware image size");

    const fs::path path = update / "rta_m_update.bin";
    struct stat st {};
    const bool exists = ::lstat(path.c_str(), &st) == 0;
    if (exists)
        firmwarePlain(path, false);
    switch (vytsettings::writeThrough(path, image,
                                      exists ? vytsettings::Disposition::TruncateExisting
                                             : vytsettings::Disposition::CreateNew)) {
    // NotOpened and NotWritten both end the step; only Written goes on.
    case vytsettings::WriteResult::Written: break;
    case vytsettings::WriteResult::NotOpened: fail("Cannot write the firmware image on the device");
    case vytsettings::WriteResult::NotWritten: fail("Firmware copy or flush failed. Firmware update was not started.");
    }
    if (firmwareRead(path, kImageCap) != image)
        fail("Firmware copy verification failed. Firmware update was not started.");
    // Time for the device to take note of the new file.
    vytsettings::settingsPause(10000);
    // After the pause the port, disk and identity are checked again and the image is read once
    // more, so a change during the wait is caught.
    bound(true);
    if (firmwareRead(path, kImageCap) != image)
        fail("Firmware file changed after copying. Update was not started.");
    if (view.detail) {
        const std::string size = std::to_string(image.size());
        view.detail("Firmware file verified on the device: " + size + " / " + size +
                    " bytes.\r\nThe complete file was read back and matches the SHA-256-verified download byte for "
                    "byte.\r\n\r\nKeep USB connected. The disk and COM port will disappear during the update. VYT "
                    "will wait for this device to return and verify its firmware version.");
    }
}

bool FirmwareOperations::diskUpdateFolderEmpty()
{
    bound(true);
    const fs::path folder = root / "update";
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        // A missing folder, or a non-folder in the path where a folder should be, counts as empty.
        if (errno == ENOENT || errno == ENOTDIR)
            return true;
        fail("Could not inspect the device update folder");
    }
    firmwarePlain(folder, true);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        if (errno == ENOENT)
            return true;
        fail("Could not inspect the device update folder");
    }
    bool empty = true;
    for (;;) {
        // errno is reset before each readdir because a null result means either the end or an
        // error, and only errno tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            empty = false;
    }
    const int end = errno;
    ::closedir(dir);
    if (end != 0)
        fail("Could not finish inspecting the device update folder");
    return empty;
}

void FirmwareOperations::cleanConfig()
{
    bound(true);
    // Needs a completed backup() that saved at least one file.
    if (backupDir.empty() || backupFiles.empty())
        fail("No verified config backup is available");
    Snapshot now;
    firmwareSnapshot(root / "config", "", now, 0);
    const fs::path before = backupDir / "before-regeneration";
    // Fails if this folder already exists, so a second call never overwrites the first
    // pre-regeneration copy.
    if (::mkdir(before.c_str(), 0700) != 0)
        fail("Cannot back up configuration before regeneration");
    // Saves the current config, which may differ from the first backup, before anything is
    // removed.
    writeSnapshot(before, now, "Config backup failed");

    if (!updateFolderEmpty())
        fail("Update folder is no longer empty; config regeneration was stopped");
    bound(true);
    Snapshot again;
    firmwareSnapshot(root / "config", "", again, 0);
    // A second snapshot must equal the one just written, which shows nothing changed while it was
    // saved.
    if (again != now)
        fail("Config changed while it was being backed up; regeneration was stopped");
    if (!loggerRoot(root))
        fail("Invalid logger root");
    firmwarePlain(root / "config", true);
    // The config folder and system.ini are both checked for links once more, right before the
    // unlink.
    firmwarePlain(root / "config" / "system.ini", false);
    if (::unlink((root / "config" / "system.ini").c_str()) != 0)
        fail("Could not remove config/system.ini for regeneration");
    // The removal on the logger's disk before it restarts; best effort.
    platform::syncFolder((root / "config").string());
    vytsettings::settingsPause(3000);
}

Identity FirmwareOperations::configIdentity()
{
    if (!updateFolderEmpty())
        fail("Firmware cleanup is not complete after configuration restart");
    bound(true);
    Snapshot now;
    firmwareSnapshot(root / "config", "", now, 0);
    // Files that exist only after the restart are allowed, but each backed-up file must still be
    // there.
    for (const auto& [relative, bytes] : backupFiles) {
        const auto found = now.find(relative);
        if (found == now.end())
            fail("A configuration file is missing after restart: " + relative);
        // Only the top-level system.ini matches, matched without regard to case; nested names
        // carry their folder prefix.
        if (!lowerEquals(relative, "system.ini")) {
            if (found->second != bytes)
                fail("A retained configuration/calibration file changed: " + relative);
            continue;
        }
        // The regenerated system.ini keeps every setting but the firmware's own.
        const auto before = configurationValues(bytes);
        const auto after = configurationValues(found->second);
        for (const auto& [key, value] : before) {
            // Settings added by the regeneration are allowed. Only settings that were already
            // there must keep their values.
            if (key == "system.sw_ver" || key == "system.sw_id")
                continue;
            const auto kept = after.find(key);
            if (kept == after.end() || kept->second != value)
                fail("A system.ini setting changed during regeneration: " + key);
        }
    }
    // Parsed again with ini, so the regenerated file must still name a supported logger.
    return ini(firmwareRead(root / "config" / "system.ini", kSystemIniCap));
}

} // namespace vytfirmware
