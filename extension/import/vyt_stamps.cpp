// Time stamps: seconds since 1900-01-01 00:00:00 on the logger's clock, from
// and to the table's DATE and TIME texts.
#include "extension/import/vyt_data.h"

#include "extension/import/vyt_data_detail.h"
#include "extension/import/vyt_text.h"

#include <cstdio>
#include <string>

namespace vyt {

using namespace detail;

using std::string;
using std::string_view;

namespace {

// Civil calendar (proleptic Gregorian) to days since 1970-01-01 and back.
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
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

constexpr std::int64_t kEpochDays = daysFromCivil(1900, 1, 1);

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int monthLength(int y, int m)
{
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leapYear(y) ? 29 : lengths[m - 1];
}

// Fast "%04d-%02d-%02d" and "%02d:%02d:%02d" of a non-negative stamp.
void putDigits(char* at, unsigned value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

} // namespace

namespace detail {

const std::int64_t kLastCalendarSecond = (daysFromCivil(2200, 1, 1) - kEpochDays) * 86400 - 1;

} // namespace detail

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

} // namespace vyt
