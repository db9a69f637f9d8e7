#pragma once
// The launcher: installs the three components it carries (terminal program,
// extension library, update installer) into a per-user folder named after the
// version and build tag, verifies them byte for byte, keeps them open, tells
// the terminal program where everything is through three environment
// variables, starts it with the launcher's own arguments, waits for it and
// returns its exit code. No Qt here; the main reports failures.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Waiter;
}

namespace launcher {

// One carried component: its bytes and the file name it is installed under.
// `embedded` is false when the build had no such component to carry.
struct Payload {
    std::string fileName;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    bool embedded = false;
};

struct Payloads {
    Payload program;    // the terminal program (started)
    Payload library;    // the extension library (loaded later by the program)
    Payload installer;  // the update installer (started later by the library)
};

struct Options {
    Payloads payloads;
    std::string folderName;          // "<version>_<build tag>"
    std::string dataHome;            // empty: $XDG_DATA_HOME, else ~/.local/share
    std::string launcherPath;        // empty: this process's executable
    std::vector<std::string> arguments;  // passed on to the program unchanged
    platform::Waiter* waiter = nullptr;  // waits for the install lock; null: the process's waiter
    // Runs once the components are verified and held, just before the
    // program starts (tests change the folder there).
    std::function<void()> beforeStart;
};

// A failure of the launcher: the user's text, plus a detail for the log.
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& text, std::string detail = {})
        : std::runtime_error(text), detail_(std::move(detail)) {}
    const std::string& detail() const { return detail_; }

private:
    std::string detail_;
};

// The three names the terminal program and the extension library read.
inline constexpr char kLauncherPathVariable[] = "VYT_LAUNCHER_PATH";
inline constexpr char kLauncherPidVariable[] = "VYT_LAUNCHER_PID";
inline constexpr char kUpdateHelperVariable[] = "VYT_UPDATE_HELPER";
// The descriptor, open in the terminal program, of the extension library the
// launcher verified (decimal); the program loads the library through it.
inline constexpr char kLibraryDescriptorVariable[] = "VYT_IMPORT_FD";

// How long a start waits for another start that is installing the same folder.
inline constexpr int kLockWaitMs = 30000;

// 32-bit FNV-1a over the path's UTF-16 code units, starting from 0x811CA1AD.
uint32_t folderHash(std::string_view utf8Path);
// "MEVO_OV_install_" + eight lower-case hex digits of folderHash.
std::string lockName(std::string_view componentFolder);
// "Update-<pid>-<tick>", the folder in which a terminal program saves a
// downloaded update package: the process id part; "" for any other name.
std::string updateFolderOwner(const std::string& name);
// The component folder the options select (base folder + folder name).
std::string componentFolder(const Options& options);

// Runs the whole start; returns the program's exit code (128 + signal number
// when it was killed). Throws Failure.
//
// The data folder and every folder above it up to the user's home (to the
// root when it lies elsewhere) must belong to the user or to root and must
// not be writable by other accounts unless the sticky bit is set. The
// launcher's own folders are the user's, mode 0700, and hold nothing but the
// three components (read-only) and the downloads of running terminal
// programs. The program is started from the descriptor that was verified,
// and the verified library's descriptor is passed on to it.
int run(const Options& options);

} // namespace launcher
