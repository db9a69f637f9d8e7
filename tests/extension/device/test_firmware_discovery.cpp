// Finding the USB logger of the active instrument link in a fake USB tree:
// sysfs, mountinfo and disk folders under a temporary root, the serial port of
// a simulated logger on the simulator's pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "extension/device/firmware_discovery.h"
#include "extension/host_bridge.h"
#include "platform/serial.h"
#include "sim/simulator.h"
#include "sim/usb_tree.h"
#include "support/error_of.h"
#include "support/temp_dir.h"
#include "support/wait.h"

using namespace vytfirmware;
using kvtest::errorOf;
namespace fs = std::filesystem;

namespace {

// The terminal program's side as far as discovery reads it: the main window's
// instrument link, whether it is open and its COM number.
class FakeHost {
public:
    // The callbacks in the table are capture-free lambdas, so they reach this object through the
    // static self() slot. self() is set before the table is published through hostSlot(), and the
    // destructor clears both. A second live FakeHost would take over the slot, and destroying
    // either one would leave no host.
    FakeHost()
    {
        services_.size = sizeof(HostServices);
        services_.version = VYT_HOST_SERVICES_VERSION;
        // The link comes back only for a non-null main window, so findFirmwareDevice(nullptr)
        // finds no link even while a FakeHost exists.
        services_.instrumentLink = [](VytObject main) -> VytObject { return main ? &self()->link_ : nullptr; };
        // Both callbacks ignore the object they get and report the public open and port fields, so
        // a test can change those fields between discovery calls.
        services_.linkIsOpen = [](VytObject) -> int32_t { return self()->open; };
        services_.linkPort = [](VytObject) -> uint32_t { return self()->port; };
        self() = this;
        vyt::hostSlot() = &services_;
    }
    ~FakeHost()
    {
        // Clearing the slot matters for later tests: TheHostLinkMustBeOpenOnAUsbLogger first calls
        // discovery with no FakeHost and expects no host to be found.
        vyt::hostSlot() = nullptr;
        self() = nullptr;
    }
    // Only the address of main_ is used, as a non-null handle; its value is never read.
    VytObject mainWindow() { return &main_; }

    bool open = true;
    unsigned port = 0;

private:
    static FakeHost*& self()
    {
        static FakeHost* h = nullptr;
        return h;
    }
    HostServices services_{};
    int main_ = 0;
    int link_ = 0;
};

// The message for every disk-layout failure: no candidate disk, more than one, or folders that are
// not plain folders.
const char kNotOneDisk[] =
    "Could not identify exactly one logger disk with config and instrument/surface folders on the active USB "
    "connection";

} // namespace

// The simulator's pseudo-terminal becomes the logger's tty, so the COM number the tree assigns
// leads to a live line. Discovery goes from main window to link, port, USB key, disk and
// system.ini.
TEST(FirmwareDiscovery, FindsTheSimulatedLoggersPortAndDiskAndNothingOnceUnplugged)
{
    kvsim::Simulator sim;
    sim.start("rta370");
    kvsim::UsbTree tree;
    tree.addMainboardPort();
    const int logger = tree.addLogger({.model = "RTA370", .serial = "3701234", .swVer = "2.0.0", .tty = sim.device()});
    // The key is built from the vendor and product numbers and the serial. The product number
    // follows the model: 0370 here, and 0410 for MEVO410 in the next test.
    const std::string key = "USB\\VID_F1A5&PID_0370\\3701234";
    ASSERT_EQ(tree.usbKey(logger), key);
    const int com = tree.comNumber(logger);
    ASSERT_GT(com, 0);

    // The port the serial layer lists under that number is the simulator's line.
    {
        // The scope closes the port again before discovery runs. waitUntil polls until the
        // simulator reports that the far end of its line was opened.
        platform::SerialPort port;
        ASSERT_TRUE(port.open(platform::serialDevicePath(com)));
        EXPECT_TRUE(kvtest::waitUntil([&] { return sim.host().connected; }));
    }

    // Only the logger's port hangs under a USB device; the mainboard port does not.
    const auto ports = firmwarePorts();
    // The mainboard port added above has a COM number too, but firmwarePorts maps only ports under
    // a USB device to their key.
    EXPECT_EQ(ports, (std::map<unsigned, std::string>{{static_cast<unsigned>(com), key}}));
    EXPECT_EQ(firmwareRoots(key), std::vector<fs::path>{tree.disk(logger)});

    FakeHost host;
    host.port = static_cast<unsigned>(com);
    // The host reports the logger's COM number, and discovery must find the same key and disk that
    // the lower-level calls returned.
    const FirmwareDevice device = findFirmwareDevice(host.mainWindow());
    EXPECT_EQ(device.usbId, key);
    EXPECT_EQ(device.root, tree.root() / "media/kv/RTA370_3701234");
    EXPECT_EQ(device.port, static_cast<unsigned>(com));
    // Identity holds sw_id, serial, hw_rev and sw_ver in that order. hw_rev is not given to
    // addLogger, so it comes from the default system.ini the tree writes.
    EXPECT_EQ(device.identity, (Identity{"RTA370", "3701234", "3.1.2", "2.0.0"}));

    // The host still reports the old COM number after the unplug, so the error concerns the port,
    // not the disk.
    tree.unplug(logger);
    EXPECT_TRUE(firmwarePorts().empty());
    EXPECT_TRUE(firmwareRoots(key).empty());
    EXPECT_EQ(errorOf([&] { findFirmwareDevice(host.mainWindow()); }),
              "The active COM port cannot be identified as a USB logger");

    // Back on the bus under the same COM number, files intact.
    tree.plug(logger);
    // Plugging back must give the same COM number and leave the disk files unchanged, so discovery
    // reads the same sw_ver again.
    EXPECT_EQ(tree.comNumber(logger), com);
    EXPECT_EQ(findFirmwareDevice(host.mainWindow()).identity.sw_ver, "2.0.0");
}

