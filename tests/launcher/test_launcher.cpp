// The launcher's install, repair, lock and start, with test payloads and a
// stand-in terminal program that records what it was given; its folder
// checks against a second account where the tests run as root.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "launcher/launcher_core.h"
#include "platform/clock.h"
#include "support/other_account.h"
#include "support/temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;
using launcher::Failure;
using launcher::Options;

namespace {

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
        programBytes = kvtest::readFileBytes(KV_PROGRAM_STAND_IN);
        ASSERT_FALSE(programBytes.empty());
        library = patterned(100000, 1);   // several read chunks, the last one partial
        installer = patterned(16384, 2);  // exactly one chunk
        setenv("KV_STUB_OUT", (dir.path() / "seen").c_str(), 1);
        unsetenv("KV_STUB_EXIT");
        unsetenv("KV_STUB_LOAD");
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
        slot(o.payloads.program, "MEVO_OV_Runtime", programBytes);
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
        EXPECT_EQ(kvtest::readFileBytes(folder() / "MEVO_OV_Runtime"), programBytes);
        EXPECT_EQ(kvtest::readFileBytes(folder() / "libVYT_Import151.so"), library);
        EXPECT_EQ(kvtest::readFileBytes(folder() / "VYT_Update"), installer);
    }

    kvtest::TempDir dir{"launcher"};
    std::string programBytes, library, installer;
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
        EXPECT_EQ(failureOf(o), "The folder " + fs::canonical(folder()).string() +
                                    " belongs to another account (user id 4321). MEVO OV runs only from folders "
                                    "that are yours.");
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
    kvtest::writeFileBytes(dir.path() / "program", programBytes);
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

// TERM, INT and HUP sent to a launcher reach the program it started, which
// ends in its own way; the launcher waits for it and returns its exit code.
// A signal the launcher was started ignoring stays ignored, for the program too.
TEST_F(LauncherTest, PassesEndingSignalsOnToTheProgram)
{
    const Options o = options();
    kvtest::writeFileBytes(dir.path() / "program", programBytes);
    kvtest::writeFileBytes(dir.path() / "library", library);
    kvtest::writeFileBytes(dir.path() / "installer", installer);
    const std::string files[] = {(dir.path() / "program").string(), (dir.path() / "library").string(),
                                 (dir.path() / "installer").string()};
    const struct {
        int sent;
        bool ignoredAtStart;  // the launcher starts with it ignored
        int reaching;         // the signal the program gets
    } cases[] = {
        {SIGTERM, false, SIGTERM},
        {SIGINT, false, SIGINT},
        {SIGHUP, false, SIGHUP},
        {SIGHUP, true, SIGTERM},  // HUP does nothing; TERM follows it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.sent)) + (c.ignoredAtStart ? ", ignored at the start" : ""));
        const fs::path seen = dir.path() / ("seen-" + std::to_string(c.sent) + (c.ignoredAtStart ? "-ignored" : ""));
        const std::string out = "KV_STUB_OUT=" + seen.string();
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("KV_STUB_", 0) != 0)
                env.push_back(*e);
        env.push_back(const_cast<char*>(out.c_str()));
        env.push_back(const_cast<char*>("KV_STUB_EXIT=signal"));
        env.push_back(nullptr);
        const char* argv[] = {KV_LAUNCHER_STAND_IN, o.dataHome.c_str(), o.folderName.c_str(), files[0].c_str(),
                              files[1].c_str(), files[2].c_str(), nullptr};
        struct sigaction ignore {}, previous {};
        ignore.sa_handler = SIG_IGN;
        if (c.ignoredAtStart)
            sigaction(c.sent, &ignore, &previous);
        pid_t launcherPid = 0;
        const int spawned =
            posix_spawn(&launcherPid, KV_LAUNCHER_STAND_IN, nullptr, nullptr, const_cast<char**>(argv), env.data());
        if (c.ignoredAtStart)
            sigaction(c.sent, &previous, nullptr);
        ASSERT_EQ(spawned, 0);

        // The program writes its id once it waits for a signal.
        const fs::path ready = seen.string() + ".ready";
        for (int i = 0; i < 3000 && !fs::exists(ready); ++i)
            usleep(10000);
        ASSERT_TRUE(fs::exists(ready));
        const pid_t programPid = std::stoi(kvtest::readFileBytes(ready));
        ASSERT_EQ(kill(launcherPid, c.sent), 0);
        if (c.reaching != c.sent)
            ASSERT_EQ(kill(launcherPid, c.reaching), 0);
        int status = 0;
        ASSERT_EQ(waitpid(launcherPid, &status, 0), launcherPid);
        const bool programStillRuns = kill(programPid, 0) == 0;
        if (programStillRuns)
            kill(programPid, SIGKILL);
        EXPECT_FALSE(programStillRuns);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 100 + c.reaching);
        EXPECT_EQ(kvtest::readFileBytes(seen.string() + ".signal"), std::to_string(c.reaching));
    }
}

