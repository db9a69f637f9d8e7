#pragma once
// The serial ports of the machine by their Windows COM numbers: the list of
// ports present and what each number stands for. One port's I/O is in
// platform/serial_port.h; a device of the list is opened with
// openDeviceTransport (platform/device_transport.h).
//
// Port numbers. The settings store keeps, under
//   Software\QRX\RaVezed\Ports            values COMn = device path (explicit, they win)
//   Software\QRX\RaVezed\Ports\Assigned   values COMn = stable identity of a device
// a persistent map from a device's stable identity (its /dev/serial/by-id name,
// else its sysfs path) to a COM number; a device seen for the first time gets
// the lowest free number. Ports present on the machine are read from
// <root>/sys/class/tty, where <root> is "/" unless changed (tests use a fake tree).
#include <string>
#include <vector>

#include "platform/device_transport.h"
#include "platform/serial_port.h"

namespace platform {

inline constexpr const char* kPortsKey = "\\Software\\QRX\\RaVezed\\Ports";
inline constexpr const char* kAssignedPortsKey = "\\Software\\QRX\\RaVezed\\Ports\\Assigned";

struct SerialPortInfo {
    int number = 0;         // the COM number
    std::string device;     // path to open
    std::string identity;   // stable identity (explicit entries: the path)
    bool explicitEntry = false;
};

// The root under which /sys/class/tty, /dev and /dev/serial/by-id are read.
// Default "/", or $KV_SYS_ROOT when set.
std::string serialSysRoot();
void setSerialSysRoot(const std::string& root);

// The ports present, sorted by number: explicit entries whose device exists
// (a path, or a device of another transport such as "mem:NAME"), and
// the serial devices of the tty class (Bluetooth ports, virtual consoles and
// UARTs without hardware left out), numbering new devices as it goes. False when
// the tty class could not be read (the explicit entries are still listed).
bool listSerialPorts(std::vector<SerialPortInfo>& ports);

// The device of a COM number; empty when no such port is known.
std::string serialDevicePath(int number);

// What a COM number stands for, in words for the user: the /dev/serial/by-id
// name of a USB adapter, else the device's path below /dev, or what an
// explicit entry names.
std::string portDescription(const SerialPortInfo& port);

// Writes the explicit entry COMn = device (empty device removes it).
void mapSerialPort(int number, const std::string& device);

} // namespace platform
