// Exclusive creation, whole write and flush of the library's output files.
#include "extension/import/new_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/posix_io.h"

namespace vyt::newfile {

namespace {

void note(int* error, int err)
{
    if (error)
        *error = err;
}

// The new file's name on disk too, before the write counts as done.
bool folderSynced(const std::filesystem::path& path, int* error)
{
    if (platform::syncFolder(path.parent_path().string()))
        return true;
    note(error, errno);
    return false;
}

} // namespace

Result write(const std::filesystem::path& path, std::string_view bytes,
             const std::function<bool(std::size_t written)>& keepGoing, int* error)
{
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        note(error, errno);
        return Result::CannotCreate;
    }
    std::size_t done = 0;
    bool ok = true;
    bool stopped = false;
    for (;;) {
        if (keepGoing && !keepGoing(done)) {
            stopped = true;
            break;
        }
        if (done == bytes.size())
            break;
        const std::size_t piece = keepGoing ? std::min(kPiece, bytes.size() - done) : bytes.size() - done;
        const ssize_t n = ::write(fd, bytes.data() + done, piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            note(error, n < 0 ? errno : ENOSPC);
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (ok && !stopped && ::fsync(fd) != 0) {
        note(error, errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        note(error, errno);
        ok = false;
    }
    if (ok && !stopped && !folderSynced(path, error))
        ok = false;
    if (!ok || stopped) {
        ::unlink(path.c_str());
        return stopped ? Result::Stopped : Result::WriteFailed;
    }
    return Result::Written;
}

Result write(const std::filesystem::path& path, const std::function<bool(const PieceSink& sink)>& produce,
             int* error)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        note(error, errno);
        return Result::CannotCreate;
    }
    bool failed = false;
    const PieceSink sink = [&](std::string_view piece) {
        while (!failed && !piece.empty()) {
            const ssize_t n = ::write(fd, piece.data(), piece.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                note(error, n < 0 ? errno : ENOSPC);
                failed = true;
            } else {
                piece.remove_prefix(static_cast<std::size_t>(n));
            }
        }
        return !failed;
    };
    bool complete = false;
    try {
        complete = produce(sink);
    } catch (...) {
        ::close(fd);
        ::unlink(path.c_str());
        throw;
    }
    bool ok = complete && !failed;
    if (ok && ::fsync(fd) != 0) {
        note(error, errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        note(error, errno);
        ok = false;
    }
    if (ok && !folderSynced(path, error))
        ok = false;
    if (!ok) {
        ::unlink(path.c_str());
        return complete || failed ? Result::WriteFailed : Result::Stopped;
    }
    return Result::Written;
}

std::string cannotCreateText(const std::filesystem::path& path, int error, const std::string& exists)
{
    if (error == EEXIST)
        return exists;
    return "Cannot create " + path.string() + ": " + platform::errnoText(error);
}

std::string writeFailedText(const std::string& text, int error)
{
    return error ? text + " (" + platform::errnoText(error) + ")" : text;
}

} // namespace vyt::newfile
