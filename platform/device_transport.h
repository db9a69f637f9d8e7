#pragma once
// Opening a serial-style device by name: the transport behind a path, "mem:NAME"
// or a registered "scheme:rest" (platform/transport.h is the interface itself).
//
// A serial-style device is named by a path, or by "scheme:name" for a device
// of another kind: "mem:NAME" is the in-memory line registered under NAME, and
// registerDeviceScheme adds more (a modem pool, a USB logger), so the COM
// number map in the settings can point at any of them.
#include <functional>
#include <memory>
#include <string>

#include "platform/transport.h"

namespace platform {

// The transport of a serial-style device: "mem:NAME", a registered scheme's
// "scheme:rest", or else a serial port path.
std::unique_ptr<Transport> openDeviceTransport(const std::string& device);
// Whether such a device is there to be opened (for the port list).
bool deviceTransportExists(const std::string& device);

// Adds a device scheme: devices named "scheme:rest" are made by `make(rest)`.
struct DeviceScheme {
    std::function<std::unique_ptr<Transport>(const std::string& rest)> make;
    std::function<bool(const std::string& rest)> exists;
};
void registerDeviceScheme(const std::string& scheme, DeviceScheme s);

} // namespace platform
