#include "platform/serial.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string_view>

#include "platform/device_transport.h"
#include "platform/lines.h"
#include "platform/settings.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

std::mutex g_portsMutex;
std::string g_root;
bool g_rootSet = false;

// The first line of a small file of the tty class (a few bytes), without the
// spaces at its end.
std::string readSmallFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    char buf[256];
    in.read(buf, sizeof buf);
    return trimEnd(firstLine(std::string_view(buf, static_cast<std::size_t>(in.gcount()))), " ");
}

// "COM12" -> 12; 0 for anything else.
int comNumberOf(const std::string& name)
{
    if (name.size() < 4)
        return 0;
    if (!((name[0] == 'C' || name[0] == 'c') && (name[1] == 'O' || name[1] == 'o') &&
          (name[2] == 'M' || name[2] == 'm')))
        return 0;
    int n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9' || n > 100000)
            return 0;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// Natural order of tty names: ttyS2 before ttyS10, ttyACM before ttyUSB.
bool naturalLess(const std::string& a, const std::string& b)
{
    auto split = [](const std::string& s) {
        std::size_t i = s.size();
        while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9')
            --i;
        const long n = i < s.size() ? std::strtol(s.c_str() + i, nullptr, 10) : -1;
        return std::make_pair(s.substr(0, i), n);
    };
    return split(a) < split(b);
}

fs::path under(const std::string& root, const std::string& abs)
{
    if (root.empty() || root == "/")
        return fs::path(abs);
    return fs::path(root) / abs.substr(1);
}

std::string stripRoot(const std::string& root, const std::string& p)
{
    if (root.empty() || root == "/")
        return p;
    std::string r = fs::path(root).lexically_normal().string();
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    if (p.compare(0, r.size(), r) == 0)
        return p.substr(r.size()).empty() ? "/" : p.substr(r.size());
    return p;
}

struct TtyDevice {
    std::string name;
    std::string device;
    std::string identity;
};

bool isBluetooth(const std::string& name, const fs::path& classDir)
{
    if (name.rfind("rfcomm", 0) == 0)
        return true;
    std::error_code ec;
    const fs::path dev = fs::weakly_canonical(classDir / "device", ec);
    if (!ec && dev.string().find("bluetooth") != std::string::npos)
        return true;
    const fs::path drv = fs::weakly_canonical(classDir / "device" / "driver", ec);
    return !ec && drv.filename().string().find("bluetooth") != std::string::npos;
}

// The serial devices of the tty class under the root. False when it cannot be read.
bool scanTtyClass(const std::string& root, std::vector<TtyDevice>& out)
{
    std::error_code ec;
    const fs::path cls = under(root, "/sys/class/tty");
    fs::directory_iterator it(cls, ec);
    if (ec)
        return false;
    // by-id names of the devices, for their stable identity (a machine without
    // a USB serial device has no such folder, and lists its ports all the same)
    std::map<std::string, std::string> byId;  // tty name -> /dev/serial/by-id/<entry>
    const fs::path byIdDir = under(root, "/dev/serial/by-id");
    std::error_code byIdError;
    for (fs::directory_iterator b(byIdDir, byIdError), end; !byIdError && b != end; b.increment(byIdError)) {
        std::error_code e2;
        const fs::path target = fs::read_symlink(b->path(), e2);
        if (e2)
            continue;
        byId.emplace(target.filename().string(), "/dev/serial/by-id/" + b->path().filename().string());
    }
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        const std::string name = it->path().filename().string();
        const fs::path dir = it->path();
        std::error_code e2;
        if (!fs::exists(dir / "device", e2))
            continue;  // virtual consoles, ptmx, ...
        if (isBluetooth(name, dir))
            continue;
        // Built-in UARTs are listed whether or not the hardware is there; type 0
        // means no UART answered.
        if (name.rfind("ttyS", 0) == 0 && fs::exists(dir / "type", e2) && readSmallFile(dir / "type") == "0")
            continue;
        TtyDevice d;
        d.name = name;
        d.device = under(root, "/dev/" + name).string();
        auto f = byId.find(name);
        if (f != byId.end()) {
            d.identity = f->second;
        } else {
            const fs::path real = fs::weakly_canonical(dir, e2);
            d.identity = stripRoot(root, (e2 ? dir : real).string());
        }
        out.push_back(std::move(d));
    }
    std::sort(out.begin(), out.end(), [](const TtyDevice& a, const TtyDevice& b) { return naturalLess(a.name, b.name); });
    return true;
}

