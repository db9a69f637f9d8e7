#pragma once
// A fake USB tree for the logger firmware tests: sysfs, /proc/self/mountinfo,
// /dev and the mounted disk folders of simulated RTA370 and MEVO410 loggers,
// all under a temporary root that is made the system root of the serial layer
// (platform::setSerialSysRoot) for the tree's life.
//
//   kvsim::Simulator sim;
//   sim.start("rta370");
//   kvsim::UsbTree tree;
//   const int logger = tree.addLogger({.model = "RTA370", .serial = "1234", .tty = sim.device()});
//   // COM<tree.comNumber(logger)> opens the simulator's pseudo-terminal;
//   // tree.disk(logger) is the logger's disk with config/system.ini.
//
// Each logger is one USB device with a serial interface (ttyACMn, whose device
// node is a link to the given pseudo-terminal) and a mass-storage interface
// (disk sdX with one partition, mounted at <root>/media/kv/<label>).
#include <filesystem>
#include <string>
#include <vector>

namespace kvsim {

struct UsbLogger {
    std::string model = "RTA370";  // "RTA370" (instrument folder) or "MEVO410" (surface folder)
    std::string serial = "1234";
    std::string hwRev = "3.1.2";
    std::string swVer = "2.0.0";
    std::string tty{};    // what its serial port opens; empty: a pseudo-terminal of the tree's own
    std::string label{};  // the disk's name, the mount point's last part; empty: model + "_" + serial
};

class UsbTree {
public:
    UsbTree();
    ~UsbTree();
    UsbTree(const UsbTree&) = delete;
    UsbTree& operator=(const UsbTree&) = delete;

    const std::filesystem::path& root() const { return root_; }

    // Plugs a logger in; returns its index. Its disk holds config/system.ini
    // with the logger's identity and an empty instrument/ or surface/ folder.
    int addLogger(const UsbLogger& logger);
    // Mounts one more partition of the logger's disk; returns its (empty) mount point.
    std::filesystem::path addPartition(int logger, const std::string& label);
    // A serial port of the mainboard, under no USB device; returns its tty name.
    std::string addMainboardPort();

    // The mount point of the logger's disk.
    std::filesystem::path disk(int logger) const;
    // The USB device key discovery should find for the logger.
    std::string usbKey(int logger) const;
    // The COM number the serial layer gives the logger's port (0 while it is unplugged).
    int comNumber(int logger) const;
    // The system.ini the tree wrote for the logger (CR LF).
    static std::string systemIni(const UsbLogger& logger);

    // The logger drops off the bus: its port and disk vanish (the disk's files
    // are kept aside) until plug() brings both back.
    void unplug(int logger);
    void plug(int logger);

private:
    struct Entry {
        UsbLogger info;
        std::string usbNode;   // bus position, "1-<n>"
        std::string tty;       // "ttyACM<n>"
        std::string ttyTarget; // the device its /dev entry links to
        std::string disk;      // "sd<x>"
        int blockMinor = 0;
        std::vector<std::string> mounts;  // mountinfo lines of its partitions
        std::vector<std::filesystem::path> mountPoints;
        bool plugged = false;
    };

    std::filesystem::path sys(const std::string& relative) const { return root_ / "sys" / relative; }
    std::filesystem::path usbDevice(const Entry& e) const;
    std::string ownPseudoTerminal();
    void link(const std::filesystem::path& at, const std::filesystem::path& target) const;
    void charDevice(const std::string& device, const std::filesystem::path& node) const;
    void writeMountinfo() const;
    void build(Entry& e);

    std::filesystem::path root_;
    std::string previousRoot_;
    std::vector<Entry> loggers_;
    std::vector<int> masters_;  // pseudo-terminals the tree opened itself
    std::vector<std::string> baseMounts_;
    int nextMountId_ = 100;
};

} // namespace kvsim
