#pragma once
// The commit record of a set's save (<set>.KVJ) as bytes: its form, the
// names of the set's folder a record may name, and what a file holds (its
// size and a hash of its bytes), by which a record tells the files it put in
// place or replaced from any others.
#include <cstdint>
#include <string>
#include <vector>

namespace kvdata {

// What a file holds: nothing (no regular file there), or its size and a
// 64-bit hash of its bytes. The hash is fast and catches accidental change,
// not a deliberate one.
struct TFileContent {
    bool Present = false;
    uint64_t Size = 0;
    uint64_t Hash = 0;
    bool operator==(const TFileContent&) const = default;
};
// The content of the open file fd, read from its start; not Present when it
// is not a regular file or cannot be read.
TFileContent FileContentOfFd(int fd);
// The content of the regular file at path, opened without following a link
// and without waiting on a pipe; not Present for anything else.
TFileContent FileContentOf(const std::string& path);

// One change of a commit. Names are file names in the set's folder.
struct TCommitChange {
    bool DropBackup = false;  // the backup is a hidden name, removed once done
    std::string Temp;         // the finished new file; empty when a file is only set aside
    std::string Target;       // the name it takes
    std::string Existing;     // the earlier file it replaces or that is set aside; empty for none
    std::string Backup;       // where the earlier file goes
    TFileContent New;         // what Temp holds
    TFileContent Old;         // what Existing held
};

enum class TRecordKind {
    Cut,      // cut short or zero-filled while it was written: nothing had moved yet
    Foreign,  // not a record this program writes whole (another form, names or fields it never writes)
    Forward,  // the new files are to take their names
    Back      // the writer had begun to put the earlier files back
};

std::string EncodeCommitRecord(const std::vector<TCommitChange>& changes);
TRecordKind DecodeCommitRecord(const std::string& bytes, std::vector<TCommitChange>& out);
// A record of the first form, which names no contents (written by earlier
// versions): Forward or Back with its changes, Foreign for anything else.
TRecordKind DecodeFirstFormRecord(const std::string& bytes, std::vector<TCommitChange>& out);
// Where a change of a first-form record stands in the folder: its new file
// taken into place, not begun (the earlier files as they were, the new one
// under its temporary name), or put back (the new file gone); Neither for
// anything else. That form names no contents, so only the places of the
// files tell its save's work from another program's. Listed in the order a
// save leaves its changes (forwardKind: the record bears no back mark).
enum class TChangePlace { Done, NotStarted, Undone, Neither };
TChangePlace FirstFormPlaceOf(const std::string& folder, const TCommitChange& change, bool forwardKind);

// Whether the folder of the existing file `path` ignores letter case (exFAT,
// FAT): the file's name with every letter in the other case is found,
// though no entry of the folder bears it.
bool FolderIgnoresCase(const std::string& path);

// What is appended to a record when the earlier files are to take their
// names again.
std::string CommitBackMark();

// The names the record of the set `own` (its file name without folder and
// extension) may name: its targets are own + a set file's extension (any
// letter case); its backups those files' backup names, own + ".STD", or a
// hidden backup name; its temporaries the short temporary form. With
// anyCase (a folder whose file system ignores letter case) own matches in
// any letter case.
bool IsSetFileName(const std::string& own, const std::string& name, bool anyCase = false);
bool IsSetBackupName(const std::string& own, const std::string& name, bool anyCase = false);
// ".kv500-" and six letters or digits: a finished new file.
bool IsTemporaryName(const std::string& name);
// ".kv500-<process>-<n>": the hidden name of a file being replaced.
bool IsHiddenBackupName(const std::string& name);
// Any hidden file the writers of this program leave while they work: the two
// above and the .INI writer's ".kv500-ini-<process>-<n>".
bool IsWorkFileName(const std::string& name);
// A commit record, or one set aside (<set>.KVJ, <set>.~KVJ, <set>.~KVJ~n).
bool IsCommitRecordName(const std::string& name);

} // namespace kvdata
