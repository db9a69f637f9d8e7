#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include <unistd.h>

#include "platform/net.h"
#include "support/wait.h"
#include "terminal/comm/http_get_worker.h"

using namespace kvcomm;

namespace {

using Clock = std::chrono::steady_clock;

// A loopback web server for one request: it records the request, sends the
// reply in pieces, and then closes or, with `stall`, keeps the connection open
// without a word until the client goes. With `held`, the reply waits for
// release().
struct Station {
    platform::TcpListener listener;
    std::thread thread;
    std::string request;
    std::promise<void> go;
    bool released_ = false;
    explicit Station(std::string reply, bool stall = false, bool held = false)
    {
        listener.listen(0);
        std::shared_future<void> released = go.get_future().share();
        if (!held)
            release();
        thread = std::thread([this, reply, stall, released] {
            const int c = listener.accept(kvtest::kPatienceMs);
            if (c < 0)
                return;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0)
                    break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            released.wait();
            for (std::size_t i = 0; i < reply.size(); i += 20000) {
                (void)!::write(c, reply.data() + i, std::min<std::size_t>(20000, reply.size() - i));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (stall)
                while (::read(c, buf, sizeof buf) > 0) {
                }
            ::close(c);
        });
    }
    ~Station()
    {
        release();  // a test that failed before it did
        if (thread.joinable())
            thread.join();
    }
    void release()
    {
        if (!released_)
            go.set_value();
        released_ = true;
    }
    int port() const { return listener.port(); }
};

// Runs one request to completion; returns how long it took. `started` runs
// right after the Start.
std::chrono::milliseconds fetch(TThreadHTTPget& w, const std::string& host, int port, const std::string& path,
                                const std::string& user = "", const std::string& password = "",
                                const std::function<void()>& started = {})
{
    EXPECT_TRUE(w.WaitSuspended(kvtest::kPatienceMs));
    w.SetTarget(host, user, password);
    w.SetPort(port);
    w.FPath = path;
    const auto t0 = Clock::now();
    w.Start();
    EXPECT_TRUE(w.FBusy);
    if (started)
        started();
    EXPECT_TRUE(w.WaitSuspended(kvtest::kPatienceMs));
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0);
}

} // namespace

TEST(HttpGetWorker, WholeReplyOfAServerThatAnswersAndCloses)
{
    std::string page = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
    for (int i = 1; i <= 3000; ++i)
        page += "<tr><td>N" + std::to_string(i) + " T15.000 P10.25</td></tr>\r\n";
    Station station(page, false, true);
    TThreadHTTPget worker(40000, 40000);
    fetch(worker, "127.0.0.1", station.port(), "data.htm", "admin", "s3cret", [&] {
        // The reply is still held back: a started request is never mistaken
        // for a finished one.
        EXPECT_FALSE(worker.Suspended());
        station.release();
    });
    EXPECT_TRUE(worker.FBusy);
    EXPECT_TRUE(worker.FDone);
    EXPECT_EQ(worker.StatusCode(), 200);
    std::string reply;
    worker.TakeReply(reply);
    EXPECT_FALSE(worker.FBusy);
    EXPECT_EQ(reply, page);  // headers included
    EXPECT_FALSE(worker.ReplyCut());
    station.thread.join();
    EXPECT_EQ(station.request, "GET /data.htm HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Close\r\n"
                               "Authorization: Basic YWRtaW46czNjcmV0\r\n\r\n");
}

