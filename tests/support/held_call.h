#pragma once
// A thread stopped just before a system call, as a writer stands when the
// machine is suspended or the program is stopped: code run by HeldCall
// waits at its first call of one of the calls named (a seccomp filter that
// hands the call to the test) until the test lets it go, and the test does
// meanwhile whatever another program would.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "support/stick.h"

namespace kvtest {

class HeldCall {
public:
    // Runs fn on a thread of its own, each call in `calls` (by number)
    // waiting for the test.
    HeldCall(const std::vector<long>& calls, std::function<void()> fn)
    {
        constexpr unsigned arch = kSeccompArch;
        std::promise<int> listener;
        std::future<int> got = listener.get_future();
        thread_ = std::thread([this, calls, fn = std::move(fn), &listener] {
            std::vector<sock_filter> prog = {
                BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
                BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
                BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            };
            for (long nr : calls) {
                prog.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(nr), 0, 1));
                prog.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
            }
            prog.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
            sock_fprog filter{static_cast<unsigned short>(prog.size()), prog.data()};
            int fd = -1;
            if (arch != 0 && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
                fd = int(::syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter));
            listener.set_value(fd);
            if (fd >= 0)
                fn();
            done_ = true;
        });
        fd_ = got.get();
    }

    ~HeldCall()
    {
        // Every later call of the thread goes on, until it ends.
        while (fd_ >= 0 && !done_)
            answer(10);
        thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    HeldCall(const HeldCall&) = delete;
    HeldCall& operator=(const HeldCall&) = delete;

    // False when the filter could not be set up here (fn was not run).
    bool ok() const { return fd_ >= 0; }

    // Waits (at most `ms`) until the thread stands before one of the calls;
    // true when it does.
    bool waitUntilHeld(int ms)
    {
        if (fd_ < 0 || held_)
            return held_;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1)
            return false;
        req_ = {};
        held_ = ::ioctl(fd_, SECCOMP_IOCTL_NOTIF_RECV, &req_) == 0;
        return held_;
    }

    // The held call goes on as the thread made it.
    void release()
    {
        if (!held_)
            return;
        seccomp_notif_resp resp{};
        resp.id = req_.id;
        resp.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ::ioctl(fd_, SECCOMP_IOCTL_NOTIF_SEND, &resp);
        held_ = false;
    }

private:
    void answer(int ms)
    {
        if (waitUntilHeld(ms))
            release();
    }

    std::thread thread_;
    std::atomic<bool> done_{false};
    int fd_ = -1;
    bool held_ = false;
    seccomp_notif req_{};
};

} // namespace kvtest
