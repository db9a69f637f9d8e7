// The commit of a set's save: its record, the finishing of a record left
// behind, the lock on the set's folder and the group of files of one save.
#include "terminal/data/set_commit.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/posix_io.h"
#include "platform/prompt.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "terminal/data/commit_record.h"
#include "terminal/data/globals.h"
#include "terminal/data/listed_folders.h"
#include "terminal/data/set_commit_share.h"

namespace kvdata {

const char* const SetChangedText = "The file set was changed by another program after it was opened, so nothing "
                                   "was written. Open the set again to change it.";

std::function<void(const std::string&)> OnSetStatusText;

namespace {

constexpr std::size_t RecordLimit = 1 << 20;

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

bool isFile(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void tell(const std::string& text)
{
    platform::trace(text);
    if (OnSetStatusText)
        OnSetStatusText(text);
}

// The changes of one commit carried out, forward or back, in their folder.
// Every step looks at what is there first, so running either again after a
// stop in the middle finishes the work.
class Commit {
public:
    explicit Commit(std::string folder) : folder_(std::move(folder)) {}
    std::vector<TCommitChange> changes;

    // The earlier files to their new names, the new ones into place. False
    // (error(), failedChange()) when a step fails. In the writer's own pass
    // (ownPass) every new file is still under its temporary name: one gone
    // was taken by another program, and the commit fails.
    bool forward(bool ownPass = false)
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
                    return failStep("the new file " + path(c.Temp) + " for " + path(c.Target)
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

    // Every earlier file takes its name again, the last change first; the
    // new files go. False when a file cannot be put back. Only a file under
    // a backup name is an earlier one: a folder there stood in the way.
    bool back()
    {
        bool ok = true;
        for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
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
        return ok;
    }

    // Whether change k replaces its file in one rename: it replaces none, or
    // the earlier file now also has its backup name (a hard link, made here
    // where the file system has them). Otherwise the name would stand empty
    // between two renames.
    bool keptAhead(std::size_t k)
    {
        const TCommitChange& c = changes.at(k);
        if (c.Temp.empty() || c.Existing.empty())
            return true;
        if (c.Existing != c.Target || !FileStep("link", path(c.Existing)))
            return false;
        if (::link(path(c.Existing).c_str(), path(c.Backup).c_str()) != 0)
            return false;
        NoteListedFile(path(c.Backup));
        return true;
    }

    // The hidden names that kept replaced files for a way back.
    void dropBackups()
    {
        for (const TCommitChange& c : changes)
            if (c.DropBackup && !c.Backup.empty())
                remove(c.Backup);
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
    // The file `from` also under the name `to` (a hard link), or, on a file
    // system without hard links (a USB stick's exFAT or FAT32), under `to`
    // alone.
    bool keepUnderBackupName(const std::string& from, const std::string& to)
    {
        const std::string what = "cannot move " + path(from) + " to " + path(to);
        if (!FileStep("link", path(from)))
            return failStep(what, 0);
        if (::link(path(from).c_str(), path(to).c_str()) == 0) {
            NoteListedFile(path(to));
            return true;
        }
        const int err = errno;
        if (!platform::noHardLinks(err))
            return failStep(what, err);
        return rename(from, to);
    }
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

// Opens the record only as a regular file of the folder: a link is not
// followed and a pipe not waited on. -1, with *why, for anything else.
int openRecord(const std::string& path, int flags, std::string* why)
{
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = errno == ELOOP ? "it is a link to another file" : ErrnoText(errno);
        return -1;
    }
    struct stat st;
    const bool statted = ::fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        *why = !statted ? ErrnoText(errno) : S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a file";
        ::close(fd);
        return -1;
    }
    return fd;
}

// The record whole; false with *why when it is no regular file or cannot be
// read.
bool readRecord(const std::string& path, std::string& bytes, std::string* why)
{
    const int fd = openRecord(path, O_RDONLY, why);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && std::size_t(st.st_size) <= RecordLimit;
    if (!ok)
        *why = "it is larger than any record";
    bytes.assign(ok ? std::size_t(st.st_size) : 0, '\0');
    ok = ok && platform::readExactlyAt(fd, bytes.data(), bytes.size(), 0);
    if (!ok && why->empty())
        *why = ErrnoText(errno);
    ::close(fd);
    return ok;
}

// Marks the record: the earlier files are to take their names again.
bool markBack(const std::string& path)
{
    if (!FileStep("write", path))
        return false;
    std::string why;
    const int fd = openRecord(path, O_WRONLY | O_APPEND, &why);
    if (fd < 0)
        return false;
    const std::string mark = CommitBackMark();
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
bool goBack(Commit& c, const std::string& record, bool recorded, bool marked = false)
{
    if (recorded && !marked)
        markBack(record);
    const bool ok = c.back() && SyncFolder(platform::folderOfFile(record));
    if (ok && recorded)
        removeRecord(record);
    return ok;
}

// What stands under a name of the folder.
struct Standing {
    enum { None, Folder, File, Other } kind = None;
    TFileContent content;
};

Standing standing(const std::string& path)
{
    Standing s;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        s.kind = errno == ENOENT ? Standing::None : Standing::Other;
    else if (S_ISDIR(st.st_mode))
        s.kind = Standing::Folder;
    else if (!S_ISREG(st.st_mode) || !(s.content = FileContentOf(path)).Present)
        s.kind = Standing::Other;
    else
        s.kind = Standing::File;
    return s;
}

// Which ways a record may be carried out: only while every name it names is
// the set's own and holds nothing, or the file the commit put there or the
// one it replaced.
struct Verdict {
    std::string why;  // why it may not be carried out at all
    bool forward = true;
    bool back = true;
};

// Why the record names a file that is not of the set `own` (in any letter
// case where the folder ignores it); empty when every name is the set's.
std::string foreignNameIn(const Commit& c, const std::string& own, bool anyCase)
{
    for (const TCommitChange& ch : c.changes) {
        const std::string* bad = nullptr;
        if (!ch.Temp.empty() && !IsTemporaryName(ch.Temp))
            bad = &ch.Temp;
        else if (!ch.Target.empty() && !IsSetFileName(own, ch.Target, anyCase))
            bad = &ch.Target;
        else if (!ch.Existing.empty() && !IsSetFileName(own, ch.Existing, anyCase))
            bad = &ch.Existing;
        else if (!ch.Backup.empty()
                 && !(ch.DropBackup ? IsHiddenBackupName(ch.Backup) : IsSetBackupName(own, ch.Backup, anyCase)))
            bad = &ch.Backup;
        if (bad)
            return "it names " + *bad + ", which is not a file of this set";
    }
    return {};
}

Verdict judge(const Commit& c, const std::string& own, bool anyCase)
{
    Verdict v;
    v.why = foreignNameIn(c, own, anyCase);
    if (!v.why.empty())
        return v;
    for (const TCommitChange& ch : c.changes) {
        bool newThere = false, oldThere = false;
        // A name holds nothing, a folder (no rename of a file replaces one),
        // or one of the files allowed there.
        const auto look = [&](const std::string& name, bool mayBeNew, bool mayBeOld, bool mayBeFolder) {
            if (name.empty() || !v.why.empty())
                return;
            const Standing s = standing(c.path(name));
            const bool isNew = s.kind == Standing::File && mayBeNew && s.content == ch.New;
            const bool isOld = s.kind == Standing::File && mayBeOld && s.content == ch.Old;
            if (s.kind == Standing::None || (s.kind == Standing::Folder && mayBeFolder) || isNew || isOld) {
                newThere = newThere || isNew;
                oldThere = oldThere || isOld;
                return;
            }
            v.why = name + " is no longer a file that save wrote or replaced";
        };
        const bool inPlaceOfOld = !ch.Existing.empty() && ch.Existing == ch.Target;
        look(ch.Temp, true, false, false);
        look(ch.Target, true, inPlaceOfOld, true);
        if (!inPlaceOfOld)
            look(ch.Existing, false, true, false);
        // A folder under the backup name is what made the save go back:
        // the earlier file never went there, and the new one cannot come.
        look(ch.Backup, false, true, true);
        if (!v.why.empty())
            return v;
        if (!ch.Temp.empty() && !newThere)
            v.forward = false;
        const std::string& waiting = ch.Temp.empty() ? ch.Existing : ch.Temp;
        if (!ch.Backup.empty() && standing(c.path(ch.Backup)).kind == Standing::Folder && present(c.path(waiting)))
            v.forward = false;
        if (!ch.Existing.empty() && !oldThere)
            v.back = false;
    }
    if (!v.forward && !v.back)
        v.why = "neither the new files nor the earlier ones are all there";
    return v;
}

// Every name in the records of the folder (those set aside too), but the
// record `except`: files that a record names are no leftovers.
std::vector<std::string> namesInRecords(const std::string& folder, const std::string& except)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (!IsCommitRecordName(name) || name == except)
            continue;
        std::string bytes, why;
        if (!readRecord(folder + "/" + name, bytes, &why))
            continue;
        for (std::size_t at = 0, nul; at < bytes.size(); at = nul + 1) {
            nul = bytes.find('\0', at);
            if (nul == std::string::npos)
                nul = bytes.size();
            if (nul > at)
                names.push_back(bytes.substr(at, nul - at));
        }
    }
    ::closedir(dir);
    return names;
}

bool named(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The record goes to a name that no longer stands in the way of a save (its
// backup name); nothing else is touched.
TSetRecovery setAside(const std::string& record, const std::string& why)
{
    const std::string name = platform::fileNameOf(record.substr(0, record.size() - 4));
    std::string aside = platform::backupNameOf(record, 0);
    for (int n = 1; n <= 99 && present(aside); ++n)
        aside = platform::backupNameOf(record, n);
    if (present(aside) || !FileStep("rename", record) || ::rename(record.c_str(), aside.c_str()) != 0) {
        tell(name + ": an interrupted save could not be finished (" + record + ": " + why + ")");
        return TSetRecovery::Failed;
    }
    SyncFolder(platform::folderOfFile(record));
    tell(name + ": the record of an interrupted save was not carried out (" + platform::fileNameOf(record) + ": " + why
         + "). No file was changed; the record is kept as " + platform::fileNameOf(aside) + ".");
    return TSetRecovery::SetAside;
}

// A record cut off while it was written, before any file moved: the set is
// whole as it is, and the new files it names are of no use. Those of
// changes cut off in the record are not known by name: they are hidden
// work files that a later save in the folder removes once they are old.
TSetRecovery recoverCut(const Commit& c, const std::string& record, const std::string& name)
{
    const std::string folder = platform::folderOfFile(record);
    const std::vector<std::string> others = namesInRecords(folder, platform::fileNameOf(record));
    int removed = 0;
    for (const TCommitChange& ch : c.changes)
        if (IsTemporaryName(ch.Temp) && !named(others, ch.Temp) && standing(c.path(ch.Temp)).kind == Standing::File
            && FileStep("remove", c.path(ch.Temp)) && ::unlink(c.path(ch.Temp).c_str()) == 0)
            ++removed;
    if (!removeRecord(record)) {
        tell(name + ": an interrupted save could not be finished (cannot remove " + record + ")");
        return TSetRecovery::Failed;
    }
    const std::string files = removed == 1 ? "the new file it names" : std::to_string(removed) + " new files it names";
    tell(name + ": the record of an interrupted save was incomplete: that save had not changed the set. The record "
         + (removed ? "was removed with " + files : std::string("was removed"))
         + "; any other new file that save had begun is a hidden work file, removed by a later save in this folder "
           "once it is an hour old.");
    return TSetRecovery::None;
}

// Carries the record out forward (or back, when it cannot be or the
// writer had begun to undo it) and says what was done.
TSetRecovery carryOut(Commit& c, const std::string& record, const std::string& name, bool forward, bool mayGoBack,
                      bool marked, TRecordLeftBy by, std::string* carriedOut)
{
    const std::string folder = platform::folderOfFile(record);
    if (forward && c.forward() && SyncFolder(folder)) {
        c.dropBackups();
        removeRecord(record);
        tell(name + ": an interrupted save of this set was completed");
        *carriedOut = CarriedOutText(name, true, by);
        return TSetRecovery::Completed;
    }
    if (!mayGoBack || !goBack(c, record, true, marked)) {
        tell(name + ": an interrupted save could not be finished (" + c.error() + ")");
        return TSetRecovery::Failed;
    }
    tell(name + ": an interrupted save of this set was undone; the earlier files are back");
    *carriedOut = CarriedOutText(name, false, by);
    return TSetRecovery::Undone;
}

// A record of the first form, which earlier versions wrote whole before any
// file moved and carried out in order of its changes: acted on as that
// version would only where every name is the set's own and the files stand
// where that save left them between two of its steps (the changes before
// done, those after not begun, or, once it had begun to undo, put back from
// the last). Where it had not moved a file the set is the earlier one and
// the record is set aside.
TSetRecovery recoverFirstForm(Commit& c, TRecordKind kind, const std::string& record, const std::string& name,
                              bool anyCase, std::string* carriedOut)
{
    const std::string foreign = foreignNameIn(c, name, anyCase);
    if (!foreign.empty())
        return setAside(record, foreign);
    const std::string folder = platform::folderOfFile(record);
    const bool forwardKind = kind == TRecordKind::Forward;
    TChangePlace last = TChangePlace::Done;
    int done = 0;
    for (const TCommitChange& ch : c.changes) {
        const TChangePlace p = FirstFormPlaceOf(folder, ch, forwardKind);
        if (p == TChangePlace::Neither || p < last || (p == TChangePlace::Undone && forwardKind))
            return setAside(record, "its files are not where the save that wrote it left them");
        done += p == TChangePlace::Done;
        last = p;
    }
    if (done == 0)
        return setAside(record, "that save had not moved a file");
    return carryOut(c, record, name, forwardKind, true, !forwardKind, TRecordLeftBy::Other, carriedOut);
}

// Finishes the commit recorded for the set Base (its folder locked), unless
// it may be a save under way on another computer; *carriedOut is what the
// user is to read when the set now holds what that save wrote or held.
TSetRecovery recoverLocked(const std::string& Base, std::string* carriedOut)
{
    const std::string record = SetCommitRecordName(Base);
    if (!present(record))
        return TSetRecovery::None;
    const std::string name = platform::fileNameOf(Base);
    const std::string folder = platform::folderOfFile(record);
    std::string bytes, why;
    const bool read = readRecord(record, bytes, &why);
    const TRecordLeftBy by = read ? RecordLeftBy(record, bytes) : TRecordLeftBy::Other;
    if (by == TRecordLeftBy::Other && RecordMayBeUnderWay(record)) {
        tell(name + ": a save of this set may be under way on another computer; its commit record was left alone");
        return TSetRecovery::InProgress;
    }
    if (!read)
        return setAside(record, why);
    // Where the folder ignores letter case the set opened as `a` is the set
    // its save wrote as `A`.
    const bool anyCase = FolderIgnoresCase(record);
    Commit c(folder);
    const TRecordKind kind = DecodeCommitRecord(bytes, c.changes);
    if (kind == TRecordKind::Cut)
        return recoverCut(c, record, name);
    if (kind == TRecordKind::Foreign) {
        const TRecordKind first = DecodeFirstFormRecord(bytes, c.changes);
        if (first != TRecordKind::Foreign)
            return recoverFirstForm(c, first, record, name, anyCase, carriedOut);
        return setAside(record, "it is not a record this program can carry out");
    }
    const Verdict v = judge(c, name, anyCase);
    if (!v.why.empty())
        return setAside(record, v.why);
    const bool forward = v.forward && (kind == TRecordKind::Forward || !v.back);
    return carryOut(c, record, name, forward, v.back, kind == TRecordKind::Back, by, carriedOut);
}

// Locks the folder against other writers that keep to the lock; -1 with
// *why when it is held longer than any write takes. A file system without
// locks is written unlocked.
int lockFolder(const std::string& folder, std::string* why)
{
    if (!FolderLocking())
        return -1;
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

// How long a hidden work file no writer holds must have stood unchanged
// before it counts as left behind: a save that is slower than that between
// two writes of a file is not to be expected.
constexpr int64_t StaleAfterSeconds = 3600;

// Removes the hidden work files in the folder that a writer killed before it
// wrote its commit record left behind: the program's own names only, no
// writer holding them (SafeFile holds its temporary file until it takes its
// name), unchanged for a long while, and named by no record. Called with the
// folder locked, so no commit of this program is half way.
void removeLeftovers(const std::string& folder)
{
    std::vector<std::string> candidates;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir))
            if (IsWorkFileName(e->d_name))
                candidates.push_back(e->d_name);
        ::closedir(dir);
    }
    if (candidates.empty())
        return;
    const std::vector<std::string> recorded = namesInRecords(folder, {});
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    for (const std::string& name : candidates) {
        if (named(recorded, name))
            continue;
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_mtim.tv_sec <= now.tv_sec
                           && now.tv_sec - st.st_mtim.tv_sec >= StaleAfterSeconds
                           && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (stale && FileStep("remove", path)) {
            ::unlink(path.c_str());
            platform::trace("left-over work file " + path + " removed");
        }
        ::close(fd);
    }
}

// A record of this program's save that may still stand (its folder could not
// be written any more) is noted, so that it is not taken for one of a save
// under way on another computer, and the user learns what became of it.
void noteIfLeft(const std::string& record, const std::string& bytes, bool toldFailed)
{
    struct stat st;
    if (::lstat(record.c_str(), &st) != 0 && errno == ENOENT)
        return;
    NoteLeftRecord(record, bytes, toldFailed);
}

} // namespace

// ---- records -----------------------------------------------------------------

std::string SetCommitRecordName(const std::string& Base) { return Base + ".KVJ"; }

TSetRecovery FinishSetCommit(const std::string& Base)
{
    if (Base.empty() || !present(SetCommitRecordName(Base)))
        return TSetRecovery::None;
    TSetWriteGuard guard(Base, nullptr);
    if (guard.recovered() == TSetRecovery::InProgress)
        return TSetRecovery::InProgress;
    // The guard finished it, or found the folder locked for too long.
    if (!guard.ok()) {
        tell(platform::fileNameOf(Base) + ": an interrupted save could not be finished (" + guard.error() + ")");
        return TSetRecovery::Failed;
    }
    if (!guard.carriedOut().empty() && !BatchMode)
        platform::inform(guard.carriedOut());
    return guard.recovered();
}

TSetWriteGuard::TSetWriteGuard(const std::string& Base, const TSetPrint* expected, bool openSet)
    : base_(Base), folder_(platform::folderOfFile(Base)), openSet_(openSet)
{
    lockFd_ = lockFolder(folder_, &error_);
    if (!ok())
        return;
    recovered_ = recoverLocked(base_, &carriedOut_);
    if (recovered_ == TSetRecovery::InProgress) {
        error_ = SaveUnderWayText(base_);
        return;
    }
    removeLeftovers(folder_);
    if (expected && !expected->SameFiles(SetPrintOf(base_)))
        error_ = SetChangedText;
}

TSetWriteGuard::~TSetWriteGuard()
{
    if (wrote_ && openSet_ && OpenSetPrintFor(base_))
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
        TCommitChange ch;
        ch.Temp = platform::fileNameOf(m.file->tempPath());
        ch.Target = platform::fileNameOf(m.file->target());
        const std::string existing = FindFileCaseless(m.file->target());
        if (!existing.empty()) {
            ch.Existing = platform::fileNameOf(existing);
            if (m.old == TOld::Backup) {
                ch.Backup = platform::fileNameOf(BackupFileName(existing));
            } else if (m.old == TOld::MoveTo) {
                if (present(m.oldTo) && FileStep("remove", m.oldTo))
                    ::unlink(m.oldTo.c_str());
                ch.Backup = platform::fileNameOf(m.oldTo);
            } else {
                ch.Backup = hiddenName(folder);
                ch.DropBackup = true;
            }
        }
        c.changes.push_back(ch);
        names.push_back(m.file->target());
    }
    for (const std::string& existing : aside_) {
        if (!FileExists(existing))
            continue;
        TCommitChange ch;
        ch.Existing = platform::fileNameOf(existing);
        ch.Backup = platform::fileNameOf(BackupFileName(existing));
        c.changes.push_back(ch);
        names.push_back(existing);
    }

