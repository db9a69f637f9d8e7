/*
 * Small helpers for the calibration text files: the names and filter given to the file dialogs,
 * and whole-file writing and reading with the Windows-1252 conversion on the way out and in.
 */
#include "terminal/calib/records/cal_files.h"

#include "platform/codepage.h"
#include "terminal/data/safe_file.h"

using namespace kvdata;

namespace {

// Calibration files are a few kilobytes; anything far larger is not one.
constexpr std::size_t kReadLimit = 4 * 1024 * 1024;

} // namespace

std::string FileStamp(TDateTime when)
{
    return FormatStamp(when, "yyyymmdd_hhnnss");
}

std::string RecordOpenFilter(const std::string& prefix, const std::string& instrument)
{
    return "This instrument|" + prefix + instrument + "_*.txt|All instruments|" + prefix +
           "*.txt|Text file|*.txt|All files|*.*";
}

std::string WithTxtExtension(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    // The dot must follow the last slash, and the name from it on must be exactly ".txt"; "a.b/c"
    // gets ".txt" appended.
    const bool hasTxt = dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
                        path.compare(dot, std::string::npos, ".txt") == 0;
    return hasTxt ? path : path + ".txt";
}

std::string OverwriteQuestion(const std::string& path) { return "File \"" + path + "\" exists. Overwrite?"; }

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool SaveCalibrationText(const std::string& path, const std::string& text, std::string* why)
{
    const std::string bytes = platform::utf8ToCp1252(text);
    std::string reason;
    if (WriteFileSafely(path, bytes.data(), bytes.size(), &reason))
        return true;
    // *why is set only on failure, and only when a pointer is given.
    if (why)
        *why = reason;
    return false;
}

bool ReadCalibrationText(const std::string& path, std::string& text, std::string* why)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes, kReadLimit, why))
        return false;
    text = platform::cp1252ToUtf8(bytes);
    return true;
}
