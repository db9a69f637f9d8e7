#pragma once
// The measurement record, the file header that travels with it, and the store
// of the open set: at most 100,000 records in blocks of 2000, with parallel
// oxygen and position tables addressed the same way.
//
// The record and the header are the on-disk layout of the .KV5 file (little
// endian, packed, 52 bytes each). Packed fields cannot bind to references:
// copy a value out, change it, write it back.
#include <bit>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "terminal/data/date_time.h"

namespace kvdata {

static_assert(std::endian::native == std::endian::little,
              "the measurement files are little endian and are mapped directly");

#pragma pack(push, 1)

struct TMeasRecord {
    uint8_t Year;      // within the century: >= 80 is 19yy, below is 20yy; 80 = no time
    uint8_t Month;     // 1..12
    uint8_t Day;       // 1..31
    uint8_t Hour;      // 0..23
    uint8_t Min;       // 0..59
    uint8_t Sec;       // 0..59
    int16_t Interval;  // sampling interval in s on the first record of a series, else 0
    int32_t MeasNo;    // measurement number given by the instrument
    double Sal;        // practical salinity
    double Cond;       // mS/cm
    double Temp;       // deg C
    double Press;      // dbar
    double SoundVel;   // m/s
};

struct TMeasFileHeader {
    int16_t FileType;      // layout number; CurrentFileType is written by this program
    int32_t InstrumentNo;  // instrument serial number
    int32_t SensorMask;    // TSensorMask; the old probe type in the low byte below type 7
    uint8_t ProbeModel;    // index into the probe model table; above 5 shown as "STD"
    uint8_t HeaderFlags;   // bit 0: air pressure supplied with the series
    int16_t OrigFileType;  // FileType before the first upgrade; 0 in a never-written set
    uint8_t Reserved[38];  // kept as read; zero in a set this program creates
};

struct TOxRecord {
    float OxSat;  // oxygen saturation in percent
};

struct TPosRecord {
    double Lat;  // decimal degrees, north positive
    double Lon;  // decimal degrees, east positive
};

#pragma pack(pop)

static_assert(sizeof(TMeasRecord) == 52);
static_assert(offsetof(TMeasRecord, Interval) == 6);
static_assert(offsetof(TMeasRecord, MeasNo) == 8);
static_assert(offsetof(TMeasRecord, Sal) == 12);
static_assert(offsetof(TMeasRecord, Cond) == 20);
static_assert(offsetof(TMeasRecord, Temp) == 28);
static_assert(offsetof(TMeasRecord, Press) == 36);
static_assert(offsetof(TMeasRecord, SoundVel) == 44);
static_assert(sizeof(TMeasFileHeader) == 52);
static_assert(offsetof(TMeasFileHeader, InstrumentNo) == 2);
static_assert(offsetof(TMeasFileHeader, SensorMask) == 6);
static_assert(offsetof(TMeasFileHeader, ProbeModel) == 10);
static_assert(offsetof(TMeasFileHeader, HeaderFlags) == 11);
static_assert(offsetof(TMeasFileHeader, OrigFileType) == 12);
static_assert(offsetof(TMeasFileHeader, Reserved) == 14);
static_assert(sizeof(TOxRecord) == 4);
static_assert(sizeof(TPosRecord) == 16);

constexpr int16_t CurrentFileType = 12;

constexpr int MeasBlockSize = 2000;      // records per block
constexpr int MeasBlockCount = 50;       // blocks per table
constexpr int MaxMeasCount = MeasBlockSize * MeasBlockCount;  // 100,000 records

constexpr double MissingValue = -999.0;      // a value that was not measured
constexpr double MissingPosition = -9999.0;  // latitude and longitude without a fix
constexpr uint8_t NoTimeYear = 80;           // the Year byte of a record without time

// A value below this counts as missing, and so does one that could not be
// computed (NaN or infinite): neither is ever shown, averaged or written as a
// measurement.
constexpr double MissingLimit = -900.0;
inline bool IsMissing(double v) { return !std::isfinite(v) || v < MissingLimit; }
// v, or the set's marker (MissingValue) when v is missing.
inline double OrMissing(double v) { return IsMissing(v) ? MissingValue : v; }
// A position counts as present when both values are above -998.
inline bool PositionPresent(double Lat, double Lon) { return Lat > -998.0 && Lon > -998.0; }
inline bool HasPosition(const TPosRecord& p) { return PositionPresent(p.Lat, p.Lon); }

// The store of the open set. Record i lies in block i / MeasBlockSize at
// position i % MeasBlockSize; its oxygen and position values lie at the same
// block and position of OxBlocks and PosBlocks. A block is allocated the first
// time a record in its range is stored, filled with the missing markers, and
// stays until FreeMeasStore.
// One record, its fields under the names the rest of the program uses.
struct TMeasStoreState {
    TMeasRecord* RecBlocks[MeasBlockCount] = {};
    TOxRecord* OxBlocks[MeasBlockCount] = {};
    TPosRecord* PosBlocks[MeasBlockCount] = {};
    int32_t MeasCount = 0;          // records held, 0..MaxMeasCount
    std::string MeasFileBase{};     // folder and base name of the open set, no extension
    TMeasFileHeader MeasHeader{};   // header of the open set; starts as NewMeasFileHeader gives it
};
extern TMeasStoreState MeasStore;
inline TMeasRecord* (&RecBlocks)[MeasBlockCount] = MeasStore.RecBlocks;
inline TOxRecord* (&OxBlocks)[MeasBlockCount] = MeasStore.OxBlocks;
inline TPosRecord* (&PosBlocks)[MeasBlockCount] = MeasStore.PosBlocks;
inline int32_t& MeasCount = MeasStore.MeasCount;
inline std::string& MeasFileBase = MeasStore.MeasFileBase;
inline TMeasFileHeader& MeasHeader = MeasStore.MeasHeader;

// The record, oxygen and position at an index; the block must be allocated.
inline TMeasRecord& MeasRec(int i) { return RecBlocks[i / MeasBlockSize][i % MeasBlockSize]; }
inline TOxRecord& OxRec(int i) { return OxBlocks[i / MeasBlockSize][i % MeasBlockSize]; }
inline TPosRecord& PosRec(int i) { return PosBlocks[i / MeasBlockSize][i % MeasBlockSize]; }

// A record with every value missing and no date (all bytes zero besides the
// -999 values); what a freshly allocated block holds.
TMeasRecord EmptyMeasRecord();
// A header of a set this program creates: CurrentFileType, everything else 0.
TMeasFileHeader NewMeasFileHeader();

// The records that can be read: MeasCount limited to 0..MaxMeasCount and cut
// back to the first record table block that is not allocated.
int32_t StoredMeasCount();
// The same for any count of records (those read so far during a download).
int32_t StoredRecordCount(int32_t count);

// Makes sure the blocks that hold index `i` exist in the record table and, when
// asked, in the oxygen and position tables. New blocks hold the missing
// markers (-999, positions -9999). Throws std::bad_alloc when memory runs out;
// records stored before stay valid. False when i is outside 0..MaxMeasCount-1.
bool EnsureMeasBlock(int i, bool withOx = false, bool withPos = false);

// Appends a record (and its oxygen and position values when given) at
// MeasCount and increments MeasCount. False, with nothing changed, when the
// store is full.
bool AppendMeasRecord(const TMeasRecord& rec, const TOxRecord* ox = nullptr,
                      const TPosRecord* pos = nullptr);

// Clears the optional-channel store (through OnFreeMeasStore), then frees every
// block of the three tables. MeasCount is left as it is; the caller sets it.
void FreeMeasStore();

// Called first by FreeMeasStore: the optional-channel store hooks its Clear here.
extern std::function<void()> OnFreeMeasStore;

// 1900 + yy for yy >= 80, else 2000 + yy.
int32_t FullYear(uint8_t yy);

// Date and time of record Index; 0.0 for a record without time (Year 80);
// 1 January 1899 for an index outside 0..MeasCount-1. An impossible date or
// time in the record throws EConvertError.
TDateTime MeasDateTime(int32_t Index);
// The same for a record itself (0.0 without time; throws on an impossible date).
TDateTime RecDateTime(const TMeasRecord& r);

// Bit 0 of the open set's HeaderFlags.
bool HasAirPressure();

// Probe models by the header's ProbeModel index; any index above 5 is "STD".
constexpr int ProbeModelCount = 6;
extern const char* const ProbeModelNames[ProbeModelCount];    // "KV504", "PT611", ...
extern const char* const ProbeModelNumbers[ProbeModelCount];  // "504", "611", ...

// The model name of the open set's ProbeModel, "STD" above index 5.
std::string ProbeModelName();

} // namespace kvdata
