/*
 * Turns the derived depth tables into delimited text lines for export, and builds the date and
 * time texts of exports. Each Write*Table call checks that a valid selection is loaded, then
 * writes a header through writeHeader and one line per row from TableRowCells. Layout 2 lines also
 * start with a prefix of file, series and series start. Lines converts each line to code page
 * 1252, ends it with CRLF and reports stream failure only at check. ExportDateText and
 * ExportTimeText follow ExportDateTimeFormat, and the computer's own time form is derived from
 * nl_langinfo by LongTimePattern and cached per thread.
 */
#include "terminal/data/std_tables.h"

#include <algorithm>
#include <ctime>
#include <ios>
#include <langinfo.h>

#include "platform/codepage.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_obj.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"

namespace kvdata {

// 1 gives dd.mm.yyyy and 24-hour time, 2 gives mm/dd/yyyy and 12-hour AM/PM time, and any other
// value gives the C library's locale forms.
int32_t ExportDateTimeFormat = 0;

namespace {

std::string two(int v) { return TwoDigits(v); }

struct Stamp {
    int y = 1899, mo = 12, d = 30, h = 0, mi = 0, s = 0;
};

// Milliseconds are decoded but dropped, so every text built from a Stamp shows whole seconds.
Stamp decode(TDateTime DT)
{
    Stamp t;
    int ms = 0;
    DecodeDateTime(DT, t.y, t.mo, t.d, t.h, t.mi, t.s, ms);
    return t;
}

// The computer's own date or time form, as the C library formats it.
std::string localForm(TDateTime DT, const char* format)
{
    const Stamp t = decode(DT);
    std::tm tm{};
    // struct tm counts years from 1900 and months from 0, so a decoded year Y becomes Y - 1900 and
    // month 7 becomes 6.
    tm.tm_year = t.y - 1900;
    tm.tm_mon = t.mo - 1;
    tm.tm_mday = t.d;
    tm.tm_hour = t.h;
    tm.tm_min = t.mi;
    tm.tm_sec = t.s;
    char buf[128];
    // strftime returns 0 when the text does not fit the 128 bytes, and the result is then an empty
    // string.
    const size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

// A piece of a strftime pattern: a conversion ("%H", "%OM") or literal text.
struct PatternPiece {
    bool field = false;
    std::string text;
};

// Splits a strftime pattern into single conversions and merged literal runs. The composites %T, %X
// and %R are expanded into their parts so the caller can filter field by field. A top-level %r
// becomes the locale's AM/PM pattern; inside an expansion, or with no AM/PM pattern, it becomes
// "%I:%M:%S %p", so an AM/PM pattern that itself contains %r cannot recurse further.
std::vector<PatternPiece> patternPieces(const std::string& pattern, const std::string& ampm, int depth = 0)
{
    std::vector<PatternPiece> out;
    // Adjacent literal text is merged into one piece, so a separator between two fields is always
    // a single piece.
    auto literal = [&out](const std::string& t) {
        if (!out.empty() && !out.back().field)
            out.back().text += t;
        else
            out.push_back({false, t});
    };
    auto append = [&out, &literal](const std::vector<PatternPiece>& pieces) {
        for (const PatternPiece& p : pieces) {
            if (p.field)
                out.push_back(p);
            else
                literal(p.text);
        }
    };
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            // A '%' at the very end has no conversion letter and is written as "%%" so strftime
            // prints it as a percent sign.
            literal(pattern[i] == '%' ? "%%" : std::string(1, pattern[i]));  // a lone "%" is a percent sign
            continue;
        }
        std::string conv = "%";
        ++i;
        // An E or O modifier stays part of its conversion only when a letter follows it, so "%OM"
        // becomes one field piece; a pattern ending in "%E" takes 'E' itself as the letter.
        if ((pattern[i] == 'E' || pattern[i] == 'O') && i + 1 < pattern.size())
            conv += pattern[i++];
        conv += pattern[i];
        const char c = pattern[i];
        // "%%" is kept as literal text so it merges with the separators around it; for example
        // "%H.%M" becomes the field %H, the literal "." and the field %M.
        if (c == '%')
            literal("%%");
        else if (c == 'T' || c == 'X' || (c == 'r' && (ampm.empty() || depth > 0)))
            append(patternPieces(c == 'r' ? "%I:%M:%S %p" : "%H:%M:%S", "", depth + 1));
        else if (c == 'R')
            append(patternPieces("%H:%M", "", depth + 1));
        else if (c == 'r')
            append(patternPieces(ampm, "", depth + 1));
        else
            out.push_back({true, conv});
    }
    return out;
}

// The letter of a conversion without its modifier ('M' of "%OM").
char conversionOf(const PatternPiece& p) { return p.text.back(); }

} // namespace

