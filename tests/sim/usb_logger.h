#pragma once
// A whole simulated USB logger: its text menu (scripts/usb_logger.sim on a
// pseudo-terminal) and its serial port and disk in a kvsim::UsbTree. When
// its menu restarts it — "RESET" from the sleep menu, or "FWU" applying the
// staged firmware — the port and the disk vanish and come back, as a real
// logger's do, and the disk shows what the device did meanwhile:
//
// - "FWU": a staged update/rta_m_update.bin that begins with the image
//   magic 3D B8 F3 96 is applied: the running version becomes the one in the
//   image header (major byte 20, minor byte 21, revision 16-bit little-endian
//   at 22), config/system.ini gets that sw_ver, and the image is removed from
//   update/ (unless `keepImage` says otherwise). Any other file leaves the
//   firmware as it was.
// - "RESET": a file left in update/ is removed, and a missing
//   config/system.ini is regenerated (the tree's system.ini of the logger
//   with the running version).
//
//   kvsim::UsbTree tree;
//   kvsim::UsbLoggerDevice logger(tree, {.model = "RTA370", .serial = "1234"});
//   // COM<logger.comNumber()> is the logger's menu; call logger.poll() often
//   // while the code under test waits (it follows a restart through).
#include <filesystem>
#include <string>
#include <vector>

#include "sim/simulator.h"
#include "sim/usb_tree.h"

namespace kvsim {

class UsbLoggerDevice {
public:
    // Starts the menu for the logger (its model, serial number, hardware
    // revision and version) and plugs the logger into the tree.
    UsbLoggerDevice(UsbTree& tree, const UsbLogger& logger, const Vars& vars = {});

    Simulator& sim() { return sim_; }
    int index() const { return index_; }
    std::filesystem::path disk() const { return tree_.disk(index_); }
    int comNumber() const { return tree_.comNumber(index_); }
    // The version it runs now.
    const std::string& version() const { return info_.swVer; }

    // Follows a restart: once the menu is restarting, changes the disk as the
    // device would and takes the logger off the bus; `awayMs` (real time)
    // later plugs it in again and its menu starts over. Cheap when nothing
    // happens; call it often.
    void poll();

    int awayMs = 300;
    // How many updates still leave their image in update/ (a later restart
    // removes it).
    int keepImage = 0;
    // What each restart was: "update" or "reset", in order.
    std::vector<std::string> restarts;

private:
    void applyImage();
    void finishReset();
    void writeVersion();

    UsbTree& tree_;
    UsbLogger info_;
    Simulator sim_;
    int index_ = -1;
    bool away_ = false;
    long long awayAt_ = 0;
    long long lastAsked_ = 0;
};

// The version an image header carries ("major.minor.revision"), or empty when
// the bytes are no firmware image.
std::string imageVersion(const std::string& image);

} // namespace kvsim
