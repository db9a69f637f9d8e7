/*
 * Computes what the views need from the selected records in one walk: each quantity's mean and
 * value range, and the deepest record. It then sizes the depth sections and notifies the views
 * through two callbacks, each called only when set. The walk covers SelFirst..SelLast clipped to
 * the store and skips records whose block is not loaded. It derives oxygen concentration and sigma
 * for each record through the seawater routines. FindStdTempCrossings relies on the
 * SelDeepestIndex set by ComputeSelectionStats, which marks the crossings stale each time it runs.
 */
#include "terminal/data/sel_stats.h"

#include <algorithm>
#include <cmath>

#include "terminal/data/globals.h"
#include "terminal/data/meas_obj.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/data/std_depths.h"

namespace kvdata {

TSelectionStats SelectionStats;
std::function<void()> OnSelectionAveragesChanged;
std::function<void()> OnShowSeriesHeader;

namespace {

// The part of the selection that lies in the store.
bool storeRange(int32_t& first, int32_t& last)
{
    // Clips the selection to the store: with SelFirst -3, SelLast 500 and MeasCount 400 the walk
    // covers 0..399; false when nothing is left, as with an empty store.
    first = std::max(SelFirst, 0);
    last = std::min(SelLast, MeasCount - 1);
    return first <= last;
}

double oxSat(int32_t i)
{
    // Saturation is kept in a block array of its own, and a block that is not loaded reads as
    // MissingValue.
    const TOxRecord* block = OxBlocks[i / MeasBlockSize];
    return block ? block[i % MeasBlockSize].OxSat : MissingValue;
}

double selectedAirPress()
{
    // RefTable is indexed by 1-based series number; without a valid selected series the default
    // air pressure goes into the solubility.
    return SelSeries >= 1 && SelSeries <= RefCount ? RefTable[SelSeries].AirPress : DefaultAirPress;
}

// Every quantity of one record, derived ones included.
std::array<double, SelMeanCount> recordValues(int32_t i, double airPress)
{
    std::array<double, SelMeanCount> v{};
    const TMeasRecord& rec = MeasRec(i);
    v[smiSal] = rec.Sal;
    v[smiCond] = rec.Cond;
    v[smiTemp] = rec.Temp;
    v[smiDepth] = RecordDepth(i);
    v[smiSoundVel] = rec.SoundVel;
    double solubility = MissingValue;
    const bool opt1Ox = HasOptional && (Opt1IsOp || Opt1IsRinko);
    const bool opt2Ox = HasOptional && (Opt2IsOp || Opt2IsRinko);
    // Solubility is computed once per record, and only when some oxygen quantity needs it to turn
    // a saturation into a concentration.
    if (HasOxygen || opt1Ox || opt2Ox)
        solubility = SeriesOxygenSolubility(rec.Press, airPress, rec.Temp, rec.Sal);
    if (HasOxygen) {
        v[smiOxSat] = oxSat(i);
        v[smiOxConc] = OxygenConcentration(solubility, v[smiOxSat]);
    }
    if (HasOptional) {
        v[smiOpt1] = OptStore().GetOpt1(i);
        v[smiOpt2] = OptStore().GetOpt2(i);
        if (opt1Ox)
            v[smiOpt1Ox] = OxygenConcentration(solubility, v[smiOpt1]);
        if (opt2Ox)
            v[smiOpt2Ox] = OxygenConcentration(solubility, v[smiOpt2]);
    }
    if (HasDensity)
        v[smiSigma] = SeriesSigma(rec.Press, rec.Temp, rec.Sal);
    return v;
}

// Which quantities the set has.
std::array<bool, SelMeanCount> present()
{
    // Must agree with recordValues: a quantity flagged here but never filled there would keep its
    // 0 and be averaged as a real value.
    std::array<bool, SelMeanCount> p{};
    p[smiSal] = p[smiCond] = p[smiTemp] = p[smiDepth] = p[smiSoundVel] = true;
    p[smiOxSat] = p[smiOxConc] = HasOxygen;
    p[smiOpt1] = p[smiOpt2] = HasOptional;
    p[smiOpt1Ox] = HasOptional && (Opt1IsOp || Opt1IsRinko);
    p[smiOpt2Ox] = HasOptional && (Opt2IsOp || Opt2IsRinko);
    p[smiSigma] = HasDensity;
    return p;
}

struct Range {
    double lo = 0, hi = 0;
};

void storeRanges(const std::array<Range, SelMeanCount>& r, const std::array<bool, SelMeanCount>& has)
{
    TAxisRanges& a = AxisRanges;
    a.SalMin = r[smiSal].lo, a.SalMax = r[smiSal].hi;
    a.CondMin = r[smiCond].lo, a.CondMax = r[smiCond].hi;
    a.TempMin = r[smiTemp].lo, a.TempMax = r[smiTemp].hi;
    a.DepthMin = r[smiDepth].lo, a.DepthMax = r[smiDepth].hi;
    a.SoundVelMin = r[smiSoundVel].lo, a.SoundVelMax = r[smiSoundVel].hi;
    // The float ranges are written only for quantities the set has, so an absent sensor keeps its
    // previous range; a present one without any value gets 0..0.
    auto single = [&](int q, float& lo, float& hi) {
        if (has[q]) {
            lo = static_cast<float>(r[q].lo);
            hi = static_cast<float>(r[q].hi);
        }
    };
    single(smiOxSat, a.OxSatMin, a.OxSatMax);
    single(smiOxConc, a.OxConcMin, a.OxConcMax);
    single(smiOpt1, a.Opt1Min, a.Opt1Max);
    single(smiOpt2, a.Opt2Min, a.Opt2Max);
    single(smiOpt1Ox, a.Opt1OxMin, a.Opt1OxMax);
    single(smiOpt2Ox, a.Opt2OxMin, a.Opt2OxMax);
    if (HasDensity) {
        a.SigmaMin = r[smiSigma].lo;
        a.SigmaMax = r[smiSigma].hi;
    } else {
        a.SigmaMin = 0;
        a.SigmaMax = 30;
    }
}

// x + 0.4999 to the nearest integer, ties to even.
int32_t sectionRows(double x)
{
    // Adding 0.4999 rounds up any fraction above 0.0001: 2.3 gives 3 and 2.0 gives 2; zero,
    // negative and NaN give 0, and anything above 2e9 is capped.
    const double v = std::nearbyint(x + 0.4999);
    if (!(v > 0))
        return 0;
    return v > 2e9 ? 2000000000 : static_cast<int32_t>(v);
}

void sizeDepthSections(double Dmax)
{
    // A section counts only when it is active and Dmax reaches past its start. Example: s1.Intv 1,
    // s2 from 100 with Intv 5, s3 inactive, Dmax 250 gives rows 100, 30 and 0.
    SectRows = {0, 0, 0};
    const TDepthSection& s1 = DepthSections[0];
    const TDepthSection& s2 = DepthSections[1];
    const TDepthSection& s3 = DepthSections[2];
    if (s2.Active && Dmax > s2.Min) {
        SectRows[0] = sectionRows(s2.Min / s1.Intv);
        if (s3.Active && Dmax > s3.Min) {
            SectRows[1] = sectionRows((s3.Min - s2.Min) / s2.Intv);
            SectRows[2] = sectionRows((Dmax - s3.Min) / s3.Intv);
        } else {
            SectRows[1] = sectionRows((Dmax - s2.Min) / s2.Intv);
        }
    } else {
        SectRows[0] = sectionRows(Dmax / s1.Intv);
    }
}

} // namespace

void ComputeSelectionStats()
{
    SelMeans.fill(0);
    // Rebuilt before the walk, because the walk reads every record's depth through RecordDepth.
    UpdateDepthTables();

    // Missing values take no part: each quantity has its own count, and one
    // without any value in the selection has a missing mean.
    const std::array<bool, SelMeanCount> has = present();
    std::array<double, SelMeanCount> sums{};
    std::array<int32_t, SelMeanCount> counts{};
    std::array<Range, SelMeanCount> ranges{};
    int32_t first = 0, last = -1, count = 0;
    if (storeRange(first, last)) {
        DepthErrorScope scope;
        const double airPress = selectedAirPress();
        double deepest = 0;
        for (int32_t i = first; i <= last; ++i) {
            if (!RecBlocks[i / MeasBlockSize])
                continue;
            const std::array<double, SelMeanCount> v = recordValues(i, airPress);
            const bool depthKnown = !IsMissing(v[smiDepth]);
            // The first loaded record is the fallback deepest. A record with a known depth
            // replaces it when no depth has been seen yet or when it is strictly deeper, so ties
            // keep the earliest record.
            if (count == 0 || (depthKnown && (counts[smiDepth] == 0 || v[smiDepth] > deepest))) {
                SelDeepestIndex = i;
                deepest = v[smiDepth];
            }
            for (int q = 0; q < SelMeanCount; ++q) {
                if (!has[q] || IsMissing(v[q]))
                    continue;
                sums[q] += v[q];
                ranges[q] = counts[q] == 0 ? Range{v[q], v[q]}
                                           : Range{std::min(ranges[q].lo, v[q]), std::max(ranges[q].hi, v[q])};
                ++counts[q];
            }
            ++count;
        }
    }
    // With no loaded record the previous ranges are kept, except that sigma falls back to 0..30
    // when the set has no density.
    if (!ManualScaling && count > 0)
        storeRanges(ranges, has);
    else if (!ManualScaling && !HasDensity) {
        AxisRanges.SigmaMin = 0;
        AxisRanges.SigmaMax = 30;
    }
    if (count > 0)
        for (int q = 0; q < SelMeanCount; ++q)
            if (has[q])
                SelMeans[q] = counts[q] > 0 ? sums[q] / counts[q] : MissingValue;

    if (OnSelectionAveragesChanged)
        OnSelectionAveragesChanged();
    // Crossings depend on SelDeepestIndex, which was just recomputed, so FindStdTempCrossings has
    // to run again.
    StdTempCrossingsValid = false;

    sizeDepthSections(AxisRanges.DepthMax);
    ParamDescriptors[piConductivity].Width = AxisRanges.CondMax > 1000 ? 10 : 6;

    if (OnShowSeriesHeader)
        OnShowSeriesHeader();
}

TSigmaStats SeriesSigmaStats()
{
    // All zeros when the selection holds no loaded record with a computable sigma.
    TSigmaStats s;
    int32_t first = 0, last = -1;
    if (!storeRange(first, last))
        return s;
    bool started = false;
    for (int32_t i = first; i <= last; ++i) {
        if (!RecBlocks[i / MeasBlockSize])
            continue;
        const TMeasRecord& rec = MeasRec(i);
        const double sigma = SeriesSigma(rec.Press, rec.Temp, rec.Sal);
        if (IsMissing(sigma))
            continue;
        if (!started) {
            s = {sigma, sigma, sigma};
            started = true;
        } else {
            s.Min = std::min(s.Min, sigma);
            s.Max = std::max(s.Max, sigma);
            s.Sum += sigma;
        }
    }
    return s;
}

void FindStdTempCrossings()
{
    if (!RecordsLoaded)
        return;
    int32_t from = SelUpCast ? SelDeepestIndex : SelFirst;
    int32_t to = SelUpCast ? SelLast : SelDeepestIndex;
    from = std::max(from, 0);
    to = std::min(to, MeasCount - 1);
    // Ends the cast before the first record whose block is not loaded, since MeasRec is read for
    // every record up to to.
    for (int32_t i = from; i <= to; ++i)
        if (!RecBlocks[i / MeasBlockSize])
            to = i - 1;

    DepthErrorScope scope;
    int32_t n = 0;
    bool anyCrossed = false;
    for (int j = 1; j <= StdTempCount && n < MaxStdTempCrossings; ++j) {
        const double t = StdTemps[j - 1];
        int32_t previous = -1;
        double previousDepth = 0;
        bool crossed = false;
        // Records k-1 and k cross t when t lies between their temperatures, ends included: 10.2
        // and 9.8 around 10 give 0.2 × -0.2 ≤ 0, which is recorded at k.
        for (int32_t k = from + 1; k <= to && n < MaxStdTempCrossings; ++k) {
            const double a = MeasRec(k - 1).Temp;
            const double b = MeasRec(k).Temp;
            // A missing temperature crosses nothing.
            if (IsMissing(a) || IsMissing(b) || !((a - t) * (b - t) <= 0))
                continue;
            const double depth = RecordDepth(k);
            // A further crossing of the same temperature within 3 m, or in the very next record,
            // counts as the same crossing. This also keeps a run of temperatures equal to t from
            // adding one entry per pair.
            if (previous >= 0 && (std::fabs(depth - previousDepth) <= 3 || k <= previous + 1))
                continue;
            StdTempCrossings[n++] = {j, k};
            previous = k;
            previousDepth = depth;
            crossed = true;
        }
        // -999 marks a standard temperature that was not crossed after an earlier one was;
        // temperatures missed before any crossing get no entry at all.
        if (!crossed && anyCrossed && n < MaxStdTempCrossings)
            StdTempCrossings[n++] = {j, -999};
        anyCrossed = anyCrossed || crossed;
    }
    while (n > 0 && StdTempCrossings[n - 1].Index < 0)
        --n;
    StdTempCrossingCount = n;
    StdTempCrossingsValid = true;
}

} // namespace kvdata
