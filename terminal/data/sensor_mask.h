#pragma once
// Which quantities a set holds: the sensor mask of the header, its text form
// (the instrument's code letters), the probe models, the sensor flags derived
// from the mask, and the parameter descriptors (name, unit, width, decimals)
// of list columns and axes.
#include <cstdint>
#include <string>

#include "terminal/data/meas_store.h"

namespace platform {
class IniFile;
}

namespace kvdata {

using TSensorMask = int32_t;

// Bits of the sensor mask.
constexpr TSensorMask smSal = 0x1;         // "S" salinity is the primary value
constexpr TSensorMask smCond = 0x2;        // "C" conductivity is the primary value
constexpr TSensorMask smTemp = 0x4;        // "T"
constexpr TSensorMask smDepth = 0x8;       // "D" depth / pressure
constexpr TSensorMask smSoundVel = 0x10;   // "c"
constexpr TSensorMask smOxygen = 0x20;     // "OX" oxygen saturation (.OX2)
constexpr TSensorMask smOP = 0x40;         // "OP" generic optional sensor, channel 1
constexpr TSensorMask smTurb1 = 0x80;      // "OT" channel 1
constexpr TSensorMask smFluor1 = 0x100;    // "OF" channel 1
constexpr TSensorMask smTurb2 = 0x200;     // "OT" channel 2
constexpr TSensorMask smFluor2 = 0x400;    // "OF" channel 2
constexpr TSensorMask smAirPress = 0x800;  // "AP" vertical parameter is pressure in mb
constexpr TSensorMask smOptOx1 = 0x1000;   // "Op" optical oxygen, channel 1
constexpr TSensorMask smOptOx2 = 0x2000;   // "Op" optical oxygen, channel 2
constexpr TSensorMask smOS1 = 0x4000;      // "OS" channel 1
constexpr TSensorMask smOS2 = 0x8000;      // "OS" channel 2
constexpr TSensorMask smOS1IsOx = 0x10000; // the channel-1 OS sensor measures oxygen, else PAR
constexpr TSensorMask smOS2IsOx = 0x20000; // the channel-2 OS sensor measures oxygen, else PAR
constexpr TSensorMask smChannel1 = 0x5180; // optional bits of channel 1
constexpr TSensorMask smChannel2 = 0xA600; // optional bits of channel 2

// The code of each of bits 0..15.
extern const char* const SensorCodes[16];

// True when a set with this header has an optional channel (HasOptional as
// UpdateSensorFlags sets it), without touching the open set's flags.
bool HeaderHasOptional(const TMeasFileHeader& h);

// Sensor flags of the open set, recomputed by UpdateSensorFlags, and the
// options of the main window that the flags and columns depend on: one
// record, its fields under the names the rest of the program uses.
struct TSensorFlags {
    bool HasSal = false, HasCond = false, HasSalOrCond = false, HasTemp = false, DepthOnly = false;
    bool HasSoundVel = false, HasOxygen = false, HasOP = false;
    bool HasOpt1 = false, HasOpt2 = false, Opt1IsOp = false, Opt2IsOp = false;
    bool Opt1IsOS = false, Opt2IsOS = false, Opt1IsRinko = false, Opt2IsRinko = false;
    bool HasOptional = false, HasAP = false, HasDensity = false;
    bool HasStartPos = false, HasEndPos = false, HasPosFile = false;
    bool CalcDensity = false;       // "Calculated density for TD instruments"
    bool UseGpsPos = false;         // the GPS position option
    bool TurbidityUnitNTU = false;  // turbidity in NTU, else FTU
};
extern TSensorFlags SensorFlags;
inline bool& HasSal = SensorFlags.HasSal;
inline bool& HasCond = SensorFlags.HasCond;
inline bool& HasSalOrCond = SensorFlags.HasSalOrCond;
inline bool& HasTemp = SensorFlags.HasTemp;
inline bool& DepthOnly = SensorFlags.DepthOnly;
inline bool& HasSoundVel = SensorFlags.HasSoundVel;
inline bool& HasOxygen = SensorFlags.HasOxygen;
inline bool& HasOP = SensorFlags.HasOP;
inline bool& HasOpt1 = SensorFlags.HasOpt1;
inline bool& HasOpt2 = SensorFlags.HasOpt2;
inline bool& Opt1IsOp = SensorFlags.Opt1IsOp;
inline bool& Opt2IsOp = SensorFlags.Opt2IsOp;
inline bool& Opt1IsOS = SensorFlags.Opt1IsOS;
inline bool& Opt2IsOS = SensorFlags.Opt2IsOS;
inline bool& Opt1IsRinko = SensorFlags.Opt1IsRinko;
inline bool& Opt2IsRinko = SensorFlags.Opt2IsRinko;
inline bool& HasOptional = SensorFlags.HasOptional;
inline bool& HasAP = SensorFlags.HasAP;
inline bool& HasDensity = SensorFlags.HasDensity;
inline bool& HasStartPos = SensorFlags.HasStartPos;
inline bool& HasEndPos = SensorFlags.HasEndPos;
inline bool& HasPosFile = SensorFlags.HasPosFile;
inline bool& CalcDensity = SensorFlags.CalcDensity;
inline bool& UseGpsPos = SensorFlags.UseGpsPos;
inline bool& TurbidityUnitNTU = SensorFlags.TurbidityUnitNTU;

struct TParamDescriptor {
    std::string Name;       // at most 20 characters
    std::string ShortName;  // at most 20 characters
    std::string UnitText;   // at most 12 characters
    uint8_t Width;          // characters
    uint8_t Decimals;
};

// Indexes into ParamDescriptors.
enum TParamIndex {
    piSeries = 0, piMeasurement, piSalinity, piConductivity, piTemperature, piSaturation,
    piOxMgL, piOxMlL, piOxUmolL, piOxUmolKg, piOptOxSat, piOptPAR, piOptOSOxSat, piOptOx,
    piOptOSOx, piSigmaT, piSoundVel, piDepth, piDate, piTime, piOptional, piOptional2,
    piTurbidity, piTurbidityFTU, piTurbidityNTU, piFluorescence, piPressure, piGravity,
    piLatitude, piLongitude,
    ParamDescriptorCount
};

// The built-in table, as at start.
const TParamDescriptor& BuiltInParamDescriptor(int index);

constexpr int MaxColumns = 20;

// The descriptors and the list columns of the open set: one record, its
// fields under the names the rest of the program uses. Starts with the
// built-in descriptors.
struct TParamColumnState {
    // The descriptor table. Entry piTurbidity is the active turbidity descriptor
    // (the turbidity-unit choice copies piTurbidityFTU or piTurbidityNTU over it);
    // SetupParamDescriptors adjusts the salinity and conductivity decimals.
    TParamDescriptor ParamDescriptors[ParamDescriptorCount];

