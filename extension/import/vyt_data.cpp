// The field table: reading, the three text forms, validation, stamps, numbers,
// the field export text and the column operations.
#include "extension/import/vyt_data.h"

#include "extension/import/line_match.h"
#include "extension/import/vyt_text.h"

#include <re2/re2.h>

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <locale.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vyt {

namespace {

using std::string;
using std::string_view;

[[noreturn]] void fail(const string& message) { throw std::runtime_error(message); }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool startsWith(string_view s, string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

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
    static const RE2 re("DATE[ =:]+([0-9]{4}-[0-9]{2}-[0-9]{2}).*TIME[ =:]+([0-9]{2}:[0-9]{2}:[0-9]{2})", byteOptions());
    return re;
}
const RE2& headerInterval()
{
    static const RE2 re("(?:INTERVAL_S[ =:]+|Interval: *)([0-9]+(?:\\.[0-9]+)?)", byteOptions());
    return re;
}
const RE2& airPressureToken()
{
    static const RE2 re("(?:^|[ ])AP([0-9]+(?:\\.[0-9]+)?)", byteOptions());
    return re;
}
const RE2& legacyInstrumentLine()
{
    static const RE2 re("(?:^|[\\r\\n])((?:CTD|STD|KV504|KV508)[^\\r\\n]*Ser No [0-9]+[^\\r\\n]*)", byteOptions());
    return re;
}
const RE2& legacyStartLine()
{
    static const RE2 re(
        "Date ([0-9]{2})-([0-9]{2})-([0-9]{2}) Time ([0-9]{2})-([0-9]{2})-([0-9]{2})[^\\r\\n]*Interval: *([0-9]+)sec",
        byteOptions());
    return re;
}

// A decimal number of a header (digits with an optional fraction), never
// locale-dependent. Digits beyond the double range give infinity.
double headerNumber(string_view digits)
{
    double v = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (r.ec == std::errc::result_out_of_range)
        return std::numeric_limits<double>::infinity();
    return v;
}

// Civil calendar (proleptic Gregorian) to days since 1970-01-01 and back.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

const std::int64_t kEpochDays = daysFromCivil(1900, 1, 1);

int twoDigits(string_view s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int monthLength(int y, int m)
{
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leapYear(y) ? 29 : lengths[m - 1];
}

// Strict decimal number syntax: [+-] digits [. digits] | [+-] . digits, then
// an optional exponent. Returns false for anything else.
bool decimalSyntax(string_view t)
{
    std::size_t i = 0;
    const std::size_t n = t.size();
    if (i < n && (t[i] == '+' || t[i] == '-'))
        ++i;
    std::size_t mantissaDigits = 0;
    while (i < n && isDigit(t[i])) {
        ++i;
        ++mantissaDigits;
    }
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && isDigit(t[i])) {
            ++i;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-'))
            ++i;
        std::size_t expDigits = 0;
        while (i < n && isDigit(t[i])) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    return i == n;
}

bool toNumber(string_view t, double& out)
{
    if (!decimalSyntax(t))
        return false;
    const char* first = t.data();
    const char* last = t.data() + t.size();
    if (*first == '+')
        ++first;
    double v = 0;
    const auto r = std::from_chars(first, last, v);
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow is not a number; a value too small for a double is.
        static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
        const string copy(first, last);
        v = strtod_l(copy.c_str(), nullptr, cLocale);
    } else if (r.ec != std::errc() || r.ptr != last) {
        return false;
    }
    if (!std::isfinite(v))
        return false;
    out = v;
    return true;
}

// Rows of a Full measurement text while it is read: one cell per field known
// so far (fields found later make rows shorter; they are padded at the end).
struct FullRow {
    std::vector<string> cells;
    string date, time;
};

const char* const kLimitMessage = "File exceeds import limit (100 fields / 200000 rows)";

constexpr double kMaxHeaderInterval = 1e12;  // far beyond the calendar: keeps the arithmetic exact
// 2199-12-31 23:59:59, the last second a table may hold.
const std::int64_t kLastCalendarSecond = (daysFromCivil(2200, 1, 1) - kEpochDays) * 86400 - 1;

void parseFieldsForm(const std::vector<string_view>& lines, std::size_t fieldsLine, Data& table)
{
    std::vector<string> names = split(lines[fieldsLine].substr(7), ';');
    for (auto& name : names) {
        if (name == "PAR")
            name = "Par";
        else if (name == "OXR")
            name = "OxR";
    }
    table.fields = std::move(names);
    // Over the limits the table is refused; stop before reading the rows.
    if (table.fields.size() > kMaxFields)
        fail(kLimitMessage);
    for (std::size_t i = 0; i < fieldsLine; ++i)
        if (!lines[i].empty())
            table.comments.emplace_back(lines[i]);
    for (std::size_t i = fieldsLine + 1; i < lines.size(); ++i) {
        const string_view line = lines[i];
        if (line.empty() || line == "End of data")
            continue;
        if (line[0] == '#')
            table.comments.emplace_back(line);
        else if (table.rows.size() == kMaxRows)
            fail(kLimitMessage);
        else
            table.rows.push_back(split(line, ';'));
    }
}

void parseFullForm(const std::vector<string_view>& lines, Data& table)
{
    bool haveStart = false;
    std::int64_t start = 0;
    double interval = 0;
    std::vector<FullRow> collected;
    std::vector<int> lineFields;
    string scratch;

    for (const string_view line : lines) {
        if (line.empty())
            continue;
        if (!linematch::isMeasurementLine(line)) {
            table.comments.emplace_back(line);
            re2::StringPiece date, time, number;
            if (RE2::PartialMatch(line, headerDateTime(), &date, &time)) {
                start = stamp(string_view(date.data(), date.size()), string_view(time.data(), time.size()));
                haveStart = true;
            }
            if (RE2::PartialMatch(line, headerInterval(), &number))
                interval = headerNumber(string_view(number.data(), number.size()));
            continue;
        }

        FullRow row;
        string_view rest = line;
        linematch::DateTime dt;
        if (linematch::removeDateTimes(line, scratch, dt)) {
            row.date.assign(dt.date);
            row.time.assign(dt.time);
            rest = scratch;
        }
        lineFields.clear();
        std::size_t pos = 0;
        linematch::Token token;
        while (linematch::nextToken(rest, pos, token)) {
            if (!linematch::onlySeparators(rest.substr(pos, token.begin - pos)))
                fail("Unrecognized Full measurement text: " + string(line));
            string key(rest.substr(token.begin, token.nameEnd - token.begin));
            if (key == "PAR")
                key = "Par";
            else if (key == "OXR")
                key = "OxR";
            else if (key == "N")
                key = "COUNT";
            int at = -1;
            for (std::size_t f = 0; f < table.fields.size(); ++f)
                if (table.fields[f] == key) {
                    at = static_cast<int>(f);
                    break;
                }
            if (at < 0) {
                // A text that names more fields than a table may hold is
                // refused before its rows grow with them.
                if (table.fields.size() + 2 >= kMaxFields)
                    fail(kLimitMessage);
                table.fields.push_back(key);
                at = static_cast<int>(table.fields.size()) - 1;
            }
            for (int seen : lineFields)
                if (seen == at)
                    fail("Duplicate Full field: " + key);
            lineFields.push_back(at);
            if (row.cells.size() <= static_cast<std::size_t>(at))
                row.cells.resize(at + 1);
            row.cells[at].assign(rest.substr(token.nameEnd, token.end - token.nameEnd));
            pos = token.end;
        }
        if (lineFields.empty() || !linematch::onlySeparators(rest.substr(pos)))
            fail("Unrecognized Full measurement: " + string(line));

        if (row.date.empty()) {
            if (!haveStart || !(interval > 0) || interval != std::floor(interval))
                fail("Full measurements need timestamps, or an explicit DATE/TIME and whole-second interval in the header");
            // An interval far beyond the calendar still puts the second row
            // outside it; clamping keeps the arithmetic defined.
            const std::int64_t step =
                static_cast<std::int64_t>(std::min(interval, kMaxHeaderInterval));
            std::int64_t offset = 0, when = 0;
            const std::int64_t k = static_cast<std::int64_t>(collected.size());
            if (__builtin_mul_overflow(step, k, &offset) || __builtin_add_overflow(start, offset, &when))
                when = std::numeric_limits<std::int64_t>::max();
            auto [d, t] = unstamp(when);
            if (when > kLastCalendarSecond)
                fail("Measurement " + std::to_string(table.rows.size() + collected.size() + 1) +
                     ": Invalid calendar date/time: " + d + " " + t);
            row.date = std::move(d);
            row.time = std::move(t);
            table.reconstructed = true;
        }
        if (table.rows.size() + collected.size() == kMaxRows)
            fail(kLimitMessage);
        collected.push_back(std::move(row));
    }

    table.fields.push_back("DATE");
    table.fields.push_back("TIME");
    const std::size_t width = table.fields.size();
    table.rows.reserve(table.rows.size() + collected.size());
    for (auto& row : collected) {
        row.cells.resize(width);
        row.cells[width - 2] = std::move(row.date);
        row.cells[width - 1] = std::move(row.time);
        table.rows.push_back(std::move(row.cells));
    }
}

} // namespace

// ---- reading ----------------------------------------------------------------

std::string readFile(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("Cannot read selected file");
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        fail("Import supports files up to 20 MB");
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        fail("Cannot read selected file");
    }
    if (static_cast<std::uint64_t>(st.st_size) > kMaxImportBytes) {
        ::close(fd);
        fail("Import supports files up to 20 MB");
    }
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got != bytes.size())
        fail("Could not read the complete file");
    return bytes;
}

