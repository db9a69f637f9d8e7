#include "terminal/data/std_depths.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

#include "platform/inifile.h"
#include "platform/registry_ini.h"
#include "platform/text.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_obj.h"
#include "terminal/data/qr_registry.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/settings_keys.h"

namespace kvdata {

std::array<int32_t, StdDepthCount> DefaultStdDepths()
{
    return {1,   2,   3,   5,   7,   10,  15,  20,  25,  30,  40,  50,  60,  70,  80,  90,  100,
            125, 150, 175, 200, 225, 250, 275, 300, 325, 350, 375, 400, 425, 450, 475, 500};
}

std::array<double, StdTempCount> DefaultStdTemps()
{
    std::array<double, StdTempCount> t{};
    for (int i = 0; i < StdTempCount; ++i)
        t[i] = 20 - i;
    return t;
}

std::array<TDepthSection, 3> DefaultDepthSections()
{
    return {TDepthSection{0, 0.1, true}, TDepthSection{5, 1, true}, TDepthSection{50, 10, true}};
}

TStdDepthSettings StdDepthSettings = {.StdDepths = DefaultStdDepths(),
                                      .StdTemps = DefaultStdTemps(),
                                      .DepthSections = DefaultDepthSections()};

const char* const StdDepthSection = settings::StdDepthValues.Section;
const char* const StdTempSection = settings::StdTempValues.Section;
const char* const DepthSectSection = settings::DepthSectMin.Section;

TDerivedDepthTables DerivedDepthTables;

namespace {

// A number written as text with "." or "," as the decimal separator.
bool textNumber(const std::string& text, double& value)
{
    return !text.empty() && platform::TextToFloatEither(text, value);
}

// A list value as its key holds it: with the decimals the dialog shows, or,
// when it has more (stored so by hand or by an older program, and left
// untouched in the dialog), with as many as it takes to read back the same
// value, so that storing the list again changes none of its values.
std::string storedText(double value, int decimals)
{
    const std::string shown = FormatFixed(value, decimals);
    double back = 0;
    if (textNumber(shown, back) && back == value)
        return shown;
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return ec == std::errc() ? std::string(buf, end) : shown;
}

} // namespace

// ---- Settings ----

void LoadStdTables(const platform::RegistryIniFile& Store)
{
    StdDepths = DefaultStdDepths();
    StdTemps = DefaultStdTemps();
    DepthSections = DefaultDepthSections();

    // Standard depths: read until the first missing key; the entries that
    // were not read are kept above their predecessors.
    int firstUnread = StdDepthCount + 1;
    for (int n = 1; n <= StdDepthCount; ++n) {
        const int32_t v = Read(Store, settings::StdDepthValues, n - 1);
        if (v == -1) {
            firstUnread = n;
            break;
        }
        if (v > -1)
            StdDepths[n - 1] = v;
    }
    for (int n = std::max(2, firstUnread); n <= StdDepthCount; ++n) {
        if (StdDepths[n - 1] > StdDepths[n - 2])
            break;
        StdDepths[n - 1] = StdDepths[n - 2] + 1;
    }
    std::sort(StdDepths.begin(), StdDepths.end());

    // Standard temperatures: text values until the first "-999".
    firstUnread = StdTempCount + 1;
    for (int n = 1; n <= StdTempCount; ++n) {
        const std::string text = Read(Store, settings::StdTempValues, n - 1);
        if (text == "-999") {
            firstUnread = n;
            break;
        }
        double v = 0;
        if (textNumber(text, v))
            StdTemps[n - 1] = v;
    }
    for (int n = std::max(2, firstUnread); n <= StdTempCount; ++n) {
        if (StdTemps[n - 1] < StdTemps[n - 2])
            break;
        StdTemps[n - 1] = StdTemps[n - 2] - 1;
    }
    std::sort(StdTemps.begin(), StdTemps.end(), std::greater<double>());

    // Depth sections: the first starts at 0 and is always active.
    // Min and Active name sections 2 and 3, Intv all three.
    for (int n = 0; n < 3; ++n) {
        TDepthSection& s = DepthSections[n];
        if (n > 0) {
            const int32_t min = Read(Store, settings::DepthSectMin, n - 1);
            if (min > -999)
                s.Min = min;
            s.Active = Read(Store, settings::DepthSectActive, n - 1);
        }
        double intv = 0;
        if (textNumber(Read(Store, settings::DepthSectIntv, n), intv) && intv > 0)
            s.Intv = intv;
    }
}

void LoadStdTableSwitches(const platform::RegistryIniFile& Store)
{
    AvgInStdDepthSect = Read(Store, settings::SettingsAvgInStdDepthSect);
    ShowDypSectSnitt = Read(Store, settings::SettingsShowDypSectSnitt);
    StdDypAvgMax = Read(Store, settings::SettingsStdDypAvgMax);
    StdDypAvgTime = std::max(1, Read(Store, settings::SettingsStdDypAvgTime));
}

void SaveStdDepths(std::array<int32_t, StdDepthCount> values)
{
    std::sort(values.begin(), values.end());
    StdDepths = values;
    TqrRegistry reg;
    if (!OpenKey(reg, settings::StdDepthValues, true))
        return;
    for (int n = 1; n <= StdDepthCount; ++n)
        Write(reg, settings::StdDepthValues, StdDepths[n - 1], n - 1);
}

void SaveStdTemps(std::array<double, StdTempCount> values)
{
    std::sort(values.begin(), values.end(), std::greater<double>());
    StdTemps = values;
    TqrRegistry reg;
    if (!OpenKey(reg, settings::StdTempValues, true))
        return;
    for (int n = 1; n <= StdTempCount; ++n)
        Write(reg, settings::StdTempValues, storedText(StdTemps[n - 1], 2), n - 1);
}

void SaveDepthSections(std::array<TDepthSection, 3> sections)
{
    sections[0].Min = 0;
    sections[0].Active = true;
    if (sections[2].Min <= sections[1].Min)
        sections[2].Min = sections[1].Min + 1;
    DepthSections = sections;
    TqrRegistry reg;
    if (!OpenKey(reg, settings::DepthSectIntv, true))
        return;
    for (int n = 0; n < 3; ++n)
        Write(reg, settings::DepthSectIntv, storedText(sections[n].Intv, 1), n);
    for (int n = 1; n < 3; ++n) {
        Delete(reg, settings::DepthSectMin, n - 1);
        Write(reg, settings::DepthSectMin, static_cast<int32_t>(std::nearbyint(sections[n].Min)), n - 1);
        Write(reg, settings::DepthSectActive, sections[n].Active, n - 1);
    }
}

int32_t StdDepthCellValue(const std::string& Text, int32_t Stored)
{
    const std::string t = platform::trim(Text, " ");
    if (t.empty())
        return Stored;
    size_t p = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (p == t.size())
        return Stored;
    int64_t v = 0;
    for (; p < t.size(); ++p) {
        if (t[p] < '0' || t[p] > '9')
            return Stored;
        v = v * 10 + (t[p] - '0');
        if (v > INT32_MAX)
            return Stored;
    }
    return t[0] == '-' ? -static_cast<int32_t>(v) : static_cast<int32_t>(v);
}

double StdTempCellValue(const std::string& Text, double Stored)
{
    std::string t = Text.substr(0, 10);
    const size_t comma = t.find(',');
    if (comma != std::string::npos)
        t[comma] = '.';
    double v = 0;
    if (t.find(',') != std::string::npos || !textNumber(t, v))
        return Stored;
    return v;
}

// ---- Rows ----

namespace {

// The values of a row that a running sum adds, numbered 0 ..
// TStdDypSumItem::ValueCount - 1. Read and written by copy: the record's
// fields are packed and take no reference.
double rowValue(const TStdDypItem& Row, int k)
{
    switch (k) {
    case 0: return Row.Rec.Sal;
    case 1: return Row.Rec.Cond;
    case 2: return Row.Rec.Temp;
    case 3: return Row.Rec.Press;
    case 4: return Row.Rec.SoundVel;
    case 5: return Row.RowDepth;
    case 6: return Row.OxSat;
    case 7: return Row.Opt1;
    case 8: return Row.Opt2;
    case 9: return Row.RowGravity;
    case 10: return Row.MeanSigma;
    default: return Row.MeanSoundVel;
    }
}

void setRowValue(TStdDypItem& Row, int k, double v)
{
    switch (k) {
    case 0: Row.Rec.Sal = v; break;
    case 1: Row.Rec.Cond = v; break;
    case 2: Row.Rec.Temp = v; break;
    case 3: Row.Rec.Press = v; break;
    case 4: Row.Rec.SoundVel = v; break;
    case 5: Row.RowDepth = v; break;
    case 6: Row.OxSat = static_cast<float>(v); break;
    case 7: Row.Opt1 = static_cast<float>(v); break;
    case 8: Row.Opt2 = static_cast<float>(v); break;
    case 9: Row.RowGravity = v; break;
    case 10: Row.MeanSigma = v; break;
    default: Row.MeanSoundVel = v; break;
    }
}

} // namespace

void TStdDypSumItem::Add(const TStdDypItem& Row)
{
    for (int k = 0; k < ValueCount; ++k) {
        const double v = rowValue(Row, k);
        if (IsMissing(v))
            continue;
        setRowValue(Sum, k, rowValue(Sum, k) + v);
        ++ValueCounts[k];
    }
    ++Count;
}

void TStdDypSumItem::GetAverage(TStdDypItem& Dest) const
{
    Dest.Valid = Count > 0;
    if (Count <= 0) {
        Dest.RowDepth = GridDepth;
        Dest.Rec.Press = GridDepth;
        return;
    }
    for (int k = 0; k < ValueCount; ++k)
        setRowValue(Dest, k, ValueCounts[k] > 0 ? rowValue(Sum, k) / ValueCounts[k] : MissingValue);
}

double InterpolateValue(double A, double B, double W)
{
    if (IsMissing(A))
        return W == 1 && !IsMissing(B) ? B : MissingValue;
    if (IsMissing(B))
        return W == 0 ? A : MissingValue;
    return A + (B - A) * W;
}

void NextSectionDepthDown(double& D, int& s)
{
    const TDepthSection& cur = DepthSections[s - 1];
    D += cur.Intv;
    if (s < 3 && DepthSections[s].Active && D > DepthSections[s].Min - cur.Intv / 100) {
        ++s;
        D = DepthSections[s - 1].Min;
    }
}

void NextSectionDepthUp(double& D, int& s)
{
    D -= DepthSections[s - 1].Intv;
    if (D < DepthSections[s - 1].Min - DepthSections[s - 1].Intv / 100) {
        --s;
        if (s < 1) {
            D = -1e100;
            return;
        }
        const TDepthSection& sec = DepthSections[s - 1];
        D = sec.Min + std::trunc((DepthSections[s].Min - sec.Min - sec.Intv / 100) / sec.Intv) * sec.Intv;
    }
}

namespace {

// The store records of the selection exist and the range is in order.
bool selectionInStore()
{
    return RecordsLoaded && SelFirst >= 0 && SelFirst <= SelLast && SelLast < MeasCount &&
           SelDeepestIndex >= SelFirst && SelDeepestIndex <= SelLast;
}

double oxSat(int32_t i)
{
    const TOxRecord* block = OxBlocks[i / MeasBlockSize];
    return block ? block[i % MeasBlockSize].OxSat : MissingValue;
}

// Depth of every record of the selection, computed once per build.
class Depths {
public:
    Depths()
    {
        DepthErrorScope scope;
        if (SelFirst < 0 || SelLast < SelFirst)
            return;
        d_.resize(static_cast<size_t>(SelLast - SelFirst + 1));
        for (int32_t i = SelFirst; i <= SelLast; ++i)
            d_[static_cast<size_t>(i - SelFirst)] = RecordDepth(i);
    }
    // Records outside the selection (the end marker of an unfinished last
    // pass) are computed on demand.
    double operator()(int32_t i) const
    {
        if (i >= SelFirst && i <= SelLast && !d_.empty())
            return d_[static_cast<size_t>(i - SelFirst)];
        return RecordDepth(i);
    }
    // A record without a depth (no pressure) has no place in the tables.
    bool known(int32_t i) const { return !IsMissing((*this)(i)); }
    // The first record from i on, up to the selection's last, that has a
    // depth; -1 when none has.
    int32_t firstKnown(int32_t i) const
    {
        for (; i <= SelLast; ++i)
            if (known(i))
                return i;
        return -1;
    }

private:
    std::vector<double> d_;
};

// The row at depth D between record i (just past D) and the reference record r.
TStdDypItem interpolate(const Depths& depth, int32_t i, int32_t r, double D)
{
    TStdDypItem row;
    const double di = depth(i), dr = depth(r);
    const double w = di == dr ? 0.0 : (D - dr) / (di - dr);
    const TMeasRecord& a = MeasRec(r);
    const TMeasRecord& b = MeasRec(i);
    auto lerp = [w](double va, double vb) { return InterpolateValue(va, vb, w); };
    row.Rec.Sal = lerp(a.Sal, b.Sal);
    row.Rec.Cond = lerp(a.Cond, b.Cond);
    row.Rec.Temp = lerp(a.Temp, b.Temp);
    row.Rec.SoundVel = lerp(a.SoundVel, b.SoundVel);
    if (HasOxygen)
        row.OxSat = static_cast<float>(lerp(oxSat(r), oxSat(i)));
    if (HasOptional) {
        TMeasObj& opt = OptStore();
        row.Opt1 = static_cast<float>(lerp(opt.GetOpt1(r), opt.GetOpt1(i)));
        row.Opt2 = static_cast<float>(lerp(opt.GetOpt2(r), opt.GetOpt2(i)));
    }
    row.Rec.Press = D;
    row.RowDepth = D;
    row.Valid = true;
    return row;
}

TStdDypItem invalidRow(double D)
{
    TStdDypItem row;
    row.Rec.Press = D;
    row.RowDepth = D;
    return row;
}

// A depth-weighted mean from the surface down: each row's value stands for
// the layer from the row above it to its own depth. A missing value's layer
// takes no part; the mean is over the layers that have one.
struct LayerMean {
    double sum = 0, thickness = 0;