    // More than one change, or one that takes two renames: recorded first,
    // so that a stop at any step leaves a set the next reader completes.
    const std::string record = SetCommitRecordName(base_);
    const bool recorded = c.changes.size() > 1 || (c.changes.size() == 1 && !c.keptAhead(0));
    // The record says what each file holds, so that it is carried out only
    // while the files under its names are the ones this commit put there or
    // replaced.
    if (recorded)
        for (TCommitChange& ch : c.changes) {
            if (!ch.Temp.empty())
                ch.New = FileContentOf(c.path(ch.Temp));
            if (!ch.Existing.empty())
                ch.Old = FileContentOf(c.path(ch.Existing));
        }
    std::string why;
    const std::string recordBytes = recorded ? EncodeCommitRecord(c.changes) : std::string();
    if (recorded)
        ForgetLeftRecord(record);
    if (recorded && !writeRecord(record, recordBytes, &why)) {
        fail(names.front(), why);
        noteIfLeft(record, recordBytes, true);
        return false;
    }
    // From here the temporary files are the commit's: should it stop, the
    // record names them.
    for (Member& m : members_)
        m.file->release();
    bool ok = c.forward(true);
    why = c.error();
    if (ok && !SyncFolder(folder, &why))
        ok = false;
    if (!ok) {
        fail(names[std::min(c.failedChange(), names.size() - 1)], why);
        if (!goBack(c, record, recorded))
            platform::trace("a failed save of " + base_ + " could not be undone: " + c.error());
        if (recorded)
            noteIfLeft(record, recordBytes, true);
        return false;
    }
    c.dropBackups();
    if (recorded && !removeRecord(record)) {
        platform::trace("commit record " + record + " stays; the next reader removes it");
        noteIfLeft(record, recordBytes, false);
    }
    guard.wrote();
    return true;
}

} // namespace kvdata
