/*
 * Turns a selection of stored measurements into a sound velocity profile and writes it in a fixed
 * block format or a sonar line format. BuildProfilePoints picks the records, one per new depth or
 * all of them, and stores each depth in place of the pressure. ProfileHeaderOfSelection gathers
 * the set and series values the headers need. ProfileTextPieces drops the points the format cannot
 * write whole and hands the rest to that format's writer, which appends pieces to a vector. Format
 * numbers below FixedProfileFormatCount index kFixed; higher ones map to the sonar line formats.
 */
#include "terminal/export/sv_profile.h"

#include <algorithm>
#include <cmath>

#include "platform/codepage.h"
#include "platform/date_stamp.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/export/export_file.h"
#include "terminal/export/export_values.h"

using namespace kvdata;
using namespace kvcomm;

namespace {

// Line end that the block writers append to each piece they build.
const char kCrLf[] = "\r\n";

// One row of kFixed: the list name, save-dialog filter, dialog title and default extension of a
// block format.
struct TFixedFormat {
    const char* name;
    const char* filter;
    const char* title;
    const char* ext;
};

// Indexed by format number, so the rows must follow the order of TSonarBlockFormat (sbfDct 0 to
// sbfCdt 7). Both ASVP formats share ".asvp".
const TFixedFormat kFixed[FixedProfileFormatCount] = {
    {"EM1002 / EM3000 (.DCT)", "EM1002/EM3000 (*.dct)|*.dct", "Export EM1002/EM3000 data to file", ".dct"},
    {"EM3000 (.ASVP)", "EM3000 (*.asvp)|*.asvp", "Export EM3000 data to file", ".asvp"},
    {"EM3000 SIS (.ASVP)", "EM3000 SIS (*.asvp)|*.asvp", "Export EM3000 SIS data to file", ".asvp"},
    {"SSP (.SSP)", "SSP (*.ssp)|*.ssp", "Export SSP data to file", ".ssp"},
    {"HIPAP / HPR (.USR)", "HIPAP/HPR (*.usr)|*.usr", "Export HIPAP/HPR data to file", ".usr"},
    {"NEPTUNE tide (.tide)", "NEPTUNE tide (*.tide)|*.tide", "Export NEPTUNE tide data to file", ".tide"},
    {"Sonardyne USBL (.pro)", "Sonardyne USBL (.pro)|*.pro", "Export Sonardyne USBL data to file", ".pro"},
    {"NavLab CDT profile (.txt)", "Kongsberg NavLab CDT profile (.txt)|*.txt",
     "Export Kongsberg NavLab CDT profile to file", ".txt"},
};

// Sonar line format numbers. With FixedProfileFormatCount 8, format 8 is line format 0, and
// ProfileFormatCount itself is out of range.
bool isLineFormat(int f) { return f >= FixedProfileFormatCount && f < ProfileFormatCount; }

// Str(x:w:d) with ".".
std::string str(double x, int w, int d) { return PadLeft(FormatFixed(x, d), w); }

// Names and sensor text pass through this before entering the output, which is Windows-1252 bytes.
std::string cp(const std::string& utf8) { return platform::utf8ToCp1252(utf8); }

// The stamp's fields after a pattern of platform::formatStamp.
std::string stampText(const TStamp& s, std::string_view pattern)
{
    return platform::formatStamp(
        {.year = s.Year, .month = s.Month, .day = s.Day, .hour = s.Hour, .minute = s.Min, .second = s.Sec}, pattern);
}

std::string yyyymmddhhnn(const TStamp& s) { return stampText(s, "yyyymmddhhnn"); }

// hhnnss,dd,mm,yyyy, (the SSP and S01 headers).
std::string hhnnssDate(const TStamp& s) { return stampText(s, "hhnnss,dd,mm,yyyy,"); }

int dec(int param) { return ParamDescriptors[param].Decimals; }

double depthOf(const TProfilePoint& p) { return p.Rec.Press; }

// The temperature column of the formats that always have one: 0 for a set
// without a temperature sensor, as for a set without sound velocity.
double temperatureOf(const TProfilePoint& p) { return HasTemp ? p.Rec.Temp : 0.0; }

// Gives whole minutes from 60 seconds on, dropping the remainder: 90 gives "1" + minutes, 45 gives
// "45" + seconds.
std::string sampleRate(int32_t interval, const char* minutes, const char* seconds)
{
    return interval >= 60 ? std::to_string(interval / 60) + minutes : std::to_string(interval) + seconds;
}

// The ASVP position: "0" when exactly 0 (or missing), else signed with 6 decimals.
std::string asvpCoordinate(double v) { return IsMissing(v) || v == 0 ? "0" : FormatFixed(v, 6); }

// 0 means no validity period. A stamp carries its own trailing space, so the header has two spaces
// after it.
std::string asvpValidity(TDateTime t) { return t == 0 ? "0" : FormatStamp(t, "yyyymmddhhnn") + " "; }

// Builds the .DCT block. It has five heading lines (the instrument's own with KvHeading, else five
// fixed lines), then one line per point, then a closing " 0  0  0 " line. Depth and sound velocity
// take 11 columns with 2 decimals, temperature 11 with 1. Sound velocity is 0 in a set without it.
void dct(std::vector<std::string>& out, const std::vector<TProfilePoint>& pts, const TProfileHeader& h)
{
    const auto& s = h.Start;
    if (h.KvHeading) {
        out.push_back("CALC, KV504 S/N " + std::to_string(h.InstrumentNo) + " SOUND VELOCITY PROFILER" + kCrLf);
        out.push_back("SAMPLE RATE: " + sampleRate(h.Interval, " MINUTES", " SECONDS") + kCrLf);
        out.push_back("DATE:" + stampText(s, "yymmdd") + " TIME:" + stampText(s, "hhnn") + kCrLf);
        out.push_back("FILE NAME: " + cp(h.Base) + " SERIES NO: " + std::to_string(h.Series) + kCrLf);
        out.push_back(std::string("DEPTH (M) VELOCITY (M/S)   TEMP (C)") + kCrLf);
    } else {
        for (const char* line : {"CALC,3097,14-05-1993,1,meters", "AML SOUND VELOCITY PROFILER S/N:3097",
                                 "DATE:93134 TIME:0835", "DEPTH OFFSET (M):-0001.6",
                                 "DEPTH (M) VELOCITY (M/S) TEMP (C)"})
            out.push_back(std::string(line) + kCrLf);
    }
    for (const auto& p : pts)
        out.push_back(str(depthOf(p), 11, 2) + " " + str(HasSoundVel ? p.Rec.SoundVel : 0.0, 11, 2) + " " +
                      str(temperatureOf(p), 11, 1) + " " + kCrLf);
    out.push_back(std::string(" 0  0  0 ") + kCrLf);
}

// Builds the ASVP block: one header line ending with the count of points passed in, then depth and
// sound velocity per point. svDec is 1 for ASVP and 2 for the SIS variant.
void asvp(std::vector<std::string>& out, const std::vector<TProfilePoint>& pts, const TProfileHeader& h, int svDec)
{
    out.push_back("( SoundVelocity 1.01 " + std::to_string(h.InstrumentNo) + " " + yyyymmddhhnn(h.Start) + " " +
                  asvpCoordinate(h.Asvp.Lat) + " " + asvpCoordinate(h.Asvp.Lon) + " " +
                  std::to_string(h.Asvp.Radius) + " " + asvpValidity(h.Asvp.ValidFrom) + " " +
                  asvpValidity(h.Asvp.ValidTo) + " " + cp(FileNamePart(h.Base)) + " P " +
                  std::to_string(pts.size()) + " )" + kCrLf);
    for (const auto& p : pts) {
        // Depth with one decimal, padded on the right to six characters: "12.5" becomes "12.5  ".
        // Longer texts stay as they are.
        std::string d = FormatFixed(depthOf(p), 1);
        if (d.size() < 6)
            d.append(6 - d.size(), ' ');
        out.push_back(d + " " + FormatFixed(HasSoundVel ? p.Rec.SoundVel : 0.0, svDec) + kCrLf);
    }
}

void ssp(std::vector<std::string>& out, const std::vector<TProfilePoint>& pts, const TProfileHeader& h)
{
    // The sentence type marks the fourth column: $SDS40 with a salinity sensor, $SDS50 otherwise.
    // The point count is zero-padded to four digits.
    out.push_back(std::string(HasSal ? "$SDS40," : "$SDS50,") + "00000," + ZeroPad(std::to_string(pts.size()), 4) +
                  "," + hhnnssDate(h.Start));
    for (const auto& p : pts) {
        std::string x;
        // The fourth column is salinity if the set has it. Otherwise it is conductivity divided by
        // 10, with two more decimals than conductivity's own. With neither, it is 0 with
        // salinity's decimals.
        if (HasSalOrCond)
            x = HasSal ? FormatFixed(p.Rec.Sal, dec(piSalinity))
                       : FormatFixed(p.Rec.Cond / 10.0, dec(piConductivity) + 2);
        else
            x = FormatFixed(0.0, dec(piSalinity));
        out.push_back(FormatFixed(depthOf(p), VertParam.Decimals) + ",," +
                      FormatFixed(temperatureOf(p), dec(piTemperature)) + "," + x + "," + kCrLf);
    }
    // Backslashes of the set's path become "/" in the trailer, which ends in " \".
    std::string base = cp(h.Base);
    std::replace(base.begin(), base.end(), '\\', '/');
    out.push_back("0000,N,00000,E,,KV504-" + cp(h.SensorText) + "-" + base + " \\" + kCrLf);
}

void usr(std::vector<std::string>& out, const std::vector<TProfilePoint>& pts, const TProfileHeader& h)
{
    const auto& s = h.Start;
    std::string head = cp("KV504 S/N " + std::to_string(h.InstrumentNo) + " " + "FILE: " + FileNamePart(h.Base) +
                          " SER: " + std::to_string(h.Series));
    // resize pads the first part to exactly 40 characters and cuts a longer one, so "DATE:" always
    // starts at column 41.
    head.resize(40, ' ');
    out.push_back(head + "DATE:" + stampText(s, "yyyy.mm.dd") + " TIME:" + stampText(s, "hh:nn") + " SAMPLE RATE: " +
                  sampleRate(h.Interval, " MIN. ", " SEC. ") + "FILE PATH: " + cp(FolderPart(h.Base)) + kCrLf);
    for (const auto& p : pts)
        out.push_back(FormatFixed(depthOf(p), VertParam.Decimals) + "," +
                      FormatFixed(HasSoundVel ? p.Rec.SoundVel : 0.0, dec(piSoundVel)) + kCrLf);
}

void tide(std::vector<std::string>& out, const std::vector<TProfilePoint>& pts, const TProfileHeader& h)
{
    out.push_back("( Tide 1.00 " + cp(FileNamePart(h.Base)) + " " + std::to_string(h.Series) + " " +
                  yyyymmddhhnn(h.Start) + " " + yyyymmddhhnn(h.End) + " )" + kCrLf);
    // Each point carries its own record time and its depth with 2 decimals; the header gives the
    // selection's first and last record times.
    for (const auto& p : pts)
        out.push_back(yyyymmddhhnn(RecordStamp(p.Rec)) + " " + FormatFixed(depthOf(p), 2) + kCrLf);
}

void usbl(std::vector<std::string>& out, const std::vector<TProfilePoint>& pts, const TProfileHeader& h)
{
    const auto& s = h.Start;
    out.push_back("Raw Data: " + cp(h.Base) + kCrLf);
    out.push_back(stampText(s, "mm/dd/yy") + kCrLf);
    out.push_back(stampText(s, "hh:nn:ss") + kCrLf);
    out.push_back("Sensordata profiler " + cp(h.SensorText) + " SN " + std::to_string(h.InstrumentNo) + kCrLf);
    std::string cast = "Cast: " + std::to_string(h.Series);
    // A mean without a value to it (no valid value selected) is left out.
    if (h.AveragesShown) {
        if (HasTemp && !IsMissing(h.MeanTemp))
            cast += ", AvT " + FormatFixed(h.MeanTemp, 2) + "deg C";
        if (HasSal && !IsMissing(h.MeanSal))
            cast += ", AvS " + FormatFixed(h.MeanSal, 2) + "ppt";
    }
    out.push_back(cast + kCrLf);
    // A column whose sensor the set lacks is 12 blanks, which keeps the later columns in place.
    // The salinity column takes Rec.Sal even in a conductivity-only set.
    const std::string blank(12, ' ');
    for (const auto& p : pts)
        out.push_back(str(depthOf(p), 12, 4) + (HasSoundVel ? str(p.Rec.SoundVel, 12, 4) : blank) +
                      (HasTemp ? str(p.Rec.Temp, 12, 4) : blank) + (HasSalOrCond ? str(p.Rec.Sal, 12, 4) : blank) +
                      kCrLf);
}

// Builds the NavLab CDT table. Columns are listed and written only for the sensors the set has,
// with a running point number first and depth last.
void cdt(std::vector<std::string>& out, const std::vector<TProfilePoint>& pts, const TProfileHeader& h)
{
    out.push_back("CTD profile from: " + cp(FileNamePart(h.Base)) + " Ser: " + std::to_string(h.Series) + kCrLf);
    out.push_back("Atmosphere pressure = " + FormatFixed(h.Atm, 5) + kCrLf);
    out.push_back(std::string("Header and table") + kCrLf);
    std::string columns = "meas,pressure";
    if (HasTemp)
        columns += ",temp";
    if (HasSalOrCond)
        columns += ",sal";
    if (HasSoundVel)
        columns += ",speed of sound";
    out.push_back(columns + ",Depth" + kCrLf);
    int n = 0;
    for (const auto& p : pts) {
        // The pressure column is measured pressure in dbar divided by 10, plus Atm, with one
        // decimal more than depth. With 105 dbar, Atm 1.01325 and 2 depth decimals: 10.5 + 1.01325
        // = 11.51325, written "11.513".
        std::string line = std::to_string(++n) + "," + FormatFixed(p.MeasuredPress / 10.0 + h.Atm, dec(piDepth) + 1);
        if (HasTemp)
            line += "," + FormatFixed(p.Rec.Temp, dec(piTemperature));
        if (HasSalOrCond)
            line += "," + FormatFixed(p.Rec.Sal, dec(piSalinity));
        if (HasSoundVel)
            line += "," + FormatFixed(p.Rec.SoundVel, dec(piSoundVel));
        out.push_back(line + "," + FormatFixed(depthOf(p), dec(piDepth)) + kCrLf);
    }
}

std::string sonarLine(int n, const TProfilePoint& p, const TProfileHeader& h)
{
    // Hands the line writer the measurement number as text, together with the point's values and
    // the caller's line context.
    return FormatSonarLine(n, std::to_string(p.Rec.MeasNo), p.Rec.Sal, p.Rec.Cond, p.Rec.Temp, depthOf(p),
                           p.Rec.SoundVel, h.LineContext);
}

// A copy of a point at another depth and pressure.
TProfilePoint movedPoint(const TProfilePoint& p, double depth)
{
    TProfilePoint q = p;
    q.Rec.Press = depth;
    q.MeasuredPress = depth;
    return q;
}

// The S01 datagram is one sentence holding every point, so it is one piece with one checksum; no
// points means no output at all. The profile is stretched to span 0 to 12000. A first point below
// 0 gets a copy of itself at 0 in front, and a last point above 12000 gets a copy at 12000 behind;
// the count includes these copies. Points at 2 and 50 become 0, 2, 50, 12000, with count "0004".
void s01(std::vector<std::string>& out, std::vector<TProfilePoint> pts, const TProfileHeader& h)
{
    if (pts.empty())
        return;
    if (depthOf(pts.front()) > 0)
        pts.insert(pts.begin(), movedPoint(pts.front(), 0));
    if (depthOf(pts.back()) < 12000)
        pts.push_back(movedPoint(pts.back(), 12000));
    std::string sentence = "$SDS01," + ZeroPad(std::to_string(h.InstrumentNo), 5) + "," +
                           ZeroPad(std::to_string(pts.size()), 4) + "," + hhnnssDate(h.Start);
    for (const auto& p : pts)
        sentence += sonarLine(slfKongsbergS01, p, h);
    // Without a start position, four empty fields replace latitude and longitude.
    sentence += h.HasStartPos ? S01LatitudeText(h.StartLat) + S01LongitudeText(h.StartLon) : std::string(",,,,");
    sentence += ",,MEVO-" + cp(h.SensorText);
    // The checksum covers everything built so far, before "*". The sentence ends with "\" and CR
    // LF.
    out.push_back(sentence + "*" + NmeaChecksum(sentence) + "\\" + kCrLf);
}

} // namespace

