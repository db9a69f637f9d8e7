// The merge's folder scan and the merge of the checked files.
#include "extension/import/merge_scan.h"

#include "extension/import/native.h"
#include "extension/import/new_file.h"
#include "extension/import/vyt_text.h"
#include "platform/text.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace vytmerge {

namespace {

using std::string;
namespace fs = std::filesystem;

[[noreturn]] void fail(const string& message) { throw std::runtime_error(message); }

constexpr const char* kCancelled = "Merge cancelled";

// One step of a counted merge done; stops when the user asked to.
void step(vyt::Progress* progress)
{
    if (!progress)
        return;
    if (progress->cancel.load())
        throw vyt::Cancelled(kCancelled);
    ++progress->done;
}

fs::path full(std::string_view text)
{
    std::error_code ec;
    const fs::path p = fs::absolute(fs::path(text), ec);
    if (ec || p.empty())
        fail("Invalid path");
    return p.lexically_normal();
}

bool mergeExtension(const string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == string::npos)
        return false;
    const string ext = platform::lowerAscii(name.substr(dot));
    return ext == ".txt" || ext == ".csv";
}

// A file's bytes; anything but a regular file is refused before it is opened,
// so that a pipe in the folder cannot stall the scan.
string readRegular(const fs::path& p)
{
    std::error_code ec;
    if (!fs::is_regular_file(p, ec))
        fail("Cannot read selected file");
    return vyt::readFile(p);
}

void examine(MergeJob& job, const Times& masterTimes, const fs::path& path)
{
    const string bytes = readRegular(path);
    const std::uint64_t hash = vytnative::fnv1a(bytes);
    const vyt::Data table = parse(bytes, path.string());
    const Times t = times(table);
    const Match m = match(masterTimes, t, job.tolerance);
    if (m.matched == 0) {
        ++job.withoutMatches;
        return;
    }
    MergeCandidate c;
    c.path = path;
    c.hash = hash;
    c.rows = static_cast<std::uint32_t>(table.rowCount());
    c.matches = m.matched;
    c.largest = m.largest;
    c.first = vyt::timeText(t.sorted.front().first);
    c.last = vyt::timeText(t.sorted.back().first);
    job.candidates.push_back(std::move(c));
}

void scan(MergeJob& job)
{
    const string masterBytes = readRegular(job.master);
    job.masterHash = vytnative::fnv1a(masterBytes);
    job.masterTable = parse(masterBytes, job.master.string());
    const Times masterTimes = times(job.masterTable);

    std::error_code ec;
    fs::directory_iterator it(job.folder, ec);
    if (ec)
        fail("Cannot scan folder or folder is empty");
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        if (job.cancel.load() != 0)
            break;
        const fs::directory_entry& entry = *it;
        std::error_code e;
        if (entry.is_directory(e))
            continue;
        const string name = entry.path().filename().string();
        if (!mergeExtension(name))
            continue;
        if (fs::equivalent(entry.path(), job.master, e))
            continue;
        ++job.checked;
        try {
            examine(job, masterTimes, entry.path());
        } catch (const std::runtime_error& err) {
            job.failures += name + ": " + err.what() + "\r\n";
        }
        if (job.checked % 10 == 0 && job.progress)
            job.progress(job.checked);
    }

    std::vector<std::pair<std::u16string, std::size_t>> keys;
    keys.reserve(job.candidates.size());
    for (std::size_t i = 0; i < job.candidates.size(); ++i)
        keys.emplace_back(vyt::wide(job.candidates[i].path.string(), vyt::CodePage::Utf8), i);
    std::sort(keys.begin(), keys.end());
    std::vector<MergeCandidate> sorted;
    sorted.reserve(keys.size());
    for (const auto& k : keys)
        sorted.push_back(std::move(job.candidates[k.second]));
    job.candidates = std::move(sorted);
}

