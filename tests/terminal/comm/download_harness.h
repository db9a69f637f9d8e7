#pragma once
// Common ground of the download tests: the program-wide state reset between
// tests, the scripted prompt, a clock whose sleeps let a real peer answer, and
// a stand-in for the main window's receive loop (characters read from the
// instrument link go to the disk-refresh guard, then to the download session
// while it reads, or else to a terminal of lines; a live log's go to both).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/net.h"
#include "platform/prompt.h"
#include "support/before_question.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "terminal/comm/disk_refresh_guard.h"
#include "terminal/comm/download_repair.h"
#include "terminal/comm/download_session.h"
#include "terminal/comm/qr_obj_comm.h"
#include "terminal/comm/wake_to_menu.h"
#include "terminal/data/dump_tracker.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_obj.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"

namespace dltest {

// The memory of the simulated probe's script kv500.sim: two series of a
// KV500 STD probe.
inline const std::string kKv500Dump = "DATE 24-03-05 TIME 12:00:00 INTERVAL 1S\r\n"
                                      "STD 1234 AP 1013.25 INTEGRATION NO\r\n"
                                      "N0001 S35.123 C42.914 T15.000 P10.25 c1507.12\r\n"
                                      "N0002 S35.124 C42.915 T14.990 P11.30 c1507.10\r\n"
                                      "N0003 S35.125 C42.916 T14.980 P12.35 c1507.08\r\n"
                                      "DATE 24-03-06 TIME 08:30:00 INTERVAL 2S\r\n"
                                      "STD 1234\r\n"
                                      "N0004 S34.900 C41.800 T12.500 P5.10 c1499.50\r\n"
                                      "N0005 S34.901 C41.801 T12.490 P6.20 c1499.48\r\n"
                                      "END OF DATA\r\n";

inline const char* Python = "/usr/bin/python3";

using kvtest::BeforeQuestion;

// The scripted prompt (also while a BeforeQuestion stands in front of it).
inline platform::ScriptedPrompt& scripted()
{
    if (auto* b = dynamic_cast<BeforeQuestion*>(&platform::prompt()))
        return b->answers();
    return dynamic_cast<platform::ScriptedPrompt&>(platform::prompt());
}

// Texts of the messages shown since the prompt was last reset.
inline std::vector<std::string> shown()
{
    std::vector<std::string> out;
    for (const auto& m : scripted().messages)
        out.push_back(m.text);
    return out;
}

inline bool wasShown(const std::string& text)
{
    const auto s = shown();
    return std::find(s.begin(), s.end(), text) != s.end();
}

using kvtest::FileSizeLimit;
inline std::map<std::string, std::string> entries(const std::filesystem::path& dir) { return kvtest::folderEntries(dir); }
inline std::vector<std::string> changes(const std::map<std::string, std::string>& before,
                                        const std::map<std::string, std::string>& after)
{
    return kvtest::folderChanges(before, after);
}

// The program-wide state as at start.
inline void resetProgramState()
{
    using namespace kvdata;
    using namespace kvcomm;
    scripted().clear();
    scripted().messages.clear();
    scripted().lenient = false;
    FreeMeasStore();
    MeasCount = 0;
    MeasHeader = NewMeasFileHeader();
    MeasFileBase.clear();
    RefCount = 0;
    RecordsLoaded = RefTableLoaded = SetShown = SelectionValid = false;
    BatchMode = false;
    UseGpsPos = false;
    DumpActive = HandshakeOn = IridiumLinkUp = false;
    ErrList.Clear();
    ResetDiskRefreshGuard();
    SetGuardPeers(nullptr, nullptr);
    DownloadPositions = TDownloadPositions{};
    SaveDialog = TSaveDialogState{};
    UpdateSensorFlags("");
}

// The date-line dialog answered as a user who reads the series start off
// the instrument's log would: 2024-03-07 09:00:00, three seconds apart.
inline void answerSeriesStart(kvcomm::TDateLineAnswer& a)
{
    a.EditYr = "24";
    a.EditMn = "3";
    a.EditDa = "7";
    a.EditHr = "9";
    a.EditMi = "0";
    a.EditSc = "0";
    a.EditIn = "3";
    a.RadioMi = false;
}

// Every character of each line, each line followed by CR LF.
inline void feedLines(kvcomm::TDownloadSession& s, const std::vector<std::string>& lines)
{
    for (const auto& l : lines) {
        for (char c : l)
            s.ReceiveChar(c);
        s.ReceiveChar('\r');
        s.ReceiveChar('\n');
    }
}

inline void feedText(kvcomm::TDownloadSession& s, const std::string& text)
{
    for (char c : text)
        s.ReceiveChar(c);
}

// The main window's terminal as the instrument dialogue reads it: received
// bytes become lines (CR, LF or CR LF end a line; the last line is the open
// one), counted, with the waiter time of the last line end.
class TestTerminal : public kvcomm::InstrumentTerminal {
public:
    void Feed(char c)
    {
        if (c == '\r' || c == '\n') {
            if (c == '\n' && lastWasCr_) {
                lastWasCr_ = false;
                return;
            }
            lastWasCr_ = c == '\r';
            lines_.emplace_back();
            ++received_;
            lastLineEnd_ = platform::waiter().nowMs();
            return;
        }
        lastWasCr_ = false;
        if (c != 0)
            lines_.back() += c;
    }
    void Feed(const std::string& bytes)
    {
        for (char c : bytes)
            Feed(c);
    }

