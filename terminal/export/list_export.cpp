/*
 * Writes the list files: a header block and then one line per stored record of the range. In
 * Standard mode the header holds the file name and instrument, a row per series, optional position
 * rows and the column titles; in MSDOS mode it is one fixed title row. Lines are built in UTF-8,
 * written in Windows-1252 with CR LF through SafeFileBuf into a SafeFile that is finished and
 * committed only after the whole list is written, and each failure raises EExportWriteError.
 * writeList moves the global CurSeries while it walks the records, and the oxygen concentrations
 * read it.
 */
#include "terminal/export/list_export.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <streambuf>
#include <vector>

#include "platform/codepage.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_obj.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/data/std_tables.h"
#include "terminal/export/export_values.h"

using namespace kvdata;

namespace {

const char kDegree[] = "\xC2\xB0";
const char kPerMille[] = "\xE2\x80\xB0";
// Dividing the series air pressure by this gives the value written: 760 gives 1013.25.
constexpr double kMmHgPerHPa = 0.7500616;

// Text of the chars_format result, or "" when it did not fit.
std::string chars(double v, std::chars_format f, int precision)
{
    char buf[400];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v, f, precision);
    return ec == std::errc() ? std::string(buf, ptr) : std::string();
}

// "." of a number text becomes the computer's decimal separator.
std::string localised(std::string s)
{
    // Only the first "." is replaced; the number texts built here hold at most one.
    const std::string dec = LocaleDecimalSeparator();
    if (dec != ".") {
        const size_t p = s.find('.');
        if (p != std::string::npos)
            s.replace(p, 1, dec);
    }
    return s;
}

// A fixed-point text of v with exactly `decimals` decimals, rounded to at
// most `significant` significant digits. The value is first taken to 18
// significant digits, then rounded half away from zero, as the exports have
// always rounded (1490.125 gives 1490.13).
std::string fixedSignificant(double v, int decimals, int significant)
{
    const std::string sci = chars(std::fabs(v), std::chars_format::scientific, 17);
    const size_t e = sci.find('e');
    // A text without "e" (empty when it did not fit) is returned as it is.
    if (e == std::string::npos)
        return sci;
    std::string digits = sci.substr(0, 1) + sci.substr(2, e - 2);  // 18 digits
    int exp = 0;                                                     // v = d.ddd x 10^exp
    // The "+" of a positive exponent is skipped, since from_chars does not accept a leading plus.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp);

    // Digits kept: those before the point and `decimals` after it, at most `significant`.
    int keep = std::min(significant, exp + 1 + decimals);
    if (keep < 0) {
        // A value below half a unit of the last decimal keeps no digits: 0.0004 with 2 decimals
        // gives keep -1 and the text "0.00".
        digits.clear();
    } else if (keep < static_cast<int>(digits.size())) {
        const bool up = digits[static_cast<size_t>(keep)] >= '5';
        digits.resize(static_cast<size_t>(keep));
        // A carry through nines adds a leading digit: 9.996 with 2 decimals keeps "999", rounds to
        // "1000" with exp 1, and gives "10.00". With keep 0, 0.006 rounds to the single digit "1"
        // at 10^-2, giving "0.01".
        if (up) {
            int i = keep - 1;
            for (; i >= 0 && digits[static_cast<size_t>(i)] == '9'; --i)
                digits[static_cast<size_t>(i)] = '0';
            if (i >= 0) {
                ++digits[static_cast<size_t>(i)];
            } else {
                digits.insert(digits.begin(), '1');
                ++exp;
            }
        }
    }
    // Place the point: digits[k] has the weight 10^(exp - k).
    std::string intPart, fracPart;
    // Positions past the kept digits are filled with "0": 123456789.123 with 3 decimals keeps 10
    // significant digits and gives "123456789.100".
    for (int w = std::max(exp, 0); w >= -decimals; --w) {
        const int k = exp - w;
        const char d = k >= 0 && k < static_cast<int>(digits.size()) ? digits[static_cast<size_t>(k)] : '0';
        (w >= 0 ? intPart : fracPart) += d;
    }
    const bool zero = intPart.find_first_not_of('0') == std::string::npos &&
                      fracPart.find_first_not_of('0') == std::string::npos;
    // A value rounded to zero gets no minus sign, so -0.0004 gives "0.00" and not "-0.00".
    std::string s = (v < 0 && !zero) ? "-" : "";
    s += intPart.empty() ? "0" : intPart;
    if (decimals > 0)
        s += "." + fracPart;
    return s;
}

