/*
 * Starts a server whose standard output goes into a pipe, reads its first line, parses it as the
 * port, and then closes the pipe. stop sends SIGTERM and reaps the process; it runs from the
 * destructor, and from the constructor when no line comes.
 */
#pragma once
// A test server process (usually a Python script) that prints the port it
// listens on as the first line of its output; stopped when the object goes.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace kvtest {

class ScriptServer {
public:
    // argv[0] is the program's path.
    explicit ScriptServer(const std::vector<std::string>& argv)
    {
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the pipe, and the child closes its copy of the read
        // end, so the parent holds the only reader.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        // Names the script rather than its interpreter in error messages when argv has more than
        // one entry.
        const std::string what = argv.size() > 1 ? argv[1] : argv[0];
        if (rc != 0) {
            close(out[0]);
            throw std::runtime_error("cannot start " + what);
        }
        FILE* f = fdopen(out[0], "r");
        char line[32] = {};
        // fgets blocks until the server prints a line or exits; a line of "40123\n" gives port
        // 40123.
        const bool got = f && std::fgets(line, sizeof line, f);
        if (f)
            std::fclose(f);
        if (!got) {
            stop();
            throw std::runtime_error(what + " did not start");
        }
        port_ = std::stoi(line);
    }
    ~ScriptServer() { stop(); }
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    int port() const { return port_; }

private:
    void stop()
    {
        // A pid of -1 means the server never started or has already been stopped, so calling stop
        // twice does nothing.
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace kvtest
