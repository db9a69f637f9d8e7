#pragma once
// Main-window commands whose decisions need no widgets: the repair command of
// special builds, the lines of a GPS datagram, the sonar output toggle and the
// build kind that the program's version information selects.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvui {

// What the main window does after a command changed the open set.
struct TSetChangedViews {
    std::function<void()> seriesLoaded;  // TForm1::SeriesLoaded
    std::function<void()> refresh;       // TForm1::RefreshViews
    std::function<void()> updateMenus;   // TForm1::UpdateMenus
};

// "No file opened" (information, OK).
void ShowNoFileOpened();

// "Compute Sound velocity..." and "Convert conductivity to salinity...":
// with a set open, the recalculation (ComputeSoundVelocityFile or
// ConvertConductivityFile) runs with the command's menu item off, so that it
// cannot be started again meanwhile; the item is on again afterwards, also
// when the recalculation failed. Then the views take the set as it is now.
// Without an open set: "No file opened".
void ComputeSoundVelocityCommand(const TSetChangedViews& views, const std::function<void(bool)>& itemEnabled);
void ConvertConductivityCommand(const TSetChangedViews& views, const std::function<void(bool)>& itemEnabled);

// "Set heading and unit for optional channel...": with a set open, the
// optional-channel parameters dialog (`showDialog`, true on OK); on OK an
// oxygen mark of an OS channel that the user changed goes into the mask of
// the .KV5 header, which otherwise stays byte for byte as it was (a failure
// is reported), and the views take the new names. Without an open set:
// "No file opened".
void SetHeadingOptCommand(const TSetChangedViews& views, const std::function<bool()>& showDialog);

// "Calculated density for TD instruments" checked or unchecked: sets without
// salinity or conductivity show a density computed from the temperature
// (HasDensity), and the menus and views follow.
void CalcDensityCommand(bool checked, const TSetChangedViews& views);

// "CORRECT WRONG SALINITY/CONDUCTIVITY DATA": the question for the set's
// primary column, a second question for a set that is probably correct
// already (written by a later program version, or adjusted before), then the
// correction, which asks for the new file's name. A set with both or neither
// of salinity and conductivity is not affected.
void CorrectWrongDataCommand(const TSetChangedViews& views);

// "Convert to RINKO" of the debug tools: the second optional channel becomes
// an optical oxygen channel of the OS kind, the set is written and its
// settings file marks the channel as oxygen. A failed write is reported.
inline constexpr uint32_t kRinkoClearBits = 0x2A000;
inline constexpr uint32_t kRinkoSetBits = 0x28000;
void ConvertToRinko(const TSetChangedViews& views);

// The lines of a GPS datagram that go to the GPS sentence parser: the first
// 1000 bytes, trimmed, cut at every line end (CR LF, LF, CR, LF CR or
// CR CR LF), empty lines dropped; a line that carries `header` from its third
// character on is left out (such lines are relayed sentences, not the
// receiver's own).
std::vector<std::string> GpsDatagramLines(std::string_view datagram, const std::string& header);

// The sonar output button: the new state, forced off while the
// communication settings do not allow sonar output.
inline bool SonarToggled(bool allowed, bool on) { return allowed && !on; }

// The build kind the version information's fixed flags select.
struct TBuildKind {
    std::string title;            // the program title for captions and the about box
    bool repairVisible = false;   // "CORRECT WRONG SALINITY/CONDUCTIVITY DATA" shown
    bool rinkoButton = false;     // the "Convert to RINKO" tool button shown
    struct Note {
        std::string text;
        int ms;
    };
    std::vector<Note> notes;      // short messages shown at the first activation
};
inline constexpr uint32_t kVsDebug = 0x01;
inline constexpr uint32_t kVsPrerelease = 0x02;
inline constexpr uint32_t kVsSpecialBuild = 0x20;
TBuildKind BuildKindOf(uint32_t fixedFlags, const std::string& internalName);

} // namespace kvui
