#include "extension/import/choices.h"

#include "extension/import/vyt_data.h"
#include "platform/text.h"

#include <cmath>
#include <stdexcept>

namespace vyt {

const char* const densityName[4] = {
    "EOS-80 in-situ density anomaly",
    "EOS-80 Sigma T (zero sea pressure)",
    "Older KV500W S/T density anomaly",
    "TEOS-10 exact in-situ density and sigma0",
};

const char* const depthName[6] = {
    "Pressure only",
    "VYT fixed position / EOS-80",
    "UNESCO 1983 pressure/latitude",
    "VYT-style profiling / EOS-80 endpoint layers",
    "GSW pressure/latitude reference ocean",
    "TEOS-10 hydrostatic profile / trapezoid layers",
};

const char* const soundName[5] = {
    "Original VYT / UNESCO-family",
    "TEOS-10 exact Gibbs",
    "Mackenzie 1981 (T68, depth)",
    "Del Grosso 1974 (T68, kgf/cm2)",
    "NPL Leroy et al. 2008 (T90, depth, absolute latitude)",
};

bool gswRequired(const Choices& c)
{
    return c.addSaCt || c.atlas || c.salinityMethod == 3 || c.densityMethod == 3 ||
           (c.addSound && c.soundMethod == 1) || c.depthMethod == 5 || (c.oxrUnits != 0 && c.oxrGsw == 1) ||
           (c.oxUnits != 0 && c.oxGsw == 1);
}

bool validChoices(const Choices& c)
{
    const auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    return in(c.salinityMethod, 0, 3) && in(c.depthMethod, 0, 5) && in(c.densityMethod, 0, 3) &&
           in(c.soundMethod, 0, 4) && in(c.oxrUnits, 0, 6) && in(c.oxUnits, 0, 6) && in(c.oxrGsw, 0, 1) &&
           in(c.oxGsw, 0, 1) && in(c.upcast, 0, 1) && in(c.temperatureScale, 0, 2);
}

std::pair<double, double> gpsPair(std::string& text)
{
    text = platform::trim(text, platform::kBlanksAndLineEnds);
    std::string_view pair = text;
    if (pair.size() > 1 && (pair.front() == '"' || pair.front() == '\'') && pair.back() == pair.front())
        pair = platform::trimView(pair.substr(1, pair.size() - 2), platform::kBlanksAndLineEnds);
    const std::size_t comma = pair.find(',');
    if (comma == std::string_view::npos || pair.find(',', comma + 1) != std::string_view::npos)
        throw std::runtime_error(
            "Paste GPS as latitude, longitude; for example 57.2841605937712, 3.61047298351866. Use decimal points.");
    const double latitude = number(platform::trimView(pair.substr(0, comma), platform::kBlanksAndLineEnds));
    const double longitude = number(platform::trimView(pair.substr(comma + 1), platform::kBlanksAndLineEnds));
    if (std::fabs(latitude) > 90 || std::fabs(longitude) > 180)
        throw std::runtime_error("Latitude must be -90 to 90 and longitude -180 to 180 degrees");
    return {latitude, longitude};
}

} // namespace vyt
