#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

extern char** environ;

namespace platform {

int spawnDetached(const std::string& path, char* const argv[], const char* workDir, pid_t* pid)
{
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (workDir)
        posix_spawn_file_actions_addchdir_np(&actions, workDir);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t child = 0;
    const int rc = posix_spawn(&child, path.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc == 0 && pid)
        *pid = child;
    return rc;
}

namespace {

// The mask as the kernel shows it in /proc/self/status, or -1 without it.
// Plain reads: no stream or locale is set up for it, and it is safe on any
// thread.
int maskFromProc()
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char buf[4096];
    std::size_t n = 0;
    for (;;) {
        const ssize_t r = ::read(fd, buf + n, sizeof buf - 1 - n);
        if (r > 0 && (n += static_cast<std::size_t>(r)) < sizeof buf - 1)
            continue;
        if (r < 0 && errno == EINTR)
            continue;
        break;
    }
    ::close(fd);
    buf[n] = '\0';
    const char* line = std::strstr(buf, "\nUmask:");
    if (!line)
        return -1;
    char* end = nullptr;
    const unsigned long v = std::strtoul(line + 7, &end, 8);
    return end == line + 7 ? -1 : static_cast<int>(v & 0777);
}

// Without /proc the mask can only be read by setting it and setting it back,
// which must not race with another thread creating a file: that is done while
// the program starts, before any worker thread exists.
const bool g_procShowsMask = ::access("/proc/self/status", R_OK) == 0;

} // namespace

mode_t fileCreationMask()
{
    static const mode_t mask = [] {
        if (g_procShowsMask) {
            const int v = maskFromProc();
            if (v >= 0)
                return static_cast<mode_t>(v);
        }
        const mode_t old = ::umask(022);
        ::umask(old);
        return old;
    }();
    return mask;
}

namespace {
// Only without /proc: resolved now, on the starting thread.
[[maybe_unused]] const mode_t startMask = g_procShowsMask ? 0 : fileCreationMask();
} // namespace

} // namespace platform
