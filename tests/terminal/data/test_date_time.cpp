// Decoding date-time values: days since 30 December 1899 with the time of day
// as the fraction, and what a value off the calendar (a damaged stored time)
// decodes as. The dates on the calendar were worked out with Python's
// datetime (30 December 1899 + whole days + the fraction's milliseconds).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "terminal/data/date_time.h"

using namespace kvdata;

namespace {

std::vector<int> decoded(TDateTime t)
{
    int y = -1, mo = -1, d = -1, h = -1, mi = -1, s = -1, ms = -1;
    DecodeDateTime(t, y, mo, d, h, mi, s, ms);
    return {y, mo, d, h, mi, s, ms};
}

} // namespace

TEST(DateTime, ValuesOnTheCalendar)
{
    const struct {
        TDateTime value;
        std::vector<int> expected;  // year, month, day, hour, minute, second, millisecond
    } cases[] = {
        {0.0, {1899, 12, 30, 0, 0, 0, 0}},
        {45458.5729166667, {2024, 6, 15, 13, 45, 0, 0}},
        {45458.999999999, {2024, 6, 16, 0, 0, 0, 0}},  // the rounded millisecond carries into the next day
        {-1.25, {1899, 12, 29, 6, 0, 0, 0}},            // a negative date keeps a positive time
        {-693593.75, {1, 1, 1, 18, 0, 0, 0}},           // the first calendar day
        {2958465.99998843, {9999, 12, 31, 23, 59, 59, 0}},  // the last
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(IsValidDateTime(c.value)) << c.value;
        EXPECT_EQ(decoded(c.value), c.expected) << c.value;
    }
}

TEST(DateTime, AValueOffTheCalendarDecodesAsNoDateAtMidnight)
{
    // Not a number, infinite, beyond what a 64-bit day count holds, and the
    // days just outside the calendar. Under the sanitizers none of them may
    // reach a conversion to an integer.
    const double inf = std::numeric_limits<double>::infinity();
    for (const TDateTime value : {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e300, -1e300, 9.3e18, -9.3e18,
                                  9.2e18, 2958466.0, -693594.0}) {
        EXPECT_FALSE(IsValidDateTime(value)) << value;
        EXPECT_EQ(decoded(value), (std::vector<int>{0, 0, 0, 0, 0, 0, 0})) << value;
        int y = -1, mo = -1, d = -1;
        DecodeDate(value, y, mo, d);
        EXPECT_EQ((std::vector<int>{y, mo, d}), (std::vector<int>{0, 0, 0})) << value;
    }
}

// A date-time value as text after a pattern: the value is decoded as above
// (the millisecond rounded, a value off the calendar as zeros), then each field
// written with its leading zeros.
TEST(DateTime, StampAfterAPattern)
{
    const struct {
        TDateTime value;
        const char* pattern;
        const char* text;
    } cases[] = {
        {45458.57299871528, "yyyymmdd_hhnnss", "20240615_134507"},  // 2024-06-15 13:45:07.089
        {45458.57299871528, "yyyy.mm.dd hh:nn", "2024.06.15 13:45"},
        {45458.57299871528, "yymmddhhnnsszzz", "240615134507089"},
        {45458.57299871528, "yyyy-mm-dd\thh:nn:ss", "2024-06-15\t13:45:07"},
        {45458.57299871528, "yyyy.mm.dd", "2024.06.15"},
        {36162.12784259259, "yyyymm/yymmdd*", "199901/990102*"},  // 1999-01-02 03:04:05.600
        {36162.12784259259, "hh:nn:ss.zzz", "03:04:05.600"},
        {45458.999999999, "yyyymmdd-hhnnss", "20240616-000000"},  // the millisecond carries into the next day
        {-693593.0, "yyyy-mm-dd yy", "0001-01-01 01"},
        {2958465.999988426, "yyyymmdd_hhnnss", "99991231_235959"},
        {std::numeric_limits<double>::quiet_NaN(), "yyyy-mm-dd hh:nn:ss.zzz yy", "0000-00-00 00:00:00.000 00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatStamp(c.value, c.pattern), c.text) << c.value << " " << c.pattern;
}