// Reduces a locale time format to its hour, minute, second and AM/PM fields, adding seconds when
// they are missing. Traced example: "kl. %H.%M" first becomes "kl. ", %H, ".", %M. The leading
// words are dropped, and seconds are added with the "." separator, giving "%H.%M.%S". Without an
// hour or minute field the result is "%H:%M:%S".
std::string LongTimePattern(const std::string& TimeFormat, const std::string& AmPmFormat)
{
    const std::string fallback = "%H:%M:%S";
    // Only the parts of the time itself: hours, minutes, seconds and the
    // AM/PM mark; a zone and any other conversion go.
    std::vector<PatternPiece> pieces;
    for (const PatternPiece& p : patternPieces(TimeFormat, AmPmFormat)) {
        // Dropping a field such as %Z lets the literals on both sides of it merge; for "%H:%M:%S
        // %Z" that leaves a trailing " ", which is trimmed below.
        if (p.field && std::string("HkIlMSpP").find(conversionOf(p)) == std::string::npos)
            continue;
        if (!p.field && !pieces.empty() && !pieces.back().field)
            pieces.back().text += p.text;
        else
            pieces.push_back(p);
    }
    // Words before the time ("kl.") and blanks after it go too.
    if (!pieces.empty() && !pieces.front().field)
        pieces.erase(pieces.begin());
    // Only blanks and tabs are trimmed from the last literal; any other trailing text, such as
    // ")", is kept.
    if (!pieces.empty() && !pieces.back().field) {
        std::string& t = pieces.back().text;
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
            t.pop_back();
        if (t.empty())
            pieces.pop_back();
    }
    // Returns the index of the first field whose letter is in letters, or pieces.size() when there
    // is none.
    auto find = [&pieces](const char* letters) {
        for (std::size_t i = 0; i < pieces.size(); ++i)
            if (pieces[i].field && std::string(letters).find(conversionOf(pieces[i])) != std::string::npos)
                return i;
        return pieces.size();
    };
    const std::size_t hour = find("HkIl"), minute = find("M");
    if (hour == pieces.size() || minute == pieces.size())
        return fallback;
    // Seconds after the minutes, with the separator that the locale puts
    // between hours and minutes.
    if (find("S") == pieces.size()) {
        // The separator is taken from the literal before the minutes only when that literal lies
        // after the hour field; "%I:%M %p" gives ":" and becomes "%I:%M:%S %p".
        const std::string sep =
            minute > 0 && !pieces[minute - 1].field && minute - 1 > hour ? pieces[minute - 1].text : std::string(":");
        std::string seconds = pieces[minute].text;
        // The seconds field copies the minute conversion with its modifier, so "%OM" yields "%OS".
        seconds.back() = 'S';
        pieces.insert(pieces.begin() + std::ptrdiff_t(minute) + 1, {{false, sep}, {true, seconds}});
    }
    std::string out;
    for (const PatternPiece& p : pieces)
        out += p.text;
    return out;
}

namespace {

// Date and time of six record bytes; false when they do not form a date.
bool bytesDateTime(uint8_t Year, uint8_t Month, uint8_t Day, uint8_t Hour, uint8_t Min,
                   uint8_t Sec, TDateTime& DT)
{
    // DT is assigned only when both the date and the time encode; on failure the caller's value is
    // left unchanged.
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(FullYear(Year), Month, Day, date) || !TryEncodeTime(Hour, Min, Sec, 0, time))
        return false;
    DT = date + time;
    return true;
}

const TRefRecord* selectedSeries()
{
    // RefTable is indexed by the 1-based SelSeries, and any value outside 1..RefCount counts as no
    // series.
    return SelSeries >= 1 && SelSeries <= RefCount ? &RefTable[SelSeries] : nullptr;
}

// Start of the selected series; false when its bytes do not form a date.
bool seriesStart(TDateTime& DT)
{
    // DT is reset to 0 first, so a missing series or undecodable bytes leave 0, which writeHeader
    // shows as "Invalid" plus the time text of 0.
    DT = 0;
    const TRefRecord* r = selectedSeries();
    return r && bytesDateTime(r->Year, r->Month, r->Day, r->Hour, r->Min, r->Sec, DT);
}

