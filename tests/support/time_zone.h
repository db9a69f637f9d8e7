#pragma once
// The process's time zone set for one scope: TZ as given while the object
// lives, then back to what it was (or unset), each change taken in by tzset.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace kvtest {

class TimeZoneFor {
public:
    explicit TimeZoneFor(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            previous_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZoneFor()
    {
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    TimeZoneFor(const TimeZoneFor&) = delete;
    TimeZoneFor& operator=(const TimeZoneFor&) = delete;

private:
    std::optional<std::string> previous_;
};

} // namespace kvtest
