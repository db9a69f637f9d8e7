#pragma once
// Setting a device's clock from the PC clock, in local time (LT) or UTC
// (GMT). The KV500 probe takes the new time typed into its menu character by
// character, the last characters sent ahead of time to make up for the
// typing; the USB loggers take the whole time in one line. Either way the
// setting counts only once the device has read its clock back within five
// seconds of the PC.
#include <string>
#include <string_view>

#include "extension/device/device_state.h"
#include "extension/device/settings_link.h"

namespace vytsettings {

// Largest difference between the device's read-back and the PC, in seconds.
inline constexpr double kClockTolerance = 5.0;
// The last year the probe's clock accepts.
inline constexpr int kProbeLastYear = 2079;

// How to answer the device's LT/GMT question: "N" when its current zone
// already is the wanted one, else "Y".
std::string zoneAnswer(std::string_view text, bool gmt);

// The device's prompt for a new time: "format:" and "yy-mm-dd-hh-mm-ss".
bool format(std::string_view text);

// Sets the probe's clock; `context` is the last text seen of the probe. The
// probe is back at its main menu after a failed read-back too.
void sdClock(Link& link, bool gmt, const std::string& context);

// Sets a USB logger's clock (kind SurfaceLogger: the MEVO410, any other the
// RTA370) and reads it back from the logger's fresh status.
void loggerClock(Link& link, Kind kind, bool gmt);

// Checks the clock a device reports in `text` (a logger's status when
// `logger`, else the probe's date and time screen) against the PC clock.
// Stores PC minus device in seconds in `difference` when given.
void verifyClock(Link& link, std::string_view text, bool gmt, bool logger, double* difference = nullptr);

} // namespace vytsettings