TEST(FirmwareDiscovery, TwoLoggersEachKeepTheirOwnPortAndDisk)
{
    kvsim::UsbTree tree;
    const int rta = tree.addLogger({.model = "RTA370", .serial = "11"});
    const int mevo = tree.addLogger({.model = "MEVO410", .serial = "22", .swVer = "2.0.1a"});
    const auto ports = firmwarePorts();
    const auto com = [&](int logger) { return static_cast<unsigned>(tree.comNumber(logger)); };
    EXPECT_EQ(ports, (std::map<unsigned, std::string>{{com(rta), "USB\\VID_F1A5&PID_0370\\11"},
                                                      {com(mevo), "USB\\VID_F1A5&PID_0410\\22"}}));

    FakeHost host;
    // The port selects the second logger, so discovery must match disk to port instead of taking
    // the first logger disk it sees.
    host.port = com(mevo);
    const FirmwareDevice device = findFirmwareDevice(host.mainWindow());
    EXPECT_EQ(device.root, tree.disk(mevo));
    EXPECT_EQ(device.identity, (Identity{"MEVO410", "22", "3.1.2", "2.0.1a"}));  // its disk has surface/, not instrument/
}

// Each case builds a fresh tree with one logger, changes its disk, and expects either the given
// error or, when the error is empty, the disk found with its identity.
TEST(FirmwareDiscovery, NeedsExactlyOneLoggerDiskOfTheChannelsHardware)
{
    struct Case {
        const char* what;
        // The change gets the tree too, for the cases that add partitions or rewrite the fake
        // mountinfo.
        std::function<void(kvsim::UsbTree&, const fs::path& disk)> change;
        std::string error;  // may name the disk as {disk}
    } cases[] = {
        {"as plugged in", [](auto&, auto&) {}, ""},
        {"surface in place of instrument",
         [](auto&, const fs::path& d) { fs::rename(d / "instrument", d / "surface"); }, ""},
        {"only config", [](auto&, const fs::path& d) { fs::remove(d / "instrument"); }, kNotOneDisk},
        {"instrument is a file",
         [](auto&, const fs::path& d) {
             // instrument/ is replaced by an empty file of the same name, so the name is present
             // but is not a folder.
             fs::remove(d / "instrument");
             kvtest::writeFileBytes(d / "instrument", "");
         },
         kNotOneDisk},
        {"config is a link",
         [](auto&, const fs::path& d) {
             // config is now a link to a real folder. It is still refused, so the folder check
             // does not follow links.
             fs::rename(d / "config", d / "config.real");
             fs::create_directory_symlink("config.real", d / "config");
         },
         kNotOneDisk},
        {"a second logger-like partition",
         [](kvsim::UsbTree& t, auto&) {
             // The second partition has config/, surface/ and a valid system.ini, which makes two
             // candidate disks on one USB device.
             const fs::path second = t.addPartition(0, "SECOND");
             fs::create_directories(second / "config");
             fs::create_directories(second / "surface");
             kvtest::writeFileBytes(second / "config/system.ini", kvsim::UsbTree::systemIni({}));
         },
         kNotOneDisk},
        {"a second plain partition", [](kvsim::UsbTree& t, auto&) { t.addPartition(0, "DATA"); }, ""},
        {"the disk mounted twice",
         [](kvsim::UsbTree& t, const fs::path& d) {
             // The copy is mounted with the same device number 8:17 and root "/" as the first
             // mount. The expected root is still the media/kv mount, so one disk seen twice counts
             // once.
             const fs::path again = t.root() / "mnt/again";
             fs::create_directories(again);
             fs::copy(d, again, fs::copy_options::recursive);
             std::string info = kvtest::readFileBytes(t.root() / "proc/self/mountinfo");
             info += "900 22 8:17 / /mnt/again rw,relatime - vfat /dev/sdb1 rw\n";
             kvtest::writeFileBytes(t.root() / "proc/self/mountinfo", info);
         },
         ""},
        {"only a folder of the disk mounted",
         [](kvsim::UsbTree& t, auto&) {
             // The record's root field changes from "/" to "/logs", so only a subfolder of the
             // disk is mounted. The 8 is the length of " 8:17 / ".
             std::string info = kvtest::readFileBytes(t.root() / "proc/self/mountinfo");
             info.replace(info.find(" 8:17 / "), 8, " 8:17 /logs ");
             kvtest::writeFileBytes(t.root() / "proc/self/mountinfo", info);
         },
         kNotOneDisk},
        {"another hardware revision",
         [](auto&, const fs::path& d) {
             // Everything else stays valid; only hw_rev differs from the single revision this
             // channel accepts.
             kvtest::writeFileBytes(d / "config/system.ini", kvsim::UsbTree::systemIni({.hwRev = "3.1.3"}));
         },
         "This firmware channel is only for RTA-M hardware 3.1.2"},
        {"no logger in system.ini",
         [](auto&, const fs::path& d) {
             kvtest::writeFileBytes(d / "config/system.ini", kvsim::UsbTree::systemIni({.model = "KV500"}));
         },
         "system.ini does not identify a supported MEVO logger"},
        {"system.ini too large",
         [](auto&, const fs::path& d) {
             // Appending kSystemIniCap semicolons puts the file past the cap by at least the
             // length of the default content.
             kvtest::writeFileBytes(d / "config/system.ini",
                                    kvsim::UsbTree::systemIni({}) + std::string(kSystemIniCap, ';'));
         },
         "Firmware file is too large: {disk}/config/system.ini"},
    };
    for (const auto& c : cases) {
        kvsim::UsbTree tree;
        // The label becomes the mount folder name, so the root path contains a blank.
        const int logger = tree.addLogger({.label = "RTA370 SN1234"});  // a blank in the mount point
        c.change(tree, tree.disk(logger));
        FakeHost host;
        host.port = static_cast<unsigned>(tree.comNumber(logger));
        // "{disk}" is 6 characters long. It is replaced by the disk path of this case's tree,
        // which is known only here.
        std::string error = c.error;
        if (const auto at = error.find("{disk}"); at != std::string::npos)
            error.replace(at, 6, tree.disk(logger).string());
        // device is default-constructed so the lambda can assign to it. It is checked only when no
        // error is expected.
        FirmwareDevice device;
        EXPECT_EQ(errorOf([&] { device = findFirmwareDevice(host.mainWindow()); }), error) << c.what;
        if (error.empty()) {
            EXPECT_EQ(device.root, tree.root() / "media/kv/RTA370 SN1234") << c.what;
            EXPECT_EQ(device.identity.serial, "1234") << c.what;
        }
    }
}

