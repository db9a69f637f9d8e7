#pragma once
// The files of one save of a measurement set written as one commit: every new
// file finished and synced, then a commit record beside the set names them,
// then they take their names, the folder is synced and the record goes. A set
// whose record is still there (the program was killed, the power failed) is
// completed or put back by whoever opens or writes it next, and the status
// line says so; a fresh record in a folder that other computers may write is
// left alone (set_commit_share.h). A write from memory checks first that the set's files are
// still those that were read; if another program changed them nothing is
// written.
//
// Only the set's folder is written, and only the record (base + ".KVJ") and
// short temporary names are added to it, so a set whose names are as long as
// the file system allows can be written.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "terminal/data/safe_file.h"

namespace kvdata {

// ---- the files of a set as they were read ---------------------------------

// Which files of a set there are and which they are (device, inode, size,
// modification time and a hash of the bytes of the .KV5, .OX2, .OP2, .GP2
// and .RF2). The .INI is left out: it is never written from a copy held in
// memory.
struct TSetPrint {
    struct TFile {
        bool Present = false;
        uint64_t Dev = 0, Ino = 0, Size = 0;
        int64_t MTimeNs = 0;
        uint64_t Hash = 0;
        bool operator==(const TFile&) const = default;
    };
    std::string Base;
    std::array<TFile, 5> Files{};
    bool SameFiles(const TSetPrint& o) const { return Files == o.Files; }
};
TSetPrint SetPrintOf(const std::string& Base);

// The print of the set the program holds in memory, taken when it was read
// (OpenMeasFile) and again after each of the program's own writes of it.
void TakeOpenSetPrint(const std::string& Base);
void ForgetOpenSetPrint();
// That print when it is of the set Base; nullptr otherwise.
const TSetPrint* OpenSetPrintFor(const std::string& Base);

// Why a write from memory wrote nothing.
extern const char* const SetChangedText;

// Shows a line in the main window's status line (the window connects it).
extern std::function<void(const std::string&)> OnSetStatusText;

// ---- finishing a commit that was cut short --------------------------------

// InProgress: the record may be that of a save under way, in another program
// of this computer that holds the folder's lock or on another computer
// (set_commit_share.h), or it could not be read (its folder cannot be read
// for now); nothing was done.
enum class TSetRecovery { None, Completed, Undone, SetAside, Failed, InProgress };
// The commit record of the set Base, when there is one, is carried out: its
// new files take their names (they were complete and synced before it was
// written), or, when that cannot be done or the writer had begun to undo it,
// the earlier files take theirs back. A record acts only on its own set, and
// only while each file under a name it names is the one that save put there
// or the one it replaced; any other record (or one that is no regular file)
// is set aside under its backup name (<set>.~KVJ) with nothing changed. A
// record cut short while it was written was never acted on: it goes, with
// the new files it names. The status line says what was done, and when the
// set now holds what that save wrote, or again what it held before, a
// message says so too (none in BatchMode): that save may have been reported
// as failed. With InProgress, *underWay (when given) is what the user is
// to read of it (SaveUnderWayText, RecordUnreadOnOpenText).
TSetRecovery FinishSetCommit(const std::string& Base, std::string* underWay = nullptr);

// The name of the commit record of the set Base.
std::string SetCommitRecordName(const std::string& Base);

// ---- a write of a set from memory ------------------------------------------

// Held while a set is written: no other program (that keeps to this lock)
// writes in the set's folder meanwhile. On creation a commit record left
// behind is finished, hidden work files that a killed writer left in the
// folder are removed, and the set's files are compared with `expected` (when
// given); ok() is false, with error() SetChangedText, when they differ, and
// with SaveUnderWayText when a save of the set may be under way elsewhere
// (nothing is done then). With
// openSet (the set the program holds is written from memory) its print is
// taken again on destruction once the set was written.
class TSetWriteGuard {
public:
    TSetWriteGuard(const std::string& Base, const TSetPrint* expected, bool openSet = false);
    ~TSetWriteGuard();
    TSetWriteGuard(const TSetWriteGuard&) = delete;
    TSetWriteGuard& operator=(const TSetWriteGuard&) = delete;
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& folder() const { return folder_; }
    // What became of a commit record left behind, and what the user is to
    // read of it when the set is opened (CarriedOutText; empty for nothing).
    TSetRecovery recovered() const { return recovered_; }
    const std::string& carriedOut() const { return carriedOut_; }
    // The set was written: the open set's print is taken again.
    void wrote() { wrote_ = true; }

private:
    std::string base_;
    std::string folder_;
    std::unique_ptr<platform::FolderLock> lock_;
    std::string error_;
    TSetRecovery recovered_ = TSetRecovery::None;
    std::string carriedOut_;
    bool openSet_ = false;
    bool wrote_ = false;
};

// ---- the files of one save -------------------------------------------------

// The files of one save of the set Base written all or nothing. Every member
// is written through its own SafeFile; all are finished before any old file
// moves. With more than one change the commit is recorded first (see above),
// so a kill at any step leaves a set that the next reader completes. When a
// file cannot take its name those already in place go back, so a failure at
// any step leaves every earlier file as it was (and no backups).
class SafeFileGroup {
public:
    explicit SafeFileGroup(std::string Base);
    ~SafeFileGroup();
    SafeFileGroup(const SafeFileGroup&) = delete;
    SafeFileGroup& operator=(const SafeFileGroup&) = delete;

