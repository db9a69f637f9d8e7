#include "platform/transport.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/memory_link.h"
#include "platform/serial.h"

namespace platform {

const char* linkStatusName(LinkStatus s)
{
    switch (s) {
    case LinkStatus::Ok: return "ok";
    case LinkStatus::Pending: return "under way";
    case LinkStatus::NotOpen: return "not open";
    case LinkStatus::HungUp: return "hung up";
    case LinkStatus::Cancelled: return "cancelled";
    case LinkStatus::TimedOut: return "timed out";
    case LinkStatus::NotFound: return "not found";
    case LinkStatus::Busy: return "busy";
    case LinkStatus::Refused: return "refused";
    case LinkStatus::Denied: return "denied";
    case LinkStatus::NotSupported: return "not supported";
    case LinkStatus::Failed: return "failed";
    }
    return "failed";
}

LinkStatus linkStatusOfError(int err)
{
    switch (err) {
    case 0: return LinkStatus::Ok;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case EHOSTUNREACH:
    case ENETUNREACH:
        return LinkStatus::NotFound;
    case EBUSY:
    case EWOULDBLOCK:
        return LinkStatus::Busy;
    case EACCES:
    case EPERM:
        return LinkStatus::Denied;
    case ECONNREFUSED: return LinkStatus::Refused;
    case ECANCELED: return LinkStatus::Cancelled;
    case ETIMEDOUT: return LinkStatus::TimedOut;
    case EIO:
    case EPIPE:
    case ECONNRESET:
    case ECONNABORTED:
    case ENOTCONN:
        return LinkStatus::HungUp;
    case EBADF: return LinkStatus::NotOpen;
    default: return LinkStatus::Failed;
    }
}

std::string Transport::reason(LinkStatus s) const
{
    if (error_ != 0) {
        char buf[256];
        const char* text = ::strerror_r(error_, buf, sizeof buf);
        return text ? text : "error " + std::to_string(error_);
    }
    switch (s) {
    case LinkStatus::HungUp: return "the other end hung up";
    case LinkStatus::NotFound: return "no such device or host";
    case LinkStatus::Busy: return "in use by another program";
    case LinkStatus::Refused: return "connection refused";
    case LinkStatus::Denied: return "permission denied";
    case LinkStatus::TimedOut: return "no answer in time";
    case LinkStatus::Cancelled: return "cancelled";
    case LinkStatus::NotOpen: return "not open";
    default: return linkStatusName(s);
    }
}

// ------------------------------------------------------------ device schemes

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
