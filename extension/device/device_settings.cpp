/*
 * Runs the Set action of the device-settings window. settingsSet refuses to start while an
 * operation runs or while the identified device is off the open link. Otherwise it marks the state
 * busy, picks the clock or interval operation from the device kind, and reports success or the
 * caught error through the prompt.
 */
#include "extension/device/device_settings.h"

#include <exception>

#include "extension/device/clock_setting.h"
#include "extension/device/interval_setting.h"
#include "extension/device/settings_events.h"
#include "extension/device/surface_interval.h"
#include "platform/prompt.h"

namespace vytsettings {

std::string deviceLabel(Kind kind, uint32_t port)
{
    // Every kind other than the two loggers, None included, is labelled KV500.
    const char* name = kind == Kind::SurfaceLogger     ? "MEVO410 Surface"
                       : kind == Kind::InstrumentLogger ? "RTA370 + KV500"
                                                        : "KV500";
    return std::string(name) + " - COM" + std::to_string(port);
}

void settingsSet(Link& link, SettingsMode mode, int32_t index, bool gmt, const BusyView& view)
{
    DeviceState& d = device();
    if (d.settingsBusy)
        return;
    if (!settingsConnected()) {
        platform::inform("Run Detect first.", "MEVO OV");
        return;
    }
    // However the operation ends, the window is idle again afterwards.
    struct Idle {
        const BusyView& view;
        ~Idle()
        {
            DeviceState& s = device();
            s.settingsBusy = false;
            s.settingsReopen = false;
            settingsEnable();
            view(false, kReadyText);
        }
    };
    d.settingsBusy = true;
    settingsEnable();
    view(true, kBusyText);
    Idle idle{view};
    std::string prefix;
    try {
        const Kind kind = d.settingsKind;
        const auto probeContext = [&] {
            // Through an RTA370 the probe context is read fresh; otherwise the text kept from
            // detection is used.
            return kind == Kind::InstrumentLogger ? link.freshStatus() : d.settingsContext;
        };
        if (mode == SettingsMode::TimeDate) {
            if (kind == Kind::SurfaceLogger) {
                stopSurface(link);
            } else {
                sdClock(link, gmt, probeContext());
                prefix = "KV500 clock verified. ";
            }
            if (kind == Kind::InstrumentLogger || kind == Kind::SurfaceLogger) {
                loggerClock(link, kind, gmt);
                prefix += "Logger clock verified. ";
            }
            platform::inform(prefix + (gmt ? "PC time: GMT/UTC." : "PC time: LT."), "MEVO OV - TIME/DATE");
        } else if (kind == Kind::SurfaceLogger) {
            const bool valid = index >= 0 && index < static_cast<int32_t>(intervals.size());
            // An index outside the list passes 0 seconds.
            settingsSurfaceInterval(link, valid ? intervals[static_cast<std::size_t>(index)].seconds : 0);
        } else {
            setInterval(link, index, probeContext());
            platform::inform("KV500 measuring interval verified.", "MEVO OV - Interval");
        }
    } catch (const std::exception& e) {
        // prefix keeps the steps already verified, so an error after the probe clock is set still
        // reports that success.
        platform::showError(prefix + e.what(), "MEVO OV - Settings");
    }
}

} // namespace vytsettings
