#pragma once
// Files of a measurement set are never half-written: the bytes go to a
// temporary file in the target folder, are flushed to disk, and only then does
// the temporary file take the target's name, the old file moving to its backup
// name first when asked, and the folder is synced before the write is done. A
// failure at any step before the rename leaves every existing file as it was.
// The new file keeps the permissions of the file it replaces; a file that had
// none before gets 0666 less the process's file-creation mask; on a file
// system without file modes (FAT) it gets what the file system gives. Temporary
// files have short names of their own (".kv500-" and six letters), so a target
// whose name is as long as the file system allows can still be written; each
// is held with a shared lock (flock) while it is being written.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace kvdata {

// A hold on every change the file writers make on disk, for the tests that
// stop a writer at each step as a kill would.
struct TFileSteps {
    // Asked before each change (creating, syncing, linking, renaming or
    // removing a file, syncing a folder) with a short description of it.
    // Once it answers false, that change and every later one is left undone
    // (Stopped is set): what is on disk is what a kill at that point leaves.
    std::function<bool(const std::string& step)> Before;
    // False: a sync is a step like any other but does not reach the disk
    // (nothing within one process can tell it was skipped).
    bool Sync = true;
    bool Stopped = false;
};
// The hold in force; nullptr (the default) for none.
void SetFileSteps(TFileSteps* steps);
// Whether the change `what` on `path` is to be made (asks the hold).
bool FileStep(const char* what, const std::string& path);
// fsync of a file or folder descriptor, as a step; true when done (a file
// system that cannot sync, EINVAL, counts as done).
bool SyncStep(int fd, const std::string& path);
// Syncs the folder so that the names in it (renames, removals) are on disk;
// false with *why when it cannot.
bool SyncFolder(const std::string& folder, std::string* why = nullptr);

class SafeFile {
public:
    explicit SafeFile(std::string target);
    ~SafeFile();  // removes the temporary file unless committed
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // The permission bits of the new file before the umask, set before open
    // (0600 for files that hold passwords). Without it a replaced file keeps
    // its permissions and a new one gets 0666 before the umask.
    void setPermissions(unsigned mode)
    {
        mode_ = mode;
        explicitMode_ = true;
    }
    // Creates the temporary file; false (with error()) when it cannot.
    bool open();
    bool write(const void* data, std::size_t n);
    // Flushes and closes the temporary file; false when any write failed.
    bool finish();
    // Moves `existing` to its backup name when it is not empty and exists (it
    // may differ from the target in the letter case of its extension), then
    // renames the finished temporary file to the target. When that rename
    // fails the old file keeps its name and no backup is left of it.
    // The folder is synced last; when that fails the commit is undone. A
    // target that is replaced without `existing` waits under a free backup
    // name until then (so that an undone commit gives it back), and that
    // name goes once the folder is synced.
    bool commit(const std::string& existing = {});
    // Undoes a commit: the file it replaced takes its name again from its
    // backup, or the new file goes when it replaced none. False (with
    // error()) when the old file cannot be put back.
    bool revert();
    // Removes the temporary file.
    void discard();
    // The finished temporary file has taken its name by other means (a group
    // of files renames its members itself): it is no longer this file's.
    void release();

    const std::string& target() const { return target_; }
    // The temporary file's path while there is one.
    const std::string& tempPath() const { return temp_; }
    bool finished() const { return finished_; }
    const std::string& error() const { return error_; }
    bool failed() const { return !error_.empty(); }
    // Records a failure of a step taken outside this file.
    void fail(const std::string& what, int err);

private:
    std::string target_;
    std::string temp_;
    std::FILE* file_ = nullptr;
    bool finished_ = false;
    bool committed_ = false;
    std::string replaced_;  // the file the commit moved to its backup name
    std::string backup_;    // that backup name
    void unhold();
    int holdFd_ = -1;  // holds a shared lock on the temporary file while it is this file's
    unsigned mode_ = 0666;
    bool explicitMode_ = false;
    std::string error_;
};

// A file read by position, holding no more of it in memory than asked for.
class FileReader {
public:
    explicit FileReader(const std::string& path);  // an empty path opens nothing
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    bool ok() const { return fd_ >= 0; }
    uint64_t size() const { return size_; }
    // Reads up to n bytes at offset; the number read (short at the end of the file).
    std::size_t readAt(uint64_t offset, void* buf, std::size_t n) const;

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

// Writes `size` bytes to `target` through SafeFile with no backup (a new file
// of that name replaces any other). False, with *why set, on failure.
bool WriteFileSafely(const std::string& target, const void* data, std::size_t size,
                     std::string* why = nullptr);

// True when a regular file of that exact name exists.
bool FileExists(const std::string& path);

// The existing file whose name is `path` with the letters of its extension in
// any case (CAST.KV5, CAST.kv5): the exact name first. Empty when none exists.
// While a TListedFolders of this thread lists the folder, the other cases are
// taken from its listing instead of reading the folder (listed_folders.h).
std::string FindFileCaseless(const std::string& path);

// Whether `path` may be written: no file of that name exists (FindFileCaseless),
// or the user agrees to replace it (platform::askReplace, with the name as
// given).
bool MayReplaceFileCaseless(const std::string& path);

// Whole file into `out`; false (with *why) when it cannot be read. Files larger
// than `limit` bytes are refused with a message saying so.
bool ReadWholeFile(const std::string& path, std::string& out, std::size_t limit,
                   std::string* why = nullptr);

// Text of an errno value.
std::string ErrnoText(int err);

// The backup name of Name: B + "~" + E (CAST1.~KV5), or when that exists the
// first free B + "~" + E + "~" + n for n = 1..99, or ~99 when all exist. An
// existing file of the chosen name is erased.
std::string BackupFileName(const std::string& Name);

} // namespace kvdata