// The mainboard port's COM number is found by listing the serial ports and matching each device's
// file name against the name addMainboardPort returned.
TEST(FirmwareDiscovery, TheHostLinkMustBeOpenOnAUsbLogger)
{
    kvsim::UsbTree tree;
    const int logger = tree.addLogger({});
    const std::string mainboard = tree.addMainboardPort();
    int mainboardCom = 0;
    std::vector<platform::SerialPortInfo> ports;
    platform::listSerialPorts(ports);
    for (const auto& p : ports)
        if (fs::path(p.device).filename() == mainboard)
            mainboardCom = p.number;
    ASSERT_GT(mainboardCom, 0);

    const std::string connect = "Connect the logger in VYT first, then check again.";
    EXPECT_EQ(errorOf([&] { findFirmwareDevice(nullptr); }), connect);  // no host at all
    FakeHost host;
    host.port = static_cast<unsigned>(tree.comNumber(logger));
    // A host exists and its port is the logger's, but a null main window yields no link, so the
    // message is the same as with no host.
    EXPECT_EQ(errorOf([&] { findFirmwareDevice(nullptr); }), connect);
    host.open = false;
    // A closed link gets the same message as a missing one. After that, an open link on a non-USB
    // port gets the USB message instead.
    EXPECT_EQ(errorOf([&] { findFirmwareDevice(host.mainWindow()); }), connect);
    host.open = true;
    host.port = static_cast<unsigned>(mainboardCom);
    EXPECT_EQ(errorOf([&] { findFirmwareDevice(host.mainWindow()); }),
              "The active COM port cannot be identified as a USB logger");
}

