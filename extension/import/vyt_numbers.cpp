// The cells' numbers: reading a cell's text as a number (never
// locale-dependent) and writing a number as its cell text.
#include "extension/import/vyt_data.h"

#include "extension/import/vyt_data_detail.h"

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale.h>

namespace vyt {

using namespace detail;

using std::string;
using std::string_view;

namespace detail {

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

} // namespace detail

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

} // namespace vyt
