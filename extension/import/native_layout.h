#pragma once
// Byte layout of the terminal program's measurement file set as the library
// writes and reads it: little endian, packed, written field by field.
//   .KV5  header record, then one measurement record per row (52 bytes each)
//   .RF2  one series record (72 bytes)
//   .OX2  one f32 oxygen saturation per row
//   .OP2  two f32 optional channels per row
#include <cstddef>

namespace vytnative::layout {

// Header record of the .KV5 file.
inline constexpr std::size_t kHeaderFileType = 0;      // i16, 12 for the current layout
inline constexpr std::size_t kHeaderInstrument = 2;    // i32 instrument number
inline constexpr std::size_t kHeaderSensorMask = 6;    // i32 sensor mask
inline constexpr std::size_t kHeaderProbeModel = 10;   // u8 probe model index
inline constexpr std::size_t kHeaderFlags = 11;        // u8, bit 0: air pressure supplied
inline constexpr std::size_t kHeaderOrigFileType = 12; // i16 file type before an upgrade
inline constexpr std::size_t kHeaderUsed = 14;         // zero bytes from here to the record size

// Measurement record.
inline constexpr std::size_t kRecordSize = 52;
inline constexpr std::size_t kRecYear = 0;  // u8 year mod 100, then month, day, hour, minute, second
inline constexpr std::size_t kRecTimeBytes = 6;
inline constexpr std::size_t kRecInterval = 6;  // i16
inline constexpr std::size_t kRecMeasNo = 8;    // i32
inline constexpr std::size_t kRecSal = 12;      // f64 each from here
inline constexpr std::size_t kRecCond = 20;
inline constexpr std::size_t kRecTemp = 28;
inline constexpr std::size_t kRecPress = 36;
inline constexpr std::size_t kRecSoundVel = 44;

// Series record of the .RF2 file.
inline constexpr std::size_t kSeriesSize = 72;
inline constexpr std::size_t kSerFirstRec = 0;     // i32, counted from 1
inline constexpr std::size_t kSerMeasNo = 4;       // i32
inline constexpr std::size_t kSerStart = 8;        // six time bytes as in a record
inline constexpr std::size_t kSerInterval = 14;    // i16
inline constexpr std::size_t kSerAirPress = 16;    // f32 mmHg
inline constexpr std::size_t kSerStartLat = 20;    // f64 each: start lat, start lon, end lat, end lon
inline constexpr std::size_t kSerStartLon = 28;
inline constexpr std::size_t kSerEndLat = 36;
inline constexpr std::size_t kSerEndLon = 44;
inline constexpr std::size_t kSerIntegration = 52; // i16
inline constexpr std::size_t kSerTimeZone = 54;    // i16
inline constexpr std::size_t kSerSalinity = 56;    // f64 salinity of sets without conductivity
inline constexpr std::size_t kSerChartDatum = 64;  // f64 dbar

inline constexpr std::size_t kOxSize = 4;
inline constexpr std::size_t kOptPairSize = 8;

static_assert(kHeaderUsed <= kRecordSize);
static_assert(kRecYear + kRecTimeBytes == kRecInterval && kRecInterval + 2 == kRecMeasNo && kRecMeasNo + 4 == kRecSal);
static_assert(kRecSal + 8 == kRecCond && kRecCond + 8 == kRecTemp && kRecTemp + 8 == kRecPress &&
              kRecPress + 8 == kRecSoundVel && kRecSoundVel + 8 == kRecordSize);
static_assert(kSerFirstRec + 4 == kSerMeasNo && kSerMeasNo + 4 == kSerStart && kSerStart + kRecTimeBytes == kSerInterval &&
              kSerInterval + 2 == kSerAirPress && kSerAirPress + 4 == kSerStartLat);
static_assert(kSerStartLat + 8 == kSerStartLon && kSerStartLon + 8 == kSerEndLat && kSerEndLat + 8 == kSerEndLon &&
              kSerEndLon + 8 == kSerIntegration && kSerIntegration + 2 == kSerTimeZone &&
              kSerTimeZone + 2 == kSerSalinity && kSerSalinity + 8 == kSerChartDatum && kSerChartDatum + 8 == kSeriesSize);

} // namespace vytnative::layout
