/*
 * Holds the process-wide device state and answers, through the host's optional services, whether
 * the identified device is still on the open instrument link.
 */
#include "extension/device/device_state.h"

#include "extension/host_bridge.h"
#include "platform/clock.h"

namespace vytsettings {

DeviceState& device()
{
    static DeviceState state;
    return state;
}

uint32_t tick() { return static_cast<uint32_t>(platform::waiter().nowMs()); }

VytObject settingsLink()
{
    const HostServices* h = vyt::host();
    const VytObject main = device().settingsMain;
    if (!main || !VYT_HOST_HAS(h, instrumentLink))
        return nullptr;
    return h->instrumentLink(main);
}

bool settingsConnected()
{
    const DeviceState& d = device();
    if (d.settingsKind == Kind::None)
        return false;
    const HostServices* h = vyt::host();
    const VytObject link = settingsLink();
    if (!link || !VYT_HOST_HAS(h, linkIsOpen) || !VYT_HOST_HAS(h, linkPort))
        return false;
    // An open link is not enough: a link open on another port does not count.
    return h->linkIsOpen(link) && h->linkPort(link) == d.settingsPort;
}

} // namespace vytsettings
