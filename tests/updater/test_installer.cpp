// The update installer against stand-in launcher and terminal program
// processes: argument and process checks, package checks, the close wait, and
// whole installations by the real program. What concerns another account
// runs with a second account where the tests run as root.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "launcher/launcher_core.h"
#include "platform/clock.h"
#include "support/line_ends.h"
#include "support/other_account.h"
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
    // Opens at the end so tellg gives the size in one step; a file that cannot be opened yields an
    // empty string, and so does a file whose reported size is zero, such as those under /proc.
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Name of the program entry the installer looks for inside the package, passed as the fifth
// installer argument; the first test shows that a folder or drive prefix on it is rejected.
const std::string kProgramName = "release-1.4.12.exe";

// Lowercase hex SHA-256 of the bytes: each of the 32 digest bytes becomes two digits, high half
// first, so a byte 0xA7 gives "a7" and the whole result is 64 characters.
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

// Polls every 10 ms up to 1000 times, about ten seconds, then reports whether the file exists at
// the end.
bool awaitFile(const fs::path& p)
{
    for (int i = 0; i < 1000 && !fs::exists(p); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(p);
}

// Starts args[0] by its path, with no PATH search, in this process's environment; when errFile is
// given, the child's standard error goes to that file, created or truncated with mode 0600.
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

// Waits for and reaps the child: a normal exit gives its status, a death by signal gives 128 plus
// the signal number, so SIGTERM (15) gives 143, and a failed wait gives -1.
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
        // The canonical root makes every path handed to the installer absolute; the case that
        // passes the relative "app/MEVO_Orvane" must differ from the good one.
        root = fs::canonical(dir.path());
        fs::create_directories(root / "app");
        fs::create_directories(root / "comp");
        exe = root / "app/MEVO_Orvane";
        oldLauncher = readFileBytes(KV_UPDATE_STUB);
        newLauncher = readFileBytes(KV_UPDATE_STUB_NEXT);
        // The launcher and the terminal program both start as copies of the old stub, made
        // executable below; KV_UPDATE_STUB_NEXT holds the replacement launcher that packages
        // carry.
        writeFileBytes(exe, oldLauncher);
        writeFileBytes(root / "comp/MEVO_OV_Runtime", oldLauncher);
        fs::permissions(exe, fs::perms(0755));
        fs::permissions(root / "comp/MEVO_OV_Runtime", fs::perms(0755));
        // The package gets a folder of its own because the installer removes that folder after
        // looking at it, so tests save the package again before each run.
        zipPath = root / "comp/Update-1-2/release.zip";
    }

    void TearDown() override
    {
        // The program is the launcher's child, so it is only signalled here, while the launcher is
        // this process's child and is reaped; tests that saw the launcher end set both ids to -1
        // so TearDown signals neither.
        if (programPid > 0)
            kill(programPid, SIGKILL);
        if (launcherPid > 0) {
            kill(launcherPid, SIGKILL);
            waitpid(launcherPid, nullptr, 0);
        }
    }

    // The stand-in launcher and its terminal program, run by `account` when given.
    void startPrograms(const char* mode = "normal", const kvtest::OtherAccount* account = nullptr)
    {
        // The stub started with "launcher" starts the terminal program and writes that program's
        // pid to program.pid; "stubborn" is the mode used where the program must stay open.
        const std::vector<std::string> command = {exe.string(), "launcher", (root / "comp/MEVO_OV_Runtime").string(),
                                                  (root / "program.pid").string(), mode};
        launcherPid = account ? account->start(command) : spawn(command);
        ASSERT_GT(launcherPid, 0);
        ASSERT_TRUE(awaitFile(root / "program.pid"));
        // Read only once the file exists; std::stoi takes the leading number of its text.
        programPid = std::stoi(readFileBytes(root / "program.pid"));
    }

    void savePackage(const std::string& bytes)
    {
        fs::create_directories(zipPath.parent_path());
        writeFileBytes(zipPath, bytes);
    }

    // Nine installer arguments in a fixed order: launcher path, package path, package checksum,
    // expected version, program entry name, checksum of the current launcher, launcher pid,
    // program pid and "123456"; the first test's cases change one of them by index.
    std::vector<std::string> arguments(const std::string& package, const std::string& version = "1.4.12")
    {
        return {exe.string(), zipPath.string(), sha256Hex(package), version, kProgramName, sha256Hex(oldLauncher),
                std::to_string(launcherPid), std::to_string(programPid), "123456"};
    }

    // Everything of the test handed to the account, which runs the programs.
    void handToAccount(const kvtest::OtherAccount& account)
    {
        // Stops the test with the account's own reason when it cannot be used, before the
        // temporary folder is handed to it.
        ASSERT_TRUE(account.available()) << account.whyNot();
        account.own(dir.path(), true);
    }

    std::string failureOf(const std::vector<std::string>& args, platform::Waiter* waiter = nullptr)
    {
        // An empty result means install returned normally, so a test that expects a failure then
        // compares its message with an empty string.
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
        // Compared with == inside EXPECT_TRUE so a mismatch does not print megabytes of program
        // bytes.
        EXPECT_TRUE(readFileBytes(exe) == oldLauncher) << what;
        // Any other name in the folder, such as a backup or a half-written new launcher, fails
        // here.
        for (const auto& e : fs::directory_iterator(root / "app"))
            EXPECT_EQ(e.path().filename(), "MEVO_Orvane") << what;
        // Signal 0 only checks that the terminal program still exists.
        EXPECT_EQ(kill(programPid, 0), 0) << what;
    }

    // Made by the tests that need it; it outlives the programs it runs,
    // which TearDown ends.
    std::optional<kvtest::OtherAccount> other;
    // Temporary folder that root resolves; every file a test makes lives under it.
    kvtest::TempDir dir{"updater"};
    fs::path root, exe, zipPath;
    std::string oldLauncher, newLauncher;
    // -1 means there is no process to clean up; startPrograms sets both, and tests whose launcher
    // already ended reset them.
    pid_t launcherPid = -1, programPid = -1;
};

} // namespace

