#include "extension/device/update_offer.h"

#include "platform/settings.h"

namespace vytupdate {

namespace {

constexpr char kKey[] = "\\Software\\QRX\\RaVezed\\SoftwareUpdate";
constexpr char kValue[] = "DisableStartupCheck";

} // namespace

bool updateDisabled()
{
    platform::Registry reg;
    if (!reg.openKeyReadOnly(kKey))
        return false;
    const auto value = reg.readInteger(kValue);
    return value && *value != 0;
}

bool saveStartupPreference(bool disabled)
{
    platform::Registry reg;
    if (!reg.openKey(kKey, true))
        return false;
    reg.writeInteger(kValue, disabled ? 1 : 0);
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
