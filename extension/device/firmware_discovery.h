#pragma once
// Finding the USB logger of the active instrument link. A logger shows up
// twice, as a serial port (its text menu) and as a mounted disk (its files,
// config/system.ini among them); the firmware update must be sure both belong
// to the device the terminal program has open. Both are traced through sysfs
// to the USB device they hang under; equal USB device keys mean the same
// logger. Everything is read anew on each call under the system root of the
// serial layer (platform::serialSysRoot(), "/" or $KV_SYS_ROOT): sysfs,
// /proc/self/mountinfo, /dev and the mount points, so tests run on a fake tree.
//
// Also the two guarded file accessors every firmware step uses on the logger
// disk.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "extension/device/firmware_identity.h"
#include "extension/host_services.h"

namespace vytfirmware {

// The logger found for the active connection.
struct FirmwareDevice {
    std::string usbId;           // USB device key
    std::filesystem::path root;  // the mount point of the logger disk
    unsigned port = 0;           // COM number of the host's instrument link
    Identity identity;           // read from the disk's config/system.ini
};

// The USB device key of the first USB device (not one of its interfaces, not a
// root hub) at or above a sysfs device node, looking at no more than 16 nodes:
// "USB\VID_vvvv&PID_pppp\" + its serial number (or, lacking one, its bus
// position), upper-cased. Empty when there is none.
std::string firmwareUsbAncestor(const std::filesystem::path& node);

// COM number (1 to 255) -> USB device key of every present serial port that
// hangs under a USB device.
std::map<unsigned, std::string> firmwarePorts();

// Mount points of the disks of that USB device, in path order; a disk mounted
// more than once counts once (its first mount), and only whole file systems
// count (no bind mounts of a subfolder).
std::vector<std::filesystem::path> firmwareRoots(const std::string& usbKey);

// Throws "Expected a regular folder: " / "Expected a regular file: " + path
// unless the path exists, is no symbolic link, and is a folder (folder true)
// or a regular file (folder false).
void firmwarePlain(const std::filesystem::path& path, bool folder);

// A plain file's bytes, refused with "Firmware file is too large: " + path
// when it holds more than `cap` bytes. Read from the disk itself: the file's
// cached pages are dropped first.
std::string firmwareRead(const std::filesystem::path& path, std::uint64_t cap);

// The logger of the host's open instrument link: its serial port's USB device
// must hold exactly one mounted logger disk (config plus instrument or surface
// folder) whose system.ini names a supported logger of the channel's hardware.
FirmwareDevice findFirmwareDevice(VytObject mainWindow);

} // namespace vytfirmware
