#include "launcher/launcher_core.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/posix_io.h"

extern char** environ;

namespace launcher {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kComponentMode = 0500;
constexpr int kLockPollMs = 50;
constexpr std::size_t kChunk = 16384;
constexpr char kUpdateFolderPrefix[] = "Update-";
constexpr char kPendingInfix[] = ".vyt-new-";

using platform::Fd;
using platform::writeAll;

[[noreturn]] void fail(const std::string& text, std::string detail = {}) { throw Failure(text, std::move(detail)); }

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

std::string realPath(const std::string& path)
{
    std::unique_ptr<char, void (*)(void*)> real(realpath(path.c_str(), nullptr), std::free);
    return real ? std::string(real.get()) : std::string();
}

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return realPath(home);
    const passwd* pw = getpwuid(geteuid());
    return pw && pw->pw_dir && pw->pw_dir[0] == '/' ? realPath(pw->pw_dir) : std::string();
}

std::string accountName(uid_t uid)
{
    const passwd* pw = getpwuid(uid);
    return pw && pw->pw_name ? std::string(pw->pw_name) : "user id " + std::to_string(uid);
}

// A group that holds the user alone: the user's private group, named after
// the user, with no other member.
bool groupIsTheUsersOwn(gid_t gid, uid_t me)
{
    const passwd* pw = getpwuid(me);
    const std::string user = pw && pw->pw_name ? pw->pw_name : "";
    if (user.empty() || pw->pw_gid != gid)
        return false;
    const group* gr = getgrgid(gid);
    if (!gr || !gr->gr_name || user != gr->gr_name)
        return false;
    for (char** m = gr->gr_mem; m && *m; ++m)
        if (user != *m)
            return false;
    return true;
}

// Whether accounts other than the user and root can add, rename or remove
// entries of the folder. The sticky bit keeps them from renaming or removing
// what is not theirs.
bool othersMayChange(const struct stat& st, uid_t me)
{
    if (st.st_mode & S_ISVTX)
        return false;
    if (st.st_mode & S_IWOTH)
        return true;
    return (st.st_mode & S_IWGRP) && !(st.st_gid == 0 && st.st_uid == 0 && me == 0) &&
           !groupIsTheUsersOwn(st.st_gid, me);
}

[[noreturn]] void foreignFolder(const std::string& path, uid_t owner)
{
    fail("The folder " + path + " belongs to another account (" + accountName(owner) +
         "). MEVO OV runs only from folders that are yours.");
}

// Refuses a data folder that another account could swap or fill: the folder
// and each one above it up to the user's home (up to the root when it lies
// outside the home) must belong to the user or to root, and others may
// write to it only under the sticky bit. Returns the checked data folder.
struct stat checkFolderChain(const std::string& real)
{
    const uid_t me = geteuid();
    const std::string home = homeFolder();
    const bool inHome = !home.empty() && (real == home || real.rfind(home + "/", 0) == 0);
    const std::string last = inHome ? home : "/";
    struct stat leaf {};
    for (std::string p = real;;) {
        struct stat st {};
        if (lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            fail("Cannot find the user's AppData folder.", p);
        if (p == real)
            leaf = st;
        if (st.st_uid != me && st.st_uid != 0)
            foreignFolder(p, st.st_uid);
        if (othersMayChange(st, me))
            fail("Other accounts can change the folder " + p +
                 ", so MEVO OV will not run from it. Take away their permission to write to it.");
        if (p == last || p == "/")
            break;
        const auto slash = p.rfind('/');
        p = slash == 0 ? "/" : p.substr(0, slash);
    }
    return leaf;
}

// Creates `name` below `parent` when missing and opens it; it must be a real
// directory (not a link) that belongs to this user. It is made private (0700).
Fd directory(int parent, const std::string& name, const std::string& path)
{
    if (mkdirat(parent, name.c_str(), kFolderMode) != 0 && errno != EEXIST)
        fail("Cannot create the program folder in AppData.", path + ": " + std::strerror(errno));
    Fd fd(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode))
        fail("The program cache folder is not a regular directory.", path);
    if (st.st_uid != geteuid())
        foreignFolder(path, st.st_uid);
    if ((st.st_mode & 07777) != kFolderMode && fchmod(fd.get(), kFolderMode) != 0)
        fail("Cannot create the program folder in AppData.", path + ": " + std::strerror(errno));
    return fd;
}

