#pragma once
// What the main window's menus and tool buttons offer for the open set:
// which commands are enabled, which graph items are shown and how they are
// captioned, and the window caption. A plain function of the sensor flags;
// the window applies it to its controls.
#include <cstdint>
#include <string>

namespace kvui {

// One family of graph items (main, time and pop-up menus).
struct GraphItems {
    bool Visible = false;
    std::string Caption;
    std::string DepthHint;  // "... / depth graph"
    std::string TimeHint;   // "... / time graph"
    std::string GraphHint;  // "... graph"
};

struct MenuState {
    bool SetOpen = false;
    std::string WindowCaption;
    // Time graph, selection, range, scaling, export and the graph menus.
    bool SetCommands = false;
    // Depth graph, multigraph, tables and the standard-table and sonar
    // exports: off for sets with air pressure as vertical parameter or only depth.
    bool DepthCommands = false;
    bool ComputeSoundV = false;
    std::string ScalingVerticalLabel = "Depth";  // "Air pressure" with air pressure
    bool TSVisible = false;
    // First graph: salinity (or temperature, pressure) with temperature, and
    // the conductivity family beside it.
    GraphItems First;
    bool SalinityItemsVisible = false;
    bool ConductivityItemsVisible = false;
    bool FirstDepthItemsVisible = false;
    GraphItems SoundVelocity;
    bool OxygenVisible = false;
    bool Optional1Visible = false;
    bool Optional2Visible = false;
    // The graph kind after the items that vanished were left.
    int32_t GraphKind = 0;
};

// Graph kinds chosen by the graph items' Tag.
enum TGraphKind {
    gkSalTemp = 0, gkSoundVelDensity = 1, gkOxygen = 2, gkDepthOrTS = 3,
    gkOptional1 = 4, gkOptional2 = 5, gkCondTemp = 6
};

// The state for the open set (RecordsLoaded) and its sensor flags.
// AppTitle heads the window caption.
MenuState ComputeMenuState(const std::string& AppTitle, int32_t GraphKind);

// The captions that name the air-pressure command and dialog by the set's
// sensors, and the salinity/conductivity conversion.
struct SensorCaptions {
    std::string AirPressureDialog;
    std::string AirPressureItem;
    std::string AirPressureHint;
    bool ConvertEnabled = false;
    std::string ConvertItem;
};
SensorCaptions ComputeSensorCaptions();

} // namespace kvui
