#pragma once
// The extension library's measurement table and the logger text formats it is
// read from and written to.
//
// A table is a list of comment lines, a list of field (column) names and one
// column of cells per field. It is read from the FIELDS table form, from Full
// measurement text (token lines such as "N1 C35.1 T10.2 P3") and from the
// older CTD/STD header form; every parsed table is validated; it is written
// back as the field export text. Time stamps count seconds since
// 1900-01-01 00:00:00 on the logger's clock. Every failure is a
// std::runtime_error carrying the user's message.
//
// Cells read from a file keep their text exactly as read; a measured cell also
// keeps its number, so the conversion never reads a text twice. Calculated
// cells are numbers until something shows or writes them, and then read as
// fmt() of the value: the same text the conversion would have stored. A table
// takes about as much memory as its file: a measured cell written as a plain
// decimal ("-12.340") is one 8-byte code that gives back both its text and its
// number, and a text column whose cells are all as wide (dates, times) keeps
// their bytes only.
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vyt {

// Room for a cell's text made from its number (at most 25 bytes, written
// with some whole 16-byte stores, so the room is larger).
using CellText = std::array<char, 48>;

inline constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);

// How a measured cell is kept: one 64-bit code. 0 is an empty cell. A text
// kept as read has the top bit set and its index below. A plain decimal
// -?(0|[1-9][0-9]*)(\.[0-9]+)? of at most 15 significant digits and at most 22
// decimals has bit 62 set, bit 61 for the sign, the count of decimals in bits
// 56..60 and its digits as one integer below: its text comes back digit for
// digit, and its number is that integer divided by a power of ten the double
// holds exactly, which rounds once, as reading the text does.
namespace cellcode {
inline constexpr std::uint64_t kStoredText = std::uint64_t(1) << 63;
inline constexpr std::uint64_t kDecimal = std::uint64_t(1) << 62;
inline constexpr std::uint64_t kNegative = std::uint64_t(1) << 61;
inline constexpr int kDecimalsShift = 56;
inline constexpr std::uint64_t kDigitsMask = (std::uint64_t(1) << kDecimalsShift) - 1;
inline constexpr int kMostDecimals = 22;
inline constexpr int kMostDigits = 15;

inline double decimalValue(std::uint64_t code)
{
    static constexpr double kPowersOfTen[kMostDecimals + 1] = {
        1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18,
        1e19, 1e20, 1e21, 1e22};
    const int decimals = static_cast<int>((code >> kDecimalsShift) & 31);
    double v = static_cast<double>(code & kDigitsMask);
    if (decimals)
        v /= kPowersOfTen[decimals];
    return code & kNegative ? -v : v;
}
} // namespace cellcode

// The cells of one field, stored once for the whole column.
class Column {
public:
    enum class Kind : std::uint8_t {
        Text,        // texts as read that are not numbers to the table (dates, times, merge cells)
        Measured,    // texts as read; every non-empty cell also kept as its number
        Calculated,  // numbers only, read as fmt() of the value; no value is an empty cell
    };

    explicit Column(Kind kind = Kind::Measured) : kind_(kind) {}
    // A calculated column of `rows` empty cells.
    static Column calculated(std::size_t rows);

    Kind kind() const { return kind_; }
    std::size_t size() const;
    // Cells without text or value.
    std::size_t emptyCells() const { return empty_; }
    void reserve(std::size_t cells, std::size_t textBytes = 0);

    // Appends a cell as read (Text and Measured columns).
    void push(std::string_view text);
    // Appends `count` empty cells (any column).
    void pushEmpty(std::size_t count = 1);
    // Appends or sets a calculated value (Calculated columns); the value must
    // be finite, else "Calculation produced a non-finite value".
    void push(double value);
    void set(std::size_t row, double value);

    bool empty(std::size_t row) const;
    // The cell's text: as read, or made in `buffer` (the view then points there).
    std::string_view text(std::size_t row, CellText& buffer) const;
    std::string text(std::size_t row) const;
    // For writers of many cells: the text of a cell made from its number (a
    // calculated value or a plain decimal) written at `out`, which has room for
    // a CellText, and its length; kKeptText for a text kept as read (text()
    // gives it) and 0 for an empty cell.
    static constexpr std::size_t kKeptText = static_cast<std::size_t>(-1);
    std::size_t write(std::size_t row, char* out) const;
    // The cell's number: "Missing numeric value" for an empty cell and
    // "Invalid numeric value: " + text for a text that is not a number.
    double number(std::size_t row) const;
    // The cell's number, or NaN when it is empty or not a number.
    double value(std::size_t row) const;
    // The first measured cell whose text is not a number; kNoRow when none.
    std::size_t firstInvalid() const;

private:
    // Texts by index, back to back in bytes_: while all have the same width,
    // text i starts at i * width_; once they differ, ends_ says where each ends.
    void store(std::string_view text);
    std::string_view stored(std::size_t index) const;
    [[noreturn]] void refuse(double value) const;
    double otherValue(std::size_t row) const;

