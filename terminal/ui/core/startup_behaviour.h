#pragma once
// What happens after the main window is first activated: 100 ms later the
// instrument page opens (which opens the links and starts the receive tick);
// 3 s after that, when nothing has come from the instrument and the user has
// not switched the instrument port, the terminal shows how to wake it. Each
// step runs at most once per program run.
#include <functional>

namespace kvui {

inline constexpr const char* kWakeHintText =
    "Hold <I> to wake the instrument, or use Detect to find connected units.";

// One-shot timers; false when the timer could not be made.
class OneShotTimers {
public:
    virtual ~OneShotTimers() = default;
    virtual bool start(int ms, std::function<void()> fired) = 0;
};

class StartupBehaviour {
public:
    struct Host {
        std::function<const void*()> mainWindow;    // the program's main window now
        std::function<void()> openInstrumentPage;   // SpeedButtonInstrumentClick
        std::function<int()> instrumentPort;        // InstComm.Port
        std::function<void()> showWakeHint;         // AddTerminalLine, FollowTail, repaint
    };

    StartupBehaviour(Host host, OneShotTimers* timers) : host_(std::move(host)), timers_(timers) {}
    void setTimers(OneShotTimers* timers) { timers_ = timers; }

    // The end of every activation of `window`.
    void activated(const void* window, bool firstActivation);
    // A received character that the extension library did not consume.
    void noteReceived() { somethingReceived_ = true; }

    bool showStartupText = true;  // Comm/ShowStartupText

    int autoOpenState() const { return autoOpenState_; }
    int wakeHintState() const { return wakeHintState_; }
    bool somethingReceived() const { return somethingReceived_; }

    static constexpr int kAutoOpenMs = 100;
    static constexpr int kWakeHintMs = 3000;

private:
    void autoOpen();
    void wakeHint();

    Host host_;
    OneShotTimers* timers_;
    int autoOpenState_ = 0;  // 0 not armed, 1 armed, 2 done
    const void* autoOpenWindow_ = nullptr;
    int wakeHintState_ = 0;
    const void* wakeHintWindow_ = nullptr;
    int wakeHintPort_ = 0;
    bool somethingReceived_ = false;
};

} // namespace kvui
