// Reading a table: the file's bytes, the three text forms (the FIELDS table,
// Full measurement text and the older CTD/STD header form) and the validation
// every parsed table passes.
#include "extension/import/vyt_data.h"

#include "extension/import/line_match.h"
#include "extension/import/vyt_data_detail.h"
#include "platform/lines.h"
#include "platform/text.h"

#include <re2/re2.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vyt {

using namespace detail;

namespace {

using std::string;
using std::string_view;

// RE2 reads its patterns and inputs as Latin-1, so each byte is one character and a file that is
// not valid UTF-8 still matches; errors in a pattern are not logged.
RE2::Options byteOptions()
{
    RE2::Options o;
    o.set_encoding(RE2::Options::EncodingLatin1);  // bytes, as the files are read
    o.set_log_errors(false);
    return o;
}

// Header patterns of comment lines; the per-line patterns of measurement lines
// are the hand-written matchers of line_match.h.
const RE2& headerDateTime()
{
    // DATE and TIME may be followed by any run of blanks, '=' or ':', with anything between them;
    // parseFullForm turns the two captures into the start second of rows that have no timestamp.
    static const RE2 re("DATE[ =:]+([0-9]{4}-[0-9]{2}-[0-9]{2}).*TIME[ =:]+([0-9]{2}:[0-9]{2}:[0-9]{2})", byteOptions());
    return re;
}
const RE2& headerInterval()
{
    // The interval may carry a fraction so that it can be read at all; parseFullForm refuses a
    // fractional value only when a row needs it.
    static const RE2 re("(?:INTERVAL_S[ =:]+|Interval: *)([0-9]+(?:\\.[0-9]+)?)", byteOptions());
    return re;
}
const RE2& airPressureToken()
{
    // "AP" counts only at the start of a comment or after a blank, so a name that merely ends in
    // AP does not match; parse tries every comment, so the last match wins.
    static const RE2 re("(?:^|[ ])AP([0-9]+(?:\\.[0-9]+)?)", byteOptions());
    return re;
}
const RE2& legacyInstrumentLine()
{
    // Tried only after parse has refused the text, to tell a legacy instrument file from text of
    // no known form.
    static const RE2 re("(?:^|[\\r\\n])((?:CTD|STD|KV504|KV508)[^\\r\\n]*Ser No [0-9]+[^\\r\\n]*)", byteOptions());
    return re;
}
const RE2& legacyStartLine()
{
    // The legacy start line has a two-digit year, '-' between the time's parts and a whole-second
    // interval ending in "sec"; the seven captures feed parseConversion's synthetic header.
    static const RE2 re(
        "Date ([0-9]{2})-([0-9]{2})-([0-9]{2}) Time ([0-9]{2})-([0-9]{2})-([0-9]{2})[^\\r\\n]*Interval: *([0-9]+)sec",
        byteOptions());
    return re;
}

// A decimal number of a header (digits with an optional fraction), never
// locale-dependent. Digits beyond the double range give infinity.
double headerNumber(string_view digits)
{
    // Callers pass only what the header patterns captured, so the text begins with a digit and
    // from_chars always reads something.
    double v = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (r.ec == std::errc::result_out_of_range)
        return std::numeric_limits<double>::infinity();
    return v;
}

// The lines of a text that carry something, each trimmed of blanks and tabs;
// empty lines are left out (no form gives them any meaning). `f` returns
// false to stop.
template <typename F>
void forEachContentLine(string_view text, F&& f)
{
    // An empty line returns true, so the walk goes on without calling `f`.
    platform::forEachLine(text, [&](string_view line) {
        line = platform::trimView(line, platform::kBlanksAndLineEnds);
        return line.empty() || f(line);
    });
}

// A double beyond the int64 range cannot be converted, and headerNumber can return infinity, so
// the interval is clamped before the cast.
constexpr double kMaxHeaderInterval = 1e12;  // far beyond the calendar: keeps the arithmetic exact

// Only these two exact spellings are renamed; the Full form also maps N to COUNT, the FIELDS form
// does not.
string normalisedToken(string_view name)
{
    if (name == "PAR")
        return "Par";
    if (name == "OXR")
        return "OxR";
    return string(name);
}

void reserveRows(Data& t, std::size_t rows)
{
    for (Column& c : t.columns)
        c.reserve(rows);
}

// `fieldsText` is the FIELDS line as the scan found it, a view into `body`.
void parseFieldsForm(string_view body, string_view fieldsText, std::size_t linesAfter, Data& table)
{
    // substr(7) skips "FIELDS:"; the name count is checked before any field is added.
    std::vector<string> names = split(fieldsText.substr(7), ';');
    // Over the limits the table is refused; stop before reading the rows.
    if (names.size() > kMaxFields)
        fail(kLimitMessage);
    for (auto& name : names)
        addField(table, normalisedToken(name));
    const std::size_t width = table.fields.size();

    // Valid only because `fieldsText` views `body`: the offset of the FIELDS line, and every
    // content line before it becomes a comment whether or not it starts with '#'.
    const std::size_t fieldsAt = static_cast<std::size_t>(fieldsText.data() - body.data());
    forEachContentLine(body.substr(0, fieldsAt), [&](string_view line) {
        table.comments.emplace_back(line);
        return true;
    });

    const string_view rest = body.substr(fieldsAt + fieldsText.size());
    // Counts every content line after FIELDS, comments included, so it can only overestimate the
    // rows; capped at kMaxRows.
    const std::size_t estimate = std::min(linesAfter, kMaxRows);
    reserveRows(table, estimate);
    // The text storage of each column is reserved once, from the first data row's cell sizes: a
    // 4-character cell with an estimate of 1000 rows reserves 6000 bytes.
    bool textReserved = false;
    std::size_t rows = 0;
    forEachContentLine(rest, [&](string_view line) {
        // Returning true skips only this line; rows after an "End of data" line are still read.
        if (line == "End of data")
            return true;
        // line[0] exists because content lines are never empty.
        if (line[0] == '#') {
            table.comments.emplace_back(line);
            return true;
        }
        // Checked before the row is stored: with kMaxRows rows already read, one more is refused.
        if (rows == kMaxRows)
            fail(kLimitMessage);
        std::size_t cell = 0;
        std::size_t from = 0;
        for (;;) {
            const std::size_t at = line.find(';', from);
            const string_view text =
                platform::trimView(line.substr(from, at == string_view::npos ? string_view::npos : at - from),
                                   platform::kBlanksAndLineEnds);
            // Cells beyond the field count are counted but dropped, so too many cells also mark
            // the row ragged.
            if (cell < width) {
                if (!textReserved)
                    table.columns[cell].reserve(estimate, (text.size() + 2) * estimate);
                table.columns[cell].push(text);
            }
            ++cell;
            if (at == string_view::npos)
                break;
            from = at + 1;
        }
        textReserved = true;
        // A short row is padded with empty cells so every column keeps one cell per row; with
        // three fields, "1;2" adds one empty cell and, if first, records this row for validate to
        // report.
        if (cell != width) {
            for (std::size_t c = cell; c < width; ++c)
                table.columns[c].pushEmpty();
            if (table.raggedRow == kNoRow)
                table.raggedRow = rows;
        }
        ++rows;
        return true;
    });
}

void parseFullForm(string_view body, std::size_t lineCount, Data& table)
{
    bool haveStart = false;
    std::int64_t start = 0;
    double interval = 0;
    string scratch;
    // Dates and times are collected apart and appended as the last two fields; 10 and 8 bytes per
    // row fit "yyyy-mm-dd" and "hh:mm:ss".
    Column dates(Column::Kind::Text), times(Column::Kind::Text);
    const std::size_t estimate = std::min(lineCount, kMaxRows);
    dates.reserve(estimate, estimate * 10);
    times.reserve(estimate, estimate * 8);
    // The row each field's column was last given a cell in (a field named
    // twice in one line is refused).
    std::vector<std::size_t> filledAt;
    std::size_t rows = 0;

    forEachContentLine(body, [&](string_view line) {
        // Header lines stay as comments; a later DATE/TIME or interval line replaces the earlier
        // one for the untimed rows after it.
        if (!linematch::isMeasurementLine(line)) {
            table.comments.emplace_back(line);
            re2::StringPiece date, time, number;
            if (RE2::PartialMatch(line, headerDateTime(), &date, &time)) {
                start = stamp(string_view(date.data(), date.size()), string_view(time.data(), time.size()));
                haveStart = true;
            }
            if (RE2::PartialMatch(line, headerInterval(), &number))
                interval = headerNumber(string_view(number.data(), number.size()));
            return true;
        }

        string_view rest = line;
        linematch::DateTime dt;
        // `timed` tells whether the line carried its own date and time, which go into `dt`.
        const bool timed = linematch::removeDateTimes(line, scratch, rest, dt);
        std::size_t pos = 0;
        std::size_t named = 0;
        std::size_t guess = 0;
        linematch::Token token;
        while (linematch::nextToken(rest, pos, token)) {
            // Only separators may lie between tokens; any other text makes the line unreadable
            // rather than being skipped.
            if (!linematch::onlySeparators(rest.substr(pos, token.begin - pos)))
                fail("Unrecognized Full measurement text: " + string(line));
            string_view key = rest.substr(token.begin, token.nameEnd - token.begin);
            if (key == "PAR")
                key = "Par";
            else if (key == "OXR")
                key = "OxR";
            else if (key == "N")
                key = "COUNT";
            // Lines name their fields in the same order as a rule: the field
            // after the previous token's is tried first.
            std::size_t at = table.fields.size();
            if (guess < table.fields.size() && table.fields[guess] == key) {
                at = guess;
            } else {
                for (std::size_t f = 0; f < table.fields.size(); ++f)
                    if (table.fields[f] == key) {
                        at = f;
                        break;
                    }
            }
            guess = at + 1;
            // A field first seen in row `rows` gets a column back-filled with that many empty
            // cells; the +2 keeps room for DATE and TIME, so at most 98 measured fields are read
            // (98 + 2 = 100 fails, 97 + 2 does not).
            if (at == table.fields.size()) {
                // A text that names more fields than a table may hold is
                // refused before its rows grow with them.
                if (table.fields.size() + 2 >= kMaxFields)
                    fail(kLimitMessage);
                table.fields.emplace_back(key);
                table.columns.emplace_back(Column::Kind::Measured);
                table.columns.back().reserve(estimate);
                table.columns.back().pushEmpty(rows);
                filledAt.push_back(kNoRow);
            }
            // filledAt equal to the current row means this line already gave the field a cell.
            if (filledAt[at] == rows)
                fail("Duplicate Full field: " + string(key));
            filledAt[at] = rows;
            table.columns[at].push(rest.substr(token.nameEnd, token.end - token.nameEnd));
            ++named;
            pos = token.end;
        }
        // A measurement line must name at least one field and end in nothing but separators.
        if (named == 0 || !linematch::onlySeparators(rest.substr(pos)))
            fail("Unrecognized Full measurement: " + string(line));
        // Fields this line does not name get an empty cell, keeping all columns at the same
        // length.
        for (std::size_t f = 0; f < filledAt.size(); ++f)
            if (filledAt[f] != rows)
                table.columns[f].pushEmpty();

        if (timed) {
            dates.push(dt.date);
            times.push(dt.time);
        } else {
            // !(interval > 0) also refuses NaN; an untimed row needs a start from a header and a
            // whole positive interval.
            if (!haveStart || !(interval > 0) || interval != std::floor(interval))
                fail("Full measurements need timestamps, or an explicit DATE/TIME and whole-second interval in the header");
            // An interval far beyond the calendar still puts the second row
            // outside it; clamping keeps the arithmetic defined.
            const std::int64_t step = static_cast<std::int64_t>(std::min(interval, kMaxHeaderInterval));
            // Row k falls at start + step * k: with a 60-second step the fourth row (k = 3) is 180
            // seconds after the start; on overflow the largest second is used, which lies beyond
            // the calendar and is refused.
            std::int64_t offset = 0, when = 0;
            const std::int64_t k = static_cast<std::int64_t>(rows);
            if (__builtin_mul_overflow(step, k, &offset) || __builtin_add_overflow(start, offset, &when))
                when = std::numeric_limits<std::int64_t>::max();
            if (when > kLastCalendarSecond) {
                const auto [d, t] = unstamp(when);
                fail("Measurement " + std::to_string(rows + 1) + ": Invalid calendar date/time: " + d + " " + t);
            }
            const auto [d, t] = unstamp(when);
            dates.push(d);
            times.push(t);
            // Marks that at least one row's timestamp was computed rather than read.
            table.reconstructed = true;
        }
        // Tested after this row's cells were stored; the throw discards the table anyway.
        if (rows == kMaxRows)
            fail(kLimitMessage);
        ++rows;
        return true;
    });

    table.fields.push_back("DATE");
    table.columns.push_back(std::move(dates));
    table.fields.push_back("TIME");
    table.columns.push_back(std::move(times));
}

} // namespace

