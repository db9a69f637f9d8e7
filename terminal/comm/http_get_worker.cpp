#include "terminal/comm/http_get_worker.h"

#include <algorithm>
#include <chrono>

#include "platform/clock.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace kvcomm {

TThreadHTTPget::TThreadHTTPget(int connectTimeoutMs, int idleTimeoutMs)
    : FConnectTimeout(connectTimeoutMs), FIdleTimeout(idleTimeoutMs)
{
    FLink = std::make_unique<TQrObjComm>();
    FLink->SetUseIP(true);
    FLink->UseHTTP = true;
    FLink->TCPPort = 80;
    FReply.clear();
    FDone = false;
    FBusy = false;
    // The worker thread starts with the first request: a readout without
    // stations never needs it.
}

TThreadHTTPget::~TThreadHTTPget()
{
    // Stop the thread (a connect or read in progress is released), wait for
    // it, and only then close its link.
    FLink->SetAborted();
    Terminate();
    if (FThread.joinable())
        FThread.join();
    FLink->Close();
}

void TThreadHTTPget::Terminate()
{
    FTerminated = true;
    FLink->CancelIo();
    std::lock_guard<std::mutex> lock(FMutex);
    FCv.notify_all();
}

void TThreadHTTPget::SetTarget(const std::string& host, const std::string& user, const std::string& password)
{
    FLink->Close();
    FBusy = false;
    FHost = host;
    FUser = user;
    FPassword = password;
    FReply.clear();
}

void TThreadHTTPget::Start()
{
    std::lock_guard<std::mutex> lock(FMutex);
    if (FTerminated)
        return;
    FBusy = true;
    FSuspended = false;  // before the worker wakes, so nobody takes the old state for the reply
    FResume = true;
    if (!FThread.joinable())
        FThread = std::thread([this] { Execute(); });  // it finds the request waiting
    FCv.notify_all();
}

void TThreadHTTPget::TakeReply(std::string& text)
{
    text = FReply;
    FBusy = false;
}

bool TThreadHTTPget::WaitSuspended(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(FMutex);
    return FCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return FSuspended.load(); });
}

void TThreadHTTPget::Execute()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(FMutex);
            if (!FResume) {  // a Start that came first is not lost
                FSuspended = true;
                FCv.notify_all();
            }
            FCv.wait(lock, [this] { return FResume || FTerminated; });
            if (FTerminated)
                return;
            FResume = false;
        }
        Request();
        if (FTerminated)
            return;
    }
}

std::string HttpReplyShortOfLength(const std::string& reply)
{
    // The headers end at the first empty line.
    std::size_t end = reply.find("\r\n\r\n");
    std::size_t body = end == std::string::npos ? end : end + 4;
    const std::size_t lf = reply.find("\n\n");
    if (lf != std::string::npos && lf < end) {
        end = lf;
        body = lf + 2;
    }
    if (end == std::string::npos)
        return {};
    long long length = -1;
    bool chunked = false;
    std::size_t at = 0;
    while (at < end) {
        std::size_t eol = reply.find('\n', at);
        if (eol == std::string::npos || eol > end)
            eol = end;
        const std::string line = platform::lowerAscii(std::string_view(reply).substr(at, eol - at));
        at = eol + 1;
        if (line.starts_with("transfer-encoding:"))
            chunked = true;  // the body's length is told by its chunks
        if (length >= 0 || !line.starts_with("content-length:"))
            continue;
        std::size_t i = 15;
        while (i < line.size() && line[i] == ' ')
            ++i;
        long long v = 0;
        std::size_t digits = 0;
        for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 18; ++i, ++digits)
            v = v * 10 + (line[i] - '0');
        if (digits > 0)
            length = v;
    }
    const std::size_t have = reply.size() - body;
    if (chunked || length < 0 || static_cast<long long>(have) >= length)
        return {};
    return "its body is " + std::to_string(have) + " of the " + std::to_string(length) +
           " bytes its Content-Length announces";
}

void TThreadHTTPget::Request()
{
    FReply.clear();
    FDone = false;
    FStatusCode = 0;
    FCut = false;
    FCutReason.clear();
    if (FPath.empty())
        return;
    auto& w = platform::waiter();
    FLink->Close();
    FLink->IPaddress = FHost;
    FLink->SetHttpCredentials(FUser, FPassword);
    FStartTime = w.nowMs();
    FLastDataTime = 0;
    FLink->Open();
    // The connect: wait for its outcome, at most until the whole-request limit.
    while (FLink->Connecting()) {
        const int64_t left = FConnectTimeout - (w.nowMs() - FStartTime);
        if (left < 0 || FTerminated)
            break;
        FLink->ProcessMessages(static_cast<int>(std::min<int64_t>(left + 1, 100)));
    }
    if (FTerminated)
        return;
    // The server ends a whole reply by closing the connection; a reply that a
    // limit ended may have been cut anywhere.
    std::string endedBy;
    bool replyCut = false;
    if (FLink->IsOpen()) {
        FLink->HttpGet(FPath);
        while (FLink->IsOpen()) {
            // Sleep until data, the peer's close or the nearer limit.
            int64_t now = w.nowMs();
            int64_t wait = FConnectTimeout - (now - FStartTime);
            if (FLastDataTime > 0)
                wait = std::min<int64_t>(wait, FIdleTimeout - (now - FLastDataTime));
            FLink->ProcessMessages(static_cast<int>(std::clamp<int64_t>(wait + 1, 0, 100)));
            if (FLink->InputCount() != 0) {
                std::string text;
                FLink->ReadText(text);
                const std::size_t room = MaxHttpReplyLength - FReply.size();
                FReply.append(text, 0, std::min(room, text.size()));
                if (text.size() > room && !replyCut) {
                    replyCut = true;
                    platform::trace("HTTP GET " + FHost + "/" + FPath + ": reply longer than " +
                                    std::to_string(MaxHttpReplyLength) + " bytes, the rest is dropped");
                }
                FLastDataTime = w.nowMs();
            }
            now = w.nowMs();
            if (FLastDataTime > 0 && now - FLastDataTime > FIdleTimeout) {
                FLink->Close();
                endedBy = "the server went silent for " + std::to_string(FIdleTimeout / 1000) + " s";
            }
            if (now - FStartTime > FConnectTimeout || FTerminated) {
                FLink->Close();
                if (endedBy.empty())
                    endedBy = "the request's " + std::to_string(FConnectTimeout / 1000) + " s ran out";
            } else {
                FDone = true;
            }
        }
    }
    FStatusCode = HttpStatusCode(FReply);
    if (FDone) {
        if (!endedBy.empty())
            FCutReason = "the reply was cut off: " + endedBy;
        else if (replyCut)
            FCutReason = "the reply is longer than " + std::to_string(MaxHttpReplyLength) + " bytes";
        else if (const std::string shortBy = HttpReplyShortOfLength(FReply); !shortBy.empty())
            FCutReason = "the reply ended early: " + shortBy;
        FCut = !FCutReason.empty();
        if (FCut)
            platform::trace("HTTP GET " + FHost + "/" + FPath + ": " + FCutReason);
    }
    if (FDone && FStatusCode != 200 && !FReply.empty()) {
        const auto eol = FReply.find_first_of("\r\n");
        platform::trace("HTTP GET " + FHost + "/" + FPath + ": " + FReply.substr(0, eol));
    }
}

} // namespace kvcomm
