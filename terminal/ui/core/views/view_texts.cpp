/*
 * Builds the main window's texts from the open set's header, its series table entry for SelSeries
 * and the selection globals. Each function reads the current state when it is called and keeps
 * nothing. selectedSeries guards every series-table read, so series details are left out when no
 * valid series is selected.
 */
#include "terminal/ui/core/views/view_texts.h"

#include <charconv>
#include <cmath>

#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/data/std_tables.h"
#include "terminal/export/list_export.h"

using namespace kvdata;

namespace kvui {

namespace {

std::string two(int v) { return TwoDigits(v); }

const TRefRecord* selectedSeries()
{
    // The pointer is null unless the series table is loaded and SelSeries lies in 1..RefCount and
    // within MaxRefCount.
    return RefTableLoaded && SelSeries >= 1 && SelSeries <= RefCount && SelSeries <= MaxRefCount
               ? &RefTable[SelSeries]
               : nullptr;
}

// A number in its shortest exact form with the user's decimal separator.
std::string plainNumber(double v)
{
    char buf[64];
    // to_chars without a precision gives the shortest text that reads back exactly; for example,
    // 2.5 gives "2.5", before the separator is localized.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return LocalizeDecimalSeparator(std::string(buf, r.ptr));
}

// "hh:nn:ss - dd.Mon-yy"
std::string rangeStamp(TDateTime t)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDateTime(t, y, mo, d, h, mi, s, ms);
    // The two-step modulo keeps the year digits in 0..99; 2024 gives "24".
    return two(h) + ":" + two(mi) + ":" + two(s) + " - " + two(d) + "." + MonthAbbrev(mo) + "-" +
           two(((y % 100) + 100) % 100);
}

TDateTime recordTime(int32_t i)
{
    try {
        // A record whose date cannot be converted counts as time 0.
        return MeasDateTime(i);
    } catch (const EConvertError&) {
        return 0.0;
    }
}

std::string positionText(double lat, double lon)
{
    std::string a, b;
    DegMinText("NS", a, lat);
    DegMinText("EW", b, lon);
    return a + "  " + b;
}

std::string decimalDegrees(double v, const char* letters)
{
    // The absolute value is written with five decimals and a UTF-8 degree sign, then N/E for
    // values of 0 or more and S/W below 0; for example, -12.5 with "EW" gives 12.50000° W.
    return LocalizeDecimalSeparator(FormatFixed(std::fabs(v), 5)) + "\xC2\xB0 " + letters[v >= 0 ? 0 : 1];
}

} // namespace

std::string ShortIntervalText(int32_t Seconds)
{
    // Minutes are truncated: 90 gives "1min", and 59 gives "59sec".
    if (Seconds > 59)
        return ", Interval: " + std::to_string(Seconds / 60) + "min";
    return ", Interval: " + std::to_string(Seconds) + "sec";
}

std::string IntegrationText(int32_t Integration)
{
    switch (Integration) {
    case -2: return std::string();
    case -1: return ", Burst mode";
    case 0: return ", Integration: no";
    default: return ", Integration: " + std::to_string(Integration);
    }
}

std::string AirPressureText(double MmHg)
{
    // The factor converts mmHg to hPa; 760 mmHg gives about 1013.25.
    return ", AP" + ListNumberText(MmHg / 0.7500616, 2);
}

std::string ShortInstrumentLine(bool OnlySelected)
{
    if (!RecordsLoaded)
        return std::string();
    std::string s = ProbeModelName() + ", Serial No " + std::to_string(MeasHeader.InstrumentNo);
    const TRefRecord* r = selectedSeries();
    // The interval is named only when the list shows the selected series alone.
    if (OnlySelected)
        s += ShortIntervalText(SelInterval);
    if (r && MeasHeader.ProbeModel != 0)
        s += IntegrationText(r->Integration);
    if (r && HasAirPressure())
        s += AirPressureText(r->AirPress);
    // Sets without a salinity or conductivity sensor show the series salinity instead, which is 35
    // when missing. A nonzero chart datum is added as well.
    if (r && !HasSalOrCond) {
        const double sal = IsMissing(r->SeriesSal) ? 35.0 : r->SeriesSal;
        const TParamDescriptor& d = ParamDescriptors[piSalinity];
        s += ", Salinity: " + ListNumberText(sal, d.Decimals) + d.UnitText;
        if (r->ChartDatum != 0)
            s += ", Chart Datum: " + plainNumber(r->ChartDatum) + " dbar";
    }
    return s;
}

