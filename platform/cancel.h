#pragma once
// Waiting on a descriptor that another thread can cut short. A Canceller is an
// eventfd: once cancel() is called every wait bound to it returns at once,
// until reset(). waitFd is the one poll loop of the serial ports, the sockets
// and the links above them.
#include <atomic>

namespace platform {

class Canceller {
public:
    Canceller();
    ~Canceller();
    Canceller(const Canceller&) = delete;
    Canceller& operator=(const Canceller&) = delete;

    void cancel();
    void reset();
    bool cancelled() const { return cancelled_.load(); }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    std::atomic<bool> cancelled_{false};
};

// Waits up to timeoutMs (negative: without limit) for `events` on fd, or for
// the canceller. Returns 1 when fd is ready (its revents in *revents), 0 on
// time-out, -1 when cancelled (errno ECANCELED) or when poll fails (errno set).
// A signal does not end the wait early.
int waitFd(int fd, short events, int timeoutMs, const Canceller* cancel, short* revents = nullptr);

} // namespace platform
