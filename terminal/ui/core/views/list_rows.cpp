#include "terminal/ui/core/views/list_rows.h"

#include <algorithm>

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

// A value that does not fit its column (more than its width + 2 characters).
std::string fitted(double v, const TParamDescriptor& d)
{
    std::string s = num(v, d.Decimals);
    return s.size() > static_cast<size_t>(d.Width) + 2 ? std::string("-  ") : s;
}

// The quantities of one list row, before they are written.
struct RowValues {
    double sal = 0, cond = 0, temp = 0, oxSat = 0, oxConc = 0;
    double opt1 = 0, opt1Ox = 0, opt2 = 0, opt2Ox = 0, sigma = 0, soundVel = 0, depth = 0;
    bool concKnown = false;  // the oxygen concentrations could be computed
};

// The value cells from salinity to depth, as the list and its average line
// write them.
void valueCells(const RowValues& v, std::vector<std::string>& cells)
{
    auto conc = [&](double value, const TParamDescriptor& d) {
        return v.concKnown ? num(value, d.Decimals) : std::string();
    };
    if (HasSal)
        cells.push_back(fitted(v.sal, ParamDescriptors[piSalinity]));
    if (HasCond)
        cells.push_back(num(v.cond, ParamDescriptors[piConductivity].Decimals));
    if (HasTemp)
        cells.push_back(num(v.temp, ParamDescriptors[piTemperature].Decimals));
    if (HasOxygen) {
        cells.push_back(num(v.oxSat, ParamDescriptors[piSaturation].Decimals));
        cells.push_back(conc(v.oxConc, OxParam));
    }
    if (HasOP || HasOpt1) {
        cells.push_back(num(v.opt1, Opt1Param.Decimals));
        if (Opt1IsOp || Opt1IsRinko)
            cells.push_back(conc(v.opt1Ox, Opt1OxParam));
    }
    if (HasOpt2) {
        cells.push_back(num(v.opt2, Opt2Param.Decimals));
        if (Opt2IsOp || Opt2IsRinko)
            cells.push_back(conc(v.opt2Ox, Opt2OxParam));
    }
    if (HasDensity)
        cells.push_back(fitted(v.sigma, ParamDescriptors[piSigmaT]));
    if (HasSoundVel)
        cells.push_back(num(v.soundVel, ParamDescriptors[piSoundVel].Decimals));
    cells.push_back(num(v.depth, VertParam.Decimals));
}

} // namespace

std::vector<std::string> ListCells(int32_t Index, int32_t Series)
{
    std::vector<std::string> cells;
    if (Index < 0 || Index >= MeasCount || !RecBlocks[Index / MeasBlockSize])
        return cells;
    CurSeries = Series;
    const TMeasRecord& r = MeasRec(Index);
    RowValues v;
    v.sal = r.Sal;
    v.cond = r.Cond;
    v.temp = r.Temp;
    v.soundVel = r.SoundVel;
    v.concKnown = validSeries(Series);
    const double solubility =
        v.concKnown ? SeriesOxygenSolubility(r.Press, RefTable[Series].AirPress, r.Temp, r.Sal) : 0.0;
    if (HasOxygen) {
        v.oxSat = OxBlocks[Index / MeasBlockSize] ? OxRec(Index).OxSat : MissingValue;
        v.oxConc = solubility * v.oxSat / 100;
    }
    if (HasOptional) {
        v.opt1 = OptStore().GetOpt1(Index);
        v.opt2 = OptStore().GetOpt2(Index);
        v.opt1Ox = solubility * v.opt1 / 100;
        v.opt2Ox = solubility * v.opt2 / 100;
    }
    if (HasDensity)
        v.sigma = SeriesSigma(r.Press, r.Temp, r.Sal);
    v.depth = RecordDepth(Index);

    cells.push_back(std::to_string(Series));
    cells.push_back(std::to_string(r.MeasNo));
    valueCells(v, cells);
    std::string date, time;
    RecordDateTexts(r.Year, r.Month, r.Day, r.Hour, r.Min, r.Sec, date, time);
    cells.push_back(date);
    cells.push_back(time);
    if (HasPosFile && UseGpsPos) {
        const TPosRecord p =
            PosBlocks[Index / MeasBlockSize] ? PosRec(Index) : TPosRecord{MissingPosition, MissingPosition};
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

ListRow ListRowWriter::Next()
{
    ListRow out;
    const int32_t i = row_++;
    if (i < 0 || i >= MeasCount || !RecBlocks[i / MeasBlockSize])
        return out;
    const int32_t no = MeasRec(i).MeasNo;
    const int32_t last = std::min(RefCount, MaxRefCount);
    while (cursor_ < last && RefTable[cursor_ + 1].MeasNo <= no) {
        ++cursor_;
        out.Mark = !onlySelected_ || cursor_ == SelSeries;
    }
    if (onlySelected_) {
        if (cursor_ != SelSeries) {
            out.Mark = false;
            return out;
        }
        out.Inactive = i < SelFirst || i > SelLast;
    }
    out.Drawn = true;
    out.Cells = ListCells(i, cursor_);
    return out;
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

std::vector<int> ListColumnWidths(const std::function<int(const std::string&)>& TextWidth)
{
    std::vector<int> widths;
    const int digit = TextWidth("0");
    for (int i = 0; i < ColumnCount; ++i)
        widths.push_back(std::max(TextWidth(ColumnTitles[i] + "   "), digit * (ColumnWidths[i] + 1)));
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
