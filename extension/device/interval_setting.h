#pragma once
// The KV500 probe's measuring interval: one of eleven fixed values, chosen in
// the probe's interval menu by a key letter and proved by asking the probe
// again. The same table gives the MEVO410 surface logger's interval.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "extension/device/settings_link.h"

namespace vytsettings {

struct Interval {
    int32_t seconds;
    const char* label;
    char key;  // the probe's menu key
};

// In menu order; the keys skip U. The last entry ends the probe's menu.
inline constexpr std::array<Interval, 11> intervals{{
    {1, "1 second", 'L'},
    {2, "2 seconds", 'M'},
    {5, "5 seconds", 'N'},
    {10, "10 seconds", 'O'},
    {20, "20 seconds", 'P'},
    {60, "1 minute", 'Q'},
    {300, "5 minutes", 'R'},
    {600, "10 minutes", 'S'},
    {1800, "30 minutes", 'T'},
    {3600, "1 hour", 'V'},
    {10800, "3 hours", 'W'},
}};

// The measuring interval the probe shows, in seconds; -1 when it shows none.
int64_t intervalValue(std::string_view text);

// Whether the probe's menu text offers the entry's value under its key.
bool advertised(std::string_view text, const Interval& interval);

// Sets the probe's interval to intervals[index]; `context` is the last text
// seen of the probe.
void setInterval(Link& link, int32_t index, const std::string& context);

} // namespace vytsettings
