// The commit of a set's save: its record, the finishing of a record left
// behind, the lock on the set's folder, the print of a set as it was read,
// and the group of files of one save.
#include "terminal/data/set_commit.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/posix_io.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "terminal/data/listed_folders.h"

namespace kvdata {

const char* const SetChangedText = "The file set was changed by another program after it was opened, so nothing "
                                   "was written. Open the set again to change it.";

std::function<void(const std::string&)> OnSetStatusText;

namespace {

const char* const PrintExts[5] = {".KV5", ".OX2", ".OP2", ".GP2", ".RF2"};

// The record: NUL-terminated fields (names cannot hold NUL), the first the
// form, then five per change, then the end mark; the back mark is added
// when the earlier files are to take their names again.
const std::string RecordForm = "KV500 set commit 1";
const std::string RecordEnd = "end";
const std::string RecordBack = "back";
constexpr std::size_t RecordLimit = 1 << 20;

std::unique_ptr<TSetPrint> g_openPrint;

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

void tell(const std::string& text)
{
    platform::trace(text);
    if (OnSetStatusText)
        OnSetStatusText(text);
}

// One change of a commit. Names are file names in the set's folder.
struct Change {
    bool dropBackup = false;  // the backup is a hidden name, removed once done
    std::string temp;         // the finished new file; empty when a file is only set aside
    std::string target;       // the name it takes
    std::string existing;     // the earlier file it replaces or that is set aside; empty for none
    std::string backup;       // where the earlier file goes
};

// A name is one file of the folder.
bool plainName(const std::string& name)
{
    return name.find('/') == std::string::npos && name != "." && name != "..";
}

std::string encodeRecord(const std::vector<Change>& changes)
{
    std::string s = RecordForm + '\0';
    for (const Change& c : changes) {
        s += c.dropBackup ? "D" : "K";
        s += '\0';
        for (const std::string* f : {&c.temp, &c.target, &c.existing, &c.backup}) {
            s += *f;
            s += '\0';
        }
    }
    return s + RecordEnd + '\0';
}

enum class Record { Torn, Bad, Forward, Back };

Record decodeRecord(const std::string& bytes, std::vector<Change>& out)
{
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (std::size_t nul; (nul = bytes.find('\0', at)) != std::string::npos; at = nul + 1)
        fields.push_back(bytes.substr(at, nul - at));
    if (fields.empty() || fields[0] != RecordForm)
        return bytes.size() <= RecordForm.size() + 1 && RecordForm.compare(0, bytes.size(), bytes) == 0
                   ? Record::Torn
                   : Record::Bad;
    std::size_t i = 1;
    while (i + 5 <= fields.size() && (fields[i] == "K" || fields[i] == "D")) {
        Change c{fields[i] == "D", fields[i + 1], fields[i + 2], fields[i + 3], fields[i + 4]};
        for (const std::string* f : {&c.temp, &c.target, &c.existing, &c.backup})
            if (!plainName(*f))
                return Record::Bad;
        if ((c.temp.empty() ? c.existing.empty() : c.target.empty()) || (!c.existing.empty() && c.backup.empty()))
            return Record::Bad;
        out.push_back(std::move(c));
        i += 5;
    }
    if (i >= fields.size())
        return Record::Torn;  // cut off while it was written: nothing had moved yet
    if (fields[i] != RecordEnd)
        return Record::Bad;
    return i + 1 < fields.size() && fields[i + 1] == RecordBack ? Record::Back : Record::Forward;
}

// The changes of one commit carried out, forward or back, in their folder.
// Every step looks at what is there first, so running either again after a
// stop in the middle finishes the work.
class Commit {
public:
    explicit Commit(std::string folder) : folder_(std::move(folder)) {}
    std::vector<Change> changes;

    // The earlier files to their new names, the new ones into place. False
    // (error(), failedChange()) when a step fails.
    bool forward()
    {
        for (std::size_t k = 0; k < changes.size(); ++k) {
            const Change& c = changes[k];
            failed_ = k;
            if (c.temp.empty()) {
                if (present(path(c.existing)) && !rename(c.existing, c.backup))
                    return false;
                continue;
            }
            if (!present(path(c.temp)))
                continue;  // already in place
            // The file it replaces keeps its name until the new one takes it:
            // a hard link gives it the other name first. One of another name
            // (the letter case of its extension) moves there.
            if (c.existing.empty()) {
            } else if (c.existing == c.target) {
                if (!sameFile(path(c.existing), path(c.backup)) && !link(c.existing, c.backup))
                    return false;
            } else if (present(path(c.existing)) && !rename(c.existing, c.backup)) {
                return false;
            }
            if (!rename(c.temp, c.target))
                return false;
        }
        return true;
    }

