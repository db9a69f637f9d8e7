// The user's settings store that cannot be read in full is kept aside under
// a backup name and never written over (see settings_aside.h).
#include "platform/settings_aside.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix_io.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace platform {
namespace {

// A file as it stands: a held file is that file, not its name, so that a
// store that someone puts in its place (or changes) is read again.
struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

bool identityOf(const std::string& path, FileIdentity& id)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    id = {st.st_dev, st.st_ino, st.st_size,
          static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
    return true;
}

struct AsideState {
    std::mutex mutex;
    std::string mainStore;
    std::vector<std::string> notices;  // waiting to be told
    std::vector<FileIdentity> held;    // files never to be written in this run
};

AsideState& state()
{
    static AsideState s;
    return s;
}

std::atomic<bool> g_replaced{false};

// The path as a plain absolute one, for comparing names.
std::string normalPath(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return (ec ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

bool heldLocked(const AsideState& s, const std::string& path)
{
    FileIdentity id;
    return identityOf(path, id) && std::find(s.held.begin(), s.held.end(), id) != s.held.end();
}

// Moves `from` to `to` unless `to` exists; false with errno set otherwise
// (EEXIST when the name is taken).
bool moveWithoutReplacing(const std::string& from, const std::string& to)
{
    bool fromStays = false;
    if (!nameWithoutReplacing(from, to, &fromStays))
        return false;
    if (fromStays) {
        const int err = errno;
        ::unlink(to.c_str());
        errno = err;
        return false;
    }
    return true;
}

} // namespace

void setMainStoreFile(const std::string& path)
{
    AsideState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.mainStore = path.empty() ? std::string() : normalPath(path);
}

bool isMainStoreFile(const std::string& path)
{
    AsideState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return !s.mainStore.empty() && normalPath(path) == s.mainStore;
}

bool isStoreHeld(const std::string& path)
{
    AsideState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return heldLocked(s, path);
}

namespace {

// Puts the fresh store `text` in the place of the store `path` that was just
// moved aside, never over a file that has come there meanwhile: written in
// full under a temporary name first, so that nothing half-written takes the
// store's name. An empty text makes an empty store. False when it could not
// be put there.
bool putFreshStore(const std::string& path, const std::string& text, const struct stat* old)
{
    const auto mode = [&](int fd) {
        if (old)
            ::fchmod(fd, old->st_mode & 07777);
    };
    if (text.empty()) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return false;
        mode(fd);
        ::close(fd);
        return true;
    }
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    mode(fd);
    bool ok = writeAll(fd, text.data(), text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok && moveWithoutReplacing(temp, path))
        return true;
    ::unlink(temp.c_str());
    return false;
}

} // namespace

bool keepStoreAside(const std::string& path, const std::string& why, const std::string* fresh)
{
    AsideState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (heldLocked(s, path))
        return fresh != nullptr;
    struct stat old {};
    const bool regular = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    std::string kept, failure;
    for (int n = 0; n <= 99 && kept.empty() && failure.empty(); ++n) {
        const std::string name = backupNameOf(path, n);
        if (moveWithoutReplacing(path, name))
            kept = name;
        else if (errno != EEXIST)
            failure = name + ": " + std::strerror(errno);
    }
    if (kept.empty() && failure.empty())
        failure = "the backup names up to " + backupNameOf(path, 99) + " are all taken";
    const std::string head = "The settings in " + path + " could not be read in full (" + why + ")";
    const std::string readUsed = "the settings that could be read from it are used, the others have their defaults.";
    const std::string defaultsUsed = "the default settings are used.";
    if (kept.empty()) {
        FileIdentity id;
        if (identityOf(path, id))
            s.held.push_back(id);
        s.notices.push_back(head + ", and the file could not be kept aside (" + failure +
                            ").\rIt is left as it was; " + (fresh ? readUsed : defaultsUsed));
        trace("settings store held: " + path + ": " + why + "; " + failure);
        g_replaced = true;
        return fresh != nullptr;
    }
    // A fresh store in its place, holding what could be read: the program
    // goes on with those settings and the defaults of the others, and the
    // store's key exists as it did.
    const bool freshPut = fresh && putFreshStore(path, *fresh, regular ? &old : nullptr);
    if (!freshPut)
        putFreshStore(path, {}, regular ? &old : nullptr);
    s.notices.push_back(head + ".\rThe file was kept as " + kept + "; " + (freshPut ? readUsed : defaultsUsed));
    trace("settings store kept aside: " + path + " as " + kept + ": " + why);
    g_replaced = true;
    return freshPut;
}

void keepStoreAsideWhenUnreadable()
{
    std::string path;
    {
        AsideState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.mainStore.empty() || heldLocked(s, s.mainStore))
            return;
        path = s.mainStore;
    }
    int err = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        err = errno == ENOENT || errno == ENOTDIR ? 0 : errno;
    } else {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
            err = EISDIR;
        ::close(fd);
    }
    if (err != 0)
        keepStoreAside(path, std::strerror(err), nullptr);
}

bool takeStoreReplaced() { return g_replaced.exchange(false); }

void tellStoreKeptAside()
{
    std::vector<std::string> notices;
    {
        AsideState& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        notices.swap(s.notices);
    }
    for (const std::string& text : notices)
        tellOnWindowsThread(text, Icon::Warning);
}

void tellOnWindowsThread(const std::string& text, Icon icon)
{
    const auto show = [text, icon] {
        try {
            prompt().ask({text, {}, icon, Buttons::Ok});
        } catch (const std::exception& e) {
            trace(std::string("settings message not shown: ") + e.what());
        }
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
    else
        show();
}

} // namespace platform