SeriesHeaderTexts BaseSeriesHeader() { return SeriesHeaderTexts{}; }

SeriesHeaderTexts SeriesHeader()
{
    SeriesHeaderTexts t;
    t.TableCast = TableCastCaption();
    const TRefRecord* r = selectedSeries();
    // Positions need a valid series, UseGpsPos and a start position.
    if (r && UseGpsPos && HasStartPos) {
        if (HasEndPos) {
            t.StartPos = "Start position: " + positionText(r->StartLat, r->StartLon);
            t.EndPos = "End position: " + positionText(r->EndLat, r->EndLon);
            const double lat = (r->StartLat + r->EndLat) / 2;
            double lon = (r->StartLon + r->EndLon) / 2;
            // Where the longitudes differ by more than 180°, the plain mean lies on the far side
            // of the globe; for example, 170 and -170 average to 0, which is shifted to 180.
            if (std::fabs(r->StartLon - r->EndLon) > 180)
                lon += lon > 0 ? -180 : 180;
            t.MidPos = "Mid. position: " + positionText(lat, lon);
            t.MidPos2 = "Mid. position: " + decimalDegrees(lat, "NS") + "  " + decimalDegrees(lon, "EW");
        } else {
            t.StartPos = "Position: " + positionText(r->StartLat, r->StartLon);
        }
    }
    std::string name = MeasFileBase;
    // Folders are stripped from the file base, and the extension is always ".KV5".
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    t.FileName = "File name: " + name + ".KV5";
    t.RefNum = ProbeModelName() + ", Serial No: " + std::to_string(MeasHeader.InstrumentNo);
    if (r && MeasHeader.ProbeModel != 0)
        t.RefNum += IntegrationText(r->Integration);
    if (r && HasAirPressure())
        t.RefNum += AirPressureText(r->AirPress);
    t.SerNum = "Measurement series number: " + std::to_string(SelSeries);
    // For example, 120 gives "2 minutes". Intervals below 1 second are shown as 0.2 seconds.
    if (SelInterval >= 60)
        t.Interval = "Interval: " + std::to_string(SelInterval / 60) + " minutes";
    else if (SelInterval < 1)
        t.Interval = "Interval: 0.2 seconds";
    else
        t.Interval = "Interval: " + std::to_string(SelInterval) + " seconds";
    if (r && r->TimeZone == 0)
        t.Interval += "    Time zone: GMT";
    t.FromTo = RangeText(SelFirst, SelLast);
    return t;
}

std::string FormatRangeText(TDateTime FirstTime, TDateTime LastTime, int32_t FirstNo, int32_t LastNo)
{
    return "Data displayed from: " + rangeStamp(FirstTime) + " (No. " + std::to_string(FirstNo) + ")" +
           "   To: " + rangeStamp(LastTime) + " (No: " + std::to_string(LastNo) + ")";
}

std::string RangeText(int32_t First, int32_t Last)
{
    auto number = [](int32_t i) {
        // The number is 0 for an index outside the store or one whose record block is not loaded.
        return i >= 0 && i < MeasCount && RecBlocks[i / MeasBlockSize] ? MeasRec(i).MeasNo : 0;
    };
    return FormatRangeText(recordTime(First), recordTime(Last), number(First), number(Last));
}

std::string DepthAxisText() { return DepthMode == 0 ? "Decibars" : "Meters"; }

bool RecordDateTexts(int Year, int Month, int Day, int Hour, int Min, int Sec, std::string& Date, std::string& Time)
{
    TDateTime d = 0, t = 0;
    // The year byte is widened by FullYear before the date is encoded.
    const int year = FullYear(static_cast<uint8_t>(Year));
    if (!TryEncodeDate(year, Month, Day, d)) {
        Date = "Invalid";
        Time = "00:00:00";
        return false;
    }
    Date = two(Day) + "." + MonthAbbrev(Month) + "-" + two(year % 100);
    // A valid date with an invalid time still returns true, with the time shown as "00:00:00".
    Time = TryEncodeTime(Hour, Min, Sec, 0, t) ? two(Hour) + ":" + two(Min) + ":" + two(Sec) : "00:00:00";
    return true;
}

} // namespace kvui