// A value as the tables write it; one that is missing, or could not be
// computed, as the set's marker.
std::string fix(double v, int decimals)
{
    // A missing value is written as the set's MissingValue marker with the same number of
    // decimals.
    return FormatFixed(IsMissing(v) ? MissingValue : v, decimals);
}

int dec(int index)
{
    return ParamDescriptors[index].Decimals;
}

struct Oxygen {
    bool known = false;   // the selected series exists
    double solubility = MissingValue;
};

// With no selected series, known stays false and the concentration cells are left empty rather
// than given the marker. With a series, its air pressure enters the solubility.
Oxygen solubility(double depth, double T, double S)
{
    Oxygen o;
    if (const TRefRecord* r = selectedSeries()) {
        o.known = true;
        o.solubility = SeriesOxygenSolubility(depth, r->AirPress, T, S);
    }
    return o;
}

// The row's date and time cells (depth sections in multiple-pass mode).
void dateCells(const TStdDypItem& Row, int Layout, std::vector<std::string>& cells)
{
    const TMeasRecord& r = Row.Rec;
    TDateTime dt = 0;
    const bool valid = bytesDateTime(r.Year, r.Month, r.Day, r.Hour, r.Min, r.Sec, dt);
    // In layout 0 an invalid date gives "Invalid" and a time of "00:00:00", because multiplying by
    // the false flag zeroes each field.
    if (Layout == 0) {
        if (valid) {
            const Stamp t = decode(dt);
            cells.push_back(two(t.d) + "." + MonthAbbrev(t.mo) + "-" + two(t.y % 100));
        } else {
            cells.push_back("Invalid");
        }
        cells.push_back(two(r.Hour * valid) + ":" + two(r.Min * valid) + ":" + two(r.Sec * valid));
        return;
    }
    // In other layouts an invalid date gives "Invalid" and the export time text of 0.
    cells.push_back(valid ? ExportDateText(dt) : "Invalid");
    cells.push_back(ExportTimeText(valid ? dt : 0.0));
}

std::string listDate(TDateTime DT)  // dd.mmm-yyyy
{
    const Stamp t = decode(DT);
    return two(t.d) + "." + MonthAbbrev(t.mo) + "-" + std::to_string(t.y);
}

std::string clockTime(TDateTime DT)  // hh:nn:ss
{
    const Stamp t = decode(DT);
    return two(t.h) + ":" + two(t.mi) + ":" + two(t.s);
}

// Column titles of the measurement list between the measurement number and
// the vertical parameter: the value columns.
std::vector<std::string> valueTitles()
{
    // BuildColumnTitles refreshes ColumnTitles and ColumnCount first. Titles are taken from index
    // 2 up to before the trailing columns; for example, ColumnCount 12 without positions gives
    // indices 2..8.
    BuildColumnTitles();
    const int trailing = 3 + ((HasPosFile && UseGpsPos) ? 2 : 0);  // vertical, date, time, positions
    std::vector<std::string> titles;
    for (int i = 2; i < ColumnCount - trailing; ++i)
        titles.push_back(ColumnTitles[i]);
    return titles;
}

std::string headerText(int Kind, const std::string& Delim)
{
    std::string out;
    // Every title, the last one included, is followed by Delim, as joined does for row cells.
    for (const std::string& title : TableHeaderTitles(Kind))
        out += title + Delim;
    return out;
}

// Writes lines to a stream. Stream errors during line are not checked; check flushes and throws
// std::ios_base::failure when the stream has failed.
class Lines {
public:
    explicit Lines(std::ostream& f) : f_(f) {}
    void line(const std::string& utf8)
    {
        const std::string bytes = platform::utf8ToCp1252(utf8);
        f_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        f_.write("\r\n", 2);
    }
    void check()
    {
        f_.flush();
        if (!f_)
            throw std::ios_base::failure("The table could not be written to the file.");
    }

private:
    std::ostream& f_;
};

// When this is false, the Write functions write nothing at all, not even a header, and do not
// throw.
bool tablesShown()
{
    return RecordsLoaded && SelectionValid;
}

std::string joined(const std::vector<std::string>& cells, const std::string& Delim)
{
    std::string out;
    for (const std::string& c : cells)
        out += c + Delim;
    return out;
}

