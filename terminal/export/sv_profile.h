#pragma once
// The sound velocity profile of the selected series, as multibeam echo
// sounders, positioning systems and navigation computers read it: the
// records that make up the profile, and its text in eight block formats
// (".DCT", two ".ASVP", ".SSP", ".USR", ".tide", ".pro", the CDT profile) or
// in any sonar line format, the "Kongsberg.S01" one as a single datagram.
//
// The text is built in memory as the pieces that go out one write each, so
// the same bytes reach a file or the auxiliary port. Numbers use ".".
#include <cstdint>
#include <string>
#include <vector>

#include "terminal/comm/sonar/sonar_format.h"
#include "terminal/data/date_time.h"
#include "terminal/data/meas_store.h"

// The fixed block formats; format FixedProfileFormatCount + n is sonar line
// format n.
enum TSonarBlockFormat {
    sbfDct = 0,       // "EM1002 / EM3000 (.DCT)"
    sbfAsvp = 1,      // "EM3000 (.ASVP)"
    sbfAsvpSis = 2,   // "EM3000 SIS (.ASVP)"
    sbfSsp = 3,       // "SSP (.SSP)"
    sbfUsr = 4,       // "HIPAP / HPR (.USR)"
    sbfTide = 5,      // "NEPTUNE tide (.tide)"
    sbfUsbl = 6,      // "Sonardyne USBL (.pro)"
    sbfCdt = 7,       // "NavLab CDT profile (.txt)"
};
constexpr int FixedProfileFormatCount = 8;
constexpr int ProfileFormatCount = FixedProfileFormatCount + kvcomm::SonarFormatCount;

// Name in the format list, save-dialog filter and title, default extension.
std::string ProfileFormatName(int Format);
std::string ProfileFormatFilter(int Format);
std::string ProfileFormatTitle(int Format);
std::string ProfileFormatExtension(int Format);

// One point of the profile: the record with its depth (m) in place of the
// pressure, and the measured pressure (dbar) beside it.
struct TProfilePoint {
    kvdata::TMeasRecord Rec;
    double MeasuredPress = 0;
};

// The records of store indexes First..Last that make up the profile. Up-cast
// (and not AllSel): from DeepestIndex on, each record shallower than every
// one kept before, listed from the surface down. Otherwise every record with
// AllSel, else each record deeper than every one kept before (down-cast).
// A missing sound velocity is computed from pressure, temperature and
// salinity when all three are there. A record without a depth (its pressure
// missing) is left out.
std::vector<TProfilePoint> BuildProfilePoints(int32_t First, int32_t Last, bool AllSel, bool UpCast,
                                              int32_t DeepestIndex);

// The ASVP header of the two ASVP formats; -999 is a missing position.
struct TAsvpHeader {
    double Lat = -999;
    double Lon = -999;
    int32_t Radius = 0;
    kvdata::TDateTime ValidFrom = 0;  // 0: no validity period
    kvdata::TDateTime ValidTo = 0;
};

struct TStamp {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0;
};
// The time bytes of a record (year through FullYear).
TStamp RecordStamp(const kvdata::TMeasRecord& r);

// What the formats write besides the points.
struct TProfileHeader {
    TStamp Start;        // the first record of the selection
    TStamp End;          // the last record of the selection (".tide")
    int32_t InstrumentNo = 0;
    int32_t Series = 1;
    int32_t Interval = 0;  // seconds
    std::string Base;      // folder and base name of the set
    std::string SensorText;  // the sensor code letters with suffixes
    TAsvpHeader Asvp;
    double Atm = 0;          // air pressure of the series in bar
    bool HasStartPos = false;
    double StartLat = 0, StartLon = 0;
    bool KvHeading = true;          // the ".DCT" header carries the instrument's heading lines
    bool AveragesShown = false;     // the main window's averages panel is visible
    double MeanTemp = 0, MeanSal = 0;
    kvcomm::TSonarLineContext LineContext;
};

// The header values of the open set and its selection SelFirst..SelLast.
TProfileHeader ProfileHeaderOfSelection(int32_t First, int32_t Last);

// True when format Format can write Point: every value it takes from the
// point (depth, and by the set's sensors sound velocity, temperature,
// salinity or conductivity, pressure) is there. Of the sonar line formats,
// the S01 datagram, the two Reson formats, MEVO NMEA and miniSVS Format 3
// need the values they write (a sound velocity whatever the sensors); the
// others leave out what is missing themselves.
bool ProfilePointWritable(int Format, const TProfilePoint& Point);

// The profile in format Format: header, one entry per point, trailer, as the
// pieces that go out one write each (Windows-1252 bytes). The sensor flags
// of the open set decide the columns. Points the format cannot write whole
// (ProfilePointWritable) are left out of it: a missing value is never
// written as a measurement. A header mean without a value is left out too.
std::vector<std::string> ProfileTextPieces(int Format, std::vector<TProfilePoint> Points, const TProfileHeader& H);