    // Every earlier file takes its name again, the last change first; the
    // new files go. False when a file cannot be put back.
    bool back()
    {
        bool ok = true;
        for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
            const Change& c = *it;
            if (c.temp.empty()) {
                if (!present(path(c.existing)) && present(path(c.backup)))
                    ok = rename(c.backup, c.existing) && ok;
                continue;
            }
            const bool inPlace = !present(path(c.temp));
            if (c.existing.empty()) {
                ok = (inPlace ? removeNew(c.target) : remove(c.temp)) && ok;
            } else if (c.existing == c.target) {
                if (!inPlace) {
                    if (present(path(c.backup)) && sameFile(path(c.backup), path(c.target)))
                        ok = remove(c.backup) && ok;
                    ok = remove(c.temp) && ok;
                } else if (present(path(c.backup))) {
                    ok = rename(c.backup, c.target) && ok;
                }
            } else {
                if (!inPlace)
                    ok = remove(c.temp) && ok;
                else if (!present(path(c.existing)))
                    ok = removeNew(c.target) && ok;
                if (!present(path(c.existing)) && present(path(c.backup)))
                    ok = rename(c.backup, c.existing) && ok;
            }
        }
        return ok;
    }

    // The hidden names that kept replaced files for a way back.
    void dropBackups()
    {
        for (const Change& c : changes)
            if (c.dropBackup && !c.backup.empty())
                remove(c.backup);
    }

    const std::string& error() const { return error_; }
    std::size_t failedChange() const { return failed_; }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }

private:
    bool failStep(const std::string& what, int err)
    {
        if (error_.empty())
            error_ = what + (err ? ": " + ErrnoText(err) : std::string());
        return false;
    }
    bool rename(const std::string& from, const std::string& to)
    {
        return giveName("rename", ::rename, "cannot rename ", from, to);
    }
    bool link(const std::string& from, const std::string& to) { return giveName("link", ::link, "cannot move ", from, to); }
    // Gives the file `from` the name `to` by `op` (a rename or a link), as a
    // step; the new name joins the folder's listing.
    bool giveName(const char* step, int (*op)(const char*, const char*), const char* failure, const std::string& from,
              const std::string& to)
    {
        const std::string what = failure + path(from) + " to " + path(to);
        if (!FileStep(step, path(from)))
            return failStep(what, 0);
        if (op(path(from).c_str(), path(to).c_str()) != 0)
            return failStep(what, errno);
        NoteListedFile(path(to));
        return true;
    }
    // The new file at `name`, once its temporary file is gone: a file only
    // (whatever else stands there, a folder the rename failed on, was never
    // the commit's).
    bool removeNew(const std::string& name)
    {
        struct stat st;
        return ::lstat(path(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || remove(name);
    }
    bool remove(const std::string& name)
    {
        if (!FileStep("remove", path(name)))
            return failStep("cannot remove " + path(name), 0);
        if (::unlink(path(name).c_str()) != 0 && errno != ENOENT)
            return failStep("cannot remove " + path(name), errno);
        return true;
    }

    std::string folder_;
    std::string error_;
    std::size_t failed_ = 0;
};

// Writes the record whole and on disk, its name in the folder included.
bool writeRecord(const std::string& path, const std::string& bytes, std::string* why)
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

// Marks the record: the earlier files are to take their names again.
bool markBack(const std::string& path)
{
    if (!FileStep("write", path))
        return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    const std::string mark = RecordBack + '\0';
    const bool ok = platform::writeAll(fd, mark.data(), mark.size()) && SyncStep(fd, path);
    ::close(fd);
    return ok;
}

bool removeRecord(const std::string& path)
{
    if (!FileStep("remove", path) || (::unlink(path.c_str()) != 0 && errno != ENOENT))
        return false;
    return SyncFolder(platform::folderOfFile(path));
}

// Carries the record out back, then removes it.
bool goBack(Commit& c, const std::string& record, bool recorded)
{
    if (recorded)
        markBack(record);
    const bool ok = c.back() && SyncFolder(platform::folderOfFile(record));
    if (ok && recorded)
        removeRecord(record);
    return ok;
}

// Finishes the commit recorded for the set Base (its folder locked).
TSetRecovery recoverLocked(const std::string& Base)
{
    const std::string record = SetCommitRecordName(Base);
    if (!present(record))
        return TSetRecovery::None;
    const std::string name = platform::fileNameOf(Base);
    std::string bytes, why;
    if (!ReadWholeFile(record, bytes, RecordLimit, &why)) {
        tell(name + ": an interrupted save could not be finished (" + record + ": " + why + ")");
        return TSetRecovery::Failed;
    }
    Commit c(platform::folderOfFile(record));
    const Record kind = decodeRecord(bytes, c.changes);
    if (kind == Record::Torn) {
        // Cut off before any file moved: the set is whole as it is.
        platform::trace("unfinished commit record " + record + " removed");
        removeRecord(record);
        return TSetRecovery::None;
    }
    if (kind == Record::Bad) {
        tell(name + ": an interrupted save could not be finished (" + record + " cannot be read)");
        return TSetRecovery::Failed;
    }
    if (kind == Record::Forward && c.forward() && SyncFolder(platform::folderOfFile(record))) {
        c.dropBackups();
        removeRecord(record);
        tell(name + ": an interrupted save of this set was completed");
        return TSetRecovery::Completed;
    }
    if (!goBack(c, record, true)) {
        tell(name + ": an interrupted save could not be finished (" + c.error() + ")");
        return TSetRecovery::Failed;
    }
    tell(name + ": an interrupted save of this set was undone; the earlier files are back");
    return TSetRecovery::Undone;
}

// Locks the folder against other writers that keep to the lock; -1 with
// *why when it is held longer than any write takes. A file system without
// locks is written unlocked.
int lockFolder(const std::string& folder, std::string* why)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;  // the write itself reports what is wrong with the folder
    for (int waited = 0;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            break;
        if (waited >= 20000) {
            *why = "the folder " + folder + " is being written by another program";
            break;
        }
        const timespec pause{0, 5'000'000};
        ::nanosleep(&pause, nullptr);
        waited += 5;
    }
    ::close(fd);
    return -1;
}

// A name for a hidden second link to a file being replaced, free now.
std::string hiddenName(const std::string& folder)
{
    static unsigned counter = 0;
    for (;;) {
        const std::string name = ".kv500-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        if (!present(folder + "/" + name))
            return name;
    }
}

} // namespace