    // Active descriptors of the open set.
    TParamDescriptor VertParam, Opt1Param, Opt2Param;
    TParamDescriptor Opt1Custom, Opt2Custom;  // user-named channels (set's settings file)
    TParamDescriptor OxParam, Opt1OxParam, Opt2OxParam;  // set from the oxygen unit

    // List columns of the open set.
    uint8_t ColumnWidths[MaxColumns] = {};
    std::string ColumnTitles[MaxColumns] = {};
    int ColumnCount = 0;  // columns filled by BuildColumnTitles
};
extern TParamColumnState ParamColumns;
inline TParamDescriptor (&ParamDescriptors)[ParamDescriptorCount] = ParamColumns.ParamDescriptors;
inline TParamDescriptor& VertParam = ParamColumns.VertParam;
inline TParamDescriptor& Opt1Param = ParamColumns.Opt1Param;
inline TParamDescriptor& Opt2Param = ParamColumns.Opt2Param;
inline TParamDescriptor& Opt1Custom = ParamColumns.Opt1Custom;
inline TParamDescriptor& Opt2Custom = ParamColumns.Opt2Custom;
inline TParamDescriptor& OxParam = ParamColumns.OxParam;
inline TParamDescriptor& Opt1OxParam = ParamColumns.Opt1OxParam;
inline TParamDescriptor& Opt2OxParam = ParamColumns.Opt2OxParam;
inline uint8_t (&ColumnWidths)[MaxColumns] = ParamColumns.ColumnWidths;
inline std::string (&ColumnTitles)[MaxColumns] = ParamColumns.ColumnTitles;
inline int& ColumnCount = ParamColumns.ColumnCount;

// The instrument's code letters as a mask. The P form reads "P" in place of
// "D" for depth / pressure (burst and manual headers, sonar output, files of
// the communication unit).
TSensorMask SensorTextToMask(const std::string& Text);
TSensorMask SensorTextToMaskP(const std::string& Text);

// Codes in bit order with "c" last; with the suffix "-RINKO" / "-PAR" for OS
// sensors and a blank and the model number when Model is a known model.
std::string SensorMaskToText(TSensorMask Mask, uint8_t Model, bool WithSuffix);
std::string SensorMaskText(TSensorMask Mask, uint8_t Model);

// Probe model index from a text such as the instrument banner.
uint8_t ProbeModelFromText(const std::string& Text);

// Reloads the OS oxygen bits from Base + ".INI" (when Base is not empty; a
// missing or unreadable file changes nothing), then recomputes every flag and
// the active descriptors from the open set's header.
void UpdateSensorFlags(const std::string& Base);
void SetLegacySensorFlags();
void SetupParamDescriptors();

// Writes "IsOx" = 1 into "Optional" (channel-1 OS sensor) and "Optional2"
// (channel-2 OS sensor) of MeasFileBase + ".INI", then UpdateSensorFlags.
// False, with the reason in *why, when the file could not be written.
bool WriteIsOxSettings(std::string* why = nullptr);
// Sets "IsOx" = 1 in Ini for each OS sensor channel of the open set (the
// text of the set's .INI as WriteIsOxSettings writes it).
void MarkIsOxChannels(platform::IniFile& Ini);

// Fills ColumnWidths and ColumnTitles from the flags and active descriptors.
void BuildColumnTitles();

// The name of the vertical quantity by DepthMode: "Press" (0), "Depth(u)"
// (1), "Depth(d)" (2), "Depth(dp)" (3), "Depth" (other values).
std::string DepthDescriptorName();

// The descriptors that follow the user's choices, as every view refresh
// sets them: OxParam by OxygenUnit (mg/l for an unknown unit); the
// turbidity descriptor by the turbidity unit (channels of that kind take it
// too); the oxygen descriptors of the two optional channels, copies of
// OxParam named "Opt. OSOx"/"OSmg/l" for a RINKO-type channel and "Opt. Ox"/
// "Opmg/l" otherwise, with "mg/l" read as OxParam's unit; the depth
// descriptor named by DepthMode with the unit "db" in mode 0, else "m"; and
// VertParam, the pressure descriptor for sets with air pressure as vertical
// parameter, else the depth descriptor with the decimals of the probe model.
void SetViewDescriptors();

} // namespace kvdata
