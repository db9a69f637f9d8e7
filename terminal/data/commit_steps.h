#pragma once
// The steps of a set's commit in its folder: the files moved forward or back,
// and its record written, read, claimed, marked and removed. Once a commit
// holds to its record, each step is taken only while the record stands as
// this program left it: when it is gone or changed, another computer has
// acted on the set, and the commit touches nothing more. A read of the
// record that fails is tried again a moment later (the folder may not be
// readable for a moment); when it keeps failing the commit stops where it
// stands and the record stays for the next reader.
#include <cstddef>
#include <string>
#include <vector>

#include "terminal/data/commit_record.h"

namespace kvdata {

// The changes of one commit carried out, forward or back, in their folder.
// Every step looks at what is there first, so running either again after a
// stop in the middle finishes the work.
class CommitSteps {
public:
    explicit CommitSteps(std::string folder) : folder_(std::move(folder)) {}
    std::vector<TCommitChange> changes;

    // From now on every step (a rename, a link, a removal, the record's mark
    // and removal) is taken only while the record at `record` holds `bytes`.
    void holdTo(const std::string& record, const std::string& bytes);
    // A step found the record gone or changed, and that step and every later
    // one was left undone.
    bool recordLost() const { return lost_; }
    // A step could not read the record, again and again (its folder cannot
    // be read), and that step and every later one was left undone: the
    // record stands. unreadWhy() says why the read failed.
    bool recordUnread() const { return unread_; }
    const std::string& unreadWhy() const { return unreadWhy_; }

    // The earlier files to their new names, the new ones into place. False
    // (error(), failedChange()) when a step fails. In the writer's own pass
    // (ownPass) every new file is still under its temporary name: one gone
    // was taken by another program, and the commit fails.
    bool forward(bool ownPass = false);
    // Every earlier file takes its name again, the last change first; the
    // new files go. False when a file cannot be put back. Only a file under
    // a backup name is an earlier one: a folder there stood in the way.
    bool back();
    // Marks the record (the earlier files are to take their names again),
    // puts them back, syncs the folder and removes the record; without a
    // record (recorded false) only puts them back.
    bool goBack(bool recorded, bool marked = false);
    // Whether change k replaces its file in one rename: it replaces none, or
    // the earlier file now also has its backup name (a hard link, made here
    // where the file system has them). Otherwise the name would stand empty
    // between two renames.
    bool keptAhead(std::size_t k);
    // The hidden names that kept replaced files for a way back.
    void dropBackups();
    // Removes the record and syncs the folder.
    bool removeRecord();

    const std::string& error() const { return error_; }
    std::size_t failedChange() const { return failed_; }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }

private:
    bool failStep(const std::string& what, int err);
    // Whether the record still holds what this commit left there (always,
    // before holdTo); once not, or once it cannot be read, no step is taken
    // any more.
    bool ours();
    bool markBack();
    bool rename(const std::string& from, const std::string& to);
    bool keepUnderBackupName(const std::string& from, const std::string& to);
    bool giveName(const char* step, int (*op)(const char*, const char*), const char* failure, const std::string& from,
                  const std::string& to);
    bool removeNew(const std::string& name);
    bool remove(const std::string& name);

    std::string folder_;
    std::string error_;
    std::size_t failed_ = 0;
    std::string record_;  // the record held to; empty for none
    std::string bytes_;   // what it holds
    bool lost_ = false;
    bool unread_ = false;
    std::string unreadWhy_;
};

// ---- the record as a file --------------------------------------------------------

// Writes the record whole and on disk, its name in the folder included.
bool WriteCommitRecordFile(const std::string& path, const std::string& bytes, std::string* why);
// The record whole; false with *why (and *err, the error number, when
// given) when it is no regular file or cannot be read. A link is not
// followed and a pipe not waited on.
bool ReadCommitRecordFile(const std::string& path, std::string& bytes, std::string* why, int* err = nullptr);
// Whether a read of a record that failed with the error number `err` found
// it gone, or in its place something no record is (a link, a folder, a file
// larger than any record), rather than a folder it could not read.
bool RecordGoneOrReplaced(int err);
// The record as ReadCommitRecordFile reads it; a read that fails for want of
// reading (an I/O error that passes, a share whose connection drops for a
// moment) is tried again a moment later, for about two seconds. False when
// it still fails, or at once when the record is gone or replaced.
bool ReadCommitRecordSteadily(const std::string& path, std::string& bytes, std::string* why, int* err = nullptr);

// What came of claiming a record found beside a set.
enum class TRecordClaim {
    Claimed,    // it was marked as taken over: it now holds *claimed
    Gone,       // it went before it could be claimed (its save ended)
    Changed,    // it no longer holds what was read: someone is acting on it
    Unclaimed,  // it cannot be written (no right to): it is carried out as read
};
// Marks the record that holds `bytes`, read a moment ago, as taken over by
// this program before it carries it out, so that a save of another computer
// that stalled after writing it acts no more (its record no longer stands
// as it left it). The mark (a NUL byte more) leaves what the record means
// as it was, for this version and the one before.
TRecordClaim ClaimCommitRecord(const std::string& path, const std::string& bytes, std::string* claimed);

} // namespace kvdata