// Short form of a number too large for the fixed form: up to 10 significant
// digits, "E" and the exponent ("1.5E15").
std::string exponentText(double v)
{
    // Precision 9 gives 10 significant digits; trailing zeros of the mantissa and a bare "." are
    // dropped, so 1.5e15 gives "1.5E15" and 1e10 gives "1E10".
    std::string s = chars(v, std::chars_format::scientific, 9);
    const size_t e = s.find('e');
    if (e == std::string::npos)
        return s;
    std::string mant = s.substr(0, e);
    int exp = 0;
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp);
    if (mant.find('.') != std::string::npos) {
        while (mant.back() == '0')
            mant.pop_back();
        if (mant.back() == '.')
            mant.pop_back();
    }
    return mant + "E" + std::to_string(exp);
}

// Lines in Windows-1252 with CR LF ends.
void putLine(std::ostream& F, const std::string& utf8)
{
    const std::string bytes = platform::utf8ToCp1252(utf8);
    F.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    F.write("\r\n", 2);
}

// A stream buffer that hands its bytes to a SafeFile in large pieces.
class SafeFileBuf : public std::streambuf {
public:
    // The 64 KiB buffer is handed to the stream as its whole put area.
    explicit SafeFileBuf(SafeFile& f) : file_(f), buf_(1 << 16) { setp(buf_.data(), buf_.data() + buf_.size()); }

protected:
    // Called when the put area is full: the buffer is emptied into the file first, then the
    // pending character is stored. Returning eof on a failed write makes the stream set its error
    // state, which writeList and WriteListExport check.
    int_type overflow(int_type ch) override
    {
        if (!drain())
            return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    // A flush drains the buffer; -1 marks the stream as failed when the file refused the bytes.
    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain()
    {
        const std::ptrdiff_t n = pptr() - pbase();
        if (n > 0 && !file_.write(pbase(), static_cast<std::size_t>(n)))
            return false;
        // The put area starts again at the front of the buffer after each write.
        setp(buf_.data(), buf_.data() + buf_.size());
        return true;
    }
    SafeFile& file_;
    std::vector<char> buf_;
};

// A series number indexes RefTable from 1 and must lie within both the series count and the table
// size.
bool validSeries(int32_t s) { return s >= 1 && s <= RefCount && s <= MaxRefCount; }

std::string num(double v, int decimals) { return ListNumberText(v, decimals); }

// The file-name part of the set's base name, cut before its first "." and
// padded with blanks to at least 8 characters.
std::string shortName()
{
    std::string name = MeasFileBase;
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    if (name.size() < 8)
        name.append(8 - name.size(), ' ');
    return name;
}

// The titles of the measurement list's columns, as the list builds them for
// the set's sensors. The list's own widths and titles are left as they were.
std::vector<std::string> listColumnTitles()
{
    std::array<uint8_t, MaxColumns> widths{};
    std::array<std::string, MaxColumns> titles;
    std::copy(std::begin(ColumnWidths), std::end(ColumnWidths), widths.begin());
    std::copy(std::begin(ColumnTitles), std::end(ColumnTitles), titles.begin());
    const int count = ColumnCount;

    BuildColumnTitles();
    std::vector<std::string> out(ColumnTitles, ColumnTitles + ColumnCount);
    // Every record carries a temperature field, also where the list shows
    // none: its title keeps the columns in line.
    if (!HasTemp) {
        // The temperature title goes where recordLine writes the temperature in a Standard line:
        // after the series and number fields and the salinity and conductivity fields that are
        // present. With salinity only it is inserted at position 3.
        const size_t at = std::min<size_t>(out.size(), 2 + (HasSal ? 1 : 0) + (HasCond ? 1 : 0));
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), ParamDescriptors[piTemperature].ShortName);
    }

    std::copy(widths.begin(), widths.end(), std::begin(ColumnWidths));
    std::copy(titles.begin(), titles.end(), std::begin(ColumnTitles));
    ColumnCount = count;
    return out;
}