// ---- parsing ----------------------------------------------------------------

bool parse(std::string_view text, Data& table)
{
    if (text.size() > kMaxImportBytes)
        fail("File is larger than the 20 MB import limit");
    std::string work(text);
    if (startsWith(work, "\xEF\xBB\xBF"))
        work.erase(0, 3);
    for (char& c : work)
        if (c == '\r')
            c = '\n';
    // Lines as trimmed views into the working copy.
    std::vector<std::string_view> lines;
    lines.reserve(work.size() / 32 + 1);
    for (std::size_t from = 0;;) {
        const std::size_t at = work.find('\n', from);
        if (at == std::string::npos) {
            lines.push_back(trimView(std::string_view(work).substr(from)));
            break;
        }
        lines.push_back(trimView(std::string_view(work).substr(from, at - from)));
        from = at + 1;
    }

    std::size_t fieldsLine = 0;
    bool haveFields = false, logger = false, tokens = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (startsWith(line, "FIELDS:")) {
            if (haveFields)
                fail("Multiple FIELDS sections: split the file before importing");
            haveFields = true;
            fieldsLine = i;
        }
        if (startsWith(line, "RTA370") || startsWith(line, "MEVO410") || line == "Floatrec")
            logger = true;
        if (!tokens && linematch::hasFullToken(line))
            tokens = true;
    }
    if (haveFields)
        parseFieldsForm(lines, fieldsLine, table);
    else if (logger || tokens)
        parseFullForm(lines, table);
    else
        return false;

    for (const std::string& comment : table.comments) {
        if (comment.find("Full timestamps reconstructed") != std::string::npos)
            table.reconstructed = true;
        re2::StringPiece ap;
        if (RE2::PartialMatch(comment, airPressureToken(), &ap))
            table.airPressure = headerNumber(std::string_view(ap.data(), ap.size()));
    }
    validate(table);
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
    const int twoDigitYear = (yy[0] - '0') * 10 + (yy[1] - '0');
    const int year = twoDigitYear < 80 ? 2000 + twoDigitYear : 1900 + twoDigitYear;
    std::string header = "Floatrec\nDATE: " + std::to_string(year) + "-" + std::string(mo) + "-" + std::string(dd) +
                         " TIME: " + std::string(hh) + ":" + std::string(mi) + ":" + std::string(ss) +
                         " INTERVAL_S: " + std::string(interval) + "\n";
    header.append(text);

    Data fresh;
    fresh.source = table.source;
    if (!parse(header, fresh))
        return false;
    fresh.comments.erase(fresh.comments.begin(), fresh.comments.begin() + std::min<std::size_t>(2, fresh.comments.size()));
    fresh.comments.push_back(
        "# Legacy Convert: row timestamps reconstructed from declared Date/Time and Interval; measurement sequence "
        "order, not COUNT, sets elapsed time");
    fresh.reconstructed = true;
    table = std::move(fresh);
    return true;
}

