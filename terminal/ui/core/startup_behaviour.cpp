#include "terminal/ui/core/startup_behaviour.h"

namespace kvui {

void StartupBehaviour::activated(const void* window, bool firstActivation)
{
    if (autoOpenState_ != 0 || firstActivation)
        return;
    autoOpenWindow_ = window;
    autoOpenState_ = 1;
    if (!timers_ || !timers_->start(kAutoOpenMs, [this] { autoOpen(); }))
        autoOpenState_ = 0;  // the next activation tries again
}

void StartupBehaviour::autoOpen()
{
    if (autoOpenState_ != 1)
        return;
    autoOpenState_ = 2;
    const void* main = host_.mainWindow ? host_.mainWindow() : nullptr;
    if (!main || autoOpenWindow_ != main)
        return;
    if (host_.openInstrumentPage)
        host_.openInstrumentPage();
    if (wakeHintState_ != 0)
        return;
    wakeHintWindow_ = main;
    wakeHintPort_ = host_.instrumentPort ? host_.instrumentPort() : 0;
    wakeHintState_ = 1;
    if (!timers_ || !timers_->start(kWakeHintMs, [this] { wakeHint(); }))
        wakeHintState_ = 2;
}

void StartupBehaviour::wakeHint()
{
    if (!showStartupText)
        wakeHintState_ = 2;
    if (wakeHintState_ != 1)
        return;
    wakeHintState_ = 2;
    const void* main = host_.mainWindow ? host_.mainWindow() : nullptr;
    const int port = host_.instrumentPort ? host_.instrumentPort() : 0;
    if (!somethingReceived_ && main && main == wakeHintWindow_ && port == wakeHintPort_ && host_.showWakeHint)
        host_.showWakeHint();
}

} // namespace kvui