std::string join(const std::vector<std::string>& parts, const std::string& sep)
{
    std::string s;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            s += sep;
        s += parts[i];
    }
    return s;
}

// One position line of WritePositionRows.
std::string positionLine(int32_t Series, const char* point, double lat, double lon, const std::string& Sep)
{
    std::string latText, lonText;
    DegMinText("NS", latText, lat);
    DegMinText("EW", lonText, lon);
    latText = LocalizeDecimalSeparator(latText);
    lonText = LocalizeDecimalSeparator(lonText);
    // Fields in the order of the position title row: series, point, the two texts, the two texts
    // split into degrees, minutes and letter, then the two decimal values with their letters.
    return std::to_string(Series) + Sep + point + Sep + latText + Sep + lonText + Sep +
           SplitDegMinMarks(latText, Sep) + Sep + SplitDegMinMarks(lonText, Sep) + Sep +
           DecimalDegText(lat, "NS", Sep) + Sep + DecimalDegText(lon, "EW", Sep);
}

// The oxygen concentration of a saturation (percent) of record r under the
// series cursor's air pressure; missing when it cannot be computed.
double concentration(const TMeasRecord& r, double saturation)
{
    // Reads RefTable at CurSeries; every caller checks validSeries first.
    return ExportOxygenConcentration(r.Press, RefTable[CurSeries].AirPress, r.Temp, r.Sal, saturation);
}

double optValue(int channel, int32_t i)
{
    return channel == 1 ? OptStore().GetOpt1(i) : OptStore().GetOpt2(i);
}

// The optional channel's value and, for oxygen channels, its concentration.
void optionalFields(std::string& line, int channel, int32_t i, const TMeasRecord& r, const std::string& Sep)
{
    // Oxygen channels get a concentration field after their value; when the series cursor is not a
    // valid series that field stays empty but its separator is still written, so the columns stay
    // in line.
    const bool isOx = channel == 1 ? (Opt1IsOp || Opt1IsRinko) : (Opt2IsOp || Opt2IsRinko);
    const TParamDescriptor& value = channel == 1 ? Opt1Param : Opt2Param;
    const TParamDescriptor& conc = channel == 1 ? Opt1OxParam : Opt2OxParam;
    const double v = optValue(channel, i);
    line += num(v, value.Decimals) + Sep;
    if (isOx) {
        if (validSeries(CurSeries))
            line += num(concentration(r, v), conc.Decimals);
        line += Sep;
    }
}

std::string recordDateTime(const TMeasRecord& r, const std::string& Sep)
{
    TDateTime date = 0, time = 0;
    // A record without time, or with a date or time that cannot be encoded, gets "-" in both
    // fields.
    if (r.Year == NoTimeYear || !TryEncodeDate(FullYear(r.Year), r.Month, r.Day, date) ||
        !TryEncodeTime(r.Hour, r.Min, r.Sec, 0, time))
        return "-" + Sep + "-";
    return ExportDateText(date + time) + Sep + ExportTimeText(date + time);
}

std::string recordPositions(int32_t i, const std::string& Sep)
{
    TPosRecord p{MissingPosition, MissingPosition};
    // A record whose position block is absent gets the missing position.
    if (PosBlocks[i / MeasBlockSize])
        p = PosRec(i);
    std::string lat, lon;
    DegMinText("NS", lat, p.Lat);
    DegMinText("EW", lon, p.Lon);
    return Sep + lat + Sep + lon;
}

