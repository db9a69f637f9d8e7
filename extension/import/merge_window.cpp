// The merge window's logic.
#include "extension/import/merge_window.h"

#include "extension/import/vyt_text.h"

#include <stdexcept>

namespace vytmerge {

// Formats the count the scan thread hands to progress, which it calls every tenth examined file.
std::string progressStatus(std::uint32_t checked)
{
    return "Scanning... " + std::to_string(checked) + " files checked";
}

// The largest |dt| is kept in microseconds and shown in seconds, so 1500000 becomes 1.5 through
// vyt::fmt; the matches column reads like 42/120 against the master's row count.
ListRow listRow(const MergeCandidate& c, std::size_t masterRows)
{
    return {c.path.filename().string(),
            vyt::utf8(c.first),
            vyt::utf8(c.last),
            std::to_string(c.matches) + "/" + std::to_string(masterRows),
            std::to_string(c.rows),
            vyt::fmt(static_cast<double>(c.largest) / 1000000.0)};
}

// newMergeJob runs before any member changes, so if it throws on a bad field the previous job, its
// list and scanned_ stay as they were.
MergeJob& MergeWindow::startScan(std::string_view master, std::string_view folder, std::string_view tolerance)
{
    if (scanning_)
        throw std::logic_error("a scan is running");
    std::unique_ptr<MergeJob> job = newMergeJob(master, folder, tolerance);
    scanned_ = false;
    job_ = std::move(job);
    scanning_ = true;
    return *job_;
}

bool MergeWindow::closeButton()
{
    if (!scanning_)
        return true;
    job_->cancel.store(1);
    return false;
}

// Unlike closeButton it sets closing_, which scanEnded hands back as Ended::close so the window
// goes once the stopped scan has ended.
bool MergeWindow::closeRequest()
{
    if (!scanning_)
        return true;
    closing_ = true;
    job_->cancel.store(1);
    return false;
}

// An error outranks a cancel: a job with both is reported as Failed. Either case leaves scanned_
// false, so no merge runs on partial results.
MergeWindow::Ended MergeWindow::scanEnded()
{
    Ended e;
    scanning_ = false;
    e.close = closing_;
    if (!job_->error.empty()) {
        scanned_ = false;
        e.kind = Ended::Kind::Failed;
        e.error = job_->error;
        return e;
    }
    const bool cancelled = job_->cancel.load() != 0;
    scanned_ = !cancelled;
    if (cancelled) {
        e.kind = Ended::Kind::Cancelled;
        e.status = kScanCancelledStatus;
        return e;
    }
    e.kind = Ended::Kind::Listed;
    const std::size_t masterRows = job_->masterTable.rowCount();
    e.rows.reserve(job_->candidates.size());
    for (const MergeCandidate& c : job_->candidates)
        e.rows.push_back(listRow(c, masterRows));
    e.status = scanSummary(*job_);
    e.details = job_->failures.empty() ? std::string(kNoFailures) : job_->failures;
    return e;
}

// The pointers lead into job_->candidates and hold only until the next startScan replaces the job.
std::vector<const MergeCandidate*> MergeWindow::mergeSelection(const std::vector<int>& checkedRows) const
{
    if (!scanned_ || !job_)
        throw std::runtime_error("Scan files first");
    if (checkedRows.size() != 1 && checkedRows.size() != 2)
        throw std::runtime_error("Select one or two files to merge with the master");
    std::vector<const MergeCandidate*> files;
    for (int row : checkedRows) {
        if (row < 0 || static_cast<std::size_t>(row) >= job_->candidates.size())
            throw std::runtime_error("Scan files first");
        files.push_back(&job_->candidates[static_cast<std::size_t>(row)]);
    }
    return files;
}

// Example: 15000 master rows and one file of 5000 rows make 20000, which reaches
// kMergeProgressRows.
bool MergeWindow::needsProgress(const std::vector<const MergeCandidate*>& files) const
{
    std::size_t rows = job_ ? job_->masterTable.rowCount() : 0;
    for (const MergeCandidate* c : files)
        rows += c->rows;
    return rows >= kMergeProgressRows;
}

} // namespace vytmerge
