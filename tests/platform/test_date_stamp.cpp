// Date-time stamps after a pattern, and the local time's fields. The expected
// texts are written out by hand from the fields; the local times of the fixed
// instant were worked out with Python's datetime.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/date_stamp.h"
#include "support/time_zone.h"

namespace {

std::vector<int> fieldsOf(const platform::DateTimeFields& f)
{
    return {f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond};
}

} // namespace

// Each field with its leading zeros wherever it stands; "mm" is the month and
// "nn" the minute; every other character, a lone letter of a field included,
// stands as it is; a run longer than its field is read from the left.
TEST(DateStamp, PatternFieldsWithLeadingZeros)
{
    const platform::DateTimeFields june{2024, 6, 5, 3, 4, 7, 89};
    const platform::DateTimeFields early{999, 12, 31, 23, 59, 59, 999};
    const platform::DateTimeFields none{};
    const struct {
        const platform::DateTimeFields& fields;
        const char* pattern;
        const char* text;
    } cases[] = {
        {june, "yyyy.mm.dd-hh:nn:ss.zzz: ", "2024.06.05-03:04:07.089: "},
        {june, "yyyymmdd_hhnnss", "20240605_030407"},
        {june, "yyyymmdd-hhnnss", "20240605-030407"},
        {june, "yyyymmddhhnnss", "20240605030407"},
        {june, "yymmddhhnnsszzz", "240605030407089"},
        {june, "yyyy-mm-dd\thh:nn:ss", "2024-06-05\t03:04:07"},
        {june, "yyyy-mm-dd hh:nn:ss", "2024-06-05 03:04:07"},
        {june, "_yyyymmdd", "_20240605"},
        {june, "yyy m d h n s z zz", "24y m d h n s z zz"},
        {june, "mmm yyyyy zzzz", "06m 2024y 089z"},
        {june, "", ""},
        {june, "Date", "Date"},
        {early, "yyyy.mm.dd yy zzz", "0999.12.31 99 999"},
        {none, "yyyy-mm-dd hh:nn:ss.zzz yy", "0000-00-00 00:00:00.000 00"},
        {platform::DateTimeFields{12345, 1, 2, 0, 0, 0, 5}, "yyyy yy zzz", "12345 45 005"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::formatStamp(c.fields, c.pattern), c.text) << c.pattern;
}

// The local time of one instant (1700000000.123 s after 1970) in three zones:
// the milliseconds are the same in each, the date may change.
TEST(DateStamp, LocalFieldsFollowTheZone)
{
    const std::chrono::system_clock::time_point t{std::chrono::milliseconds(1700000000123)};
    const struct {
        const char* zone;
        std::vector<int> fields;
    } cases[] = {
        {"UTC0", {2023, 11, 14, 22, 13, 20, 123}},
        {"IST-5:30", {2023, 11, 15, 3, 43, 20, 123}},
        {"PST8", {2023, 11, 14, 14, 13, 20, 123}},
    };
    for (const auto& c : cases) {
        const kvtest::TimeZoneFor zone(c.zone);
        EXPECT_EQ(fieldsOf(platform::localFields(t)), c.fields) << c.zone;
    }
}