    Kind kind_;
    std::string bytes_;
    std::vector<std::uint32_t> ends_;
    std::size_t texts_ = 0;
    std::size_t width_ = 0;
    std::size_t reserved_ = 0;          // cells asked for by reserve, for ends_ when it is needed
    std::vector<std::uint64_t> codes_;  // Measured: one code per cell (empty, plain decimal, or stored text)
    std::vector<double> values_;        // Calculated: the value or NaN; Measured: numbers of the stored texts
    std::size_t empty_ = 0;
    std::size_t firstInvalid_ = kNoRow;
};

struct Data {
    std::vector<std::string> comments;  // header and comment lines; conversion notes at the end
    std::vector<std::string> fields;    // field names, unique and non-empty once validated
    std::vector<Column> columns;        // one per field, in field order, all of the same length
    double airPressure = 0;             // hPa from an "AP" token of a comment; 0 when none
    bool reconstructed = false;         // row times come from a header start time and interval
    std::string source;                 // path of the file the table came from (UTF-8)
    // The first row that was read with another number of cells than there are
    // fields (its cells are kept cut or padded to the fields); kNoRow when none.
    std::size_t raggedRow = kNoRow;

    std::size_t rowCount() const { return columns.empty() ? 0 : columns.front().size(); }
    // A cell's text by row and field position.
    std::string text(std::size_t row, std::size_t field) const { return columns[field].text(row); }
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
// The same into a buffer; returns the text's length.
std::size_t fmt(double value, CellText& buffer);
// The same at `out`, which has room for a CellText.
std::size_t fmt(double value, char* out);

// The field export text: BOM, header lines, comments, FIELDS line and rows, CR LF.
std::string output(const Data& table);
// The same text handed to `sink` in pieces of about 256 KiB, in order, so that
// it never needs to be whole in memory; false as soon as the sink returns false.
bool output(const Data& table, const std::function<bool(std::string_view piece)>& sink);

// Display label of a field name.
std::u16string fieldLabel(std::string_view name);

// Column operations.
int index(const Data& table, std::string_view name);  // -1 when absent
bool complete(const Data& table, std::string_view name);
bool hasValue(const Data& table, std::size_t row, std::string_view name);
double val(const Data& table, std::size_t row, std::string_view name);
// Appends a field whose column has one cell per row.
void append(Data& table, const std::string& name, Column column);
void removeField(Data& table, std::string_view name);
bool canSal(const Data& table);

// Building a table: a field with a column of the kind, empty cells for the rows
// the table has (DATE and TIME asked for as measured are kept as text), and a
// row of cells as read; a row with another number of cells than fields is kept
// cut or padded and marks the table's `raggedRow`.
void addField(Data& table, std::string name, Column::Kind kind = Column::Kind::Measured);
void addRow(Data& table, const std::vector<std::string_view>& cells);
void addRow(Data& table, const std::vector<std::string>& cells);

std::vector<std::string> split(std::string_view text, char separator);

// The accessors the conversion calls for every cell.

inline void Column::set(std::size_t row, double value)
{
    if (!(std::fabs(value) <= std::numeric_limits<double>::max()) || kind_ != Kind::Calculated) [[unlikely]]
        refuse(value);
    if (std::isnan(values_[row]))
        --empty_;
    values_[row] = value;
}

inline bool Column::empty(std::size_t row) const
{
    if (kind_ == Kind::Measured)
        return codes_[row] == 0;
    if (kind_ == Kind::Calculated)
        return std::isnan(values_[row]);
    return stored(row).empty();
}

inline double Column::value(std::size_t row) const
{
    if (kind_ == Kind::Measured) {
        const std::uint64_t code = codes_[row];
        if (code & cellcode::kDecimal)
            return cellcode::decimalValue(code);
    } else if (kind_ == Kind::Calculated) {
        return values_[row];
    }
    return otherValue(row);
}

} // namespace vyt
