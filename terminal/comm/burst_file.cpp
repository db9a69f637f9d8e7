/*
 * Reads burst capture files into a measurement set and starts new captures. ParseBurstHeader and
 * ParseBurstLine read a file's second line and its data lines. ReadBurstLines gathers them into
 * TBurstData, which ImportBurstFile loads into the session's store as pressure-only records 0.2 s
 * apart; it then asks for a .KV5 name and writes the set as one series. BurstSecondLine writes the
 * header that ParseBurstHeader reads back, and StartBurstCapture puts the two first lines ahead of
 * the captured characters.
 */
#include "terminal/comm/burst_file.h"

#include "platform/prompt.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "terminal/comm/data_line.h"
#include "terminal/comm/download_session.h"
#include "terminal/comm/sonar/sonar_format.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/selection.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"

using namespace kvdata;

namespace kvcomm {

const char* const BurstFormats[2] = {"KV500", "Digi"};
const char* const BurstUnits[3] = {"Decibar", "Bar", "PSI"};
// The read value is multiplied by these: "P2.5" read with unit Bar gives 25 dbar.
const double BurstUnitFactors[3] = {1.0, 10.0, 0.6893};
const char* const BurstFirstLine = "Burst data from MEVO instrument";

namespace {

// The item of that name in any case ("digi" is "Digi"), or -1.
int indexOf(const char* const* items, int count, const std::string& name)
{
    for (int i = 0; i < count; ++i)
        if (platform::equalIgnoringCase(name, items[i]))
            return i;
    return -1;
}

// True only when all len characters at `at` are digits; a short line, a sign or a blank gives
// false.
bool number(const std::string& s, std::size_t at, std::size_t len, int& v)
{
    if (s.size() < at + len)
        return false;
    int32_t n = 0;
    const std::string part = s.substr(at, len);
    if (part.find_first_not_of("0123456789") != std::string::npos || !ReadInteger(part, n))
        return false;
    v = n;
    return true;
}

} // namespace

TBurstHeader ParseBurstHeader(const std::string& Line, TDateTime Now)
{
    TBurstHeader h;
    const std::string line = platform::trimBlanks(Line);
    const auto blank = line.find(' ');
    const std::string formatName = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? std::string() : platform::trimBlanks(line.substr(blank + 1));
    std::string unitName, timeText;
    // Without a colon, unit and time stay empty: the time falls back to Now and the unit to 0.
    if (const auto colon = rest.find(':'); colon != std::string::npos) {
        unitName = platform::trimBlanks(rest.substr(0, colon));
        timeText = platform::trimBlanks(rest.substr(colon + 1));
    }
    if (const auto semi = timeText.find(';'); semi != std::string::npos) {
        h.InstrumentNo = StrToIntDefault(platform::trimBlanks(timeText.substr(semi + 1)), 0);
        timeText = timeText.substr(0, semi);
    }
    int y, mo, d, hh, mi, ss;
    TDateTime date = 0, tod = 0;
    // The time is read from fixed positions: year 0-3, month 4-5, day 6-7, then the hour, minute
    // and second from 9 on, with position 8 skipped. An impossible date, such as month 13, also
    // gives Now.
    if (number(timeText, 0, 4, y) && number(timeText, 4, 2, mo) && number(timeText, 6, 2, d) &&
        number(timeText, 9, 2, hh) && number(timeText, 11, 2, mi) && number(timeText, 13, 2, ss) &&
        TryEncodeDate(y, mo, d, date) && TryEncodeTime(hh, mi, ss, 0, tod))
        h.Start = date + tod;
    else
        h.Start = Now;
    h.Format = indexOf(BurstFormats, 2, formatName);
    // An unknown format resets the unit as well, even when the unit was named correctly.
    if (h.Format < 0) {
        h.Format = 0;
        h.Unit = 0;
    } else {
        h.Unit = indexOf(BurstUnits, 3, unitName);
        if (h.Unit < 0)
            h.Unit = 0;
    }
    return h;
}

bool ParseBurstLine(int Format, int Unit, const std::string& Line, double& Dbar)
{
    // A NUL byte is no character of the instrument's output: the line was
    // damaged on its way to the file, and is no data line.
    if (Line.find('\0') != std::string::npos)
        return false;
    std::string value;
    if (Format == 0) {
        if (Line.empty() || Line[0] != 'P')
            return false;
        value = Line.substr(1);
    } else {
        if (Line.empty() || Line[0] != '*')
            return false;
        // A Digi line of five characters or fewer still counts as data, with the value 0.
        value = Line.size() > 5 ? Line.substr(5) : std::string();
    }
    const double v = StrToFloatDef(LocalizeDecimalSeparator(platform::trimBlanks(value)), 0);
    // A unit index outside 0..2 uses the Decibar factor 1.
    Dbar = v * BurstUnitFactors[Unit >= 0 && Unit < 3 ? Unit : 0];
    return true;
}

std::string BurstSecondLine(int Format, int Unit, TDateTime Now, const std::string& InstrumentNoText)
{
    // Any format other than 1 is written as KV500; an instrument text that is not a number is
    // written as 0.
    return std::string(BurstFormats[Format == 1 ? 1 : 0]) + " " + BurstUnits[Unit >= 0 && Unit < 3 ? Unit : 0] + ":" +
           FormatStamp(Now, "yyyymmdd-hhnnss") + ";" + std::to_string(StrToIntDefault(InstrumentNoText, 0));
}

std::string BurstCaptureName(const std::string& Chosen) { return Chosen + ".burst"; }

TBurstData ReadBurstLines(std::span<const std::string> Lines, TDateTime Now)
{
    TBurstData d;
    d.Header.Start = Now;
    if (Lines.empty())
        return d;
    d.Header = ParseBurstHeader(Lines[0], Now);
    for (const std::string& line : Lines.subspan(1)) {
        // Data lines beyond MaxMeasCount are not read.
        if (d.Dbar.size() >= static_cast<std::size_t>(MaxMeasCount))
            break;
        double dbar = 0;
        if (ParseBurstLine(d.Header.Format, d.Header.Unit, line, dbar))
            d.Dbar.push_back(dbar);
    }
    return d;
}

bool TDownloadSession::ImportBurstFile(const TBurstData& Data)
{
    const TBurstHeader& h = Data.Header;
    // 2. The store starts empty: pressure only.
    RecordIndex = FirstMeasNo = ErrorCount = 0;
    ErrorsSeen = DateError = EndSeen = NoData = false;
    RecordsLoaded = SetShown = SelectionValid = RefTableLoaded = false;
    MeasHeader = TMeasFileHeader{};
    MeasHeader.FileType = MeasHeader.OrigFileType = CurrentFileType;
    MeasHeader.InstrumentNo = h.InstrumentNo;
    CloseMeasFile();
    Integration = -1;
    MeasHeader.SensorMask = smDepth;  // pressure only
    UpdateSensorFlags("");

    // 3. The data lines, at most 100,000.
    for (const double dbar : Data.Dbar) {
        if (RecordIndex >= MaxMeasCount || !EnsureMeasBlock(RecordIndex, false, false))
            break;
        TMeasRecord r{};
        r.Press = dbar;
        r.Temp = 0;
        // Only pressure comes from the file: temperature is 0, and salinity, conductivity and
        // sound velocity get -999.
        r.Sal = r.Cond = r.SoundVel = -999;
        r.MeasNo = RecordIndex + 1;
        r.Interval = 0;
        int y, mo, d, hh, mi, ss, ms;
        // Record i is stamped start + 0.2·i seconds, converted to days; for example record 5 is 1
        // s after the start. Only the year's last two digits are kept.
        DecodeDateTime(h.Start + RecordIndex * 0.2 / 86400.0, y, mo, d, hh, mi, ss, ms);
        r.Year = static_cast<uint8_t>(y % 100);
        r.Month = static_cast<uint8_t>(mo);
        r.Day = static_cast<uint8_t>(d);
        r.Hour = static_cast<uint8_t>(hh);
        r.Min = static_cast<uint8_t>(mi);
        r.Sec = static_cast<uint8_t>(ss);
        MeasRec(RecordIndex) = r;
        ++RecordIndex;
    }
    // With no record read the store stays empty, and nothing is asked or written.
    if (RecordIndex == 0) {
        if (!Silent)
            platform::inform("No data read from instrument.");
        return false;
    }

    // 4. The set's name.
    platform::FileChoice c;
    c.kind = platform::FileChoice::Kind::Save;
    c.filter = "Measurement Files (*.KV5)|*.KV5";
    c.defaultExt = "KV5";
    c.initialDir = SaveDialog.InitialDir;
    c.fileName = SaveFileName;
    const auto chosen = platform::prompt().chooseFile(c);
    // A cancelled name leaves the records in the store but unsaved.
    if (!chosen)
        return false;
    MeasFileBase = StripFileExt(*chosen);
    SaveDialog.InitialDir = platform::folderOf(*chosen, ".") + "/";
    if (!MayReplaceFileCaseless(MeasFileBase + ".KV5"))
        return false;

    // 5. One series.
    const TMeasRecord& r0 = MeasRec(0);
    // Series 1 starts at record 1 and takes its time from the first record. Fixed values fill the
    // rest: air pressure 760, salinity 35, and -999 for the positions and time zone.
    TRefRecord& ref = RefTable[1];
    ref = TRefRecord{};
    ref.FirstRec = 1;
    ref.MeasNo = 1;
    ref.Year = r0.Year;
    ref.Month = r0.Month;
    ref.Day = r0.Day;
    ref.Hour = r0.Hour;
    ref.Min = r0.Min;
    ref.Sec = r0.Sec;
    ref.Interval = r0.Interval;
    ref.AirPress = 760;
    ref.StartLat = ref.StartLon = ref.EndLat = ref.EndLon = -999;
    ref.Integration = 0;
    ref.TimeZone = -999;
    ref.SeriesSal = 35;
    ref.ChartDatum = 0;
    RefCount = 1;
    MeasCount = RecordIndex;
    // The whole set or nothing: an earlier set of this name stays whole when
    // any of its files cannot be written.
    std::string failed = MeasFileBase + ".KV5";
    const bool ok = WriteWholeSet(true, &failed);
    if (ok) {
        // The raw capture log is deleted only after the set was written.
        DeleteRawLog();
    } else {
        platform::trace("ImportBurstFile: " + failed + " not written: " + MeasFileError());
        if (!Silent)
            platform::showError("Could not write " + failed + "\r" + MeasFileError());
    }
    // The series is selected and shown even when writing failed; Saved records whether the set
    // reached the disk.
    SelSeries = 1;
    CurSeries = 1;
    NySerie(ReadMask0Depth());
    SelInterval = RefTable[1].Interval;
    ComputeSelectionStats();
    RecordsLoaded = SetShown = SelectionValid = RefTableLoaded = true;
    if (Host.SeriesLoaded)
        Host.SeriesLoaded();
    Saved = ok;
    return ok;
}

bool TDownloadSession::StartBurstCapture(const std::string& Chosen, int Format, int Unit,
                                         const std::string& InstrumentNoText)
{
    const std::string name = BurstCaptureName(Chosen);
    // Refuses when the capture file exists and may not be replaced.
    if (!MayReplaceFileCaseless(name))
        return false;
    const std::string head = std::string(BurstFirstLine) + "\r\n" +
                             BurstSecondLine(Format, Unit, LocalNow(), InstrumentNoText) + "\r\n";
    // Without a capture handler, or when it fails, the page and its labels stay as they were.
    if (!Host.StartCapture || !Host.StartCapture(name, head))
        return false;
    Page = TDownloadPage::Default;
    CancelEnabled = false;
    LabelAction = "Saving burst data";
    changed();
    return true;
}

} // namespace kvcomm