    int32_t ReceivedLines() const override { return received_; }
    void ResetReceivedLines() override { received_ = 0; }
    int64_t LastLineEndMs() const override { return lastLineEnd_; }
    std::string Tail(int count) const override
    {
        std::string s;
        const std::size_t n = lines_.size();
        const std::size_t from = n > std::size_t(count) ? n - std::size_t(count) : 0;
        for (std::size_t i = from; i < n; ++i)
            s += lines_[i] + "\r\n";
        std::size_t b = 0, e = s.size();
        while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
            ++b;
        while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
            --e;
        return s.substr(b, e - b);
    }
    void DebugLog(const std::string& text) override { Log.push_back(text); }

    std::vector<std::string> Log;

private:
    std::vector<std::string> lines_{std::string()};
    int32_t received_ = 0;
    int64_t lastLineEnd_ = 0;
    bool lastWasCr_ = false;
};

// A clock that moves only when code sleeps on it. Each sleep runs the
// receive loop: against a real peer it also gives the peer real time to
// answer (a quarter of the sleep, at most 100 ms, less when input arrives);
// an in-memory instrument runs on this clock and answers at once.
class PumpClock : public platform::Waiter {
public:
    PumpClock() { platform::setWaiter(this); }
    ~PumpClock() override { platform::setWaiter(nullptr); }

    int64_t nowMs() override { return now_; }
    void sleepMs(int ms) override
    {
        now_ += ms;
        if (pumpFn)
            pumpFn(std::min(ms / 4, 100));
    }
    void pump() override
    {
        if (pumpFn)
            pumpFn(0);
    }
    void advance(int64_t ms) { now_ += ms; }

    // Runs the receive loop, waiting up to realWaitMs for input to arrive.
    std::function<void(int realWaitMs)> pumpFn;

private:
    std::atomic<int64_t> now_{1'000'000};
};

// The main window's receive loop over one link. Given the clock of an
// in-memory instrument, its waits move that clock instead of real time.
class ReceiveLoop {
public:
    ReceiveLoop(kvcomm::TQrObjComm& link, kvcomm::TDownloadSession* session, PumpClock* memoryClock = nullptr)
        : link_(link), session_(session), clock_(memoryClock)
    {
    }

    TestTerminal terminal;
    std::string received;  // every byte read

