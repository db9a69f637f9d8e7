// The terminal program as the launcher tests see it. It takes over what the
// launcher hands over the way the terminal program does, then writes to
// $KV_STUB_OUT its arguments and the launcher's variables, and with
// $KV_STUB_LOAD set also the answer of the extension library it loads through
// the program's gateway, its own file and its process name. It exits with
// $KV_STUB_EXIT (a number, default 7) or, for "kill", is killed; for "signal"
// it writes its process id to $KV_STUB_OUT.ready, waits for TERM, INT or HUP,
// writes the signal's number to $KV_STUB_OUT.signal and exits with 100 + it.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "terminal/ui/core/vyt_gateway.h"

namespace {

std::string variable(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

void writeFile(const std::string& file, const std::string& text)
{
    std::ofstream(file + ".tmp", std::ios::binary) << text;
    std::rename((file + ".tmp").c_str(), file.c_str());
}

volatile sig_atomic_t g_received = 0;

void onSignal(int sig) { g_received = sig; }

int waitForASignal(const std::string& file)
{
    sigset_t ending, none;
    sigemptyset(&ending);
    sigemptyset(&none);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&ending, sig);
        sigaction(sig, &sa, nullptr);
    }
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    writeFile(file + ".ready", std::to_string(getpid()));
    while (g_received == 0)
        sigsuspend(&none);
    writeFile(file + ".signal", std::to_string(g_received));
    return 100 + g_received;
}

} // namespace

int main(int argc, char** argv)
{
    kvui::adoptLauncherHandOver();
    std::string out;
    for (int i = 1; i < argc; ++i)
        out += std::string("arg:") + argv[i] + "\n";
    out += "path:" + variable("VYT_LAUNCHER_PATH") + "\npid:" + variable("VYT_LAUNCHER_PID") +
           "\nhelper:" + variable("VYT_UPDATE_HELPER") + "\n";
    if (!variable("KV_STUB_LOAD").empty()) {
        out += "answer:" + std::to_string(kvui::CallVytNative(kvui::vnRefresh)) + "\n";
        out += "exe:" + std::filesystem::read_symlink("/proc/self/exe").string() + "\n";
        std::ifstream comm("/proc/self/comm");
        std::string name;
        std::getline(comm, name);
        out += "name:" + name + "\n";
    }
    const std::string file = variable("KV_STUB_OUT");
    if (!file.empty())
        writeFile(file, out);
    const std::string exit = variable("KV_STUB_EXIT");
    if (exit == "kill")
        raise(SIGKILL);
    if (exit == "signal")
        return waitForASignal(file);
    return exit.empty() ? 7 : std::atoi(exit.c_str());
}
