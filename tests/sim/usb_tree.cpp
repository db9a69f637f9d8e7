/*
 * Builds a fake Linux device tree in a temporary folder: sysfs nodes, /dev links,
 * /dev/serial/by-id and /proc/self/mountinfo. It then points platform::setSerialSysRoot at that
 * folder, so the port listing code under test sees simulated USB loggers. Each logger is an Entry.
 * build() writes its USB device, serial tty and mass-storage partitions, and writeMountinfo()
 * lists the mounts of plugged loggers after the machine's base mounts. unplug() removes every
 * sysfs link that resolves into the logger's device and moves its disk folders aside. plug() moves
 * them back and builds again.
 */
#include "sim/usb_tree.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <stdexcept>

#include "platform/serial.h"

namespace fs = std::filesystem;

namespace kvsim {

namespace {

const char kHostController[] = "devices/pci0000:00/0000:00:14.0";

void writeText(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw std::runtime_error("usb tree: cannot write " + p.string());
}

// A mount point as mountinfo writes it: blanks, tabs, line feeds and
// backslashes as octal escapes.
std::string escapeMountPoint(const std::string& path)
{
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            const auto u = static_cast<unsigned char>(c);
            out += '\\';
            // Three octal digits of the byte: a blank (32) becomes "\040".
            out += static_cast<char>('0' + (u >> 6));
            out += static_cast<char>('0' + ((u >> 3) & 7));
            out += static_cast<char>('0' + (u & 7));
        } else {
            out += c;
        }
    }
    return out;
}

// With no label, a logger with model M and serial S mounts as "M_S".
std::string label(const UsbLogger& l) { return l.label.empty() ? l.model + "_" + l.serial : l.label; }

// The port's name in /dev/serial/by-id.
std::string byId(const UsbLogger& l) { return "usb-QRX_" + l.model + "_" + l.serial + "-if00"; }

} // namespace

UsbTree::UsbTree()
{
    char tmpl[] = "/tmp/kv-usbtree-XXXXXX";
    if (!::mkdtemp(tmpl))
        throw std::runtime_error("usb tree: no temporary folder");
    root_ = tmpl;
    // The previous root is kept so the destructor can restore it before the folder is deleted.
    previousRoot_ = platform::serialSysRoot();
    platform::setSerialSysRoot(root_.string());

    // The machine's own parts: a host controller with its root hub, an
    // internal SATA disk holding the root file system, and the usual
    // virtual file systems.
    const fs::path hub = sys(std::string(kHostController) + "/usb1");
    writeText(hub / "idVendor", "1d6b\n");
    writeText(hub / "idProduct", "0002\n");
    writeText(hub / "serial", "0000:00:14.0\n");
    const std::string sata = "devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda";
    writeText(sys(sata) / "dev", "8:0\n");
    writeText(sys(sata + "/sda1") / "dev", "8:1\n");
    link(sys("dev/block/8:0"), sys(sata));
    link(sys("dev/block/8:1"), sys(sata + "/sda1"));
    fs::create_directories(sys("class/tty"));
    fs::create_directories(root_ / "dev/serial/by-id");
    baseMounts_ = {
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw",
        "23 22 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw",
        "24 22 0:22 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw",
        "25 22 0:5 / /dev rw,nosuid,relatime shared:2 - devtmpfs udev rw,size=8000000k,mode=755",
        "26 22 0:26 / /run rw,nosuid,nodev,noexec,relatime shared:5 - tmpfs tmpfs rw,mode=755",
    };
    writeMountinfo();
}

UsbTree::~UsbTree()
{
    platform::setSerialSysRoot(previousRoot_);
    for (int fd : masters_)
        ::close(fd);
    std::error_code ec;
    fs::remove_all(root_, ec);
}

fs::path UsbTree::usbDevice(const Entry& e) const { return sys(std::string(kHostController) + "/usb1/" + e.usbNode); }

void UsbTree::link(const fs::path& at, const fs::path& target) const
{
    fs::create_directories(at.parent_path());
    std::error_code ec;
    // Any old link is removed first, so a later build after a replug can recreate the same links.
    fs::remove(at, ec);
    // The target is stored relative to the link's folder.
    fs::create_symlink(target.lexically_relative(at.parent_path()), at);
}

std::string UsbTree::ownPseudoTerminal()
{
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || ::grantpt(fd) != 0 || ::unlockpt(fd) != 0)
        throw std::runtime_error("usb tree: no pseudo-terminal");
    // The master is held open for the tree's life so the slave device stays available; the
    // destructor closes it.
    masters_.push_back(fd);
    return ::ptsname(fd);
}

// Registers the character device `device` (what a port's /dev entry opens)
// as the sysfs node `node`, as /sys/dev/char does.
void UsbTree::charDevice(const std::string& device, const fs::path& node) const
{
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        throw std::runtime_error("usb tree: not a character device: " + device);
    // The link name is the device's major:minor, taken from st_rdev.
    link(sys("dev/char/" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev))), node);
}