// The header block of layout 1 or the field-name line of layout 2.
void writeHeader(Lines& out, int Kind, const std::string& Delim, int Layout)
{
    // Layout 1 gets a block of start, cast, optional reference position and column titles. Every
    // other layout gets one line of field names, joined by Delim with no trailing delimiter.
    TDateTime start = 0;
    const bool valid = seriesStart(start);
    if (Layout == 1) {
        out.line("Started  : " + (valid ? ExportDateText(start) : std::string("Invalid")) + " - " +
                 ExportTimeText(start));
        out.line(TableCastCaption());
        if (Kind == tkDepthSect && AvgInStdDepthSect) {
            const TRefRecord* r = selectedSeries();
            std::string lat, lon;
            // A latitude above -998 counts as present, so the missing marker -999 is excluded. The
            // start position is preferred and the end position is used when the start is missing.
            if (r && r->StartLat > -998) {
                DegMinText("NS", lat, r->StartLat);
                DegMinText("EW", lon, r->StartLon);
                out.line("Reference position: " + lat + ", " + lon);
            } else if (r && r->EndLat > -998) {
                DegMinText("NS", lat, r->EndLat);
                DegMinText("EW", lon, r->EndLon);
                out.line("Reference position: " + lat + ", " + lon);
            } else {
                out.line("Reference position not defined.");
            }
        }
        out.line(headerText(Kind, Delim));
        return;
    }
    // These names match the cells of a flat row after the four-cell prefix: Temp comes before
    // depth for standard temperatures, and absent channels are still named because flat rows keep
    // an empty cell for them.
    std::vector<std::string> fields{"FileName", "Ser", "StartDate", "StartTime"};
    if (Kind == tkStdTemps) {
        fields.push_back("Temp");
        fields.push_back(DepthDescriptorName());
        for (const char* f : {"Sal.", "Cond."})
            fields.push_back(f);
    } else {
        fields.push_back(DepthDescriptorName());
        for (const char* f : {"Sal.", "Cond.", "Temp"})
            fields.push_back(f);
    }
    fields.push_back("%O2");
    fields.push_back(OxParam.UnitText);
    fields.push_back("Sig T");
    fields.push_back("SounVel");
    std::string text;
    for (size_t i = 0; i < fields.size(); ++i)
        text += (i ? Delim : std::string()) + fields[i];
    out.line(text);
}

// The front of every layout-2 line: file, series and series start.
std::string linePrefix(const std::string& Delim)
{
    TDateTime start = 0;
    seriesStart(start);
    // The result of seriesStart is ignored, so an undecodable start shows as the date and time of
    // 0.
    return MeasFileBase + Delim + std::to_string(SelSeries) + Delim + listDate(start) + Delim +
           clockTime(start) + Delim;
}

void writeRows(std::ostream& F, int Kind, const std::vector<TStdDypItem>& rows,
               const std::string& Delim, int Layout)
{
    if (!tablesShown())
        return;
    Lines out(F);
    writeHeader(out, Kind, Delim, Layout);
    // The prefix is built once and shared by every row of the table.
    const std::string prefix = Layout == 2 ? linePrefix(Delim) : std::string();
    for (const TStdDypItem& row : rows)
        out.line(prefix + joined(TableRowCells(Kind, row, Layout), Delim));
    out.check();
}

} // namespace

namespace {

// The long time pattern of the time locale now in force: worked out once per
// locale, not for every record of an export.
const std::string& computerTimePattern()
{
    // The cache is keyed on both locale strings and recomputed on the first call or when either
    // string changes. LongTimePattern never returns an empty pattern, so an empty one means the
    // cache was never filled.
    thread_local std::string timeFormat, amPmFormat, pattern;
    const char* t = nl_langinfo(T_FMT);
    const char* ampm = nl_langinfo(T_FMT_AMPM);
    if (pattern.empty() || timeFormat != t || amPmFormat != ampm) {
        timeFormat = t;
        amPmFormat = ampm;
        pattern = LongTimePattern(timeFormat, amPmFormat);
    }
    return pattern;
}

} // namespace

std::string ExportDateText(TDateTime DT)
{
    const Stamp t = decode(DT);
    switch (ExportDateTimeFormat) {
    case 1: return two(t.d) + "." + two(t.mo) + "." + std::to_string(t.y);
    case 2: return two(t.mo) + "/" + two(t.d) + "/" + std::to_string(t.y);
    // "%x" is the locale's date form, formatted by strftime.
    default: return localForm(DT, "%x");
    }
}