    // The mean down to a row at the bottom of a layer Thickness thick.
    double add(double Value, double Thickness)
    {
        if (!IsMissing(Value)) {
            sum += Value * Thickness;
            thickness += Thickness;
        }
        if (thickness != 0)
            return sum / thickness;
        // At the surface itself the mean is the value there.
        return IsMissing(Value) ? MissingValue : Value;
    }
};

// Gravity and the depth-weighted means from the surface down to each valid row.
void deriveColumns(std::vector<TStdDypItem>& rows)
{
    LayerMean sigmaMean, soundMean;
    double previous = 0;
    for (TStdDypItem& row : rows) {
        if (!row.Valid)
            continue;
        const double D = row.RowDepth;
        row.RowGravity = SeriesGravity(D);
        if (HasDensity)
            row.MeanSigma = sigmaMean.add(SeriesSigma(D, row.Rec.Temp, row.Rec.Sal), D - previous);
        if (HasSoundVel)
            row.MeanSoundVel = soundMean.add(row.Rec.SoundVel, D - previous);
        previous = D;
    }
}

double stdDepthAt(int k)  // k 1-based; beyond the list 1e100, above it -1e100
{
    if (k > StdDepthCount)
        return 1e100;
    if (k < 1)
        return -1e100;
    return StdDepths[k - 1];
}

// State of one depth-section build: the averaging windows of multiple-pass mode.
struct SectionBuild {
    const Depths& depth;
    std::vector<TStdDypSumItem> sums;
    double windowStart = 0;  // s since the selection's first record
    TDateTime startTime = 0;