    // What becomes of the file a member replaces (found in any letter case of
    // its extension).
    enum class TOld {
        Backup,  // its backup name
        MoveTo,  // the name given (an existing file of that name is erased)
        Replace  // nothing is kept of it
    };
    // A new member writing `target`, its temporary file created at once;
    // when that fails the group has failed (the member takes no writes).
    SafeFile& add(const std::string& target, TOld old = TOld::Backup, const std::string& oldTo = {});
    // A member written whole at once that may fail alone: false, with *why,
    // leaves it out of the group without failing the group.
    bool addWhole(const std::string& target, const std::string& bytes, std::string* why);
    // A member made once the folder is locked, from what it holds then (a
    // file that other programs of this computer write too, read with none
    // of them at work in the folder): `make` gives its bytes, or none when
    // there is nothing to write; false, with *why, fails the group.
    using TMakeMember = std::function<bool(std::optional<std::string>& bytes, std::string* why)>;
    void addMadeLocked(const std::string& target, TOld old, TMakeMember make);
    // An existing file that goes to its backup name in the same commit.
    void moveAside(const std::string& existing);
    // The set's files must still be those of `print` when the commit begins.
    void expect(const TSetPrint& print);
    // The set the program holds is written from memory: its files must still
    // be those it was read from (when it was read from Base), and they are
    // noted again once written.
    void expectOpenSet();

    bool failed() const { return !error_.empty(); }
    // Flushes and closes every member; false when any write failed.
    bool finish();
    // Every member takes its name, the files it replaces going where its
    // TOld says, and the files set aside go to their backup names. False
    // when one cannot (every earlier file as it was) or the set was changed
    // by another program (nothing written).
    bool commit();

    // Why the group failed, and the file that failed.
    const std::string& error() const { return error_; }
    const std::string& failedTarget() const { return failedTarget_; }

private:
    struct Member {
        std::unique_ptr<SafeFile> file;
        TOld old = TOld::Backup;
        std::string oldTo;
    };
    struct LockedMember {
        std::string target;
        TOld old = TOld::Backup;
        TMakeMember make;
    };
    void fail(const std::string& target, const std::string& why);
    bool makeLockedMembers();
    std::string base_;
    std::vector<Member> members_;
    std::vector<LockedMember> locked_;
    std::vector<std::string> aside_;
    std::unique_ptr<TSetPrint> expected_;
    bool openSet_ = false;
    std::string error_;
    std::string failedTarget_;
};

} // namespace kvdata
