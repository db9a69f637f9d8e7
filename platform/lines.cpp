// Lines of outside text whatever their line ends (see lines.h).
#include "platform/lines.h"

namespace platform {

std::vector<std::string_view> lineViews(std::string_view text)
{
    std::vector<std::string_view> out;
    forEachLine(text, [&](std::string_view line) { out.push_back(line); });
    return out;
}

std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> out;
    forEachLine(text, [&](std::string_view line) { out.emplace_back(line); });
    return out;
}

} // namespace platform
