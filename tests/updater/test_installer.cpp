// The update installer against stand-in launcher and terminal program
// processes: argument and process checks, package checks, the close wait, and
// a whole installation by the real program.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "support/temp_dir.h"
#include "updater/installer_core.h"
#include "updater/zip_writer.h"

extern char** environ;

namespace fs = std::filesystem;
using kvtest::writeFileBytes;
using kvtest::ZipEntry;

namespace {

// Whole file in one read (the programs compared here are megabytes in the
// sanitizer build).
std::string readFileBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

const std::string kProgramName = "release-1.4.12.exe";

std::string sha256Hex(const std::string& bytes)
{
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), md);
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : md) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

bool awaitFile(const fs::path& p)
{
    for (int i = 0; i < 1000 && !fs::exists(p); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(p);
}

pid_t spawn(const std::vector<std::string>& args, const std::string& errFile = {})
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errFile.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int exitCodeOf(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class InstallerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::canonical(dir.path());
        fs::create_directories(root / "app");
        fs::create_directories(root / "comp");
        exe = root / "app/MEVO_Orvane";
        oldLauncher = readFileBytes(KV_UPDATE_STUB);
        newLauncher = readFileBytes(KV_UPDATE_STUB_NEXT);
        writeFileBytes(exe, oldLauncher);
        writeFileBytes(root / "comp/MEVO_OV_Runtime", oldLauncher);
        fs::permissions(exe, fs::perms(0755));
        fs::permissions(root / "comp/MEVO_OV_Runtime", fs::perms(0755));
        zipPath = root / "comp/Update-1-2/release.zip";
    }

    void TearDown() override
    {
        if (programPid > 0)
            kill(programPid, SIGKILL);
        if (launcherPid > 0) {
            kill(launcherPid, SIGKILL);
            waitpid(launcherPid, nullptr, 0);
        }
    }

    // The stand-in launcher and its terminal program.
    void startPrograms(const char* mode = "normal")
    {
        launcherPid = spawn({exe.string(), "launcher", (root / "comp/MEVO_OV_Runtime").string(),
                             (root / "program.pid").string(), mode});
        ASSERT_GT(launcherPid, 0);
        ASSERT_TRUE(awaitFile(root / "program.pid"));
        programPid = std::stoi(readFileBytes(root / "program.pid"));
    }

    void savePackage(const std::string& bytes)
    {
        fs::create_directories(zipPath.parent_path());
        writeFileBytes(zipPath, bytes);
    }

    std::vector<std::string> arguments(const std::string& package, const std::string& version = "1.4.12")
    {
        return {exe.string(), zipPath.string(), sha256Hex(package), version, kProgramName, sha256Hex(oldLauncher),
                std::to_string(launcherPid), std::to_string(programPid), "123456"};
    }

    std::string failureOf(const std::vector<std::string>& args, platform::Waiter* waiter = nullptr)
    {
        updater::Options o;
        o.arguments = args;
        o.selfPath = (root / "comp/VYT_Update").string();
        o.waiter = waiter;
        try {
            updater::install(o);
            return "";
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    // Nothing changed: the old launcher in place, no new file, both programs running.
    void expectUntouched(const std::string& what)
    {
        EXPECT_TRUE(readFileBytes(exe) == oldLauncher) << what;
        for (const auto& e : fs::directory_iterator(root / "app"))
            EXPECT_EQ(e.path().filename(), "MEVO_Orvane") << what;
        EXPECT_EQ(kill(programPid, 0), 0) << what;
    }

    kvtest::TempDir dir{"updater"};
    fs::path root, exe, zipPath;
    std::string oldLauncher, newLauncher;
    pid_t launcherPid = -1, programPid = -1;
};

} // namespace

TEST_F(InstallerTest, ChecksTheArgumentsAndTheRunningPrograms)
{
    startPrograms();
    const std::string package = kvtest::makeZip({{kProgramName, newLauncher}});
    savePackage(package);
    const auto good = arguments(package);
    const pid_t gone = spawn({"/bin/true"});
    exitCodeOf(gone);

    using Args = std::vector<std::string>;
    struct Case {
        std::function<void(Args&)> change;
        std::string error;
    } cases[] = {
        {[](Args& a) { a.pop_back(); }, "Invalid update installation arguments"},
        {[](Args& a) { a.push_back("x"); }, "Invalid update installation arguments"},
        {[](Args& a) { a[6] = "launcher"; }, "stoul"},
        {[](Args& a) { a[0] = "app/MEVO_Orvane"; }, "The existing EXE path is invalid"},
        {[](Args& a) { a[4] = "bin/" + kProgramName; }, "Invalid ZIP program name"},
        {[](Args& a) { a[4] = "C:" + kProgramName; }, "Invalid ZIP program name"},
        {[&](Args& a) { a[6] = std::to_string(gone); }, "The running program could not be identified"},
        {[](Args& a) { a[7] = "0"; }, "The running program could not be identified"},
        {[](Args& a) { a[6] = std::to_string(getpid()); }, "The target is not the running launcher"},
        {[](Args& a) { a[0] += "2"; }, "The target is not the running launcher"},
        {[](Args& a) { a[7] = a[6]; }, "The main program window changed"},
        {[](Args& a) { a[7] = std::to_string(getpid()); }, "The main program window changed"},
        {[](Args& a) { a[5] = sha256Hex("other"); }, "The existing program changed; start the update again"},
        {[](Args& a) { a[2] = std::string(64, 'A'); },
         "The ZIP checksum does not match. The current program was not changed."},
        {[&](Args& a) { a[2] = sha256Hex(package).substr(0, 63) + "X"; },
         "The ZIP checksum does not match. The current program was not changed."},
        {[](Args& a) { a[3] = "1.4.12.7"; }, "ZIP program version does not match the update manifest"},
        {[](Args& a) { a[3] = "1.4.13"; }, "ZIP program version does not match the update manifest"},
        {[&](Args& a) { a[1] = (root / "missing.zip").string(); }, "Cannot open the downloaded ZIP"},
    };
    for (const auto& c : cases) {
        Args args = good;
        c.change(args);
        savePackage(package);
        EXPECT_EQ(failureOf(args), c.error);
        expectUntouched(c.error);
    }
}

TEST_F(InstallerTest, ChecksThePackageAndTheProgramInIt)
{
    startPrograms();
    const std::string noNote = readFileBytes("/bin/true");
    const std::string notElf = "MZ" + std::string(200, 'x');
    struct Case {
        std::string package;
        std::string error;
    } cases[] = {
        {"", "Invalid ZIP size"},
        {"this is not an archive", "Invalid ZIP archive"},
        {kvtest::makeZip({{"readme.txt", "hello"}}), "The ZIP does not contain the expected program"},
        {kvtest::makeZip({{kProgramName, newLauncher}, {"b", "x"}, {kProgramName, newLauncher}}),
         "Duplicate program in ZIP"},
        {kvtest::makeZip({{kProgramName, "", true}, {kProgramName + "x", newLauncher}}), "Invalid program entry"},
        {kvtest::makeZip({{kProgramName, newLauncher, false, true}}), "Invalid program entry"},
        {kvtest::makeZip({{kProgramName, ""}}), "Invalid program entry"},
        {kvtest::makeZip({{kProgramName, newLauncher, false, false, true}}),
         "ZIP extraction or CRC verification failed"},
        {kvtest::makeZip({{kProgramName, notElf}}), "The update is not a Linux program"},
        {kvtest::makeZip({{kProgramName, "\x7F" "ELF"}}), "The update is not a Linux program"},
        {kvtest::makeZip({{kProgramName, noNote}}), "Update has no version information"},
    };
    for (const auto& c : cases) {
        savePackage(c.package);
        EXPECT_EQ(failureOf(arguments(c.package)), c.error);
        expectUntouched(c.error);
        // The downloaded package goes once the installer has looked at it.
        EXPECT_FALSE(fs::exists(zipPath.parent_path())) << c.error;
    }

    // Just over the size limit (a sparse file; never read).
    fs::create_directories(zipPath.parent_path());
    writeFileBytes(zipPath, "");
    fs::resize_file(zipPath, updater::kSizeCap + 1);
    EXPECT_EQ(failureOf(arguments("")), "Invalid ZIP size");
    expectUntouched("size");
}

TEST_F(InstallerTest, GivesUpWhenTheProgramStaysOpen)
{
    startPrograms("stubborn");
    const std::string package = kvtest::makeZip({{kProgramName, newLauncher}});
    savePackage(package);
    platform::FakeWaiter clock;
    EXPECT_EQ(failureOf(arguments(package), &clock),
              "The program is still open. The update was cancelled; close any save dialog before trying again.");
    EXPECT_GE(clock.nowMs() - 1'000'000, updater::kCloseWaitMs);
    expectUntouched("still open");
}

TEST_F(InstallerTest, ReportsAFolderItMayNotWriteTo)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the superuser";
    startPrograms();
    const std::string package = kvtest::makeZip({{kProgramName, newLauncher}});
    savePackage(package);
    fs::permissions(root / "app", fs::perms(0555));
    const std::string error = failureOf(arguments(package));
    fs::permissions(root / "app", fs::perms(0755));
    EXPECT_EQ(error, "The folder of the existing EXE does not allow replacing the program (" + (root / "app").string() +
                         "). The current program was not changed.");
    expectUntouched("read-only folder");
}

