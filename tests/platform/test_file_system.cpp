// Which folders other computers may write: network file systems and FUSE
// file systems not on a block device, by the type the mount table gives the
// folder's device; the kernel's disks and FUSE block devices (a stick's
// exFAT) are of this computer.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/file_system.h"
#include "support/share_folder.h"
#include "support/temp_dir.h"

TEST(FileSystem, NetworkAndUserSpaceFileSystemsAreShares)
{
    const struct {
        const char* type;
        bool shared;
    } cases[] = {
        {"nfs", true},         {"nfs4", true},        {"cifs", true},     {"smb3", true},  {"9p", true},
        {"fuse.sshfs", true},  {"fuse.rclone", true}, {"fuse", true},     {"ceph", true},  {"virtiofs", true},
        {"ext4", false},       {"xfs", false},        {"btrfs", false},   {"vfat", false}, {"exfat", false},
        {"fuseblk", false},    {"fuseblk.ntfs", false}, {"tmpfs", false}, {"overlay", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::fileSystemTypeIsShared(c.type), c.shared) << c.type;
}

// The type comes from the mount table's entry for the folder's device, past
// the optional fields; a table that names no entry of it leaves the folder
// to statfs, which knows this test's own disk as no share.
TEST(FileSystem, TheMountTableEntryOfTheFoldersDeviceNamesItsType)
{
    kvtest::TempDir dir;
    kvtest::TempDir tables("kvmounts");
    struct stat st;
    ASSERT_EQ(::stat(dir.str().c_str(), &st), 0);
    const std::string dev = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    ASSERT_NE(dev, "0:99999");
    const auto table = [&](const std::string& lines) {
        const auto path = tables / "mountinfo";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << lines;
        platform::setMountTableForTests(path.string());
    };
    table("22 1 0:99999 / / rw - ext4 /dev/sda1 rw\n"
          "41 22 " + dev + " / /home/user/net rw,nosuid,nodev master:3 shared:9 - fuse.sshfs user@host:/data rw\n");
    EXPECT_EQ(platform::fileSystemOf(dir.str()).type, "fuse.sshfs");
    EXPECT_TRUE(platform::fileSystemOf(dir.str()).shared);
    table("41 22 " + dev + " / /media/stick rw - fuseblk /dev/sdb1 rw,user_id=0\n");
    EXPECT_FALSE(platform::fileSystemOf(dir.str()).shared);
    table("22 1 0:99999 / / rw - nfs4 server:/ rw\n");
    EXPECT_FALSE(platform::fileSystemOf(dir.str()).shared);
    platform::setMountTableForTests({});
    EXPECT_FALSE(platform::fileSystemOf(dir.str()).shared);

    kvtest::ShareFolder share(dir.path(), tables / "share", "cifs");
    ASSERT_TRUE(share.ok());
    EXPECT_EQ(platform::fileSystemOf(dir.str()).type, "cifs");
    EXPECT_TRUE(platform::fileSystemOf(dir.str()).shared);
}