    void flushAveragedPass()
    {
        TStdDypAvgItem item;
        item.Time = startTime + windowStart / 86400.0;
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
        DecodeDateTime(item.Time, y, mo, d, h, mi, s, ms);
        item.Rows.reserve(sums.size());
        for (const TStdDypSumItem& sum : sums) {
            TStdDypItem row;
            sum.GetAverage(row);
            row.Rec.Year = static_cast<uint8_t>(((y % 100) + 100) % 100);
            row.Rec.Month = static_cast<uint8_t>(mo);
            row.Rec.Day = static_cast<uint8_t>(d);
            row.Rec.Hour = static_cast<uint8_t>(h);
            row.Rec.Min = static_cast<uint8_t>(mi);
            row.Rec.Sec = static_cast<uint8_t>(s);
            item.Rows.push_back(row);
        }
        DepthSectPasses.push_back(std::move(item));
        windowStart += std::max(1, StdDypAvgTime) * 60.0;
    }

    // In multiple-pass mode a record past the current window closes it first.
    void checkWindow(int32_t i)
    {
        if (ShowDypSectSnitt &&
            windowStart + std::max(1, StdDypAvgTime) * 60.0 < double(i - SelFirst) * SelInterval)
            flushAveragedPass();
    }

    bool full(size_t rows) const { return rows >= static_cast<size_t>(MaxSectionRows); }

