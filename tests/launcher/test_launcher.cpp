// The launcher's install, repair, lock and start, with test payloads and a
// stand-in terminal program (a shell script that records what it was given).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/launcher_core.h"
#include "platform/clock.h"
#include "support/temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;
using launcher::Failure;
using launcher::Options;

namespace {

// The stand-in terminal program: records its arguments and the launcher's
// variables in $KV_STUB_OUT, then exits with $KV_STUB_EXIT (or is killed).
const std::string kProgram =
    "#!/bin/sh\n"
    "{ for a in \"$@\"; do printf 'arg:%s\\n' \"$a\"; done\n"
    "  printf 'path:%s\\npid:%s\\nhelper:%s\\n' \"$VYT_LAUNCHER_PATH\" \"$VYT_LAUNCHER_PID\" \"$VYT_UPDATE_HELPER\"\n"
    "} > \"$KV_STUB_OUT.tmp\" && mv \"$KV_STUB_OUT.tmp\" \"$KV_STUB_OUT\"\n"
    "[ \"$KV_STUB_EXIT\" = kill ] && kill -9 $$\n"
    "exit ${KV_STUB_EXIT:-7}\n";

std::string patterned(std::size_t size, unsigned seed)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
    return s;
}

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = patterned(100000, 1);   // several read chunks, the last one partial
        installer = patterned(16384, 2);  // exactly one chunk
        setenv("KV_STUB_OUT", (dir.path() / "seen").c_str(), 1);
        unsetenv("KV_STUB_EXIT");
        // What a terminal program inherits must be the launcher's own values.
        setenv("VYT_LAUNCHER_PID", "stale", 1);
    }

    Options options()
    {
        Options o;
        const auto slot = [](launcher::Payload& p, const char* name, const std::string& bytes) {
            p.fileName = name;
            p.data = reinterpret_cast<const unsigned char*>(bytes.data());
            p.size = bytes.size();
            p.embedded = true;
        };
        slot(o.payloads.program, "MEVO_OV_Runtime", kProgram);
        slot(o.payloads.library, "libVYT_Import151.so", library);
        slot(o.payloads.installer, "VYT_Update", installer);
        o.dataHome = (dir.path() / "data home").string();
        o.folderName = "1.4.7_0123456789ab";
        o.launcherPath = "/opt/MEVO OV/MEVO_Orvane";
        return o;
    }

    fs::path folder() const { return dir.path() / "data home/MEVO_OV/1.4.7_0123456789ab"; }

    std::string failureOf(const Options& o)
    {
        try {
            launcher::run(o);
            return "";
        } catch (const Failure& e) {
            return e.what();
        }
    }

    void expectInstalled()
    {
        EXPECT_EQ(kvtest::readFileBytes(folder() / "MEVO_OV_Runtime"), kProgram);
        EXPECT_EQ(kvtest::readFileBytes(folder() / "libVYT_Import151.so"), library);
        EXPECT_EQ(kvtest::readFileBytes(folder() / "VYT_Update"), installer);
    }

    kvtest::TempDir dir{"launcher"};
    std::string library, installer;
};

} // namespace

TEST(LauncherLock, NameFromTheFolderHash)
{
    EXPECT_EQ(launcher::lockName(""), "MEVO_OV_install_811ca1ad");
    EXPECT_EQ(launcher::lockName("A"), "MEVO_OV_install_2c12e684");
    EXPECT_EQ(launcher::lockName("a"), "MEVO_OV_install_0c12b424");
    // One step per UTF-16 unit: U+00E9 is one unit, U+1F30A a surrogate pair.
    EXPECT_EQ(launcher::lockName("\xC3\xA9"), "MEVO_OV_install_8411de0c");
    EXPECT_EQ(launcher::lockName("\xF0\x9F\x8C\x8A"), "MEVO_OV_install_05f2f2eb");
    EXPECT_EQ(launcher::lockName("/home/u/.local/share/MEVO_OV/1.4.7_abc"), "MEVO_OV_install_01a39f25");
}

