// The firmware update's steps on a logger disk in a fake USB tree, on a fake
// clock: the configuration backup, the staged image, the update folder, and
// the guard that the same logger is still there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "device_host.h"
#include "extension/device/firmware_operations.h"
#include "sim/usb_tree.h"
#include "support/error_of.h"
#include "support/temp_dir.h"

using namespace kvcomm;

using namespace vytfirmware;
using kvtest::errorOf;
using kvtest::readFileBytes;
namespace fs = std::filesystem;

namespace {

// Writes a file, making its folders.
void put(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    kvtest::writeFileBytes(p, bytes);
}

// SetUp adds an RTA370 logger and a calibration file under config/, then builds the FirmwareDevice
// by hand. The view callbacks store the last detail and backup texts so tests can check them.
class LoggerDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        logger = tree.addLogger({.model = "RTA370", .serial = "1234"});
        disk = tree.disk(logger);
        put(disk / "config/calib/sensor.cal", "A1=0.001\r\nB1=2.5\r\n");
        FirmwareDevice device;
        device.usbId = tree.usbKey(logger);
        device.root = disk;
        device.port = static_cast<unsigned>(tree.comNumber(logger));
        device.identity = {"RTA370", "1234", "3.1.2", "2.0.0"};
        FirmwareView view;
        view.detail = [this](const std::string& t) { detail = t; };
        view.backup = [this](const std::string& t) { backupLine = t; };
        ops = std::make_unique<FirmwareOperations>(view, device);
        // Earlier tests leave backup folders behind. Removing them lets backups() count only this
        // test's folders.
        fs::remove_all(firmwareBackupFolder());
    }

    static std::size_t backups()
    {
        std::error_code ec;
        std::size_t n = 0;
        // A backup folder that does not exist sets ec, which ends the loop with a count of 0.
        for (auto it = fs::directory_iterator(firmwareBackupFolder(), ec); !ec && it != fs::directory_iterator(); ++it)
            ++n;
        return n;
    }

    devtest::DeviceHost host;
    // The clock takes host by reference, and members are built in declaration order, so host must
    // be declared first.
    devtest::PumpingFakeClock clock{host};
    kvsim::UsbTree tree;
    int logger = 0;
    fs::path disk;
    std::unique_ptr<FirmwareOperations> ops;
    std::string detail, backupLine;
};

} // namespace

TEST_F(LoggerDisk, BackupCopiesTheConfigurationAndReadsItBack)
{
    ops->backup();
    const fs::path dir = ops->backupDir;
    EXPECT_EQ(dir.parent_path(), fs::path(std::getenv("XDG_DATA_HOME")) / "MEVO_OV/FirmwareBackups");
    const std::string name = dir.filename().string();
    // The folder name is "SN" plus the serial, the process id and the clock's milliseconds
    // truncated to 32 bits.
    const std::string head = "SN1234-" + std::to_string(::getpid()) + "-";
    EXPECT_EQ(name.rfind(head, 0), 0u) << name;
    EXPECT_EQ(name.substr(head.size()), std::to_string(static_cast<uint32_t>(clock.nowMs())));
    EXPECT_EQ(readFileBytes(dir / "system.ini"), readFileBytes(disk / "config/system.ini"));
    EXPECT_EQ(readFileBytes(dir / "calib/sensor.cal"), "A1=0.001\r\nB1=2.5\r\n");
    // Two files: config/system.ini, kept at the folder's top, and calib/sensor.cal, kept under its
    // relative path.
    EXPECT_EQ(ops->backupFiles.size(), 2u);
    EXPECT_EQ(backupLine, "Configuration backup: " + dir.string());
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);

    // A second backup within the same millisecond has no name of its own.
    EXPECT_EQ(errorOf([&] { ops->backup(); }), "Cannot create a unique config backup");
    // The failed second backup leaves the first folder as it was and keeps backupDir pointing at
    // it.
    EXPECT_EQ(backups(), 1u);
    EXPECT_EQ(ops->backupDir, dir);
}

