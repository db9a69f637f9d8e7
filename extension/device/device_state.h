#pragma once
// What the library knows of the instrument the terminal program has open:
// which device its detection found, on which port, what it said last, and
// who owns the link right now. One set per process, read and written on the
// user-interface thread only (the events, the gate timer, the device
// dialogues and the firmware update all run there).
#include <cstdint>
#include <string>

#include "extension/host_services.h"

namespace vytsettings {

// The kind of the identified device.
enum class Kind : int32_t {
    None = 0,
    InstrumentLogger = 1,  // RTA370; a KV500 probe is reached through it
    SurfaceLogger = 2,     // MEVO410
    Probe = 3,             // KV500 probe talking its own menu
};

struct DeviceState {
    // ---- the device
    VytObject settingsMain = nullptr;  // the host main window, from the first event 20
    Kind settingsKind = Kind::None;
    uint32_t settingsPort = 0;         // port number of the host link it was identified on
    std::string settingsSerial;        // serial number digits of the identification banner
    std::string settingsContext;       // the last complete device text
    std::string settingsRx;            // every received character, in arrival order
    uint32_t settingsRxAt = 0;         // tick of the last received character or send
    bool settingsReopen = false;       // the library itself closes and re-opens the host link
    bool settingsBusy = false;         // a device-settings or firmware operation runs
    bool firmwareQuiet = false;        // a firmware update runs: received characters are the library's

    // ---- identification by the detection dialog
    Kind settingsPending = Kind::None;  // classified at the dialog's close
    uint32_t settingsPendingPort = 0;
    std::string settingsPendingContext;
    bool settingsAwaiting = false;      // accepted, not yet seen connected
    uint32_t settingsAccepted = 0;      // tick of the acceptance
};

// The process's one device state.
DeviceState& device();

// The current tick in milliseconds on platform::waiter()'s clock, as a 32-bit
// value: differences of two ticks are taken unsigned, so a wrap-around does
// not break them.
uint32_t tick();

// The host main window's instrument link, or null (no main window yet, or
// the host offers no link).
VytObject settingsLink();

// True when the identified device is on the host's open instrument link: a
// main window is known, a device was identified, the link is open and on
// the port the device was identified on.
bool settingsConnected();

} // namespace vytsettings