    // The rows of one pass into DepthSectRows.
    void buildSectionRows(int32_t First, int32_t Last, int32_t Deepest)
    {
        std::vector<TStdDypItem>& rows = DepthSectRows;
        for (const TDepthSection& sec : DepthSections)
            if (!(sec.Intv > 0) || !std::isfinite(sec.Intv) || !std::isfinite(sec.Min))
                return;
        if (!SelUpCast) {
            int32_t r = depth.firstKnown(First);
            if (r < 0)
                return;
            int s = 1;
            double D = DepthSections[0].Min + DepthSections[0].Intv;
            while (D < depth(r) && !full(rows.size())) {
                rows.push_back(invalidRow(D));
                NextSectionDepthDown(D, s);
            }
            for (int32_t i = r + 1; i <= Last; ++i) {
                if (!depth.known(i))
                    continue;
                while (depth(i) > D && !full(rows.size())) {
                    checkWindow(i);
                    rows.push_back(interpolate(depth, i, r, D));
                    NextSectionDepthDown(D, s);
                }
                if (depth(i) > depth(r))
                    r = i;
            }
        } else {
            // Built from the deepest record upward, then turned round.
            std::vector<TStdDypItem> up;
            int32_t r = Deepest;
            if (!depth.known(r))
                return;
            int s = 1;
            while (s < 3 && DepthSections[s].Active && depth(r) > DepthSections[s].Min)
                ++s;
            const TDepthSection& sec = DepthSections[s - 1];
            double D = sec.Min + std::trunc((depth(r) - sec.Min) / sec.Intv) * sec.Intv;
            if (!std::isfinite(D))
                return;
            for (int32_t i = Deepest + 1; i <= Last; ++i) {
                if (!depth.known(i))
                    continue;
                while (depth(i) < D && s >= 1 && !full(up.size())) {
                    checkWindow(i);
                    up.push_back(interpolate(depth, i, r, D));
                    NextSectionDepthUp(D, s);
                }
                if (depth(i) < depth(r))
                    r = i;
            }
            while (s >= 1 && D > DepthSections[0].Intv / 2 && !full(up.size())) {
                up.push_back(invalidRow(D));
                NextSectionDepthUp(D, s);
            }
            rows.insert(rows.end(), up.rbegin(), up.rend());
        }
        deriveColumns(rows);
    }