// The fields follow the column titles in order. In MSDOS mode the file name leads the line, and
// fields the set lacks are written as zeros, so every line carries the oxygen, sigma-t and sound
// velocity fields.
std::string recordLine(int Mode, int32_t i, const std::string& Sep, bool markCast)
{
    const TMeasRecord r = MeasRec(i);
    const bool msdos = Mode == lemMsdos;
    const int salDec = ParamDescriptors[piSalinity].Decimals;
    const int condDec = ParamDescriptors[piConductivity].Decimals;
    const int satDec = ParamDescriptors[piSaturation].Decimals;
    std::string line;
    line.reserve(160);
    if (msdos)
        line += MeasFileBase + Sep;
    line += std::to_string(CurSeries) + Sep + std::to_string(r.MeasNo) + Sep;

    if (msdos) {
        line += (HasSal ? num(r.Sal, salDec) : HasCond ? num(r.Cond, condDec) : num(0, 2)) + Sep;
    } else {
        if (HasSal)
            line += num(r.Sal, salDec) + Sep;
        if (HasCond)
            line += num(r.Cond, condDec) + Sep;
    }
    line += num(r.Temp, ParamDescriptors[piTemperature].Decimals) + Sep;

    if (HasOxygen) {
        // A record whose oxygen block is absent gets a missing saturation, and from it a missing
        // concentration.
        const double sat = OxBlocks[i / MeasBlockSize] ? double(OxRec(i).OxSat) : MissingValue;
        line += num(sat, satDec) + Sep;
        // Without a valid series cursor the concentration is written as 0.
        line += num(validSeries(CurSeries) ? concentration(r, sat) : 0.0, OxParam.Decimals) + Sep;
    } else if (msdos) {
        line += num(0, satDec) + Sep + num(0, OxParam.Decimals) + Sep;
    }

    if (!msdos) {
        if (HasOP || HasOpt1)
            optionalFields(line, 1, i, r, Sep);
        if (HasOpt2)
            optionalFields(line, 2, i, r, Sep);
    }

    const int sigmaDec = ParamDescriptors[piSigmaT].Decimals;
    if (HasDensity)
        line += num(ExportSigma(r.Press, r.Temp, r.Sal), sigmaDec) + Sep;
    else if (msdos)
        line += num(0, sigmaDec) + Sep;

    const int svDec = ParamDescriptors[piSoundVel].Decimals;
    if (HasSoundVel)
        line += num(r.SoundVel, svDec) + Sep;
    else if (msdos)
        line += num(0, svDec) + Sep;

    line += num(ExportRecordDepth(i), VertParam.Decimals) + Sep;

    if (msdos) {
        line += std::to_string(FullYear(r.Year)) + Sep + std::to_string(r.Month) + Sep + std::to_string(r.Day) +
                Sep + std::to_string(r.Hour) + Sep + std::to_string(r.Min) + Sep + std::to_string(r.Sec);
    } else {
        line += recordDateTime(r, Sep);
    }

    if (HasPosFile && UseGpsPos)
        line += recordPositions(i, Sep);
    // Records up to and including the deepest one of the selection get "1", later ones "2".
    if (!msdos && markCast)
        line += Sep + (i <= SelDeepestIndex ? "1" : "2");
    return line;
}

// The series of a series table whose first measurement number is No; -1
// when none starts there.
int32_t seriesStartingAt(int32_t No)
{
    // The first series in table order whose first measurement number equals No is returned.
    for (int32_t s = 1; s <= RefCount && s <= MaxRefCount; ++s)
        if (RefTable[s].MeasNo == No)
            return s;
    return -1;
}

