#include "terminal/data/safe_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix_io.h"
#include "platform/process.h"
#include "platform/prompt.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "terminal/data/listed_folders.h"

namespace kvdata {

namespace {

TFileSteps* g_steps = nullptr;

} // namespace

// ---- steps ------------------------------------------------------------------

void SetFileSteps(TFileSteps* steps) { g_steps = steps; }

bool FileStep(const char* what, const std::string& path)
{
    if (!g_steps)
        return true;
    if (!g_steps->Stopped && g_steps->Before && !g_steps->Before(std::string(what) + " " + path))
        g_steps->Stopped = true;
    return !g_steps->Stopped;
}

bool SyncStep(int fd, const std::string& path)
{
    if (!FileStep("sync", path))
        return false;
    if (g_steps && !g_steps->Sync)
        return true;
    return ::fsync(fd) == 0 || errno == EINVAL;
}

bool SyncFolder(const std::string& folder, std::string* why)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (why)
            *why = "cannot open the folder " + folder + ": " + ErrnoText(errno);
        return false;
    }
    const bool ok = SyncStep(fd, folder + "/");
    const int err = errno;
    ::close(fd);
    if (!ok && why)
        *why = "cannot sync the folder " + folder + (g_steps && g_steps->Stopped ? std::string() : ": " + ErrnoText(err));
    return ok;
}

std::string ErrnoText(int err) { return platform::errnoText(err); }

bool FileExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FindFileCaseless(const std::string& path)
{
    if (FileExists(path))
        return path;
    const std::string name = platform::fileNameOf(path);
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return {};
    if (const std::optional<std::vector<std::string>> listed = ListedCaselessNames(path)) {
        for (const std::string& candidate : *listed)
            if (FileExists(candidate))
                return candidate;
        return {};
    }
    const std::string folder = platform::folderOfFile(path);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return {};
    std::string found;
    while (dirent* e = ::readdir(dir)) {
        const std::string candidate = e->d_name;
        // The base must match exactly; only the extension's letters may differ.
        if (candidate.size() == name.size() && candidate.compare(0, dot + 1, name, 0, dot + 1) == 0
            && platform::equalIgnoringCase(std::string_view(candidate).substr(dot + 1),
                                           std::string_view(name).substr(dot + 1))) {
            const std::string full = path.substr(0, path.size() - name.size()) + candidate;
            if (FileExists(full)) {
                found = full;
                break;
            }
        }
    }
    ::closedir(dir);
    return found;
}

bool MayReplaceFileCaseless(const std::string& path)
{
    return FindFileCaseless(path).empty() || platform::askReplace(path);
}

bool ReadWholeFile(const std::string& path, std::string& out, std::size_t limit, std::string* why)
{
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (why)
            *why = ErrnoText(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (why)
            *why = "not a regular file";
        ::close(fd);
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > limit) {
        if (why)
            *why = "the file is larger than " + std::to_string(limit) + " bytes";
        ::close(fd);
        return false;
    }
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (why)
                *why = ErrnoText(errno);
            ::close(fd);
            out.clear();
            return false;
        }
        if (n == 0)
            break;  // shrank while reading: take what is there
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    ::close(fd);
    return true;
}

FileReader::FileReader(const std::string& path)
{
    if (path.empty())
        return;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
        size_ = static_cast<uint64_t>(st.st_size);
    } else if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

FileReader::~FileReader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::size_t FileReader::readAt(uint64_t offset, void* buf, std::size_t n) const
{
    std::size_t got = 0;
    while (fd_ >= 0 && got < n) {
        const ssize_t r = ::pread(fd_, static_cast<char*>(buf) + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

SafeFile::SafeFile(std::string target) : target_(std::move(target)) {}

SafeFile::~SafeFile()
{
    if (!committed_)
        discard();
}

void SafeFile::fail(const std::string& what, int err)
{
    if (error_.empty())
        error_ = what + (err && !(g_steps && g_steps->Stopped) ? ": " + ErrnoText(err) : std::string());
}

bool SafeFile::open()
{
    // A short name of its own: the target's name may be as long as the file
    // system allows.
    std::string templ = platform::folderOfFile(target_) + "/.kv500-XXXXXX";
    if (!FileStep("create", templ)) {
        fail("cannot create a file in " + platform::folderOfFile(target_), 0);
        return false;
    }
    const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0) {
        fail("cannot create a file in " + platform::folderOfFile(target_), errno);
        return false;
    }
    // mkostemp makes the file readable by the owner only. Permissions asked
    // for explicitly win; otherwise a file that replaces another keeps that
    // one's permissions (whatever the letter case of its extension), and a
    // new one gets the usual mode.
    struct stat st;
    const std::string existing = explicitMode_ ? std::string() : FindFileCaseless(target_);
    const mode_t mode = explicitMode_ ? static_cast<mode_t>(mode_) & ~platform::fileCreationMask()
                        : !existing.empty() && ::stat(existing.c_str(), &st) == 0
                            ? st.st_mode & 0777
                            : 0666 & ~platform::fileCreationMask();
    // A file system without file modes (FAT on a USB stick) refuses;
    // the file then has the mode the file system gives every file.
    if (::fchmod(fd, mode) != 0 && !platform::noFileModes(errno)) {
        fail("cannot set the permissions of a file in " + platform::folderOfFile(target_), errno);
        ::close(fd);
        ::unlink(templ.c_str());
        return false;
    }
    // Held until the file takes its name or goes: a writer clearing away the
    // work files of killed writers leaves it be.
    holdFd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (holdFd_ >= 0)
        ::flock(holdFd_, LOCK_SH | LOCK_NB);
    temp_ = templ;
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        fail("cannot write " + temp_, errno);
        ::close(fd);
        return false;
    }
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 18);
    return true;
}

