// The field table: columns, reading, the three text forms, validation, stamps,
// numbers, the field export text and the column operations.
#include "extension/import/vyt_data.h"

#include "extension/import/line_match.h"
#include "extension/import/vyt_text.h"

#include <re2/re2.h>

#include <algorithm>
#include <bit>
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

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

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

bool toNumber(string_view t, double& out)
{
    if (t.empty())
        return false;
    const char* first = t.data();
    const char* const last = t.data() + t.size();
    const bool plus = *first == '+';
    if (plus)
        ++first;
    // After the sign a digit or a point: from_chars then reads exactly the
    // decimal forms (it would also take "inf" and "nan").
    const char* q = first;
    if (q < last && *q == '-') {
        if (plus)
            return false;
        ++q;
    }
    if (q == last || !(isDigit(*q) || *q == '.'))
        return false;
    double v = 0;
    const auto r = std::from_chars(first, last, v);
    if (r.ptr != last)
        return false;
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow is not a number; a value too small for a double is.
        static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
        const string copy(first, last);
        v = strtod_l(copy.c_str(), nullptr, cLocale);
    } else if (r.ec != std::errc()) {
        return false;
    }
    if (!std::isfinite(v))
        return false;
    out = v;
    return true;
}

// Lines of a text split at CR and at LF, each trimmed of blanks, tabs, CR and
// LF; empty lines are left out (no reader gives them any meaning). `f`
// returns false to stop.
template <typename F>
void forEachLine(string_view text, F&& f)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* stop = lf ? lf : end;
        // A CR ends a line as an LF does.
        while (p < stop) {
            const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(stop - p)));
            const char* lineEnd = cr ? cr : stop;
            const string_view line = trimView(string_view(p, static_cast<std::size_t>(lineEnd - p)));
            if (!line.empty() && !f(line))
                return;
            p = cr ? cr + 1 : stop;
        }
        if (!lf)
            return;
        p = lf + 1;
    }
}

// An upper bound of the number of lines (for sizing storage once).
std::size_t lineBound(string_view text)
{
    std::size_t n = 1;
    const char* p = text.data();
    const char* const end = p + text.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
        ++n;
        ++p;
    }
    return n;
}

const char* const kLimitMessage = "File exceeds import limit (100 fields / 200000 rows)";

constexpr double kMaxHeaderInterval = 1e12;  // far beyond the calendar: keeps the arithmetic exact
// 2199-12-31 23:59:59, the last second a table may hold.
const std::int64_t kLastCalendarSecond = (daysFromCivil(2200, 1, 1) - kEpochDays) * 86400 - 1;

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