void validate(const Data& table)
{
    if (table.fields.size() > kMaxFields || table.rows.size() > kMaxRows)
        fail(kLimitMessage);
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
    if (table.rows.empty())
        fail("No measurements found");
    const std::size_t width = table.fields.size();
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto& row = table.rows[r];
        try {
            if (row.size() != width)
                fail("Number of values does not match FIELDS");
            for (std::size_t c = 0; c < width; ++c) {
                if (static_cast<int>(c) == date || static_cast<int>(c) == time || row[c].empty())
                    continue;
                double ignored;
                if (!toNumber(row[c], ignored))
                    fail("Invalid numeric value: " + row[c]);
            }
            stamp(row[date], row[time]);
        } catch (const std::runtime_error& e) {
            fail("Measurement " + std::to_string(r + 1) + ": " + e.what());
        }
    }
}

// ---- stamps -----------------------------------------------------------------

std::int64_t stamp(std::string_view date, std::string_view time)
{
    const auto invalid = [&](const char* what) {
        fail(std::string(what) + std::string(date) + " " + std::string(time));
    };
    const bool dateForm = date.size() == 10 && isDigit(date[0]) && isDigit(date[1]) && isDigit(date[2]) &&
                          isDigit(date[3]) && date[4] == '-' && isDigit(date[5]) && isDigit(date[6]) &&
                          date[7] == '-' && isDigit(date[8]) && isDigit(date[9]);
    bool timeForm = time.size() >= 8 && isDigit(time[0]) && isDigit(time[1]) && time[2] == ':' && isDigit(time[3]) &&
                    isDigit(time[4]) && time[5] == ':' && isDigit(time[6]) && isDigit(time[7]);
    if (timeForm && time.size() > 8) {
        timeForm = time[8] == '.' && time.size() > 9;
        for (std::size_t i = 9; timeForm && i < time.size(); ++i)
            timeForm = isDigit(time[i]);
    }
    if (!dateForm || !timeForm)
        invalid("Invalid DATE/TIME: ");
    const int year = twoDigits(date, 0) * 100 + twoDigits(date, 2);
    const int month = twoDigits(date, 5);
    const int day = twoDigits(date, 8);
    const int hour = twoDigits(time, 0);
    const int minute = twoDigits(time, 3);
    const int second = twoDigits(time, 6);
    if (year < 1900 || year > 2199 || month < 1 || month > 12 || day < 1 || day > monthLength(year, month) ||
        hour >= 24 || minute >= 60 || second >= 60)
        invalid("Invalid calendar date/time: ");
    const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochDays;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

std::pair<std::string, std::string> unstamp(std::int64_t seconds)
{
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days + kEpochDays, y, m, d);
    char date[40], time[16];
    std::snprintf(date, sizeof date, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", static_cast<int>(rest / 3600),
                  static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return {date, time};
}

std::u16string timeText(std::int64_t microseconds)
{
    std::int64_t seconds = microseconds / 1000000;
    std::int64_t fraction = microseconds % 1000000;
    if (fraction < 0) {
        fraction += 1000000;
        --seconds;
    }
    auto [date, time] = unstamp(seconds);
    std::string text = date + " " + time;
    if (fraction != 0) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%06d", static_cast<int>(fraction));
        std::string f(digits);
        while (!f.empty() && f.back() == '0')
            f.pop_back();
        text += "." + f;
    }
    return wide(text, CodePage::Utf8);
}