// Out-of-range format numbers give an empty name, and therefore a filter of "|*.txt" and a title
// of " to file" below.
std::string ProfileFormatName(int Format)
{
    if (Format >= 0 && Format < FixedProfileFormatCount)
        return kFixed[Format].name;
    if (isLineFormat(Format))
        return std::string(SonarFormatNames[Format - FixedProfileFormatCount]) + " (.txt)";
    return {};
}

std::string ProfileFormatFilter(int Format)
{
    if (Format >= 0 && Format < FixedProfileFormatCount)
        return kFixed[Format].filter;
    return ProfileFormatName(Format) + "|*.txt";
}

std::string ProfileFormatTitle(int Format)
{
    if (Format >= 0 && Format < FixedProfileFormatCount)
        return kFixed[Format].title;
    return ProfileFormatName(Format) + " to file";
}

std::string ProfileFormatExtension(int Format)
{
    if (Format >= 0 && Format < FixedProfileFormatCount)
        return kFixed[Format].ext;
    return ".txt";
}

// FullYear turns the record's stored year into the full year.
TStamp RecordStamp(const TMeasRecord& r)
{
    return TStamp{FullYear(r.Year), r.Month, r.Day, r.Hour, r.Min, r.Sec};
}

std::vector<TProfilePoint> BuildProfilePoints(int32_t First, int32_t Last, bool AllSel, bool UpCast,
                                              int32_t DeepestIndex)
{
    std::vector<TProfilePoint> points;
    const int32_t stored = StoredMeasCount();
    // Clamping keeps the loops inside the store. With no stored records Last is -1 and the result
    // is empty.
    First = std::max(First, 0);
    Last = std::min(Last, stored - 1);
    DepthErrorScope depthErrors;
    // Copies record i, keeps its pressure as MeasuredPress, then puts the depth in Press. A
    // missing sound velocity is computed before the pressure is replaced, so the formula sees the
    // measured pressure.
    auto point = [](int32_t i, double depth) {
        TProfilePoint p;
        p.Rec = MeasRec(i);
        p.MeasuredPress = p.Rec.Press;
        if (IsMissing(p.Rec.SoundVel)) {
            const bool computable = AllPresent({p.Rec.Press, p.Rec.Temp, p.Rec.Sal});
            const double sv = computable ? SoundVelocity(p.Rec.Press, p.Rec.Temp, p.Rec.Sal) : MissingValue;
            p.Rec.SoundVel = OrMissing(sv);
        }
        p.Rec.Press = depth;
        return p;
    };
    // A record without a depth is no point of the profile, and no limit.
    if (UpCast && !AllSel) {
        // Up-cast: walking from the deepest record to the end, a record is kept only when strictly
        // shallower than the last one kept. The 1e30 start keeps the first record with a depth.
        // Inserting at the front lists them from the surface down: depths 50, 48, 49, 45 keep 50,
        // 48, 45 and give 45, 48, 50.
        double limit = 1e30;
        for (int32_t i = std::max(DeepestIndex, First); i <= Last; ++i) {
            const double d = ExportRecordDepth(i);
            if (IsMissing(d))
                continue;
            if (d < limit) {
                points.insert(points.begin(), point(i, d));
                limit = d;
            }
        }
    } else {
        // Down-cast: a record must be strictly deeper than the last one kept, starting from 0, so
        // a depth of 0 or less is never kept. Depths 0.5, 1.2, 1.0, 2.0 give 0.5, 1.2, 2.0. AllSel
        // takes every record with a depth, in store order, over all of First..Last, even for an
        // up-cast selection.
        double limit = 0;
        for (int32_t i = First; i <= Last; ++i) {
            const double d = ExportRecordDepth(i);
            if (IsMissing(d))
                continue;
            if (AllSel) {
                points.push_back(point(i, d));
            } else if (d > limit) {
                points.push_back(point(i, d));
                limit = d;
            }
        }
    }
    return points;
}

