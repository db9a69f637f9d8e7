/*
 * Builds and applies the grids for editing the series table RefTable, whose entries 1..RefCount
 * hold each series' start, air pressure, salinity, chart datum and start and end positions. The
 * *Rows functions build the grid text, and the Normalise functions rewrite a single edited cell.
 * The Apply functions compare the edited rows with the shown ones, parse only the changed cells
 * into a copy of the table and hand it to CommitRefTable. CommitRefTable writes Base + ".RF2" and
 * puts the table back on failure. ApplyStartTimes instead restamps the loaded records and writes
 * them together with the table.
 */
#include "terminal/data/edits/series_edits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/text.h"
#include "terminal/data/date_time.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sensor_mask.h"

namespace kvdata {

namespace {

// Only two digits of the year are kept, so 2024, 5, 9 gives "24.05.09".
std::string DateText(int y, int m, int d) { return TwoDigits(y % 100) + "." + TwoDigits(m) + "." + TwoDigits(d); }
std::string TimeText(int h, int n, int s) { return TwoDigits(h) + ":" + TwoDigits(n) + ":" + TwoDigits(s); }

std::string StartDate(const TRefRecord& r) { return DateText(r.Year, r.Month, r.Day); }
std::string StartTime(const TRefRecord& r) { return TimeText(r.Hour, r.Min, r.Sec); }

bool Number(const std::string& text, double& v)
{
    return TryStrToFloat(LocalizeDecimalSeparator(text), v);
}

int SalDecimals() { return ParamDescriptors[piSalinity].Decimals; }

// Stored value of a bar-pressure column of series s.
double StoredBarValue(int32_t s, int col)
{
    const TRefRecord& r = RefTable[s];
    switch (col) {
    // The table keeps air pressure in mmHg, while the grid shows mbar.
    case 4: return r.AirPress / MmHgPerMbar;
    case 5: return r.SeriesSal;
    default: return r.ChartDatum;
    }
}

// The decimals match BarPressRows, so a normalised cell reads like an untouched one.
int BarDecimals(int col) { return col == 4 ? 2 : col == 5 ? SalDecimals() : 3; }

// First and last measurement numbers of series s: the last is that of the
// series' last record, which with gaps in the numbering is not simply the
// number before the next series' first.
void SeriesNumbers(int32_t s, int32_t& first, int32_t& last)
{
    first = RefTable[s].MeasNo;
    // The last series has no next entry, so its end is counted from MeasCount. For example, 500
    // measurements with series 1 starting at number 1 end at 500.
    last = s < RefCount ? RefTable[s + 1].MeasNo - 1 : MeasCount + RefTable[1].MeasNo - 1;
    // FirstRec is 1-based: if the next series starts at FirstRec 101, lastIndex is 99, the 0-based
    // index of the record just before it. When records are loaded, that record's own number is
    // used.
    const int32_t lastIndex = (s < RefCount ? RefTable[s + 1].FirstRec : MeasCount + 1) - 2;
    if (RecordsLoaded && lastIndex >= 0 && lastIndex < StoredMeasCount())
        last = MeasRec(lastIndex).MeasNo;
}

// Text of a grid cell; a cell beyond its row reads as empty.
const std::string& CellText(const TGridRows& rows, std::size_t r, std::size_t c)
{
    // The empty string is static so the returned reference stays valid after the call.
    static const std::string none;
    return r < rows.size() && c < rows[r].size() ? rows[r][c] : none;
}

// The user changed the cell: its text is not the one shown for it.
bool CellChanged(const TGridRows& shown, const TGridRows& rows, std::size_t r, std::size_t c)
{
    return CellText(rows, r, c) != CellText(shown, r, c);
}

bool RowChanged(const TGridRows& shown, const TGridRows& rows, std::size_t r)
{
    // The scan covers the longer of the two rows, so an added or dropped cell counts as a change.
    const std::size_t n = std::max(r < rows.size() ? rows[r].size() : 0, r < shown.size() ? shown[r].size() : 0);
    for (std::size_t c = 0; c < n; ++c)
        if (CellChanged(shown, rows, r, c))
            return true;
    return false;
}

// Puts `next` (entries 1..RefCount) in the table and writes Base + ".RF2";
// when not a byte differs from the table, nothing is written (no backup
// either). On a failed write the table is put back and *why says why.
bool CommitRefTable(const std::vector<TRefRecord>& next, const std::string& Base, std::string* why)
{
    // The byte comparison covers next.size() entries of the table starting at entry 1. An
    // unchanged table leaves the file untouched.
    if (next.empty() || std::memcmp(next.data(), RefTable + 1, next.size() * sizeof(TRefRecord)) == 0)
        return true;
    // The snapshot is taken before overwriting and put back if the write fails, so memory matches
    // the file.
    std::vector<TRefRecord> saved(RefTable + 1, RefTable + 1 + RefCount);
    std::copy(next.begin(), next.end(), RefTable + 1);
    if (!WriteRefFile(Base)) {
        std::copy(saved.begin(), saved.end(), RefTable + 1);
        if (why)
            *why = RefFileError();
        return false;
    }
    return true;
}

} // namespace

std::vector<std::string> BarPressHeaders(bool WithSalinity)
{
    // The columns used below are indexed from 0, so 4, 5 and 6 are mbar, Salinity and Cart Datum.
    std::vector<std::string> h{"Ser", "First", "Date", "Time", "mbar"};
    if (WithSalinity) {
        h.push_back("Salinity");
        h.push_back("Cart Datum");
    }
    return h;
}

TGridRows BarPressRows(bool WithSalinity)
{
    TGridRows rows;
    for (int32_t s = 1; s <= RefCount; ++s) {
        const TRefRecord& r = RefTable[s];
        // Grid row s-1 shows series s.
        std::vector<std::string> row{std::to_string(s), std::to_string(r.MeasNo), StartDate(r), StartTime(r),
                                     FormatFixed(r.AirPress / MmHgPerMbar, 2)};
        if (WithSalinity) {
            row.push_back(FormatFixed(r.SeriesSal, SalDecimals()));
            row.push_back(FormatFixed(r.ChartDatum, 3));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string NormaliseBarPressCell(int32_t s, int col, const std::string& text)
{
    // Columns before 4 hold no value to reformat.
    if (col < 4 || s < 1 || s > RefCount)
        return text;
    double v;
    // Unparsable text falls back to the stored value. With 2 decimals, "1013.256" becomes
    // "1013.26", and "abc" becomes the stored pressure.
    if (!Number(text, v))
        v = StoredBarValue(s, col);
    return FormatFixed(v, BarDecimals(col));
}

bool ApplyBarPress(const TGridRows& shown, const TGridRows& rows, bool WithSalinity, const std::string& Base,
                   TGridCellError* err, std::string* why)
{
    std::vector<TRefRecord> next(RefTable + 1, RefTable + 1 + RefCount);
    // Rows beyond RefCount are ignored, and series without a row keep their values.
    for (int32_t s = 1; s <= RefCount && s <= int32_t(rows.size()); ++s) {
        // A cell is taken only when the user changed it: its shown text has
        // fewer decimals than the stored value.
        auto typed = [&](std::size_t col, double& v) {
            return CellChanged(shown, rows, s - 1, col) && Number(CellText(rows, s - 1, col), v);
        };
        double v;
        if (typed(4, v)) {
            // The table keeps the pressure in single precision.
            const double mmHg = v * MmHgPerMbar;
            // The negated comparison also rejects NaN and infinity, and returning here commits
            // nothing.
            if (!(std::fabs(mmHg) <= std::numeric_limits<float>::max())) {
                if (err)
                    *err = {int(s), 4, "Error in barometric pressure in line " + std::to_string(s)};
                return false;
            }
            next[s - 1].AirPress = static_cast<float>(mmHg);
        }
        if (WithSalinity) {
            if (typed(5, v))
                next[s - 1].SeriesSal = v;
            if (typed(6, v))
                next[s - 1].ChartDatum = v;
        }
    }
    return CommitRefTable(next, Base, why);
}

std::vector<std::string> PositionHeaders()
{
    return {"Ser", "Meas", "Date", "Time", "Lat D", "Lat M", "N/S", "Lon D", "Lon M", "E/W"};
}

namespace {

// Whole degrees and minutes with 4 decimals, from one rounded count.
std::string DegreesCell(double v) { return std::to_string(SplitDegrees(v, 600000).Deg); }
std::string MinutesCell(double v) { return FormatFixed(double(SplitDegrees(v, 600000).Units) / 10000.0, 4); }

void CoordinateCells(double v, std::vector<std::string>& row, const char* pos, const char* neg)
{
    row.push_back(DegreesCell(v));
    row.push_back(MinutesCell(v));
    row.push_back(v >= 0 ? pos : neg);
}

double StoredCoordinate(int row, int col)
{
    const int32_t s = (row + 1) / 2;
    // Grid rows here are 1-based and come in pairs: rows 1 and 2 are series 1's start and end, and
    // row 3 is series 2's start.
    const TRefRecord& r = RefTable[s];
    const bool start = row % 2 == 1;
    const bool lat = col < 7;
    // Columns below 7 are the latitude cells; the others are longitude.
    return start ? (lat ? r.StartLat : r.StartLon) : (lat ? r.EndLat : r.EndLon);
}

} // namespace

TGridRows PositionRows()
{
    TGridRows rows;
    for (int32_t s = 1; s <= RefCount; ++s) {
        const TRefRecord& r = RefTable[s];
        int32_t first, last;
        SeriesNumbers(s, first, last);
        TDateTime start = 0.0;
        // An invalid stored date leaves timed false, so the end row repeats the start date and
        // time.
        const bool timed = TryEncodeDate(FullYear(r.Year), r.Month, r.Day, start);
        if (timed)
            start += EncodeTime(r.Hour, r.Min, r.Sec, 0);
        for (int end = 0; end < 2; ++end) {
            std::vector<std::string> row{std::to_string(s), std::to_string(end ? last : first)};
            if (!end || !timed) {
                row.push_back(StartDate(r));
                row.push_back(StartTime(r));
            } else {
                // The end time is the start plus (last - first) intervals in seconds. For example,
                // first 1, last 361 and Interval 10 give 3600 s, one hour after the start.
                const TDateTime t = start + double(last - first) * r.Interval / 86400.0;
                int y, m, d, h, n, sec, ms;
                // Decoding rounds to the millisecond, and TimeText then shows whole seconds only.
                DecodeDateTime(t + 0.5 / 86400000.0, y, m, d, h, n, sec, ms);
                row.push_back(DateText(y, m, d));
                row.push_back(TimeText(h, n, sec));
            }
            const double lat = end ? r.EndLat : r.StartLat;
            const double lon = end ? r.EndLon : r.StartLon;
            // A latitude at or below -998 marks a missing position, so all six position cells are
            // left empty, longitude included.
            if (lat <= -998.0) {
                row.insert(row.end(), 6, std::string());
            } else {
                CoordinateCells(lat, row, "N", "S");
                CoordinateCells(lon, row, "E", "W");
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::string NormalisePositionCell(int row, int col, const std::vector<std::string>& cells)
{
    const std::string text = col < int(cells.size()) ? cells[col] : std::string();
    if (col == 6 || col == 9) {
        // The degrees cell sits two columns left of its hemisphere cell.
        const std::string& deg = cells.size() > std::size_t(col - 2) ? cells[col - 2] : text;
        if (deg.empty())
            return std::string();
        // Only the first letter counts, in either case: "s" gives "S", and anything else gives
        // "N".
        const bool neg = !text.empty() && platform::upperAscii(text[0]) == (col == 6 ? 'S' : 'W');
        return col == 6 ? (neg ? "S" : "N") : (neg ? "W" : "E");
    }
    if (col != 4 && col != 5 && col != 7 && col != 8)
        return text;
    double v;
    // A parsable number is kept as typed, so the precision the user entered survives.
    if (Number(text, v))
        return text;
    const int32_t s = (row + 1) / 2;
    if (s < 1 || s > RefCount)
        return text;
    const double stored = StoredCoordinate(row, col);
    // When no position is stored, the cell becomes empty rather than showing -999.
    if (!(stored > -998.0))
        return std::string();
    return col == 4 || col == 7 ? DegreesCell(stored) : MinutesCell(stored);
}

bool ParseRowPosition(const std::vector<std::string>& cells, int row, double& Lat, double& Lon,
                      TGridCellError* err)
{
    auto cell = [&](int c) { return c < int(cells.size()) ? cells[c] : std::string(); };
    // An empty latitude degrees cell means no position, and both coordinates become -999.
    if (cell(4).empty()) {
        Lat = Lon = -999.0;
        return true;
    }
    auto coordinate = [&](int degCol, const char* what, char neg, double& out) {
        double d, m;
        // bad holds the first cell that does not parse, or 0 if both parse. Column 0 is never a
        // coordinate cell, so 0 can mean no error.
        int bad = !Number(cell(degCol), d) ? degCol : !Number(cell(degCol + 1), m) ? degCol + 1 : 0;
        if (bad) {
            if (err)
                *err = {row, bad, std::string("Error in ") + what + " in line " + std::to_string(row)};
            return false;
        }
        const std::string hemi = cell(degCol + 2);
        // The minutes are added to the degrees before the hemisphere sign is applied: 59, 30.5 and
        // "S" give -59.508333.
        out = d + m / 60.0;
        if (!hemi.empty() && platform::upperAscii(hemi[0]) == neg)
            out = -out;
        return true;
    };
    return coordinate(4, "latitude", 'S', Lat) && coordinate(7, "longitude", 'W', Lon);
}

bool ApplyPositions(const TGridRows& shown, const TGridRows& rows, const std::string& Base, TGridCellError* err,
                    std::string* why)
{
    std::vector<TRefRecord> next(RefTable + 1, RefTable + 1 + RefCount);
    for (int32_t s = 1; s <= RefCount; ++s) {
        for (int end = 0; end < 2; ++end) {
            // Grid rows are 1-based here, so rows[row - 1] is the matching vector entry.
            const int row = 2 * s - 1 + end;
            // A row the user left alone keeps its stored position: its cells
            // show the minutes with four decimals only.
            if (!RowChanged(shown, rows, std::size_t(row - 1)))
                continue;
            static const std::vector<std::string> none;
            const auto& cells = row - 1 < int(rows.size()) ? rows[row - 1] : none;
            double lat, lon;
            // The first bad row stops the whole apply with RefTable unchanged, since only next was
            // edited.
            if (!ParseRowPosition(cells, row, lat, lon, err))
                return false;
            (end ? next[s - 1].EndLat : next[s - 1].StartLat) = lat;
            (end ? next[s - 1].EndLon : next[s - 1].StartLon) = lon;
        }
    }
    return CommitRefTable(next, Base, why);
}

int MonthDayLimit(uint8_t YearByte, int Month)
{
    // Without a valid month, the widest limit of 31 days is allowed.
    if (Month < 1 || Month > 12)
        return 31;
    return DaysInMonth(FullYear(YearByte), Month);
}

std::string SeriesStartRow(const std::vector<TRefRecord>& work, int32_t i, int32_t Count)
{
    // work is indexed like RefTable with entry 0 unused, so n is the last series.
    const int32_t n = int32_t(work.size()) - 1;
    const TRefRecord& r = work[i];
    // The last series runs to the end of Count records: FirstRec 51 with Count 80 gives 30
    // records.
    const int32_t count = i < n ? work[i + 1].FirstRec - r.FirstRec : Count - r.FirstRec + 1;
    const char vt = '\v', tab = '\t';
    // Vertical tabs separate the number fields, and tabs separate the date and time.
    return std::to_string(i) + vt + std::to_string(r.MeasNo) + vt + std::to_string(r.MeasNo + count - 1) + vt
           + std::to_string(count) + vt + tab + StartDate(r) + tab + StartTime(r);
}

bool ApplyStartTimes(const std::vector<TRefRecord>& work, std::string* why)
{
    auto sameStart = [](const TRefRecord& a, const TRefRecord& b) {
        return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day && a.Hour == b.Hour && a.Min == b.Min
               && a.Sec == b.Sec;
    };
    bool changed = false;
    // Only the six start fields are compared, so other differences in work are ignored.
    for (int32_t s = 1; s <= RefCount && s < int32_t(work.size()); ++s)
        changed = changed || !sameStart(work[s], RefTable[s]);
    if (!changed)
        return true;
    std::vector<TRefRecord> saved(RefTable + 1, RefTable + 1 + RefCount);
    const int32_t n = StoredMeasCount();
    // Every record is copied first so that restore can write all of them back after a failed
    // write.
    std::vector<TMeasRecord> times(n);
    for (int32_t i = 0; i < n; ++i)
        times[i] = MeasRec(i);
    auto restore = [&] {
        std::copy(saved.begin(), saved.end(), RefTable + 1);
        for (int32_t i = 0; i < n; ++i)
            MeasRec(i) = times[i];
    };
    for (int32_t s = 1; s <= RefCount && s < int32_t(work.size()); ++s) {
        TRefRecord& r = RefTable[s];
        r.Year = work[s].Year;
        r.Month = work[s].Month;
        r.Day = work[s].Day;
        r.Hour = work[s].Hour;
        r.Min = work[s].Min;
        r.Sec = work[s].Sec;
    }
    // RestampFromRefTable runs only after the table's start fields hold the new values.
    RestampFromRefTable();
    // The records, their companions and the table as one commit: the table
    // on disk always matches the records on disk.
    if (!WriteMeasFileAndTable(false)) {
        if (why)
            *why = MeasFileError();
        // The earlier state is put back only when MeasFileWriteCommitted reports false; otherwise
        // memory keeps the new starts.
        if (!MeasFileWriteCommitted())
            restore();
        return false;
    }
    return true;
}

} // namespace kvdata
