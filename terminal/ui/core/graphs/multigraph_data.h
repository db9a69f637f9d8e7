#pragma once
// What the multigraph window shows of the open set, without widgets: which of
// its ten parameters the set carries (and where oxygen comes from), the ten
// values of one record as the chart and the read-out take them, the
// read-out texts and the widest of them, and the window's caption.
#include <array>
#include <cstdint>
#include <string>

#include "terminal/data/sensor_mask.h"

namespace kvui {

// The ten parameters; the index is the chart's axis and the box's tag.
enum TMultigraphParam {
    mpDepth = 0, mpSal, mpCond, mpTemp, mpOxSat, mpOxConc, mpSigmaT, mpSoundVel, mpOpt1, mpOpt2,
    MultigraphParamCount
};

struct TMultigraphChannel {
    bool Enabled = false;
    bool Checked = false;
    std::string Caption;
};

struct TMultigraphChannels {
    std::array<TMultigraphChannel, MultigraphParamCount> Channel;
    int OxMode = 0;  // 0 oxygen sensor (or none), 1 channel 1 carries oxygen, 2 channel 2
};

// The parameters of the open set (its sensor flags and descriptors).
TMultigraphChannels MultigraphChannels();

using TMultigraphValues = std::array<double, MultigraphParamCount>;

// The values of store record i (MissingValue where a parameter is absent or
// not measured). The oxygen concentration, in the chosen oxygen unit, uses
// AirPress mmHg.
TMultigraphValues MultigraphValues(int32_t i, int OxMode, double AirPress);

// The air pressure of the oxygen conversion: 760 mmHg while a download runs,
// else that of the set's last series.
double MultigraphAirPress(bool Downloading);

// The descriptor of the oxygen concentration slot, as the list's column of
// the same values has it: the oxygen unit's (OxParam), or, when an optional
// channel carries the oxygen (OxMode 1 or 2), that channel's concentration
// descriptor (in the same unit).
const kvdata::TParamDescriptor& MultigraphOxConcDescriptor(int OxMode);

// A read-out text: the value with the parameter's decimals, empty when missing.
std::string MultigraphReadout(int Param, double Value, int OxMode);

// The texts a read-out must show whole: the lowest and the highest value the
// instruments give for the parameter (a full-ocean depth of 11000 dbar,
// sound velocity in four digits, ...), with the parameter's decimals.
std::array<std::string, 2> MultigraphReadoutExtremes(int Param, int OxMode);

// The window's caption for the open set, as every view refresh renews it:
// "Multigraph - ", the set's sensors, " Ref: " and the instrument number,
// then, WithFile, " - " and the set's file name without folder and extension.
std::string MultigraphSetCaption(bool WithFile);

} // namespace kvui
