#pragma once
// Reading one file that takes part in a merge by time: the header line and its
// delimiter are found, delimited lines are split with quoted cells, the table
// is validated and each row's time is put in a sorted index that the matching
// searches. Times are taken exactly as recorded in the date and time cells; no
// time-zone or daylight-saving conversion is made anywhere in the merge.
// Every failure is a std::runtime_error carrying the user's message.
#include "extension/import/vyt_data.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vytmerge {

inline constexpr std::size_t kMaxBytes = 20971520;  // 20 MiB per file
inline constexpr std::size_t kMaxFields = 400;
inline constexpr std::size_t kMaxRows = 200000;

// The row times of one table, in microseconds since 1900-01-01 00:00:00.
struct Times {
    // (time, row index) ordered by time, equal times by row index.
    std::vector<std::pair<std::int64_t, std::uint32_t>> sorted;
    // One time per row, in row order.
    std::vector<std::int64_t> byRow;
};

// The whole text of a file as a validated table whose source is `name`.
vyt::Data parse(std::string text, const std::string& name);

// One line split at `delimiter`, double quotes enclosing cells; unquoted cells
// are trimmed of blanks, tabs, CR and LF.
std::vector<std::string> csv(std::string_view line, char delimiter);

// True when the header search would take `line` for a table's header.
bool readsAsHeader(std::string_view line);

// (date column, time column), -1 when absent; the last qualifying column wins.
std::pair<std::int32_t, std::int32_t> dateColumns(const vyt::Data& data);

// Throws on the first problem: counts, names, date and time columns, rows.
void validate(const vyt::Data& data);

// The row times of a validated table.
Times times(const vyt::Data& data);

} // namespace vytmerge
