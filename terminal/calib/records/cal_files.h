#pragma once
// What the calibration dialog's text files share: the time stamp in their
// proposed names, the open dialog's filter, the ".txt" rule of the save
// buttons, the overwrite question, and writing and reading the whole text
// (Windows-1252 on disk; a file is written through a temporary file and
// renamed, so a failed save leaves no partial file and the old one intact).
// Their lines are read with platform/lines.h, whatever their line ends.
#include <string>

#include "terminal/data/date_time.h"

// yyyymmdd_hhnnss of a local date and time.
std::string FileStamp(kvdata::TDateTime when);

// The open dialog's filter of a kind of record: "This instrument|<prefix>
// <instrument>_*.txt|All instruments|<prefix>*.txt|Text file|*.txt|All files|*.*".
std::string RecordOpenFilter(const std::string& prefix, const std::string& instrument);

// The name as saved: ".txt" appended unless the extension is exactly ".txt"
// ("calib.TXT" becomes "calib.TXT.txt").
std::string WithTxtExtension(const std::string& path);

// The question before an existing file is replaced.
std::string OverwriteQuestion(const std::string& path);

// The folder of a path with a trailing "/" ("" for a bare name).
std::string FolderOf(const std::string& path);

// Writes the UTF-8 text as Windows-1252; false with *why when it cannot.
bool SaveCalibrationText(const std::string& path, const std::string& text, std::string* why);
// Reads a text file (Windows-1252) as UTF-8; false with *why when it cannot.
bool ReadCalibrationText(const std::string& path, std::string& text, std::string* why);
