#pragma once
// Matching by time and the merged file: every master row gets the nearest-in-
// time row of each added table within a tolerance; the merged table keeps the
// master's rows and grows one block of "M<k>_" columns per added table.
// Nothing here keeps state between calls; every failure is a
// std::runtime_error carrying the user's message.
#include "extension/import/merge_reader.h"
#include "extension/import/vyt_data.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vytmerge {

inline constexpr std::int64_t kMaxTolerance = 10000000;  // 10 s in microseconds

// One added table matched against the master.
struct Match {
    std::vector<std::int32_t> chosen;  // per master row: the added row, or -1
    std::uint32_t matched = 0;         // master rows with a partner
    std::int64_t largest = 0;          // largest |partner time - master time|, microseconds
};

// The tolerance the user typed ("0,5" or "0.5" seconds), in microseconds.
std::int64_t tolerance(std::string_view text);

// Nearest partner of every master row; at equal distance the earlier row
// wins, among equal times the first row of the file. A row may serve any
// number of master rows.
Match match(const Times& master, const Times& added, std::int64_t tolerance);

// The merged table of the master and one or two added tables.
// `separator`: a "-" column before each added block; `dateTime`: keep the
// added tables' own date and time columns.
vyt::Data merge(const vyt::Data& master, const std::vector<vyt::Data>& added, std::int64_t tolerance,
                bool separator, bool dateTime);

// The merged file's bytes: BOM, comment lines, FIELDS line and rows, CR LF.
std::string output(const vyt::Data& merged);

// True for the banner lines of synthetic test data, which a merged file
// does not carry over.
bool fixtureNote(std::string_view line);

} // namespace vytmerge