// ---- prints ------------------------------------------------------------------

TSetPrint SetPrintOf(const std::string& Base)
{
    TSetPrint p;
    p.Base = Base;
    for (std::size_t i = 0; i < p.Files.size(); ++i) {
        const std::string path = FindFileCaseless(Base + PrintExts[i]);
        struct stat st;
        if (path.empty() || ::stat(path.c_str(), &st) != 0)
            continue;
        TSetPrint::TFile& f = p.Files[i];
        f.Present = true;
        f.Dev = uint64_t(st.st_dev);
        f.Ino = uint64_t(st.st_ino);
        f.Size = uint64_t(st.st_size);
        f.MTimeNs = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    }
    return p;
}

void TakeOpenSetPrint(const std::string& Base) { g_openPrint = std::make_unique<TSetPrint>(SetPrintOf(Base)); }

void ForgetOpenSetPrint() { g_openPrint.reset(); }

const TSetPrint* OpenSetPrintFor(const std::string& Base)
{
    return g_openPrint && g_openPrint->Base == Base ? g_openPrint.get() : nullptr;
}

// ---- records -----------------------------------------------------------------

std::string SetCommitRecordName(const std::string& Base) { return Base + ".KVJ"; }

TSetRecovery FinishSetCommit(const std::string& Base)
{
    if (Base.empty() || !present(SetCommitRecordName(Base)))
        return TSetRecovery::None;
    TSetWriteGuard guard(Base, nullptr);
    // The guard finished it, or found the folder locked for too long.
    if (!guard.ok()) {
        tell(platform::fileNameOf(Base) + ": an interrupted save could not be finished (" + guard.error() + ")");
        return TSetRecovery::Failed;
    }
    return guard.recovered();
}

TSetWriteGuard::TSetWriteGuard(const std::string& Base, const TSetPrint* expected, bool openSet)
    : base_(Base), folder_(platform::folderOfFile(Base)), openSet_(openSet)
{
    lockFd_ = lockFolder(folder_, &error_);
    if (!ok())
        return;
    recovered_ = recoverLocked(base_);
    if (expected && !expected->SameFiles(SetPrintOf(base_)))
        error_ = SetChangedText;
}

TSetWriteGuard::~TSetWriteGuard()
{
    if (wrote_ && openSet_ && g_openPrint && g_openPrint->Base == base_)
        TakeOpenSetPrint(base_);
    if (lockFd_ >= 0)
        ::close(lockFd_);  // and with it the lock
}