// Stamps are set only for indexes inside the store; otherwise they stay zero. Series values come
// from RefTable only when SelSeries is within 1..RefCount and MaxRefCount; otherwise Atm and the
// start position stay 0. KvHeading, AveragesShown and Asvp keep their defaults for the caller to
// set.
TProfileHeader ProfileHeaderOfSelection(int32_t First, int32_t Last)
{
    TProfileHeader h;
    const int32_t stored = StoredMeasCount();
    if (First >= 0 && First < stored)
        h.Start = RecordStamp(MeasRec(First));
    if (Last >= 0 && Last < stored)
        h.End = RecordStamp(MeasRec(Last));
    h.InstrumentNo = MeasHeader.InstrumentNo;
    h.Series = SelSeries;
    h.Interval = SelInterval;
    h.Base = MeasFileBase;
    h.SensorText = SensorMaskText(MeasHeader.SensorMask, MeasHeader.ProbeModel);
    if (SelSeries >= 1 && SelSeries <= RefCount && SelSeries <= MaxRefCount) {
        const TRefRecord& r = RefTable[SelSeries];
        h.Atm = double(r.AirPress) / 750.0616;
        h.StartLat = r.StartLat;
        h.StartLon = r.StartLon;
    }
    h.HasStartPos = HasStartPos;
    h.MeanTemp = SelMeans[smiTemp];
    h.MeanSal = SelMeans[smiSal];
    h.LineContext.DepthDecimals = VertParam.Decimals;
    return h;
}