std::vector<std::string> entriesOf(int folder)
{
    std::vector<std::string> names;
    Fd scan(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* dir = scan.valid() ? fdopendir(scan.get()) : nullptr;
    if (!dir)
        return names;
    scan.release();
    while (const dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    closedir(dir);
    return names;
}

// Removes an entry of the folder, a folder with everything in it; links are
// removed, never followed. False, with errno set, when something stays.
bool removeEntry(int folder, const std::string& name)
{
    if (unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT)
        return true;
    const int unlinkError = errno;
    if (unlinkError != EISDIR && unlinkError != EPERM)
        return false;
    Fd sub(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!sub.valid()) {
        errno = errno == ENOTDIR || errno == ELOOP ? unlinkError : errno;
        return false;
    }
    for (const auto& entry : entriesOf(sub.get()))
        if (!removeEntry(sub.get(), entry))
            return false;
    return unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

bool processGone(const std::string& digits)
{
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long pid = std::strtol(digits.c_str(), nullptr, 10);
    return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool allDigits(const std::string& s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

std::string updateFolderOwner(const std::string& name)
{
    if (name.rfind(kUpdateFolderPrefix, 0) != 0)
        return {};
    const std::size_t from = sizeof kUpdateFolderPrefix - 1;
    const auto dash = name.find('-', from);
    if (dash == std::string::npos || !allDigits(name.substr(from, dash - from)) || !allDigits(name.substr(dash + 1)))
        return {};
    return name.substr(from, dash - from);
}

namespace {

// Leaves in the component folder only what belongs there: the components as
// regular files and the download folders of terminal programs that still run.
// Anything else (a settings file that would steer the program, a folder of
// plug-ins, the downloads of ended programs) is removed.
void tidy(int folder, const std::string& folderPath, const Payloads& payloads)
{
    const uid_t me = geteuid();
    for (const auto& name : entriesOf(folder)) {
        struct stat st {};
        const bool known = fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        bool keep = false;
        if (name == payloads.program.fileName || name == payloads.library.fileName ||
            name == payloads.installer.fileName) {
            keep = known && S_ISREG(st.st_mode);  // verified next
        } else if (const std::string owner = updateFolderOwner(name); !owner.empty()) {
            keep = known && S_ISDIR(st.st_mode) && st.st_uid == me && !processGone(owner);
        }
        if (!keep && !removeEntry(folder, name))
            fail("The program folder holds " + folderPath + "/" + name + ", which cannot be removed (" +
                     std::strerror(errno) + "). Remove it.",
                 folderPath + "/" + name);
    }
}

// Opens the installed component for reading and returns the descriptor when
// it is this user's regular file holding exactly the payload's bytes.
Fd verified(int folder, const Payload& p)
{
    Fd fd(openat(folder, p.fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        static_cast<std::size_t>(st.st_size) != p.size)
        return Fd();
    std::unique_ptr<unsigned char[]> chunk(new unsigned char[kChunk]);
    for (std::size_t done = 0; done < p.size;) {
        const std::size_t want = std::min(kChunk, p.size - done);
        if (!platform::readExactlyAt(fd.get(), chunk.get(), want, static_cast<off_t>(done)) ||
            std::memcmp(chunk.get(), p.data + done, want) != 0)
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
    Fd fd(openat(base, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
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

// Removes what an update installer that was ended before its swap left beside
// the launcher: "<launcher>.vyt-new-<pid>" of a process that is gone. Only the
// user's own regular files are touched; a folder the user may not write to is
// left alone.
void removeInstallerLeftovers(const std::string& launcherPath)
{
    const auto slash = launcherPath.rfind('/');
    if (slash == std::string::npos)
        return;
    const std::string folderPath = slash == 0 ? "/" : launcherPath.substr(0, slash);
    const std::string prefix = launcherPath.substr(slash + 1) + kPendingInfix;
    Fd folder(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return;
    for (const auto& name : entriesOf(folder.get())) {
        if (name.rfind(prefix, 0) != 0 || !processGone(name.substr(prefix.size())))
            continue;
        struct stat st {};
        if (fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == geteuid())
            unlinkat(folder.get(), name.c_str(), 0);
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

// The signals that ask a program to end. While the terminal program runs, the
// launcher passes each of them on to it, so that it closes as it would on its
// own (a signal the launcher was started ignoring stays ignored, and the
// program inherits that).
constexpr int kPassedOn[] = {SIGTERM, SIGINT, SIGHUP};

// The program the signals go to; 0 while none runs.
volatile sig_atomic_t g_program = 0;

void passOn(int sig)
{
    const int saved = errno;
    if (const pid_t program = g_program; program > 0)
        kill(program, sig);
    errno = saved;
}

sigset_t passedOnSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kPassedOn)
        sigaddset(&set, sig);
    return set;
}

// Holds the signals back from before the program starts until their handlers
// name it, and puts the launcher's own handling back once it has ended.
class SignalPassing {
public:
    SignalPassing()
    {
        const sigset_t set = passedOnSet();
        pthread_sigmask(SIG_BLOCK, &set, &before_);
    }
    ~SignalPassing()
    {
        const sigset_t set = passedOnSet();
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        g_program = 0;
        for (std::size_t i = 0; i < std::size(kPassedOn); ++i)
            if (installed_[i])
                sigaction(kPassedOn[i], &previous_[i], nullptr);
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    SignalPassing(const SignalPassing&) = delete;
    SignalPassing& operator=(const SignalPassing&) = delete;

    // The mask the program starts with: the launcher's own before the start.
    const sigset_t& maskBefore() const { return before_; }

    // From now on the signals go to `program`; those that came since the
    // constructor are passed on at once.
    void passTo(pid_t program)
    {
        g_program = program;
        for (std::size_t i = 0; i < std::size(kPassedOn); ++i) {
            struct sigaction current {};
            if (sigaction(kPassedOn[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
                continue;
            struct sigaction sa {};
            sa.sa_handler = passOn;
            sigemptyset(&sa.sa_mask);
            sa.sa_flags = SA_RESTART;
            installed_[i] = sigaction(kPassedOn[i], &sa, &previous_[i]) == 0;
        }
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }

    // Before the ended program is collected: no signal may go to its id,
    // which the system can give to another process once it is collected.
    void programEnded()
    {
        const sigset_t set = passedOnSet();
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        g_program = 0;
    }

private:
    sigset_t before_ {};
    struct sigaction previous_[std::size(kPassedOn)] {};
    bool installed_[std::size(kPassedOn)] {};
};

// Starts the program from its verified descriptor, with the library's
// descriptor left open for it and the signal mask the launcher had. Returns
// the child's id; throws when the program could not be started.
pid_t startProgram(int program, int library, const std::string& path, char* const argv[], char* const envp[],
                   const sigset_t& mask)
{
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        fail("Cannot start MEVO Orvane.", std::strerror(errno));
    const pid_t child = fork();
    if (child == 0) {
        int err = 0;
        if (fcntl(library, F_SETFD, 0) != 0 || pthread_sigmask(SIG_SETMASK, &mask, nullptr) != 0)
            err = errno;
        else {
            fexecve(program, argv, envp);
            err = errno;
        }
        (void)!write(report[1], &err, sizeof err);
        _exit(127);
    }
    const int forkErr = errno;
    close(report[1]);
    Fd reader(report[0]);
    if (child < 0)
        fail("Cannot start MEVO Orvane.", path + ": " + std::strerror(forkErr));
    int err = 0;
    ssize_t n = 0;
    do
        n = read(reader.get(), &err, sizeof err);
    while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof err)) {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        fail("Cannot start MEVO Orvane.", path + ": " + std::strerror(err));
    }
    return child;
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
        const platform::Utf8Char ch = platform::decodeUtf8(path, i);
        if (!ch.valid) {
            step(static_cast<unsigned char>(path[i]));
            ++i;
            continue;
        }
        if (ch.code >= 0x10000) {
            step(0xD800 + ((ch.code - 0x10000) >> 10));
            step(0xDC00 + ((ch.code - 0x10000) & 0x3FF));
        } else {
            step(ch.code);
        }
        i += ch.length;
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
    const std::string wanted = dataHomeOf(options);
    if (!makePath(wanted))
        fail("Cannot find the user's AppData folder.", wanted);
    // Every path handed on is built from the folders that were checked.
    const std::string dataHome = realPath(wanted);
    if (dataHome.empty())
        fail("Cannot find the user's AppData folder.", wanted);
    const struct stat checked = checkFolderChain(dataHome);
    Fd home(open(dataHome.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!home.valid() || fstat(home.get(), &st) != 0 || st.st_dev != checked.st_dev || st.st_ino != checked.st_ino)
        fail("Cannot find the user's AppData folder.", dataHome);
    const std::string basePath = dataHome + "/MEVO_OV";
    const std::string folderPath = basePath + "/" + options.folderName;
    Fd base = directory(home.get(), "MEVO_OV", basePath);
    Fd folder = directory(base.get(), options.folderName, folderPath);

    Fd program, library, installer;
    {
        Fd lock = lockInstall(base.get(), lockName(folderPath), waiter);
        tidy(folder.get(), folderPath, options.payloads);
        program = ensure(folder.get(), options.payloads.program);
        library = ensure(folder.get(), options.payloads.library);
        installer = ensure(folder.get(), options.payloads.installer);
    }  // the lock goes here; the program runs without it

    const std::string launcherPath = options.launcherPath.empty() ? selfPath() : options.launcherPath;
    removeInstallerLeftovers(launcherPath);

    const std::string programPath = folderPath + "/" + options.payloads.program.fileName;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(programPath.c_str()));
    for (const auto& a : options.arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const std::string variables[] = {
        std::string(kLauncherPathVariable) + "=" + launcherPath,
        std::string(kLauncherPidVariable) + "=" + std::to_string(static_cast<unsigned long>(getpid())),
        std::string(kUpdateHelperVariable) + "=" + folderPath + "/" + options.payloads.installer.fileName,
        std::string(kLibraryDescriptorVariable) + "=" + std::to_string(library.get()),
    };
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e)
        if (!startsWithName(*e, kLauncherPathVariable) && !startsWithName(*e, kLauncherPidVariable) &&
            !startsWithName(*e, kUpdateHelperVariable) && !startsWithName(*e, kLibraryDescriptorVariable))
            envp.push_back(*e);
    for (const auto& v : variables)
        envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);

    if (options.beforeStart)
        options.beforeStart();
    SignalPassing passing;
    const pid_t child =
        startProgram(program.get(), library.get(), programPath, argv.data(), envp.data(), passing.maskBefore());
    passing.passTo(child);
    // Waits for the end without collecting the program, so that a signal is
    // never passed on to an id the system has given to someone else.
    for (;;) {
        siginfo_t info {};
        if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) == 0)
            break;
        if (errno != EINTR)
            fail("Cannot wait for MEVO Orvane.", std::strerror(errno));
    }
    passing.programEnded();
    int status = 0;
    while (waitpid(child, &status, 0) != child)
        if (errno != EINTR)
            fail("Cannot wait for MEVO Orvane.", std::strerror(errno));
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

} // namespace launcher
