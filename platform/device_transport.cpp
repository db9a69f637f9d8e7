// Opening a serial-style device by name: the scheme registry and the choice
// between an in-memory line, a registered scheme and a serial port.
#include "platform/device_transport.h"

#include <filesystem>
#include <map>
#include <mutex>

#include "platform/memory_link.h"
#include "platform/serial_port.h"

namespace platform {

namespace {

std::mutex g_schemesMutex;
std::map<std::string, DeviceScheme>& schemes()
{
    static std::map<std::string, DeviceScheme> m;
    return m;
}

constexpr const char* kMemoryScheme = "mem";

// "scheme:rest" -> scheme, rest; false for a path (a colon after a slash, or none).
bool splitScheme(const std::string& device, std::string& scheme, std::string& rest)
{
    const auto colon = device.find(':');
    if (colon == std::string::npos || colon == 0 || device.find('/') < colon)
        return false;
    scheme = device.substr(0, colon);
    rest = device.substr(colon + 1);
    return true;
}

bool findScheme(const std::string& scheme, DeviceScheme& out)
{
    std::lock_guard<std::mutex> lock(g_schemesMutex);
    const auto it = schemes().find(scheme);
    if (it == schemes().end())
        return false;
    out = it->second;
    return true;
}

} // namespace

void registerDeviceScheme(const std::string& scheme, DeviceScheme s)
{
    std::lock_guard<std::mutex> lock(g_schemesMutex);
    schemes()[scheme] = std::move(s);
}

std::unique_ptr<Transport> openDeviceTransport(const std::string& device)
{
    std::string scheme, rest;
    if (splitScheme(device, scheme, rest)) {
        if (scheme == kMemoryScheme)
            return makeMemoryTransport(rest);
        if (DeviceScheme s; findScheme(scheme, s) && s.make)
            return s.make(rest);
    }
    return makeSerialTransport(device);
}

bool deviceTransportExists(const std::string& device)
{
    std::string scheme, rest;
    if (splitScheme(device, scheme, rest)) {
        if (scheme == kMemoryScheme)
            return findMemoryLink(rest) != nullptr;
        if (DeviceScheme s; findScheme(scheme, s))
            return !s.exists || s.exists(rest);
    }
    std::error_code ec;
    return !device.empty() && std::filesystem::exists(device, ec);
}

} // namespace platform
