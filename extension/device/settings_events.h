#pragma once
// The extension events that concern the connected instrument. From them the
// library learns which device the terminal program's detection found (30,
// 31), taps every received character (32), notices when the host closes its
// instrument link (34), opens its device-settings window for the Interval and
// TIME/DATE buttons (40) and refuses the download button while no identified
// device is on the link (41). A 250 ms timer on the host main window (set up
// at event 20) keeps Download, Interval and TIME/DATE enabled exactly while
// the identified device is connected and no library operation owns the link:
// the download gate.
#include <cstdint>
#include <functional>
#include <string_view>

#include "extension/device/device_state.h"
#include "extension/host_services.h"

namespace vytsettings {

// The device-events handler: every event code of 30 and above, and event 20
// before the library's other event-20 work. Codes it does not know answer 0.
int32_t settingsNative(int32_t code, intptr_t a, intptr_t b, intptr_t c = 0);

// The kind a detection banner shows (letter case ignored; the loggers are
// looked for first).
Kind classify(std::string_view banner);

// The gate step, run by the gate timer and around every device operation:
// confirms or drops an identification waiting for its link, forgets a device
// that is no longer connected (unless an operation runs), and sets the
// enabled state of the host's Download, Interval and TIME/DATE buttons
// (Interval and TIME/DATE only while a device-settings window can open).
void settingsEnable();

// The two button tags of event 40: "VYTI" (Interval) and "VYTT" (TIME/DATE),
// the first letter most significant.
inline constexpr int32_t kIntervalTag = 0x56595449;
inline constexpr int32_t kTimeDateTag = 0x56595454;

// How long an accepted identification waits for its link.
inline constexpr uint32_t kAcceptanceMs = 7000;
// The gate timer's period.
inline constexpr int kGateMs = 250;
// Above this many received bytes the oldest kTrimBytes are dropped.
inline constexpr std::size_t kRxLimit = 65536;
inline constexpr std::size_t kTrimBytes = 32768;

// The device-settings window, which the library's windows part provides:
// whether it exists, bringing it forward, and making and running it modally
// (mode 1 Interval, 2 TIME/DATE). Without it event 40 shows nothing.
struct SettingsWindow {
    std::function<bool()> exists;
    std::function<void()> raise;
    std::function<void(VytObject mainWindow, int mode)> run;
};
SettingsWindow& settingsWindow();

} // namespace vytsettings
