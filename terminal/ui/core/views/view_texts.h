#pragma once
// The texts the main window shows about the open set: the short instrument
// line over the measurement list, the series header over the tables and
// graphs, and the range of displayed records. Plain functions of the open
// set (header, series table, sensor flags) and the selection.
#include <cstdint>
#include <string>

#include "terminal/data/date_time.h"

namespace kvui {

// ", Interval: " + whole minutes + "min" above 59 s, else + seconds + "sec".
std::string ShortIntervalText(int32_t Seconds);
// The integration code of a series: -2 nothing, -1 ", Burst mode",
// 0 ", Integration: no", other n ", Integration: n".
std::string IntegrationText(int32_t Integration);
// ", AP" + air pressure (mmHg) in hPa with two decimals.
std::string AirPressureText(double MmHg);

// The line over the measurement list (lblShortInstrInfo); empty without
// records. OnlySelected: the list shows only the selected series, whose
// interval is then named.
std::string ShortInstrumentLine(bool OnlySelected);

// The labels of the series header (Panel1).
struct SeriesHeaderTexts {
    std::string FileName = "File name: ";
    std::string SerNum = "Measurement series number: ";
    std::string RefNum = "Serial No: ";
    std::string Interval = "Interval: ";
    std::string FromTo = "Data displayed from: ";
    std::string TableCast;  // "Up-cast selected" / "Down-cast selected"
    // Position labels; empty ones are hidden. With an end position all four
    // are filled (two rows), with a start position only StartPos.
    std::string StartPos, EndPos, MidPos, MidPos2;
    int PositionRows() const { return EndPos.empty() ? (StartPos.empty() ? 0 : 1) : 2; }
};

// The captions alone: what the header shows without a selection.
SeriesHeaderTexts BaseSeriesHeader();
// The header of the selected series and range (positions only with
// UseGpsPos and a start position of the series).
SeriesHeaderTexts SeriesHeader();

// "Data displayed from: hh:nn:ss - dd.Mon-yy (No. n)   To: ... (No: m)";
// English month abbreviations whatever the system's language.
std::string FormatRangeText(kvdata::TDateTime FirstTime, kvdata::TDateTime LastTime, int32_t FirstNo, int32_t LastNo);
// FormatRangeText of two store records (a record whose date cannot be
// encoded counts as 30.Dec-99 00:00:00).
std::string RangeText(int32_t First, int32_t Last);

// The axis text of the vertical quantity: "Decibars" in depth mode 0,
// else "Meters".
std::string DepthAxisText();

// "dd.Mon-yy" (05.Mar-24) and "hh:nn:ss" of record bytes; false when the
// date cannot be encoded.
bool RecordDateTexts(int Year, int Month, int Day, int Hour, int Min, int Sec, std::string& Date,
                     std::string& Time);

} // namespace kvui