TEST_F(InstallerTest, ChecksTheArgumentsAndTheRunningPrograms)
{
    startPrograms();
    const std::string package = kvtest::makeZip({{kProgramName, newLauncher}});
    savePackage(package);
    const auto good = arguments(package);
    // /bin/true is started and reaped at once, so its pid names a process that has already ended.
    const pid_t gone = spawn({"/bin/true"});
    exitCodeOf(gone);

    using Args = std::vector<std::string>;
    // Each case changes one good argument and names the exact message; "stoul" is std::stoul's own
    // exception text for a pid that is not a number.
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
    // The package is saved again each round because the installer deletes it, and every failure
    // must leave the launcher, its folder and the program as they were.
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
    // Takes the bytes by value, so each patch works on its own copy of newLauncher.
    const auto patched = [](std::string bytes, std::size_t at, const std::string& with) {
        return bytes.replace(at, with.size(), with);
    };
    const std::string kOtherKind =
        "The update is a program for another kind of computer. The current program was not changed.";
    // A real Linux program that carries no version note of this updater.
    const std::string noNote = readFileBytes("/bin/true");
    // Starts with "MZ" rather than the ELF magic.
    const std::string notElf = "MZ" + std::string(200, 'x');
    // Cases run from no bytes, through the archive and its entries, to the program's ELF header
    // and last its version note; offsets 18, 4 and 16 are the header's machine, word-size and
    // object-type fields, and the third patch always writes the type the file does not already
    // have.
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
        // Another processor (aarch64, machine 183), word size or object type.
        {kvtest::makeZip({{kProgramName, patched(newLauncher, 18, std::string("\xB7\x00", 2))}}), kOtherKind},
        {kvtest::makeZip({{kProgramName, patched(newLauncher, 4, "\x01")}}), kOtherKind},
        {kvtest::makeZip({{kProgramName, patched(newLauncher, 16, std::string(newLauncher[16] == 2 ? "\x03" : "\x02") + '\0')}}),
         kOtherKind},
        {kvtest::makeZip({{kProgramName, noNote}}), "Update has no version information"},
    };
    // Each package gets the checksum of its own bytes, so the failure comes from the package
    // itself and not from the checksum check.
    for (const auto& c : cases) {
        savePackage(c.package);
        EXPECT_EQ(failureOf(arguments(c.package)), c.error);
        expectUntouched(c.error);
        // The downloaded package goes once the installer has looked at it.
        EXPECT_FALSE(fs::exists(zipPath.parent_path())) << c.error;
    }

    // Just over the size limit (a sparse file; never read).
    fs::create_directories(zipPath.parent_path());
    // An empty file grown with resize_file, so one byte over kSizeCap takes no disk space.
    writeFileBytes(zipPath, "");
    fs::resize_file(zipPath, updater::kSizeCap + 1);
    // The size check comes first: the expected checksum of an empty string never matters, because
    // the message is the size error.
    EXPECT_EQ(failureOf(arguments("")), "Invalid ZIP size");
    expectUntouched("size");
}