TEST_F(InstallerTest, ReplacesTheLauncherKeepsTheBackupAndStartsTheNewOne)
{
    startPrograms();
    fs::copy_file(KV_UPDATE_INSTALLER, root / "comp/VYT_Update");
    const std::string package = kvtest::makeZip({{"notes.txt", "new"}, {kProgramName, newLauncher}});
    savePackage(package);

    std::vector<std::string> command = arguments(package);
    command.insert(command.begin(), (root / "comp/VYT_Update").string());
    const pid_t installer = spawn(command, (root / "installer.err").string());
    EXPECT_EQ(exitCodeOf(installer), 0) << readFileBytes(root / "installer.err");
    // The terminal program was asked to close, so its launcher ended too.
    EXPECT_EQ(exitCodeOf(launcherPid), 128 + SIGTERM);
    launcherPid = -1;
    programPid = -1;

    EXPECT_TRUE(readFileBytes(exe) == newLauncher);
    EXPECT_EQ(fs::status(exe).permissions(), fs::perms(0755));
    std::vector<fs::path> backups;
    for (const auto& e : fs::directory_iterator(root / "app")) {
        const std::string name = e.path().filename().string();
        if (name.rfind("MEVO_Orvane.previous-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".bak")
            backups.push_back(e.path());
        EXPECT_EQ(name.find(".vyt-new-"), std::string::npos) << name;
    }
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(readFileBytes(backups[0]) == oldLauncher);
    EXPECT_FALSE(fs::exists(zipPath.parent_path()));

    // The new launcher was started from its own folder without arguments.
    ASSERT_TRUE(awaitFile(root / "app/restarted"));
    EXPECT_EQ(readFileBytes(root / "app/restarted"), "started with 0 arguments\n");
}

TEST_F(InstallerTest, TheProgramReportsWrongArgumentsAndExitsWithOne)
{
    const pid_t installer = spawn({KV_UPDATE_INSTALLER, "1", "2", "3", "4", "5", "6", "7", "8"},
                                  (root / "installer.err").string());
    EXPECT_EQ(exitCodeOf(installer), 1);
    EXPECT_EQ(readFileBytes(root / "installer.err"),
              "MEVO OV update not installed: Invalid update installation arguments\n");
}

TEST(ProgramVersion, ReadsTheVersionNote)
{
    const std::string stub = readFileBytes(KV_UPDATE_STUB);
    const std::string next = readFileBytes(KV_UPDATE_STUB_NEXT);
    EXPECT_EQ(updater::programVersion(next), "1.4.12");

    const std::string owner("MEVO_OV\0", 8);
    const auto at = stub.find(owner);
    ASSERT_NE(at, std::string::npos);
    const auto patched = [&](std::size_t offset, const std::string& bytes) {
        std::string copy = stub;
        copy.replace(offset, bytes.size(), bytes);
        return copy;
    };
    struct Case {
        std::string program;
        std::string result;
    } cases[] = {
        {patched(at + 8, std::string("\x02\x00\x05\x00\x09\x00\x03\x00", 8)), "2.5.9"},
        {patched(at, "MEVO_XX"), "Update has no version information"},
        {patched(at - 4, std::string("\x02\x00\x00\x00", 4)), "Update has no version information"},
        {patched(at - 8, std::string("\x04\x00\x00\x00", 4)), "Invalid update version"},
        {patched(at - 8, std::string("\xFF\xFF\x00\x00", 4)), "Cannot read update version"},
        {stub.substr(0, 40), "Cannot read update version"},
        {"\x7F" "ELF" + std::string(100, '\0'), "Cannot read update version"},
    };
    for (const auto& c : cases) {
        std::string got;
        try {
            got = updater::programVersion(c.program);
        } catch (const updater::Failure& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.result);
    }
}
