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
// The request asks for HTTP/1.1, so a server may keep the connection open
// after a whole reply and may send the body in chunked transfer coding: the
// reply is read by its own framing (THttpReply), a read ends as soon as the
// reply is whole, and a chunked body is handed on with its chunks joined.
//
// The reply's status line decides whether it is page data: StatusCode() tells
// 200 from a 401 or 404, which the caller reports instead of reading the page.
// ReplyCut() tells a reply that did not arrive whole: one that a limit ended
// before its framing said it was whole, whose body is shorter than its
// Content-Length, or whose chunks stop before the last one or do not read.
// Its last line may have been cut anywhere, so the caller takes nothing from it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "terminal/comm/qr_obj_comm.h"

namespace kvcomm {

// The most of one reply the worker keeps; a server that sends more has the
// rest dropped (traced once per request), and the reply counts as cut.
constexpr std::size_t MaxHttpReplyLength = 16u << 20;

// A reply as it arrives, read by its own framing:
// - after a 1xx (interim) header block the reply's own header block follows;
//   the interim block is no part of the reply;
// - a 204 or 304 reply has no body;
// - a body in chunked transfer coding is whole after its last chunk (and the
//   trailer lines after it), and is kept with its chunks joined;
// - a body of a given Content-Length is whole once that many bytes came
//   (bytes after them are no part of the reply);
// - any other body ends with the server's close.
class THttpReply {
public:
    enum TState { Reading, Whole, Cut };
    explicit THttpReply(std::size_t limit = MaxHttpReplyLength) : FLimit(limit) {}
    // Takes the bytes received next.
    TState Add(std::string_view bytes);
    // The server closed the connection: a reply that waited for the close is
    // whole; one short of its Content-Length or of its last chunk is cut.
    TState Closed();
    TState State() const { return FState; }
    // The status line and header lines as received, the empty line, then the
    // body (its chunks joined).
    const std::string& Text() const { return FText; }
    // Why the reply is cut ("" unless it is).
    const std::string& Why() const { return FWhy; }

private:
    enum TFrame { ToClose, ByLength, Chunked };
    enum TChunkPart { SizeLine, Data, DataEnd, Trailer };
    void HeaderBytes(std::string_view bytes);
    void BodyBytes(std::string_view bytes);
    void ChunkBytes(std::string_view bytes);
    void StartBody(std::size_t headerEnd);
    bool Keep(std::string_view bytes);
    void Fail(const std::string& why);

    std::size_t FLimit;
    TState FState = Reading;
    bool FInBody = false;
    std::string FText, FWhy;
    std::size_t FScan = 0;        // how far FText was searched for the header block's end
    bool FStatusSeen = false;     // the block has a line before its end
    TFrame FFrame = ToClose;
    long long FLength = 0, FBodyHave = 0;
    TChunkPart FChunkPart = SizeLine;
    std::string FLine;  // a chunk-size or trailer line being read
    unsigned long long FChunkLeft = 0;
};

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