// firmwareUsbAncestor walks up from a sysfs node to the nearest USB device and builds its key.
// Serial "ab12" comes back as "AB12".
TEST(FirmwareDiscovery, UsbDeviceKeyOfANodeBelowTheDevice)
{
    kvsim::UsbTree tree;
    tree.addLogger({.serial = "ab12"});
    const fs::path device = tree.root() / "sys/devices/pci0000:00/0000:00:14.0/usb1/1-1";
    const fs::path tty = tree.root() / "sys/class/tty/ttyACM0";
    EXPECT_EQ(firmwareUsbAncestor(tty), "USB\\VID_F1A5&PID_0370\\AB12");           // through its interface
    EXPECT_EQ(firmwareUsbAncestor(device / "1-1:1.0"), "USB\\VID_F1A5&PID_0370\\AB12");
    // The parent of the device folder 1-1 is usb1, the root hub, which yields no key.
    EXPECT_EQ(firmwareUsbAncestor(device.parent_path()), "");                        // the root hub
    EXPECT_EQ(firmwareUsbAncestor(tree.root() / "sys/dev/block/8:1"), "");           // the internal disk
    EXPECT_EQ(firmwareUsbAncestor(tree.root() / "sys/no/such/node"), "");
    fs::remove(device / "serial");  // a device without a serial number is known by its bus position
    EXPECT_EQ(firmwareUsbAncestor(tty), "USB\\VID_F1A5&PID_0370\\1-1");

    // Sixteen nodes are looked at, the start included.
    fs::path deep = device / "1-1:1.0";
    // Walking up from deep gives n13 to n0 (14 nodes, the start included), then 1-1:1.0 as the
    // 15th and the device 1-1 as the 16th. With one-more added, the device becomes the 17th node
    // and is not reached.
    for (int i = 0; i < 14; ++i)
        deep /= "n" + std::to_string(i);
    fs::create_directories(deep);
    EXPECT_EQ(firmwareUsbAncestor(deep), "USB\\VID_F1A5&PID_0370\\1-1");
    fs::create_directories(deep / "one-more");
    EXPECT_EQ(firmwareUsbAncestor(deep / "one-more"), "");
}

// firmwarePlain accepts only a path of the requested kind that is not a link. Links to the right
// kind, a fifo and a missing path are refused with the same message.
TEST(FirmwareFiles, PlainFilesAndFoldersOnly)
{
    kvtest::TempDir dir("fw-files");
    const fs::path file = dir / "system.ini";
    kvtest::writeFileBytes(file, std::string(100, 'x'));
    fs::create_directories(dir / "config");
    fs::create_symlink(file, dir / "link.ini");
    fs::create_directory_symlink(dir / "config", dir / "linked");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    struct Case {
        fs::path path;
        bool folder;
        bool plain;
    } cases[] = {
        {file, false, true},        {dir / "config", true, true},  {file, true, false},
        {dir / "config", false, false}, {dir / "link.ini", false, false}, {dir / "linked", true, false},
        {dir / "fifo", false, false},   {dir / "missing", false, false},
    };
    for (const auto& c : cases) {
        // The message names the kind that was asked for, not the kind that was found; for example,
        // a folder checked as a file gives "Expected a regular file: ...".
        const std::string expected =
            c.plain ? "" : std::string("Expected a regular ") + (c.folder ? "folder: " : "file: ") + c.path.string();
        EXPECT_EQ(errorOf([&] { firmwarePlain(c.path, c.folder); }), expected);
    }

    // The size cap is inclusive: a 100-byte file reads with cap 100 and fails with cap 99.
    EXPECT_EQ(firmwareRead(file, 100), std::string(100, 'x'));
    EXPECT_EQ(errorOf([&] { firmwareRead(file, 99); }), "Firmware file is too large: " + file.string());
    // A link is refused with the plain-file message even though its target is within the cap.
    EXPECT_EQ(errorOf([&] { firmwareRead(dir / "link.ini", 100); }),
              "Expected a regular file: " + (dir / "link.ini").string());
}
