#pragma once
// The merge window's logic, without widgets: when a scan may start and what it
// replaces, what the window shows when a scan ends, which commands the window
// offers meanwhile, and the checks before a merge. The window (VYTMerge) owns
// one MergeWindow, runs the scan thread on the job it hands out, and shows
// what this says.
#include "extension/import/merge_scan.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vytmerge {

// Texts of the status line.
inline constexpr const char* kIdleStatus =
    "Choose a master file and folder, then scan. Times are used as recorded (no time-zone conversion).";
inline constexpr const char* kScanningStatus = "Scanning files...";
inline constexpr const char* kCancellingStatus = "Cancelling scan...";
inline constexpr const char* kScanCancelledStatus = "Scan cancelled. No output created.";
inline constexpr const char* kMergeCancelledStatus = "Merge cancelled. No output created.";
inline constexpr const char* kTooManyStatus =
    "Maximum two additional files. Uncheck one file before selecting another.";
inline constexpr const char* kNoFailures = "No unreadable or unsupported files.";

// "Scanning... <n> files checked"
std::string progressStatus(std::uint32_t checked);

// The texts of one list row: file name, first and last measurement, master
// matches ("<m>/<master rows>"), file rows and the largest |dt| in seconds.
struct ListRow {
    std::string file, first, last, matches, rows, largest;
};
ListRow listRow(const MergeCandidate& c, std::size_t masterRows);

class MergeWindow {
public:
    bool scanning() const { return scanning_; }
    // The listed results are valid for merging.
    bool scanned() const { return scanned_; }
    const MergeJob* job() const { return job_.get(); }

    // Scan folder: a new job from the three fields' texts (UTF-8). A refused
    // start (its message is thrown) leaves the previous job, list and state
    // as they were; otherwise the old results are gone and the job returned
    // is the one to run on the scan thread. Not while a scan runs.
    MergeJob& startScan(std::string_view master, std::string_view folder, std::string_view tolerance);
    // The scan thread could not be started.
    void scanNotStarted() { scanning_ = false; }

    // The master, folder or tolerance text changed: the results no longer fit.
    void edited() { scanned_ = false; }

    // Close (or Esc): while a scan runs it is asked to stop and false comes
    // back; otherwise true (the window goes).
    bool closeButton();
    // The close box: while a scan runs it is asked to stop and the window
    // goes once the scan has ended; true when the window goes now.
    bool closeRequest();

    // What the window shows once the scan thread has ended (and was joined).
    struct Ended {
        enum class Kind { Failed, Cancelled, Listed } kind = Kind::Listed;
        bool close = false;      // a close request waited for this end: no message, the window goes
        std::string error;       // Failed: the error box's message
        std::string status;      // Cancelled, Listed: the status line
        std::string details;     // Listed: the details field
        std::vector<ListRow> rows;
    };
    Ended scanEnded();

    // A further check is allowed while fewer than two are checked.
    static bool mayCheck(int checkedNow) { return checkedNow < 2; }
    // Merge files is offered for valid results with one or two files checked.
    bool mergeEnabled(int checked) const { return scanned_ && !scanning_ && (checked == 1 || checked == 2); }

    // Merge files: the candidates of the checked list rows, in list order;
    // refuses a merge without valid results or with a wrong number of files.
    std::vector<const MergeCandidate*> mergeSelection(const std::vector<int>& checkedRows) const;

    // The merge of these files is long enough to run on a worker thread with
    // the progress window (kMergeProgressRows rows or more in all).
    bool needsProgress(const std::vector<const MergeCandidate*>& files) const;

private:
    std::unique_ptr<MergeJob> job_;
    bool scanning_ = false;
    bool scanned_ = false;
    bool closing_ = false;
};

// Merges of at least this many rows (master and files together) show progress.
inline constexpr std::size_t kMergeProgressRows = 20000;

} // namespace vytmerge