void parseFieldsForm(string_view body, const char* fieldsLine, Data& table)
{
    // The FIELDS line runs to the next CR or LF.
    const char* const end = body.data() + body.size();
    const char* lineEnd = fieldsLine;
    while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r')
        ++lineEnd;
    const string_view fieldsText = trimView(string_view(fieldsLine, static_cast<std::size_t>(lineEnd - fieldsLine)));
    std::vector<string> names = split(fieldsText.substr(7), ';');
    // Over the limits the table is refused; stop before reading the rows.
    if (names.size() > kMaxFields)
        fail(kLimitMessage);
    for (auto& name : names)
        addField(table, normalisedToken(name));
    const std::size_t width = table.fields.size();

    forEachLine(body.substr(0, static_cast<std::size_t>(fieldsLine - body.data())), [&](string_view line) {
        table.comments.emplace_back(line);
        return true;
    });

    const string_view rest(lineEnd, static_cast<std::size_t>(end - lineEnd));
    const std::size_t estimate = std::min(lineBound(rest), kMaxRows);
    reserveRows(table, estimate);
    bool textReserved = false;
    std::size_t rows = 0;
    forEachLine(rest, [&](string_view line) {
        if (line == "End of data")
            return true;
        if (line[0] == '#') {
            table.comments.emplace_back(line);
            return true;
        }
        if (rows == kMaxRows)
            fail(kLimitMessage);
        std::size_t cell = 0;
        std::size_t from = 0;
        for (;;) {
            const std::size_t at = line.find(';', from);
            const string_view text = trimView(line.substr(from, at == string_view::npos ? string_view::npos : at - from));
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

// Fast "%04d-%02d-%02d" and "%02d:%02d:%02d" of a non-negative stamp.
void putDigits(char* at, unsigned value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

void parseFullForm(string_view body, std::size_t lineCount, Data& table)
{
    bool haveStart = false;
    std::int64_t start = 0;
    double interval = 0;
    string scratch;
    Column dates(Column::Kind::Text), times(Column::Kind::Text);
    const std::size_t estimate = std::min(lineCount, kMaxRows);
    dates.reserve(estimate, estimate * 10);
    times.reserve(estimate, estimate * 8);
    // The row each field's column was last given a cell in (a field named
    // twice in one line is refused).
    std::vector<std::size_t> filledAt;
    std::size_t rows = 0;

    forEachLine(body, [&](string_view line) {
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
        const bool timed = linematch::removeDateTimes(line, scratch, rest, dt);
        std::size_t pos = 0;
        std::size_t named = 0;
        std::size_t guess = 0;
        linematch::Token token;
        while (linematch::nextToken(rest, pos, token)) {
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
            if (filledAt[at] == rows)
                fail("Duplicate Full field: " + string(key));
            filledAt[at] = rows;
            table.columns[at].push(rest.substr(token.nameEnd, token.end - token.nameEnd));
            ++named;
            pos = token.end;
        }
        if (named == 0 || !linematch::onlySeparators(rest.substr(pos)))
            fail("Unrecognized Full measurement: " + string(line));
        for (std::size_t f = 0; f < filledAt.size(); ++f)
            if (filledAt[f] != rows)
                table.columns[f].pushEmpty();

        if (timed) {
            dates.push(dt.date);
            times.push(dt.time);
        } else {
            if (!haveStart || !(interval > 0) || interval != std::floor(interval))
                fail("Full measurements need timestamps, or an explicit DATE/TIME and whole-second interval in the header");
            // An interval far beyond the calendar still puts the second row
            // outside it; clamping keeps the arithmetic defined.
            const std::int64_t step = static_cast<std::int64_t>(std::min(interval, kMaxHeaderInterval));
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
            table.reconstructed = true;
        }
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

// ---- columns ------------------------------------------------------------------

namespace {

using namespace cellcode;

using Text16 = unsigned __int128;  // sixteen characters, the first in the lowest byte

// The eight digits of v < 10^8 as characters, the first in the lowest byte:
// the two halves of four digits side by side in one register, split into
// pairs and then into single digits in all lanes at once (checked for every v).
std::uint64_t eightDigits(std::uint32_t v)
{
    const std::uint64_t halves = (v / 10000) | (std::uint64_t(v % 10000) << 32);
    const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Full;  // v / 100 for v < 43699
    const std::uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16);
    const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Full;  // v / 10 for v < 179
    const std::uint64_t digits = tens | ((pairs - tens * 10) << 8);
    return digits + 0x3030303030303030ull;
}

// The sixteen digits of n < 10^16, zeros in front.
Text16 sixteenDigits(std::uint64_t n)
{
    return (static_cast<Text16>(eightDigits(static_cast<std::uint32_t>(n % 100000000))) << 64) |
           eightDigits(static_cast<std::uint32_t>(n / 100000000));
}

constexpr Text16 kSixteenZeros = (static_cast<Text16>(0x3030303030303030ull) << 64) | 0x3030303030303030ull;

void put(char* at, Text16 text) { std::memcpy(at, &text, sizeof text); }

// How many decimal digits v > 0 has.
int decimalDigits(std::uint64_t v)
{
    static constexpr std::uint64_t kPowers[20] = {1ull,
                                                  10ull,
                                                  100ull,
                                                  1000ull,
                                                  10000ull,
                                                  100000ull,
                                                  1000000ull,
                                                  10000000ull,
                                                  100000000ull,
                                                  1000000000ull,
                                                  10000000000ull,
                                                  100000000000ull,
                                                  1000000000000ull,
                                                  10000000000000ull,
                                                  100000000000000ull,
                                                  1000000000000000ull,
                                                  10000000000000000ull,
                                                  100000000000000000ull,
                                                  1000000000000000000ull,
                                                  10000000000000000000ull};
    const int guess = (std::bit_width(v) * 1233) >> 12;  // the digits, or one less
    return guess + (v >= kPowers[guess]);
}

bool plainDecimal(std::string_view t, std::uint64_t& code)
{
    const char* p = t.data();
    const char* const end = p + t.size();
    std::uint64_t negative = 0;
    if (p < end && *p == '-') {
        negative = kNegative;
        ++p;
    }
    const char* const first = p;
    std::uint64_t digits = 0;
    for (; p < end; ++p) {
        const unsigned d = static_cast<unsigned char>(*p - '0');
        if (d > 9)
            break;
        digits = digits * 10 + d;
    }
    const char* const point = p;
    if (point == first || (point - first > 1 && *first == '0'))
        return false;
    int decimals = 0;
    if (p < end && *p == '.') {
        for (++p; p < end; ++p) {
            const unsigned d = static_cast<unsigned char>(*p - '0');
            if (d > 9)
                break;
            digits = digits * 10 + d;
        }
        decimals = static_cast<int>(p - point - 1);
        if (decimals == 0)
            return false;
    }
    if (p != end || decimals > kMostDecimals)
        return false;
    const int count = static_cast<int>(p - first) - (decimals ? 1 : 0);
    if (count > kMostDigits) {
        // Leading zeros ("0.000...") are not significant; beyond 15 significant
        // digits `digits` may have wrapped, and the text is kept as read.
        int leading = 0;
        for (const char* q = first; q < p && (*q == '0' || *q == '.'); ++q)
            leading += *q == '0';
        if (count - leading > kMostDigits)
            return false;
    }
    code = kDecimal | negative | (static_cast<std::uint64_t>(decimals) << kDecimalsShift) | digits;
    return true;
}

// The text of a plain decimal at `out` (room for a CellText).
std::size_t decimalText(std::uint64_t code, char* out)
{
    const int decimals = static_cast<int>((code >> kDecimalsShift) & 31);
    const std::uint64_t digits = code & kDigitsMask;
    const int count = digits ? decimalDigits(digits) : 1;  // "0" for 0
    const Text16 text = sixteenDigits(digits) >> (8 * (16 - count));
    char* p = out;
    *p = '-';
    p += code & kNegative ? 1 : 0;
    if (decimals < count) {
        const int whole = count - decimals;
        put(p, text);
        p += whole;
        if (decimals) {
            *p = '.';
            put(p + 1, text >> (8 * whole));
            p += decimals + 1;
        }
    } else {
        // "0." and zeros before the digits.
        put(p, kSixteenZeros);
        put(p + 16, kSixteenZeros);
        p[1] = '.';
        put(p + 2 + (decimals - count), text);
        p += 2 + decimals;
    }
    return static_cast<std::size_t>(p - out);
}

} // namespace

Column Column::calculated(std::size_t rows)
{
    Column c(Kind::Calculated);
    c.values_.assign(rows, kNaN);
    c.empty_ = rows;
    return c;
}

std::size_t Column::size() const
{
    switch (kind_) {
    case Kind::Text: return texts_;
    case Kind::Measured: return codes_.size();
    case Kind::Calculated: break;
    }
    return values_.size();
}

void Column::reserve(std::size_t cells, std::size_t textBytes)
{
    reserved_ = cells;
    if (kind_ == Kind::Calculated)
        values_.reserve(cells);
    else if (kind_ == Kind::Measured)
        codes_.reserve(cells);
    if (kind_ == Kind::Text && textBytes)
        bytes_.reserve(textBytes);
}

void Column::store(std::string_view text)
{
    if (bytes_.size() + text.size() > std::numeric_limits<std::uint32_t>::max())
        fail(kLimitMessage);
    if (texts_ == 0)
        width_ = text.size();
    if (ends_.empty() && text.size() != width_ && texts_ > 0) {
        // The first text of another width: from now on each text's end is kept.
        ends_.reserve(std::max(reserved_, texts_ + 1));
        for (std::size_t i = 1; i <= texts_; ++i)
            ends_.push_back(static_cast<std::uint32_t>(i * width_));
    }
    bytes_.append(text);
    if (!ends_.empty())
        ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    ++texts_;
}

std::string_view Column::stored(std::size_t index) const
{
    if (ends_.empty())
        return std::string_view(bytes_.data() + index * width_, width_);
    const std::uint32_t from = index ? ends_[index - 1] : 0u;
    return std::string_view(bytes_.data() + from, ends_[index] - from);
}

void Column::push(std::string_view text)
{
    switch (kind_) {
    case Kind::Calculated:
        if (text.empty())
            pushEmpty();
        else
            push(vyt::number(text));
        return;
    case Kind::Text:
        store(text);
        if (text.empty())
            ++empty_;
        return;
    case Kind::Measured: break;
    }
    std::uint64_t code = 0;
    if (text.empty()) {
        ++empty_;
    } else if (!plainDecimal(text, code)) {
        double v = kNaN;
        if (!toNumber(text, v)) {
            v = kNaN;
            if (firstInvalid_ == kNoRow)
                firstInvalid_ = codes_.size();
        }
        code = kStoredText | texts_;
        store(text);
        values_.push_back(v);
    }
    codes_.push_back(code);
}

void Column::pushEmpty(std::size_t count)
{
    switch (kind_) {
    case Kind::Text:
        for (std::size_t i = 0; i < count; ++i)
            store({});
        break;
    case Kind::Measured: codes_.insert(codes_.end(), count, 0); break;
    case Kind::Calculated: values_.insert(values_.end(), count, kNaN); break;
    }
    empty_ += count;
}

void Column::push(double value)
{
    if (!std::isfinite(value))
        fail("Calculation produced a non-finite value");
    if (kind_ != Kind::Calculated) {
        CellText buffer;
        push(std::string_view(buffer.data(), fmt(value, buffer)));
        return;
    }
    values_.push_back(value);
}

void Column::refuse(double value) const
{
    if (!std::isfinite(value))
        fail("Calculation produced a non-finite value");
    throw std::logic_error("only a calculated cell can be set");
}

std::string_view Column::text(std::size_t row, CellText& buffer) const
{
    switch (kind_) {
    case Kind::Text: return stored(row);
    case Kind::Measured: {
        const std::uint64_t code = codes_[row];
        if (code & kStoredText)
            return stored(static_cast<std::size_t>(code & 0xffffffffu));
        if (code == 0)
            return {};
        return std::string_view(buffer.data(), decimalText(code, buffer.data()));
    }
    case Kind::Calculated: break;
    }
    const double v = values_[row];
    if (std::isnan(v))
        return {};
    return std::string_view(buffer.data(), fmt(v, buffer));
}

std::size_t Column::write(std::size_t row, char* out) const
{
    if (kind_ == Kind::Calculated) {
        const double v = values_[row];
        return std::isnan(v) ? 0 : fmt(v, out);
    }
    if (kind_ == Kind::Measured) {
        const std::uint64_t code = codes_[row];
        if (code & kDecimal)
            return decimalText(code, out);
        if (code == 0)
            return 0;
    }
    return kKeptText;
}

std::string Column::text(std::size_t row) const
{
    CellText buffer;
    return std::string(text(row, buffer));
}

double Column::number(std::size_t row) const
{
    if (kind_ == Kind::Text) {
        CellText buffer;
        return vyt::number(text(row, buffer));
    }
    const double v = value(row);
    if (!std::isnan(v))
        return v;
    if (empty(row))
        fail("Missing numeric value");
    CellText buffer;
    fail("Invalid numeric value: " + std::string(text(row, buffer)));
}

double Column::otherValue(std::size_t row) const
{
    if (kind_ == Kind::Text) {
        double v = kNaN;
        return toNumber(stored(row), v) ? v : kNaN;
    }
    const std::uint64_t code = codes_[row];
    if (code & kStoredText)
        return values_[static_cast<std::size_t>(code & 0xffffffffu)];
    return kNaN;
}

std::size_t Column::firstInvalid() const { return kind_ == Kind::Measured ? firstInvalid_ : kNoRow; }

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
    // Read in pieces and appended, so that the memory of the text is written
    // once only (a string of the full size would first be filled with zeros).
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    std::string bytes;
    bytes.reserve(size);
    char piece[64 * 1024];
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
    if (text.size() > kMaxImportBytes)
        fail("File is larger than the 20 MB import limit");
    string_view body = text;
    if (startsWith(body, "\xEF\xBB\xBF"))
        body.remove_prefix(3);

    const char* fieldsLine = nullptr;
    bool logger = false;
    std::size_t lines = 0;
    forEachLine(body, [&](string_view line) {
        ++lines;
        if (line[0] == 'F' && startsWith(line, "FIELDS:")) {
            if (fieldsLine)
                fail("Multiple FIELDS sections: split the file before importing");
            fieldsLine = line.data();
        }
        if ((line[0] == 'R' && startsWith(line, "RTA370")) || (line[0] == 'M' && startsWith(line, "MEVO410")) ||
            line == "Floatrec")
            logger = true;
        return true;
    });
    bool tokens = false;
    if (!fieldsLine && !logger)
        forEachLine(body, [&](string_view line) { return !(tokens = linematch::hasFullToken(line)); });

    Data t;
    t.source = table.source;
    t.airPressure = table.airPressure;
    t.reconstructed = table.reconstructed;
    if (fieldsLine)
        parseFieldsForm(body, fieldsLine, t);
    else if (logger || tokens)
        parseFullForm(body, lines, t);
    else
        return false;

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

namespace {

// "hh:mm:ss" with an optional fraction, hour below 24, minute and second below 60.
bool validTime(std::string_view time)
{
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
        if (col.size() != rows) {
            bad = std::min(bad, std::min(col.size(), rows));
            continue;
        }
        if (col.kind() == Column::Kind::Measured) {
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
            if (r == bad) {
                if (r == table.raggedRow || r >= dates.size() || r >= times.size())
                    fail("Number of values does not match FIELDS");
                for (std::size_t c = 0; c < table.columns.size(); ++c) {
                    const Column& col = table.columns[c];
                    if (static_cast<int>(c) == date || static_cast<int>(c) == time)
                        continue;
                    if (r >= col.size())
                        fail("Number of values does not match FIELDS");
                    if (!col.empty(r) && std::isnan(col.value(r)))
                        fail("Invalid numeric value: " + col.text(r));
                }
            }
            const std::string_view day = dates.text(r, dateBuffer), clock = times.text(r, timeBuffer);
            if (day != lastDate || !validTime(clock)) {
                stamp(day, clock);
                lastDate.assign(day);
            }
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
    std::string time(8, ':');
    putDigits(time.data(), static_cast<unsigned>(rest / 3600), 2);
    putDigits(time.data() + 3, static_cast<unsigned>(rest / 60 % 60), 2);
    putDigits(time.data() + 6, static_cast<unsigned>(rest % 60), 2);
    if (y >= 0 && y <= 9999) {
        std::string date(10, '-');
        putDigits(date.data(), static_cast<unsigned>(y), 4);
        putDigits(date.data() + 5, m, 2);
        putDigits(date.data() + 8, d, 2);
        return {std::move(date), std::move(time)};
    }
    char date[40];
    std::snprintf(date, sizeof date, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
    return {date, std::move(time)};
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

namespace {

constexpr std::uint64_t kPowersOfFive[22] = {
    1ull,           5ull,           25ull,           125ull,           625ull,           3125ull,
    15625ull,       78125ull,       390625ull,       1953125ull,       9765625ull,       48828125ull,
    244140625ull,   1220703125ull,  6103515625ull,   30517578125ull,   152587890625ull,  762939453125ull,
    3814697265625ull, 19073486328125ull, 95367431640625ull, 476837158203125ull};

// m * 2^e * 10^k rounded to an integer, half to even, exactly, for m < 2^53,
// 0 <= k <= 21 and 0 < -(e + k) < 64 (so that the integer has 64 bits).
inline std::uint64_t scaledToInteger(std::uint64_t m, int e, int k)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(m) * kPowersOfFive[k];
    const std::uint64_t low = static_cast<std::uint64_t>(product);
    const std::uint64_t high = static_cast<std::uint64_t>(product >> 64);
    const int shift = -(e + k);
    std::uint64_t n = (high << (64 - shift)) | (low >> shift);
    const std::uint64_t rest = low & ((std::uint64_t(1) << shift) - 1);
    const std::uint64_t half = std::uint64_t(1) << (shift - 1);
    if (rest > half || (rest == half && (n & 1)))
        ++n;
    return n;
}

} // namespace

// The general format with 15 significant digits, as printf's "%.15g" writes it
// in the C locale. Values from 1e-5 to below 1e14, where nearly every value of
// a conversion lies, are rounded here exactly: the value times a power of ten
// is an integer times a power of two, so one 128-bit product and a shift give
// the 15 digits, rounded half to even. Other values go to the library.
std::size_t fmt(double value, char* out)
{
    if (!std::isfinite(value))
        fail("Calculation produced a non-finite value");
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-5 && magnitude < 1e14)) {
        const auto r = std::to_chars(out, out + sizeof(CellText), value, std::chars_format::general, 15);
        return static_cast<std::size_t>(r.ptr - out);
    }
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t m = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
    const int e = biased - 1075;                      // value = m * 2^e
    int exponent = ((biased - 1023) * 1233) >> 12;    // floor(log10), or one less
    std::uint64_t n = scaledToInteger(m, e, 14 - exponent);
    if (n >= 1000000000000000ull) {
        ++exponent;
        n = scaledToInteger(m, e, 14 - exponent);
    }
    // The fifteen digits in a register (a sixteenth byte 0), and how many of
    // them are left once trailing zeros go: the last byte whose digit is not 0.
    const Text16 digits = sixteenDigits(n) >> 8;
    const Text16 values = digits - (kSixteenZeros >> 8);
    const std::uint64_t high = static_cast<std::uint64_t>(values >> 64), low = static_cast<std::uint64_t>(values);
    const int lastBit = high ? 127 - std::countl_zero(high) : 63 - std::countl_zero(low);
    const int length = lastBit / 8 + 1;

    char* p = out;
    *p = '-';
    p += bits >> 63;
    if (exponent >= 0) {
        put(p, digits);
        p += exponent + 1;
        if (length > exponent + 1) {
            *p = '.';
            put(p + 1, digits >> (8 * (exponent + 1)));
            p += length - exponent;
        }
    } else if (exponent >= -4) {
        std::memcpy(p, "0.000000", 8);
        p += 1 - exponent;
        put(p, digits);
        p += length;
    } else {
        *p = static_cast<char>(digits);
        if (length > 1) {
            p[1] = '.';
            put(p + 2, digits >> 8);
            p += length;
        }
        p[1] = 'e';
        p[2] = '-';
        p[3] = static_cast<char>('0' + -exponent / 10);
        p[4] = static_cast<char>('0' + -exponent % 10);
        p += 5;
    }
    return static_cast<std::size_t>(p - out);
}

std::size_t fmt(double value, CellText& buffer)
{
    return fmt(value, buffer.data());
}

std::string fmt(double value)
{
    CellText buffer;
    return std::string(buffer.data(), fmt(value, buffer));
}

// ---- export text ------------------------------------------------------------

bool output(const Data& table, const std::function<bool(std::string_view piece)>& sink)
{
    constexpr std::size_t kPiece = 256 * 1024;
    std::string piece;
    piece.reserve(kPiece + 256);
    const auto flush = [&] {
        const bool ok = sink(piece);
        piece.clear();
        return ok;
    };
    piece += "\xEF\xBB\xBF# MEVO OV logger export 1.4.7\r\n# Source: ";
    piece += table.source;
    piece += "\r\n";
    for (const auto& comment : table.comments) {
        if (comment.empty() || comment[0] != '#')
            piece += "# ";
        piece += comment;
        piece += "\r\n";
        if (piece.size() >= kPiece && !flush())
            return false;
    }
    piece += "FIELDS: ";
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
        if (i)
            piece += ';';
        piece += table.fields[i];
    }
    piece += "\r\n";

    if (piece.size() >= kPiece && !flush())
        return false;

    // Rows: each cell copied straight behind the last; the piece goes to the
    // sink once it is full (a cell longer than a piece goes on its own).
    const std::size_t rows = table.rowCount();
    const std::size_t width = table.columns.size();
    std::size_t used = piece.size();
    piece.resize(kPiece + 256);
    char* const begin = piece.data();
    const std::size_t capacity = piece.size();
    // What is in the piece so far goes to the sink.
    const auto send = [&] {
        const bool ok = used == 0 || sink(std::string_view(begin, used));
        used = 0;
        return ok;
    };
    CellText buffer;
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < width; ++c) {
            // Room for the separator, a made cell and the line end.
            if (used + sizeof(CellText) + 3 > capacity && !send())
                return false;
            if (c)
                begin[used++] = ';';
            const Column& column = table.columns[c];
            const std::size_t made = column.write(r, begin + used);
            if (made != Column::kKeptText) {
                used += made;
                continue;
            }
            const std::string_view cell = column.text(r, buffer);
            if (used + cell.size() + 3 > capacity && !send())
                return false;
            if (cell.size() + 3 > capacity) {
                if (!sink(cell))
                    return false;
                continue;
            }
            std::memcpy(begin + used, cell.data(), cell.size());
            used += cell.size();
        }
        begin[used++] = '\r';
        begin[used++] = '\n';
        if (used >= kPiece && !send())
            return false;
    }
    return send();
}

std::string output(const Data& table)
{
    std::string out;
    output(table, [&](std::string_view piece) {
        out.append(piece);
        return true;
    });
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
    return at >= 0 && static_cast<std::size_t>(at) < table.columns.size() &&
           table.columns[at].emptyCells() == 0 && table.columns[at].size() == table.rowCount();
}

bool hasValue(const Data& table, std::size_t row, std::string_view name)
{
    const int at = index(table, name);
    return at >= 0 && static_cast<std::size_t>(at) < table.columns.size() && row < table.columns[at].size() &&
           !table.columns[at].empty(row);
}

double val(const Data& table, std::size_t row, std::string_view name)
{
    const int at = index(table, name);
    if (at < 0)
        fail("Missing field: " + std::string(name));
    if (static_cast<std::size_t>(at) >= table.columns.size() || row >= table.columns[at].size())
        return number({});
    return table.columns[at].number(row);
}

void append(Data& table, const std::string& name, Column column)
{
    if (column.size() != table.rowCount())
        fail("Calculated column row count mismatch: " + name);
    if (index(table, name) >= 0)
        fail("Calculated field already exists: " + name +
             ". Keep the existing field or start from the original input file.");
    table.fields.push_back(name);
    table.columns.push_back(std::move(column));
}

void removeField(Data& table, std::string_view name)
{
    const int at = index(table, name);
    if (at < 0)
        return;
    table.fields.erase(table.fields.begin() + at);
    if (static_cast<std::size_t>(at) < table.columns.size())
        table.columns.erase(table.columns.begin() + at);
}

bool canSal(const Data& table)
{
    return complete(table, "S") || (complete(table, "C") && complete(table, "T") && complete(table, "P"));
}

void addField(Data& table, std::string name, Column::Kind kind)
{
    if (kind == Column::Kind::Measured && (name == "DATE" || name == "TIME"))
        kind = Column::Kind::Text;
    const std::size_t rows = table.rowCount();
    table.fields.push_back(std::move(name));
    table.columns.emplace_back(kind);
    table.columns.back().pushEmpty(rows);
}

void addRow(Data& table, const std::vector<std::string_view>& cells)
{
    const std::size_t row = table.rowCount();
    const std::size_t width = table.columns.size();
    for (std::size_t c = 0; c < width; ++c) {
        if (c < cells.size())
            table.columns[c].push(cells[c]);
        else
            table.columns[c].pushEmpty();
    }
    if (cells.size() != width && table.raggedRow == kNoRow)
        table.raggedRow = row;
}

void addRow(Data& table, const std::vector<std::string>& cells)
{
    addRow(table, std::vector<std::string_view>(cells.begin(), cells.end()));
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
