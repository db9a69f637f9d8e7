#pragma once
// What a folder's file system is (whether other computers may write it) and
// the lock that the programs of this computer take on a folder while they
// write in it.
//
// The kind comes from the mount table (/proc/self/mountinfo: the entry of the
// folder's device gives the type, "fuse.sshfs" with a FUSE file system's
// subtype) and, where the table names no entry, from statfs's f_type. Network
// file systems (nfs, cifs/smb3, 9p, ...) and FUSE file systems that are not on
// a block device (sshfs, rclone, gvfs, ...) may be written by other
// computers; the kernel's own disks and sticks and FUSE's block-device file
// systems ("fuseblk": exFAT, NTFS on a stick) are of this computer alone.
//
// The folder lock is an flock on the folder. The kernel keeps it for every
// process of this computer (on a FUSE file system that does not lock by
// itself, too); it does not cross to other computers.
#include <string>
#include <string_view>

namespace platform {

struct FileSystemKind {
    // The type as the mount table names it ("ext4", "vfat", "fuseblk",
    // "fuse.sshfs", "nfs4", "cifs"), or by f_type where it names none.
    std::string type;
    // Other computers may write it.
    bool shared = false;
};

// The file system the existing folder `folder` lies on. A folder that cannot
// be looked at counts as of this computer.
FileSystemKind fileSystemOf(const std::string& folder);

// Whether a file system of the type `type` (as the mount table names it)
// may be written by other computers.
bool fileSystemTypeIsShared(std::string_view type);

// For tests: the mount table (in the form of /proc/self/mountinfo) read in
// place of the process's own, so that a folder of a test's local disk counts
// as a share (an entry of its device with a network type); empty for the
// process's own.
void setMountTableForTests(const std::string& path);

// How long a writer waits for another program's lock on a folder, in ms.
constexpr int FolderLockWaitMs = 20000;

// The lock on a folder, exclusive, held from construction to destruction.
// Not re-entrant: a second lock on the same folder within one process waits
// for the first like any other program's.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder, int waitMs = FolderLockWaitMs);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return fd_ >= 0; }
    // Why the folder was not locked when another program held it longer than
    // the wait ("the folder ... is being written by another program"); empty
    // when it is held, or when the folder cannot be locked at all (it cannot
    // be opened, its file system takes no locks): the write then goes on
    // unlocked and reports what is wrong with the folder itself.
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    std::string error_;
};

// For tests: whether folder locks are taken at all; false stands for a
// second computer on a share, whose locks this one does not see.
void setFolderLocking(bool on);

} // namespace platform
