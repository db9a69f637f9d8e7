#pragma once
// Date and time values as the measurement files and exports count them: days
// since 30 December 1899 with the time of day as the fraction (negative dates
// keep the time as a positive fraction of the day).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kvdata {

using TDateTime = double;

// Raised for a date or time that does not exist (31 February, 25:00, ...).
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
// Throw EConvertError for an invalid date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);

// True for a value on the calendar: a number from 1 January 0001 to
// 31 December 9999 (a damaged stored time is often neither).
bool IsValidDateTime(TDateTime dt);

// A value that is not on the calendar (IsValidDateTime false: not a number,
// infinite, before the year 1 or after 9999) decodes as the date 0-0-0 and
// the time 00:00:00.000, the time the list shows beside an invalid date.
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
// Time of day rounded to the nearest millisecond.
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& min,
                    int& sec, int& msec);

// The date-time as text by a pattern of "yyyy", "yy", "mm", "dd", "hh", "nn",
// "ss" and "zzz" (platform::formatStamp); a value not on the calendar is
// written as 0000-00-00 00:00:00.000 would be.
std::string FormatStamp(TDateTime T, std::string_view pattern);

// "Jan" .. "Dec" whatever the system's language; "Jan" outside 1..12.
const char* MonthAbbrev(int month);
// The number with a leading zero below 10 ("05").
std::string TwoDigits(int value);

} // namespace kvdata