std::string ExportTimeText(TDateTime DT)
{
    const Stamp t = decode(DT);
    switch (ExportDateTimeFormat) {
    case 1: return two(t.h) + ":" + two(t.mi) + ":" + two(t.s);
    case 2: {
        // The hour maps to a 12-hour clock, so 0 gives 12 AM, 12 gives 12 PM and 13 gives 1 PM.
        const int h12 = t.h % 12 == 0 ? 12 : t.h % 12;
        return two(h12) + ":" + two(t.mi) + ":" + two(t.s) + (t.h < 12 ? " AM" : " PM");
    }
    default: return localForm(DT, computerTimePattern().c_str());
    }
}

// The column order follows that of TableRowCells in non-flat layouts. Standard temperatures lead
// with Temp and the vertical name, then drop the temperature title from the value titles. Depth
// sections append the gravity and mean columns, then Date and Time.
std::vector<std::string> TableHeaderTitles(int Kind)
{
    std::vector<std::string> out;
    const std::vector<std::string> titles = valueTitles();
    if (Kind == tkStdTemps) {
        out.push_back("Temp");
        out.push_back(VertParam.ShortName);
        const std::string temp = ParamDescriptors[piTemperature].ShortName;
        for (const std::string& t : titles)
            if (t != temp)
                out.push_back(t);
        return out;
    }
    out.push_back(VertParam.ShortName);
    out.insert(out.end(), titles.begin(), titles.end());
    if (Kind == tkDepthSect) {
        if (AvgInStdDepthSect) {
            out.push_back("Gravity");
            if (HasDensity)
                out.push_back("Av " + ParamDescriptors[piSigmaT].ShortName);
            if (HasSoundVel)
                out.push_back("Av " + ParamDescriptors[piSoundVel].ShortName);
        }
        if (ShowDypSectSnitt) {
            out.push_back("Date");
            out.push_back("Time");
        }
    }
    return out;
}

std::string TableCastCaption()
{
    return SelUpCast ? "Up-cast selected" : "Down-cast selected";
}

// Interpolates standard-temperature crossing Entry, which lies between records e - 1 and e, at the
// weight of its temperature. Example: temperatures 10 and 8 with a standard of 9 give w = 0.5, so
// depths 20 and 22 give 21. Equal temperatures give w = 0, meaning the values of record e - 1. On
// rejection the row stays default and invalid.
bool StdTempRow(int32_t Entry, TStdDypItem& Row)
{
    Row = TStdDypItem{};
    if (Entry < 0 || Entry >= StdTempCrossingCount)
        return false;
    const TStdTempCrossing& c = StdTempCrossings[Entry];
    const int32_t e = c.Index;
    if (e < 1 || e >= MeasCount || c.TempNo < 1 || c.TempNo > StdTempCount)
        return false;
    const double t = StdTemps[c.TempNo - 1];
    const TMeasRecord& a = MeasRec(e - 1);
    const TMeasRecord& b = MeasRec(e);
    const double w = b.Temp == a.Temp ? 0.0 : (t - a.Temp) / (b.Temp - a.Temp);
    auto lerp = [w](double va, double vb) { return InterpolateValue(va, vb, w); };
    double da = 0, db = 0;
    {
        DepthErrorScope scope;
        da = RecordDepth(e - 1);
        db = RecordDepth(e);
    }
    // Press carries the interpolated depth, as the row layout requires.
    Row.RowDepth = Row.Rec.Press = lerp(da, db);
    Row.Rec.Sal = lerp(a.Sal, b.Sal);
    Row.Rec.Cond = lerp(a.Cond, b.Cond);
    Row.Rec.SoundVel = lerp(a.SoundVel, b.SoundVel);
    // The temperature is set exactly to the standard value instead of being interpolated.
    Row.Rec.Temp = t;
    // Oxygen is interpolated only when the blocks of both records exist; otherwise OxSat stays 0.
    if (HasOxygen && OxBlocks[e / MeasBlockSize] && OxBlocks[(e - 1) / MeasBlockSize])
        Row.OxSat = static_cast<float>(lerp(OxRec(e - 1).OxSat, OxRec(e).OxSat));
    if (HasOptional) {
        TMeasObj& opt = OptStore();
        Row.Opt1 = static_cast<float>(lerp(opt.GetOpt1(e - 1), opt.GetOpt1(e)));
        Row.Opt2 = static_cast<float>(lerp(opt.GetOpt2(e - 1), opt.GetOpt2(e)));
    }
    Row.Valid = true;
    return true;
}

