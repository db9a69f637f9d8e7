#pragma once
// The series table of the open set: one TRefRecord per series (cast or logging
// run) with its start, interval and the per-series values the records do not
// carry. It lives beside the store and on disk as the set's .RF2 file, a plain
// sequence of 72-byte records, series 1 first.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kvdata {

#pragma pack(push, 1)

struct TRefRecord {
    int32_t FirstRec;     // 1-based index of the series' first record (its .KV5 data record)
    int32_t MeasNo;       // measurement number of that record
    uint8_t Year;         // start time: two-digit year (80 = no time)
    uint8_t Month;
    uint8_t Day;
    uint8_t Hour;
    uint8_t Min;
    uint8_t Sec;
    int16_t Interval;     // sampling interval in seconds
    float AirPress;       // air pressure in mmHg (shown in mbar as value / 0.7500616)
    double StartLat;      // decimal degrees; present when both values are above -998
    double StartLon;
    double EndLat;
    double EndLon;
    int16_t Integration;  // -2 not shown, -1 burst mode, 0 none, n > 0 integration count
    int16_t TimeZone;     // 0: times are GMT; anything else (normally -999): local time
    double SeriesSal;     // salinity for probes without salinity or conductivity
    double ChartDatum;    // dbar, added to the pressure before depth is computed
};

#pragma pack(pop)

static_assert(sizeof(TRefRecord) == 72);
static_assert(offsetof(TRefRecord, MeasNo) == 4);
static_assert(offsetof(TRefRecord, Year) == 8);
static_assert(offsetof(TRefRecord, Interval) == 14);
static_assert(offsetof(TRefRecord, AirPress) == 16);
static_assert(offsetof(TRefRecord, StartLat) == 20);
static_assert(offsetof(TRefRecord, StartLon) == 28);
static_assert(offsetof(TRefRecord, EndLat) == 36);
static_assert(offsetof(TRefRecord, EndLon) == 44);
static_assert(offsetof(TRefRecord, Integration) == 52);
static_assert(offsetof(TRefRecord, TimeZone) == 54);
static_assert(offsetof(TRefRecord, SeriesSal) == 56);
static_assert(offsetof(TRefRecord, ChartDatum) == 64);

constexpr int MaxRefCount = 1000;  // series a set can hold

// Defaults of the per-series values of a series built from the records.
constexpr float DefaultAirPress = 760.0f;
constexpr double DefaultRefPosition = -999.0;
constexpr int16_t DefaultTimeZone = -999;
constexpr double DefaultSeriesSal = 35.0;

// What the download that produced the store reported as start and end
// position (log mode with GPS positions on). The series table built from the
// records takes them; cleared by whoever starts a new store.
struct TDownloadPositions {
    bool Valid = false;
    double StartLat = 0.0, StartLon = 0.0;
    double EndLat = 0.0, EndLon = 0.0;
};

// The series table of the open set and the download's positions: one record,
// its fields under the names the rest of the program uses.
struct TSeriesTableState {
    // The table, 1-based: entries 1..RefCount are valid, entry 0 is unused.
    TRefRecord RefTable[MaxRefCount + 1] = {};
    int32_t RefCount = 0;
    TDownloadPositions DownloadPositions;
};
extern TSeriesTableState SeriesTableState;
inline TRefRecord (&RefTable)[MaxRefCount + 1] = SeriesTableState.RefTable;
inline int32_t& RefCount = SeriesTableState.RefCount;
inline TDownloadPositions& DownloadPositions = SeriesTableState.DownloadPositions;

// A series record with every per-series value at its default and zero start.
TRefRecord DefaultRefRecord();

// Byte-exact 72-byte form of a series record and back.
void EncodeRefRecord(const TRefRecord& r, unsigned char* out);
TRefRecord DecodeRefRecord(const unsigned char* in);

// Reads Base + ".RF2" into the table from entry 1 on. The file is checked: at
// most 1000 series whose FirstRec values rise strictly within 1..MeasCount
// (when records are loaded). Sets RefTableLoaded when at least one series was
// read; SelSeries := CurSeries := 1. Returns false, with the table empty and
// RefTableLoaded clear, when the file is missing, unreadable or fails the check
// (the reason in *why when given; *unreadable, when given, tells a file that is
// there but could not be read from one that is missing or damaged).
bool ReadRefFile(const std::string& Base, std::string* why = nullptr, bool* unreadable = nullptr);

// The bytes of the series table file `path`, of at most `limit` bytes. False,
// with the reason in *why, when there are none: *unreadable is then true when
// the file could not be opened or read (an I/O error of a worn medium, no
// right to read it), false when it is longer than `limit` (a damaged table).
bool ReadRefFileBytes(const std::string& path, std::size_t limit, std::string& bytes, std::string* why,
                      bool* unreadable);

// The check of a series table read from a file (count entries, 0-based): at
// most 1000 series whose FirstRec values rise strictly from 1 on and, when
// recordCount is not negative, stay within 1..recordCount.
bool CheckSeriesStarts(const TRefRecord* table, int32_t count, int32_t recordCount,
                       std::string* why = nullptr);
bool ReadCurrentRefFile(std::string* why = nullptr);

// Entries 1..RefCount as the .RF2 file holds them.
std::string EncodeRefTable();

// Writes entries 1..RefCount to Base + ".RF2" through a temporary file; an
// existing file is kept under its backup name once the new one is complete.
// A table of the set read from Base is written only while its files are
// those that were read (RefFileError() is SetChangedText otherwise).
bool WriteRefFile(const std::string& Base);
// Why the last write of a series table failed; empty when it succeeded.
const std::string& RefFileError();

// Builds the table from the records (a non-zero Interval starts a series; at
// most 1000 series, later starts belong to series 1000), sets RefTableLoaded
// and, when there is a series, writes MeasFileBase + ".RF2". Does nothing when
// RefTableLoaded is already set. SelSeries := CurSeries := 1.
void BuildRefTable();

// Builds the table if needed, then stamps every record's time from the start
// time of its series: start + (MeasNo - first number) x interval. A series whose
// start date is invalid is timed from now with the warning "Invalid date found.
// Starting time set to present time." (not in BatchMode).
void CheckSeriesDates();

// Stamps every record's time from the series table's start times.
void RestampFromRefTable();

// Index range (0-based, inclusive) of the records of series s (1..RefCount);
// empty (last < first) when s is out of range.
void SeriesRecordRange(int32_t s, int32_t& first, int32_t& last);

} // namespace kvdata