bool SafeFile::write(const void* data, std::size_t n)
{
    if (!file_ || failed())
        return false;
    if (n && std::fwrite(data, 1, n, file_) != n) {
        fail("cannot write " + target_, errno);
        return false;
    }
    return true;
}

bool SafeFile::finish()
{
    if (!file_)
        return false;
    bool ok = !failed();
    if (std::fflush(file_) != 0) {
        fail("cannot write " + target_, errno);
        ok = false;
    }
    if (ok && !SyncStep(::fileno(file_), temp_)) {
        fail("cannot write " + target_, errno);
        ok = false;
    }
    if (std::fclose(file_) != 0 && ok) {
        fail("cannot write " + target_, errno);
        ok = false;
    }
    file_ = nullptr;
    finished_ = ok;
    return ok;
}

namespace {

// A backup name of `name` that no file has (empty when all are taken): where a
// file that is replaced without a backup waits until its successor is safe.
std::string freeBackupName(const std::string& name)
{
    for (int n = 0; n <= 99; ++n) {
        std::string candidate = platform::backupNameOf(name, n);
        struct stat st;
        if (::lstat(candidate.c_str(), &st) != 0 && errno == ENOENT)
            return candidate;
    }
    return {};
}

} // namespace

bool SafeFile::commit(const std::string& existing)
{
    if (!finished_ || failed())
        return false;
    // A file replaced without a backup is kept under a free backup name until
    // the new one is on disk, so that a folder that cannot be synced gets it
    // back; then that name goes.
    const bool keepOnly = existing.empty() && FileExists(target_);
    const std::string old = keepOnly ? target_ : existing;
    std::string backup;
    bool linked = false;
    if (!old.empty() && FileExists(old))
        backup = keepOnly ? freeBackupName(old) : BackupFileName(old);
    if (!backup.empty()) {
        // The old file keeps its name until the new one takes it: a hard link
        // gives it the backup name first, so there is always a current file.
        if (!FileStep(old == target_ ? "link" : "rename", old)) {
            fail("cannot move " + old + " to " + backup, 0);
            return false;
        }
        linked = old == target_ && ::link(old.c_str(), backup.c_str()) == 0;
        if (!linked && ::rename(old.c_str(), backup.c_str()) != 0) {
            fail("cannot move " + old + " to " + backup, errno);
            return false;
        }
    }
    if (!FileStep("rename", temp_) || ::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int err = errno;
        // The old file stays the current one: its backup name goes again.
        if (linked && FileStep("remove", backup))
            ::unlink(backup.c_str());
        else if (!linked && !backup.empty() && FileStep("rename", backup))
            ::rename(backup.c_str(), old.c_str());
        fail("cannot rename " + temp_ + " to " + target_, err);
        return false;
    }
    committed_ = true;
    temp_.clear();
    unhold();
    if (!backup.empty() && !keepOnly)
        NoteListedFile(backup);
    NoteListedFile(target_);
    replaced_ = backup.empty() ? std::string() : old;
    backup_ = backup;
    // On disk before the write is done; when the folder cannot be synced the
    // earlier file takes its name back.
    std::string why;
    if (!SyncFolder(platform::folderOfFile(target_), &why)) {
        revert();
        error_ = why;
        return false;
    }
    if (keepOnly && !backup_.empty()) {
        if (FileStep("remove", backup_))
            ::unlink(backup_.c_str());
        backup_.clear();
        replaced_.clear();
    }
    return true;
}

bool SafeFile::revert()
{
    if (!committed_)
        return true;
    committed_ = false;
    if (backup_.empty()) {
        if (!FileStep("remove", target_) || (::unlink(target_.c_str()) != 0 && errno != ENOENT)) {
            fail("cannot remove " + target_, errno);
            return false;
        }
        return true;
    }
    // The old file's name may differ from the target in the case of its
    // extension; then the new file is removed first.
    if (replaced_ != target_ && FileStep("remove", target_))
        ::unlink(target_.c_str());
    if (!FileStep("rename", backup_) || ::rename(backup_.c_str(), replaced_.c_str()) != 0) {
        fail("cannot move " + backup_ + " back to " + replaced_, errno);
        return false;
    }
    backup_.clear();
    replaced_.clear();
    return true;
}

void SafeFile::discard()
{
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        if (FileStep("remove", temp_))
            ::unlink(temp_.c_str());
        temp_.clear();
    }
    unhold();
}

void SafeFile::release()
{
    committed_ = true;
    temp_.clear();
    unhold();
}

void SafeFile::unhold()
{
    if (holdFd_ >= 0)
        ::close(holdFd_);
    holdFd_ = -1;
}

bool WriteFileSafely(const std::string& target, const void* data, std::size_t size, std::string* why)
{
    SafeFile f(target);
    const bool ok = f.open() && f.write(data, size) && f.finish() && f.commit();
    if (!ok && why)
        *why = f.error();
    return ok;
}

// ---- names ----------------------------------------------------------------

std::string BackupFileName(const std::string& Name)
{
    std::string chosen = platform::backupNameOf(Name, 0);
    for (int n = 1; n <= 99 && FileExists(chosen); ++n)
        chosen = platform::backupNameOf(Name, n);
    if (FileExists(chosen) && FileStep("remove", chosen))
        ::unlink(chosen.c_str());
    return chosen;
}

} // namespace kvdata
