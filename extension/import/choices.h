#pragma once
// The conversion choices: every decision the user makes in the conversion
// wizard for one imported table, with their defaults.
#include <map>
#include <string>
#include <utility>

namespace vyt {

// The latitude the converter uses when no position is supplied (gravity
// there is the standard 9.80665 m/s2).
inline constexpr double kDefaultLatitude = 45.508368287;

// Oxygen unit sets (values of oxrUnits and oxUnits):
//   0 none, 1 _mg_L, 2 _mL_L, 3 _mg_L and _mL_L, 4 _umol_L, 5 _umol_kg, 6 all four.
struct Choices {
    int oxrUnits = 0;
    int oxUnits = 0;
    int salinityMethod = 0;  // 0 none, 1 original PSS-78, 2 GSW PSS-78, 3 GSW PSS-78 with SA and CT
    int depthMethod = 0;     // 0..5, see depthName
    int parConvert = 0;      // 1: convert Par to umol photons/(m2*s)
    int parUnit = 0;         // 0 not selected, 1 per m2, 2 per cm2
    bool addSound = true;
    bool addFahrenheit = false;
    bool keepC = true;
    bool keepP = true;
    bool keepPar = true;
    bool useGps = false;
    double latitude = kDefaultLatitude;
    double longitude = 0;
    double missingTemperature = 0;
    double missingSalinity = 0;
    double airPressure = 0;  // hPa; 0 = not given
    bool hasMissingTemperature = false;
    bool hasMissingSalinity = false;
    int temperatureScale = 0;  // 0 as recorded, 1 ITS-90, 2 IPTS-68
    int densityMethod = 0;     // 0..3, see densityName
    int soundMethod = 0;       // 0..4, see soundName
    int oxrGsw = 0;            // 0 original solubility, 1 GSW Garcia-Gordon
    int oxGsw = 0;
    int upcast = 0;            // profile integration: 0 first to last, 1 last to first
    bool addSaCt = false;
    bool atlas = false;
    bool useCalculatedSalinity = false;
    std::map<std::string, bool> keep;  // per original field: false removes it

    bool operator==(const Choices&) const = default;
};

// Method names written into the conversion notes.
extern const char* const densityName[4];
extern const char* const depthName[6];
extern const char* const soundName[5];

// True when the TEOS-10 chain must run for every row.
bool gswRequired(const Choices& choices);

// True when every method value is within its range.
bool validChoices(const Choices& choices);

// "latitude, longitude" pasted by the user; trims `text` in place.
std::pair<double, double> gpsPair(std::string& text);

} // namespace vyt
