/*
 * Converts between calendar dates and times of day and TDateTime values, whose whole part counts
 * days and whose fraction is the part of the day. Encoding goes through daysFromCivil minus
 * kEpochShift. Decoding first checks IsValidDateTime, then split turns the value into whole days
 * and rounded milliseconds, and civilFromDays turns the days back into a date. Values off the
 * calendar decode as all-zero fields, which FormatStamp passes on to platform::formatStamp.
 */
#include "terminal/data/date_time.h"

#include <cmath>

#include "platform/date_stamp.h"

namespace kvdata {

namespace {

// Days from 1 March of year 0 based proleptic Gregorian calendar (civil days),
// shifted so that 30 December 1899 is day 0.
int64_t daysFromCivil(int64_t y, int m, int d)
{
    // January and February count as months of the previous year, so a leap day falls at the end of
    // the counted year.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Traced: daysFromCivil(1970, 1, 1) gives 0 and daysFromCivil(1899, 12, 30) gives -25569. The
// shift is therefore -25569, and TryEncodeDate(1970, 1, 1) yields 25569.
const int64_t kEpochShift = daysFromCivil(1899, 12, 30) + 0;  // civil day of the epoch

void civilFromDays(int64_t z, int& y, int& m, int& d)
{
    // This is the inverse of daysFromCivil and takes z in the same count, so callers add
    // kEpochShift back first.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2));
}

// Whole days of the first and last calendar day (1 January 0001, 31 December 9999).
constexpr double kFirstDay = -693593.0;
// Traced for kFirstDay: daysFromCivil(1, 1, 1) is -719162, and subtracting kEpochShift gives
// -693593.
constexpr double kLastDay = 2958465.0;

// Splits a date-time on the calendar into whole days and milliseconds of the
// day; the caller has checked IsValidDateTime, so the day count fits.
void split(TDateTime dt, int64_t& days, int64_t& ms)
{
    // Truncating toward zero and taking an absolute fraction fits the stored form. For example,
    // -1.25 gives day -1 and a quarter day, that is 21600000 ms, which decodes as 29 December 1899
    // 06:00.
    double whole = std::trunc(dt);
    double frac = std::fabs(dt - whole);
    ms = std::llround(frac * 86400000.0);
    days = int64_t(whole);
    // A fraction that rounds to a whole day, such as 0.9999999999, carries one day in the sign of
    // dt and leaves 0 ms, so the hour never reads 24.
    if (ms >= 86400000) {
        ms -= 86400000;
        days += dt < 0 ? -1 : 1;
    }
}

} // namespace

bool IsLeapYear(int year)
{
    // For example, 1900 is not a leap year and 2000 is.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // An out-of-range month yields 0, so any day fails TryEncodeDate's range check.
    if (month < 1 || month > 12)
        return 0;
    return days[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    // The year range matches kFirstDay..kLastDay, so an encoded date always passes
    // IsValidDateTime.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1
        || day > DaysInMonth(year, month))
        return false;
    result = double(daysFromCivil(year, month, day) - kEpochShift);
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0
        || msec > 999)
        return false;
    // For example, 12:00:00.000 gives 43200000 / 86400000 = 0.5.
    result = (((hour * 60.0 + min) * 60.0 + sec) * 1000.0 + msec) / 86400000.0;
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError("Invalid argument to date encode");
    return r;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime r;
    if (!TryEncodeTime(hour, min, sec, msec, r))
        throw EConvertError("Invalid argument to time encode");
    return r;
}

bool IsValidDateTime(TDateTime dt)
{
    // A negative value keeps its time as a positive fraction, so the whole
    // part alone names the day.
    return std::isfinite(dt) && std::trunc(dt) >= kFirstDay && std::trunc(dt) <= kLastDay;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day)
{
    if (!IsValidDateTime(dt)) {
        year = month = day = 0;
        return;
    }
    int64_t days, ms;
    split(dt, days, ms);
    // kEpochShift is added back because civilFromDays works in its own day count.
    civilFromDays(days + kEpochShift, year, month, day);
}

void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec)
{
    if (!IsValidDateTime(dt)) {
        hour = min = sec = msec = 0;
        return;
    }
    int64_t days, ms;
    split(dt, days, ms);
    // After split, ms lies in 0..86399999, so hour is 0..23.
    hour = int(ms / 3600000);
    min = int(ms / 60000 % 60);
    sec = int(ms / 1000 % 60);
    msec = int(ms % 1000);
}

void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& min,
                    int& sec, int& msec)
{
    DecodeDate(dt, year, month, day);
    // Each part checks validity itself, so an invalid value zeroes all seven fields.
    DecodeTime(dt, hour, min, sec, msec);
}

std::string FormatStamp(TDateTime T, std::string_view pattern)
{
    platform::DateTimeFields f;
    DecodeDateTime(T, f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond);
    return platform::formatStamp(f, pattern);
}

const char* MonthAbbrev(int month)
{
    static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // An out-of-range month falls back to index 0.
    return months[month >= 1 && month <= 12 ? month - 1 : 0];
}

std::string TwoDigits(int value)
{
    std::string s = std::to_string(value);
    // Only a one-character result gets a leading zero: 7 becomes "07" and 123 stays "123".
    return s.size() < 2 ? "0" + s : s;
}

} // namespace kvdata
