#pragma once
// Files of a measurement set are never half-written: the bytes go to a
// temporary file in the target folder, are flushed to disk, and only then does
// the temporary file take the target's name, the old file moving to its backup
// name first when asked. A failure at any step before the rename leaves every
// existing file as it was. The new file keeps the permissions of the file it
// replaces; a file that had none before gets 0666 less the process's
// file-creation mask.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kvdata {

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
    bool commit(const std::string& existing = {});
    // Undoes a commit: the file it replaced takes its name again from its
    // backup, or the new file goes when it replaced none. False (with
    // error()) when the old file cannot be put back.
    bool revert();
    // Removes the temporary file.
    void discard();

    const std::string& target() const { return target_; }
    const std::string& error() const { return error_; }
    bool failed() const { return !error_.empty(); }

private:
    void fail(const std::string& what, int err);
    std::string target_;
    std::string temp_;
    std::FILE* file_ = nullptr;
    bool finished_ = false;
    bool committed_ = false;
    std::string replaced_;  // the file the commit moved to its backup name
    std::string backup_;    // that backup name
    unsigned mode_ = 0666;
    bool explicitMode_ = false;
    std::string error_;
};

// The files of one save written all or nothing. Every member is written
// through its own SafeFile; all are finished before any old file moves, and
// when one of them cannot take its name those already in place go back, so a
// failure at any step leaves every earlier file as it was (and no backups).
class SafeFileGroup {
public:
    SafeFileGroup() = default;
    SafeFileGroup(const SafeFileGroup&) = delete;
    SafeFileGroup& operator=(const SafeFileGroup&) = delete;

    // A new member writing `target`, its temporary file created at once;
    // when that fails the group has failed (the member takes no writes).
    SafeFile& add(const std::string& target);
    bool failed() const { return !error_.empty(); }
    // Flushes and closes every member; false when any write failed.
    bool finish();
    // Every member takes its name, an existing file of that name (in any
    // letter case of its extension) moving to its backup name first. When
    // one cannot, the members already in place are reverted; false.
    bool commit();
    // After a commit: every member reverted, because a later step of the
    // same save failed.
    void revert();

    // Why the group failed, and the target of the member that failed.
    const std::string& error() const { return error_; }
    const std::string& failedTarget() const { return failedTarget_; }

private:
    void fail(const SafeFile& f);
    std::vector<std::unique_ptr<SafeFile>> files_;
    std::size_t committed_ = 0;
    std::string error_;
    std::string failedTarget_;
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
