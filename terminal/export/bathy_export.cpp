/*
 * Builds an XML bathy file from the selected series' down-cast and runs the command that writes
 * it. ExportLybinBathy first checks the loaded set, its sensors and the file name. It then makes
 * sure the down-cast holds at least one complete level, prefills the observer dialog and lets the
 * host show it. Finally it hands BathyXmlText to WriteDownCastExport, which works out the same
 * record range again. bathyLevels decides which records count as levels, both for that check and
 * for the file body.
 */
#include "terminal/export/bathy_export.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/date_stamp.h"
#include "platform/prompt.h"
#include "platform/text.h"
#include "terminal/comm/sonar/sonar_format.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/export/export_file.h"
#include "terminal/export/export_values.h"

using namespace kvdata;
using namespace kvcomm;

namespace {

// Keeps only the first character, upper-cased when it is a single byte: "north" gives "N" and "s"
// gives "S". A multi-byte character comes back unchanged, and an empty text gives "".
std::string upperFirst(const std::string& s)
{
    std::string c = FirstCharacter(s);
    if (c.size() == 1)
        c[0] = platform::upperAscii(c[0]);
    return c;
}

// The next code point of UTF-8 text; a byte that starts no valid sequence
// counts as the Windows-1252 character of that byte.
char32_t nextCodePoint(const std::string& s, size_t& i)
{
    // Lead bytes 0xC2-0xDF take one continuation byte, 0xE0-0xEF take two and 0xF0-0xF4 take
    // three; 0xC0 and 0xC1 never start a sequence. For example, "é" as C3 A9 gives (0x03 << 6) |
    // 0x29 = 0xE9 and moves i on by 2.
    const auto b0 = static_cast<unsigned char>(s[i]);
    // A continuation byte must lie inside the text and have the form 10xxxxxx, so a sequence cut
    // off at the end falls back to its lead byte alone.
    auto cont = [&](size_t k) {
        return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    auto bits = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
    if (b0 >= 0xC2 && b0 < 0xE0 && cont(1)) {
        const char32_t c = ((b0 & 0x1F) << 6) | bits(1);
        i += 2;
        return c;
    }
    if (b0 >= 0xE0 && b0 < 0xF0 && cont(1) && cont(2)) {
        const char32_t c = ((b0 & 0x0F) << 12) | (bits(1) << 6) | bits(2);
        i += 3;
        return c;
    }
    if (b0 >= 0xF0 && b0 < 0xF5 && cont(1) && cont(2) && cont(3)) {
        const char32_t c = ((b0 & 0x07) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
        i += 4;
        return c;
    }
    ++i;
    return b0;
}

// A level of the file: a record with all four values.
struct TBathyLevel {
    int32_t index;
    double depth;
};

// The levels of records First..Last. A record without them is left out, as
// the program reading the file takes every number as a value.
std::vector<TBathyLevel> bathyLevels(int32_t First, int32_t Last)
{
    std::vector<TBathyLevel> levels;
    DepthErrorScope depthErrors;
    for (int32_t i = First; i <= Last; ++i) {
        const TMeasRecord& r = MeasRec(i);
        const double depth = ExportRecordDepth(i);
        if (AllPresent({depth, r.Temp, r.Sal, r.SoundVel}))
            levels.push_back({i, depth});
    }
    return levels;
}

} // namespace

// A negative coordinate is written as its size with S or W: -5.5 gives "5.50" and "S". Exactly 0
// counts as N or E.
void TAskObserverDlgLogic::Prefill(bool HasStartPos, double Latitude, double Longitude)
{
    if (HasStartPos) {
        Lat = FormatFixed(std::fabs(Latitude), 2);
        NS = Latitude < 0 ? "S" : "N";
        Long = FormatFixed(std::fabs(Longitude), 2);
        EW = Longitude < 0 ? "W" : "E";
    } else {
        Lat = "0.00";
        NS = "N";
        Long = "0.00";
        EW = "E";
    }
    Observer.clear();
}

// Latitude is checked before longitude, so only the first bad field is reported. A field that
// passes is rewritten in place, e.g. "59,9" becomes "59.90", even when the other field then fails.
// An empty field fails.
TAskObserverDlgLogic::TField TAskObserverDlgLogic::OKBtnClick()
{
    if (!TypedNumberField(Lat, 2)) {
        platform::showError("Invalid data in latitude.");
        return fLat;
    }
    if (!TypedNumberField(Long, 2)) {
        platform::showError("Invalid data in longitude.");
        return fLong;
    }
    return fNone;
}

// The output is pure ASCII, so the Windows-1252 conversion in TExportText cannot change it. For
// example, "ø" (U+00F8) becomes "&#248;" and a tab or line break becomes a blank.
std::string XmlEscaped(const std::string& Utf8)
{
    std::string out;
    out.reserve(Utf8.size());
    for (size_t i = 0; i < Utf8.size();) {
        const char32_t c = nextCodePoint(Utf8, i);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            if (c < 0x20 || c == 0x7F)
                out += ' ';
            else if (c < 0x80)
                out += static_cast<char>(c);
            else
                out += "&#" + std::to_string(static_cast<uint32_t>(c)) + ";";
            break;
        }
    }
    return out;
}

std::string BathyXmlText(int32_t First, int32_t Last, const TAskObserverDlgLogic& Header, TDateTime Generated)
{
    const std::string generated = FormatStamp(Generated, " yyyy-mm-dd, hh:nn:ss ");
    auto date = [](const TMeasRecord& r) {
        return platform::formatStamp({.year = FullYear(r.Year), .month = r.Month, .day = r.Day}, "yyyy-mm-dd");
    };
    auto time = [](const TMeasRecord& r) {
        return platform::formatStamp({.hour = r.Hour, .minute = r.Min, .second = r.Sec}, "hh:nn:ss");
    };

    const std::vector<TBathyLevel> levels = bathyLevels(First, Last);
    // The start time is that of First even when First is not a level; the end time is that of the
    // last level.
    const TMeasRecord& firstRec = MeasRec(First);
    const TMeasRecord& lastRec = MeasRec(levels.empty() ? Last : levels.back().index);

    TExportText t;
    t.Line("<?xml version=\"1.0\"?>");
    t.Line("<!DOCTYPE BATHYFILE SYSTEM \"BATHYFILE.DTD\">");
    t.Line("<BATHYFILE>");
    t.Line("  <FILEINFO>");
    t.Line("    <FORMATVERSION> 1.0 </FORMATVERSION>");
    t.Line("    <GENERATED>" + generated + "</GENERATED>");
    t.Line("    <LASTUPDATED>" + generated + "</LASTUPDATED>");
    t.Line("  </FILEINFO>");
    t.Line("  <BATHYPROFILE>");
    t.Line("    <STARTDATE> " + date(firstRec) + " </STARTDATE>");
    t.Line("    <STARTTIME> " + time(firstRec) + " </STARTTIME>");
    t.Line("    <ENDDATE> " + date(lastRec) + " </ENDDATE>");
    t.Line("    <ENDTIME> " + time(lastRec) + " </ENDTIME>");
    // The hemisphere's first letter is upper-cased and appended without a blank, so "59.90" and
    // "n" give "59.90N".
    t.Line("    <LATITUDE> " + XmlEscaped(Header.Lat + upperFirst(Header.NS)) + " </LATITUDE>");
    t.Line("    <LONGITUDE> " + XmlEscaped(Header.Long + upperFirst(Header.EW)) + " </LONGITUDE>");
    t.Line("    <OBSERVER> " + XmlEscaped(Header.Observer) + " </OBSERVER>");
    t.Line("    <PROBETYPE> KV504 Sound Velocity Probe </PROBETYPE>");
    t.Line("    <TERMINALDEPTH> " + FormatFixed(levels.empty() ? 0.0 : levels.back().depth, 2) + " </TERMINALDEPTH>");
    t.Line("    <NUMDEPTHS> " + std::to_string(levels.size()) + " </NUMDEPTHS>");
    t.Line("    <DATA COLUMNS=\"Depth Temperature Salinity SoundVelocity\">");
    for (const TBathyLevel& level : levels) {
        const TMeasRecord& r = MeasRec(level.index);
        // Right-aligned columns of 12, 11, 11 and 13 characters, each value with 2 decimals; a
        // depth of 12.5 gives "       12.50".
        t.Line(PadLeft(FormatFixed(level.depth, 2), 12) + PadLeft(FormatFixed(r.Temp, 2), 11) +
               PadLeft(FormatFixed(r.Sal, 2), 11) + PadLeft(FormatFixed(r.SoundVel, 2), 13));
    }
    t.Line("    </DATA>");
    t.Line("  </BATHYPROFILE>");
    t.Line("</BATHYFILE>");
    return t.Bytes();
}

void ExportLybinBathy(const TBathyHost& Host)
{
    if (!RecordsLoaded)
        return;
    // Sound velocity and either salinity or conductivity are required; the message is left out in
    // BatchMode.
    if (!HasSoundVel || !HasSalOrCond) {
        if (!BatchMode)
            platform::showError("Only valid for instruments with Salinity,\rTemperature and Sound Velocity "
                                "measurements included.");
        return;
    }
    const std::optional<std::string> chosen =
        ChooseExportFile("Export data to bathy file", "Bathy Files (*.xml)|*.xml", MeasFileBase);
    if (!chosen)
        return;
    std::string name = *chosen;
    const std::string file = FileNamePart(name);
    // The extension is taken from the file-name part only and compared without regard to case.
    // "cast.XML" is kept, while "cast" and "cast.xml.bak" get ".xml" appended.
    const size_t dot = file.find_last_of('.');
    const std::string ext = dot == std::string::npos ? std::string() : platform::lowerAscii(file.substr(dot));
    if (ext != ".xml")
        name += ".xml";
    if (!MayReplaceFile(name))
        return;
    // A down-cast without a level would be a file of headers alone.
    int32_t first = 0, last = 0;
    DownCastRecordRange(first, last);
    // The range bounds are tested before bathyLevels reads any record, so a range outside the
    // store is reported like an empty one.
    if (first < 0 || last >= StoredMeasCount() || bathyLevels(first, last).empty()) {
        ReportNoProfileData();
        return;
    }

    TAskObserverDlgLogic header;
    double lat = 0, lon = 0;
    SelectedSeriesStart(lat, lon);
    header.Prefill(HasStartPos, lat, lon);
    // A host without the dialog function ends the command as if the dialog were cancelled.
    if (!Host.ShowObserverDialog || !Host.ShowObserverDialog(header))
        return;

    const TDateTime now = Host.Now ? Host.Now() : LocalNow();
    // WriteDownCastExport computes the range again and reports a write failure itself. The header
    // is captured by reference and lives until that call returns.
    WriteDownCastExport(name, [&](int32_t first, int32_t last) { return BathyXmlText(first, last, header, now); });
}