// A value whose sensor the set lacks counts as present, since the writers put 0 or blanks there.
// SSP checks salinity or conductivity, whichever it writes. CDT also needs the measured pressure.
// S01, both Reson formats and MEVO NMEA need a sound velocity whatever the sensors. Unknown format
// numbers give true.
bool ProfilePointWritable(int Format, const TProfilePoint& Point)
{
    const TMeasRecord& r = Point.Rec;
    const bool sv = !HasSoundVel || !IsMissing(r.SoundVel);
    const bool temp = !HasTemp || !IsMissing(r.Temp);
    const bool sal = !HasSalOrCond || !IsMissing(r.Sal);
    const bool depth = !IsMissing(depthOf(Point));
    switch (Format) {
    case sbfDct: return depth && sv && temp;
    case sbfAsvp:
    case sbfAsvpSis:
    case sbfUsr: return depth && sv;
    case sbfSsp: return depth && temp && (!HasSalOrCond || !IsMissing(HasSal ? r.Sal : r.Cond));
    case sbfTide: return depth;
    case sbfUsbl: return depth && sv && temp && sal;
    case sbfCdt: return depth && !IsMissing(Point.MeasuredPress) && sv && temp && sal;
    case FixedProfileFormatCount + slfKongsbergS01: return depth && !IsMissing(r.SoundVel) && temp;
    // These lines write 0 for a temperature or sound velocity they do not
    // have, and 0 for both salinity and conductivity when neither can be had.
    case FixedProfileFormatCount + slfReson8125s:
    case FixedProfileFormatCount + slfReson8125l:
    case FixedProfileFormatCount + slfMevoNmea:
        return depth && !IsMissing(r.SoundVel) && temp && (!HasSalOrCond || !IsMissing(r.Sal) || !IsMissing(r.Cond));
    case FixedProfileFormatCount + slfMiniSvs3: return depth && !IsMissing(r.SoundVel);
    default: return true;  // the other line formats leave out what is missing themselves
    }
}