TEST_F(InstallerTest, GivesUpWhenTheProgramStaysOpen)
{
    // The stubborn program does not close when asked, so the installer's close wait runs to its
    // end.
    startPrograms("stubborn");
    const std::string package = kvtest::makeZip({{kProgramName, newLauncher}});
    savePackage(package);
    // The installer's close wait runs on this waiter, whose clock the test reads back afterwards.
    platform::FakeWaiter clock;
    EXPECT_EQ(failureOf(arguments(package), &clock),
              "The program is still open. The update was cancelled; close any save dialog before trying again.");
    // The clock's reading minus 1,000,000 is taken as the time the installer waited, which must
    // reach at least kCloseWaitMs before it gives up.
    EXPECT_GE(clock.nowMs() - 1'000'000, updater::kCloseWaitMs);
    expectUntouched("still open");
}

TEST_F(InstallerTest, ReportsAFolderItMayNotWriteTo)
{
    // File permissions do not bind root: as root, the whole run is the other
    // account's, and its installer runs in a child that has dropped to it.
    if (geteuid() == 0) {
        // The account is kept in the fixture so that it outlives the programs it starts here.
        other.emplace();
        handToAccount(*other);
    }
    startPrograms("normal", other ? &*other : nullptr);
    const std::string package = kvtest::makeZip({{kProgramName, newLauncher}});
    savePackage(package);
    // Read and enter only: the folder can still be listed, but no file in it can be created,
    // renamed or removed.
    fs::permissions(root / "app", fs::perms(0555));
    const auto args = arguments(package);
    // As root, failureOf runs through other->run so the installer acts as the account, and its
    // message comes back as the result.
    const std::string error = other ? other->run([&] { return failureOf(args); }) : failureOf(args);
    // Restored before any check, so a failed expectation cannot leave a folder that the temporary
    // directory cannot remove.
    fs::permissions(root / "app", fs::perms(0755));
    EXPECT_EQ(error, "The folder of the existing EXE does not allow replacing the program (" + (root / "app").string() +
                         "). The current program was not changed.");
    expectUntouched("read-only folder");
}

TEST_F(InstallerTest, LeavesTheLauncherOfAnotherAccountAlone)
{
    // Needs a real second account; without one the test is skipped rather than failed.
    other.emplace();
    if (!other->available())
        GTEST_SKIP() << other->whyNot();
    handToAccount(*other);
    startPrograms("normal", &*other);
    const std::string package = kvtest::makeZip({{kProgramName, newLauncher}});
    savePackage(package);

    // Root against the account's launcher file and process.
    EXPECT_EQ(failureOf(arguments(package)),
              "The existing EXE belongs to another account (" + other->name() +
                  "). Run the update as that account; the current program was not changed.");
    expectUntouched("another account's file");
    // A launcher file of root's that the account runs.
    ASSERT_EQ(lchown(exe.c_str(), 0, 0), 0);
    // The first failure removed the package, so it is saved again; with the exe now root's, the
    // file owner check passes and the check on the running process's account is what fails.
    savePackage(package);
    EXPECT_EQ(failureOf(arguments(package)), "MEVO OV runs as another account (" + other->name() +
                                                 "). Run the update as that account; the current program was not changed.");
    expectUntouched("another account's process");
}

TEST_F(InstallerTest, RefusesAPackageThatIsNotAFileWithoutWaiting)
{
    startPrograms();
    const std::string package = kvtest::makeZip({{kProgramName, newLauncher}});
    // Each case puts something other than a regular file at the package path: a pipe would block
    // an open for reading, and /dev/zero never ends.
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a named pipe", [&] { ASSERT_EQ(mkfifo(zipPath.c_str(), 0600), 0); }},
        {"a folder", [&] { fs::create_directory(zipPath); }},
        {"a link to a device", [&] { fs::create_symlink("/dev/zero", zipPath); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared each round, since the previous case left a pipe, folder or link at the package
        // path.
        fs::remove_all(zipPath.parent_path());
        fs::create_directories(zipPath.parent_path());
        c.make();
        // Runs on another thread so a blocked open shows as a timeout instead of hanging the whole
        // test run.
        auto result = std::async(std::launch::async, [&] { return failureOf(arguments(package)); });
        if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the installer waits for a writer";
            // A nonblocking open for writing succeeds only while a reader waits on the pipe, and
            // it frees the blocked reader; closing at once gives that reader end of file.
            close(open(zipPath.c_str(), O_WRONLY | O_NONBLOCK));  // lets it go on
        }
        EXPECT_EQ(result.get(), "Cannot open the downloaded ZIP");
        expectUntouched(c.what);
    }
}