// ---- the files of one save -----------------------------------------------------

SafeFileGroup::SafeFileGroup(std::string Base) : base_(std::move(Base)) {}

SafeFileGroup::~SafeFileGroup() = default;

void SafeFileGroup::fail(const std::string& target, const std::string& why)
{
    if (error_.empty()) {
        error_ = why.empty() ? "cannot write " + target : why;
        failedTarget_ = target;
    }
}

SafeFile& SafeFileGroup::add(const std::string& target, TOld old, const std::string& oldTo)
{
    members_.push_back({std::make_unique<SafeFile>(target), old, oldTo});
    SafeFile& f = *members_.back().file;
    if (!failed() && !f.open())
        fail(target, f.error());
    return f;
}

bool SafeFileGroup::addWhole(const std::string& target, const std::string& bytes, std::string* why)
{
    auto f = std::make_unique<SafeFile>(target);
    if (!f->open() || !f->write(bytes.data(), bytes.size()) || !f->finish()) {
        if (why)
            *why = f->error();
        return false;
    }
    members_.push_back({std::move(f), TOld::Backup, {}});
    return true;
}

void SafeFileGroup::moveAside(const std::string& existing) { aside_.push_back(existing); }

void SafeFileGroup::expect(const TSetPrint& print) { expected_ = std::make_unique<TSetPrint>(print); }

void SafeFileGroup::expectOpenSet()
{
    openSet_ = true;
    if (const TSetPrint* print = OpenSetPrintFor(base_))
        expect(*print);
}

bool SafeFileGroup::finish()
{
    for (auto& m : members_)
        if (!failed() && !m.file->finished() && !m.file->finish())
            fail(m.file->target(), m.file->error());
    return !failed();
}

bool SafeFileGroup::commit()
{
    if (failed() || !finish())
        return false;
    TSetWriteGuard guard(base_, expected_.get(), openSet_);
    if (!guard.ok()) {
        fail(members_.empty() ? base_ : members_.front().file->target(), guard.error());
        return false;
    }
    const std::string& folder = guard.folder();

    // Where each earlier file goes, chosen before anything moves.
    Commit c(folder);
    std::vector<std::string> names;  // the file each change is reported by
    for (const Member& m : members_) {
        Change ch;
        ch.temp = platform::fileNameOf(m.file->tempPath());
        ch.target = platform::fileNameOf(m.file->target());
        const std::string existing = FindFileCaseless(m.file->target());
        if (!existing.empty()) {
            ch.existing = platform::fileNameOf(existing);
            if (m.old == TOld::Backup) {
                ch.backup = platform::fileNameOf(BackupFileName(existing));
            } else if (m.old == TOld::MoveTo) {
                if (present(m.oldTo) && FileStep("remove", m.oldTo))
                    ::unlink(m.oldTo.c_str());
                ch.backup = platform::fileNameOf(m.oldTo);
            } else {
                ch.backup = hiddenName(folder);
                ch.dropBackup = true;
            }
        }
        c.changes.push_back(ch);
        names.push_back(m.file->target());
    }
    for (const std::string& existing : aside_) {
        if (!FileExists(existing))
            continue;
        Change ch;
        ch.existing = platform::fileNameOf(existing);
        ch.backup = platform::fileNameOf(BackupFileName(existing));
        c.changes.push_back(ch);
        names.push_back(existing);
    }

    // More than one change: recorded first, so that a stop at any step
    // leaves a set the next reader completes.
    const std::string record = SetCommitRecordName(base_);
    const bool recorded = c.changes.size() > 1;
    std::string why;
    if (recorded && !writeRecord(record, encodeRecord(c.changes), &why)) {
        fail(names.front(), why);
        return false;
    }
    // From here the temporary files are the commit's: should it stop, the
    // record names them.
    for (Member& m : members_)
        m.file->release();
    bool ok = c.forward();
    why = c.error();
    if (ok && !SyncFolder(folder, &why))
        ok = false;
    if (!ok) {
        fail(names[std::min(c.failedChange(), names.size() - 1)], why);
        if (!goBack(c, record, recorded))
            platform::trace("a failed save of " + base_ + " could not be undone: " + c.error());
        return false;
    }
    c.dropBackups();
    if (recorded && !removeRecord(record))
        platform::trace("commit record " + record + " stays; the next reader removes it");
    guard.wrote();
    return true;
}

} // namespace kvdata