// Points is taken by value and filtered in place, so the caller's vector is untouched. An unknown
// format gives no pieces. The S01 datagram gets the filtered points moved in. Every other line
// format gives one piece per point, and an empty line is dropped.
std::vector<std::string> ProfileTextPieces(int Format, std::vector<TProfilePoint> Points, const TProfileHeader& H)
{
    Points.erase(std::remove_if(Points.begin(), Points.end(),
                                [Format](const TProfilePoint& p) { return !ProfilePointWritable(Format, p); }),
                 Points.end());
    std::vector<std::string> out;
    switch (Format) {
    case sbfDct: dct(out, Points, H); break;
    case sbfAsvp: asvp(out, Points, H, 1); break;
    case sbfAsvpSis: asvp(out, Points, H, 2); break;
    case sbfSsp: ssp(out, Points, H); break;
    case sbfUsr: usr(out, Points, H); break;
    case sbfTide: tide(out, Points, H); break;
    case sbfUsbl: usbl(out, Points, H); break;
    case sbfCdt: cdt(out, Points, H); break;
    default:
        if (!isLineFormat(Format))
            break;
        if (Format - FixedProfileFormatCount == slfKongsbergS01) {
            s01(out, std::move(Points), H);
        } else {
            for (const auto& p : Points) {
                std::string text = sonarLine(Format - FixedProfileFormatCount, p, H);
                if (!text.empty())
                    out.push_back(std::move(text));
            }
        }
        break;
    }
    return out;
}