    // Reads what is there; waits up to waitMs (real) for something to come,
    // then takes what follows it closely. In memory: reads what is there.
    void poll(int waitMs)
    {
        if (clock_) {
            std::string text;
            while (link_.InputCount() > 0 && link_.ReadText(text))
                for (char c : text)
                    dispatch(c);
            return;
        }
        using clock = std::chrono::steady_clock;
        const auto until = clock::now() + std::chrono::milliseconds(waitMs);
        bool got = false;
        auto quietUntil = clock::now();
        for (;;) {
            if (link_.UseIP())
                link_.ProcessMessages(0);
            std::string text;
            if (link_.InputCount() > 0 && link_.ReadText(text) && !text.empty()) {
                got = true;
                quietUntil = clock::now() + std::chrono::milliseconds(5);
                for (char c : text)
                    dispatch(c);
                continue;
            }
            const auto now = clock::now();
            if (got ? now >= quietUntil : now >= until)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void dispatch(char c)
    {
        received += c;
        kvcomm::GuardReceiveChar(c);
        if (session_ && session_->Reading && session_->Idle) {
            session_->ReceiveChar(c);
            // A live log's lines also show on the terminal.
            if (!session_->LogMode)
                return;
        }
        terminal.Feed(c);
    }

    // Runs the loop (and the session's timer) until the session asks to close
    // or timeoutMs pass (real time, or the memory clock's); then the session
    // closes. True when it asked.
    bool runUntilClosed(int timeoutMs = kvtest::kPatienceMs)
    {
        Deadline d(*this, timeoutMs);
        while (d.more()) {
            step();
            if (session_)
                session_->Timer1Timer();
            if (session_ && session_->ModalResult != kvcomm::mrNone) {
                session_->FormClose();
                return true;
            }
        }
        return false;
    }

    // Runs the loop until pred holds or timeoutMs pass.
    bool runUntil(const std::function<bool()>& pred, int timeoutMs = kvtest::kPatienceMs)
    {
        Deadline d(*this, timeoutMs);
        while (!pred() && d.more())
            step();
        return pred();
    }

private:
    // 20 ms of the loop: real time against a real peer, the clock's in memory.
    void step()
    {
        if (clock_)
            clock_->advance(20);
        poll(20);
    }
    struct Deadline {
        Deadline(ReceiveLoop& l, int ms)
            : loop(l), realEnd(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)),
              steps(ms / 20 + 1)
        {
        }
        bool more() { return loop.clock_ ? steps-- > 0 : std::chrono::steady_clock::now() < realEnd; }
        ReceiveLoop& loop;
        std::chrono::steady_clock::time_point realEnd;
        int steps;
    };

    kvcomm::TQrObjComm& link_;
    kvcomm::TDownloadSession* session_;
    PumpClock* clock_;
};

// Opens the link on COM<port> (mapped to a simulator) at 9600 8N1.
inline bool openSerial(kvcomm::TQrObjComm& link, int port)
{
    link.SetUseIP(false);
    link.SetPort(uint8_t(port));
    link.SetBaud(9600);
    link.SetParity('n');
    link.SetWlen(8);
    link.SetStopB(0);
    link.SetXonXoff(false);
    return link.Open();
}

// A link over loopback TCP to a peer the test reads and writes.
struct LoopbackPeer {
    platform::TcpListener listener;
    int fd = -1;
    kvcomm::TQrObjComm link;

    LoopbackPeer()
    {
        EXPECT_TRUE(listener.listen(0));
        link.SetUseIP(true);
        link.SetUseTCP(true);
        link.IPaddress = "127.0.0.1";
        link.TCPPort = listener.port();
        link.Open();
        fd = listener.accept(kvtest::kPatienceMs);
        EXPECT_GE(fd, 0);
        EXPECT_TRUE(kvtest::waitUntil([&] { return link.IsOpen(); }, [&] { link.ProcessMessages(10); }));
    }
    ~LoopbackPeer()
    {
        link.Close();
        if (fd >= 0)
            ::close(fd);
    }
    // What the link sent, waiting up to waitMs for the first byte.
    std::string sent(int waitMs = 200)
    {
        std::string out;
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, out.empty() ? waitMs : 20) > 0) {
            char buf[4096];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, std::size_t(n));
        }
        return out;
    }
};

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override { resetProgramState(); }
    void TearDown() override { resetProgramState(); }
};

} // namespace dltest
