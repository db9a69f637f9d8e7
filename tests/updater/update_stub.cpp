// Stand-ins for the programs around the update installer, in one ELF program
// that carries a version note:
//   update_stub launcher RUNTIME PIDFILE [MODE]  starts RUNTIME as its child and
//                                                waits for it
//   update_stub runtime MODE PIDFILE             writes its id to PIDFILE once
//                                                ready and waits to be closed
//                                                (MODE stubborn: ignores the
//                                                close request)
//   update_stub                                  a restarted launcher: records
//                                                "restarted" in its folder
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

extern char** environ;

int main(int argc, char** argv)
{
    const std::string role = argc > 1 ? argv[1] : "";
    if (role == "launcher" && argc >= 4) {
        const char* mode = argc > 4 ? argv[4] : "normal";
        char* child[] = {argv[2], const_cast<char*>("runtime"), const_cast<char*>(mode), argv[3], nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[2], nullptr, nullptr, child, environ) != 0)
            return 3;
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (role == "runtime" && argc >= 4) {
        if (std::string(argv[2]) == "stubborn")
            signal(SIGTERM, SIG_IGN);
        const std::string tmp = std::string(argv[3]) + ".tmp";
        if (FILE* f = std::fopen(tmp.c_str(), "w")) {
            std::fprintf(f, "%d\n", static_cast<int>(getpid()));
            std::fclose(f);
            std::rename(tmp.c_str(), argv[3]);
        }
        for (;;)
            pause();
    }
    if (FILE* f = std::fopen("restarted.tmp", "w")) {
        std::fprintf(f, "started with %d arguments\n", argc - 1);
        std::fclose(f);
        std::rename("restarted.tmp", "restarted");
    }
    return 0;
}
