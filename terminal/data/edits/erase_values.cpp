/*
 * Prepares a measurement set for erasing and erases stretches of values in it. PrepareEraseSet
 * resets the shared state, finishes a save that was cut short, reads the .KV5 header into
 * MeasHeader, upgrades an older file type and sets the sensor flags. EraseValues works on its own
 * TSetBytes copy of the set. It picks neighbours around the stretch and fills each chosen value on
 * a straight line between them under a progress scope. It writes the set back only when the loop
 * was not cancelled.
 */
#include "terminal/data/edits/erase_values.h"

#include <cstring>
#include <vector>

#include "terminal/data/computing.h"
#include "terminal/data/edits/set_bytes.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/meas_upgrade.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/set_commit.h"

namespace kvdata {

double ClampCoordinate(double Value)
{
    // The test is written as !(Value >= -180.0) so that NaN also becomes -999.
    return (Value > 180.0 || !(Value >= -180.0)) ? -999.0 : Value;
}

bool PrepareEraseSet(const std::string& Base, std::string* why)
{
    MeasFileBase = Base;
    RecordsLoaded = false;
    SetShown = false;
    // No set is held in memory from here on; a save of this one that was cut
    // short is finished before its header is read.
    ForgetOpenSetPrint();
    // A commit still in progress stops the preparation.
    if (FinishSetCommit(Base, why) == TSetRecovery::InProgress)
        return false;
    TMeasFile f;
    const std::string path = FindFileCaseless(Base + ".KV5");
    if (path.empty() || !f.Open(path, false) || !f.ReadHeader(MeasHeader)) {
        if (why)
            *why = Base + ".KV5: cannot be read";
        return false;
    }
    f.Close();
    // The flags are first set without a base, then set again from Base once MeasHeader holds the
    // current file type.
    UpdateSensorFlags("");
    if (MeasHeader.FileType != CurrentFileType) {
        if (!UpgradeFileType()) {
            if (why)
                *why = MeasFileError();
            return false;
        }
        RecordsLoaded = false;
        // The upgrade changed the file, so its header is read again.
        if (!f.Open(FindFileCaseless(Base + ".KV5"), false) || !f.ReadHeader(MeasHeader)) {
            if (why)
                *why = Base + ".KV5: cannot be read";
            return false;
        }
    }
    UpdateSensorFlags(Base);
    return true;
}

namespace {

// One record with its companions, as the interpolation sees it.
struct Point {
    TMeasRecord rec{};
    double ox = 0.0;
    double opt1 = 0.0, opt2 = 0.0;
    double lat = 0.0, lon = 0.0;
};

} // namespace

TEraseResult EraseValues(const std::string& Base, int32_t FirstNo, int32_t LastNo, const TEraseChoice& Choice,
                         std::string* why)
{
    TSetBytes set;
    if (!set.Read(Base, why))
        return TEraseResult::Failed;
    const int32_t count = set.RecordCount();
    const int32_t first = set.FindRecord(FirstNo);
    const int32_t last = set.FindRecord(LastNo);
    // FindRecord positions are 1-based, and a result below 1 means the number was not found.
    if (first < 1 || last < 1 || last < first)
        return TEraseResult::InvalidRange;

    const bool hasOx = set.Has(TSetBytes::OxFile);
    const bool hasOpt = set.Has(TSetBytes::OptFile);
    const bool hasPos = set.Has(TSetBytes::PosFile);
    auto point = [&](int32_t pos) {
        Point p;
        p.rec = set.Record(pos);
        p.ox = set.Ox(pos);
        const TMeasObjPair pair = set.OptPair(pos);
        p.opt1 = pair.Opt1;
        p.opt2 = pair.Opt2;
        const TPosRecord g = set.Position(pos);
        p.lat = g.Lat;
        p.lon = g.Lon;
        return p;
    };

    Point before;
    // A first record with a nonzero Interval gets no record before it. In that case before.rec
    // stays zero with MeasNo 0, and only the optical values and position are taken from the first
    // record itself.
    if (set.Record(first).Interval != 0) {
        const Point own = point(first);
        before.opt1 = own.opt1;
        before.opt2 = own.opt2;
        before.lat = own.lat;
        before.lon = own.lon;
    } else {
        before = point(first - 1);
    }
    // The record after counts only if it exists and its Interval is 0.
    const bool afterExists = last < count && set.Record(last + 1).Interval == 0;
    const Point after = afterExists ? point(last + 1) : before;
    // Neither a record before nor one after the stretch: nothing to draw a
    // line between, so the erased values become the missing marker.
    const bool noNeighbour = before.rec.MeasNo == 0 && !afterExists;
    // With no usable record before, the line starts at the record after, so the erased values come
    // out flat at its values. When there is also no record after, that record was already set to
    // before.
    if (before.rec.MeasNo == 0) {
        before.rec = after.rec;
        before.ox = after.ox;
    }
    before.lat = ClampCoordinate(before.lat);
    before.lon = ClampCoordinate(before.lon);
    Point to = after;
    to.lat = ClampCoordinate(to.lat);
    to.lon = ClampCoordinate(to.lon);
    // After clamping, -999 marks a missing coordinate; if either end lacks one, that coordinate
    // stays at before's value.
    const bool posBoth = before.lat >= -900 && to.lat >= -900;
    const bool lonBoth = before.lon >= -900 && to.lon >= -900;

    const int32_t n = last - first + 1;
    TComputingScope progress("Erasing measurements");
    for (int32_t k = 1; k <= n; ++k) {
        // Progress is polled every 2000 records, and a true result from Step ends the loop with
        // nothing written.
        if ((k - 1) % 2000 == 0 && progress.Step(k - 1, n))
            break;
        const int32_t pos = first + k - 1;
        // f runs from 1/(n+1) to n/(n+1), so the neighbours' own values are never reached. For
        // example, erasing 3 records between Temp 10 and 14 gives 11, 12 and 13.
        const double f = double(k) / double(n + 1);
        auto line = [&](double a, double b) { return noNeighbour ? MissingValue : a + (b - a) * f; };
        TMeasRecord r = set.Record(pos);
        if (Choice.Sal) {
            r.Sal = line(before.rec.Sal, to.rec.Sal);
            r.Cond = line(before.rec.Cond, to.rec.Cond);
        }
        if (Choice.Temp)
            r.Temp = line(before.rec.Temp, to.rec.Temp);
        if (Choice.Press)
            r.Press = line(before.rec.Press, to.rec.Press);
        if (Choice.SoundVel)
            r.SoundVel = line(before.rec.SoundVel, to.rec.SoundVel);
        set.SetRecord(pos, r);
        if (Choice.Ox && hasOx)
            set.SetOx(pos, line(before.ox, to.ox));
        if ((Choice.Opt1 || Choice.Opt2) && hasOpt) {
            TMeasObjPair pair = set.OptPair(pos);
            if (Choice.Opt1)
                pair.Opt1 = static_cast<float>(line(before.opt1, to.opt1));
            if (Choice.Opt2)
                pair.Opt2 = static_cast<float>(line(before.opt2, to.opt2));
            set.SetOptPair(pos, pair);
        }
        if (Choice.Pos && hasPos) {
            TPosRecord g;
            if (noNeighbour) {
                g.Lat = g.Lon = MissingPosition;
            } else {
                g.Lat = before.lat + (posBoth ? (to.lat - before.lat) * f : 0.0);
                g.Lon = before.lon + (lonBoth ? (to.lon - before.lon) * f : 0.0);
            }
            set.SetPosition(pos, g);
        }
    }
    // A cancel returns before Write, so the files on disk are left unchanged.
    if (progress.Cancelled())
        return TEraseResult::Cancelled;
    if (!set.Write(why))
        return TEraseResult::Failed;
    return TEraseResult::Done;
}

} // namespace kvdata
