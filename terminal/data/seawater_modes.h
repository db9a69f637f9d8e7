#pragma once
// The computation modes of the seawater routines (depth, density, oxygen
// unit), set from the options and read wherever a value or a column title
// depends on them.
#include <cstdint>

namespace kvdata {

// Depth modes: 0 pressure plus chart datum; 1 UNESCO formula with the series
// latitude; 2 hydrostatic with the local density; 3 density integrated down
// each cast (per-record depth tables).
using TDepthMode = uint8_t;
// Density modes: 1 EOS-80 one-atmosphere sigma-t; 2 EOS-80 with pressure;
// any other value the Knudsen-Ekman sigma-t.
using TDensityMode = uint8_t;
// Oxygen units: 0 mg/l, 1 ml/l, 2 umol/kg, 3 umol/l (any other value mg/l).
using TOxygenUnit = uint8_t;

// One record, its fields under the names the rest of the program uses.
struct TSeawaterModes {
    TDepthMode DepthMode = 0;      // loaded from the settings at start
    TDensityMode DensityMode = 0;
    TOxygenUnit OxygenUnit = 0;    // loaded from the settings at start
};
extern TSeawaterModes SeawaterModes;
inline TDepthMode& DepthMode = SeawaterModes.DepthMode;
inline TDensityMode& DensityMode = SeawaterModes.DensityMode;
inline TOxygenUnit& OxygenUnit = SeawaterModes.OxygenUnit;

} // namespace kvdata
