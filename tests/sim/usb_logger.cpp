/*
 * Runs a simulated USB logger from the test side: a Simulator runs the logger's menu script on a
 * pseudo-terminal, and a UsbTree entry gives it a port and a disk. poll() watches the menu's state
 * over the control channel. When the menu reaches "updating" or "restarting", poll() changes the
 * disk the way the device would, unplugs the logger from the tree, and plugs it back in awayMs
 * later. The version from an applied image is kept in info_, in the script's "ver" variable and in
 * config/system.ini.
 */
#include "sim/usb_logger.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kvsim {

namespace {

long long realMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const fs::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("usb logger: cannot write " + p.string());
}

Vars withIdentity(const UsbLogger& l, const Vars& vars)
{
    // The identity variables go first and the caller's vars are appended after them.
    Vars all = {{"sn", l.serial}, {"model", l.model}, {"ver", l.swVer}, {"hw", l.hwRev}};
    if (l.model == "MEVO410") {
        all.push_back({"banner", "MEVO410 Surface logger"});
        all.push_back({"hint", "Surface-logger: running. Type <I> for stop"});
    }
    all.insert(all.end(), vars.begin(), vars.end());
    return all;
}

} // namespace

std::string imageVersion(const std::string& image)
{
    if (image.size() < 32 || image.compare(0, 4, "\x3D\xB8\xF3\x96") != 0)
        return {};
    // Example: bytes 20..23 = 2, 1, 0x34, 0x12 give "2.1.4660"; the shift binds tighter than "|",
    // so byte 23 is the high byte.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(image[i])); };
    return std::to_string(byte(20)) + "." + std::to_string(byte(21)) + "." + std::to_string(byte(22) | byte(23) << 8);
}

UsbLoggerDevice::UsbLoggerDevice(UsbTree& tree, const UsbLogger& logger, const Vars& vars)
    : tree_(tree), info_(logger)
{
    // The pseudo-terminal is known only after start, and it is put into info_.tty before
    // addLogger, so the tree links its ttyACM entry to it instead of opening its own.
    sim_.start("usb_logger", {Transport::Pty, {}, withIdentity(logger, vars)});
    info_.tty = sim_.device();
    index_ = tree_.addLogger(info_);
}

void UsbLoggerDevice::poll()
{
    const long long now = realMs();
    if (away_) {
        // The logger stays off the bus until awayMs of real time has passed since the unplug.
        if (now - awayAt_ < awayMs)
            return;
        tree_.plug(index_);
        sim_.goTo("idle");
        away_ = false;
        return;
    }
    // Asking for the state goes over the control channel, so it happens at most once every 20 ms;
    // lastAsked_ starts at 0, so the first call always asks.
    if (now - lastAsked_ < 20)
        return;
    lastAsked_ = now;
    const std::string state = sim_.state();
    if (state != "updating" && state != "restarting")
        return;
    if (state == "updating") {
        restarts.push_back("update");
        applyImage();
    } else {
        restarts.push_back("reset");
        finishReset();
    }
    // The disk is changed before the unplug, while its folder is still at its mount point.
    tree_.unplug(index_);
    away_ = true;
    awayAt_ = now;
}

void UsbLoggerDevice::applyImage()
{
    const fs::path staged = disk() / "update" / "rta_m_update.bin";
    std::error_code ec;
    // A missing staged file or a bad header leaves the version as it was, but the restart is still
    // recorded as "update".
    if (!fs::is_regular_file(staged, ec))
        return;
    const std::string version = imageVersion(readAll(staged));
    if (version.empty())
        return;
    info_.swVer = version;
    sim_.set("ver", version);
    writeVersion();
    if (keepImage > 0)
        --keepImage;
    else
        fs::remove(staged, ec);
}

void UsbLoggerDevice::finishReset()
{
    std::error_code ec;
    if (fs::is_directory(disk() / "update", ec) && keepImage == 0)
        for (const auto& entry : fs::directory_iterator(disk() / "update", ec))
            fs::remove_all(entry.path(), ec);
    const fs::path ini = disk() / "config" / "system.ini";
    if (!fs::exists(ini, ec))
        writeAll(ini, UsbTree::systemIni(info_));
}

// The running version into config/system.ini, the rest of the file as it is.
void UsbLoggerDevice::writeVersion()
{
    const fs::path ini = disk() / "config" / "system.ini";
    std::string text = readAll(ini);
    const std::size_t key = text.find("sw_ver=");
    if (key == std::string::npos)
        return;
    // Skips the 7 characters of "sw_ver="; with "sw_ver=1.0.3\r\n" only "1.0.3" is replaced.
    const std::size_t from = key + 7;
    const std::size_t end = text.find_first_of("\r\n", from);
    text.replace(from, (end == std::string::npos ? text.size() : end) - from, info_.swVer);
    writeAll(ini, text);
}

} // namespace kvsim
