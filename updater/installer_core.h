#pragma once
// The update installer: replaces the running launcher file with the program
// from a downloaded package once it has proved that it talks to the running
// launcher and terminal program and that package and program are the ones the
// manifest named. It asks the terminal program to close (a SIGTERM to the
// checked process), waits for it and for the launcher to end, swaps the files
// keeping the old launcher as a backup, and starts the new launcher. No Qt
// here; the main reports the outcome.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Waiter;
}

namespace updater {

// Command-line items after the program's own name.
enum Argument {
    kExePath = 0,       // 1 the running launcher file
    kZipPath = 1,       // 2 the downloaded package
    kZipChecksum = 2,   // 3 SHA-256 of the package, lower-case hex
    kVersion = 3,       // 4 major.minor.build of the new launcher
    kProgramName = 4,   // 5 the new launcher's entry name in the package
    kExeChecksum = 5,   // 6 SHA-256 of the running launcher file
    kLauncherId = 6,    // 7 the launcher's process id
    kProgramId = 7,     // 8 the terminal program's process id
    kWindow = 8,        // 9 the terminal program's main window (not used here)
    kArgumentCount = 9,
};

inline constexpr std::size_t kSizeCap = 104857600;  // package and program, each
inline constexpr int kCloseWaitMs = 120000;

// A failure with the user's text; `replaced` tells whether the new launcher
// file stays in place (the failure came while restarting it).
class Failure : public std::runtime_error {
public:
    Failure(const std::string& text, bool replaced) : std::runtime_error(text), replaced_(replaced) {}
    bool replaced() const { return replaced_; }

private:
    bool replaced_;
};

struct Options {
    std::vector<std::string> arguments;  // the nine items
    std::string selfPath;                // this installer's file; empty: this process's executable
    platform::Waiter* waiter = nullptr;  // the wait for the programs to end; null: the process's waiter
};

// Runs the installation up to the start of the new launcher. Throws Failure;
// a new launcher that cannot be started is replaced by the old one again, and
// that is a failure too.
void install(const Options& options);

// SHA-256 of a whole file from its start, read in 32 KiB chunks.
std::string hashFile(int fd);
// The bytes of the package entry named exactly `name` (CRC checked).
std::string extractProgram(std::string_view package, const std::string& name);
// "major.minor.build" from the program's version note.
std::string programVersion(std::string_view program);
// The text after `key` on the first line of a process's status text
// (/proc/<pid>/status) that begins with it; nothing when no line does.
std::optional<std::string> statusField(std::string_view status, std::string_view key);

} // namespace updater
