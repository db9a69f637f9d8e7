// The steps of a set's commit in its folder, and its record as a file.
#include "terminal/data/commit_steps.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/posix_io.h"
#include "platform/text.h"
#include "terminal/data/listed_folders.h"
#include "terminal/data/safe_file.h"

namespace kvdata {

namespace {

constexpr std::size_t RecordLimit = 1 << 20;

// The pauses before a read of the record that failed is tried again: a
// share whose connection drops for a moment, or an I/O error that passes,
// is read again within about two seconds.
constexpr int ReadAgainAfterMs[] = {100, 300, 600, 1000};

void pauseMs(int ms)
{
    timespec left{ms / 1000, long(ms % 1000) * 1'000'000};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

bool present(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
           && sa.st_ino == sb.st_ino;
}

// Whether two names hold files of the same bytes.
bool sameBytes(const std::string& a, const std::string& b)
{
    const TFileContent first = FileContentOf(a);
    return first.Present && first == FileContentOf(b);
}

bool isFile(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Opens the record only as a regular file of the folder: a link is not
// followed and a pipe not waited on. -1, with *why and *err, for anything
// else.
int openRecord(const std::string& path, int flags, std::string* why, int* err = nullptr)
{
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (err)
            *err = errno;
        *why = errno == ELOOP ? "it is a link to another file" : ErrnoText(errno);
        return -1;
    }
    struct stat st;
    const bool statted = ::fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        if (err)
            *err = statted ? EINVAL : errno;
        *why = !statted ? ErrnoText(errno) : S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a file";
        ::close(fd);
        return -1;
    }
    return fd;
}

// Appends `tail` to the record and syncs it; -1 when the record cannot be
// opened (errno), 0 when the write fails, 1 when done. With `size` (not -1)
// the record must hold that many bytes first.
int appendToRecord(const std::string& path, const std::string& tail, long long size)
{
    std::string why;
    int err = 0;
    const int fd = openRecord(path, O_WRONLY | O_APPEND, &why, &err);
    if (fd < 0) {
        errno = err;
        return -1;
    }
    struct stat st;
    if (size >= 0 && (::fstat(fd, &st) != 0 || st.st_size != size)) {
        ::close(fd);
        errno = EAGAIN;
        return -1;
    }
    const bool ok = platform::writeAll(fd, tail.data(), tail.size()) && SyncStep(fd, path);
    ::close(fd);
    return ok ? 1 : 0;
}

} // namespace

// ---- the steps -------------------------------------------------------------------

void CommitSteps::holdTo(const std::string& record, const std::string& bytes)
{
    record_ = record;
    bytes_ = bytes;
    lost_ = false;
    unread_ = false;
    unreadWhy_.clear();
}

bool CommitSteps::ours()
{
    if (lost_ || unread_)
        return false;
    if (record_.empty())
        return true;
    // A read that fails is no sign of another computer: the folder may not
    // be readable for a moment. Only a record that reads otherwise, or is
    // gone or replaced, was acted on elsewhere.
    std::string bytes, why;
    int err = 0;
    const bool read = ReadCommitRecordSteadily(record_, bytes, &why, &err);
    if (read && bytes == bytes_)
        return true;
    if (!read && !RecordGoneOrReplaced(err)) {
        unread_ = true;
        unreadWhy_ = why;
        if (error_.empty())
            error_ = "cannot read the commit record " + record_ + ": " + why;
        return false;
    }
    lost_ = true;
    if (error_.empty())
        error_ = "the commit record " + record_ + " was carried out or replaced by another computer or program";
    return false;
}

bool CommitSteps::forward(bool ownPass)
{
    for (std::size_t k = 0; k < changes.size(); ++k) {
        const TCommitChange& c = changes[k];
        failed_ = k;
        if (c.Temp.empty()) {
            if (present(path(c.Existing)) && !rename(c.Existing, c.Backup))
                return false;
            continue;
        }
        if (!present(path(c.Temp))) {
            if (ownPass)
                return ours() && failStep("the new file " + path(c.Temp) + " for " + path(c.Target)
                                              + " was removed by another program",
                                          0);
            continue;  // already in place
        }
        // The file it replaces keeps its name until the new one takes it:
        // a hard link gives it the other name first (where the file
        // system has none, it moves there). One of another name (the
        // letter case of its extension) moves there.
        if (c.Existing.empty()) {
        } else if (c.Existing == c.Target) {
            if (present(path(c.Target)) && !sameFile(path(c.Existing), path(c.Backup))
                && !keepUnderBackupName(c.Existing, c.Backup))
                return false;
        } else if (present(path(c.Existing)) && !rename(c.Existing, c.Backup)) {
            return false;
        }
        if (!rename(c.Temp, c.Target))
            return false;
    }
    return true;
}

bool CommitSteps::back()
{
    bool ok = true;
    for (auto it = changes.rbegin(); it != changes.rend() && !lost_ && !unread_; ++it) {
        const TCommitChange& c = *it;
        if (c.Temp.empty()) {
            if (!present(path(c.Existing)) && isFile(path(c.Backup)))
                ok = rename(c.Backup, c.Existing) && ok;
            continue;
        }
        const bool inPlace = !present(path(c.Temp));
        if (c.Existing.empty()) {
            ok = (inPlace ? removeNew(c.Target) : remove(c.Temp)) && ok;
        } else if (c.Existing == c.Target) {
            if (!inPlace) {
                // The earlier file under both names, or (moved, where
                // there are no links) under its backup name alone.
                if (!present(path(c.Target)) && isFile(path(c.Backup)))
                    ok = rename(c.Backup, c.Target) && ok;
                else if (isFile(path(c.Backup)) && sameFile(path(c.Backup), path(c.Target)))
                    ok = remove(c.Backup) && ok;
                ok = remove(c.Temp) && ok;
            } else if (isFile(path(c.Backup))) {
                ok = rename(c.Backup, c.Target) && ok;
            }
        } else {
            if (!inPlace)
                ok = remove(c.Temp) && ok;
            else if (!present(path(c.Existing)))
                ok = removeNew(c.Target) && ok;
            if (!present(path(c.Existing)) && isFile(path(c.Backup)))
                ok = rename(c.Backup, c.Existing) && ok;
        }
    }
    return ok && !lost_ && !unread_;
}

bool CommitSteps::goBack(bool recorded, bool marked)
{
    if (recorded && !marked)
        markBack();
    const bool ok = back() && SyncFolder(folder_);
    if (ok && recorded)
        removeRecord();
    return ok;
}

bool CommitSteps::keptAhead(std::size_t k)
{
    const TCommitChange& c = changes.at(k);
    if (c.Temp.empty() || c.Existing.empty())
        return true;
    if (c.Existing != c.Target || !FileStep("link", path(c.Existing)) || !ours())
        return false;
    if (::link(path(c.Existing).c_str(), path(c.Backup).c_str()) != 0)
        return false;
    NoteListedFile(path(c.Backup));
    return true;
}

void CommitSteps::dropBackups()
{
    for (const TCommitChange& c : changes)
        if (c.DropBackup && !c.Backup.empty())
            remove(c.Backup);
}

bool CommitSteps::markBack()
{
    if (record_.empty() || !FileStep("write", record_) || !ours())
        return false;
    const std::string mark = CommitBackMark();
    if (appendToRecord(record_, mark, -1) == 1) {
        bytes_ += mark;
        return true;
    }
    // A write that failed may have left part of the mark (which reads as the
    // mark) or all of it, unsynced: the record is what it holds now.
    std::string now, why;
    if (ReadCommitRecordFile(record_, now, &why) && now.size() <= bytes_.size() + mark.size()
        && now.compare(0, bytes_.size(), bytes_) == 0 && mark.compare(0, now.size() - bytes_.size(), now, bytes_.size()) == 0)
        bytes_ = now;
    return false;
}

bool CommitSteps::removeRecord()
{
    if (record_.empty() || !FileStep("remove", record_) || !ours())
        return false;
    if (::unlink(record_.c_str()) != 0 && errno != ENOENT)
        return false;
    return SyncFolder(folder_);
}

bool CommitSteps::failStep(const std::string& what, int err)
{
    if (error_.empty())
        error_ = what + (err ? ": " + ErrnoText(err) : std::string());
    return false;
}

bool CommitSteps::rename(const std::string& from, const std::string& to)
{
    return giveName("rename", ::rename, "cannot rename ", from, to);
}

// The file `from` also under the name `to` (a hard link), or, on a file
// system without hard links (a USB stick's exFAT or FAT32), under `to`
// alone.
bool CommitSteps::keepUnderBackupName(const std::string& from, const std::string& to)
{
    const std::string what = "cannot move " + path(from) + " to " + path(to);
    if (!FileStep("link", path(from)))
        return failStep(what, 0);
    if (!ours())
        return false;
    if (::link(path(from).c_str(), path(to).c_str()) == 0) {
        NoteListedFile(path(to));
        return true;
    }
    const int err = errno;
    // A share that shows the two names of one file as two files (sshfs)
    // finds the name taken that a link gave the file a moment ago (before
    // this commit, or before a stop): it holds the earlier file when it
    // holds its bytes.
    if (err == EEXIST && sameBytes(path(from), path(to))) {
        NoteListedFile(path(to));
        return true;
    }
    if (!platform::noHardLinks(err))
        return failStep(what, err);
    return rename(from, to);
}

// Gives the file `from` the name `to` by `op` (a rename or a link), as a
// step; the new name joins the folder's listing.
bool CommitSteps::giveName(const char* step, int (*op)(const char*, const char*), const char* failure,
                           const std::string& from, const std::string& to)
{
    const std::string what = failure + path(from) + " to " + path(to);
    if (!FileStep(step, path(from)))
        return failStep(what, 0);
    if (!ours())
        return false;
    if (op(path(from).c_str(), path(to).c_str()) != 0)
        return failStep(what, errno);
    NoteListedFile(path(to));
    return true;
}

// The new file at `name`, once its temporary file is gone: a file only
// (whatever else stands there, a folder the rename failed on, was never
// the commit's).
bool CommitSteps::removeNew(const std::string& name)
{
    struct stat st;
    return ::lstat(path(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || remove(name);
}

bool CommitSteps::remove(const std::string& name)
{
    if (!FileStep("remove", path(name)))
        return failStep("cannot remove " + path(name), 0);
    if (!ours())
        return false;
    if (::unlink(path(name).c_str()) != 0 && errno != ENOENT)
        return failStep("cannot remove " + path(name), errno);
    return true;
}

// ---- the record as a file ----------------------------------------------------------

bool WriteCommitRecordFile(const std::string& path, const std::string& bytes, std::string* why)
{
    if (!FileStep("create", path)) {
        *why = "cannot write " + path;
        return false;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        *why = "cannot write " + path + ": " + ErrnoText(errno);
        return false;
    }
    const bool ok = platform::writeAll(fd, bytes.data(), bytes.size()) && SyncStep(fd, path);
    const int err = errno;
    ::close(fd);
    if (ok)
        return SyncFolder(platform::folderOfFile(path), why);
    *why = "cannot write " + path + ": " + ErrnoText(err);
    if (FileStep("remove", path))
        ::unlink(path.c_str());
    return false;
}

bool ReadCommitRecordFile(const std::string& path, std::string& bytes, std::string* why, int* err)
{
    const int fd = openRecord(path, O_RDONLY, why, err);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && std::size_t(st.st_size) <= RecordLimit;
    if (!ok) {
        *why = "it is larger than any record";
        if (err)
            *err = EFBIG;
    }
    bytes.assign(ok ? std::size_t(st.st_size) : 0, '\0');
    ok = ok && platform::readExactlyAt(fd, bytes.data(), bytes.size(), 0);
    if (!ok && why->empty()) {
        if (err)
            *err = errno;
        *why = ErrnoText(errno);
    }
    ::close(fd);
    return ok;
}

bool RecordGoneOrReplaced(int err) { return err == ENOENT || err == ELOOP || err == EINVAL || err == EFBIG; }

bool ReadCommitRecordSteadily(const std::string& path, std::string& bytes, std::string* why, int* err)
{
    int e = 0;
    bool read = ReadCommitRecordFile(path, bytes, why, &e);
    for (const int ms : ReadAgainAfterMs) {
        if (read || RecordGoneOrReplaced(e))
            break;
        pauseMs(ms);
        why->clear();
        read = ReadCommitRecordFile(path, bytes, why, &e);
    }
    if (err)
        *err = read ? 0 : e;
    return read;
}

TRecordClaim ClaimCommitRecord(const std::string& path, const std::string& bytes, std::string* claimed)
{
    if (!FileStep("write", path))
        return TRecordClaim::Unclaimed;
    const std::string mark(1, '\0');
    const int done = appendToRecord(path, mark, static_cast<long long>(bytes.size()));
    if (done < 0)
        return errno == ENOENT ? TRecordClaim::Gone : errno == EAGAIN ? TRecordClaim::Changed : TRecordClaim::Unclaimed;
    // Claimed only when it holds what was read and the mark (a write that
    // failed may have left the mark or not; another program may have
    // written it between the read and the mark).
    std::string now, why;
    int err = 0;
    if (!ReadCommitRecordSteadily(path, now, &why, &err))
        return err == ENOENT ? TRecordClaim::Gone : TRecordClaim::Changed;
    if (done == 0 && now == bytes)
        return TRecordClaim::Unclaimed;
    if (now != bytes + mark)
        return TRecordClaim::Changed;
    *claimed = now;
    return TRecordClaim::Claimed;
}

} // namespace kvdata