// ---- numbers ----------------------------------------------------------------

double number(std::string_view text)
{
    if (text.empty())
        fail("Missing numeric value");
    double v = 0;
    if (!toNumber(text, v))
        fail("Invalid numeric value: " + std::string(text));
    return v;
}

bool isNumber(std::string_view text)
{
    double v;
    return toNumber(text, v);
}

std::string fmt(double value)
{
    if (!std::isfinite(value))
        fail("Calculation produced a non-finite value");
    char buffer[40];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return std::string(buffer, r.ptr);
}

// ---- export text ------------------------------------------------------------

std::string output(const Data& table)
{
    std::string out;
    std::size_t estimate = 128 + table.source.size();
    for (const auto& c : table.comments)
        estimate += c.size() + 4;
    for (const auto& f : table.fields)
        estimate += f.size() + 1;
    if (!table.rows.empty()) {
        std::size_t rowBytes = 2;
        for (const auto& cell : table.rows.front())
            rowBytes += cell.size() + 1;
        estimate += rowBytes * table.rows.size();
    }
    out.reserve(estimate);
    out += "\xEF\xBB\xBF# MEVO OV logger export 1.4.7\r\n# Source: ";
    out += table.source;
    out += "\r\n";
    for (const auto& comment : table.comments) {
        if (comment.empty() || comment[0] != '#')
            out += "# ";
        out += comment;
        out += "\r\n";
    }
    out += "FIELDS: ";
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
        if (i)
            out += ';';
        out += table.fields[i];
    }
    out += "\r\n";
    for (const auto& row : table.rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i)
                out += ';';
            out += row[i];
        }
        out += "\r\n";
    }
    return out;
}