// ---- reading ----------------------------------------------------------------

std::string readFile(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("Cannot read selected file");
    struct stat st {};
    // Each failure path closes the descriptor before throwing.
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        fail("Import supports files up to 20 MB");
    }
    // Only regular files are read; a pipe or device has no size to check against the limit.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        fail("Cannot read selected file");
    }
    if (static_cast<std::uint64_t>(st.st_size) > kMaxImportBytes) {
        ::close(fd);
        fail("Import supports files up to 20 MB");
    }
    // Read in pieces and appended, so that the memory of the text is written
    // once only (a string of the full size would first be filled with zeros).
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    std::string bytes;
    bytes.reserve(size);
    char piece[64 * 1024];
    // Short reads are appended and read again, EINTR is retried, and end of file or an error ends
    // the loop; a file that shrank after fstat then fails the length check.
    while (bytes.size() < size) {
        const ssize_t n = ::read(fd, piece, std::min(sizeof piece, size - bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(piece, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (bytes.size() != size)
        fail("Could not read the complete file");
    return bytes;
}

// ---- parsing ----------------------------------------------------------------

bool parse(std::string_view text, Data& table)
{
    // The text itself is held to the limit as well, since it need not come from readFile.
    if (text.size() > kMaxImportBytes)
        fail("File is larger than the 20 MB import limit");
    string_view body = text;
    if (startsWith(body, "\xEF\xBB\xBF"))
        body.remove_prefix(3);

    string_view fieldsLine;
    bool haveFields = false;
    bool logger = false;
    std::size_t lines = 0, linesAfterFields = 0;
    // One pass finds the single FIELDS line, notes logger marker lines and counts content lines
    // for the reserve estimates; the FIELDS line itself is not counted in linesAfterFields.
    forEachContentLine(body, [&](string_view line) {
        ++lines;
        if (haveFields)
            ++linesAfterFields;
        // Comparing the first byte avoids a prefix compare on most lines.
        if (line[0] == 'F' && startsWith(line, "FIELDS:")) {
            if (haveFields)
                fail("Multiple FIELDS sections: split the file before importing");
            fieldsLine = line;
            haveFields = true;
        }
        if ((line[0] == 'R' && startsWith(line, "RTA370")) || (line[0] == 'M' && startsWith(line, "MEVO410")) ||
            line == "Floatrec")
            logger = true;
        return true;
    });
    bool tokens = false;
    if (!haveFields && !logger)
        forEachContentLine(body, [&](string_view line) { return !(tokens = linematch::hasFullToken(line)); });

    // Parsed into a fresh table that only replaces `table` once valid, so a throw or false leaves
    // the caller's table as it was; source, air pressure and the reconstructed flag start from the
    // caller's.
    Data t;
    t.source = table.source;
    t.airPressure = table.airPressure;
    t.reconstructed = table.reconstructed;
    // A FIELDS line takes precedence over logger markers and Full tokens.
    if (haveFields)
        parseFieldsForm(body, fieldsLine, linesAfterFields, t);
    else if (logger || tokens)
        parseFullForm(body, lines, t);
    else
        return false;

    // Every comment is scanned, so a later AP token overrides an earlier one.
    for (const std::string& comment : t.comments) {
        if (comment.find("Full timestamps reconstructed") != std::string::npos)
            t.reconstructed = true;
        re2::StringPiece ap;
        if (RE2::PartialMatch(comment, airPressureToken(), &ap))
            t.airPressure = headerNumber(std::string_view(ap.data(), ap.size()));
    }
    validate(t);
    table = std::move(t);
    return true;
}

bool parseConversion(std::string_view text, Data& table)
{
    if (parse(text, table))
        return true;
    if (!RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), legacyInstrumentLine()))
        return false;
    re2::StringPiece yy, mo, dd, hh, mi, ss, interval;
    if (!RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), legacyStartLine(), &yy, &mo, &dd, &hh, &mi, &ss,
                           &interval))
        fail("Legacy Convert requires an explicit Date/Time and whole-second Interval header");
    // Years 00–79 are read as 2000–2079 and 80–99 as 1980–1999: "07" gives 2007, "85" gives 1985.
    const int twoDigitYear = (yy[0] - '0') * 10 + (yy[1] - '0');
    const int year = twoDigitYear < 80 ? 2000 + twoDigitYear : 1900 + twoDigitYear;
    // "Floatrec" makes parse take the Full form, and the DATE/TIME/INTERVAL_S line matches its
    // header patterns: year 07, 03, 15, 12:30:00 and 60sec give "DATE: 2007-03-15 TIME: 12:30:00
    // INTERVAL_S: 60".
    std::string header = "Floatrec\nDATE: " + std::to_string(year) + "-" + std::string(mo) + "-" + std::string(dd) +
                         " TIME: " + std::string(hh) + ":" + std::string(mi) + ":" + std::string(ss) +
                         " INTERVAL_S: " + std::string(interval) + "\n";
    header.append(text);

    Data fresh;
    fresh.source = table.source;
    if (!parse(header, fresh))
        return false;
    // The two header lines added above are the Full form's first comments and are dropped again;
    // min guards a shorter list.
    fresh.comments.erase(fresh.comments.begin(), fresh.comments.begin() + std::min<std::size_t>(2, fresh.comments.size()));
    fresh.comments.push_back(
        "# Legacy Convert: row timestamps reconstructed from declared Date/Time and Interval; measurement sequence "
        "order, not COUNT, sets elapsed time");
    fresh.reconstructed = true;
    table = std::move(fresh);
    return true;
}

