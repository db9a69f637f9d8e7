// Exclusive creation, whole write and flush of the library's output files.
#include "extension/import/new_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix_io.h"

namespace vyt::newfile {

namespace {

namespace fs = std::filesystem;

void note(int* error, int err)
{
    if (error)
        *error = err;
}

// The name must be free before anything is written (a symbolic link of that
// name, even one that leads nowhere, takes it).
bool nameFree(const fs::path& path, int* error)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        note(error, EEXIST);
        return false;
    }
    if (errno != ENOENT) {
        note(error, errno);
        return false;
    }
    return true;
}

// A new hidden file beside `path` under a name of its own (`temp`); -1, with
// errno set, when none can be made.
int createBeside(const fs::path& path, fs::path& temp)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 pick(seed());
    std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = ".vyt-";
        for (int i = 0; i < 8; ++i)
            name += kLetters[letter(pick)];
        temp = path.parent_path() / name;
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Removes a file this write made; when it cannot be removed its path goes to
// `left`.
void removeOwn(const fs::path& file, fs::path* left)
{
    if (::unlink(file.c_str()) != 0 && errno != ENOENT && left)
        *left = file;
}

// The end of a write whose bytes went to `temp` (open as fd): flushed, closed
// and, when `complete`, given the name `path` and that name flushed to disk
// too. Anything that fails removes what the write made. `failed`: a write
// already failed (its error noted).
Result finish(int fd, const fs::path& temp, const fs::path& path, bool complete, bool failed, int* error,
              fs::path* left)
{
    bool ok = complete && !failed;
    if (ok && ::fsync(fd) != 0) {
        note(error, errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        note(error, errno);
        ok = false;
    }
    if (!ok) {
        removeOwn(temp, left);
        return complete || failed ? Result::WriteFailed : Result::Stopped;
    }
    bool tempStays = false;
    if (!platform::nameWithoutReplacing(temp.string(), path.string(), &tempStays)) {
        const int err = errno;
        note(error, err);
        removeOwn(temp, left);
        return err == EEXIST ? Result::CannotCreate : Result::WriteFailed;
    }
    if (tempStays)
        ::unlink(temp.c_str());  // a second name of the complete file; one more try
    // The new file's name on disk too, before the write counts as done.
    if (!platform::syncFolder(path.parent_path().string())) {
        note(error, errno);
        removeOwn(path, left);
        return Result::WriteFailed;
    }
    return Result::Written;
}

} // namespace

Result write(const std::filesystem::path& path, std::string_view bytes,
             const std::function<bool(std::size_t written)>& keepGoing, int* error, std::filesystem::path* left)
{
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    if (left)
        left->clear();
    fs::path temp;
    const int fd = nameFree(path, error) ? createBeside(path, temp) : -1;
    if (fd < 0) {
        if (!temp.empty())
            note(error, errno);
        return Result::CannotCreate;
    }
    std::size_t done = 0;
    bool failed = false;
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
            failed = true;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return finish(fd, temp, path, !stopped, failed, error, left);
}

Result write(const std::filesystem::path& path, const std::function<bool(const PieceSink& sink)>& produce,
             int* error, std::filesystem::path* left)
{
    if (left)
        left->clear();
    fs::path temp;
    const int fd = nameFree(path, error) ? createBeside(path, temp) : -1;
    if (fd < 0) {
        if (!temp.empty())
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
        removeOwn(temp, left);
        throw;
    }
    return finish(fd, temp, path, complete, failed, error, left);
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

std::string incompleteText(const std::string& removed, const std::string& failed, const std::filesystem::path& left)
{
    return left.empty() ? removed : failed + "; incomplete output could not be removed: " + left.string();
}

} // namespace vyt::newfile
