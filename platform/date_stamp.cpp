#include "platform/date_stamp.h"

#include <cstdio>
#include <ctime>
#include <iterator>

namespace platform {

DateTimeFields localFields(std::chrono::system_clock::time_point t)
{
    using namespace std::chrono;
    const std::time_t seconds = system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    DateTimeFields f;
    f.year = tm.tm_year + 1900;
    f.month = tm.tm_mon + 1;
    f.day = tm.tm_mday;
    f.hour = tm.tm_hour;
    f.minute = tm.tm_min;
    f.second = tm.tm_sec;
    f.millisecond = static_cast<int>(duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000);
    return f;
}

std::string formatStamp(const DateTimeFields& f, std::string_view pattern)
{
    struct Field {
        std::string_view token;
        int value;
        const char* format;
    };
    const Field fields[] = {{"yyyy", f.year, "%04d"},       {"yy", f.year % 100, "%02d"}, {"mm", f.month, "%02d"},
                            {"dd", f.day, "%02d"},          {"hh", f.hour, "%02d"},       {"nn", f.minute, "%02d"},
                            {"ss", f.second, "%02d"},       {"zzz", f.millisecond, "%03d"}};
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        const Field* field = std::end(fields);
        for (const Field& x : fields)
            if (pattern.substr(i).starts_with(x.token)) {
                field = &x;
                break;
            }
        if (field == std::end(fields)) {
            out += pattern[i++];
            continue;
        }
        char b[16];
        std::snprintf(b, sizeof b, field->format, field->value);
        out += b;
        i += field->token.size();
    }
    return out;
}

std::string localStamp(std::string_view pattern)
{
    return formatStamp(localFields(std::chrono::system_clock::now()), pattern);
}

} // namespace platform
