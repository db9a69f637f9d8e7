#pragma once
// TThreadHTTPget: fetches one HTTP page at a time from a remote station on a
// thread of its own, so the remote read-out polls stations without blocking
// the user interface. After each request the worker suspends itself; the
// caller sets the next request, starts it, and collects the reply once the
// worker is suspended again with FBusy still set. The thread itself starts
// with the first request.
//
// Waits are blocking socket waits with the two limits (the whole request from
// its start, and the silence after the last data); the time is read from the
// process waiter.
//
// The reply's status line decides whether it is page data: StatusCode() tells
// 200 from a 401 or 404, which the caller reports instead of reading the page.
// ReplyCut() tells a reply that did not arrive whole: one that a limit ended
// rather than the server's close, or whose body is shorter than its
// Content-Length. Its last line may have been cut anywhere, so the caller
// takes nothing from it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "terminal/comm/qr_obj_comm.h"

namespace kvcomm {

// The most of one reply the worker keeps; a server that sends more has the
// rest dropped (traced once per request), and the reply counts as cut.
constexpr std::size_t MaxHttpReplyLength = 16u << 20;

// Why a reply is not whole by its own headers: its body is shorter than the
// Content-Length it announces ("" when it is whole, or announces no length).
std::string HttpReplyShortOfLength(const std::string& reply);

class TThreadHTTPget {
public:
    // Limits in milliseconds: the whole request, and the silence after the last data.
    TThreadHTTPget(int connectTimeoutMs, int idleTimeoutMs);
    ~TThreadHTTPget();
    TThreadHTTPget(const TThreadHTTPget&) = delete;
    TThreadHTTPget& operator=(const TThreadHTTPget&) = delete;

    // Only while the worker is suspended.
    void SetTarget(const std::string& host, const std::string& user, const std::string& password);
    void Start();
    void TakeReply(std::string& text);
    // The server's port (80 unless changed; tests use a loopback port).
    void SetPort(int port) { FLink->TCPPort = port; }

    void Terminate();
    bool Terminated() const { return FTerminated.load(); }
    // True while the worker waits for the next Start (also before the first).
    bool Suspended() const { return FSuspended.load(); }
    // The status code of the last reply's status line; 0 when it had none.
    int StatusCode() const { return FStatusCode.load(); }
    // The last reply did not arrive whole (see above); CutReason() says why.
    // Read both only while the worker is suspended.
    bool ReplyCut() const { return FCut.load(); }
    const std::string& CutReason() const { return FCutReason; }
    // Waits (real time) until the worker is suspended; false after timeoutMs.
    bool WaitSuspended(int timeoutMs);

    std::string FPath;  // written by the caller while the worker is suspended
    std::atomic<bool> FBusy{false};
    std::atomic<bool> FDone{false};

private:
    void Execute();
    void Request();

    std::string FHost, FUser, FPassword;
    int64_t FStartTime = 0;
    int64_t FLastDataTime = 0;
    int FConnectTimeout;
    int FIdleTimeout;
    std::string FReply;
    std::atomic<int> FStatusCode{0};
    std::atomic<bool> FCut{false};
    std::string FCutReason;
    std::unique_ptr<TQrObjComm> FLink;

    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FSuspended{true};
    bool FResume = false;
    std::mutex FMutex;
    std::condition_variable FCv;
    std::thread FThread;
};

} // namespace kvcomm
