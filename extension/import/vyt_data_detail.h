#pragma once
// What the field table's own source files share: failure, character tests, the
// import limit's message, the last second of the calendar, the number reader
// and the sixteen-digit writer of cell texts. Nothing outside the table needs it.
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vyt::detail {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

[[noreturn]] inline void fail(const std::string& message) { throw std::runtime_error(message); }

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

inline int twoDigits(std::string_view s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

inline const char* const kLimitMessage = "File exceeds import limit (100 fields / 200000 rows)";

// 2199-12-31 23:59:59, the last second a table may hold (vyt_stamps.cpp).
extern const std::int64_t kLastCalendarSecond;

// The whole text as one finite decimal number (vyt_numbers.cpp).
bool toNumber(std::string_view t, double& out);

using Text16 = unsigned __int128;  // sixteen characters, the first in the lowest byte

// The eight digits of v < 10^8 as characters, the first in the lowest byte:
// the two halves of four digits side by side in one register, split into
// pairs and then into single digits in all lanes at once (checked for every v).
inline std::uint64_t eightDigits(std::uint32_t v)
{
    const std::uint64_t halves = (v / 10000) | (std::uint64_t(v % 10000) << 32);
    const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Full;  // v / 100 for v < 43699
    const std::uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16);
    const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Full;  // v / 10 for v < 179
    const std::uint64_t digits = tens | ((pairs - tens * 10) << 8);
    return digits + 0x3030303030303030ull;
}

// The sixteen digits of n < 10^16, zeros in front.
inline Text16 sixteenDigits(std::uint64_t n)
{
    return (static_cast<Text16>(eightDigits(static_cast<std::uint32_t>(n % 100000000))) << 64) |
           eightDigits(static_cast<std::uint32_t>(n / 100000000));
}

constexpr Text16 kSixteenZeros = (static_cast<Text16>(0x3030303030303030ull) << 64) | 0x3030303030303030ull;

inline void put(char* at, Text16 text) { std::memcpy(at, &text, sizeof text); }

} // namespace vyt::detail
