#pragma once
// Searching one serial port for one of the system's instruments, and the
// recognition of the instruments' texts.
//
// TthreadSerProbe owns a serial link and tries a list of baud rates, each with
// 8 data bits and no parity and then 7 data bits and even parity; at each
// setting it opens the port and runs a wake dialogue (menu keys G, I, M, S)
// until a known banner answers. The detection dialog runs one probe per port.
//
// Threads: the probe runs on its own thread. The UI thread reads the result
// fields (atomics; FBanner only once FWorking is false) and may call Abort.
// Destruction stops and joins the thread before the link is closed.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "terminal/comm/qr_obj_comm.h"

namespace kvcomm {

// What a probe found.
enum TSerProbeResult : uint8_t {
    spGPS = 0,
    spModem = 1,
    spInstrument = 2,
    spUnknown = 3,
    spBusy = 4,
};

// The kind of text an instrument sent.
enum TProbeBannerKind : uint8_t {
    pbUnknown = 0,
    pbInstrumentLogger = 1,   // "RTA370 Instrument logger"
    pbSurfaceLogger = 2,      // "MEVO410 Surface logger"
    pbPassiveExitMenu = 3,    // main menu: start via key-board, exit (passive), <h>
    pbStartCountdown = 4,     // status/start/menu with a 10 s countdown
    pbMenuWithStart = 5,      // <m>, <i> and start
    pbPassive = 6,            // "- passive -" or "hold <i> to activate"
    pbLiveLine = 7,           // a live temperature/pressure line
    pbSetupMenu = 8,          // measuring interval / current set up / change: y/n menu: <g>
};

TProbeBannerKind ClassifyBanner(const std::string& text);
// 1 instrument logger, 2 surface logger, 0 neither (the first two rules only).
int LoggerModelOf(const std::string& text);

inline constexpr char ProbeParities[2] = {'n', 'e'};

class TthreadSerProbe {
public:
    // Created suspended; Resume starts it.
    TthreadSerProbe(uint8_t port, int trySeconds, int maxRounds, std::vector<uint32_t> bauds);
    ~TthreadSerProbe();
    TthreadSerProbe(const TthreadSerProbe&) = delete;
    TthreadSerProbe& operator=(const TthreadSerProbe&) = delete;

    void Resume();
    // Stops the search: clears FWorking and releases a device open or wait that hangs.
    void Abort();
    // Asks the thread to end (as Abort, and it leaves its loop at once).
    void Terminate();
    // True once the thread has left its loop (or was never started).
    bool Finished() const { return FFinished.load(); }
    // Waits (real time) until Finished; false after timeoutMs.
    bool WaitFor(int timeoutMs);

    uint32_t GetCurrentBaud() const;
    char GetParityChar() const;
    std::string CTSText() const;
    std::string DSRText() const;
    std::string ResultText() const;

    // ---- fields the detection dialog and the extension read
    std::atomic<bool> FWorking{false};
    std::atomic<bool> FFound{false};
    std::atomic<uint8_t> FResult{spUnknown};
    std::atomic<uint32_t> FFoundBaud{0};
    std::atomic<char> FFoundParity{' '};
    std::string FBanner;  // final once FWorking is false
    // Why the port could not be opened, in the system's words ("Device or
    // resource busy"); empty when it opened. Final once Finished().
    std::string FOpenFailure;
    std::unique_ptr<TQrObjComm> FLink;
    std::string FPortText;

    // The current try (read by the list painting while the probe works). A
    // try opened at 8N1 that goes on at 7E1 (the instrument's parity bits
    // showed) keeps its parity index: the list shows the try as it was made.
    std::atomic<int> FBaudIndex{0};
    std::atomic<int> FParityIndex{0};
    std::atomic<int> FRound{0};

private:
    void Execute();
    void Reset();
    void DoWork();
    void WakeDialogue();
    void Found();
    void Fail();
    void SendKey(char key, int64_t& lastSend);
    void Trace(const std::string& text) const;
    bool Stopping() const { return FTerminated.load() || !FWorking.load(); }
    void NoteModemLines();

    std::vector<uint32_t> FBauds;
    int FTrySeconds;
    int FMaxRounds;
    int64_t FDeadline = 0;  // waiter milliseconds; 0 forces the next try
    bool FWentOnAt7E1 = false;  // the current 8N1 try goes on at 7E1: its 7E1 try is not made again
    // The port has just gone over to 7E1 and no key has gone out since: what
    // arrives may be the rest of an answer that began at 8N1.
    bool FAnswerCut = false;
    std::string FReceived;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{true};
    std::atomic<bool> FCts{false};
    std::atomic<bool> FDsr{false};
    std::atomic<bool> FLinkOpen{false};
    std::thread FThread;
    std::mutex FWaitMutex;
    std::condition_variable FWaitCv;
};

} // namespace kvcomm
