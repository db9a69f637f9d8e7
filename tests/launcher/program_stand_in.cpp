// The terminal program as the launcher tests see it. It takes over what the
// launcher hands over the way the terminal program does, then writes to
// $KV_STUB_OUT its arguments and the launcher's variables, and with
// $KV_STUB_LOAD set also the answer of the extension library it loads through
// the program's gateway, its own file and its process name. It exits with
// $KV_STUB_EXIT (a number, default 7) or, for "kill", is killed.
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
    if (!file.empty()) {
        std::ofstream(file + ".tmp", std::ios::binary) << out;
        std::rename((file + ".tmp").c_str(), file.c_str());
    }
    const std::string exit = variable("KV_STUB_EXIT");
    if (exit == "kill")
        raise(SIGKILL);
    return exit.empty() ? 7 : std::atoi(exit.c_str());
}
