#pragma once
// The start-up offer of the software update window: shortly after the
// terminal program has started, the library opens the update window once,
// unless the user has switched that off with the window's check box. The
// offer only opens the window; nothing is fetched until the user presses
// Check now there.
#include <functional>

namespace vytupdate {

// The offer's timer period: it is tried this long after start-up, and again
// every period while a modal dialog of the host is in front.
inline constexpr int kStartupOfferMs = 1500;

// True only when the setting "DisableStartupCheck" below
// Software\QRX\RaVezed\SoftwareUpdate is an integer other than 0; a missing
// value, another kind of value (the text "1" too) or a failed read leave the
// offer on.
bool updateDisabled();

// Writes the setting as the update window's check box does (1 switches the
// offer off, 0 on); false when it could not be saved.
bool saveStartupPreference(bool disabled);

// The offer on one main window. The host provides the timer, tells whether
// the main window can take a new window now (shown, enabled, no modal
// dialog in front, no command-line export running), and opens the update
// window.
class StartupOffer {
public:
    struct Host {
        std::function<void(int periodMs)> startTimer;  // periodic until stopped
        std::function<void()> stopTimer;
        std::function<bool()> mainReady;
        std::function<void()> openUpdateWindow;
    };

    explicit StartupOffer(Host host) : host_(std::move(host)) {}

    // The main window's first view refresh: starts the timer unless the offer
    // is switched off.
    void begin();
    // The timer: opens the window once the main window is ready (unless the
    // offer has been switched off meanwhile) and stops; otherwise tries again
    // at the next tick.
    void tick();
    // Help > Update software: the pending offer ends, the window opens.
    void chosenFromMenu();

    bool pending() const { return pending_; }

private:
    void stop();
    Host host_;
    bool pending_ = false;
};

} // namespace vytupdate