TEST_F(InstallerTest, PutsTheOldLauncherBackWhenTheNewOneCannotStart)
{
    startPrograms();
    fs::copy_file(KV_UPDATE_INSTALLER, root / "comp/VYT_Update");
    // A program of the right kind whose loader does not exist.
    std::string broken = newLauncher;
    // Changing the character after the slash in the loader path keeps the file an ELF program of
    // the right kind, but one whose loader does not exist, so starting it fails with ENOENT.
    const auto loader = broken.find("/ld-linux");
    ASSERT_NE(loader, std::string::npos);
    broken[loader + 1] = 'X';
    const std::string package = kvtest::makeZip({{kProgramName, broken}});
    savePackage(package);

    std::vector<std::string> command = arguments(package);
    // The real installer program takes the nine arguments after its own path.
    command.insert(command.begin(), (root / "comp/VYT_Update").string());
    const pid_t installer = spawn(command, (root / "installer.err").string());
    EXPECT_EQ(exitCodeOf(installer), 1);
    EXPECT_EQ(readFileBytes(root / "installer.err"),
              "MEVO OV update not installed: The new program could not be started (No such file or directory). The "
              "earlier program was put back and started again.\n");
    EXPECT_EQ(exitCodeOf(launcherPid), 128 + SIGTERM);
    // The launcher is reaped above and the program ended with it, so TearDown must signal neither
    // id.
    launcherPid = -1;
    programPid = -1;

    // The old launcher is back byte for byte after the failed start.
    EXPECT_TRUE(readFileBytes(exe) == oldLauncher);
    ASSERT_TRUE(awaitFile(root / "app/restarted"));
    EXPECT_EQ(readFileBytes(root / "app/restarted"), "started with 0 arguments\n");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root / "app"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // Sorted because directory order is unspecified; only the launcher and the marker written by
    // its restart may remain, so no backup or new file is left.
    EXPECT_EQ(names, (std::vector<std::string>{"MEVO_Orvane", "restarted"}));
}

TEST_F(InstallerTest, TheNextStartRemovesWhatAKilledInstallerLeftBehind)
{
    startPrograms("stubborn");
    fs::copy_file(KV_UPDATE_INSTALLER, root / "comp/VYT_Update");
    const std::string package = kvtest::makeZip({{kProgramName, newLauncher}});
    savePackage(package);
    std::vector<std::string> command = arguments(package);
    command.insert(command.begin(), (root / "comp/VYT_Update").string());
    const pid_t installer = spawn(command, (root / "installer.err").string());

    // Killed while it waits for the program to close.
    const fs::path pending = root / ("app/MEVO_Orvane.vyt-new-" + std::to_string(installer));
    ASSERT_TRUE(awaitFile(pending));
    kill(installer, SIGKILL);
    EXPECT_EQ(exitCodeOf(installer), 128 + SIGKILL);
    // SIGKILL gives the installer no chance to clean up, so the pending file stays for the
    // launcher to find.
    ASSERT_TRUE(fs::exists(pending));

    // The launcher's next start, with a program that ends at once.
    const std::string program = readFileBytes("/bin/true"), other = "component";
    launcher::Options o;
    // Fills one payload from a name and its bytes; only the program slot holds a real executable,
    // while the library and installer slots get placeholder text.
    const auto slot = [](launcher::Payload& p, const char* name, const std::string& bytes) {
        p = {name, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), true};
    };
    slot(o.payloads.program, "MEVO_OV_Runtime", program);
    slot(o.payloads.library, "libVYT_Import151.so", other);
    slot(o.payloads.installer, "VYT_Update", other);
    o.dataHome = (root / "data").string();
    o.folderName = "1.4.7_0123456789ab";
    o.launcherPath = exe.string();
    // The launcher's run must succeed, remove the pending file and leave the old launcher in
    // place.
    EXPECT_EQ(launcher::run(o), 0);
    EXPECT_FALSE(fs::exists(pending));
    EXPECT_TRUE(readFileBytes(exe) == oldLauncher);
}

