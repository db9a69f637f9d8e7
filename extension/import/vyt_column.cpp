// The cells of one field: how a column keeps them (cell codes, plain
// decimals, texts as read, calculated values) and gives back their texts and
// numbers.
#include "extension/import/vyt_data.h"

#include "extension/import/vyt_data_detail.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace vyt {

using namespace detail;

namespace {

using namespace cellcode;

// How many decimal digits v > 0 has.
int decimalDigits(std::uint64_t v)
{
    // Powers of ten that correct the estimate below; the index stays within the table, since
    // bit_width is at most 64 and 64 * 1233 >> 12 is 19.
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
    // Example: v = 100 has bit_width 7, 7 * 1233 >> 12 is 2, and 100 >= kPowers[2] adds one,
    // giving 3; v = 99 gets the same guess 2 and keeps it.
    const int guess = (std::bit_width(v) * 1233) >> 12;  // the digits, or one less
    return guess + (v >= kPowers[guess]);
}

// Makes a cellcode from text such as "-12.340" (negative, digits 12340, 3 decimals, so the
// trailing zero comes back), and returns false for "", "-", "012", "5.", ".5", any trailing
// character, more than 22 decimals or more than 15 significant digits.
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
        // Subtracting '0' and taking it as unsigned char puts every non-digit above 9, so one
        // comparison ends the run of digits.
        const unsigned d = static_cast<unsigned char>(*p - '0');
        if (d > 9)
            break;
        digits = digits * 10 + d;
    }
    const char* const point = p;
    // No digit before the point, or a whole part of several digits that starts with 0.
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
    // All digits of both parts, the point not counted: "12.340" gives 5.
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
    // The decimals must fit bits 56..60 and the digits below bit 56, which at most 22 decimals and
    // 15 significant digits allow.
    code = kDecimal | negative | (static_cast<std::uint64_t>(decimals) << kDecimalsShift) | digits;
    return true;
}

// The text of a plain decimal at `out` (room for a CellText).
std::size_t decimalText(std::uint64_t code, char* out)
{
    // The decimal count sits in 5 bits; the sign and kind bits lie above them.
    const int decimals = static_cast<int>((code >> kDecimalsShift) & 31);
    const std::uint64_t digits = code & kDigitsMask;
    // A zero digit value still prints one digit, so a code for "0.0" gives "0.0".
    const int count = digits ? decimalDigits(digits) : 1;  // "0" for 0
    const Text16 text = sixteenDigits(digits) >> (8 * (16 - count));
    char* p = out;
    *p = '-';
    // The minus is always written and kept only by moving past it, so a positive number overwrites
    // it.
    p += code & kNegative ? 1 : 0;
    // Example "-12.340": count 5, decimals 3, whole 2; "12" goes first, then "." and the "340"
    // that follows in the shifted digits, 7 bytes in all.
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

// Every cell starts as NaN, which a calculated column counts as empty, so all rows count as empty.
Column Column::calculated(std::size_t rows)
{
    Column c(Kind::Calculated);
    c.values_.assign(rows, kNaN);
    c.empty_ = rows;
    return c;
}

std::size_t Column::size() const
{
    // A measured column stores only its non-decimal cells as texts, so its length is the number of
    // codes, not texts_.
    switch (kind_) {
    case Kind::Text: return texts_;
    case Kind::Measured: return codes_.size();
    case Kind::Calculated: break;
    }
    return values_.size();
}

void Column::reserve(std::size_t cells, std::size_t textBytes)
{
    // Kept so that ends_, if it is built later, can be reserved for the whole column at once.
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
    // Text ends are kept as 32-bit offsets, so the bytes of a column may not exceed that range.
    if (bytes_.size() + text.size() > std::numeric_limits<std::uint32_t>::max())
        fail(kLimitMessage);
    if (texts_ == 0)
        width_ = text.size();
    // Example: two texts 10 wide, then one 8 wide: ends_ becomes 10, 20, and then 28; after that
    // each text keeps its end.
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
    // Text i runs from the end of text i - 1 (0 for the first) to its own end.
    const std::uint32_t from = index ? ends_[index - 1] : 0u;
    return std::string_view(bytes_.data() + from, ends_[index] - from);
}

void Column::push(std::string_view text)
{
    switch (kind_) {
    case Kind::Calculated:
        // A calculated column keeps only numbers, so text goes through vyt::number and a text it
        // refuses fails here.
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
    // Measured cells: empty is code 0, a plain decimal is its own code, and anything else is kept
    // as text.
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
        // The text's index (texts_ before store) also indexes values_, since each measured text is
        // pushed together with one value; a text that is not a number keeps NaN and marks
        // firstInvalid_ with its row.
        code = kStoredText | texts_;
        store(text);
        values_.push_back(v);
    }
    codes_.push_back(code);
}

void Column::pushEmpty(std::size_t count)
{
    // An empty text is 0 wide, so after texts of some width it switches the column to kept ends.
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
    // Other columns get fmt() of the value as if read, so it is kept as a plain decimal or as
    // text.
    if (kind_ != Kind::Calculated) {
        CellText buffer;
        push(std::string_view(buffer.data(), fmt(value, buffer)));
        return;
    }
    values_.push_back(value);
}

// Called from set: a non-finite value fails with the user's message first, even for a column of
// the wrong kind.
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
        // The low 32 bits of a kept-text code are the text's index in the stored texts.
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
    // For a Text column every cell, empty or not, gives kKeptText; the caller reads it through
    // text().
    return kKeptText;
}

std::string Column::text(std::size_t row) const
{
    CellText buffer;
    return std::string(text(row, buffer));
}

double Column::number(std::size_t row) const
{
    // Text columns are parsed on each call, so a text that is not a number fails here through
    // vyt::number.
    if (kind_ == Kind::Text) {
        CellText buffer;
        return vyt::number(text(row, buffer));
    }
    const double v = value(row);
    if (!std::isnan(v))
        return v;
    // Only a NaN cell that is empty gives "Missing numeric value"; a calculated NaN is always
    // empty.
    if (empty(row))
        fail("Missing numeric value");
    CellText buffer;
    fail("Invalid numeric value: " + std::string(text(row, buffer)));
}

// The value for the cases value() does not settle inline: texts of a Text column parsed each time,
// and kept texts of a measured column read from values_; an empty measured cell gives NaN.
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

// Only measured columns record invalid cells; other kinds always answer kNoRow.
std::size_t Column::firstInvalid() const { return kind_ == Kind::Measured ? firstInvalid_ : kNoRow; }

} // namespace vyt
