#pragma once
// A set's commit record in a folder that other computers write too: whether
// it may be that of a save under way on another computer, the records that
// this program's own saves left behind, and what the user reads of either.
//
// The folder lock (flock) reaches only the programs of this computer. On a
// share (a network file system, platform/file_system.h), a commit record
// found while the lock is free may belong to a save that another computer is
// carrying out at that moment: acting on it then would mix the two. A record
// written or marked less than a short while ago, by the clock that stamps the
// files of its folder, is therefore left alone there, unless this program
// left it itself; one that a power cut left is carried out once it is older.
// On a file system of this computer the lock alone tells: a save holds it
// while its record stands.
#include <cstdint>
#include <string>

namespace kvdata {

// How long a commit record counts as one that may be of a save under way
// (seconds, either way of now: the clocks of two computers that write one
// share may stand a little apart, and a FAT stamp is two seconds coarse). A
// save holds its record only while its finished files take their names.
constexpr int64_t FreshRecordSeconds = 120;

// How old the record at `record` is: gone, or written or marked within the
// bound of now (Fresh) or not, "now" being the time stamp of a file made in
// its folder for the purpose (a share stamps files by its own clock), or
// this computer's clock where none can be made.
enum class TRecordAge { Gone, Fresh, Old };
TRecordAge RecordAgeOf(const std::string& record);

// Why a set was left as it is for a save that may be under way.
enum class TSaveUnderWay {
    Share,         // its folder is on a share and its record is recent
    ThisComputer,  // another program of this computer holds the folder's lock
    Unlocked,      // its folder cannot be locked and its record is recent
};
// What the user reads then; `fileSystem` names the share's type.
std::string SaveUnderWayText(const std::string& Base, TSaveUnderWay why, const std::string& fileSystem = {});

// What a save reads that stopped because its commit record was taken over
// while it was held up: another computer acted on the set.
std::string ChangedElsewhereText(const std::string& Base);
// What a save reads that stopped because its commit record could not be
// read back, again and again (`why`): its folder could not be read.
std::string RecordUnreadText(const std::string& Base, const std::string& why);
// What the user reads when a set is to be opened or saved and the commit
// record of an earlier save of it cannot be read (`why`): the set is left
// as it is.
std::string RecordUnreadOnOpenText(const std::string& Base, const std::string& why);

// ---- records this program left ------------------------------------------------

// Who left a record found beside a set.
enum class TRecordLeftBy {
    Other,              // another program or computer, or this one before a restart
    ThisProgram,        // a save of this program that was reported as done
    ThisProgramFailed,  // a save of this program that was reported as failed
};
// A save of this program may have left its record (`bytes` as it wrote
// them) at `record`: its folder could not be written any more.
void NoteLeftRecord(const std::string& record, const std::string& bytes, bool toldFailed);
// A new record is written at `record`: no earlier note holds for it.
void ForgetLeftRecord(const std::string& record);
// Who left the record at `record` that holds `bytes`: this program when they
// are what it wrote there, cut short or with a back mark after them.
TRecordLeftBy RecordLeftBy(const std::string& record, const std::string& bytes);

// What the user reads when the set `name` is opened and a record left behind
// was carried out (completed, or else undone): empty when there is nothing
// to tell (the save was reported as done and it is).
std::string CarriedOutText(const std::string& name, bool completed, TRecordLeftBy by);

// ---- for tests ------------------------------------------------------------------

// The bound in force (seconds); 0 takes no record for one under way.
void SetFreshRecordBound(int64_t seconds);
int64_t FreshRecordBound();

} // namespace kvdata