void UsbTree::writeMountinfo() const
{
    std::string text;
    for (const auto& line : baseMounts_)
        text += line + "\n";
    for (const auto& e : loggers_)
        if (e.plugged)
            for (const auto& line : e.mounts)
                text += line + "\n";
    writeText(root_ / "proc/self/mountinfo", text);
}

void UsbTree::build(Entry& e)
{
    const fs::path device = usbDevice(e);
    writeText(device / "idVendor", "f1a5\n");
    writeText(device / "idProduct", e.info.model == "MEVO410" ? "0410\n" : "0370\n");
    writeText(device / "serial", e.info.serial + "\n");
    writeText(device / "product", e.info.model + "\n");

    // The serial interface and its tty.
    const fs::path serialIf = device / (e.usbNode + ":1.0");
    writeText(serialIf / "bInterfaceNumber", "00\n");
    const fs::path ttyNode = serialIf / "tty" / e.tty;
    // The minor is the tty's number after "ttyACM": "ttyACM0" gives "166:0".
    writeText(ttyNode / "dev", "166:" + e.tty.substr(6) + "\n");
    link(ttyNode / "device", serialIf);
    link(sys("class/tty/" + e.tty), ttyNode);
    charDevice(e.ttyTarget, ttyNode);
    link(root_ / "dev" / e.tty, e.ttyTarget);
    link(root_ / "dev/serial/by-id" / byId(e.info), root_ / "dev" / e.tty);

    // The mass-storage interface, its disk and the partitions.
    const fs::path storageIf = device / (e.usbNode + ":1.2");
    writeText(storageIf / "bInterfaceNumber", "02\n");
    // For index 0, blockMinor is 16, which gives "host6", SCSI "6:0:0:0" and folder "target6:0:0",
    // because the last ":0" is cut off.
    const std::string host = "host" + std::to_string(e.blockMinor / 16 + 5);
    const std::string scsi = std::to_string(e.blockMinor / 16 + 5) + ":0:0:0";
    const fs::path disk = storageIf / host / ("target" + scsi.substr(0, scsi.size() - 2)) / scsi / "block" / e.disk;
    writeText(disk / "dev", "8:" + std::to_string(e.blockMinor) + "\n");
    writeText(disk / "removable", "1\n");
    link(sys("block/" + e.disk), disk);
    link(sys("dev/block/8:" + std::to_string(e.blockMinor)), disk);
    for (std::size_t k = 0; k < e.mountPoints.size(); ++k) {
        const std::string part = e.disk + std::to_string(k + 1);
        // The partitions follow the disk's minor: sdb is 8:16, and its first partition sdb1 is
        // 8:17.
        const int minor = e.blockMinor + static_cast<int>(k) + 1;
        writeText(disk / part / "dev", "8:" + std::to_string(minor) + "\n");
        writeText(disk / part / "partition", std::to_string(k + 1) + "\n");
        link(sys("dev/block/8:" + std::to_string(minor)), disk / part);
    }
    e.plugged = true;
}

int UsbTree::addLogger(const UsbLogger& logger)
{
    const int index = static_cast<int>(loggers_.size());
    Entry e;
    e.info = logger;
    e.usbNode = "1-" + std::to_string(index + 1);
    e.tty = "ttyACM" + std::to_string(index);
    e.ttyTarget = logger.tty.empty() ? ownPseudoTerminal() : logger.tty;
    // The first logger gets sdb, since sda is the internal disk set up in the constructor.
    e.disk = std::string("sd") + static_cast<char>('b' + index);
    e.blockMinor = 16 * (index + 1);
    // The entry is stored before addPartition, which looks it up by index; it is not plugged yet,
    // so addPartition does not build, and build happens once below.
    loggers_.push_back(e);
    addPartition(index, label(logger));

    const fs::path disk = this->disk(index);
    writeText(disk / "config" / "system.ini", systemIni(logger));
    fs::create_directories(disk / (logger.model == "MEVO410" ? "surface" : "instrument"));
    build(loggers_[static_cast<std::size_t>(index)]);
    writeMountinfo();
    return index;
}

