#pragma once
// System calls of one thread answered by the test: every call of the chosen
// numbers made on the thread that WithCallsAnswered starts is first put to
// the test's `answer` (on the calling thread, through a seccomp filter's
// user notification), which lets it run as it is, fails it with an error
// number, or carries it out its own way. So a medium that behaves unlike
// this disk at one moment (a share that drops for a moment, one that shows
// the two names of a file as two files) is met by every layer's own calls,
// whichever library makes them.
#include <array>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "support/stick.h"

namespace kvtest {

// One call held for the test's answer: its number and its arguments. The
// thread that made it shares this process's memory and descriptors, so a
// path argument is read where it points.
struct HeldSysCall {
    long nr = 0;
    std::array<uint64_t, 6> args{};
};

// What `answer` gives to let the call run as it is.
inline constexpr int RunAsMade = -1;

// Runs fn on a thread of its own; each call of the numbers `nrs` it makes
// (or a thread it starts: fn starts no process) waits for
// answer(call) on this thread: RunAsMade lets it run, 0 ends it as done
// (result 0) and an error number fails it with that number. False (fn not
// run) when that cannot be set up here.
inline bool WithCallsAnswered(const std::vector<long>& nrs, const std::function<int(const HeldSysCall&)>& answer,
                              const std::function<void()>& fn)
{
    if (kSeccompArch == 0)
        return false;
    int done[2];
    if (::pipe2(done, O_CLOEXEC) != 0)
        return false;
    std::promise<int> listening;
    std::future<int> listener = listening.get_future();
    std::thread t([&] {
        std::vector<sock_filter> prog = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kSeccompArch, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        };
        for (const long nr : nrs) {
            prog.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(nr), 0, 1));
            prog.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
        }
        prog.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        sock_fprog filter{static_cast<unsigned short>(prog.size()), prog.data()};
        int fd = -1;
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
            fd = int(::syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter));
        listening.set_value(fd);
        if (fd >= 0)
            fn();
        const char c = 'd';
        (void)!::write(done[1], &c, 1);
    });
    const int fd = listener.get();
    while (fd >= 0) {
        pollfd p[2] = {{fd, POLLIN, 0}, {done[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (p[1].revents)
            break;
        if (!(p[0].revents & POLLIN))
            continue;
        seccomp_notif req{};
        if (::ioctl(fd, SECCOMP_IOCTL_NOTIF_RECV, &req) != 0)
            continue;  // the call went (its thread was interrupted)
        HeldSysCall call;
        call.nr = req.data.nr;
        for (std::size_t i = 0; i < call.args.size(); ++i)
            call.args[i] = req.data.args[i];
        const int result = answer(call);
        seccomp_notif_resp resp{};
        resp.id = req.id;
        if (result == RunAsMade)
            resp.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        else
            resp.error = -result;
        ::ioctl(fd, SECCOMP_IOCTL_NOTIF_SEND, &resp);
    }
    t.join();
    if (fd >= 0)
        ::close(fd);
    ::close(done[0]);
    ::close(done[1]);
    return fd >= 0;
}

} // namespace kvtest
