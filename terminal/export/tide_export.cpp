#include "terminal/export/tide_export.h"

#include <algorithm>
#include <cmath>

#include "platform/prompt.h"
#include "platform/text.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/export/export_file.h"
#include "terminal/export/export_values.h"

using namespace kvdata;

namespace {

const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

bool integerWithin(const std::string& text, long long lo, long long hi)
{
    long long v = 0;
    return ParseTypedInteger(text, v) && v >= lo && v <= hi;
}

// A seconds field: rewritten with one decimal when it is a number; it must
// be at least 0 and below 60 once rounded to tenths.
bool seconds(std::string& text)
{
    double v = 0;
    return TypedNumberField(text, 1, false, &v) && v >= 0 && std::llround(v * 10.0) < 600;
}

std::string position(const std::string& deg, const std::string& min, const std::string& sec)
{
    return ZeroPad(deg, 3) + ":" + ZeroPad(min, 2) + ":" + ZeroPad(sec, 4);
}

} // namespace

void TTideExportDlgLogic::Prefill(bool HasStartPos, double Latitude, double Longitude)
{
    std::string hemi;
    if (HasStartPos) {
        SplitDegMinSec("", Lat, LatMin, hemi, LatSek, Latitude);
        SplitDegMinSec("", Long, LongMin, hemi, LongSek, Longitude);
    } else {
        Lat = Long = "0";
        LatMin = LongMin = "0";
        LatSek = LongSek = "0.0";
    }
    Dens.clear();
}

TTideExportDlgLogic::TField TTideExportDlgLogic::OKBtnClick()
{
    TField failed = fNone;
    if (!integerWithin(Lat, -90, 90))
        failed = fLat;
    else if (!integerWithin(LatMin, 0, 59))
        failed = fLatMin;
    else if (!seconds(LatSek))
        failed = fLatSek;
    else if (!integerWithin(Long, -180, 180))
        failed = fLong;
    else if (!integerWithin(LongMin, 0, 59))
        failed = fLongMin;
    else if (!seconds(LongSek))
        failed = fLongSek;
    if (failed != fNone)
        platform::showError(failed <= fLatSek ? "Invalid data in latitude." : "Invalid data in longitude.");
    return failed;
}

std::string TTideExportDlgLogic::LatText() const { return position(Lat, LatMin, LatSek); }

std::string TTideExportDlgLogic::LonText() const { return position(Long, LongMin, LongSek); }

std::string TideDataText(int32_t First, int32_t Last, const TTideExportDlgLogic& Header, const std::string& Path)
{
    const TDateTime start = MeasDateTime(First);
    int y, mo, d;
    DecodeDate(start, y, mo, d);
    const int weekday = static_cast<int>(((static_cast<long long>(std::floor(start)) + 6) % 7 + 7) % 7);
    const bool gmt = SelSeries >= 1 && SelSeries <= RefCount && SelSeries <= MaxRefCount &&
                     RefTable[SelSeries].TimeZone == 0;

    TExportText t;
    t.Line("* File: " + Path);
    t.Line(std::string("* Created on ") + (gmt ? "(GMT): " : "(LT): ") + kDays[weekday] + " " + MonthAbbrev(mo) +
           FormatStamp(start, " dd hh:nn:ss yyyy"));
    t.Line("** Meter No.: " + std::to_string(MeasHeader.InstrumentNo) + ", SG: " + platform::withoutLineBreaks(Header.Dens));
    t.Line("*yyymmdd hhmmss     East       North        tide +surge =level");
    t.Line("*------- ------ ----------- -----------     ----  -----  -----");
    t.Line("WLVL");
    const std::string lat = Header.LatText();
    const std::string lon = Header.LonText();
    // A record without a depth has no water level: it is left out.
    TExportText levels;
    int32_t count = 0;
    DepthErrorScope depthErrors;
    for (int32_t i = First; i <= Last; ++i) {
        const double depth = ExportRecordDepth(i);
        if (IsMissing(depth))
            continue;
        ++count;
        const std::string level = std::to_string(std::llround(depth));
        levels.Line(FormatStamp(MeasDateTime(i), "yyyymmdd hhnnss") + " " + lon +
                    " " + lat + PadLeft(level, 9) + "      0" + PadLeft(level, 7));
    }
    t.Line(PadLeft(std::to_string(count), 5) + "    7");
    t.PutBytes(levels.Bytes());
    return t.Bytes();
}

void ExportTideData(const TTideHost& Host)
{
    if (!RecordsLoaded) {
        if (!BatchMode)
            platform::showError("Only valid for instruments with Salinity,\rTemperature and Sound Velocity "
                                "measurements included.");
        return;
    }
    const std::optional<std::string> chosen = ChooseExportFile(
        "Export data to tide file", "Tide data (*.TD1)|*.TD1|All files(*.*)|*.*", MeasFileBase);
    if (!chosen)
        return;
    const std::string name = WithDefaultExtension(*chosen, ".td1");
    if (!MayReplaceFile(name))
        return;

    TTideExportDlgLogic header;
    double lat = 0, lon = 0;
    SelectedSeriesStart(lat, lon);
    header.Prefill(HasStartPos, lat, lon);
    if (!Host.ShowPositionDialog || !Host.ShowPositionDialog(header))
        return;

    WriteDownCastExport(name, [&](int32_t first, int32_t last) { return TideDataText(first, last, header, name); });
}
