#pragma once
// Date-time stamps: a date and time of day written field by field after a
// pattern, as file names, log lines and trace lines carry them.
#include <chrono>
#include <string>
#include <string_view>

namespace platform {

// A date and time of day, field by field (month and day counted from 1).
struct DateTimeFields {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The local time of `t`; the milliseconds are cut, not rounded.
DateTimeFields localFields(std::chrono::system_clock::time_point t);

// `pattern` with each field written with leading zeros: "yyyy" the year (four
// digits), "yy" its last two digits, "mm" the month, "dd" the day, "hh" the
// hour, "nn" the minute, "ss" the second (two digits each) and "zzz" the
// millisecond (three digits). Every other character stands as it is; a run
// like "yyy" is read from the left, the longest field first ("yy", then "y").
std::string formatStamp(const DateTimeFields& f, std::string_view pattern);

// The local time now after `pattern`.
std::string localStamp(std::string_view pattern);

} // namespace platform
