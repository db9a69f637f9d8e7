#pragma once
// What the device-settings window does, without its widgets: the label of the
// identified device, and the Set action, which picks the operation by the
// device kind, runs it on the device link and reports the verified result
// (or the failure) through the prompt.
#include <cstdint>
#include <functional>
#include <string>

#include "extension/device/device_state.h"
#include "extension/device/settings_link.h"

namespace vytsettings {

enum class SettingsMode : int { Interval = 1, TimeDate = 2 };

// "MEVO410 Surface - COM7", "RTA370 + KV500 - COM7" or "KV500 - COM7".
std::string deviceLabel(Kind kind, uint32_t port);

// The window's texts.
inline constexpr const char* kIdleText = "The device is left stopped after changing settings.";
inline constexpr const char* kBusyText = "Communicating with the detected device. Please wait...";
inline constexpr const char* kReadyText = "Ready. Settings are reported successful only after verification.";

// The window's side of an operation: `busy(true, text)` as it starts (Set
// and Close disabled), `busy(false, text)` when it has ended.
using BusyView = std::function<void(bool busy, const char* text)>;

// The Set action. `index` is the chosen interval, `gmt` the zone choice.
// Does nothing while an operation runs (the window's procedure is entered
// again while one waits).
void settingsSet(Link& link, SettingsMode mode, int32_t index, bool gmt, const BusyView& view);

} // namespace vytsettings
