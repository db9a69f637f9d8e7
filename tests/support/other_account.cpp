/*
 * Makes a throwaway system account, runs code and programs as it, and removes it again. The
 * constructor calls useradd through runTool, retrying while other test programs hold the password
 * file, then reads the account's uid and gid; a uid_ of 0 means no account, and the destructor,
 * run and start check it first. run and start fork children that call become to drop to the
 * account: run sends the step's text back over a pipe, while start execs a program and leaves the
 * waiting to the caller. The destructor calls userdel with retries.
 */
#include "support/other_account.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kvtest {

namespace {

// Runs a program found on PATH, with its standard output and error sent to /dev/null, and returns
// its exit code; -1 when it cannot be spawned or ends by a signal.
int runTool(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    // Calls waitpid again when a signal interrupts it, so the child is always reaped.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

OtherAccount::OtherAccount()
{
    if (geteuid() != 0) {
        whyNot_ = "a second account can only be made when the tests run as root";
        return;
    }
    static int serial = 0;
    // For example, the second object made in process 4321 is named "kvt4321x2": the counter
    // separates objects within one process, and the process id separates test programs.
    name_ = "kvt" + std::to_string(getpid()) + "x" + std::to_string(++serial);
    // Test programs run side by side and each makes its own account; useradd
    // waits for the password file's lock, and a busy moment is tried again.
    int rc = -1;
    // Makes up to five tries, waiting 200, 400, 600 and 800 ms before the second to fifth.
    for (int attempt = 0; attempt < 5 && rc != 0; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
        rc = runTool({"useradd", "--system", "--user-group", "--no-create-home", "--home-dir", "/nonexistent",
                      "--shell", "/usr/sbin/nologin", name_});
    }
    const passwd* pw = rc == 0 ? getpwnam(name_.c_str()) : nullptr;
    // A uid of 0 is refused, because uid_ 0 stands for "no account" in the checks below.
    if (!pw || pw->pw_uid == 0) {
        whyNot_ = "useradd could not make the account " + name_ + " (exit code " + std::to_string(rc) + ")";
        return;
    }
    uid_ = pw->pw_uid;
    gid_ = pw->pw_gid;
}

OtherAccount::~OtherAccount()
{
    if (uid_ == 0)
        return;
    // Waits 200 ms, then 400 ms, and so on up to 1000 ms after each failed try; after five
    // failures only a message is printed.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Forced: a process a test started as the account may not be gone yet.
        if (runTool({"userdel", "--force", name_}) == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(200 * (attempt + 1)));
    }
    std::fprintf(stderr, "could not remove the test account %s\n", name_.c_str());
}

void OtherAccount::own(const std::filesystem::path& path, bool recursive) const
{
    // lchown changes a symlink itself, not its target, and recursion starts only from a real
    // directory.
    if (lchown(path.c_str(), uid_, gid_) != 0)
        throw std::runtime_error("cannot hand " + path.string() + " to " + name_);
    if (recursive && std::filesystem::is_directory(std::filesystem::symlink_status(path)))
        for (const auto& e : std::filesystem::recursive_directory_iterator(path))
            if (lchown(e.path().c_str(), uid_, gid_) != 0)
                throw std::runtime_error("cannot hand " + e.path().string() + " to " + name_);
}

void OtherAccount::become() const
{
    // Supplementary groups and the gid must be dropped while the process is still root, because
    // after setuid it can no longer change them.
    if (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0) {
        std::fprintf(stderr, "cannot become %s: %s\n", name_.c_str(), std::strerror(errno));
        _exit(125);
    }
}

std::string OtherAccount::run(const std::function<std::string()>& step) const
{
    if (uid_ == 0)
        return "child failed: no second account";
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return "child failed: no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        become();
        const std::string text = step();
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = write(out[1], text.data() + done, text.size() - done);
            // A failed write exits with 124, so the parent reports a failed status instead of
            // returning cut-off text.
            if (n <= 0)
                _exit(124);
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    // The parent closes its write end so that the read loop sees end of file once the child exits,
    // including when fork failed.
    close(out[1]);
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return "child failed: not started";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed: status " + std::to_string(status);
    return text;
}

pid_t OtherAccount::start(const std::vector<std::string>& args, const std::string& errFile) const
{
    if (uid_ == 0)
        return -1;
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        become();
        if (!errFile.empty()) {
            // The error file is opened after become, so it is created as the account and is owned
            // by it.
            const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0 && fd != 2) {
                dup2(fd, 2);
                close(fd);
            }
        }
        // execve does not search PATH, so args[0] must be a full path; 127 means the program could
        // not be run.
        execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    return pid;
}

} // namespace kvtest