// Each case changes config/ and expects the error, no backup folder and an empty backupDir.
// config/ is then restored from the saved copy, so the cases do not add up.
TEST_F(LoggerDisk, BackupRefusesWhatItCannotCopyFaithfullyBeforeWritingAnything)
{
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string error;
    } cases[] = {
        {"a link in config", [&] { fs::create_symlink("/etc/passwd", disk / "config/calib/passwd"); },
         "Config contains a link or junction"},
        {"a linked folder in config", [&] { fs::create_directory_symlink(disk / "instrument", disk / "config/data"); },
         "Config contains a link or junction"},
        {"513 files",
         [&] {
             // 511 new files plus system.ini and sensor.cal give 513 files.
             for (int i = 0; i < 511; ++i)
                 put(disk / "config/many" / std::to_string(i), "x");
         },
         "Config contains too many files"},
        {"nine levels deep", [&] { put(disk / "config/1/2/3/4/5/6/7/8/9/deep.cal", "x"); },
         "Unexpected config folder structure"},
        {"over 32 MB",
         [&] {
             // Eight files of 4 MiB add exactly 32 MiB; the files already there push the total
             // over the limit.
             for (int i = 0; i < 8; ++i)
                 put(disk / "config/big" / std::to_string(i), std::string(4 * 1048576, 'b'));
         },
         "Config backup exceeds 32 MB"},
        {"a pipe in config", [&] { ASSERT_EQ(::mkfifo((disk / "config/calib/pipe").c_str(), 0600), 0); },
         "Expected a regular file: " + (disk / "config/calib/pipe").string()},
        {"a system.ini of another logger",
         [&] { put(disk / "config/system.ini", kvsim::UsbTree::systemIni({.serial = "77"})); },
         "Disk configuration belongs to a different device"},
    };
    for (const auto& c : cases) {
        // The saved copy is kept under the tree root, outside the logger disk.
        const fs::path saved = tree.root() / "saved-config";
        fs::copy(disk / "config", saved, fs::copy_options::recursive);
        c.change();
        EXPECT_EQ(errorOf([&] { ops->backup(); }), c.error) << c.what;
        EXPECT_EQ(backups(), 0u) << c.what;
        EXPECT_TRUE(ops->backupDir.empty()) << c.what;
        fs::remove_all(disk / "config");
        fs::rename(saved, disk / "config");
    }
    // Eight levels are fine.
    put(disk / "config/1/2/3/4/5/6/7/8/deep.cal", "x");
    ops->backup();
    EXPECT_EQ(readFileBytes(ops->backupDir / "1/2/3/4/5/6/7/8/deep.cal"), "x");
}

TEST_F(LoggerDisk, StagedImageIsWrittenReadBackAndWatched)
{
    // A 4-byte head and 4092 filler bytes make 4096 bytes, the count the detail line reports.
    ops->image = std::string("\x3D\xB8\xF3\x96", 4) + std::string(4092, 'i');
    put(disk / "update/rta_m_update.bin", std::string(10000, 'o'));  // an older image is overwritten
    const int64_t before = clock.nowMs();
    ops->stage();
    EXPECT_EQ(readFileBytes(disk / "update/rta_m_update.bin"), ops->image);
    // Staging waits at least 10 s on the fake clock, which pumps host while it advances.
    EXPECT_GE(clock.nowMs() - before, 10000);
    EXPECT_EQ(detail.rfind("Firmware file verified on the device: 4096 / 4096 bytes.\r\n", 0), 0u) << detail;

    // Changed on the disk while the device takes note of it.
    bool changed = false;
    // alongside runs while the clock pumps. It appends one byte to the staged file once, after 15
    // s, while stage is still waiting, and stage must notice the change.
    host.alongside = [&] {
        if (!changed && clock.nowMs() - before > 15000) {
            put(disk / "update/rta_m_update.bin", ops->image + "!");
            changed = true;
        }
    };
    EXPECT_EQ(errorOf([&] { ops->stage(); }), "Firmware file changed after copying. Update was not started.");
    host.alongside = nullptr;

    // Both sizes are refused: 31 bytes is too small and 4 MiB plus one byte too large.
    ops->image = std::string(31, 'x');
    EXPECT_EQ(errorOf([&] { ops->stage(); }), "Invalid firmware image size");
    ops->image = std::string(4 * 1048576 + 1, 'x');
    EXPECT_EQ(errorOf([&] { ops->stage(); }), "Invalid firmware image size");

    fs::remove_all(disk / "update");
    // update/ now exists as a file, so staging refuses it.
    put(disk / "update", "not a folder");
    EXPECT_EQ(errorOf([&] { ops->stage(); }), "Expected a regular folder: " + (disk / "update").string());
}

TEST_F(LoggerDisk, UpdateFolderIsEmptyWithoutEntriesAndStepsStopWhenTheLoggerGoes)
{
    EXPECT_TRUE(ops->diskUpdateFolderEmpty());  // no update folder at all
    fs::create_directories(disk / "update");
    EXPECT_TRUE(ops->diskUpdateFolderEmpty());
    // A hidden entry counts, so the folder is no longer empty.
    put(disk / "update/.hidden", "");
    EXPECT_FALSE(ops->diskUpdateFolderEmpty());

    // cleanConfig needs a verified backup, and none has been made in this test.
    EXPECT_EQ(errorOf([&] { ops->cleanConfig(); }), "No verified config backup is available");

    tree.unplug(logger);
    // While the logger is unplugged, backup stops with the COM message before it touches the disk.
    EXPECT_EQ(errorOf([&] { ops->backup(); }), "The USB COM connection changed. No further commands will be sent.");
    tree.plug(logger);
    ops->bound(true);
    fs::rename(disk / "config", disk / "config.old");
    // bound(false) checks the device without config/, while bound(true) also requires config/ to
    // be a plain folder.
    EXPECT_EQ(errorOf([&] { ops->bound(false); }), "");  // the restart steps do without the configuration
    EXPECT_EQ(errorOf([&] { ops->bound(true); }), "Expected a regular folder: " + (disk / "config").string());
    fs::rename(disk / "config.old", disk / "config");
    // With root pointing at a different folder, the check fails even though the logger is plugged
    // in.
    ops->root = tree.root() / "media/kv/OTHER";
    EXPECT_EQ(errorOf([&] { ops->bound(false); }), "The logger disk changed or disappeared");
}
