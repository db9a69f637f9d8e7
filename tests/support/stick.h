#pragma once
// A file system as a USB stick's exFAT or FAT32 behaves: no hard links and no
// file modes. Code run by OnAStick gets the errors such a file system gives
// from the kernel itself (a seccomp filter on the thread that runs it), so
// every layer's own calls of link(2) and fchmod(2) meet them, whichever
// library makes them. The same filter plays a failing medium: chosen calls
// that fail, from the start (WithCallsFailing) or from a chosen moment on
// (RefuseCallsFromNow), such as a share that drops in the middle of a write.
#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

namespace kvtest {

// The architecture a seccomp filter checks the calls of; 0 where the tests
// build none.
#if defined(__x86_64__)
inline constexpr unsigned kSeccompArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
inline constexpr unsigned kSeccompArch = AUDIT_ARCH_AARCH64;
#else
inline constexpr unsigned kSeccompArch = 0;
#endif

struct StickErrors {
    int link = EPERM;   // what link(2) and linkat(2) fail with (0: they work)
    int chmod = EPERM;  // what fchmod(2), fchmodat(2) and chmod(2) fail with (0: they work)
};

// One system call that fails: `nr` with the error `err`; with `arg` 0 or more
// only the calls whose argument of that index (its low 32 bits), masked with
// `mask`, is `value` (a read of so many bytes, an open with such flags).
struct RefusedCall {
    long nr;
    int err;
    int arg = -1;
    unsigned mask = ~0u;
    unsigned value = 0;
};

// From now on, and for as long as the calling thread lives, the calls in
// `refused` fail on it (and on threads it starts): a filter is never lifted,
// so call it only on a thread of its own, the one that plays a medium that
// fails from some point on. False when that cannot be set up here.
inline bool RefuseCallsFromNow(const std::vector<RefusedCall>& refused)
{
    constexpr unsigned arch = kSeccompArch;
    if (arch == 0)
        return false;
    constexpr unsigned lowWord = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 0 : 4;
    std::vector<sock_filter> prog = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    for (const RefusedCall& c : refused) {
        const sock_filter fail = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (unsigned(c.err) & SECCOMP_RET_DATA));
        prog.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
        if (c.arg < 0) {
            prog.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(c.nr), 0, 1));
            prog.push_back(fail);
            continue;
        }
        const unsigned at = unsigned(offsetof(seccomp_data, args) + 8 * std::size_t(c.arg) + lowWord);
        prog.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(c.nr), 0, 4));
        prog.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, at));
        prog.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, c.mask));
        prog.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, c.value, 0, 1));
        prog.push_back(fail);
    }
    prog.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog filter{static_cast<unsigned short>(prog.size()), prog.data()};
    // Both apply to this thread alone (and threads it starts).
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Runs fn on a thread of its own on which the calls in `refused` fail; false
// (fn not run) when that cannot be set up here.
inline bool WithCallsFailing(const std::vector<RefusedCall>& refused, const std::function<void()>& fn)
{
    bool set = false;
    std::thread t([&] {
        set = RefuseCallsFromNow(refused);
        if (set)
            fn();
    });
    t.join();
    return set;
}

// Runs fn on a thread of its own on which each system call named in
// `refused` (by its number) fails with the error given beside it; false (fn
// not run) when that cannot be set up here.
inline bool WithCallsRefused(const std::vector<std::pair<long, int>>& refused, const std::function<void()>& fn)
{
    std::vector<RefusedCall> calls;
    for (const auto& [nr, err] : refused)
        calls.push_back({nr, err});
    return WithCallsFailing(calls, fn);
}

// Runs fn on a thread of its own on which links and modes fail as `errors`
// says; false (fn not run) when that cannot be set up here.
inline bool OnAStick(const std::function<void()>& fn, StickErrors errors = {})
{
    std::vector<std::pair<long, int>> refused;
    const auto refuse = [&](long nr, int err) {
        if (err != 0)
            refused.emplace_back(nr, err);
    };
#ifdef __NR_link
    refuse(__NR_link, errors.link);
#endif
    refuse(__NR_linkat, errors.link);
    refuse(__NR_fchmod, errors.chmod);
    refuse(__NR_fchmodat, errors.chmod);
#ifdef __NR_fchmodat2
    refuse(__NR_fchmodat2, errors.chmod);
#endif
#ifdef __NR_chmod
    refuse(__NR_chmod, errors.chmod);
#endif
    return WithCallsRefused(refused, fn);
}

} // namespace kvtest
