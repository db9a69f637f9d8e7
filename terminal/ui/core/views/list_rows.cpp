#include "terminal/ui/core/views/list_rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_obj.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/export/list_export.h"
#include "terminal/ui/core/views/view_texts.h"

using namespace kvdata;

namespace kvui {

namespace {

bool validSeries(int32_t s) { return s >= 1 && s <= RefCount && s <= MaxRefCount; }

std::string num(double v, int decimals) { return ListNumberText(v, decimals); }

// How a value column writes its values: with its descriptor's decimals; a
// salinity or density longer than its field width + 2 as "-  "; an oxygen
// concentration only where the series is known.
struct ValueColumn {
    int Decimals = 0;
    int FitWidth = -1;  // the field width of a column whose long texts read "-  "
    bool Conc = false;
};

std::string valueText(double v, const ValueColumn& c, bool concKnown)
{
    if (c.Conc && !concKnown)
        return std::string();
    // A value that could not be computed (not a number, infinite) reads as
    // the set's missing marker; a stored value reads as it is stored.
    std::string s = num(std::isfinite(v) ? v : MissingValue, c.Decimals);
    if (c.FitWidth >= 0 && s.size() > static_cast<size_t>(c.FitWidth) + 2)
        return "-  ";
    return s;
}

// The quantities of one list row, before they are written.
struct RowValues {
    double sal = 0, cond = 0, temp = 0, oxSat = 0, oxConc = 0;
    double opt1 = 0, opt1Ox = 0, opt2 = 0, opt2Ox = 0, sigma = 0, soundVel = 0, depth = 0;
    bool concKnown = false;  // the oxygen concentrations could be computed
};

// The value columns from salinity to depth, as the list and its average
// line write them: Visit(value, how) for each, in column order.
template <class Visit>
void eachValue(const RowValues& v, Visit&& visit)
{
    auto plain = [&](double value, const TParamDescriptor& d) { visit(value, ValueColumn{d.Decimals, -1, false}); };
    auto fitted = [&](double value, const TParamDescriptor& d) { visit(value, ValueColumn{d.Decimals, d.Width, false}); };
    auto conc = [&](double value, const TParamDescriptor& d) { visit(value, ValueColumn{d.Decimals, -1, true}); };
    if (HasSal)
        fitted(v.sal, ParamDescriptors[piSalinity]);
    if (HasCond)
        plain(v.cond, ParamDescriptors[piConductivity]);
    if (HasTemp)
        plain(v.temp, ParamDescriptors[piTemperature]);
    if (HasOxygen) {
        plain(v.oxSat, ParamDescriptors[piSaturation]);
        conc(v.oxConc, OxParam);
    }
    if (HasOP || HasOpt1) {
        plain(v.opt1, Opt1Param);
        if (Opt1IsOp || Opt1IsRinko)
            conc(v.opt1Ox, Opt1OxParam);
    }
    if (HasOpt2) {
        plain(v.opt2, Opt2Param);
        if (Opt2IsOp || Opt2IsRinko)
            conc(v.opt2Ox, Opt2OxParam);
    }
    if (HasDensity)
        fitted(v.sigma, ParamDescriptors[piSigmaT]);
    if (HasSoundVel)
        plain(v.soundVel, ParamDescriptors[piSoundVel]);
    plain(v.depth, VertParam);
}

void valueCells(const RowValues& v, std::vector<std::string>& cells)
{
    eachValue(v, [&](double value, const ValueColumn& c) { cells.push_back(valueText(value, c, v.concKnown)); });
}

// The quantities of store record Index with the series cursor at Series.
RowValues rowValues(int32_t Index, int32_t Series)
{
    CurSeries = Series;
    const TMeasRecord& r = MeasRec(Index);
    RowValues v;
    v.sal = r.Sal;
    v.cond = r.Cond;
    v.temp = r.Temp;
    v.soundVel = r.SoundVel;
    v.concKnown = validSeries(Series);
    const double solubility =
        v.concKnown ? SeriesOxygenSolubility(r.Press, RefTable[Series].AirPress, r.Temp, r.Sal) : MissingValue;
    if (HasOxygen) {
        v.oxSat = OxBlocks[Index / MeasBlockSize] ? OxRec(Index).OxSat : MissingValue;
        v.oxConc = OxygenConcentration(solubility, v.oxSat);
    }
    if (HasOptional) {
        v.opt1 = OptStore().GetOpt1(Index);
        v.opt2 = OptStore().GetOpt2(Index);
        v.opt1Ox = OxygenConcentration(solubility, v.opt1);
        v.opt2Ox = OxygenConcentration(solubility, v.opt2);
    }
    if (HasDensity)
        v.sigma = SeriesSigma(r.Press, r.Temp, r.Sal);
    v.depth = RecordDepth(Index);
    return v;
}

TPosRecord positionOf(int32_t Index)
{
    return PosBlocks[Index / MeasBlockSize] ? PosRec(Index) : TPosRecord{MissingPosition, MissingPosition};
}

} // namespace

std::vector<std::string> ListCells(int32_t Index, int32_t Series)
{
    std::vector<std::string> cells;
    if (Index < 0 || Index >= MeasCount || !RecBlocks[Index / MeasBlockSize])
        return cells;
    const RowValues v = rowValues(Index, Series);
    const TMeasRecord& r = MeasRec(Index);
    cells.push_back(std::to_string(Series));
    cells.push_back(std::to_string(r.MeasNo));
    valueCells(v, cells);
    std::string date, time;
    RecordDateTexts(r.Year, r.Month, r.Day, r.Hour, r.Min, r.Sec, date, time);
    cells.push_back(date);
    cells.push_back(time);
    if (HasPosFile && UseGpsPos) {
        const TPosRecord p = positionOf(Index);
        std::string lat, lon;
        FormatDegMin("NS", false, lat, p.Lat);
        FormatDegMin("EW", false, lon, p.Lon);
        cells.push_back(lat);
        cells.push_back(lon);
    }
    return cells;
}

ListRowWriter::ListRowWriter(int32_t FirstRow, bool OnlySelected) : row_(FirstRow), onlySelected_(OnlySelected)
{
    if (FirstRow < 0 || FirstRow >= MeasCount || !RecBlocks[FirstRow / MeasBlockSize])
        return;
    const int32_t no = MeasRec(FirstRow).MeasNo;
    const int32_t last = std::min(RefCount, MaxRefCount);
    while (cursor_ < last && RefTable[cursor_ + 1].MeasNo < no)
        ++cursor_;
}

ListRowWriter::~ListRowWriter() { CurSeries = SelSeries; }

int32_t ListRowWriter::place(ListRow& out)
{
    const int32_t i = row_++;
    if (i < 0 || i >= MeasCount || !RecBlocks[i / MeasBlockSize])
        return -1;
    const int32_t no = MeasRec(i).MeasNo;
    const int32_t last = std::min(RefCount, MaxRefCount);
    while (cursor_ < last && RefTable[cursor_ + 1].MeasNo <= no) {
        ++cursor_;
        out.Mark = !onlySelected_ || cursor_ == SelSeries;
    }
    if (onlySelected_) {
        if (cursor_ != SelSeries) {
            out.Mark = false;
            return -1;
        }
        out.Inactive = i < SelFirst || i > SelLast;
    }
    out.Drawn = true;
    return i;
}

ListRow ListRowWriter::Next()
{
    ListRow out;
    const int32_t i = place(out);
    if (i >= 0)
        out.Cells = ListCells(i, cursor_);
    return out;
}

int32_t ListRowWriter::NextIndex()
{
    ListRow out;
    return place(out);
}

std::vector<std::string> AverageCells()
{
    std::vector<std::string> cells;
    if (!RecordsLoaded || !SelectionValid)
        return cells;
    RowValues v;
    v.sal = SelMeans[smiSal];
    v.cond = SelMeans[smiCond];
    v.temp = SelMeans[smiTemp];
    v.oxSat = SelMeans[smiOxSat];
    v.oxConc = SelMeans[smiOxConc];
    v.opt1 = SelMeans[smiOpt1];
    v.opt1Ox = SelMeans[smiOpt1Ox];
    v.opt2 = SelMeans[smiOpt2];
    v.opt2Ox = SelMeans[smiOpt2Ox];
    v.sigma = SelMeans[smiSigma];
    v.soundVel = SelMeans[smiSoundVel];
    v.depth = SelMeans[smiDepth];
    v.concKnown = true;
    cells.resize(2);
    valueCells(v, cells);
    return cells;
}

namespace {

// The texts of the columns, each with its digits read as "0" and kept once.
class ColumnTexts {
public:
    explicit ColumnTexts(size_t Columns) : texts_(Columns) {}
    void Add(size_t Column, std::string Text)
    {
        if (Column >= texts_.size() || Text.empty())
            return;
        for (char& c : Text)
            if (c >= '0' && c <= '9')
                c = '0';
        std::vector<std::string>& kept = texts_[Column];
        if (std::find(kept.begin(), kept.end(), Text) == kept.end())
            kept.push_back(std::move(Text));
    }
    void AddRow(const std::vector<std::string>& Cells)
    {
        for (size_t k = 0; k < Cells.size(); ++k)
            Add(k, Cells[k]);
    }
    TColumnTexts Take() { return std::move(texts_); }

private:
    TColumnTexts texts_;
};

// The values of a column whose texts are the widest: of either sign the
// largest below 1e10 (fixed notation) and the largest from 1e10 on (an
// exponent), and whether "NAN" or "INF" appear.
class Extremes {
public:
    void Add(double v)
    {
        if (std::isnan(v)) {
            nan_ = true;
        } else if (std::isinf(v)) {
            (v > 0 ? infUp_ : infDown_) = true;
        } else {
            std::optional<double>& kept = largest_[(v < 0 ? 2 : 0) + (std::fabs(v) >= 1e10 ? 1 : 0)];
            if (!kept || std::fabs(v) > std::fabs(*kept))
                kept = v;
        }
    }
    std::vector<double> Values() const
    {
        std::vector<double> out;
        for (const std::optional<double>& v : largest_)
            if (v)
                out.push_back(*v);
        if (nan_)
            out.push_back(std::numeric_limits<double>::quiet_NaN());
        if (infUp_)
            out.push_back(std::numeric_limits<double>::infinity());
        if (infDown_)
            out.push_back(-std::numeric_limits<double>::infinity());
        return out;
    }

private:
    std::array<std::optional<double>, 4> largest_;
    bool nan_ = false, infUp_ = false, infDown_ = false;
};

// The longest text of its sign that a column of field width FitWidth still
// shows (FitWidth + 2 characters).
std::string longestFitting(const ValueColumn& c, bool negative)
{
    const std::string zero = num(0, c.Decimals);  // "0.000", with the decimal separator the list writes
    const int whole = c.FitWidth + 2 - static_cast<int>(zero.size()) - (negative ? 1 : 0);
    return (negative ? "-" : "") + std::string(static_cast<size_t>(std::max(whole, 0)), '0') + zero;
}

void addWidestTexts(ColumnTexts& texts, int32_t First, int32_t Last, bool OnlySelected, int32_t LeastSeries)
{
    std::vector<Extremes> values;
    std::vector<ValueColumn> how;
    int32_t maxSeries = -1;
    std::optional<int32_t> lowNo, highNo;
    // The dates met (year, month, day), each with the time of its first record.
    std::vector<std::array<uint8_t, 6>> dates;
    const bool positions = HasPosFile && UseGpsPos;
    Extremes lat, lon;

    First = std::max(First, 0);
    Last = std::min(Last, MeasCount - 1);
    if (First <= Last) {
        DepthErrorScope depthErrors;
        ListRowWriter rows(First, OnlySelected);
        for (int32_t r = First; r <= Last; ++r) {
            const int32_t i = rows.NextIndex();
            if (i < 0)
                continue;
            const int32_t series = std::max(rows.SeriesCursor(), LeastSeries);
            const RowValues v = rowValues(i, series);
            size_t k = 0;
            eachValue(v, [&](double value, const ValueColumn& c) {
                if (values.size() <= k) {
                    values.emplace_back();
                    how.push_back(c);
                }
                if (!c.Conc || v.concKnown)
                    values[k].Add(value);
                ++k;
            });
            const TMeasRecord& rec = MeasRec(i);
            maxSeries = std::max(maxSeries, series);
            lowNo = lowNo ? std::min(*lowNo, rec.MeasNo) : rec.MeasNo;
            highNo = highNo ? std::max(*highNo, rec.MeasNo) : rec.MeasNo;
            const std::array<uint8_t, 6> date{rec.Year, rec.Month, rec.Day, rec.Hour, rec.Min, rec.Sec};
            if (dates.empty() || !std::equal(date.begin(), date.begin() + 3, dates.back().begin())) {
                const auto same = [&](const std::array<uint8_t, 6>& d) {
                    return std::equal(date.begin(), date.begin() + 3, d.begin());
                };
                if (std::none_of(dates.begin(), dates.end(), same))
                    dates.push_back(date);
            }
            if (positions) {
                // A missing fix (outside -180..180) counts apart: it hides no fix of its sign.
                const auto fix = [](double v) {
                    return v >= -180.0 && v <= 180.0 ? v : std::numeric_limits<double>::quiet_NaN();
                };
                const TPosRecord p = positionOf(i);
                lat.Add(fix(p.Lat));
                lon.Add(fix(p.Lon));
            }
        }
    }

    // Series and measurement numbers, the values, date and time, positions.
    if (maxSeries >= 0)
        texts.Add(0, std::to_string(maxSeries));
    if (lowNo) {
        texts.Add(1, std::to_string(*lowNo));
        texts.Add(1, std::to_string(*highNo));
    }
    for (size_t k = 0; k < values.size(); ++k)
        for (const double v : values[k].Values()) {
            const std::string t = valueText(v, how[k], true);
            texts.Add(2 + k, t);
            if (t == "-  ")
                texts.Add(2 + k, longestFitting(how[k], v < 0));
        }
    const size_t dateColumn = 2 + values.size();
    for (const auto& d : dates) {
        std::string date, time;
        RecordDateTexts(d[0], d[1], d[2], d[3], d[4], d[5], date, time);
        texts.Add(dateColumn, date);
        texts.Add(dateColumn + 1, time);
    }
    if (positions) {
        // Minutes padded to two digits: the widest text of as many degrees;
        // a missing fix as the list writes it.
        const auto add = [&](size_t column, const Extremes& e, const char* letters) {
            for (const double v : e.Values()) {
                std::string t;
                FormatDegMin(letters, true, t, v);
                texts.Add(column, t);
            }
        };
        add(dateColumn + 2, lat, "NS");
        add(dateColumn + 3, lon, "EW");
    }
}

} // namespace

TColumnTexts ListWidestTexts(int32_t First, int32_t Last, bool OnlySelected, int32_t LeastSeries)
{
    ColumnTexts texts(static_cast<size_t>(std::max(ColumnCount, 0)));
    addWidestTexts(texts, First, Last, OnlySelected, LeastSeries);
    return texts.Take();
}

TColumnTexts ListShownWidestTexts(bool OnlySelected)
{
    ColumnTexts texts(static_cast<size_t>(std::max(ColumnCount, 0)));
    const ListRange range = ListScrollRange(OnlySelected);
    addWidestTexts(texts, range.First, range.Last, OnlySelected, 0);
    texts.AddRow(AverageCells());
    return texts.Take();
}

std::vector<int> ListColumnWidths(const std::function<int(const std::string&)>& TextWidth,
                                  const TColumnTexts& Widest)
{
    std::vector<int> widths;
    const int digit = TextWidth("0");
    for (int i = 0; i < ColumnCount; ++i) {
        int w = std::max(TextWidth(ColumnTitles[i] + "   "), digit * (ColumnWidths[i] + 1));
        if (static_cast<size_t>(i) < Widest.size())
            for (const std::string& t : Widest[static_cast<size_t>(i)])
                w = std::max(w, TextWidth(t) + digit);
        widths.push_back(w);
    }
    return widths;
}

ListRange ListScrollRange(bool OnlySelected)
{
    ListRange r;
    if (!RecordsLoaded || !SelectionValid || MeasCount <= 0)
        return r;
    if (OnlySelected && validSeries(SelSeries)) {
        SeriesRecordRange(SelSeries, r.First, r.Last);
    } else {
        r.First = SelFirst;
        r.Last = SelLast;
    }
    r.First = std::clamp(r.First, 0, MeasCount - 1);
    r.Last = std::clamp(r.Last, r.First - 1, MeasCount - 1);
    return r;
}

} // namespace kvui