TEST_F(LauncherTest, StartsTheVerifiedFilesWhenTheFolderIsSwappedBeforeTheStart)
{
    // The real library file and another one under the same name, told apart
    // by the answer of their entry point.
    library = kvtest::readFileBytes(KV_LIBRARY_VERIFIED);
    Options o = options();
    setenv("KV_STUB_LOAD", "1", 1);

    const fs::path planted = dir.path() / "planted";
    fs::create_directories(planted);
    kvtest::writeFileBytes(planted / "MEVO_OV_Runtime",
                           "#!/bin/sh\necho planted > \"$KV_STUB_OUT.planted\"\nexit 3\n");
    fs::permissions(planted / "MEVO_OV_Runtime", fs::perms(0755));
    fs::copy_file(KV_LIBRARY_PLANTED, planted / "libVYT_Import151.so");
    fs::copy_file(planted / "MEVO_OV_Runtime", planted / "VYT_Update");

    // Between the check and the start the folder is exchanged for the other
    // one, and the library beside the verified program is replaced as well.
    const fs::path moved = dir.path() / "verified";
    o.beforeStart = [&] {
        fs::rename(folder(), moved);
        fs::rename(planted, folder());
        fs::rename(moved / "libVYT_Import151.so", moved / "verified.so");
        fs::copy_file(KV_LIBRARY_PLANTED, moved / "libVYT_Import151.so");
    };
    EXPECT_EQ(launcher::run(o), 7);
    const std::string seen = kvtest::readFileBytes(dir.path() / "seen");
    EXPECT_NE(seen.find("\nanswer:1\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\nexe:" + (fs::canonical(moved) / "MEVO_OV_Runtime").string() + "\n"), std::string::npos)
        << seen;
    // The process carries the program's name, not the descriptor's number.
    EXPECT_NE(seen.find("\nname:MEVO_OV_Runtime\n"), std::string::npos) << seen;
    EXPECT_FALSE(fs::exists(dir.path() / "seen.planted"));
}

TEST_F(LauncherTest, RefusesADataFolderThatOtherAccountsCanChange)
{
    kvtest::OtherAccount other;
    Options o = options();
    const fs::path shared = dir.path() / "shared";
    const fs::path home = shared / "data home";
    fs::create_directories(home);
    o.dataHome = home.string();
    const std::string sharedPath = fs::canonical(shared).string(), homePath = fs::canonical(home).string();
    const auto writable = [](const std::string& path) {
        return "Other accounts can change the folder " + path +
               ", so MEVO OV will not run from it. Take away their permission to write to it.";
    };
    const auto foreign = [&](const std::string& path) {
        return "The folder " + path + " belongs to another account (" + other.name() +
               "). MEVO OV runs only from folders that are yours.";
    };

    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string error;  // empty: the start goes ahead
        bool needsAccount;
    } cases[] = {
        {"the data folder writable by all", [&] { fs::permissions(home, fs::perms(0777)); }, writable(homePath), false},
        {"a folder above it writable by all", [&] { fs::permissions(shared, fs::perms(0777)); }, writable(sharedPath),
         false},
        {"the same with the sticky bit", [&] { fs::permissions(shared, fs::perms(01777)); }, "", false},
        {"a folder above it that another account's group may write",
         [&] {
             fs::permissions(shared, fs::perms(0775));
             ASSERT_EQ(lchown(shared.c_str(), getuid(), other.gid()), 0);
         },
         writable(sharedPath), true},
        {"a folder above it of another account", [&] { other.own(shared); }, foreign(sharedPath), true},
        {"the data folder of another account", [&] { other.own(home); }, foreign(homePath), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsAccount && !other.available())
            continue;
        fs::remove(dir.path() / "seen");
        c.arrange();
        EXPECT_EQ(failureOf(o), c.error);
        EXPECT_EQ(fs::exists(dir.path() / "seen"), c.error.empty());
        if (!c.error.empty()) {
            EXPECT_FALSE(fs::exists(home / "MEVO_OV"));
        }
        // Put right, the same start goes ahead.
        ASSERT_EQ(lchown(shared.c_str(), getuid(), getgid()), 0);
        ASSERT_EQ(lchown(home.c_str(), getuid(), getgid()), 0);
        fs::permissions(shared, fs::perms(0755));
        fs::permissions(home, fs::perms(0700));
        EXPECT_EQ(launcher::run(o), 7);
        fs::remove_all(home / "MEVO_OV");
    }
    if (!other.available())
        GTEST_SKIP() << "the cases of another account's folders: " << other.whyNot();
}