// ---- labels -----------------------------------------------------------------

std::u16string fieldLabel(std::string_view name)
{
    if (startsWith(name, "M1_") || startsWith(name, "M2_"))
        return wide(name.substr(0, 3), CodePage::Utf8) + fieldLabel(name.substr(3));
    struct Label {
        const char* name;
        const char16_t* label;
    };
    static const Label labels[] = {
        {"Delta_seconds", u"Time difference (seconds)"},
        {"C", u"C - Conductivity (mS/cm)"},
        {"T", u"T - Temperature (\u00B0C, Celsius)"},
        {"T_degF", u"T_degF - Temperature (\u00B0F, Fahrenheit)"},
        {"P", u"P - Pressure (dbar)"},
        {"OF", u"OF - Fluorescence (\u00B5g/L)"},
        {"OT", u"OT - Turbidity (FTU)"},
        {"S", u"S - Salinity"},
        {"S_from_C", u"S_from_C - Salinity"},
        {"Salinity_VYT", u"Salinity_VYT - Salinity"},
        {"Par", u"Par - PAR"},
        {"Par_umol_m2_s", u"PAR (\u00B5mol photons/m\u00B2/s)"},
        {"Depth_m", u"Real depth (m)"},
        {"OX", u"OX - MEVO275 (%)"},
        {"OxR", u"OxR - RINKO (%)"},
        {"OxR_mg_L", u"OxR (mg/L)"},
        {"OxR_mL_L", u"OxR (mL/L)"},
        {"OX_mg_L", u"OX (mg/L)"},
        {"OX_mL_L", u"OX (mL/L)"},
        {"Sound_velocity_VYT_m_s", u"Sound velocity (m/s)"},
        {"Density_anomaly_VYT_kg_m3", u"Density -1000 (kg/m3)"},
    };
    for (const auto& l : labels)
        if (name == l.name)
            return l.label;
    return wide(name, CodePage::Utf8);
}

// ---- column operations --------------------------------------------------------

int index(const Data& table, std::string_view name)
{
    for (std::size_t i = 0; i < table.fields.size(); ++i)
        if (table.fields[i] == name)
            return static_cast<int>(i);
    return -1;
}

bool complete(const Data& table, std::string_view name)
{
    const int at = index(table, name);
    if (at < 0)
        return false;
    for (const auto& row : table.rows)
        if (static_cast<std::size_t>(at) >= row.size() || row[at].empty())
            return false;
    return true;
}

bool hasValue(const Data& table, std::size_t row, std::string_view name)
{
    const int at = index(table, name);
    return at >= 0 && row < table.rows.size() && static_cast<std::size_t>(at) < table.rows[row].size() &&
           !table.rows[row][at].empty();
}

double val(const Data& table, std::size_t row, std::string_view name)
{
    const int at = index(table, name);
    if (at < 0)
        fail("Missing field: " + std::string(name));
    if (row >= table.rows.size() || static_cast<std::size_t>(at) >= table.rows[row].size())
        return number({});
    return number(table.rows[row][at]);
}

void append(Data& table, const std::string& name, std::vector<std::string> cells)
{
    if (cells.size() != table.rows.size())
        fail("Calculated column row count mismatch: " + name);
    if (index(table, name) >= 0)
        fail("Calculated field already exists: " + name +
             ". Keep the existing field or start from the original input file.");
    table.fields.push_back(name);
    for (std::size_t i = 0; i < cells.size(); ++i)
        table.rows[i].push_back(std::move(cells[i]));
}

void removeField(Data& table, std::string_view name)
{
    const int at = index(table, name);
    if (at < 0)
        return;
    table.fields.erase(table.fields.begin() + at);
    for (auto& row : table.rows)
        if (static_cast<std::size_t>(at) < row.size())
            row.erase(row.begin() + at);
}

bool canSal(const Data& table)
{
    return complete(table, "S") || (complete(table, "C") && complete(table, "T") && complete(table, "P"));
}

std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(separator, from);
        if (at == std::string_view::npos) {
            pieces.emplace_back(trimView(text.substr(from)));
            return pieces;
        }
        pieces.emplace_back(trimView(text.substr(from, at - from)));
        from = at + 1;
    }
}

std::string_view trimView(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

std::string trim(std::string_view text) { return std::string(trimView(text)); }

} // namespace vyt
