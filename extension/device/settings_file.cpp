/*
 * Writes bytes to a file with POSIX calls so the write can be proved. It opens the file without
 * following links, takes an exclusive non-blocking flock and writes in a loop until every byte is
 * out. It then fsyncs, hints the cached pages away and checks the close. Descriptor closes the
 * file on every early return. settingsWrite turns the three-way result into exceptions, and
 * dropCachedPages gives the same cache hint before a read-back.
 */
#include "extension/device/settings_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace vytsettings {

namespace {

// Closes the descriptor unless released; close failures are the caller's.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Hands the descriptor over so the caller can check close's result; the destructor then skips
    // its own close.
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
};

} // namespace

WriteResult writeThrough(const std::filesystem::path& path, std::string_view bytes, Disposition disposition)
{
    // CreateNew fails when the file exists because of O_EXCL; TruncateExisting lacks O_CREAT, so a
    // missing file fails to open.
    const int how = disposition == Disposition::CreateNew ? O_CREAT | O_EXCL : O_TRUNC;
    Descriptor file;
    file.fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | how, 0666);
    if (file.fd < 0)
        return WriteResult::NotOpened;
    // No other writer while this one writes.
    if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0)
        return WriteResult::NotOpened;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried. A zero-byte write counts as failure so the loop cannot
        // spin forever.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return WriteResult::NotWritten;
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(file.fd) != 0)
        return WriteResult::NotWritten;
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_DONTNEED);
    if (::close(file.release()) != 0)
        return WriteResult::NotWritten;
    return WriteResult::Written;
}

void settingsWrite(const std::filesystem::path& path, std::string_view bytes, Disposition disposition)
{
    switch (writeThrough(path, bytes, disposition)) {
    case WriteResult::Written: return;
    case WriteResult::NotOpened: throw std::runtime_error("Cannot write " + path.string());
    case WriteResult::NotWritten: throw std::runtime_error("Writing or flushing failed: " + path.string());
    }
}

void dropCachedPages(const std::filesystem::path& path)
{
    Descriptor file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (file.fd >= 0)
        ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_DONTNEED);
}

} // namespace vytsettings