fs::path UsbTree::addPartition(int logger, const std::string& name)
{
    Entry& e = loggers_.at(static_cast<std::size_t>(logger));
    // A second partition of logger 0 gets minor 18 and device sdb2.
    const int minor = e.blockMinor + static_cast<int>(e.mountPoints.size()) + 1;
    const std::string mountPoint = "/media/kv/" + name;
    // The parent id 22 is the root file system's line in baseMounts_.
    e.mounts.push_back(std::to_string(nextMountId_++) + " 22 8:" + std::to_string(minor) + " / " +
                       escapeMountPoint(mountPoint) +
                       " rw,nosuid,nodev,relatime shared:300 - vfat /dev/" + e.disk +
                       std::to_string(e.mountPoints.size() + 1) + " rw,uid=1000,gid=1000,fmask=0022,dmask=0022");
    // The mount point is mirrored under the tree's root with its leading slash dropped.
    const fs::path folder = root_ / mountPoint.substr(1);
    e.mountPoints.push_back(folder);
    fs::create_directories(folder);
    // A partition added to a plugged logger shows up at once; on an unplugged one it waits for
    // plug().
    if (e.plugged) {
        build(e);
        writeMountinfo();
    }
    return folder;
}

std::string UsbTree::addMainboardPort()
{
    // A built-in serial port that is not on USB, backed by a pseudo-terminal that the tree owns.
    const fs::path node = sys("devices/pnp0/00:05/tty/ttyS0");
    writeText(node / "dev", "4:64\n");
    writeText(node / "type", "4\n");
    link(node / "device", node.parent_path().parent_path());
    link(sys("class/tty/ttyS0"), node);
    const std::string pts = ownPseudoTerminal();
    charDevice(pts, node);
    link(root_ / "dev/ttyS0", pts);
    return "ttyS0";
}

// A logger's disk is its first partition's folder; a bad index makes at() throw std::out_of_range.
fs::path UsbTree::disk(int logger) const { return loggers_.at(static_cast<std::size_t>(logger)).mountPoints.front(); }

std::string UsbTree::usbKey(int logger) const
{
    const UsbLogger& l = loggers_.at(static_cast<std::size_t>(logger)).info;
    std::string key = std::string("USB\\VID_F1A5&PID_") + (l.model == "MEVO410" ? "0410" : "0370") + "\\" + l.serial;
    // The serial is upper-cased along with the rest of the key.
    for (char& c : key)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

int UsbTree::comNumber(int logger) const
{
    const fs::path device = (root_ / "dev" / loggers_.at(static_cast<std::size_t>(logger)).tty).lexically_normal();
    std::vector<platform::SerialPortInfo> ports;
    platform::listSerialPorts(ports);
    for (const auto& p : ports)
        if (fs::path(p.device).lexically_normal() == device)
            return p.number;
    // 0 when the platform listing does not show the port, for example while the logger is
    // unplugged.
    return 0;
}

std::string UsbTree::systemIni(const UsbLogger& logger)
{
    return "; RTA-M logger identity\r\n"
           "[system]\r\n"
           "initype=RTAM\r\n"
           "hw_id=RTA-M\r\n"
           "sw_id=" + logger.model + "\r\n"
           "serial=" + logger.serial + "\r\n"
           "hw_rev=" + logger.hwRev + "\r\n"
           "sw_ver=" + logger.swVer + "\r\n";
}

void UsbTree::unplug(int logger)
{
    Entry& e = loggers_.at(static_cast<std::size_t>(logger));
    if (!e.plugged)
        return;
    e.plugged = false;
    // The mountinfo is rewritten first, so the disk no longer shows as mounted before its nodes
    // disappear.
    writeMountinfo();
    std::error_code ec;
    std::vector<fs::path> links;
    // The links are only collected while iterating and removed afterwards, so the directories are
    // not changed during the iteration.
    for (const char* dir : {"dev/char", "dev/block", "class/tty", "block"})
        for (const auto& entry : fs::directory_iterator(sys(dir)))
            if (fs::weakly_canonical(entry.path(), ec).string().rfind(usbDevice(e).string() + "/", 0) == 0)
                links.push_back(entry.path());
    for (const auto& l : links)
        fs::remove(l, ec);
    fs::remove_all(usbDevice(e), ec);
    fs::remove(root_ / "dev" / e.tty, ec);
    fs::remove(root_ / "dev/serial/by-id" / byId(e.info), ec);
    // Files stay on the disk while it is away.
    for (std::size_t k = 0; k < e.mountPoints.size(); ++k) {
        const fs::path aside = root_ / ".unplugged" / std::to_string(logger) / std::to_string(k);
        fs::create_directories(aside.parent_path());
        // The folders are renamed aside, not deleted, so files written before the unplug are there
        // again after plug(); rename throws if it fails.
        fs::rename(e.mountPoints[k], aside);
    }
}

void UsbTree::plug(int logger)
{
    Entry& e = loggers_.at(static_cast<std::size_t>(logger));
    if (e.plugged)
        return;
    for (std::size_t k = 0; k < e.mountPoints.size(); ++k)
        fs::rename(root_ / ".unplugged" / std::to_string(logger) / std::to_string(k), e.mountPoints[k]);
    // build() recreates every sysfs and /dev link that unplug() removed, using the same names and
    // numbers as before.
    build(e);
    writeMountinfo();
}

} // namespace kvsim