    // Adds the pass's rows to the running sums, row position by row position.
    void accumulateSectionRows()
    {
        for (size_t n = 0; n < DepthSectRows.size(); ++n) {
            TStdDypItem& row = DepthSectRows[n];
            if (n < sums.size()) {
                if (row.Valid)
                    sums[n].Add(row);
            } else {
                TStdDypSumItem item;
                item.GridDepth = row.RowDepth;
                if (row.Valid)
                    item.Add(row);
                sums.push_back(item);
            }
            row.Valid = false;
        }
        DepthSectRows.clear();
    }
};

} // namespace

void ClearDepthTables()
{
    StdDepthRows.clear();
    DepthSectRows.clear();
    DepthSectPasses.clear();
}

void BuildStdDepthTable()
{
    StdDepthRows.clear();
    if (!selectionInStore())
        return;
    const Depths depth;
    std::vector<TStdDypItem>& rows = StdDepthRows;
    if (!SelUpCast) {
        int32_t r = depth.firstKnown(SelFirst);
        if (r < 0)
            return;
        int k = 1;
        double D = stdDepthAt(k);
        // The list ends after its last entry, whatever depth a record claims.
        while (k <= StdDepthCount && D < depth(r)) {
            rows.push_back(invalidRow(D));
            D = stdDepthAt(++k);
        }
        for (int32_t i = r + 1; i <= SelLast; ++i) {
            if (!depth.known(i))
                continue;
            while (k <= StdDepthCount && depth(i) > D) {
                rows.push_back(interpolate(depth, i, r, D));
                D = stdDepthAt(++k);
            }
            if (depth(i) > depth(r))
                r = i;
        }
    } else {
        // Built from the deepest record upward, then turned round.
        std::vector<TStdDypItem> up;
        int32_t r = SelDeepestIndex;
        if (!depth.known(r))
            return;
        int k = 0;
        for (int n = 1; n <= StdDepthCount; ++n)
            if (StdDepths[n - 1] < depth(r))
                k = n;
        double D = stdDepthAt(k);
        for (int32_t i = r + 1; i <= SelLast; ++i) {
            if (!depth.known(i))
                continue;
            while (k >= 1 && depth(i) < D) {
                up.push_back(interpolate(depth, i, r, D));
                D = stdDepthAt(--k);
            }
            if (depth(i) < depth(r))
                r = i;
        }
        // Invalid rows up to the first standard depth.
        while (!up.empty() && k >= 1 && up.back().RowDepth > stdDepthAt(k)) {
            up.push_back(invalidRow(stdDepthAt(k)));
            --k;
        }
        rows.assign(up.rbegin(), up.rend());
    }
    deriveColumns(rows);
}

void BuildDepthSectTable()
{
    DepthSectRows.clear();
    DepthSectPasses.clear();
    if (!selectionInStore())
        return;
    const Depths depth;
    SectionBuild build{depth, {}, 0, 0};
    try {
        build.startTime = MeasDateTime(SelFirst);
    } catch (const EConvertError&) {
        build.startTime = 0;  // a record with an impossible date: windows count from 1899
    }

    if (!ShowDypSectSnitt) {
        build.buildSectionRows(SelFirst, SelLast, SelDeepestIndex);
        return;
    }

    // Split the selection into passes at its turning points.
    if (!depth.known(SelDeepestIndex))
        return;
    const double deepest = depth(SelDeepestIndex);
    const double deep = 0.6 * deepest, shallow = 0.4 * deepest;
    std::vector<int32_t> turns{SelFirst};
    bool lookingForShallowest = true;
    double extreme = -999;
    for (int32_t b = SelFirst; b <= SelLast; ++b) {
        if (!depth.known(b))
            continue;
        const double d = depth(b);
        if (lookingForShallowest) {
            if (d < extreme) {
                turns.back() = b;
                extreme = d;
            }
            if (d > deep) {
                lookingForShallowest = false;
                turns.push_back(0);
            }
        } else {
            if (d > extreme) {
                turns.back() = b;
                extreme = d;
            }
            if (d < shallow) {
                lookingForShallowest = true;
                turns.push_back(0);
            }
        }
    }
    if (turns.size() < 2)
        return;
    // A final descent that never came back up ends at record 0: it gives no rows.
    if (turns.size() % 2 == 0)
        turns.push_back(0);

    for (size_t i = 0; i + 1 < turns.size(); i += 2) {
        build.buildSectionRows(turns[i], turns[i + 2], turns[i + 1]);
        build.accumulateSectionRows();
    }
    build.flushAveragedPass();

    // The table shows the windows row position by row position.
    size_t longest = 0;
    for (const TStdDypAvgItem& pass : DepthSectPasses)
        longest = std::max(longest, pass.Rows.size());
    for (size_t n = 0; n < longest; ++n)
        for (const TStdDypAvgItem& pass : DepthSectPasses)
            if (n < pass.Rows.size() &&
                (StdDypAvgMax <= 0 || pass.Rows[n].RowDepth <= StdDypAvgMax)) {
                TStdDypItem copy;
                copy.Assign(pass.Rows[n]);
                DepthSectRows.push_back(copy);
            }
}

void RebuildDepthSections()
{
    BuildDepthSectTable();
    BuildStdDepthTable();
}

} // namespace kvdata
