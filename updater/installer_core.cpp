#include "updater/installer_core.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

#include "platform/clock.h"
#include "platform/lines.h"
#include "platform/posix_io.h"
#include "platform/process.h"
#include "platform/sha256.h"
#include "platform/text.h"

namespace updater {

namespace {

constexpr char kProgramFile[] = "MEVO_OV_Runtime";

using platform::Fd;
using platform::folderOf;
using platform::linkTarget;
using platform::writeAll;

[[noreturn]] void fail(const std::string& text, bool replaced = false) { throw Failure(text, replaced); }
void need(bool condition, const char* text)
{
    if (!condition)
        fail(text);
}

// The status text of a process (/proc/<pid>/status); empty when it is gone.
std::string statusOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

long parentOf(pid_t pid)
{
    const std::optional<std::string> parent = statusField(statusOf(pid), "PPid:");
    return parent ? std::strtol(parent->c_str(), nullptr, 10) : -1;
}

// Process handles go through the system calls themselves: the C library's
// header for them lacks C linkage on some releases, so the wrappers would not link.
int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0u)); }
int pidfdSignal(int pidfd, int signal) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0u)); }

// A process handle that cannot come to mean another process; -1 when the id
// is out of range or names no process.
int openProcess(unsigned long id)
{
    if (id == 0 || id > 0x7FFFFFFFul)
        return -1;
    return pidfdOpen(static_cast<pid_t>(id));
}

bool alive(int pidfd) { return pidfdSignal(pidfd, 0) == 0; }

