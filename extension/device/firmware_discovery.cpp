/*
 * Maps the host's open instrument link to one USB logger. The link's COM number is looked up among
 * the serial ports, and each port is traced from its character device through sysfs to a USB
 * device key. The whole-file-system mounts in mountinfo are traced the same way from their block
 * devices, and the mount that holds the logger folders is taken. The small helpers read sysfs and
 * procfs text without throwing, while firmwarePlain and firmwareRead throw std::runtime_error with
 * the text the window shows.
 */
#include "extension/device/firmware_discovery.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

#include "extension/device/firmware_channel.h"
#include "extension/device/settings_file.h"
#include "extension/host_bridge.h"
#include "extension/import/vyt_data.h"
#include "platform/lines.h"
#include "platform/serial.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace vytfirmware {

namespace {

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

// An absolute system path under the configured system root.
fs::path underRoot(const std::string& absolute)
{
    // The leading slash is dropped before joining, because appending an absolute path to a path
    // replaces it. With root "/tmp/t", "/sys" becomes "/tmp/t/sys".
    const std::string root = platform::serialSysRoot();
    if (root.empty() || root == "/")
        return fs::path(absolute);
    return fs::path(root) / absolute.substr(1);
}

// The whole of a small system file (sysfs, procfs); empty when missing.
std::string systemText(const fs::path& path)
{
    // A missing or unreadable file leaves the stream failed, so the iterator range is empty and
    // the result is an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first line of a sysfs attribute, trimmed; empty when missing.
std::string attribute(const fs::path& dir, const char* name)
{
    return platform::trim(platform::firstLine(systemText(dir / name)), platform::kBlanksAndLineEnds);
}

bool present(const fs::path& p)
{
    std::error_code ec;
    // symlink_status with an error code never throws. A symbolic link counts as present even when
    // it points nowhere.
    return fs::exists(fs::symlink_status(p, ec));
}

// A USB device node: vendor and product, not an interface, not a root hub
// (root hubs are named usbN and stand for the host controller).
bool isUsbDevice(const fs::path& node)
{
    // rfind("usb", 0) == 0 tests for the prefix, and that is how root hubs are left out.
    return present(node / "idVendor") && present(node / "idProduct") && !present(node / "bInterfaceNumber") &&
           node.filename().string().rfind("usb", 0) != 0;
}

bool isPlainFolder(const fs::path& p)
{
    struct stat st {};
    // Uses lstat, so a symbolic link to a folder is not taken for a folder.
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A mount point field of mountinfo: blanks, tabs, line feeds and backslashes
// are written as octal escapes.
std::string unescapeMountField(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto octal = [&](std::size_t k) { return field[k] >= '0' && field[k] <= '7'; };
        if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            // Three octal digits make one byte: "\040" gives 0*64 + 4*8 + 0 = 32, a blank, so
            // "/mnt/a\040b" reads "/mnt/a b". A backslash that is not followed by three octal
            // digits is kept as it is.
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::vector<std::string> splitBlanks(std::string_view line)
{
    std::vector<std::string> fields;
    std::size_t from = 0;
    while (from < line.size()) {
        // find returns npos on the last field, and min turns that into the line's end. Runs of
        // blanks yield no empty fields, because then end equals from.
        const std::size_t end = std::min(line.find(' ', from), line.size());
        if (end > from)
            fields.emplace_back(line.substr(from, end - from));
        from = end + 1;
    }
    return fields;
}

} // namespace

std::string firmwareUsbAncestor(const fs::path& node)
{
    std::error_code ec;
    // Resolves the /sys/dev link to the real device path, so that its parents follow the bus
    // hierarchy.
    fs::path at = fs::canonical(node, ec);
    if (ec)
        return {};
    const fs::path sys = fs::weakly_canonical(underRoot("/sys"), ec);
    for (int i = 0; i < 16; ++i) {
        if (isUsbDevice(at)) {
            std::string serial = attribute(at, "serial");
            // Without a serial the node's folder name is used. Example: vendor "1a2b", product
            // "00ff" and serial "ab1" give "USB\VID_1A2B&PID_00FF\AB1".
            if (serial.empty())
                serial = at.filename().string();
            return platform::upperAscii("USB\\VID_" + attribute(at, "idVendor") + "&PID_" + attribute(at, "idProduct") +
                                        "\\" + serial);
        }
        const fs::path parent = at.parent_path();
        // Stops at the file system root, or once the walk leaves the sysfs tree, where the
        // relative path begins with "..".
        if (parent == at || parent.lexically_relative(sys).string().rfind("..", 0) == 0)
            return {};
        at = parent;
    }
    return {};
}

std::map<unsigned, std::string> firmwarePorts()
{
    std::map<unsigned, std::string> map;
    std::vector<platform::SerialPortInfo> ports;
    platform::listSerialPorts(ports);
    for (const auto& p : ports) {
        struct stat st {};
        // stat follows links in /dev. Only character devices carry the major:minor pair that names
        // their sysfs node.
        if (p.number < 1 || p.number > 255 || ::stat(p.device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
            continue;
        const std::string key = firmwareUsbAncestor(
            underRoot("/sys/dev/char/" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev))));
        if (!key.empty())
            map[static_cast<unsigned>(p.number)] = key;
    }
    return map;
}

std::vector<fs::path> firmwareRoots(const std::string& usbKey)
{
    std::vector<fs::path> roots;
    std::set<std::string> devices;
    platform::forEachLine(systemText(underRoot("/proc/self/mountinfo")), [&](std::string_view line) {
        // id, parent id, major:minor, root of the mount within its file system, mount point, ...
        const std::vector<std::string> f = splitBlanks(line);
        // Skips short lines, mounts of a subfolder (root within the file system other than "/")
        // and further mounts of a device already seen, so only the first mount of each device
        // counts.
        if (f.size() < 5 || f[3] != "/" || !devices.insert(f[2]).second)
            return;
        // The major:minor field names the block device's sysfs node, which is traced to the same
        // kind of key as the serial port.
        if (firmwareUsbAncestor(underRoot("/sys/dev/block/" + f[2])) == usbKey)
            roots.push_back(underRoot(unescapeMountField(f[4])));
    });
    // Sorted so the result does not depend on the order of the mounts.
    std::sort(roots.begin(), roots.end());
    return roots;
}

void firmwarePlain(const fs::path& path, bool folder)
{
    struct stat st {};
    // Uses lstat, so a symbolic link fails both tests.
    const bool ok = ::lstat(path.c_str(), &st) == 0 && (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
    if (!ok)
        fail(std::string("Expected a regular ") + (folder ? "folder: " : "file: ") + path.string());
}

std::string firmwareRead(const fs::path& path, std::uint64_t cap)
{
    firmwarePlain(path, false);
    struct stat st {};
    const auto tooLarge = [&] { fail("Firmware file is too large: " + path.string()); };
    // The size is checked before reading, so an oversized file is never loaded.
    if (::stat(path.c_str(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) > cap)
        tooLarge();
    // What is compared must be what the disk holds, not what the cache kept.
    vytsettings::dropCachedPages(path);
    std::string bytes = vyt::readFile(path);
    if (bytes.size() > cap)  // it grew meanwhile
        tooLarge();
    return bytes;
}

FirmwareDevice findFirmwareDevice(VytObject mainWindow)
{
    const HostServices* h = vyt::host();
    VytObject link = nullptr;
    // Every host service used is checked for presence before any is called. Without a main window,
    // link stays null and the search fails.
    if (mainWindow && VYT_HOST_HAS(h, instrumentLink) && VYT_HOST_HAS(h, linkIsOpen) && VYT_HOST_HAS(h, linkPort))
        link = h->instrumentLink(mainWindow);
    if (!link || !h->linkIsOpen(link))
        fail("Connect the logger in VYT first, then check again.");

    FirmwareDevice device;
    device.port = h->linkPort(link);
    const auto ports = firmwarePorts();
    const auto port = ports.find(device.port);
    if (port == ports.end())
        fail("The active COM port cannot be identified as a USB logger");
    device.usbId = port->second;

    int disks = 0;
    // ini throws when a disk has the logger folders but an unsupported system.ini, and that ends
    // the whole search.
    for (const fs::path& root : firmwareRoots(device.usbId)) {
        const bool logger = isPlainFolder(root / "config") &&
                            (isPlainFolder(root / "instrument") || isPlainFolder(root / "surface"));
        if (!logger)
            continue;
        device.identity = ini(firmwareRead(root / "config" / "system.ini", kSystemIniCap));
        device.root = root;
        ++disks;
    }
    // Both zero disks and two or more fail. With exactly one, device.root and device.identity
    // belong to that disk.
    if (disks != 1)
        fail("Could not identify exactly one logger disk with config and instrument/surface folders on the active "
             "USB connection");
    // The hardware revision is compared as text with the channel's value.
    if (device.identity.hw_rev != kChannelHardware)
        fail("This firmware channel is only for RTA-M hardware 3.1.2");
    return device;
}

} // namespace vytfirmware
