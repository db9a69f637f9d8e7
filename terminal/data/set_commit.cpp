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
#include "terminal/data/commit_steps.h"
#include "terminal/data/globals.h"
#include "terminal/data/listed_folders.h"
#include "terminal/data/set_commit_share.h"

namespace kvdata {

const char* const SetChangedText = "The file set was changed by another program after it was opened, so nothing "
                                   "was written. Open the set again to change it.";

std::function<void(const std::string&)> OnSetStatusText;

namespace {

bool present(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

void tell(const std::string& text)
{
    platform::trace(text);
    if (OnSetStatusText)
        OnSetStatusText(text);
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
std::string foreignNameIn(const CommitSteps& c, const std::string& own, bool anyCase)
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

Verdict judge(const CommitSteps& c, const std::string& own, bool anyCase)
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
        if (!ReadCommitRecordFile(folder + "/" + name, bytes, &why))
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
TSetRecovery recoverCut(CommitSteps& c, const std::string& record, const std::string& name)
{
    const std::string folder = platform::folderOfFile(record);
    const std::vector<std::string> others = namesInRecords(folder, platform::fileNameOf(record));
    int removed = 0;
    for (const TCommitChange& ch : c.changes)
        if (IsTemporaryName(ch.Temp) && !named(others, ch.Temp) && standing(c.path(ch.Temp)).kind == Standing::File
            && FileStep("remove", c.path(ch.Temp)) && ::unlink(c.path(ch.Temp).c_str()) == 0)
            ++removed;
    if (!c.removeRecord()) {
        if (c.recordLost())
            return TSetRecovery::None;  // its save went on and wrote it whole, or ended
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
TSetRecovery carryOut(CommitSteps& c, const std::string& record, const std::string& name, bool forward, bool mayGoBack,
                      bool marked, TRecordLeftBy by, std::string* carriedOut)
{
    const std::string folder = platform::folderOfFile(record);
    if (forward && c.forward() && SyncFolder(folder)) {
        c.dropBackups();
        c.removeRecord();
        tell(name + ": an interrupted save of this set was completed");
        *carriedOut = CarriedOutText(name, true, by);
        return TSetRecovery::Completed;
    }
    const bool undone = !c.recordLost() && mayGoBack && c.goBack(true, marked);
    if (c.recordLost()) {
        // Another computer took the record over meanwhile: it is at work on
        // the set.
        tell(name + ": an interrupted save of this set is being finished by another computer; its commit record "
                    "was left alone");
        return TSetRecovery::InProgress;
    }
    if (!undone) {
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
TSetRecovery recoverFirstForm(CommitSteps& c, TRecordKind kind, const std::string& record, const std::string& name,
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

// Finishes the commit recorded for the set Base, unless it may be a save
// under way: on a file system of this computer the folder's lock tells (a
// save holds it while its record stands, so with the lock held here the
// record is a dead save's); where the lock is not held or the folder may be
// written by another computer, a record younger than the bound is left
// alone. *carriedOut is what the user is to read when the set now holds
// what that save wrote or held. A record that cannot be read, again and
// again, is left alone too (InProgress, with *unread why): it says nothing
// of how far its save came, and the set may be half the earlier one and
// half the new one.
TSetRecovery recoverLocked(const std::string& Base, bool lockHeld, std::string* carriedOut, std::string* unread)
{
    const std::string record = SetCommitRecordName(Base);
    if (!present(record))
        return TSetRecovery::None;
    const std::string name = platform::fileNameOf(Base);
    const std::string folder = platform::folderOfFile(record);
    std::string bytes, why;
    int err = 0;
    const bool read = ReadCommitRecordSteadily(record, bytes, &why, &err);
    if (!read && err == ENOENT)
        return TSetRecovery::None;  // it went as it was read: its save ended
    if (!read && !RecordGoneOrReplaced(err)) {
        *unread = why;
        return TSetRecovery::InProgress;
    }
    const TRecordLeftBy by = read ? RecordLeftBy(record, bytes) : TRecordLeftBy::Other;
    const bool mayBeLive = by == TRecordLeftBy::Other && (!lockHeld || platform::fileSystemOf(folder).shared);
    if (mayBeLive) {
        const TRecordAge age = RecordAgeOf(record);
        if (age == TRecordAge::Gone)
            return TSetRecovery::None;
        if (age == TRecordAge::Fresh) {
            tell(name + ": a save of this set may be under way on another computer; its commit record was left "
                        "alone");
            return TSetRecovery::InProgress;
        }
    }
    if (!read)
        return setAside(record, why);
    // Where the folder ignores letter case the set opened as `a` is the set
    // its save wrote as `A`.
    const bool anyCase = FolderIgnoresCase(record);
    CommitSteps c(folder);
    const TRecordKind kind = DecodeCommitRecord(bytes, c.changes);
    if (kind == TRecordKind::Cut) {
        c.holdTo(record, bytes);
        return recoverCut(c, record, name);
    }
    if (kind == TRecordKind::Foreign) {
        const TRecordKind first = DecodeFirstFormRecord(bytes, c.changes);
        c.holdTo(record, bytes);
        if (first != TRecordKind::Foreign)
            return recoverFirstForm(c, first, record, name, anyCase, carriedOut);
        return setAside(record, "it is not a record this program can carry out");
    }
    // A save that may still be alive (on another computer, stalled after it
    // wrote its record) learns first that its record was taken over: its
    // next step finds it changed and it acts no more.
    if (mayBeLive) {
        std::string claimed;
        switch (ClaimCommitRecord(record, bytes, &claimed)) {
        case TRecordClaim::Gone:
            return TSetRecovery::None;
        case TRecordClaim::Changed:
            tell(name + ": a save of this set may be under way on another computer; its commit record was left "
                        "alone");
            return TSetRecovery::InProgress;
        case TRecordClaim::Claimed:
            bytes = claimed;
            break;
        case TRecordClaim::Unclaimed:
            break;
        }
    }
    c.holdTo(record, bytes);
    const Verdict v = judge(c, name, anyCase);
    if (!v.why.empty())
        return setAside(record, v.why);
    const bool forward = v.forward && (kind == TRecordKind::Forward || !v.back);
    return carryOut(c, record, name, forward, v.back, kind == TRecordKind::Back, by, carriedOut);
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

TSetRecovery FinishSetCommit(const std::string& Base, std::string* underWay)
{
    if (Base.empty() || !present(SetCommitRecordName(Base)))
        return TSetRecovery::None;
    TSetWriteGuard guard(Base, nullptr);
    if (guard.recovered() == TSetRecovery::InProgress) {
        if (underWay)
            *underWay = guard.error();
        return TSetRecovery::InProgress;
    }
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
    lock_ = std::make_unique<platform::FolderLock>(folder_);
    if (!lock_->error().empty()) {
        // Another program of this computer holds the lock longer than any
        // save takes: a record of the set stands for that save, under way.
        if (present(SetCommitRecordName(base_))) {
            recovered_ = TSetRecovery::InProgress;
            error_ = SaveUnderWayText(base_, TSaveUnderWay::ThisComputer);
        } else {
            error_ = lock_->error();
        }
        return;
    }
    std::string unread;
    recovered_ = recoverLocked(base_, lock_->held(), &carriedOut_, &unread);
    if (recovered_ == TSetRecovery::InProgress && !unread.empty()) {
        error_ = RecordUnreadOnOpenText(base_, unread);
        return;
    }
    if (recovered_ == TSetRecovery::InProgress) {
        const platform::FileSystemKind fs = platform::fileSystemOf(folder_);
        error_ = fs.shared ? SaveUnderWayText(base_, TSaveUnderWay::Share, fs.type)
                           : SaveUnderWayText(base_, TSaveUnderWay::Unlocked);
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

void SafeFileGroup::addMadeLocked(const std::string& target, TOld old, TMakeMember make)
{
    locked_.push_back({target, old, std::move(make)});
}

bool SafeFileGroup::makeLockedMembers()
{
    for (LockedMember& l : locked_) {
        std::optional<std::string> bytes;
        std::string why;
        if (!l.make(bytes, &why)) {
            fail(l.target, why);
            return false;
        }
        if (!bytes)
            continue;
        auto f = std::make_unique<SafeFile>(l.target);
        if (!f->open() || !f->write(bytes->data(), bytes->size()) || !f->finish()) {
            fail(l.target, f->error());
            return false;
        }
        members_.push_back({std::move(f), l.old, {}});
    }
    locked_.clear();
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
    if (!makeLockedMembers())
        return false;

    // Where each earlier file goes, chosen before anything moves.
    CommitSteps c(folder);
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
    if (recorded && !WriteCommitRecordFile(record, recordBytes, &why)) {
        fail(names.front(), why);
        noteIfLeft(record, recordBytes, true);
        return false;
    }
    // From here the temporary files are the commit's: should it stop, the
    // record names them. Each step is taken only while the record stands
    // as written here: a save that stalled on a share may find that another
    // computer took its record over, and then touches nothing more.
    if (recorded)
        c.holdTo(record, recordBytes);
    for (Member& m : members_)
        m.file->release();
    bool ok = c.forward(true);
    why = c.error();
    if (ok && !SyncFolder(folder, &why))
        ok = false;
    if (!ok) {
        const auto held = [&] { return !c.recordLost() && !c.recordUnread(); };
        if (held() && !c.goBack(recorded) && held())
            platform::trace("a failed save of " + base_ + " could not be undone: " + c.error());
        if (c.recordLost()) {
            fail(names.front(), ChangedElsewhereText(base_));
            return false;
        }
        // Stopped where it stood: the record stays, and whoever opens the
        // set next finishes it (this program at once: the record is its
        // own, no save of another computer's).
        if (c.recordUnread()) {
            fail(names.front(), RecordUnreadText(base_, c.unreadWhy()));
            noteIfLeft(record, recordBytes, true);
            return false;
        }
        fail(names[std::min(c.failedChange(), names.size() - 1)], why);
        if (recorded)
            noteIfLeft(record, recordBytes, true);
        return false;
    }
    c.dropBackups();
    if (recorded && !c.removeRecord()) {
        if (c.recordLost()) {
            fail(names.front(), ChangedElsewhereText(base_));
            return false;
        }
        platform::trace("commit record " + record + " stays; the next reader removes it");
        noteIfLeft(record, recordBytes, false);
    }
    guard.wrote();
    return true;
}

} // namespace kvdata
