#include "terminal/ui/core/station_list.h"

#include <cctype>
#include <charconv>

namespace kvui {

int ParseLeadingNumber(const std::string& text, char delimiter)
{
    const auto p = text.find(delimiter);
    if (p == std::string::npos)
        return -1;
    std::size_t b = 0;
    while (b < p && (text[b] == ' ' || text[b] == '\t'))
        ++b;
    const char* first = text.data() + b;
    const char* last = text.data() + p;
    if (first < last && *first == '+')
        ++first;
    int v = 0;
    const auto [end, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || end != last || first == last)
        return -1;
    return v;
}

int FindStationInsertIndex(const std::vector<std::string>& rows, char delimiter, int number)
{
    int result = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string& row = rows[i];
        if (!row.empty() && row[0] == '-')
            continue;
        if (ParseLeadingNumber(row, delimiter) > number)
            break;
        result = static_cast<int>(i);
    }
    return result;
}

int StationNumberAt(const std::vector<std::string>& rows, char delimiter, int index)
{
    if (index < 0 || index >= static_cast<int>(rows.size()))
        return -1;
    std::string row = rows[static_cast<std::size_t>(index)];
    if (!row.empty() && row[0] == '-')
        row.erase(0, 1);
    return ParseLeadingNumber(row, delimiter);
}

} // namespace kvui
