// The merge input reader: header search over three delimiters, quoted-cell
// splitting, validation and the sorted row-time index.
#include "extension/import/merge_reader.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include "platform/lines.h"
#include "platform/text.h"

namespace vytmerge {

namespace {

using std::string;
using std::string_view;

[[noreturn]] void fail(const string& message) { throw std::runtime_error(message); }

const char* const kCountMessage = "Merge needs 1-400 fields and 1-200000 rows";
const char* const kAfterQuote = "Unexpected text after quoted CSV cell";
const char* const kUnclosed = "Multiline or unclosed quoted CSV cells are not supported";

enum class Split { Ok, TextAfterQuote, Unclosed };

// Splits one line, handing every cell to `sink` as it ends. Returns how the
// line ended instead of throwing, so that the header search can try the next
// delimiter cheaply.
template <class Sink>
Split splitCells(string_view line, char delimiter, Sink&& sink)
{
    string cell;
    bool inQuotes = false, quoted = false;
    const auto emit = [&] {
        if (quoted)
            sink(std::move(cell));
        else
            sink(string(platform::trimView(cell, platform::kBlanksAndLineEnds)));
        cell.clear();
        quoted = false;
    };
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = line[i];
        if (inQuotes) {
            if (c != '"') {
                cell += c;
            } else if (i + 1 < n && line[i + 1] == '"') {
                cell += '"';
                ++i;
            } else {
                inQuotes = false;
                quoted = true;
            }
        } else if (c == delimiter) {
            emit();
        } else if (c == '"') {
            if (!quoted && platform::trimView(cell, platform::kBlanksAndLineEnds).empty()) {
                inQuotes = true;
                cell.clear();
            } else if (quoted) {
                return Split::TextAfterQuote;
            } else {
                cell += c;
            }
        } else if (quoted) {
            if (c != ' ' && c != '\t')
                return Split::TextAfterQuote;
        } else {
            // Runs of plain text go in at once.
            std::size_t j = i + 1;
            while (j < n && line[j] != delimiter && line[j] != '"')
                ++j;
            cell.append(line.substr(i, j - i));
            i = j - 1;
        }
    }
    if (inQuotes)
        return Split::Unclosed;
    emit();
    return Split::Ok;
}

[[noreturn]] void failSplit(Split s) { fail(s == Split::Unclosed ? kUnclosed : kAfterQuote); }

enum class Column { None, Date, Time };

// A column name trimmed and upper-cased: DATE or DATO is the date column,
// TIME or TID the time column.
Column columnKind(string_view name)
{
    name = platform::trimView(name, platform::kBlanksAndLineEnds);
    if (name.size() < 3 || name.size() > 4)
        return Column::None;
    char up[4];
    for (std::size_t i = 0; i < name.size(); ++i)
        up[i] = platform::upperAscii(name[i]);
    const string_view u(up, name.size());
    if (u == "DATE" || u == "DATO")
        return Column::Date;
    if (u == "TIME" || u == "TID")
        return Column::Time;
    return Column::None;
}

// Microseconds written after the full stop of a time cell; more than six
// digits are accepted only when the rest are zeros.
std::int64_t fractionMicros(string_view time)
{
    const std::size_t dot = time.find('.');
    if (dot == string_view::npos)
        return 0;
    string_view digits = time.substr(dot + 1);
    if (digits.size() > 6) {
        for (char c : digits.substr(6))
            if (c != '0')
                fail("Time precision greater than one microsecond is not supported");
        digits = digits.substr(0, 6);
    }
    std::int64_t v = 0;
    for (std::size_t i = 0; i < 6; ++i)
        v = v * 10 + (i < digits.size() ? digits[i] - '0' : 0);
    return v;
}

bool startsWith(string_view s, string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The delimiter by which `line` is a table's header (semicolon, comma, TAB
// tried in turn: a split with a date and a time column), with the names of
// its cells (as many as the field limit keeps) in *names; 0 when none.
char headerDelimiter(string_view line, std::vector<string>* names)
{
    if (startsWith(line, "FIELDS:"))
        line = platform::trimView(line.substr(7), platform::kBlanksAndLineEnds);
    for (const char d : {';', ',', '\t'}) {
        std::vector<string> cells;
        bool date = false, time = false;
        const Split s = splitCells(line, d, [&](string&& c) {
            const Column k = columnKind(c);
            date = date || k == Column::Date;
            time = time || k == Column::Time;
            if (names && cells.size() <= kMaxFields)
                cells.push_back(std::move(c));
        });
        if (s == Split::Ok && date && time) {
            if (names)
                *names = std::move(cells);
            return d;
        }
    }
    return 0;
}

} // namespace

bool readsAsHeader(std::string_view line) { return headerDelimiter(line, nullptr) != 0; }

std::vector<std::string> csv(std::string_view line, char delimiter)
{
    std::vector<std::string> cells;
    const Split s = splitCells(line, delimiter, [&](string&& c) { cells.push_back(std::move(c)); });
    if (s != Split::Ok)
        failSplit(s);
    return cells;
}

std::pair<std::int32_t, std::int32_t> dateColumns(const vyt::Data& data)
{
    std::int32_t date = -1, time = -1;
    for (std::size_t i = 0; i < data.fields.size(); ++i) {
        const Column k = columnKind(data.fields[i]);
        if (k == Column::Date)
            date = static_cast<std::int32_t>(i);
        else if (k == Column::Time)
            time = static_cast<std::int32_t>(i);
    }
    return {date, time};
}

vyt::Data parse(std::string text, const std::string& name)
{
    if (text.size() > kMaxBytes)
        fail("Merge supports files up to 20 MB each");
    // A byte order mark in front goes with the line reader.
    const string_view body = text;
    std::vector<string_view> lines;
    lines.reserve(body.size() / 32 + 1);
    platform::forEachLine(body, [&](string_view line) { lines.push_back(line); });

    vyt::Data data;
    data.source = name;

    // Header search. Names past the field limit are not kept: such a table is
    // refused by the validation anyway, and this keeps a crafted line from
    // growing without bound.
    std::size_t i = 0;
    char delimiter = 0;
    for (; i < lines.size() && !delimiter; ++i) {
        const string_view line = lines[i];
        if (line.empty())
            continue;
        std::vector<string> names;
        delimiter = headerDelimiter(line, &names);
        for (string& n : names)
            vyt::addField(data, std::move(n), vyt::Column::Kind::Text);
        if (!delimiter)
            data.comments.emplace_back(line);
    }

    if (!delimiter) {
        vyt::Data logger;
        logger.source = name;
        if (!vyt::parse(body, logger))
            fail("No DATE/TIME header found");
        if (logger.reconstructed)
            fail("Merge requires explicit row timestamps, not reconstructed times");
        data = std::move(logger);
    } else {
        // A row with another number of cells than the header is kept cut or
        // padded and marked, which is all the validation needs to refuse it.
        const std::size_t width = data.fields.size();
        for (vyt::Column& c : data.columns)
            c.reserve(std::min(lines.size() - i, kMaxRows));
        std::size_t rows = 0;
        for (; i < lines.size(); ++i) {
            const string_view line = lines[i];
            if (line.empty() || line == "End of data")
                continue;
            if (line[0] == '#') {
                data.comments.emplace_back(line);
                continue;
            }
            if (rows == kMaxRows)
                fail(kCountMessage);
            std::size_t cells = 0;
            const Split s = splitCells(line, delimiter, [&](string&& c) {
                if (cells < width)
                    data.columns[cells].push(c);
                ++cells;
            });
            if (s != Split::Ok)
                failSplit(s);
            if (cells < width)
                for (std::size_t c = cells; c < width; ++c)
                    data.columns[c].pushEmpty();
            if (cells != width && data.raggedRow == vyt::kNoRow)
                data.raggedRow = rows;
            ++rows;
        }
    }
    vytmerge::validate(data);
    return data;
}

void validate(const vyt::Data& data)
{
    const std::size_t rows = data.rowCount();
    if (data.fields.empty() || data.fields.size() > kMaxFields || rows == 0 || rows > kMaxRows)
        fail(kCountMessage);
    std::unordered_set<string_view> seen;
    for (const string& f : data.fields)
        if (f.empty() || !seen.insert(f).second)
            fail("Empty or duplicate field: " + f);
    const auto [date, time] = dateColumns(data);
    if (date < 0 || time < 0)
        fail("Separate DATE and TIME columns are required (YYYY-MM-DD and HH:MM:SS[.fraction])");
    vyt::CellText dateBuffer, timeBuffer;
    for (std::size_t r = 0; r < rows; ++r) {
        if (r == data.raggedRow)
            fail("Row " + std::to_string(r + 1) + ": field count differs from header");
        try {
            const string_view t = data.columns[time].text(r, timeBuffer);
            vyt::stamp(data.columns[date].text(r, dateBuffer), t);
            fractionMicros(t);
        } catch (const std::runtime_error& e) {
            fail("Row " + std::to_string(r + 1) + ": " + e.what());
        }
    }
}

Times times(const vyt::Data& data)
{
    const auto [date, time] = dateColumns(data);
    if (date < 0 || time < 0)
        fail("Separate DATE and TIME columns are required (YYYY-MM-DD and HH:MM:SS[.fraction])");
    Times t;
    const std::size_t n = data.rowCount();
    t.byRow.reserve(n);
    t.sorted.reserve(n);
    bool ordered = true;
    vyt::CellText dateBuffer, timeBuffer;
    for (std::size_t r = 0; r < n; ++r) {
        const string_view tm = data.columns[time].text(r, timeBuffer);
        const std::int64_t us = vyt::stamp(data.columns[date].text(r, dateBuffer), tm) * 1000000 + fractionMicros(tm);
        ordered = ordered && (r == 0 || us >= t.byRow.back());
        t.byRow.push_back(us);
        t.sorted.emplace_back(us, static_cast<std::uint32_t>(r));
    }
    // Pairs compare by time, then by row index.
    if (!ordered)
        std::sort(t.sorted.begin(), t.sorted.end());
    return t;
}

} // namespace vytmerge