void writeList(std::ostream& F, int Mode, int32_t First, int32_t Last, const std::string& Sep, int32_t Series,
               bool MarkCast, bool IncludePositions)
{
    // Cast marks are written only for a single series or the selection (Series 0 or above), never
    // for the whole set.
    const bool markCast = Series >= 0 && MarkCast;
    if (Mode == lemStandard) {
        putLine(F, "From file: " + shortName() + Sep + "Instrument no.:" + Sep +
                       std::to_string(MeasHeader.InstrumentNo));
        putLine(F, "Ser" + Sep + "Interval (sec)" + Sep + "Integration" + Sep + "Air pressure" + Sep + "Salinity" +
                       Sep + "Chart Datum (dbar)" + Sep);
        // Series rows stop at the smaller of the series count and the table size.
        const int32_t lastSeries = std::min(RefCount, MaxRefCount);
        if (Series > 0) {
            WriteSeriesRow(F, Series, Sep);
        } else {
            for (int32_t s = 1; s <= lastSeries; ++s)
                WriteSeriesRow(F, s, Sep);
        }
        if (HasStartPos && IncludePositions) {
            putLine(F, join({"Ser", "Point", "Text latitude", "Text longitude", "Deg", "Min", "Latitude", "Deg",
                             "Min", "Longitude", "Decimal deg", "Latitude", "Decimal deg", "Longitude"},
                            Sep));
            if (Series > 0) {
                WritePositionRows(F, Series, Sep);
            } else {
                for (int32_t s = 1; s <= lastSeries; ++s)
                    WritePositionRows(F, s, Sep);
            }
        }
        putLine(F, join(listColumnTitles(), Sep) + (markCast ? Sep + "Dc/Uc" : std::string()));
    } else {
        putLine(F, join({"FileName", "Ser", "Meas ", ParamDescriptors[piSalinity].ShortName + " ",
                         ParamDescriptors[piConductivity].ShortName + " ", "Temp ", " %O2 ", OxParam.UnitText,
                         "Sigma T", "SounVel", ParamDescriptors[piDepth].Name + "  ", "YYYY", "MM", "DD", "HH",
                         "MM", "SS"},
                        Sep));
    }

    // With a series given, First and Last are measurement numbers and are turned into record
    // indexes; otherwise they already are indexes.
    if (Series > 0) {
        First = FindRecordIndex(First);
        Last = FindRecordIndex(Last);
    }
    // The range is clamped to the stored records, and an empty one writes the header alone.
    First = std::max(First, 0);
    Last = std::min(Last, MeasCount - 1);
    if (First > Last)
        return;

    CurSeries = 0;
    // The series cursor starts at the last series in table order whose first number is not above
    // the first record's number; when that record's block is absent the number is taken as 0.
    const int32_t firstNo = RecBlocks[First / MeasBlockSize] ? MeasRec(First).MeasNo : 0;
    for (int32_t s = 1; s <= RefCount && s <= MaxRefCount; ++s)
        if (RefTable[s].MeasNo <= firstNo)
            CurSeries = s;

    DepthErrorScope depthErrors;
    for (int32_t i = First; i <= Last; ++i) {
        // Records in absent blocks are skipped without a line.
        if (!RecBlocks[i / MeasBlockSize])
            continue;
        const TMeasRecord& r = MeasRec(i);
        // A record with a nonzero interval starts a series: the cursor moves to the series
        // starting at its number, or -1 when none does, and -1 then keeps the concentrations from
        // being computed.
        if (r.Interval != 0)
            CurSeries = seriesStartingAt(r.MeasNo);
        putLine(F, recordLine(Mode, i, Sep, markCast));
        // Writing stops at the first stream failure; WriteListExport reports it after the flush.
        if (!F)
            return;
    }
}

} // namespace

std::string ListNumberText(double Value, int Decimals)
{
    // A value that could not be computed is written as a missing one.
    if (!std::isfinite(Value))
        Value = MissingValue;
    // Values of at least 1e10 in size take the exponent form; all others get the fixed form with
    // at most 10 significant digits, and negative decimals count as 0.
    if (std::fabs(Value) >= 1e10)
        return localised(exponentText(Value));
    return localised(fixedSignificant(Value, std::max(Decimals, 0), 10));
}

std::string DecimalDegText(double Value, const std::string& Letters, const std::string& Sep)
{
    std::string letter;
    // A positive value takes the first letter, zero or a negative value the second: 59.5 with "NS"
    // gives "59.50000", the separator and "N"; -10.25 with "EW" gives "10.25000" and "W".
    const size_t which = Value > 0 ? 0 : 1;
    if (Letters.size() > which)
        letter = Letters[which];
    return localised(fixedSignificant(std::fabs(Value), 5, 18)) + Sep + letter;
}

