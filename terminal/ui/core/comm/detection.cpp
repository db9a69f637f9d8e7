/*
 * Fills in the detection state's methods: when the dialog closes, the probe that found an
 * instrument sets the pending logger and the passive-menu settings, and OK passes the logger to
 * the disk-refresh guard. The wake follow-up stamps each timer with a fresh id. When it fires, it
 * writes "G" only if that id is still current and the window and link still match.
 */
#include "terminal/ui/core/comm/detection.h"

#include "terminal/comm/disk_refresh_guard.h"
#include "terminal/comm/qr_obj_comm.h"
#include "terminal/comm/ser_probe.h"
#include "terminal/ui/core/comm/modal_result.h"

using namespace kvcomm;

namespace kvui {

std::function<bool()> CallListConnectionUp = [] { return false; };

const std::vector<uint32_t>& DetectionBauds()
{
    static const std::vector<uint32_t> bauds{9600, 4800, 2400, 19200, 38400, 1200, 600, 300};
    return bauds;
}

TDetection& Detection()
{
    static TDetection d;
    return d;
}

void TDetection::NoteDetectedLogger(const TthreadSerProbe* p)
{
    // Cleared before the null check, so a close with no probe leaves no earlier logger behind.
    PendingLoggerKind = 0;
    PendingLoggerPort = 0;
    if (!p)
        return;
    PendingLoggerPort = p->FLink->Port();
    const TProbeBannerKind kind = ClassifyBanner(p->FBanner);
    if (kind == pbInstrumentLogger || kind == pbSurfaceLogger)
        PendingLoggerKind = static_cast<uint8_t>(kind);
}

void TDetection::NotePassiveInstrument(const TthreadSerProbe* p)
{
    PassiveMenuFlag = false;
    if (!p)
        return;
    PassivePort = p->FLink->Port();
    PassiveBaud = p->FFoundBaud;
    PassiveParity = p->FFoundParity;
    if (ClassifyBanner(p->FBanner) == pbPassiveExitMenu)
        PassiveMenuFlag = true;
}

void TDetection::RememberDetectedInstrument(int modalResult)
{
    if (modalResult != mrOk)
        return;
    GuardRememberDetected(PendingLoggerKind, PendingLoggerPort);
}

bool TDetection::StartWakeTimer(const void* mainWindow)
{
    CancelWakeTimer();
    if (!Timers)
        return false;
    // Ids start at 1 because 0 means no wake is pending.
    const uint64_t id = ++lastTimer_;
    wakeTimer_ = id;
    wakeWindow_ = mainWindow;
    // The lambda keeps its own id; a later start or cancel changes wakeTimer_, so the old callback
    // fails the check at its start.
    if (!Timers->start(WakeAfterDetectionMs, [this, id] { WakeTimerProc(id); })) {
        wakeTimer_ = 0;
        return false;
    }
    return true;
}

void TDetection::CancelWakeTimer()
{
    // The timer itself may still fire; it is no longer the current one then.
    wakeTimer_ = 0;
    wakeWindow_ = nullptr;
}

void TDetection::WakeTimerProc(uint64_t timerId)
{
    if (timerId == 0 || timerId != wakeTimer_)
        return;
    // Read before CancelWakeTimer clears it; cancelling first makes the wake happen at most once.
    const void* armedFor = wakeWindow_;
    CancelWakeTimer();
    if (!MainWindow || !InstrumentLink || MainWindow() != armedFor || !armedFor)
        return;
    TQrObjComm* link = InstrumentLink();
    if (!link || !link->IsOpen())
        return;
    // For example, with PassiveBaud 9600 and the link reopened at 19200, no "G" is sent.
    if (link->Port() != PassivePort || link->Baud() != PassiveBaud || link->Parity() != PassiveParity)
        return;
    link->WriteText("G");
}

} // namespace kvui
