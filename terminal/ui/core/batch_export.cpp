/*
 * Runs the command-line folder export and keeps the folder the program started in.
 * ParseBatchExportArgs sorts the arguments into options, a source folder and a target;
 * RunBatchExport asks for confirmation, creates the target and runs the folder export with
 * BatchMode raised. BatchExportCheck makes the export run once. ForgetOpenSet resets the
 * program-wide state of the open set.
 */
#include "terminal/ui/core/batch_export.h"

#include <filesystem>
#include <system_error>

#include "platform/prompt.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/data/std_depths.h"
#include "terminal/export/folder_export.h"

using namespace kvdata;

namespace fs = std::filesystem;

namespace {

std::string currentFolder()
{
    std::error_code ec;
    const fs::path p = fs::current_path(ec);
    // A failure gives an empty folder, so StartFolder asks again.
    return ec ? std::string() : p.string();
}

// Taken before the main window exists: its creation may enter the data folder.
const std::string g_startFolder = currentFolder();

// Relative paths are joined to the base, and the result always ends with "/": "data" with base
// "/home/u" gives "/home/u/data/".
std::string resolved(const std::string& arg, const std::string& base)
{
    fs::path p(arg);
    if (p.is_relative() && !base.empty())
        p = fs::path(base) / p;
    std::string s = p.lexically_normal().string();
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

bool isFolder(const std::string& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// An argument that starts with "/" is an option unless it is a path.
bool isOption(const std::string& arg, const std::string& base)
{
    if (arg.empty() || arg[0] != '/')
        return false;
    if (platform::lowerAscii(arg) == "/overwrite")
        return true;
    // "/x" with no further "/" is an option unless a folder by that name exists; "/tmp/out" is
    // always a path.
    return arg.find('/', 1) == std::string::npos && !isFolder(resolved(arg, base));
}

// BatchMode is set for as long as the folder export runs, errors included.
class BatchModeScope {
public:
    BatchModeScope() { BatchMode = true; }
    ~BatchModeScope() { BatchMode = false; }
    BatchModeScope(const BatchModeScope&) = delete;
    BatchModeScope& operator=(const BatchModeScope&) = delete;
};

} // namespace

BatchExportArgs ParseBatchExportArgs(const std::vector<std::string>& Args, const std::string& BaseDir)
{
    BatchExportArgs a;
    if (Args.empty() || platform::lowerAscii(Args[0]) != "export")
        return a;
    a.IsExport = true;
    bool toTaken = false;
    for (size_t i = 1; i < Args.size(); ++i) {
        const std::string& arg = Args[i];
        // Options other than "/overwrite" are skipped.
        if (isOption(arg, BaseDir)) {
            if (platform::lowerAscii(arg) == "/overwrite")
                a.Overwrite = true;
            continue;
        }
        if (arg.empty())
            continue;
        // Arguments before the first existing folder are passed over; after it, the first other
        // argument is the target, which need not exist, and any later ones are ignored.
        if (a.FromPath.empty()) {
            // Only an existing folder can be the source; anything else is passed over.
            const std::string path = resolved(arg, BaseDir);
            if (isFolder(path))
                a.FromPath = path;
        } else if (!toTaken) {
            a.ToPath = resolved(arg, BaseDir);
            toTaken = true;
        }
    }
    if (a.ToPath.empty())
        a.ToPath = a.FromPath;
    return a;
}

bool RunBatchExport(const std::vector<std::string>& Args, const std::string& BaseDir, const BatchExportWindow& Window)
{
    const BatchExportArgs a = ParseBatchExportArgs(Args, BaseDir);
    if (!a.IsExport)
        return false;

    if (a.FromPath.empty()) {
        platform::showError("Usage: kv500w export [/overwrite] FromPath [ToPath]");
    } else {
        const std::string question = "Export all .KV5 files in directory to .TXT\r\nFrom: " + a.FromPath +
                                     "\r\nTo: " + a.ToPath + "\r\nOverwrite old .TXT: " +
                                     (a.Overwrite ? "yes" : "no");
        if (platform::ask(question, platform::Buttons::OkCancel, platform::Icon::Information) ==
            platform::Answer::Ok) {
            std::error_code ec;
            // The creation error is not reported as such; the check that follows decides.
            fs::create_directories(a.ToPath, ec);
            if (isFolder(a.ToPath)) {
                platform::trace("Batch export from " + a.FromPath + " to " + a.ToPath);
                // BatchMode stays set until the export returns or throws.
                BatchModeScope quiet;
                ExportFolderToText(a.FromPath, a.ToPath, a.Overwrite);
            } else {
                platform::showError("Unable to create directory: " + a.ToPath + "\r\nNo files exported.");
            }
        }
    }
    // The set is closed and the status text cleared even after the usage message or a Cancel.
    if (Window.CloseSeriesFile)
        Window.CloseSeriesFile();
    if (Window.SetStatusText)
        Window.SetStatusText("");
    return true;
}

void BatchExportCheck::operator()()
{
    if (done_)
        return;
    // Marked done before the run, so an activation while its dialogs are open does not start it
    // again.
    done_ = true;
    RunBatchExport(args_, baseDir_, window_);
}

std::string StartFolder()
{
    return g_startFolder.empty() ? currentFolder() : g_startFolder;
}

void ForgetOpenSet()
{
    CloseMeasFile();
    SelectionValid = false;
    SetShown = false;
    SelFirst = SelLast = 0;
    SelCount = SelRecordCount = 0;
    MeasFileBase.clear();
    // No set, no sensors: the list's columns are those of no file.
    MeasHeader = NewMeasFileHeader();
    UpdateSensorFlags("");
    ClearDepthTables();
}