TEST_F(LauncherTest, InstallsTheComponentsAndRunsTheProgram)
{
    Options o = options();
    o.arguments = {"export", "/data/in folder", "", "two  blanks"};
    EXPECT_EQ(launcher::run(o), 7);
    expectInstalled();

    struct stat st {};
    ASSERT_EQ(stat(folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    for (const char* name : {"MEVO_OV_Runtime", "libVYT_Import151.so", "VYT_Update"}) {
        ASSERT_EQ(stat((folder() / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0500u) << name;
    }
    EXPECT_EQ(kvtest::readFileBytes(dir.path() / "seen"),
              "arg:export\narg:/data/in folder\narg:\narg:two  blanks\n"
              "path:/opt/MEVO OV/MEVO_Orvane\npid:" + std::to_string(getpid()) + "\nhelper:" +
                  (folder() / "VYT_Update").string() + "\n");

    // Without a given path the launcher names its own executable; the exit
    // code passes through, a killed program counts as 128 + signal.
    o.launcherPath.clear();
    o.arguments.clear();
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (auto [code, expected] : {std::pair{"0", 0}, {"7", 7}, {"kill", 128 + SIGKILL}}) {
        setenv("KV_STUB_EXIT", code, 1);
        EXPECT_EQ(launcher::run(o), expected) << code;
    }
    EXPECT_NE(kvtest::readFileBytes(dir.path() / "seen").find("path:" + self + "\n"), std::string::npos);
}

TEST_F(LauncherTest, RewritesAChangedComponentOnTheNextStart)
{
    const Options o = options();
    ASSERT_EQ(launcher::run(o), 7);
    const fs::path lib = folder() / "libVYT_Import151.so";

    struct Damage {
        const char* what;
        void (*apply)(const fs::path& p, const std::string& good);
    } damages[] = {
        {"last byte changed", [](const fs::path& p, const std::string& good) {
             std::string bad = good;
             bad.back() ^= 1;
             fs::remove(p);
             kvtest::writeFileBytes(p, bad);
         }},
        {"longer", [](const fs::path& p, const std::string& good) {
             fs::remove(p);
             kvtest::writeFileBytes(p, good + "x");
         }},
        {"shorter", [](const fs::path& p, const std::string& good) {
             fs::remove(p);
             kvtest::writeFileBytes(p, good.substr(0, good.size() - 1));
         }},
        {"missing", [](const fs::path& p, const std::string&) { fs::remove(p); }},
        {"a link to the right bytes", [](const fs::path& p, const std::string& good) {
             fs::remove(p);
             kvtest::writeFileBytes(p.string() + ".elsewhere", good);
             fs::create_symlink(p.string() + ".elsewhere", p);
         }},
    };
    for (const auto& d : damages) {
        d.apply(lib, library);
        EXPECT_EQ(launcher::run(o), 7) << d.what;
        EXPECT_FALSE(fs::is_symlink(lib)) << d.what;
        expectInstalled();
    }

    // An intact component is left as it is.
    struct stat before {}, after {};
    ASSERT_EQ(stat(lib.c_str(), &before), 0);
    EXPECT_EQ(launcher::run(o), 7);
    ASSERT_EQ(stat(lib.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(LauncherTest, RefusesAFolderThatIsNotAPlainFolderOfTheUser)
{
    const Options o = options();
    const fs::path base = dir.path() / "data home/MEVO_OV";
    fs::create_directories(base);
    fs::create_directories(dir.path() / "elsewhere");

    fs::create_directory_symlink(dir.path() / "elsewhere", folder());
    EXPECT_EQ(failureOf(o), "The program cache folder is not a regular directory.");
    fs::remove(folder());

    kvtest::writeFileBytes(folder(), "a file");
    EXPECT_EQ(failureOf(o), "The program cache folder is not a regular directory.");
    fs::remove(folder());

    if (geteuid() == 0) {  // only root can hand a folder to someone else
        fs::create_directory(folder());
        ASSERT_EQ(chown(folder().c_str(), 4321, 4321), 0);
        EXPECT_EQ(failureOf(o), "The program cache folder is not a regular directory.");
        fs::remove(folder());
    }
    EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere"));
    EXPECT_FALSE(fs::exists(dir.path() / "seen"));

    kvtest::writeFileBytes(dir.path() / "data home/MEVO_OV/1.4.7_0123456789ab-x", "");
    Options blocked = o;
    blocked.folderName = "1.4.7_0123456789ab-x/sub";
    EXPECT_EQ(failureOf(blocked), "Cannot create the program folder in AppData.");
}

TEST_F(LauncherTest, ReportsAComponentTheBuildDidNotCarry)
{
    Options o = options();
    o.payloads.library.embedded = false;
    o.payloads.library.data = nullptr;
    o.payloads.library.size = 0;
    try {
        launcher::run(o);
        ADD_FAILURE();
    } catch (const Failure& e) {
        EXPECT_STREQ(e.what(), "The embedded program is missing.");
        EXPECT_NE(e.detail().find("libVYT_Import151.so"), std::string::npos);
    }
    o.payloads.library.embedded = true;
    EXPECT_EQ(failureOf(o), "Cannot read the embedded program.");
    EXPECT_FALSE(fs::exists(dir.path() / "seen"));
}

TEST_F(LauncherTest, WaitsForAnotherStartThatIsInstalling)
{
    Options o = options();
    const fs::path base = dir.path() / "data home/MEVO_OV";
    fs::create_directories(base);
    const fs::path lockFile = base / launcher::lockName(folder().string());
    const int held = open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    // While the other start holds the lock nothing is installed; once it lets
    // go, this start installs and runs.
    platform::FakeWaiter clock;
    int sleeps = 0;
    clock.onSleep = [&](int64_t) {
        ++sleeps;
        EXPECT_FALSE(fs::exists(folder() / "MEVO_OV_Runtime"));
        if (clock.nowMs() >= 1'000'000 + 10'000)
            flock(held, LOCK_UN);
    };
    o.waiter = &clock;
    EXPECT_EQ(launcher::run(o), 7);
    EXPECT_GE(clock.nowMs(), 1'000'000 + 10'000);
    expectInstalled();

    // A start that never gets the lock gives up after 30 s.
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    platform::FakeWaiter patient;
    o.waiter = &patient;
    fs::remove(dir.path() / "seen");
    EXPECT_EQ(failureOf(o), "Another MEVO OV start is still preparing its files. Try again.");
    EXPECT_GE(patient.nowMs() - 1'000'000, launcher::kLockWaitMs);
    EXPECT_LT(patient.nowMs() - 1'000'000, launcher::kLockWaitMs + 1000);
    EXPECT_FALSE(fs::exists(dir.path() / "seen"));
    close(held);
}

TEST_F(LauncherTest, RemovesDownloadsOfEndedPrograms)
{
    const Options o = options();
    ASSERT_EQ(launcher::run(o), 7);
    // A process id that is certainly gone: a child that has been waited for.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    const fs::path stale = folder() / ("Update-" + std::to_string(gone) + "-123");
    const fs::path live = folder() / ("Update-" + std::to_string(getpid()) + "-456");
    for (const auto& f : {stale, live}) {
        fs::create_directory(f);
        kvtest::writeFileBytes(f / "release.zip", "PK");
    }
    EXPECT_EQ(launcher::run(o), 7);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live / "release.zip"));
}

TEST_F(LauncherTest, TwoLaunchersStartedAtOnce)
{
    const Options o = options();
    kvtest::writeFileBytes(dir.path() / "program", kProgram);
    kvtest::writeFileBytes(dir.path() / "library", library);
    kvtest::writeFileBytes(dir.path() / "installer", installer);
    const std::string home = o.dataHome, folderName = o.folderName;
    const std::string files[] = {(dir.path() / "program").string(), (dir.path() / "library").string(),
                                 (dir.path() / "installer").string()};
    pid_t pids[2];
    for (int i = 0; i < 2; ++i) {
        const std::string out = "KV_STUB_OUT=" + (dir.path() / ("seen" + std::to_string(i))).string();
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("KV_STUB_OUT=", 0) != 0)
                env.push_back(*e);
        env.push_back(const_cast<char*>(out.c_str()));
        env.push_back(nullptr);
        const std::string index = std::to_string(i);
        const char* argv[] = {KV_LAUNCHER_STAND_IN, home.c_str(), folderName.c_str(), files[0].c_str(),
                              files[1].c_str(), files[2].c_str(), "run", index.c_str(), nullptr};
        ASSERT_EQ(posix_spawn(&pids[i], KV_LAUNCHER_STAND_IN, nullptr, nullptr, const_cast<char**>(argv), env.data()),
                  0);
    }
    for (int i = 0; i < 2; ++i) {
        int status = 0;
        ASSERT_EQ(waitpid(pids[i], &status, 0), pids[i]);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 7) << i;
        const std::string expected = "arg:run\narg:" + std::to_string(i) + "\n";
        EXPECT_EQ(kvtest::readFileBytes(dir.path() / ("seen" + std::to_string(i))).substr(0, expected.size()), expected);
    }
    expectInstalled();
}
