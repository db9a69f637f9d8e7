/*
 * Supplies the offsets dialog's control states, reads its eight texts, and applies the offsets to
 * a range of the loaded store before saving it under a new name. ApplyValueOffsets first copies
 * every record, oxygen value and raw optional pair it will touch, then shifts them in place, then
 * writes the set as NewBase using the old base's files. The copies and the restore lambda are what
 * return the store, the compensation state and the set name to their old values when the user
 * cancels or the write fails before committing.
 */
#include "terminal/data/edits/value_offsets.h"

#include <vector>

#include "terminal/data/computing.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_obj.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"

namespace kvdata {

TOffsetControls OffsetControls(bool AutoChecked)
{
    TOffsetControls c;
    const char* both = "Auto adjust salinity and sound velocity from temperature and pressure offset";
    // The label names only the values this probe measures; with neither sensor it keeps the
    // combined text but the check box is disabled.
    c.AutoLabel = HasSal && HasSoundVel ? both
                  : HasSoundVel         ? "Auto adjust sound velocity from temperature and pressure offset"
                  : HasSal              ? "Auto adjust salinity from temperature and pressure offset"
                                        : both;
    c.AutoEnabled = HasSal || HasSoundVel;
    // With auto on, the salinity, conductivity and sound velocity boxes are disabled because those
    // values are recomputed.
    const bool autoOn = AutoChecked && c.AutoEnabled;
    c.Sal = HasSal && !autoOn;
    c.Cond = HasCond && !autoOn;
    c.Temp = HasTemp;
    c.Ox = HasOxygen;
    c.SoundVel = HasSoundVel && !autoOn;
    c.Press = true;
    c.Opt1Label = HasOP || HasOpt1 ? Opt1Param.Name : "Option 1";
    c.Opt2Label = HasOpt2 ? Opt2Param.Name : "Option 2";
    c.Opt1 = HasOptional && (HasOP || HasOpt1);
    c.Opt2 = HasOptional && HasOpt2;
    return c;
}

bool ParseOffsets(const std::string (&texts)[8], TValueOffsets& out)
{
    // The field order matches the texts' order; parsing stops at the first text that is not a
    // number, leaving the fields before it already set.
    double* fields[8] = {&out.Sal, &out.Cond, &out.Temp, &out.Ox, &out.SoundVel, &out.Press, &out.Opt1, &out.Opt2};
    for (int i = 0; i < 8; ++i)
        if (!TryStrToFloat(LocalizeDecimalSeparator(texts[i]), *fields[i]))
            return false;
    return true;
}

TOffsetResult ApplyValueOffsets(const TValueOffsets& d, bool Auto, int32_t First, int32_t Last,
                                const std::string& NewBase, std::string* why)
{
    const int32_t n = StoredMeasCount();
    // The range is clamped to the store. Example: 500 records, First -3, Last 900 gives 0..499 and
    // count 500; Last below First gives count 0 and no record changes.
    First = std::max<int32_t>(First, 0);
    Last = std::min<int32_t>(Last, n - 1);
    const int32_t count = Last >= First ? Last - First + 1 : 0;
    // Oxygen is adjusted only when its first store block exists.
    const bool withOx = HasOxygen && OxBlocks[0] != nullptr;
    const bool withOpt = HasOptional;

    // What the loop changes, to put back on a cancel or a failed write.
    std::vector<TMeasRecord> recs(count);
    std::vector<float> ox(withOx ? count : 0);
    std::vector<TMeasObjPair> pairs(withOpt ? count : 0);
    for (int32_t k = 0; k < count; ++k) {
        recs[k] = MeasRec(First + k);
        if (withOx)
            ox[k] = OxRec(First + k).OxSat;
        if (withOpt)
            pairs[k] = OptStore().GetRawPair(First + k);
    }
    // Raw pairs are restored as raw values, so a store that was compensated is compensated again
    // after a restore.
    const bool wasCompensated = OptStore().Compensated;
    const std::string oldBase = MeasFileBase;
    auto restore = [&] {
        for (int32_t k = 0; k < count; ++k) {
            MeasRec(First + k) = recs[k];
            if (withOx)
                OxRec(First + k).OxSat = ox[k];
            if (withOpt)
                OptStore().SetRawPair(First + k, pairs[k]);
        }
        if (withOpt && wasCompensated)
            OptStore().Compensate();
        MeasFileBase = oldBase;
    };

    // Series of each record, for the salinity of a probe that measures
    // neither salinity nor conductivity. A conductivity probe's records hold
    // the salinity derived when the set was opened.
    int32_t series = 1;
    // The series cursor only moves forward, which works because i rises through the loop; FirstRec
    // is 1-based and i is a 0-based store index. Example: with RefTable[2].FirstRec 101, index 100
    // moves the cursor to series 2.
    auto seriesSal = [&](int32_t i) {
        while (series < RefCount && RefTable[series + 1].FirstRec <= i + 1)
            ++series;
        return RefCount > 0 ? RefTable[series].SeriesSal : DefaultSeriesSal;
    };

    TComputingScope progress("Adjusting measurement values");
    for (int32_t k = 0; k < count; ++k) {
        // Progress is checked every 2000 records; a cancel breaks out and everything is restored
        // below.
        if (k % 2000 == 0 && progress.Step(k, count))
            break;
        const int32_t i = First + k;
        TMeasRecord& r = MeasRec(i);
        const double p = r.Press + d.Press, t = r.Temp + d.Temp;
        if (Auto) {
            if (HasSal)
                r.Sal = DerivedSalinity(p, DerivedConductivity(r.Press, r.Sal, r.Temp), t);
            if (HasCond)
                r.Cond += d.Cond;
            if (HasSoundVel)
                r.SoundVel = DerivedSoundVelocity(p, t, HasSalOrCond ? r.Sal : seriesSal(i));
            else
                r.SoundVel += d.SoundVel;
        } else {
            r.Sal += d.Sal;
            r.Cond += d.Cond;
            r.SoundVel += d.SoundVel;
        }
        r.Temp = t;
        r.Press = p;
        if (withOx)
            OxRec(i).OxSat = static_cast<float>(OxRec(i).OxSat + d.Ox);
        if (withOpt) {
            if (d.Opt1 != 0)
                OptStore().AddOpt1(i, d.Opt1);
            if (d.Opt2 != 0)
                OptStore().AddOpt2(i, d.Opt2);
        }
    }
    if (progress.Cancelled()) {
        restore();
        return TOffsetResult::Cancelled;
    }
    // The new set carries the series table, positions and channel settings
    // of the old one.
    MeasFileBase = NewBase;
    if (!WriteMeasFileAs(oldBase, true)) {
        if (why)
            *why = MeasFileError();
        // A write that got as far as committing leaves the new files holding the shifted values,
        // so the store is not restored then.
        if (!MeasFileWriteCommitted())
            restore();
        return TOffsetResult::Failed;
    }
    // The sensor flags are read again for the set now open under the new name.
    UpdateSensorFlags(MeasFileBase);
    ReportIniCopyError();
    return TOffsetResult::Done;
}

} // namespace kvdata