namespace {

int threadsOfThisProcess()
{
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

} // namespace

TEST(HttpGetWorker, NoThreadRunsBeforeTheFirstRequest)
{
    const int before = threadsOfThisProcess();
    {
        TThreadHTTPget idle(40000, 40000);
        EXPECT_EQ(threadsOfThisProcess(), before);
        EXPECT_TRUE(idle.Suspended());
        EXPECT_TRUE(idle.WaitSuspended(0));
    }  // goes without ever having started one
    {
        TThreadHTTPget stopped(40000, 40000);
        stopped.Terminate();
        stopped.Start();  // after Terminate: nothing starts
        EXPECT_EQ(threadsOfThisProcess(), before);
    }
    Station station("HTTP/1.1 200 OK\r\n\r\nN0001 T15.000");
    TThreadHTTPget worker(40000, 40000);
    fetch(worker, "127.0.0.1", station.port(), "data.htm");
    EXPECT_TRUE(worker.FDone);
    std::string reply;
    worker.TakeReply(reply);
    EXPECT_EQ(reply, "HTTP/1.1 200 OK\r\n\r\nN0001 T15.000");
}

TEST(HttpGetWorker, StatusLineTellsAnErrorPageFromData)
{
    for (const auto& [status, code] : {std::pair<const char*, int>{"HTTP/1.1 404 Not Found", 404},
                                       std::pair<const char*, int>{"HTTP/1.1 401 Unauthorized", 401}}) {
        Station station(std::string(status) + "\r\nContent-Length: 9\r\n\r\nN0001 T15");
        TThreadHTTPget worker(40000, 40000);
        fetch(worker, "127.0.0.1", station.port(), "data.htm");
        EXPECT_TRUE(worker.FDone);
        EXPECT_EQ(worker.StatusCode(), code);
    }
}

TEST(HttpGetWorker, LimitsEndRequestsThatGoNowhere)
{
    // Nobody listens: the connect fails, no reply, not done.
    int closedPort;
    {
        platform::TcpListener l;
        ASSERT_TRUE(l.listen(0));
        closedPort = l.port();
    }
    TThreadHTTPget worker(300, 200);
    fetch(worker, "127.0.0.1", closedPort, "data.htm");
    EXPECT_FALSE(worker.FDone);
    std::string reply;
    worker.TakeReply(reply);
    EXPECT_EQ(reply, "");

    // A station that takes the request and never answers is cut off at the
    // whole-request limit.
    {
        Station silent("", true);
        const auto took = fetch(worker, "127.0.0.1", silent.port(), "data.htm");
        EXPECT_GE(took.count(), 300);
        EXPECT_LT(took.count(), 15000);  // ended by the limit, however loaded the machine
        worker.TakeReply(reply);
        EXPECT_EQ(reply, "");
    }
    // One that stops in the middle is cut off by the silence limit.
    {
        TThreadHTTPget idle(20000, 200);
        Station stalls("HTTP/1.1 200 OK\r\n\r\nN0001", true);
        const auto took = fetch(idle, "127.0.0.1", stalls.port(), "data.htm");
        EXPECT_GE(took.count(), 200);
        EXPECT_LT(took.count(), 20000);  // the silence limit, not the 20 s whole-request limit
        idle.TakeReply(reply);
        EXPECT_EQ(reply, "HTTP/1.1 200 OK\r\n\r\nN0001");
        EXPECT_TRUE(idle.FDone);
        EXPECT_TRUE(idle.ReplyCut());  // ended by a limit, not by the server
    }
    // A host name that does not resolve.
    fetch(worker, "no-such-host.invalid", 80, "data.htm");
    EXPECT_FALSE(worker.FDone);
}

TEST(HttpGetWorker, StartAfterTerminateDoesNothingAndDestructionWaitsForTheThread)
{
    {
        TThreadHTTPget worker(40000, 40000);
        worker.Terminate();
        worker.FPath = "data.htm";
        worker.Start();
        EXPECT_FALSE(worker.FBusy);
    }
    // Destroyed while a request waits on a silent station: the thread is
    // stopped and joined at once, not after the 40 s limit.
    Station silent("", true);
    Clock::time_point t0;
    {
        TThreadHTTPget worker(40000, 40000);
        ASSERT_TRUE(worker.WaitSuspended(kvtest::kPatienceMs));
        worker.SetTarget("127.0.0.1", "", "");
        worker.SetPort(silent.port());
        worker.FPath = "data.htm";
        worker.Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        t0 = Clock::now();  // the worker goes now
    }
    // Half the limit: far above what a busy machine adds to an immediate stop.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count(), 20000);
}

// A reply is read by its own framing, whatever pieces it arrives in: a body
// of a Content-Length is whole once that many bytes came, a chunked body after
// its last chunk (its chunks joined), a 204 at its header block's end; after
// an interim 100 the reply's own block follows. A body short of its length or
// of its last chunk when the server closes, or whose chunks do not read, is
// cut; one without a length ends with the close, and bytes after the length
// are no part of the reply.
TEST(HttpGetWorker, ReplyIsReadByItsOwnFraming)
{
    struct Case {
        const char* name;
        std::string reply;
        THttpReply::TState before, after;  // before the server's close, and after it
        std::string text;                  // the reply handed on; "=" the reply as sent
    };
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // The body "#Q61\r\n2024-05" is 13 bytes.
    for (const Case& c : {
             Case{"length reached", "HTTP/1.0 200 OK\r\nContent-Length: 13\r\n\r\n#Q61\r\n2024-05", THttpReply::Whole,
                  THttpReply::Whole, "="},
             Case{"short of its length", "HTTP/1.0 200 OK\r\nContent-Length: 14\r\n\r\n#Q61\r\n2024-05",
                  THttpReply::Reading, THttpReply::Cut, "="},
             Case{"LF line ends, short", "HTTP/1.0 200 OK\ncontent-length:14\n\n#Q61\r\n2024-05", THttpReply::Reading,
                  THttpReply::Cut, "="},
             Case{"no body of nine", "HTTP/1.0 200 OK\r\nCONTENT-LENGTH:  9\r\n\r\n", THttpReply::Reading,
                  THttpReply::Cut, "="},
             Case{"more than its length", "HTTP/1.0 200 OK\r\nContent-Length: 12\r\n\r\n#Q61\r\n2024-05",
                  THttpReply::Whole, THttpReply::Whole, "HTTP/1.0 200 OK\r\nContent-Length: 12\r\n\r\n#Q61\r\n2024-0"},
             Case{"no length", "HTTP/1.0 200 OK\r\n\r\n#Q61\r\n2024-0", THttpReply::Reading, THttpReply::Whole, "="},
             Case{"no end of its headers", "HTTP/1.0 200 OK\r\nContent-Length: 9", THttpReply::Reading,
                  THttpReply::Whole, "="},
             Case{"chunks", head + "5;x=1\r\n#Q61\r\r\n8\r\n\n2024-05\r\n0\r\nX-Sum: 1\r\n\r\n", THttpReply::Whole,
                  THttpReply::Whole, head + "#Q61\r\n2024-05"},
             Case{"chunks with LF line ends", "HTTP/1.1 200 OK\ntransfer-encoding: gzip, Chunked\n\nD\n#Q61\r\n2024-05\n0\n\n",
                  THttpReply::Whole, THttpReply::Whole, "HTTP/1.1 200 OK\ntransfer-encoding: gzip, Chunked\n\n#Q61\r\n2024-05"},
             Case{"chunks before a length", head.substr(0, head.size() - 2) + "Content-Length: 99\r\n\r\n5\r\n#Q61\r",
                  THttpReply::Reading, THttpReply::Cut, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 99\r\n\r\n#Q61\r"},
             Case{"last chunk missing", head + "5\r\n#Q61\r\r\n", THttpReply::Reading, THttpReply::Cut, head + "#Q61\r"},
             Case{"no trailer end", head + "5\r\n#Q61\r\r\n0\r\n", THttpReply::Reading, THttpReply::Whole,
                  head + "#Q61\r"},
             Case{"chunk size not hexadecimal", head + "5\r\n#Q61\r\r\nzz\r\n", THttpReply::Cut, THttpReply::Cut,
                  head + "#Q61\r"},
             Case{"chunk longer than its size", head + "3\r\n#Q61\r\r\n", THttpReply::Cut, THttpReply::Cut, head + "#Q6"},
             Case{"other coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nContent-Length: 2\r\n\r\nabc",
                  THttpReply::Reading, THttpReply::Whole, "="},
             Case{"interim reply first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n#Q61",
                  THttpReply::Whole, THttpReply::Whole, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n#Q61"},
             Case{"no content", "HTTP/1.1 204 No Content\r\n\r\n", THttpReply::Whole, THttpReply::Whole, "="},
         }) {
        SCOPED_TRACE(c.name);
        const std::string text = c.text == "=" ? c.reply : c.text;
        // In one piece, and in two at every place.
        for (std::size_t split = 0; split <= c.reply.size(); ++split) {
            THttpReply r;
            r.Add(std::string_view(c.reply).substr(0, split));
            r.Add(std::string_view(c.reply).substr(split));
            EXPECT_EQ(r.State(), c.before) << split;
            EXPECT_EQ(r.Closed(), c.after) << split;
            EXPECT_EQ(r.Text(), text) << split;
            EXPECT_EQ(r.Why().empty(), c.after != THttpReply::Cut) << split;
        }
        // Through the worker, from a server that closes after it.
        Station station(c.reply);
        TThreadHTTPget worker(40000, 40000);
        fetch(worker, "127.0.0.1", station.port(), "data.htm");
        EXPECT_TRUE(worker.FDone);
        EXPECT_EQ(worker.ReplyCut(), c.after == THttpReply::Cut);
        std::string reply;
        worker.TakeReply(reply);
        EXPECT_EQ(reply, text);
    }
}

// A server that keeps the connection open after a whole reply: the read ends
// with the reply's framing, at once rather than at the 40 s silence limit; a
// reply whose chunks do not read ends at once as cut.
TEST(HttpGetWorker, ReplyEndsByItsFramingWhenTheServerKeepsTheConnection)
{
    struct Case {
        const char* name;
        std::string reply, text;
        bool cut;
    };
    const std::string page = "#Q61\r\n#Date - Time - Turb\r\n2024-05-10 10:20:00 3.4\r\n";
    for (const Case& c : {
             Case{"length", "HTTP/1.1 200 OK\r\nContent-Length: 52\r\n\r\n" + page,
                  "HTTP/1.1 200 OK\r\nContent-Length: 52\r\n\r\n" + page, false},
             Case{"chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1A\r\n" + page.substr(0, 26) +
                                "\r\n1a\r\n" + page.substr(26) + "\r\n0\r\n\r\n",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + page, false},
             Case{"no content", "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n",
                  "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n", false},
             Case{"chunks that do not read", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n#Q61\r\n",
                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", true},
         }) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(page.size(), 52u);
        Station station(c.reply, true);
        TThreadHTTPget worker(40000, 40000);
        const auto took = fetch(worker, "127.0.0.1", station.port(), "data.htm");
        EXPECT_LT(took.count(), 20000);  // half the limit: far above what a busy machine adds
        EXPECT_TRUE(worker.FDone);
        EXPECT_EQ(worker.ReplyCut(), c.cut);
        EXPECT_EQ(worker.StatusCode(), c.cut ? 200 : HttpStatusCode(c.text));
        std::string reply;
        worker.TakeReply(reply);
        EXPECT_EQ(reply, c.text);
    }
}