namespace {

// "hh:mm:ss" with an optional fraction, hour below 24, minute and second below 60.
bool validTime(std::string_view time)
{
    // Accepts "23:59:59" and "23:59:59.5"; refuses "24:00:00" and a point with no digits after it,
    // "12:00:00.".
    if (time.size() < 8 || !isDigit(time[0]) || !isDigit(time[1]) || time[2] != ':' || !isDigit(time[3]) ||
        !isDigit(time[4]) || time[5] != ':' || !isDigit(time[6]) || !isDigit(time[7]))
        return false;
    if (time.size() > 8) {
        if (time[8] != '.' || time.size() == 9)
            return false;
        for (std::size_t i = 9; i < time.size(); ++i)
            if (!isDigit(time[i]))
                return false;
    }
    return twoDigits(time, 0) < 24 && twoDigits(time, 3) < 60 && twoDigits(time, 6) < 60;
}

} // namespace

void validate(const Data& table)
{
    const std::size_t rows = table.rowCount();
    if (table.fields.size() > kMaxFields || rows > kMaxRows)
        fail(kLimitMessage);
    // Each name is compared with the names before it; at most kMaxFields names, so the quadratic
    // check stays small.
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
        const std::string& name = table.fields[i];
        bool repeated = false;
        for (std::size_t j = 0; j < i && !repeated; ++j)
            repeated = table.fields[j] == name;
        if (name.empty() || repeated)
            fail("Empty or duplicate field: " + name);
    }
    const int date = index(table, "DATE");
    const int time = index(table, "TIME");
    if (date < 0 || time < 0)
        fail("Measurement DATE and TIME are required");
    if (rows == 0)
        fail("No measurements found");
    // A logic_error, not a runtime_error: a parser broke its own rule, the input is not at fault.
    if (table.columns.size() != table.fields.size())
        throw std::logic_error("a table needs one column per field");

    // The first row with a wrong cell count or a cell that is not a number;
    // rows before it need only their time checked.
    std::size_t bad = table.raggedRow;
    const auto textRowInvalid = [&](const Column& c, std::size_t r) {
        CellText buffer;
        const std::string_view t = c.text(r, buffer);
        return !t.empty() && !isNumber(t);
    };
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        const Column& col = table.columns[c];
        if (static_cast<int>(c) == date || static_cast<int>(c) == time)
            continue;
        // A short column makes its length the bad row: five cells in an eight-row table give row
        // 5.
        if (col.size() != rows) {
            bad = std::min(bad, std::min(col.size(), rows));
            continue;
        }
        if (col.kind() == Column::Kind::Measured) {
            // Text columns are only checked up to the bad row found so far, since later rows are
            // never reached.
            bad = std::min(bad, col.firstInvalid());
        } else if (col.kind() == Column::Kind::Text) {
            for (std::size_t r = 0; r < std::min(bad, rows); ++r)
                if (textRowInvalid(col, r)) {
                    bad = r;
                    break;
                }
        }
    }
    const Column& dates = table.columns[date];
    const Column& times = table.columns[time];
    CellText dateBuffer, timeBuffer;
    // Rows of one day share their date: once it has passed, a row with the
    // same date needs only its time checked (a faulty one goes to stamp for
    // its message).
    std::string lastDate;
    for (std::size_t r = 0; r < rows; ++r) {
        try {
            // Only the first bad row is examined in detail, to produce the specific message that
            // ends validation.
            if (r == bad) {
                if (r == table.raggedRow || r >= dates.size() || r >= times.size())
                    fail("Number of values does not match FIELDS");
                for (std::size_t c = 0; c < table.columns.size(); ++c) {
                    const Column& col = table.columns[c];
                    if (static_cast<int>(c) == date || static_cast<int>(c) == time)
                        continue;
                    if (r >= col.size())
                        fail("Number of values does not match FIELDS");
                    // A non-empty cell whose value is NaN did not read as a number.
                    if (!col.empty(r) && std::isnan(col.value(r)))
                        fail("Invalid numeric value: " + col.text(r));
                }
            }
            const std::string_view day = dates.text(r, dateBuffer), clock = times.text(r, timeBuffer);
            // stamp runs for each new date and for any time the quick check refuses, so the faulty
            // row gets stamp's own message; a row repeating the last date with a well-formed time
            // skips it.
            if (day != lastDate || !validTime(clock)) {
                stamp(day, clock);
                lastDate.assign(day);
            }
        } catch (const std::runtime_error& e) {
            fail("Measurement " + std::to_string(r + 1) + ": " + e.what());
        }
    }
}

} // namespace vyt
