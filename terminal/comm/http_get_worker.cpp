#include "terminal/comm/http_get_worker.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "platform/clock.h"
#include "platform/lines.h"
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

// ---- the reply's framing -----------------------------------------------------
//
// HTTP ends its header and chunk-size lines with CR LF; an LF alone is taken
// as well. Body bytes are never split into lines here.

namespace {

// A header line's name (lower case) and value (blanks around it dropped).
bool headerField(std::string_view line, std::string& name, std::string& value)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    name = platform::lowerAscii(platform::trimBlanks(line.substr(0, colon)));
    value = platform::trimBlanks(line.substr(colon + 1));
    return true;
}

// The line without the CR before its LF.
std::string_view withoutCr(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// The longest chunk-size or trailer line taken.
constexpr std::size_t kMaxFrameLine = 8192;

} // namespace

void THttpReply::Fail(const std::string& why)
{
    FState = Cut;
    FWhy = why;
}

bool THttpReply::Keep(std::string_view bytes)
{
    const std::size_t room = FLimit > FText.size() ? FLimit - FText.size() : 0;
    FText.append(bytes.substr(0, room));
    if (bytes.size() <= room)
        return true;
    Fail("the reply is longer than " + std::to_string(FLimit) + " bytes");
    return false;
}

THttpReply::TState THttpReply::Add(std::string_view bytes)
{
    if (FState != Reading || bytes.empty())
        return FState;
    if (FInBody)
        BodyBytes(bytes);
    else
        HeaderBytes(bytes);
    return FState;
}

void THttpReply::HeaderBytes(std::string_view bytes)
{
    if (!Keep(bytes))
        return;
    // The block ends at its first empty line after a line with text (empty
    // lines before the status line are passed over).
    for (std::size_t lf; FState == Reading && !FInBody && (lf = FText.find('\n', FScan)) != std::string::npos;) {
        const std::string_view line = withoutCr(std::string_view(FText).substr(FScan, lf - FScan));
        FScan = lf + 1;
        if (!line.empty())
            FStatusSeen = true;
        else if (FStatusSeen)
            StartBody(lf + 1);
    }
}

void THttpReply::StartBody(std::size_t headerEnd)
{
    const std::string_view block = std::string_view(FText).substr(0, headerEnd);
    int status = 0;
    long long length = -1;
    bool chunked = false, coded = false;
    platform::forEachLine(block, [&](std::string_view line) {
        if (status == 0 && !line.empty() && line.starts_with("HTTP/"))
            status = HttpStatusCode(std::string(line));
        std::string name, value;
        if (!headerField(line, name, value))
            return;
        if (name == "transfer-encoding") {
            // The coding applied last decides how the body ends.
            coded = true;
            const std::string codings = platform::lowerAscii(value);
            const std::size_t comma = codings.rfind(',');
            chunked = platform::trimBlanks(comma == std::string::npos ? codings : codings.substr(comma + 1)) == "chunked";
        } else if (name == "content-length" && length < 0) {
            long long v = 0;
            std::size_t digits = 0;
            for (; digits < value.size() && digits < 18 && value[digits] >= '0' && value[digits] <= '9'; ++digits)
                v = v * 10 + (value[digits] - '0');
            if (digits > 0)
                length = v;
        }
    });
    std::string rest = FText.substr(headerEnd);
    FText.resize(headerEnd);
    if (status >= 100 && status < 200) {
        // An interim reply: the reply's own header block follows.
        FText.clear();
        FScan = 0;
        FStatusSeen = false;
        HeaderBytes(rest);
        return;
    }
    FInBody = true;
    if (status == 204 || status == 304) {
        FState = Whole;
        return;
    }
    if (chunked)
        FFrame = Chunked;
    else if (!coded && length >= 0)
        FFrame = ByLength;
    else
        FFrame = ToClose;
    FLength = length;
    if (FFrame == ByLength && FLength == 0)
        FState = Whole;
    else if (!rest.empty())
        BodyBytes(rest);
}

void THttpReply::BodyBytes(std::string_view bytes)
{
    switch (FFrame) {
    case ToClose:
        Keep(bytes);
        break;
    case ByLength: {
        // What comes after the length is no part of the reply.
        const auto n = static_cast<std::size_t>(std::min<long long>(FLength - FBodyHave, bytes.size()));
        if (!Keep(bytes.substr(0, n)))
            break;
        FBodyHave += static_cast<long long>(n);
        if (FBodyHave == FLength)
            FState = Whole;
        break;
    }
    case Chunked:
        ChunkBytes(bytes);
        break;
    }
}

