#pragma once
// The extension library's measurement table and the logger text formats it is
// read from and written to.
//
// A table is a list of comment lines, a list of field (column) names and rows
// of cell texts. It is read from the FIELDS table form, from Full measurement
// text (token lines such as "N1 C35.1 T10.2 P3") and from the older CTD/STD
// header form; every parsed table is validated; it is written back as the
// field export text. Time stamps count seconds since 1900-01-01 00:00:00 on
// the logger's clock. Every failure is a std::runtime_error carrying the
// user's message.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vyt {

struct Data {
    std::vector<std::string> comments;            // header and comment lines; conversion notes at the end
    std::vector<std::string> fields;              // field names, unique and non-empty once validated
    std::vector<std::vector<std::string>> rows;   // one cell text per field, as read
    double airPressure = 0;                       // hPa from an "AP" token of a comment; 0 when none
    bool reconstructed = false;                   // row times come from a header start time and interval
    std::string source;                           // path of the file the table came from (UTF-8)
};

// Largest file or text the import takes: 20 MiB.
inline constexpr std::uint64_t kMaxImportBytes = 20971520;
inline constexpr std::size_t kMaxFields = 100;
inline constexpr std::size_t kMaxRows = 200000;

// The whole file as bytes.
std::string readFile(const std::filesystem::path& path);

// Fills `table` from a FIELDS table or Full measurement text and validates it.
// Returns false, leaving the table untouched, when the text is neither.
bool parse(std::string_view text, Data& table);

// As parse, and also the older CTD/STD header form, whose rows are timed from
// its declared start and interval.
bool parseConversion(std::string_view text, Data& table);

void validate(const Data& table);

// Seconds since 1900-01-01 00:00:00 of "YYYY-MM-DD" and "hh:mm:ss[.fff]".
std::int64_t stamp(std::string_view date, std::string_view time);
// Inverse of stamp: ("YYYY-MM-DD", "hh:mm:ss").
std::pair<std::string, std::string> unstamp(std::int64_t seconds);
// "YYYY-MM-DD hh:mm:ss[.ffffff]" of microseconds since the same epoch, trailing
// zeros of the fraction dropped.
std::u16string timeText(std::int64_t microseconds);

// A cell as a number: the whole text must be one finite decimal number.
double number(std::string_view text);
// True when number() would accept the text (no exception thrown).
bool isNumber(std::string_view text);
// 15 significant digits, shortest general form, "." as decimal point.
std::string fmt(double value);

// The field export text: BOM, header lines, comments, FIELDS line and rows, CR LF.
std::string output(const Data& table);

// Display label of a field name.
std::u16string fieldLabel(std::string_view name);

// Column operations.
int index(const Data& table, std::string_view name);  // -1 when absent
bool complete(const Data& table, std::string_view name);
bool hasValue(const Data& table, std::size_t row, std::string_view name);
double val(const Data& table, std::size_t row, std::string_view name);
void append(Data& table, const std::string& name, std::vector<std::string> cells);
void removeField(Data& table, std::string_view name);
bool canSal(const Data& table);

std::vector<std::string> split(std::string_view text, char separator);
std::string trim(std::string_view text);
std::string_view trimView(std::string_view text);

} // namespace vyt
