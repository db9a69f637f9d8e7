#pragma once
// File descriptor handling shared by the launcher, the update installer,
// the update download and the extension library's new files: an owning
// descriptor, a complete write, an exact read at an offset, the target of a
// symbolic link, a folder's sync, a new name that never replaces a file and
// an error number's text. Qt-free and header-only.
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

namespace platform {

// Owns one descriptor and closes it when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept
    {
        if (this != &o) {
            reset();
            fd_ = o.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release()
    {
        const int f = fd_;
        fd_ = -1;
        return f;
    }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Writes all `size` bytes, going on after interruptions; false on any error.
inline bool writeAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads exactly `size` bytes at `offset`, going on after interruptions;
// false on an error or when the file ends first.
inline bool readExactlyAt(int fd, void* data, std::size_t size, off_t offset)
{
    auto* bytes = static_cast<char*>(data);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pread(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The target of the symbolic link; "" when it cannot be read or is longer
// than 32 KiB.
inline std::string linkTarget(const std::string& link)
{
    std::string buf(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
        if (n <= 0)
            return {};
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            return buf;
        }
        if (buf.size() >= 32768)
            return {};
        buf.resize(buf.size() * 2);
    }
}

// Flushes the entries of `folder` (a file created, renamed or removed in it)
// to the disk, so that the change outlives a power cut; false, with errno
// set, when the folder cannot be opened or synced. A file system that cannot
// sync a folder at all (EINVAL) counts as synced.
inline bool syncFolder(const std::string& folder)
{
    Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return false;
    const bool synced = ::fsync(fd.get()) == 0 || errno == EINVAL;
    const int err = errno;
    fd.reset();
    errno = err;  // the sync's error number, not the close's
    return synced;
}

// What link(2) answers where the file system has no hard links (FAT and
// exFAT on a USB stick, some network shares and FUSE file systems), or the
// file cannot take one more: the caller then gives the name by a rename.
inline bool noHardLinks(int err)
{
    return err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EMLINK || err == EXDEV;
}

// Gives the file `from` the name `to` unless a file of that name exists
// (false, errno EEXIST): by a rename that never replaces; where the file
// system has none (EINVAL, ENOSYS), by a hard link, after which the name
// `from` goes; where it has neither (a share in user space), by a plain
// rename once no file of that name is found. False, with errno set, when
// `to` does not name the file. *fromStays, when given, tells that `to` names
// it but `from` still does too (the hard link was made, the old name could
// not be removed: errno holds why).
inline bool nameWithoutReplacing(const std::string& from, const std::string& to, bool* fromStays = nullptr)
{
    if (fromStays)
        *fromStays = false;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A hard link never replaces a name.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (!noHardLinks(errno))
            return false;
        struct stat st;
        if (::lstat(to.c_str(), &st) == 0) {
            errno = EEXIST;
            return false;
        }
        if (errno != ENOENT)
            return false;
        return ::rename(from.c_str(), to.c_str()) == 0;
    }
    if (::unlink(from.c_str()) != 0 && fromStays)
        *fromStays = true;
    return true;
}

// What fchmod(2) answers where the file system keeps no file modes (FAT on a
// USB stick): the file then has the mode the file system gives every file.
inline bool noFileModes(int err) { return err == EPERM || err == ENOSYS || err == EOPNOTSUPP; }

// The system's text of an error number ("Read-only file system").
inline std::string errnoText(int err)
{
    char buf[256];
    const char* s = ::strerror_r(err, buf, sizeof buf);
    return s ? s : "error " + std::to_string(err);
}

} // namespace platform