void THttpReply::ChunkBytes(std::string_view bytes)
{
    std::size_t at = 0;
    while (FState == Reading && at < bytes.size()) {
        switch (FChunkPart) {
        case Data: {
            const std::size_t n = static_cast<std::size_t>(std::min<unsigned long long>(FChunkLeft, bytes.size() - at));
            if (!Keep(bytes.substr(at, n)))
                return;
            at += n;
            FChunkLeft -= n;
            if (FChunkLeft == 0)
                FChunkPart = DataEnd;
            break;
        }
        case DataEnd:
            // The chunk's data is followed by CR LF (or LF).
            if (bytes[at] == '\n' && (FLine.empty() || FLine == "\r")) {
                FLine.clear();
                FChunkPart = SizeLine;
            } else if (bytes[at] == '\r' && FLine.empty()) {
                FLine = "\r";
            } else {
                Fail("a chunk does not end where its size says");
            }
            ++at;
            break;
        case SizeLine:
        case Trailer: {
            const std::size_t lf = bytes.find('\n', at);
            const std::size_t end = lf == std::string_view::npos ? bytes.size() : lf;
            FLine.append(bytes.substr(at, end - at));
            at = lf == std::string_view::npos ? bytes.size() : lf + 1;
            if (FLine.size() > kMaxFrameLine) {
                Fail("a chunk-size or trailer line is longer than " + std::to_string(kMaxFrameLine) + " bytes");
                return;
            }
            if (lf == std::string_view::npos)
                break;
            const std::string line = std::string(withoutCr(FLine));
            FLine.clear();
            if (FChunkPart == Trailer) {
                if (line.empty())
                    FState = Whole;
                break;
            }
            // The size in hexadecimal digits, then perhaps blanks and ";" extensions.
            unsigned long long size = 0;
            std::size_t digits = 0;
            for (; digits < line.size() && std::isxdigit(static_cast<unsigned char>(line[digits])); ++digits) {
                if (digits == 15) {
                    Fail("a chunk size that does not read: \"" + line.substr(0, 40) + "\"");
                    return;
                }
                const char c = platform::lowerAscii(line[digits]);
                size = size * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
            }
            const std::string_view after = platform::trimView(std::string_view(line).substr(digits), platform::kBlanks);
            if (digits == 0 || (!after.empty() && after.front() != ';')) {
                Fail("a chunk size that does not read: \"" + line.substr(0, 40) + "\"");
                return;
            }
            FChunkLeft = size;
            FChunkPart = size == 0 ? Trailer : Data;
            break;
        }
        }
    }
}

THttpReply::TState THttpReply::Closed()
{
    if (FState != Reading)
        return FState;
    if (!FInBody || FFrame == ToClose) {
        // A reply without a header block's end is what came.
        FState = Whole;
    } else if (FFrame == ByLength) {
        Fail("its body is " + std::to_string(FBodyHave) + " of the " + std::to_string(FLength) +
             " bytes its Content-Length announces");
    } else if (FChunkPart == Trailer) {
        FState = Whole;  // every chunk came; the close ends the trailer
    } else {
        Fail("the server closed the connection before the last chunk of the body");
    }
    return FState;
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
    // The reply ends when its framing says it is whole (the link is closed
    // then, whether or not the server keeps it open), or with the server's
    // close; one that a limit ended may have been cut anywhere.
    THttpReply reply;
    std::string endedBy;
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
                FLastDataTime = w.nowMs();
                if (reply.Add(text) != THttpReply::Reading) {
                    FLink->Close();
                    FDone = !FTerminated;
                    break;
                }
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
    if (reply.State() == THttpReply::Reading && endedBy.empty())
        reply.Closed();
    FReply = reply.Text();
    FStatusCode = HttpStatusCode(FReply);
    if (FDone) {
        if (reply.State() == THttpReply::Cut)
            FCutReason = "the reply is not whole: " + reply.Why();
        else if (reply.State() == THttpReply::Reading)
            FCutReason = "the reply was cut off: " + endedBy;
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
