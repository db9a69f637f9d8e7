#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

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

mode_t fileCreationMask()
{
    static const mode_t mask = [] {
        // The kernel shows the mask; only without /proc is it read the old
        // way, by setting it and back, which happens here before other threads run.
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("Umask:", 0) == 0)
                return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
        const mode_t old = ::umask(022);
        ::umask(old);
        return old;
    }();
    return mask;
}

namespace {
// Read while the program starts, before any worker thread exists.
[[maybe_unused]] const mode_t startMask = fileCreationMask();
} // namespace

} // namespace platform
