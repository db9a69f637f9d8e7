/*
 * Holds the repairs applied to the global measurement store at the end of a download. FillGaps
 * rebuilds the store so that measurement numbers run without gaps, and RepairRecords fills missing
 * values in place. Both read a record together with its oxygen value and optional pair through
 * takeItem, so the three stores stay in step. MaskErrors runs FillGaps first, so interpolation
 * sees consecutive numbers, with filler records standing in for the gaps. Each recovered value
 * adds a line to the shared ErrList, which the caller later shows.
 */
#include "terminal/comm/download_repair.h"

#include <vector>

#include "platform/inifile.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_obj.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/set_ini.h"

using namespace kvdata;

namespace kvcomm {

TErrList ErrList;

// False on an empty list.
bool TErrList::LastBeginsWith(const std::string& Prefix) const
{
    return !Lines.empty() && Lines.back().rfind(Prefix, 0) == 0;
}

std::string RecoveringLine(const std::string& Quantity, int32_t MeasNo)
{
    return "Recovering " + Quantity + " in measurement nr. " + std::to_string(MeasNo);
}

namespace {

// One measurement with everything that travels with it.
struct Item {
    TMeasRecord rec{};
    // Items default to a missing oxygen value and an empty optional pair, which is what a record
    // without oxygen or optional data carries through the repairs.
    float ox = float(MissingValue);
    TMeasObjPair pair{OptEmpty, OptEmpty};
};

Item takeItem(int32_t i)
{
    Item it;
    it.rec = MeasRec(i);
    // Oxygen is read only when that record's oxygen block exists; otherwise the missing default
    // stays.
    if (HasOxygen && OxBlocks[i / MeasBlockSize])
        it.ox = OxRec(i).OxSat;
    if (HasOptional)
        it.pair = OptStore().GetRawPair(i);
    return it;
}

} // namespace

void FillGaps()
{
    const int32_t n = std::min(MeasCount, MaxMeasCount);
    if (n <= 0)
        return;
    // Every record is copied out first; a record in an unallocated block becomes an empty record
    // rather than being skipped.
    std::vector<Item> in;
    in.reserve(std::size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        if (!RecBlocks[i / MeasBlockSize]) {
            Item empty;
            empty.rec = EmptyMeasRecord();
            in.push_back(empty);
        } else {
            in.push_back(takeItem(i));
        }
    }

    // The renumbered copy, built before the store is touched.
    std::vector<Item> out;
    out.reserve(in.size());
    // The numbering starts at record 0's number. Record 0 always exists here because n > 0.
    const int32_t first = in[0].rec.MeasNo;
    std::size_t next = 0;
    // Example: numbers 5, 6, 9, 8 become 5, 6, then fillers 7 and 8, then 9 taken, and finally 8
    // renumbered to 10. The loop also stops once MaxMeasCount records are built.
    while (next < in.size() && out.size() < std::size_t(MaxMeasCount)) {
        const int32_t expected = first + int32_t(out.size());
        Item& read = in[next];
        // A number that is too low (a duplicate or a step backwards) is renumbered and kept, never
        // dropped.
        if (read.rec.MeasNo < expected)
            read.rec.MeasNo = expected;
        Item o;
        if (read.rec.MeasNo == expected) {
            o = read;
            ++next;
        } else {
            // A missing number: a filler with the previous record's time.
            o.rec = EmptyMeasRecord();
            if (!out.empty()) {
                const TMeasRecord& p = out.back().rec;
                o.rec.Year = p.Year;
                o.rec.Month = p.Month;
                o.rec.Day = p.Day;
                o.rec.Hour = p.Hour;
                o.rec.Min = p.Min;
                o.rec.Sec = p.Sec;
                o.ox = out.back().ox;
                o.pair = out.back().pair;
            }
            // Interval 0 marks the filler as continuing its series, which lets RepairRecords
            // interpolate across it.
            o.rec.Interval = 0;
            o.rec.MeasNo = expected;
        }
        out.push_back(o);
    }

    // Only now is the store replaced.
    const bool ox = HasOxygen, opt = HasOptional;
    // The old store is freed only after the complete copy exists.
    FreeMeasStore();
    for (std::size_t k = 0; k < out.size(); ++k) {
        const int32_t i = int32_t(k);
        EnsureMeasBlock(i, ox, false);
        MeasRec(i) = out[k].rec;
        if (ox)
            OxRec(i).OxSat = out[k].ox;
        if (opt)
            OptStore().SetRawPair(i, out[k].pair);
    }
    // Fillers can make the count larger than before, up to MaxMeasCount.
    MeasCount = int32_t(out.size());
}

namespace {

// A value below -100 counts as missing; for example, -5 is a good temperature.
bool missing(double v) { return v < -100.0; }

// One quantity of the record walk: how to read and write it in a record
// and its companions.
struct Quantity {
    const char* name;
    // repaired decides whether the quantity is walked at all; listed decides whether its
    // recoveries go to the error list.
    bool repaired;
    bool listed;
    double (*get)(const Item&);
    void (*set)(Item&, double);
};

double getSal(const Item& it) { return it.rec.Sal; }
double getCond(const Item& it) { return it.rec.Cond; }
double getTemp(const Item& it) { return it.rec.Temp; }
double getPress(const Item& it) { return it.rec.Press; }
double getOx(const Item& it) { return it.ox; }
double getOpt1(const Item& it) { return it.pair.Opt1; }
double getOpt2(const Item& it) { return it.pair.Opt2; }
void setSal(Item& it, double v) { it.rec.Sal = v; }
void setCond(Item& it, double v) { it.rec.Cond = v; }
void setTemp(Item& it, double v) { it.rec.Temp = v; }
void setPress(Item& it, double v) { it.rec.Press = v; }
void setOx(Item& it, double v) { it.ox = float(v); }
void setOpt1(Item& it, double v) { it.pair.Opt1 = float(v); }
void setOpt2(Item& it, double v) { it.pair.Opt2 = float(v); }

} // namespace

void RepairRecords()
{
    const int32_t n = std::min(MeasCount, MaxMeasCount);
    if (n <= 0)
        return;
    const bool opt1 = HasOP || HasOpt1;
    const bool opt2 = HasOpt2;
    enum Kind { Plain, Optional1, Optional2 };
    struct Entry {
        Quantity q;
        Kind kind;
        int32_t firstGood = -1;  // first record with a good value (-1: none)
        double firstValue = 0;
    };
    Entry entries[] = {
        {{"salinity", true, HasSal, getSal, setSal}, Plain},
        {{"conductivity", true, HasCond, getCond, setCond}, Plain},
        {{"temperature", true, true, getTemp, setTemp}, Plain},
        {{"depth", true, true, getPress, setPress}, Plain},
        {{"oxygen", HasOxygen, true, getOx, setOx}, Plain},
        {{"optional1", opt1, true, getOpt1, setOpt1}, Optional1},
        {{"optional2", opt2, true, getOpt2, setOpt2}, Optional2},
    };

    auto load = [&](int32_t i) {
        if (!RecBlocks[i / MeasBlockSize]) {
            Item it;
            it.rec = EmptyMeasRecord();
            return it;
        }
        return takeItem(i);
    };
    // The value the missing test looks at: optional channels as the readers
    // see them (compensated where that applies).
    auto tested = [&](const Entry& e, const Item& it, int32_t i) {
        if (e.kind == Optional1)
            return OptStore().GetOpt1(i);
        if (e.kind == Optional2)
            return OptStore().GetOpt2(i);
        return e.q.get(it);
    };

    // Where each quantity first holds a good value: a leading gap takes it.
    for (Entry& e : entries) {
        // The first pass records each quantity's first good value, which is used to fill a leading
        // gap.
        if (!e.q.repaired)
            continue;
        for (int32_t i = 0; i < n; ++i) {
            const Item it = load(i);
            if (!missing(tested(e, it, i))) {
                e.firstGood = i;
                e.firstValue = e.q.get(it);
                break;
            }
        }
    }

    Item prev;  // before record 0: a record of zeros, which holds no good value
    prev.rec = TMeasRecord{};
    prev.ox = 0;
    prev.pair = {0, 0};
    bool prevReal = false;
    // next is meant to hold record i+1. With a single record it is record 0 itself.
    Item next = load(n > 1 ? 1 : 0);

    for (int32_t i = 0; i < n; ++i) {
        EnsureMeasBlock(i, HasOxygen, false);
        Item cur = load(i);
        for (const Entry& e : entries) {
            if (!e.q.repaired || !missing(tested(e, cur, i)))
                continue;
            const double pv = e.q.get(prev);
            double v = 0;
            if (!prevReal || missing(pv)) {
                // No good value before: the first one after, if there is any.
                if (e.firstGood <= i)
                    continue;
                v = e.firstValue;
            } else {
                const double nv = e.q.get(next);
                // Example: prev is number 10 with 4.0 and next is number 12 with 5.0, so dn = 2
                // and v = 0.5 + 4.0 = 4.5. If next starts a new series (interval not 0) or is
                // missing itself, prev's value repeats.
                const double dn = double(next.rec.MeasNo) - double(prev.rec.MeasNo);
                if (!missing(nv) && next.rec.Interval == 0 && dn != 0.0)
                    v = (nv - pv) / dn + pv;
                else
                    v = pv;
            }
            e.q.set(cur, v);
            // Optional values are written to the optional store here because the write-back below
            // stores only the record and its oxygen value.
            if (e.kind == Optional1)
                OptStore().SetOpt1(i, v);
            else if (e.kind == Optional2)
                OptStore().SetOpt2(i, v);
            if (e.q.listed)
                ErrList.Add(RecoveringLine(e.q.name, cur.rec.MeasNo));
        }
        // Computed after the loop has repaired pressure, temperature and salinity, and listed only
        // when the result is a good value.
        if (HasSoundVel && missing(cur.rec.SoundVel)) {
            cur.rec.SoundVel = DerivedSoundVelocity(cur.rec.Press, cur.rec.Temp, cur.rec.Sal);
            if (!missing(cur.rec.SoundVel))
                ErrList.Add(RecoveringLine("sound velocity", cur.rec.MeasNo));
        }

        MeasRec(i) = cur.rec;
        if (HasOxygen)
            OxRec(i).OxSat = cur.ox;
        // prev becomes the repaired record, so a run of missing values continues from the values
        // just filled in.
        prev = cur;
        prevReal = true;
        if (i + 2 < n)
            next = load(i + 2);
    }
}

void MaskErrors()
{
    FillGaps();
    RepairRecords();
}

std::string FirstChars(const std::string& Text, std::size_t n)
{
    std::size_t i = 0, count = 0;
    while (i < Text.size() && count < n) {
        const unsigned char c = static_cast<unsigned char>(Text[i]);
        // The character length comes from the UTF-8 lead byte. A continuation or invalid byte
        // counts as one character. Example: "Über" with n = 2 keeps the 3 bytes of "Üb".
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        i = std::min(Text.size(), i + len);
        ++count;
    }
    return Text.substr(0, i);
}

bool WriteOptionalChannelNames(const TOptChannelNames& Channel1, const TOptChannelNames& Channel2,
                               std::string* why)
{
    bool ok = true;
    // When no key is to be stored the file is neither opened nor written, but the sensor flags are
    // still recomputed.
    if (((Channel1.Store | Channel2.Store) & OptKeysAll) != 0) {
        // An existing file whose name differs only in case is reused instead of creating a second
        // one.
        const std::string existing = FindFileCaseless(MeasFileBase + ".INI");
        platform::IniFile ini(existing.empty() ? MeasFileBase + ".INI" : existing);
        auto put = [&](TParamDescriptor& d, const TOptChannelNames& c, const char* section) {
            if (c.Store & OptKeyHeading) {
                d.Name = FirstChars(c.Heading, 20);
                ini.WriteString(section, IniHeading, d.Name);
            }
            if (c.Store & OptKeyShortHeading) {
                d.ShortName = FirstChars(c.ShortHeading, 20);
                ini.WriteString(section, IniShortHeading, d.ShortName);
            }
            if (c.Store & OptKeyUnit) {
                d.UnitText = FirstChars(c.Unit, 12);
                ini.WriteString(section, IniUnit, d.UnitText);
            }
            if (c.Store & OptKeyIsOx)
                ini.WriteBool(section, IniIsOx, c.IsOx);
        };
        put(Opt1Custom, Channel1, IniChannel1);
        put(Opt2Custom, Channel2, IniChannel2);
        // ok is false only when writing fails; the descriptors have already taken their names by
        // then.
        ok = ini.UpdateFile();
        if (!ok && why)
            *why = ini.LastError();
    }
    UpdateSensorFlags(MeasFileBase);
    return ok;
}

} // namespace kvcomm
