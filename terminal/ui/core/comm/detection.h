#pragma once
// What detection leaves behind for the rest of the program: the Detect button's
// mode (detect without showing the communication dialog), the instrument the
// dialog found on its chosen row (a logger for the disk-refresh guard, a probe
// at its passive menu for the wake follow-up), and the wake follow-up itself:
// 1.1 s after the instrument link was reopened with the detected settings, "G"
// takes the probe from its menu back to the state that answers.
//
// One instance per process, used on the user-interface thread.
#include <cstdint>
#include <functional>
#include <vector>

#include "terminal/ui/core/startup_behaviour.h"

namespace kvcomm {
class TQrObjComm;
class TthreadSerProbe;
}

namespace kvui {

// The speeds detection tries, in this order, and its pace.
const std::vector<uint32_t>& DetectionBauds();  // 9600, 4800, 2400, 19200, 38400, 1200, 600, 300
inline constexpr int DetectionTrySeconds = 3;
inline constexpr int DetectionFurtherRounds = 0;
inline constexpr int WakeAfterDetectionMs = 1100;

class TDetection {
public:
    // Set by the Detect button, taken by the next communication set-up.
    bool DetectMode = false;

    // The passive-menu follow-up: the flag the closing dialog sets, the
    // instrument row's port, speed and parity, and the mark that the link is
    // to be reopened with them and the instrument woken.
    bool PassiveMenuFlag = false;
    uint8_t PassivePort = 0;
    uint32_t PassiveBaud = 0;
    char PassiveParity = ' ';
    bool ReopenAfterDetect = false;

    // The logger on the instrument row, noted when the dialog closes and
    // handed to the disk-refresh guard when the detection is confirmed.
    uint8_t PendingLoggerKind = 0;  // 1 instrument logger, 2 surface logger
    uint8_t PendingLoggerPort = 0;

    // Where the wake follow-up finds the program's main window and its
    // instrument link when the timer fires (either may be gone), and the
    // timers it runs on.
    std::function<const void*()> MainWindow;
    std::function<kvcomm::TQrObjComm*()> InstrumentLink;
    OneShotTimers* Timers = nullptr;

    // The dialog closes: the logger and the passive menu of its instrument
    // row, from the probe that found an instrument there (nullptr: none).
    void NoteDetectedLogger(const kvcomm::TthreadSerProbe* found);
    void NotePassiveInstrument(const kvcomm::TthreadSerProbe* found);
    // A detection ended with `modalResult`: on OK the disk-refresh guard
    // forgets the logger it saw and takes the pending one over.
    void RememberDetectedInstrument(int modalResult);

    // The wake follow-up for `mainWindow`, replacing an earlier one; false
    // when no timer could be made.
    bool StartWakeTimer(const void* mainWindow);
    // Forgets a pending wake (the next detection starts).
    void CancelWakeTimer();
    // The timer `timerId` fired: "G" on the main window's instrument link when
    // it is still the current timer, the window the same, and the link open
    // on the detected port, speed and parity.
    void WakeTimerProc(uint64_t timerId);
    bool WakePending() const { return wakeTimer_ != 0; }

private:
    uint64_t wakeTimer_ = 0;
    uint64_t lastTimer_ = 0;
    const void* wakeWindow_ = nullptr;
};

TDetection& Detection();

// Whether the call list holds an interactive connection on the instrument
// link; detection asks before it closes the link. The call list answers here
// once it exists; until then there is no such connection.
extern std::function<bool()> CallListConnectionUp;

} // namespace kvui
