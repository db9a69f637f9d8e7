#include "extension/device/update_offer.h"

#include "extension/settings_keys.h"
#include "platform/settings.h"

namespace vytupdate {

bool updateDisabled()
{
    platform::Registry reg;
    const vytkeys::Key& setting = vytkeys::kDisableStartupCheck;
    if (!reg.openKeyReadOnly(setting.path))
        return false;
    const auto value = reg.readInteger(setting.name);
    return value && *value != 0;
}

bool saveStartupPreference(bool disabled)
{
    platform::Registry reg;
    const vytkeys::Key& setting = vytkeys::kDisableStartupCheck;
    if (!reg.openKey(setting.path, true))
        return false;
    reg.writeInteger(setting.name, disabled ? 1 : 0);
    return reg.flush();
}

void StartupOffer::begin()
{
    if (updateDisabled())
        return;
    pending_ = true;
    if (host_.startTimer)
        host_.startTimer(kStartupOfferMs);
}

void StartupOffer::tick()
{
    if (!pending_)
        return;
    if (host_.mainReady && !host_.mainReady())
        return;
    stop();
    if (!updateDisabled() && host_.openUpdateWindow)
        host_.openUpdateWindow();
}

void StartupOffer::chosenFromMenu()
{
    stop();
    if (host_.openUpdateWindow)
        host_.openUpdateWindow();
}

void StartupOffer::stop()
{
    pending_ = false;
    if (host_.stopTimer)
        host_.stopTimer();
}

} // namespace vytupdate
