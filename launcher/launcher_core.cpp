#include "launcher/launcher_core.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/clock.h"
#include "platform/posix_io.h"

extern char** environ;

namespace launcher {

namespace {

constexpr mode_t kComponentMode = 0500;
constexpr int kLockPollMs = 50;
constexpr std::size_t kChunk = 16384;

using platform::Fd;
using platform::writeAll;

[[noreturn]] void fail(const char* text, std::string detail = {}) { throw Failure(text, std::move(detail)); }

std::string dataHomeOf(const Options& o)
{
    if (!o.dataHome.empty())
        return o.dataHome;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/')
        fail("Cannot find the user's AppData folder.");
    return std::string(home) + "/.local/share";
}

// Creates the folder and its missing parents (the user's own data folder).
bool makePath(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !makePath(path.substr(0, slash)))
        return false;
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// Creates `name` below `parent` when missing and opens it; it must be a real
// directory (not a link) that belongs to this user.
Fd directory(int parent, const std::string& name)
{
    if (mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
        fail("Cannot create the program folder in AppData.", name + ": " + std::strerror(errno));
    Fd fd(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        fail("The program cache folder is not a regular directory.", name);
    return fd;
}

// Opens the installed component for reading and returns the descriptor when
// it is this user's regular file holding exactly the payload's bytes.
Fd verified(int folder, const Payload& p)
{
    Fd fd(openat(folder, p.fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        static_cast<std::size_t>(st.st_size) != p.size)
        return Fd();
    std::unique_ptr<unsigned char[]> chunk(new unsigned char[kChunk]);
    for (std::size_t done = 0; done < p.size;) {
        const std::size_t want = std::min(kChunk, p.size - done);
        const ssize_t n = pread(fd.get(), chunk.get(), want, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n != static_cast<ssize_t>(want) || std::memcmp(chunk.get(), p.data + done, want) != 0)
            return Fd();
        done += want;
    }
    if ((st.st_mode & 07777) != kComponentMode && fchmod(fd.get(), kComponentMode) != 0)
        return Fd();
    return fd;
}

// Installs or repairs one component and returns its verified, open file.
Fd ensure(int folder, const Payload& p)
{
    if (!p.embedded)
        fail("The embedded program is missing.", p.fileName + " was not part of this build");
    if (p.data == nullptr || p.size == 0)
        fail("Cannot read the embedded program.", p.fileName);
    if (Fd fd = verified(folder, p); fd.valid())
        return fd;
    if (unlinkat(folder, p.fileName.c_str(), 0) != 0 && errno != ENOENT)
        fail("Cannot repair a program component. Close other MEVO OV windows and try again.",
             p.fileName + ": " + std::strerror(errno));
    {
        Fd out(openat(folder, p.fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
        if (!out.valid())
            fail("Cannot install the program component in AppData.", p.fileName + ": " + std::strerror(errno));
        const bool ok = writeAll(out.get(), p.data, p.size) && fsync(out.get()) == 0 &&
                        fchmod(out.get(), kComponentMode) == 0 && ::close(out.release()) == 0;
        if (!ok) {
            unlinkat(folder, p.fileName.c_str(), 0);
            fail("Could not write the complete program component.", p.fileName);
        }
    }
    Fd fd = verified(folder, p);
    if (!fd.valid())
        fail("Cannot verify the installed program component.", p.fileName);
    return fd;
}

// Serialises installations into one folder: an exclusive lock on a file named
// after the folder, waited for at most kLockWaitMs.
Fd lockInstall(int base, const std::string& name, platform::Waiter& waiter)
{
    Fd fd(openat(base, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        fail("Cannot prepare program components.", name + ": " + std::strerror(errno));
    const int64_t start = waiter.nowMs();
    for (;;) {
        if (flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            return fd;
        if (errno != EWOULDBLOCK && errno != EINTR)
            fail("Cannot prepare program components.", name + ": " + std::strerror(errno));
        if (waiter.nowMs() - start >= kLockWaitMs)
            fail("Another MEVO OV start is still preparing its files. Try again.");
        waiter.sleepMs(kLockPollMs);
    }
}

bool processGone(const std::string& digits)
{
    char* end = nullptr;
    const long pid = std::strtol(digits.c_str(), &end, 10);
    if (digits.empty() || *end != '\0' || pid <= 0)
        return false;
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes downloaded update packages left behind by terminal programs that
// have ended ("Update-<pid>-<tick>/release.zip" beside the update installer).
void removeStaleDownloads(int folder)
{
    Fd scan(dup(folder));
    if (!scan.valid())
        return;
    DIR* dir = fdopendir(scan.get());
    if (!dir)
        return;
    scan.release();
    std::vector<std::string> stale;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.rfind("Update-", 0) != 0)
            continue;
        const auto dash = name.find('-', 7);
        if (dash != std::string::npos && processGone(name.substr(7, dash - 7)))
            stale.push_back(name);
    }
    closedir(dir);
    for (const auto& name : stale) {
        Fd sub(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!sub.valid())
            continue;
        unlinkat(sub.get(), "release.zip", 0);
        unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    }
}

std::string selfPath()
{
    std::string path = platform::linkTarget("/proc/self/exe");
    if (path.empty())
        fail("Cannot identify the launcher path.");
    return path;
}

bool startsWithName(const char* entry, const char* name)
{
    const std::size_t n = std::strlen(name);
    return std::strncmp(entry, name, n) == 0 && entry[n] == '=';
}

} // namespace

uint32_t folderHash(std::string_view path)
{
    uint32_t hash = 0x811CA1ADu;
    const auto step = [&](uint32_t unit) {
        hash ^= unit;
        hash *= 0x01000193u;
    };
    // UTF-8 to UTF-16 code units; a byte that does not start a valid sequence
    // counts as one unit of its own value.
    for (std::size_t i = 0; i < path.size();) {
        const auto b = static_cast<unsigned char>(path[i]);
        std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = len > 0 && i + len <= path.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto c = static_cast<unsigned char>(path[i + k]);
            ok = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            step(b);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            step(0xD800 + (cp >> 10));
            step(0xDC00 + (cp & 0x3FF));
        } else {
            step(cp);
        }
        i += len;
    }
    return hash;
}

std::string lockName(std::string_view componentFolder)
{
    char suffix[9];
    std::snprintf(suffix, sizeof suffix, "%08lx", static_cast<unsigned long>(folderHash(componentFolder)));
    return std::string("MEVO_OV_install_") + suffix;
}

std::string componentFolder(const Options& options)
{
    return dataHomeOf(options) + "/MEVO_OV/" + options.folderName;
}

int run(const Options& options)
{
    platform::Waiter& waiter = options.waiter ? *options.waiter : platform::waiter();
    const std::string dataHome = dataHomeOf(options);
    if (!makePath(dataHome))
        fail("Cannot find the user's AppData folder.", dataHome);
    Fd home(open(dataHome.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!home.valid())
        fail("Cannot find the user's AppData folder.", dataHome);
    Fd base = directory(home.get(), "MEVO_OV");
    Fd folder = directory(base.get(), options.folderName);
    const std::string folderPath = dataHome + "/MEVO_OV/" + options.folderName;

    std::vector<Fd> held;
    {
        Fd lock = lockInstall(base.get(), lockName(folderPath), waiter);
        for (const Payload* p : {&options.payloads.program, &options.payloads.library, &options.payloads.installer})
            held.push_back(ensure(folder.get(), *p));
        removeStaleDownloads(folder.get());
    }  // the lock goes here; the program runs without it

    const std::string program = folderPath + "/" + options.payloads.program.fileName;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : options.arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const std::string launcherPath = options.launcherPath.empty() ? selfPath() : options.launcherPath;
    const std::string variables[] = {
        std::string(kLauncherPathVariable) + "=" + launcherPath,
        std::string(kLauncherPidVariable) + "=" + std::to_string(static_cast<unsigned long>(getpid())),
        std::string(kUpdateHelperVariable) + "=" + folderPath + "/" + options.payloads.installer.fileName,
    };
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e)
        if (!startsWithName(*e, kLauncherPathVariable) && !startsWithName(*e, kLauncherPidVariable) &&
            !startsWithName(*e, kUpdateHelperVariable))
            envp.push_back(*e);
    for (const auto& v : variables)
        envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);

    pid_t child = 0;
    const int rc = posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
    if (rc != 0)
        fail("Cannot start MEVO Orvane.", program + ": " + std::strerror(rc));
    int status = 0;
    for (;;) {
        if (waitpid(child, &status, 0) == child)
            break;
        if (errno != EINTR)
            fail("Cannot wait for MEVO Orvane.", std::strerror(errno));
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

} // namespace launcher
