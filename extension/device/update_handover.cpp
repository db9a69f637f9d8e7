#include "extension/device/update_handover.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "extension/device/update_state.h"
#include "extension/device/update_threads.h"
#include "platform/process.h"
#include "platform/text.h"

namespace vytupdate {

namespace {

constexpr char kStartFailed[] = "Cannot start the update installer. Your current program has not been changed.";

// The item as it goes onto the command line: the quoting rule is checked, the
// quotes themselves are not needed because items travel as separate strings.
std::string item(std::string_view text)
{
    const std::string quoted = updateQuote(text);
    return quoted.substr(1, quoted.size() - 2);
}

} // namespace

std::string updateEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0' || std::strlen(value) >= 32768)
        throw std::runtime_error("Start the single MEVO OV EXE to install an update.");
    return value;
}

std::string updateQuote(std::string_view text)
{
    if (text.find('"') != std::string_view::npos)
        throw std::runtime_error("Invalid update path");
    return "\"" + std::string(text) + "\"";
}

std::string updateProgramName(std::string_view url)
{
    const auto slash = url.rfind('/');
    std::string name(slash == std::string_view::npos ? url : url.substr(slash + 1));
    name.resize(name.size() >= 4 ? name.size() - 4 : 0);
    return name + ".exe";
}

std::vector<std::string> updateArguments(const UpdateState& state, uint32_t ownerWindow)
{
    const std::string launcher = updateEnv("VYT_LAUNCHER_PATH");
    const std::string installer = updateEnv("VYT_UPDATE_HELPER");
    const std::string launcherId = updateEnv("VYT_LAUNCHER_PID");
    return {
        item(installer),
        item(launcher),
        item(state.packagePath),
        item(platform::lowerAscii(state.checksum)),
        item(state.version),
        item(updateProgramName(state.url)),
        item(state.launcherChecksum),
        launcherId,
        std::to_string(static_cast<unsigned long>(getpid())),
        std::to_string(ownerWindow),
    };
}

bool updateHandOver(UpdateState& state, uint32_t ownerWindow)
{
    try {
        const std::vector<std::string> args = updateArguments(state, ownerWindow);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);

        // Its own session, so a signal to the terminal program's group does not
        // reach it; default signal handling; none of our descriptors.
        pid_t pid = 0;
        const int rc = platform::spawnDetached(args[0], argv.data(), nullptr, &pid);
        if (rc != 0)
            throw std::runtime_error(kStartFailed);
        // Nobody else waits for the installer; collect its exit so it does not
        // linger while the terminal program runs on after a refused update.
        // The collector ends with the program, while the installer (which
        // waits for that) lives on. When no thread can be started the
        // hand-over has still succeeded.
        startUpdateThread([pid] {
            pollfd stop{updateStopDescriptor(), POLLIN, 0};
            for (;;) {
                int status = 0;
                const pid_t done = waitpid(pid, &status, WNOHANG);
                if (done == pid || (done < 0 && errno != EINTR))
                    return;
                if (poll(&stop, stop.fd >= 0 ? 1 : 0, 250) > 0)
                    return;
            }
        });
        return true;
    } catch (const std::exception& e) {
        state.error = e.what();
        return false;
    }
}

} // namespace vytupdate
