#pragma once
// The far end of a link that streams bytes into it: it writes on a thread of
// its own, into a socket or a pseudo-terminal's master made non-blocking, so
// it never stays blocked on a reader that has stopped; the test stops it, or
// it ends when all is written or the link fails.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace kvtest {

class StreamWriter {
public:
    // Writes `data` (which must outlive the writer) into `fd`, at most
    // `piece` bytes a write; `atEnd` runs on the writer's thread when it
    // ends.
    StreamWriter(int fd, std::string_view data, std::size_t piece, std::function<void()> atEnd = {})
        : nonBlocking(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0)
    {
        if (!nonBlocking)
            return;
        thread_ = std::thread([this, fd, data, piece, atEnd = std::move(atEnd)] {
            std::size_t done = 0;
            while (done < data.size() && !stop_) {
                const ssize_t w = ::write(fd, data.data() + done, std::min(piece, data.size() - done));
                if (w > 0)
                    done += static_cast<std::size_t>(w);
                else if (w < 0 && errno == EAGAIN)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                else
                    break;
            }
            if (atEnd)
                atEnd();
        });
    }
    ~StreamWriter() { stop(); }
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    // Ends the writing where it is and waits for the thread.
    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    // False when the descriptor could not be made non-blocking; nothing is
    // written then.
    const bool nonBlocking;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace kvtest