std::map<int, std::string> readComValues(const char* key)
{
    std::map<int, std::string> m;
    Registry r;
    if (!r.openKey(key, false))
        return m;
    for (const auto& name : r.valueNames()) {
        const int n = comNumberOf(name);
        if (n <= 0)
            continue;
        if (auto v = r.readString(name))
            m[n] = *v;
    }
    return m;
}

std::string rootLocked()
{
    if (!g_rootSet) {
        const char* env = std::getenv("KV_SYS_ROOT");
        g_root = (env && *env) ? env : "/";
        g_rootSet = true;
    }
    return g_root;
}

bool listLocked(std::vector<SerialPortInfo>& ports)
{
    ports.clear();
    const std::string root = rootLocked();
    const auto explicitMap = readComValues(kPortsKey);
    auto assigned = readComValues(kAssignedPortsKey);

    std::vector<TtyDevice> devices;
    const bool ok = scanTtyClass(root, devices);

    std::map<int, SerialPortInfo> byNumber;
    for (const auto& [n, path] : explicitMap) {
        if (!deviceTransportExists(path))
            continue;
        byNumber[n] = SerialPortInfo{n, path, path, true};
    }
    auto used = [&](int n) { return explicitMap.count(n) > 0 || assigned.count(n) > 0; };
    bool changed = false;
    for (const auto& d : devices) {
        // A device that an explicit entry names keeps that number.
        bool named = false;
        for (const auto& [n, path] : explicitMap)
            if (path == d.device)
                named = true;
        if (named)
            continue;
        int number = 0;
        for (const auto& [n, id] : assigned)
            if (id == d.identity) {
                number = n;
                break;
            }
        if (number > 0 && explicitMap.count(number)) {
            // An explicit entry took the number over: give the device a new one.
            assigned.erase(number);
            number = 0;
            changed = true;
        }
        if (number == 0) {
            number = 1;
            while (used(number))
                ++number;
            assigned[number] = d.identity;
            changed = true;
        }
        byNumber[number] = SerialPortInfo{number, d.device, d.identity, false};
    }
    if (changed) {
        Registry r;
        if (r.openKey(kAssignedPortsKey, true)) {
            for (const auto& name : r.valueNames())
                if (comNumberOf(name) > 0 && !assigned.count(comNumberOf(name)))
                    r.deleteValue(name);
            for (const auto& [n, id] : assigned)
                r.writeString("COM" + std::to_string(n), id);
            r.flush();
        }
    }
    for (auto& [n, info] : byNumber)
        ports.push_back(info);
    return ok;
}

} // namespace

std::string serialSysRoot()
{
    std::lock_guard<std::mutex> lock(g_portsMutex);
    return rootLocked();
}

void setSerialSysRoot(const std::string& root)
{
    std::lock_guard<std::mutex> lock(g_portsMutex);
    g_root = root.empty() ? "/" : root;
    g_rootSet = true;
}

bool listSerialPorts(std::vector<SerialPortInfo>& ports)
{
    std::lock_guard<std::mutex> lock(g_portsMutex);
    return listLocked(ports);
}

std::string portDescription(const SerialPortInfo& port)
{
    static const std::string byId = "/dev/serial/by-id/";
    if (port.identity.rfind(byId, 0) == 0)
        return port.identity.substr(byId.size());
    if (port.explicitEntry)
        return port.device;
    return "/dev/" + fs::path(port.device).filename().string();
}

std::string serialDevicePath(int number)
{
    if (number <= 0)
        return {};
    std::lock_guard<std::mutex> lock(g_portsMutex);
    const auto explicitMap = readComValues(kPortsKey);
    auto e = explicitMap.find(number);
    if (e != explicitMap.end())
        return e->second;
    std::vector<SerialPortInfo> ports;
    listLocked(ports);
    for (const auto& p : ports)
        if (p.number == number)
            return p.device;
    return {};
}

void mapSerialPort(int number, const std::string& device)
{
    std::lock_guard<std::mutex> lock(g_portsMutex);
    Registry r;
    if (!r.openKey(kPortsKey, true))
        return;
    const std::string name = "COM" + std::to_string(number);
    for (const auto& v : r.valueNames())
        if (comNumberOf(v) == number)
            r.deleteValue(v);
    if (!device.empty())
        r.writeString(name, device);
    r.flush();
}

} // namespace platform