bool ended(int pidfd)
{
    pollfd p{pidfd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

std::string hashBytes(std::string_view bytes)
{
    const platform::Sha256Result r = platform::sha256(bytes);
    if (r.status == platform::Sha256Result::NoDigest)
        fail("Cannot prepare SHA256");
    if (!r.ok())
        fail("Cannot verify SHA256");
    return r.hex;
}

// The first `size` bytes of the file.
bool readAll(int fd, std::string& out, std::size_t size)
{
    out.assign(size, '\0');
    return platform::readExactlyAt(fd, out.data(), size, 0);
}

// The hash of the launcher file as it is now, compared with the one the
// download computed; with `header`, its first bytes are read too.
bool launcherUnchanged(const std::string& path, const std::string& expected, std::string* header = nullptr)
{
    Fd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || hashFile(fd.get()) != expected)
        return false;
    return !header || readAll(fd.get(), *header, std::min<std::size_t>(64, static_cast<std::size_t>(st.st_size)));
}

// The account of a user id, by name where it has one.
std::string accountName(uid_t uid)
{
    const passwd* pw = getpwuid(uid);
    return pw && pw->pw_name ? std::string(pw->pw_name) : "user id " + std::to_string(uid);
}

// The real and the effective user id of a process; -1 each when unknown.
std::pair<long, long> userIdsOf(pid_t pid)
{
    const std::optional<std::string> ids = statusField(statusOf(pid), "Uid:");
    if (!ids)
        return {-1, -1};
    char* end = nullptr;
    const long real = std::strtol(ids->c_str(), &end, 10);
    const long effective = std::strtol(end, nullptr, 10);
    return {real, effective};
}

// Whether the new program runs where the running launcher runs: the same
// word size, byte order, object type and processor as the launcher file.
bool sameKindOfProgram(std::string_view program, std::string_view launcher)
{
    constexpr std::size_t kClass = 4, kByteOrder = 5, kType = 16, kMachine = 18;
    if (program.size() < 20 || launcher.size() < 20 || launcher.substr(0, 4) != program.substr(0, 4))
        return false;
    return program[kClass] == launcher[kClass] && program[kByteOrder] == launcher[kByteOrder] &&
           program.substr(kType, 2) == launcher.substr(kType, 2) &&
           program.substr(kMachine, 2) == launcher.substr(kMachine, 2);
}

uint32_t tickCount()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Makes a rename in the folder of `path` durable.
void syncFolderOf(const std::string& path)
{
    if (Fd dir(open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir.valid())
        fsync(dir.get());
}

// Starts the launcher without arguments from its own folder; 0 or the error
// number of the failed start.
int startLauncher(const std::string& path)
{
    const std::string folder = folderOf(path);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    return platform::spawnDetached(path, argv, folder.empty() ? "/" : folder.c_str());
}

// Cleans up whatever the run leaves behind: the new file until it has been
// swapped in, and the downloaded package, which is of no further use whatever
// the outcome (a new attempt downloads it again).
struct Leftovers {
    std::string pending;
    std::string package;
    ~Leftovers()
    {
        if (!pending.empty())
            unlink(pending.c_str());
        if (!package.empty()) {
            unlink(package.c_str());
            rmdir(folderOf(package).c_str());
        }
    }
};

} // namespace

std::optional<std::string> statusField(std::string_view status, std::string_view key)
{
    std::optional<std::string> value;
    platform::forEachLine(status, [&](std::string_view line) {
        if (line.substr(0, key.size()) != key)
            return true;
        value.emplace(line.substr(key.size()));
        return false;
    });
    return value;
}

std::string hashFile(int fd)
{
    const platform::Sha256Result r = platform::sha256OfFile(fd, 32768);
    if (r.status == platform::Sha256Result::NoDigest)
        fail("Cannot prepare SHA256");
    if (!r.ok())
        fail("Cannot verify SHA256");
    return r.hex;
}

void install(const Options& options)
{
    const auto& args = options.arguments;
    need(args.size() == kArgumentCount, "Invalid update installation arguments");
    platform::Waiter& waiter = options.waiter ? *options.waiter : platform::waiter();
    const std::string self = options.selfPath.empty() ? linkTarget("/proc/self/exe") : options.selfPath;

    Leftovers leftovers;
    // Only a package this installer's own download saved is removed.
    const std::string& zipPath = args[kZipPath];
    const std::string downloads = folderOf(self) + "/Update-";
    if (!self.empty() && zipPath.rfind(downloads, 0) == 0 && folderOf(folderOf(zipPath)) == folderOf(self) &&
        zipPath.substr(zipPath.rfind('/')) == "/release.zip")
        leftovers.package = zipPath;

    // Numbers: leading digits; a value that is no number ends the run with the
    // conversion's own text.
    const unsigned long launcherId = std::stoul(args[kLauncherId]);
    const unsigned long programId = std::stoul(args[kProgramId]);
    (void)std::stoull(args[kWindow]);

    const std::string& exe = args[kExePath];
    need(exe.size() > 1 && exe.front() == '/' && exe.back() != '/', "The existing EXE path is invalid");
    need(args[kProgramName].find_first_of("\\/:") == std::string::npos, "Invalid ZIP program name");

    // The launcher and the terminal program, held so that their ids cannot be
    // reused under us.
    Fd launcher(openProcess(launcherId));
    Fd program(openProcess(programId));
    need(launcher.valid() && program.valid(), "The running program could not be identified");
    const std::string image = linkTarget("/proc/" + std::to_string(launcherId) + "/exe");
    need(!image.empty() && alive(launcher.get()), "Cannot identify the running program");
    need(image == exe, "The target is not the running launcher");
    // The close request goes to the terminal program this launcher started
    // from the installer's own folder, and to no other process.
    const std::string programImage = linkTarget("/proc/" + std::to_string(programId) + "/exe");
    need(!self.empty() && programImage == folderOf(self) + "/" + kProgramFile &&
             parentOf(static_cast<pid_t>(programId)) == static_cast<long>(launcherId) && alive(program.get()),
         "The main program window changed");

    struct stat exeStat {};
    need(lstat(exe.c_str(), &exeStat) == 0 && S_ISREG(exeStat.st_mode), "The existing EXE is not a regular file");
    // The launcher is replaced and started again by its own account only, so
    // the new launcher keeps its owner and never runs with other rights.
    if (exeStat.st_uid != geteuid())
        fail("The existing EXE belongs to another account (" + accountName(exeStat.st_uid) +
             "). Run the update as that account; the current program was not changed.");
    const auto [realId, effectiveId] = userIdsOf(static_cast<pid_t>(launcherId));
    need(realId >= 0 && effectiveId >= 0, "Cannot identify the running program");
    if (realId != static_cast<long>(geteuid()) || effectiveId != static_cast<long>(geteuid()))
        fail("MEVO OV runs as another account (" + accountName(static_cast<uid_t>(realId)) +
             "). Run the update as that account; the current program was not changed.");
    std::string launcherHeader;
    need(launcherUnchanged(exe, args[kExeChecksum], &launcherHeader),
         "The existing program changed; start the update again");

    std::string package;
    {
        // Opened without waiting for a writer: only a regular file will do.
        Fd zip(open(zipPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        need(zip.valid() && fstat(zip.get(), &st) == 0 && S_ISREG(st.st_mode), "Cannot open the downloaded ZIP");
        need(st.st_size >= 1 && static_cast<uint64_t>(st.st_size) <= kSizeCap, "Invalid ZIP size");
        need(readAll(zip.get(), package, static_cast<std::size_t>(st.st_size)), "Cannot read ZIP");
    }
    need(hashBytes(package) == args[kZipChecksum],
         "The ZIP checksum does not match. The current program was not changed.");
    std::string newProgram = extractProgram(package, args[kProgramName]);
    package = std::string();
    need(newProgram.size() > 64 && newProgram.compare(0, 4, "\x7F" "ELF") == 0, "The update is not a Linux program");
    need(sameKindOfProgram(newProgram, launcherHeader),
         "The update is a program for another kind of computer. The current program was not changed.");

    // The new launcher beside the old one, so the swap stays on one file system.
    const std::string newFile = exe + ".vyt-new-" + std::to_string(getpid());
    {
        const mode_t mode = exeStat.st_mode & 0777;
        Fd out(open(newFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.valid()) {
            if (errno == EACCES || errno == EPERM || errno == EROFS)
                fail("The folder of the existing EXE does not allow replacing the program (" + folderOf(exe) +
                     "). The current program was not changed.");
            fail("Cannot prepare the update beside the existing EXE");
        }
        leftovers.pending = newFile;
        need(writeAll(out.get(), newProgram.data(), newProgram.size()) && fchmod(out.get(), mode) == 0 &&
                 fsync(out.get()) == 0 && ::close(out.release()) == 0,
             "Cannot write the complete update");
    }
    // What is relied on from here is what was read back from the disk.
    {
        Fd in(open(newFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        std::string written;
        need(in.valid() && readAll(in.get(), written, newProgram.size()) && written == newProgram,
             "Cannot write the complete update");
        newProgram = std::move(written);
    }
    need(programVersion(newProgram) == args[kVersion], "ZIP program version does not match the update manifest");

    need(pidfdSignal(program.get(), SIGTERM) == 0, "Cannot ask the program to close");
    const int64_t start = waiter.nowMs();
    while (!(ended(program.get()) && ended(launcher.get()))) {
        if (waiter.nowMs() - start >= kCloseWaitMs)
            fail("The program is still open. The update was cancelled; close any save dialog before trying again.");
        waiter.sleepMs(100);
    }

    need(launcherUnchanged(exe, args[kExeChecksum]), "The existing EXE changed before installation");
    const std::string backup = exe + ".previous-" + std::to_string(tickCount()) + ".bak";
    struct stat st {};
    need(lstat(backup.c_str(), &st) != 0 && errno == ENOENT, "Backup name already exists");

    // The old file stays under the backup name (a second link to it); the new
    // one takes its place in one step.
    if (link(exe.c_str(), backup.c_str()) != 0 || rename(newFile.c_str(), exe.c_str()) != 0)
        fail("Could not replace the EXE (system error " + std::to_string(errno) + ": " + std::strerror(errno) +
             "). The earlier file or its .previous backup is still available.");
    leftovers.pending.clear();
    syncFolderOf(exe);

    // A launcher that cannot start gives its place back to the old one, which
    // is started instead, so the user is left with a working program.
    const int startError = startLauncher(exe);
    if (startError == 0)
        return;
    const std::string why = std::strerror(startError);
    if (rename(backup.c_str(), exe.c_str()) != 0)
        fail("The new program could not be started (" + why + "), and the earlier program could not be put back (" +
                 std::strerror(errno) + "). It is kept as " + backup + ".",
             true);
    syncFolderOf(exe);
    fail("The new program could not be started (" + why + "). The earlier program was put back" +
         (startLauncher(exe) == 0 ? " and started again." : "; start MEVO OV again using your usual shortcut."));
}

} // namespace updater
