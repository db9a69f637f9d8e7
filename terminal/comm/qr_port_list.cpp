// The port list of a link (the serial ports found, and the network entry)
// and the choice of a port by its name in that list.
#include <string>
#include <vector>

#include "platform/serial.h"
#include "terminal/comm/qr_obj_comm.h"

namespace kvcomm {

// The true argument makes fillPortList rebuild the lists even after they have been filled once.
bool TQrObjComm::RefreshPortList() { return fillPortList(true); }

// Builds two lists that line up by index: a display name and its device, with the network entry
// last. Without again, only the first call builds them. The result is the listing's success, even
// if some ports were skipped.
bool TQrObjComm::fillPortList(bool again) const
{
    if (FPortListFilled && !again)
        return true;
    FPortListFilled = true;
    FPortListItems.clear();
    FPortDeviceItems.clear();
    std::vector<platform::SerialPortInfo> ports;
    const bool ok = platform::listSerialPorts(ports);
    for (const auto& p : ports) {
        // Only 1..255 is kept, the same range SelectPort accepts for the byte-sized FPort.
        if (p.number <= 0 || p.number > 255)
            continue;
        FPortListItems.push_back("Com" + std::to_string(p.number));
        FPortDeviceItems.push_back(p.device);
    }
    if (EnableIP) {
        FPortListItems.push_back(FIpTransportNameText);
        FPortDeviceItems.push_back("Network");
    }
    return ok;
}

void TQrObjComm::SelectPort(const std::string& name)
{
    if (name == "TCP/IP" || name == "UDP") {
        FUseIP = true;
        FPortNameText = FIpTransportNameText;
        return;
    }
    if (name == "Disabled") {
        FPort = 0;
        FUseIP = false;
        FPortNameText = "Disabled";
        return;
    }
    // The first three characters are skipped unchecked and the rest must be all digits, so "Com7"
    // selects port 7.
    if (name.size() <= 3)
        return;
    const std::string digits = name.substr(3);
    int n = 0;
    for (char c : digits) {
        // The n > 1000 test stops overflow on long strings: for "Com12345", n reaches 1234 before
        // the fifth digit, and the call returns.
        if (c < '0' || c > '9' || n > 1000)
            return;
        n = n * 10 + (c - '0');
    }
    // A number out of range, such as "Com0", leaves the selection unchanged.
    if (n > 0 && n <= 255) {
        FPort = static_cast<uint8_t>(n);
        FUseIP = false;
        FPortNameText = "Com" + std::to_string(n);
    }
}

} // namespace kvcomm
