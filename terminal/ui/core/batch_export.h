#pragma once
// The command line's batch export, "export [/overwrite] FromPath [ToPath]":
// every measurement set of FromPath becomes a list text file in ToPath. The
// main window runs it once, at its first activation, and then forgets the
// last set the export read.
//
// Paths are taken as the user typed them in the folder the program was
// started in. An argument that starts with "/" is an option ("/overwrite" in
// any letter case) unless it is a path: it names an existing folder or has a
// "/" after its first character.
#include <functional>
#include <string>
#include <vector>

struct BatchExportArgs {
    bool IsExport = false;   // the first argument is "export" in any letter case
    bool Overwrite = false;  // "/overwrite"
    std::string FromPath;    // an existing folder, ending with "/"; empty when none was given
    std::string ToPath;      // ending with "/"; FromPath when not given
};

// Reads the program's arguments (after its own name). BaseDir is the folder
// relative paths start from.
BatchExportArgs ParseBatchExportArgs(const std::vector<std::string>& Args, const std::string& BaseDir);

// The usage message, the confirmation, ToPath created with its parents, and
// the folder export with BatchMode set around it. Returns false (and does
// nothing) when the command line is not an export. Whatever the answers, the
// open set is then closed and the status text cleared through the window's
// functions.
struct BatchExportWindow {
    std::function<void()> CloseSeriesFile;
    std::function<void(const std::string&)> SetStatusText;
};
bool RunBatchExport(const std::vector<std::string>& Args, const std::string& BaseDir, const BatchExportWindow& Window);

// The check the main window makes at its activation: the export runs at the
// first activation only.
class BatchExportCheck {
public:
    BatchExportCheck(std::vector<std::string> args, std::string baseDir, BatchExportWindow window)
        : args_(std::move(args)), baseDir_(std::move(baseDir)), window_(std::move(window))
    {
    }
    void operator()();
    bool Done() const { return done_; }

private:
    std::vector<std::string> args_;
    std::string baseDir_;
    BatchExportWindow window_;
    bool done_ = false;
};

// The folder the program was started in (the main window's creation may
// change the current folder to the data folder).
std::string StartFolder();

// What closing the open set does to the program-wide state: no records, no
// selection, no series table, no set name or header, no table rows; the
// sensor flags recomputed.
void ForgetOpenSet();
