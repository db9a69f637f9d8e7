#pragma once
// The folder scan of the merge and the merge of the files the user checked.
// The scan runs on a worker thread: it reads the master, then every .txt and
// .csv file of the folder, matches each against the master and keeps the
// figures of those with at least one row in tolerance. It reports progress
// every tenth file and stops before the next file once the cancel flag is set.
// The merge window drives these functions; they hold no window state.
#include "extension/import/merge_match.h"
#include "extension/import/progress.h"
#include "extension/import/vyt_data.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vytmerge {

// One listed file.
struct MergeCandidate {
    std::filesystem::path path;  // full path, the sort key
    std::uint64_t hash = 0;      // FNV-1a of the bytes as scanned
    std::uint32_t rows = 0;
    std::uint32_t matches = 0;   // master rows with a partner in this file
    std::int64_t largest = 0;    // largest |dt|, microseconds
    std::u16string first;        // time text of the earliest row
    std::u16string last;         // time text of the latest row
};

// One folder scan. While the scan runs, its thread alone writes the job; the
// window only sets `cancel` and reads the rest after `ended`.
struct MergeJob {
    std::filesystem::path master;  // full paths
    std::filesystem::path folder;
    std::int64_t tolerance = 0;    // microseconds
    std::atomic<std::int32_t> cancel{0};

    vyt::Data masterTable;
    std::uint64_t masterHash = 0;
    std::vector<MergeCandidate> candidates;  // sorted by path in UTF-16 code-unit order
    std::string failures;                    // "<file name>: <message>" CR LF per unusable file
    std::uint32_t checked = 0;               // files examined
    std::uint32_t withoutMatches = 0;        // examined files with no row in tolerance
    std::string error;                       // what ended the scan; empty when it ran through

    // Called on the scan thread: every tenth examined file with the count,
    // and once at the end whatever happened.
    std::function<void(std::uint32_t checked)> progress;
    std::function<void()> ended;
};

// A job for the texts of the master, folder and tolerance fields (UTF-8):
// the tolerance is read first, then the paths are made full.
std::unique_ptr<MergeJob> newMergeJob(std::string_view masterText, std::string_view folderText,
                                      std::string_view toleranceText);

// The scan itself (the body of the scan thread); returns 0.
int mergeScanThread(MergeJob& job);

// "<n> matching files / <n> scanned; <n> without time matches. Master: <n> rows. Select up to 2 files."
std::string scanSummary(const MergeJob& job);

// Re-reads the master and the checked files, refusing any that changed since
// the scan, and merges them (the first checked file is M1, the second M2).
vyt::Data mergeChecked(const MergeJob& job, const std::vector<const MergeCandidate*>& checked, bool separator,
                       bool dateTime);

// The merged file ready to be written: its bytes and its row count.
struct MergedFile {
    std::string bytes;
    std::size_t rows = 0;
};

// mergeChecked and the file's text. With `progress`, its steps are counted
// (the master, each file, the matching, the text) and a request to cancel
// stops it between them with Cancelled ("Merge cancelled").
MergedFile mergedText(const MergeJob& job, const std::vector<const MergeCandidate*>& checked, bool separator,
                      bool dateTime, vyt::Progress* progress = nullptr);

// The proposed output name: the master's name without its extension and
// "_merged.txt", in the master's folder.
std::filesystem::path mergedFileName(const std::filesystem::path& master);

// Writes the merged file new; an existing name is refused. With `progress`,
// the bytes written are counted and a request to cancel removes the partial
// file and throws Cancelled ("Merge cancelled").
void writeMerged(const std::filesystem::path& path, std::string_view bytes, vyt::Progress* progress = nullptr);
void writeMerged(const std::filesystem::path& path, const vyt::Data& merged);

// The notice after a merged file was written.
std::string mergedNotice(const std::filesystem::path& path, std::size_t rows);

} // namespace vytmerge
