#pragma once
// Small readers of the remote stations' pages and files: columns and values of
// blank-separated lines, the time stamps of data lines, the body of an HTTP
// reply, file lists by mask, and the date-time texts that name the files.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "terminal/data/date_time.h"

namespace kvcomm {

namespace remote {

// ---- time ----

// The local wall-clock date and time, with milliseconds.
kvdata::TDateTime LocalNow();
// The start of the minute: Trunc(T * 1440 + 0.01) / 1440 (a time 0.6 s
// before a full minute counts as that minute).
kvdata::TDateTime TruncToMinute(kvdata::TDateTime T);
inline constexpr double MinutesToDays(double m) { return m / 1440.0; }
// Delphi-style round: the nearest integer, halves to even.
int32_t RoundHalfEven(double v);
// The date-time as text by a pattern (terminal/data/date_time.h).
using kvdata::FormatStamp;

// The time stamp at the start of a Q61 data line: year from characters 1-4,
// month 6-7, day 9-10, hour 12-13, minute 15-16, second 18-19 (any separator);
// a field that is not a number counts as 1. False when that is no date.
bool ReadLineStamp(const std::string& line, kvdata::TDateTime& T);
// The key of a Q61 data line: its time stamp, read as ReadLineStamp reads it
// but with every field a number, written as "yyyy-mm-dd hh:nn:ss", so that
// lines compare by their times whatever separators the station writes. False
// when a field is no number or the fields make no date and time (a stamp
// damaged on its way).
bool ReadLineKey(const std::string& line, std::string& Key);
// The whole number in characters From .. From + Len - 1 (1-based; blanks in
// front allowed); Missing when they are absent or no number.
int NumberAt(const std::string& s, std::size_t From, std::size_t Len, int Missing);

// ---- columns and values ----

// 0 when Name does not occur in Text; else the number of Separator-ended
// fields before the first field that begins with the trimmed Name.
int32_t CountFieldsBefore(const std::string& Name, std::string Text, const std::string& Separator);
// The column of Name in a " - " separated header line.
int32_t FindColumn(const std::string& Name, const std::string& Header);
// The value after Count blank-ended fields, without its first Skip
// characters; -999 when Count < 1, when nothing is left or the text is no number.
double FieldValue(const std::string& Line, int32_t Count, int32_t Skip);
double ColumnValue(const std::string& Line, int32_t Column);
// A number written with "." or ",", read as the locale reads it; false when
// the text is no number.
bool ReadStationNumber(const std::string& Text, double& Value);

// ---- replies and files ----

// Index of the first body line of a reply's lines (as platform/lines.h gives
// them): after leading empty lines, the status and header lines and the one
// separating line. lines.size() when there is none.
std::size_t BodyStart(const std::vector<std::string>& lines);
// A line without its tags and without blanks and control characters at both ends.
std::string CleanLine(const std::string& line);
// Whether a cleaned line begins with a digit, as a data line's time stamp does.
bool BeginsWithDigit(const std::string& line);
// "  200  " CR LF CR LF, then every line of the file (whatever its line ends)
// with CR LF; a read error ends the text where it happened.
std::string LoadTextAsReply(const std::string& Path);
// Adds Folder + name of every regular file in Folder whose name matches Mask
// ("*" and "?", letter case ignored) to the sorted List (no duplicates).
void CollectFiles(const std::string& Folder, const std::string& Mask, std::vector<std::string>& List);
// Wildcard match of a file name ("*" any run, "?" one character), letter case ignored.
bool MatchesMask(std::string_view name, std::string_view mask);
// One folder's names read once, for CollectFiles with many masks: a station's
// recent files are looked for day by day in a folder that holds every earlier
// profile too.
class TFolderNames {
public:
    explicit TFolderNames(const std::string& Folder);
    // As CollectFiles(Folder, Mask, List), from the names read at construction.
    void Collect(const std::string& Mask, std::vector<std::string>& List);

private:
    std::string folder_;
    std::vector<std::string> names_;  // as the folder listed them
    // names_ by their first headSize_ characters in lower case
    std::size_t headSize_ = std::string::npos;
    std::unordered_map<std::string, std::vector<std::size_t>> byHead_;
};
// The folder with one "/" at its end (an empty folder stays empty).
std::string IncludeTrailingPathDelimiter(const std::string& folder);

} // namespace remote

} // namespace kvcomm
