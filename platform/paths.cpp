#include "platform/paths.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string dataHome()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* pw = ::getpwuid(::getuid());
        home = pw ? pw->pw_dir : "/tmp";
    }
    return std::string(home) + "/.local/share";
}

// Every missing folder of the path, with the given mode.
void makeFolders(const std::string& path, mode_t mode)
{
    for (std::size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/')
            ::mkdir(path.substr(0, i).c_str(), mode);
}

} // namespace

std::string dataHomeFolder() { return dataHome(); }

std::string userDataFolder()
{
    const std::string folder = dataHome() + "/QRX/RaVezed";
    // Usually there already: one look, and nothing is made.
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        makeFolders(folder, 0700);
    return folder + "/";
}

} // namespace platform
