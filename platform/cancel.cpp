#include "platform/cancel.h"

#include <cerrno>
#include <chrono>
#include <cstdint>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

Canceller::Canceller() { fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

Canceller::~Canceller()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void Canceller::cancel()
{
    cancelled_.store(true);
    const uint64_t one = 1;
    if (fd_ >= 0)
        (void)!::write(fd_, &one, sizeof one);
}

void Canceller::reset()
{
    cancelled_.store(false);
    uint64_t v;
    if (fd_ >= 0)
        (void)!::read(fd_, &v, sizeof v);
}

int waitFd(int fd, short events, int timeoutMs, const Canceller* cancel, short* revents)
{
    if (cancel && cancel->cancelled()) {
        errno = ECANCELED;
        return -1;
    }
    pollfd p[2];
    p[0] = {fd, events, 0};
    nfds_t n = 1;
    if (cancel && cancel->fd() >= 0) {
        p[1] = {cancel->fd(), POLLIN, 0};
        n = 2;
    }
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    int wait = timeoutMs;
    for (;;) {
        const int r = ::poll(p, n, wait);
        if (r < 0 && errno == EINTR) {
            if (timeoutMs >= 0) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count();
                wait = left > 0 ? static_cast<int>(left) : 0;
            }
            continue;
        }
        if (r < 0)
            return -1;
        if (n == 2 && (p[1].revents & POLLIN)) {
            errno = ECANCELED;
            return -1;
        }
        if (revents)
            *revents = p[0].revents;
        return r == 0 ? 0 : 1;
    }
}

} // namespace platform