std::string SplitDegMinMarks(const std::string& Text, const std::string& Sep)
{
    std::string s = Text;
    const size_t deg = s.find(kDegree);
    if (deg != std::string::npos)
        s.replace(deg, sizeof kDegree - 1, Sep);
    const size_t min = s.find('\'');
    if (min != std::string::npos)
        s.replace(min, 1, Sep);
    return s;
}

void WriteSeriesRow(std::ostream& F, int32_t Series, const std::string& Sep)
{
    if (!validSeries(Series))
        return;
    const TRefRecord r = RefTable[Series];
    std::string line = std::to_string(Series) + Sep + std::to_string(r.Interval) + Sep;
    // The integration field is filled only for a nonzero probe model: -2 leaves it empty, -1 gives
    // "Burst", 0 "no", any other value its number.
    if (MeasHeader.ProbeModel != 0) {
        switch (r.Integration) {
        case -2: break;
        case -1: line += "Burst"; break;
        case 0: line += "no"; break;
        default: line += std::to_string(r.Integration); break;
        }
    }
    line += Sep;
    if (HasAirPressure())
        line += num(double(r.AirPress) / kMmHgPerHPa, 2);
    line += Sep;
    // Salinity and chart datum are written only where density is computed without a salinity or
    // conductivity sensor; a missing series salinity is replaced by DefaultSeriesSal, and a chart
    // datum of 0 leaves its field empty.
    if (HasDensity && !HasSalOrCond) {
        const double sal = IsMissing(r.SeriesSal) ? DefaultSeriesSal : r.SeriesSal;
        line += num(sal, 2) + kPerMille + Sep;
        if (r.ChartDatum != 0)
            line += num(r.ChartDatum, 3);
    }
    putLine(F, line);
}

void WritePositionRows(std::ostream& F, int32_t Series, const std::string& Sep)
{
    if (!validSeries(Series))
        return;
    const TRefRecord r = RefTable[Series];
    // Without a start position the series gets no rows; without an end position it gets only the
    // start row.
    if (!PositionPresent(r.StartLat, r.StartLon))
        return;
    putLine(F, positionLine(Series, "Start:", r.StartLat, r.StartLon, Sep));
    if (!PositionPresent(r.EndLat, r.EndLon))
        return;
    const double midLat = (r.StartLat + r.EndLat) / 2.0;
    double midLon = (r.StartLon + r.EndLon) / 2.0;
    // Across the date line the mean lies on the other side of the globe.
    if (std::fabs(r.StartLon - r.EndLon) > 180.0)
        midLon += midLon > 0 ? -180.0 : 180.0;
    putLine(F, positionLine(Series, "Mid:", midLat, midLon, Sep));
    putLine(F, positionLine(Series, "End:", r.EndLat, r.EndLon, Sep));
}

void WriteListExport(const std::string& FileName, int Mode, int32_t First, int32_t Last, const std::string& Sep,
                     int32_t Series, bool MarkCast, bool IncludePositions)
{
    // The series cursor is set before the view descriptors and the list; writeList then moves it
    // record by record.
    CurSeries = Series;
    // Titles and decimals follow the depth mode and the units as the views
    // show them, whoever asked for the file.
    SetViewDescriptors();
    SafeFile file(FileName);
    if (!file.open())
        throw EExportWriteError("Could not create " + FileName + ": " + file.error());
    {
        // The stream buffer lives in this inner block, so its bytes are all handed to the file
        // before finish and commit.
        SafeFileBuf buf(file);
        std::ostream out(&buf);
        writeList(out, Mode, First, Last, Sep, Series, MarkCast, IncludePositions);
        out.flush();
        if (!out)
            throw EExportWriteError("Could not write " + FileName + ": " +
                                    (file.error().empty() ? std::string("write error") : file.error()));
    }
    // The file is finished and committed only after the whole list was written and flushed without
    // error.
    if (!file.finish() || !file.commit())
        throw EExportWriteError("Could not write " + FileName + ": " + file.error());
}
