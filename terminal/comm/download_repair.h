#pragma once
// Repairs at the end of a download: the error list that collects the
// read-out's messages, the filling of gaps in the measurement numbers, the
// recovery of missing values, and the naming of the two optional channels in
// the set's .INI file.
#include <cstdint>
#include <string>
#include <vector>

namespace kvcomm {

// The error list: one message per line. The data-line parser adds its
// large-gap lines and RepairRecords one line per recovered value; lines
// accumulate across read-outs until the list is confirmed (Clear).
struct TErrList {
    std::vector<std::string> Lines;

    void Add(const std::string& line) { Lines.push_back(line); }
    void Clear() { Lines.clear(); }
    bool Empty() const { return Lines.empty(); }
    // The last line begins with Prefix.
    bool LastBeginsWith(const std::string& Prefix) const;
};
extern TErrList ErrList;

// Renumbers the store contiguously from its first measurement number: a
// record whose number is below the expected one takes the expected number,
// and a filler record (the date and time of the record before, interval 0,
// every value missing, the oxygen value and optional pair of the record
// before) stands in for each missing number. The store is rebuilt in memory
// and replaced only once the new copy is complete; at most MaxMeasCount
// records are kept.
void FillGaps();

// Replaces missing values (below -100) record by record: between good values
// on consecutive numbers the value becomes (next - prev) / (next number - prev
// number) + prev; before a record that starts a new series, or before a
// missing value, the previous value repeats. A leading gap (no good value
// before it) takes the next good value, and a quantity with no good value at
// all stays missing. Sound velocity is computed from the repaired salinity,
// temperature and pressure. Each replacement adds "Recovering <quantity> in
// measurement nr. <number>" to the error list (salinity and conductivity only
// when the set has that primary value).
void RepairRecords();

// FillGaps, then RepairRecords.
void MaskErrors();

// The text of a recovery line.
std::string RecoveringLine(const std::string& Quantity, int32_t MeasNo);

// Which of a channel's names are stored (bits of TOptChannelNames::Store).
constexpr unsigned OptKeyHeading = 0x1, OptKeyShortHeading = 0x2, OptKeyUnit = 0x4, OptKeyIsOx = 0x8,
                   OptKeysAll = 0xF;

// The names of one optional channel as the optional-channel parameters
// dialog takes them.
struct TOptChannelNames {
    std::string Heading;       // long heading, first 20 characters kept
    std::string ShortHeading;  // first 20 characters kept
    std::string Unit;          // first 12 characters kept
    bool IsOx = false;         // "Oxygen sensor"
    unsigned Store = OptKeysAll;  // the names to store, the others stay as they are
};

// The dialog's OK: the channel descriptors Opt1Custom and Opt2Custom take the
// names to store, sections "Optional" and "Optional2" of MeasFileBase + ".INI"
// get their keys ("Heading", "ShortHeading", "Unit", "IsOx"), and the sensor
// flags are recomputed from the file. Keys not stored keep their text, and
// with nothing to store the file is not written at all. False, with the
// reason in *why, when the file could not be written (the descriptors are set
// all the same).
bool WriteOptionalChannelNames(const TOptChannelNames& Channel1, const TOptChannelNames& Channel2,
                               std::string* why = nullptr);

// The first n characters of a UTF-8 text.
std::string FirstChars(const std::string& Text, std::size_t n);

} // namespace kvcomm