TEST_F(InstallerTest, ReplacesTheLauncherKeepsTheBackupAndStartsTheNewOne)
{
    startPrograms();
    fs::copy_file(KV_UPDATE_INSTALLER, root / "comp/VYT_Update");
    // The program entry comes second, after an unrelated file, so the installer must find it by
    // name.
    const std::string package = kvtest::makeZip({{"notes.txt", "new"}, {kProgramName, newLauncher}});
    savePackage(package);

    std::vector<std::string> command = arguments(package);
    command.insert(command.begin(), (root / "comp/VYT_Update").string());
    const pid_t installer = spawn(command, (root / "installer.err").string());
    // Standard error was sent to installer.err, and it is printed if the exit code is not zero.
    EXPECT_EQ(exitCodeOf(installer), 0) << readFileBytes(root / "installer.err");
    // The terminal program was asked to close, so its launcher ended too.
    EXPECT_EQ(exitCodeOf(launcherPid), 128 + SIGTERM);
    launcherPid = -1;
    programPid = -1;

    EXPECT_TRUE(readFileBytes(exe) == newLauncher);
    // The new launcher keeps mode 0755.
    EXPECT_EQ(fs::status(exe).permissions(), fs::perms(0755));
    std::vector<fs::path> backups;
    for (const auto& e : fs::directory_iterator(root / "app")) {
        const std::string name = e.path().filename().string();
        // A backup is named MEVO_Orvane.previous-, then anything, then .bak; the size check keeps
        // substr in range.
        if (name.rfind("MEVO_Orvane.previous-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".bak")
            backups.push_back(e.path());
        EXPECT_EQ(name.find(".vyt-new-"), std::string::npos) << name;
    }
    // Exactly one backup, holding the old launcher.
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(readFileBytes(backups[0]) == oldLauncher);
    // The package folder is removed after a successful install too.
    EXPECT_FALSE(fs::exists(zipPath.parent_path()));

    // The new launcher was started from its own folder without arguments.
    ASSERT_TRUE(awaitFile(root / "app/restarted"));
    EXPECT_EQ(readFileBytes(root / "app/restarted"), "started with 0 arguments\n");
}

TEST_F(InstallerTest, TheProgramReportsWrongArgumentsAndExitsWithOne)
{
    // Eight arguments after the program path, one short of nine, so the count check fails; no
    // programs are started.
    const pid_t installer = spawn({KV_UPDATE_INSTALLER, "1", "2", "3", "4", "5", "6", "7", "8"},
                                  (root / "installer.err").string());
    EXPECT_EQ(exitCodeOf(installer), 1);
    EXPECT_EQ(readFileBytes(root / "installer.err"),
              "MEVO OV update not installed: Invalid update installation arguments\n");
}

// A program whose headers name note segments again and again is read only
// up to 1 MiB of notes: here three headers name one 512 KiB segment of empty
// notes before the version note's own, and the version is not read.
TEST(ProgramVersion, NoteSegmentsAreReadUpToOneMebibyteTogether)
{
    // Appends v as `bytes` little-endian bytes, low byte first: put(s, 0x1234, 2) appends 0x34 and
    // then 0x12.
    const auto put = [](std::string& s, uint64_t v, int bytes) {
        for (int k = 0; k < bytes; ++k)
            s += static_cast<char>((v >> (8 * k)) & 0xFF);
    };
    // Builds a minimal ELF file with repeats+1 program headers, each naming a note segment: the
    // first `repeats` all name the same 512 KiB of zeros, and the last names the version note
    // placed after them.
    const auto program = [&](int repeats) {
        const std::size_t empty = 512 * 1024;
        // Note layout: name size 8, descriptor size 8 and type, then the owner name and the 8
        // descriptor bytes that the first call reads as 1.4.12.
        std::string note;
        put(note, 8, 4);
        put(note, 8, 4);
        put(note, 1, 4);
        note += std::string("MEVO_OV\0", 8) + std::string("\x01\x00\x04\x00\x0C\x00\x00\x00", 8);
        const int headers = repeats + 1;
        // Magic and ident bytes padded to 16, then the header fields; the program headers start at
        // offset 64, and each is 56 bytes.
        std::string elf = std::string("\x7F" "ELF\x02\x01\x01", 7) + std::string(9, '\0');
        put(elf, 2, 2);
        put(elf, 62, 2);
        put(elf, 1, 4);
        put(elf, 0, 8);
        put(elf, 64, 8);
        put(elf, 0, 8);
        put(elf, 0, 4);
        put(elf, 64, 2);
        put(elf, 56, 2);
        put(elf, headers, 2);
        put(elf, 0, 6);
        // The offset just past the last program header, where the zeros begin: with repeats 1
        // there are two headers, so 64 + 112 = 176.
        const uint64_t segments = 64 + 56 * uint64_t(headers);
        for (int h = 0; h < headers; ++h) {
            const bool last = h == repeats;
            put(elf, 4, 4);
            put(elf, 0, 4);
            // The last header points past the zeros, at segments + 512 KiB, where the note is
            // appended.
            put(elf, last ? segments + empty : segments, 8);
            put(elf, 0, 8);
            put(elf, 0, 8);
            put(elf, last ? note.size() : empty, 8);
            put(elf, last ? note.size() : empty, 8);
            put(elf, 4, 8);
        }
        return elf + std::string(empty, '\0') + note;
    };
    const auto version = [](const std::string& p) {
        try {
            return updater::programVersion(p);
        } catch (const updater::Failure& e) {
            return std::string(e.what());
        }
    };
    // With repeats 1, 512 KiB of empty notes plus the small version note stay under 1 MiB; with
    // repeats 3, three passes over 512 KiB make 1.5 MiB before the version note.
    EXPECT_EQ(version(program(1)), "1.4.12");
    EXPECT_EQ(version(program(3)), "Cannot read update version");
}

TEST(ProgramVersion, ReadsTheVersionNote)
{
    const std::string stub = readFileBytes(KV_UPDATE_STUB);
    const std::string next = readFileBytes(KV_UPDATE_STUB_NEXT);
    EXPECT_EQ(updater::programVersion(next), "1.4.12");

    const std::string owner("MEVO_OV\0", 8);
    // Finds the version note by its owner name; before it sit the name size at at-12, the
    // descriptor size at at-8 and the type at at-4, and the descriptor starts at at+8.
    const auto at = stub.find(owner);
    ASSERT_NE(at, std::string::npos);
    const auto patched = [&](std::size_t offset, const std::string& bytes) {
        std::string copy = stub;
        copy.replace(offset, bytes.size(), bytes);
        return copy;
    };
    // Cases: a new descriptor changes the version read; a changed owner name or type hides the
    // note; a descriptor size of 4 is rejected; a huge descriptor size runs past the data; and a
    // 40-byte cut or bare magic leaves nothing readable.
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

// The process status text the installer reads its checks from: the value
// after a key on its line, whatever the line ends, and the real one of this
// process.
TEST(ProcessStatus, FieldsOfTheStatusTextInEveryForm)
{
    // A sample status text with \r\n line ends; the three-key helper below must find PPid and Uid
    // in it but no Gid.
    const std::string status = "Name:\tupdater_tests\r\n"
                               "State:\tS (sleeping)\r\n"
                               "PPid:\t4242\r\n"
                               "Uid:\t1000\t1001\t1000\t1000\r\n";
    // Shows each key's value in brackets, or "none" when statusField finds no such line.
    const auto fields = [](const std::string& text) {
        std::string s;
        for (const char* key : {"PPid:", "Uid:", "Gid:"}) {
            const std::optional<std::string> v = updater::statusField(text, key);
            s += std::string(key) + (v ? "[" + *v + "]" : " none") + "\n";
        }
        return s;
    };
    // The value keeps the tab after the colon but not the line end.
    const std::string expected = "PPid:[\t4242]\nUid:[\t1000\t1001\t1000\t1000]\nGid: none\n";
    ASSERT_EQ(fields(status), expected);
    // Each other form of the line ends must give the same fields.
    for (const auto& form : kvtest::lineEndForms(status))
        EXPECT_EQ(fields(form.text), expected) << form.name;

    std::ifstream in("/proc/self/status", std::ios::binary);  // its size reads as 0: read to the end
    const std::string own((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<std::string> parent = updater::statusField(own, "PPid:");
    ASSERT_TRUE(parent);
    // The parsed parent id of this process must match getppid.
    EXPECT_EQ(std::stol(*parent), static_cast<long>(::getppid()));
}