// The merge of the checked files, one counted step for the master, each file
// and the matching.
vyt::Data mergeCounted(const MergeJob& job, const std::vector<const MergeCandidate*>& checked, bool separator,
                       bool dateTime, vyt::Progress* progress)
{
    if (checked.empty() || checked.size() > 2)
        fail("Select one or two files to merge with the master");
    if (vytnative::fnv1a(readRegular(job.master)) != job.masterHash)
        fail("Master file changed. Scan again before merging.");
    step(progress);
    std::vector<vyt::Data> added;
    for (const MergeCandidate* c : checked) {
        const string bytes = readRegular(c->path);
        if (vytnative::fnv1a(bytes) != c->hash)
            fail("A selected file changed. Scan again before merging.");
        added.push_back(parse(bytes, c->path.string()));
        step(progress);
    }
    vyt::Data merged = merge(job.masterTable, added, job.tolerance, separator, dateTime);
    step(progress);
    return merged;
}

} // namespace

std::unique_ptr<MergeJob> newMergeJob(std::string_view masterText, std::string_view folderText,
                                      std::string_view toleranceText)
{
    auto job = std::make_unique<MergeJob>();
    job->tolerance = tolerance(toleranceText);
    if (masterText.empty() || folderText.empty())
        fail("Choose a master file and folder first");
    job->master = full(masterText);
    job->folder = full(folderText);
    std::error_code ec;
    if (!fs::is_directory(job->folder, ec))
        fail("Choose an existing folder");
    return job;
}

int mergeScanThread(MergeJob& job)
{
    try {
        scan(job);
    } catch (const std::runtime_error& e) {
        job.error = *e.what() ? e.what() : "Folder scan failed";
    } catch (...) {
        job.error = "Folder scan failed";
    }
    if (job.ended)
        job.ended();
    return 0;
}

std::string scanSummary(const MergeJob& job)
{
    return std::to_string(job.candidates.size()) + " matching files / " + std::to_string(job.checked) +
           " scanned; " + std::to_string(job.withoutMatches) + " without time matches. Master: " +
           std::to_string(job.masterTable.rowCount()) + " rows. Select up to 2 files.";
}

vyt::Data mergeChecked(const MergeJob& job, const std::vector<const MergeCandidate*>& checked, bool separator,
                       bool dateTime)
{
    return mergeCounted(job, checked, separator, dateTime, nullptr);
}

MergedFile mergedText(const MergeJob& job, const std::vector<const MergeCandidate*>& checked, bool separator,
                      bool dateTime, vyt::Progress* progress)
{
    if (progress) {
        progress->done = 0;
        progress->total = checked.size() + 3;
    }
    const vyt::Data merged = mergeCounted(job, checked, separator, dateTime, progress);
    MergedFile file{vytmerge::output(merged), merged.rowCount()};
    step(progress);
    return file;
}

std::filesystem::path mergedFileName(const std::filesystem::path& master)
{
    // Only the file name loses its extension; a full stop in a folder name stays.
    string name = master.filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot != string::npos)
        name.erase(dot);
    return master.parent_path() / (name + "_merged.txt");
}

void writeMerged(const std::filesystem::path& path, std::string_view bytes, vyt::Progress* progress)
{
    std::function<bool(std::size_t)> keepGoing;
    if (progress) {
        progress->done = 0;
        progress->total = bytes.size();
        keepGoing = [progress](std::size_t written) {
            progress->done = written;
            return !progress->cancel.load();
        };
    }
    int error = 0;
    std::filesystem::path left;
    const auto incomplete = [&] {
        return vyt::newfile::incompleteText("Write failed; incomplete output was removed", "Write failed", left);
    };
    switch (vyt::newfile::write(path, bytes, keepGoing, &error, &left)) {
    case vyt::newfile::Result::Written:
        return;
    case vyt::newfile::Result::CannotCreate: {
        const string text = vyt::newfile::cannotCreateText(
            path, error, "Choose a new output filename. Existing files are never overwritten.");
        fail(vyt::newfile::incompleteText(text, text, left));
    }
    case vyt::newfile::Result::WriteFailed:
        fail(vyt::newfile::writeFailedText(incomplete(), error));
    case vyt::newfile::Result::Stopped:
        throw vyt::Cancelled(vyt::newfile::incompleteText(kCancelled, kCancelled, left).c_str());
    }
}

void writeMerged(const std::filesystem::path& path, const vyt::Data& merged)
{
    writeMerged(path, vytmerge::output(merged));
}

std::string mergedNotice(const std::filesystem::path& path, std::size_t rows)
{
    return "Merged file saved:\r\n" + path.string() + "\r\n\r\n" + std::to_string(rows) +
           " master rows retained. Unmatched additional cells are empty.";
}

} // namespace vytmerge