TEST_F(LauncherTest, MakesItsFoldersPrivateAndRemovesWhatDoesNotBelongThere)
{
    kvtest::OtherAccount other;
    const Options o = options();
    ASSERT_EQ(launcher::run(o), 7);
    const fs::path base = folder().parent_path();
    fs::permissions(base, fs::perms(0777));
    fs::permissions(folder(), fs::perms(0777));

    // What others could leave in a folder open to all: a settings file that
    // would steer the program, a folder of plug-ins, a link, a pipe; and a
    // component that is a folder, downloads of an ended and a running program.
    if (other.available()) {
        // The other account itself, while it can get in.
        for (const auto& f : {dir.path(), dir.path() / "data home"})
            fs::permissions(f, fs::perms(0711));
        EXPECT_EQ(other.run([&] {
            const std::string conf = (folder() / "qt.conf").string();
            std::FILE* f = std::fopen(conf.c_str(), "w");
            if (!f)
                return std::string(std::strerror(errno));
            std::fputs("[Paths]\nPlugins=/tmp/elsewhere\n", f);
            std::fclose(f);
            return std::string("planted");
        }),
                  "planted");
    } else {
        kvtest::writeFileBytes(folder() / "qt.conf", "[Paths]\nPlugins=/tmp/elsewhere\n");
    }
    fs::create_directories(folder() / "plugins/platforms");
    kvtest::writeFileBytes(folder() / "plugins/platforms/libqxcb.so", "x");
    kvtest::writeFileBytes(dir.path() / "keep me", "mine");
    fs::create_symlink(dir.path() / "keep me", folder() / "link");
    ASSERT_EQ(mkfifo((folder() / "pipe").c_str(), 0600), 0);
    fs::remove(folder() / "VYT_Update");
    fs::create_directories(folder() / "VYT_Update/inside");
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string stale = "Update-" + std::to_string(gone) + "-1";
    const std::string live = "Update-" + std::to_string(getpid()) + "-2";
    for (const auto& d : {stale, live, std::string("Update-x")}) {
        fs::create_directories(folder() / d);
        kvtest::writeFileBytes(folder() / d / "release.zip", "PK");
    }

    EXPECT_EQ(launcher::run(o), 7);
    EXPECT_EQ(fs::status(base).permissions(), fs::perms(0700));
    EXPECT_EQ(fs::status(folder()).permissions(), fs::perms(0700));
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(folder()))
        left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"MEVO_OV_Runtime", "libVYT_Import151.so", "VYT_Update", live}));
    expectInstalled();
    EXPECT_EQ(kvtest::readFileBytes(dir.path() / "keep me"), "mine");
    EXPECT_TRUE(fs::exists(folder() / live / "release.zip"));
    if (other.available()) {
        EXPECT_EQ(other.run([&] {
            const int fd = open((folder() / "qt.conf").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            return std::string(fd >= 0 ? "planted again" : std::strerror(errno));
        }),
                  std::strerror(EACCES));
    }
}

TEST_F(LauncherTest, RefusesToStartBesideWhatItCannotRemove)
{
    // The user is the other account here; root leaves a folder of its own in
    // the user's component folder, which the user cannot empty.
    kvtest::OtherAccount user;
    if (!user.available())
        GTEST_SKIP() << user.whyNot();
    fs::permissions(dir.path(), fs::perms(0755));
    const fs::path home = dir.path() / "user home";
    fs::create_directory(home);
    user.own(home);
    Options o = options();
    o.dataHome = home.string();
    const fs::path folder = home / "MEVO_OV" / o.folderName;
    const auto start = [&] {
        return user.run([&] {
            setenv("KV_STUB_OUT", (home / "seen").c_str(), 1);
            try {
                return std::to_string(launcher::run(o));
            } catch (const Failure& e) {
                return std::string(e.what());
            }
        });
    };
    ASSERT_EQ(start(), "7");

    fs::create_directories(folder / "plugins");
    kvtest::writeFileBytes(folder / "plugins/libplanted.so", "x");
    fs::remove(home / "seen");
    EXPECT_EQ(start(), "The program folder holds " + (fs::canonical(folder) / "plugins").string() +
                           ", which cannot be removed (Permission denied). Remove it.");
    EXPECT_FALSE(fs::exists(home / "seen"));

    fs::remove_all(folder / "plugins");
    EXPECT_EQ(start(), "7");
}
