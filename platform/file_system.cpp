// What a folder's file system is, read from the mount table and statfs, and
// the lock on a folder.
#include "platform/file_system.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include "platform/lines.h"
#include "platform/posix_io.h"

namespace platform {

namespace {

std::string g_mountTable;  // empty: the process's own
bool g_locking = true;

// Network file systems by the names the mount table gives them.
constexpr std::string_view NetworkTypes[] = {
    "nfs",  "nfs4",   "cifs",     "smb3",     "smbfs",  "smb",    "9p",    "afs",       "ncpfs",
    "ncp",  "coda",   "ceph",     "glusterfs", "lustre", "gfs2",   "ocfs2", "orangefs",  "pvfs2",
    "gpfs", "vboxsf", "virtiofs", "davfs",    "beegfs",
};

// The network file systems and FUSE by their f_type, for a folder the mount
// table names no entry for.
struct Magic {
    int64_t value;
    const char* type;
};
constexpr Magic NetworkMagics[] = {
    {0x6969, "nfs"},          {0x517B, "smbfs"},       {0xFF534D42, "cifs"},  {0xFE534D42, "smb3"},
    {0x01021997, "9p"},       {0x5346414F, "afs"},     {0x6B414653, "afs"},   {0x73757245, "coda"},
    {0x564c, "ncpfs"},        {0x00c36400, "ceph"},    {0x01161970, "gfs2"},  {0x7461636f, "ocfs2"},
    {0x0BD00BD0, "lustre"},   {0x20030528, "orangefs"}, {0x47504653, "gpfs"}, {0x786f4256, "vboxsf"},
    {0x65735546, "fuse"},
};

// The type that the mount table `text` gives the file system of device
// major:minor; empty when it names none. Each line: ID, parent ID,
// major:minor, root, mount point, options, optional fields, "-", type,
// source, super options.
std::string typeInMountTable(std::string_view text, unsigned major, unsigned minor)
{
    const std::string want = std::to_string(major) + ":" + std::to_string(minor);
    std::string type;
    forEachLine(text, [&](std::string_view line) {
        std::size_t field = 0;
        bool separated = false;
        for (std::size_t at = 0; at < line.size();) {
            const std::size_t end = std::min(line.find(' ', at), line.size());
            const std::string_view word = line.substr(at, end - at);
            at = end + 1;
            if (word.empty())
                continue;
            ++field;
            if (field == 3 && word != want)
                return;
            if (separated) {
                type = std::string(word);  // a later mount of the device says the same
                return;
            }
            separated = field > 6 && word == "-";
        }
    });
    return type;
}

std::string mountTableText()
{
    const std::string path = g_mountTable.empty() ? "/proc/self/mountinfo" : g_mountTable;
    std::string text;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return text;
    char buf[16384];
    // A mount table of thousands of entries is a few hundred KiB.
    constexpr std::size_t Limit = std::size_t(16) << 20;
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || text.size() + std::size_t(n) > Limit)
            break;
        text.append(buf, std::size_t(n));
    }
    return text;
}

} // namespace

bool fileSystemTypeIsShared(std::string_view type)
{
    // FUSE: "fuseblk" (a block device of this computer) or "fuse.<subtype>"
    // (a file system in user space that may reach anywhere).
    if (type == "fuseblk" || type.starts_with("fuseblk."))
        return false;
    if (type == "fuse" || type.starts_with("fuse."))
        return true;
    for (std::string_view t : NetworkTypes)
        if (type == t)
            return true;
    return false;
}

FileSystemKind fileSystemOf(const std::string& folder)
{
    FileSystemKind kind;
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0)
        return kind;
    kind.type = typeInMountTable(mountTableText(), major(st.st_dev), minor(st.st_dev));
    if (kind.type.empty()) {
        struct statfs fs;
        if (::statfs(folder.c_str(), &fs) == 0) {
            for (const Magic& m : NetworkMagics)
                if (int64_t(uint32_t(fs.f_type)) == m.value)
                    kind.type = m.type;
            if (kind.type.empty()) {
                char hex[16];
                const auto r = std::to_chars(hex, hex + sizeof hex, uint32_t(fs.f_type), 16);
                kind.type = "0x" + std::string(hex, r.ptr);
            }
        }
    }
    kind.shared = fileSystemTypeIsShared(kind.type);
    return kind;
}

void setMountTableForTests(const std::string& path) { g_mountTable = path; }

FolderLock::FolderLock(const std::string& folder, int waitMs)
{
    if (!g_locking)
        return;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;  // the write itself reports what is wrong with the folder
    for (int waited = 0;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            break;
        if (waited >= waitMs) {
            error_ = "the folder " + folder + " is being written by another program";
            break;
        }
        const timespec pause{0, 5'000'000};
        ::nanosleep(&pause, nullptr);
        waited += 5;
    }
    ::close(fd);
}

FolderLock::~FolderLock()
{
    if (fd_ >= 0)
        ::close(fd_);  // and with it the lock
}

void setFolderLocking(bool on) { g_locking = on; }

} // namespace platform
