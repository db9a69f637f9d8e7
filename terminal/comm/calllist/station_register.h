#pragma once
// The station register of the dial-up read-outs: the stations a call-list run
// can call (code, name, telephone number or network address, next file
// number, read-out calendar), kept in KV500REGdb.DBS as 155-byte entries, and
// the older KV500REG.DBS with 51-byte entries, read only when the new file is
// missing. Strings are UTF-8 in memory and Windows-1252 on disk.
#include <cstdint>
#include <string>
#include <vector>

#include "terminal/data/date_time.h"

namespace kvcomm {

namespace calllist {

inline constexpr const char* RegisterFileName = "KV500REGdb.DBS";
inline constexpr const char* OldRegisterFileName = "KV500REG.DBS";
inline constexpr std::size_t RegStationRecSize = 155;
inline constexpr std::size_t OldRegStationRecSize = 51;
inline constexpr std::size_t MaxCodeLength = 4;
inline constexpr std::size_t MaxNameLength = 40;
inline constexpr std::size_t MaxPhoneLength = 100;

// One register entry.
struct TRegStationRec {
    uint8_t Version = 1;
    std::string Code;             // at most 4 characters, upper case
    int16_t NextFileNumber = 0;   // part of the next read-out's file name
    uint8_t WeekDays = 0;         // bit i: weekday i (0 Sunday .. 6 Saturday)
    uint32_t MonthDays = 0;       // bit j: day j+1 of the month
    std::string Name;             // at most 40 characters
    std::string Phone;            // telephone number, host[:port], or empty (already on the line)
    bool operator==(const TRegStationRec&) const = default;
};

// The entry as its 155 bytes, and back (bit 7 of WeekDays and bit 31 of
// MonthDays cleared on reading; lengths beyond a field are cut).
std::string EncodeStation(const TRegStationRec& rec);
TRegStationRec DecodeStation(const char* bytes);
// A 51-byte entry of the older register, converted.
TRegStationRec DecodeOldStation(const char* bytes);

enum class LoadResult { Ok, VersionUnknown, Failed };
inline constexpr const char* VersionUnknownText = "Database file version is unknown.";

// Reads the register of `folder` (ending in "/"): the new file, else the older
// one converted, else an empty register. An empty file, or one too short for
// an entry, is an empty register. Codes are cleaned as file-name parts. On
// anything but Ok `stations` is left as it was; `why` tells what failed.
LoadResult LoadStations(const std::string& folder, std::vector<TRegStationRec>& stations,
                        std::string* why = nullptr);
// Writes KV500REGdb.DBS in `folder` whole, through a temporary file; false
// (with why) when it could not be written, the previous file then unchanged.
// keepPrevious: the file it replaces keeps its backup name (a register that
// could not be read is not lost to the first save).
bool SaveStations(const std::string& folder, const std::vector<TRegStationRec>& stations,
                  std::string* why = nullptr, bool keepPrevious = false);

// The export's text (Windows-1252, CR LF): the header line, then per entry
// the code, the name and the phone in their columns and the number.
std::string ExportText(const std::vector<TRegStationRec>& stations);

// A code as a part of a file name: a path separator ("/" or "\\") or a
// control character becomes "_". Codes read from a register file and typed
// codes get this alike.
std::string CleanCodeCharacters(const std::string& code);
// A typed code as stored: upper case, cleaned, cut or padded with "_" to 4
// characters.
std::string StationCode(const std::string& typed);
// The read-out's set name: folder + code + "_" padding + the number, so that
// code and number together take 8 characters (AB12 and 7 give AB12___7).
std::string ReadOutBaseName(const std::string& folder, const std::string& code, int number);
// Index of the entry with that code, -1 when none.
int FindStation(const std::vector<TRegStationRec>& stations, const std::string& code);
// Whether the station's calendar holds this date (weekday or day of month).
bool CalledOn(const TRegStationRec& rec, kvdata::TDateTime day);

} // namespace calllist

} // namespace kvcomm