std::vector<std::string> TableRowCells(int Kind, const TStdDypItem& Row, int Layout)
{
    std::vector<std::string> cells;
    const TMeasRecord& r = Row.Rec;
    const double D = Row.RowDepth;
    if (Kind == tkStdTemps) {
        cells.push_back(fix(r.Temp, 2));
        cells.push_back(fix(D, 2));
    } else if (Kind == tkStdDepths) {
        cells.push_back(fix(D, 0));
    } else {
        cells.push_back(fix(D, VertParam.Decimals));
    }
    // An invalid standard-temperature row yields no cells, so it is written as an empty line;
    // other kinds keep just the depth cell.
    if (!Row.Valid)
        return Kind == tkStdTemps ? std::vector<std::string>{} : cells;

    // In layout 2, an absent channel leaves an empty cell so the columns stay fixed, and the
    // optional channels and depth-section extras are left out.
    const bool flat = Layout == 2;
    auto cell = [&](bool present, const std::string& text) {
        if (present)
            cells.push_back(text);
        else if (flat)
            cells.emplace_back();
    };
    cell(HasSal, fix(r.Sal, dec(piSalinity)));
    cell(HasCond, fix(r.Cond, dec(piConductivity)));
    // Temperature is always written for these kinds, as the headers assume; for standard
    // temperatures it is already the first cell.
    if (Kind != tkStdTemps)
        cells.push_back(fix(r.Temp, dec(piTemperature)));
    const Oxygen ox = solubility(D, r.Temp, r.Sal);
    auto concentration = [&](double value, int decimals) {
        return ox.known ? fix(OxygenConcentration(ox.solubility, value), decimals) : std::string();
    };
    cell(HasOxygen, fix(Row.OxSat, dec(piSaturation)));
    cell(HasOxygen, concentration(Row.OxSat, OxParam.Decimals));
    if (!flat) {
        if (HasOP || HasOpt1) {
            cells.push_back(fix(Row.Opt1, Opt1Param.Decimals));
            if (Opt1IsOp || Opt1IsRinko)
                cells.push_back(concentration(Row.Opt1, Opt1OxParam.Decimals));
        }
        if (HasOpt2) {
            cells.push_back(fix(Row.Opt2, Opt2Param.Decimals));
            if (Opt2IsOp || Opt2IsRinko)
                cells.push_back(concentration(Row.Opt2, Opt2OxParam.Decimals));
        }
    }
    // The condition inside avoids computing SeriesSigma when there is no density column.
    cell(HasDensity, HasDensity ? fix(SeriesSigma(D, r.Temp, r.Sal), dec(piSigmaT)) : std::string());
    cell(HasSoundVel, fix(r.SoundVel, dec(piSoundVel)));
    if (Kind == tkDepthSect && !flat) {
        if (AvgInStdDepthSect) {
            cells.push_back(fix(Row.RowGravity, dec(piGravity)));
            if (HasDensity)
                cells.push_back(fix(Row.MeanSigma, dec(piSigmaT)));
            if (HasSoundVel)
                cells.push_back(fix(Row.MeanSoundVel, dec(piSoundVel)));
        }
        if (ShowDypSectSnitt)
            dateCells(Row, Layout, cells);
    }
    return cells;
}

// Writes only the titles, each followed by Delim, with no line end and no check of the stream.
void WriteTableColumnHeader(std::ostream& F, int Kind, const std::string& Delim)
{
    const std::string bytes = platform::utf8ToCp1252(headerText(Kind, Delim));
    F.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteStdDepthTable(std::ostream& F, const std::string& Delim, int Layout)
{
    writeRows(F, tkStdDepths, StdDepthRows, Delim, Layout);
}

void WriteDepthSectTable(std::ostream& F, const std::string& Delim, int Layout)
{
    writeRows(F, tkDepthSect, DepthSectRows, Delim, Layout);
}

void WriteStdTempTable(std::ostream& F, const std::string& Delim, int Layout)
{
    if (!tablesShown())
        return;
    // Crossings are searched again only when marked not valid; each crossing entry then yields
    // exactly one line.
    if (!StdTempCrossingsValid)
        FindStdTempCrossings();
    std::vector<TStdDypItem> rows;
    for (int32_t n = 0; n < StdTempCrossingCount; ++n) {
        TStdDypItem row;
        StdTempRow(n, row);  // an uncrossed temperature stays an invalid row: an empty line
        rows.push_back(row);
    }
    Lines out(F);
    writeHeader(out, tkStdTemps, Delim, Layout);
    const std::string prefix = Layout == 2 ? linePrefix(Delim) : std::string();
    for (const TStdDypItem& row : rows)
        out.line(row.Valid ? prefix + joined(TableRowCells(tkStdTemps, row, Layout), Delim)
                           : std::string());
    out.check();
}

} // namespace kvdata
