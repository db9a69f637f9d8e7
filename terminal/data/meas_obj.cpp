/*
 * Keeps two optional channels per measurement in two parallel arrays. Raw holds the values as the
 * .OP2 stores them, and Comp holds the pressure-compensated values of RINKO channels. GetOpt1 and
 * GetOpt2 run Compensate over the whole store whenever Compensated is false, so every write to Raw
 * clears that flag. Compensate walks the measurement records and the 1-based series table together
 * to find each record's pressure and the air pressure of its series. used_ marks the end of the
 * entries ever touched, so Clear refills only that prefix.
 */
#include "terminal/data/meas_obj.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "terminal/data/le_bytes.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"

namespace kvdata {

namespace {

bool inRange(int32_t i) { return i >= 0 && i < TMeasObj::Capacity; }

float& channel(TMeasObjPair& p, int ch) { return ch == 1 ? p.Opt1 : p.Opt2; }

bool isRinko(int ch) { return ch == 1 ? Opt1IsRinko : Opt2IsRinko; }

// A value as the file's single precision holds it; a value it cannot hold
// (not finite, or beyond its range) is stored as empty.
float toSingle(double v)
{
    // NaN and infinities fail isfinite. A finite double beyond float's range, such as 1e39, would
    // turn infinite when narrowed, so it also becomes OptEmpty.
    if (!std::isfinite(v) || std::fabs(v) > double(std::numeric_limits<float>::max()))
        return OptEmpty;
    return static_cast<float>(v);
}

void encodePairs(const TMeasObjPair* p, int32_t count, std::string& out)
{
    // Each pair takes 8 bytes, Opt1 then Opt2, written in little-endian order so the file layout
    // does not depend on TMeasObjPair's form in memory.
    out.resize(static_cast<std::size_t>(count) * 8);
    auto* b = reinterpret_cast<unsigned char*>(out.data());
    for (int32_t i = 0; i < count; ++i, b += 8) {
        lebytes::put<float>(b, p[i].Opt1);
        lebytes::put<float>(b + 4, p[i].Opt2);
    }
}

} // namespace

double RinkoPressureCorrection(double raw, double pressDbar, double airPressMmHg)
{
    // Example: raw 100 at 1000 dbar and 760 mmHg gives 100 x (1 + 0.0042 x (10 + 0.1013)) ≈
    // 104.24.
    return raw * (1.0 + 0.0042 * (pressDbar / 100.0 + airPressMmHg / 7500.616));
}

// used_ starts at Capacity, so this Clear fills every entry of both arrays with OptEmpty; later
// Clears cover only the touched prefix.
TMeasObj::TMeasObj() : Raw(Capacity), Comp(Capacity)
{
    Clear();
}

int32_t TMeasObj::LoadFromFile(const std::string& FileName)
{
    Compensated = false;
    FileReader file(FileName);
    if (!file.ok())
        return 0;
    // At most the capacity is read, however long the file.
    std::vector<unsigned char> bytes(std::min<uint64_t>(file.size(), uint64_t(Capacity) * 8));
    // The division by 8 drops a trailing partial pair, and a short read yields fewer pairs.
    const int32_t n = static_cast<int32_t>(file.readAt(0, bytes.data(), bytes.size()) / 8);
    touch(n);
    const unsigned char* b = bytes.data();
    for (int32_t i = 0; i < n; ++i, b += 8) {
        Raw[i].Opt1 = lebytes::get<float>(b);
        Raw[i].Opt2 = lebytes::get<float>(b + 4);
    }
    return n;
}

bool TMeasObj::WriteRange(SafeFile& out, int32_t First, int32_t Count) const
{
    // The checks are written so that First + Count is never computed and cannot overflow, yet the
    // range must still lie within 0..Capacity.
    if (Count < 0 || First < 0 || Count > Capacity || First > Capacity - Count)
        return false;
    std::string bytes;
    encodePairs(Raw.data() + First, Count, bytes);
    return out.write(bytes.data(), bytes.size());
}

bool TMeasObj::SaveRangeToFile(const std::string& FileName, int32_t First, int32_t Count)
{
    SafeFile out(FileName);
    return out.open() && WriteRange(out, First, Count) && out.finish() && out.commit();
}

bool TMeasObj::SaveToFile(const std::string& FileName)
{
    // The write covers at most Capacity pairs. A MeasCount above Capacity still makes the result
    // false, after those pairs are written.
    return SaveRangeToFile(FileName, 0, std::clamp<int32_t>(MeasCount, 0, Capacity))
           && MeasCount <= Capacity;
}

void TMeasObj::Clear()
{
    // Only the entries ever written need emptying.
    std::fill(Raw.begin(), Raw.begin() + used_, TMeasObjPair{OptEmpty, OptEmpty});
    std::fill(Comp.begin(), Comp.begin() + used_, TMeasObjPair{OptEmpty, OptEmpty});
    used_ = 0;
    Compensated = false;
}

bool TMeasObj::Compensate()
{
    // RefTable is 1-based, and series only moves forward. Each record gets its own series' air
    // pressure only when the records come in ascending measurement numbers. Without a series
    // table, 760 mmHg is used.
    int32_t series = 1;
    double airPress = RefCount > 0 ? RefTable[1].AirPress : 760.0;
    const int32_t n = std::clamp<int32_t>(MeasCount, 0, Capacity);
    touch(n);
    for (int32_t j = 0; j < n; ++j) {
        // The loop stops at the first unallocated record block. Comp entries beyond that block
        // keep their earlier values, and Compensated still becomes true.
        if (!RecBlocks[j / MeasBlockSize])
            break;
        const TMeasRecord& rec = MeasRec(j);
        const int32_t measNo = rec.MeasNo;
        while (series < RefCount && RefTable[series + 1].MeasNo <= measNo) {
            ++series;
            airPress = RefTable[series].AirPress;
        }
        const double press = rec.Press;
        for (int ch = 1; ch <= 2; ++ch) {
            if (!isRinko(ch))
                continue;
            const float raw = channel(Raw[j], ch);
            // An empty value stays empty.
            channel(Comp[j], ch) = raw <= OptEmpty
                                       ? raw
                                       : toSingle(RinkoPressureCorrection(raw, press, airPress));
        }
    }
    Compensated = true;
    return true;
}

double TMeasObj::get(int ch, int32_t Index)
{
    if (!inRange(Index))
        return -999.0;
    if (isRinko(ch)) {
        if (!Compensated)
            Compensate();
        return channel(Comp[Index], ch);
    }
    return channel(Raw[Index], ch);
}

void TMeasObj::add(int ch, int32_t Index, double Offset)
{
    if (!inRange(Index))
        return;
    touch(Index + 1);
    float& raw = channel(Raw[Index], ch);
    if (!isRinko(ch)) {
        raw = toSingle(raw + Offset);
        Compensated = false;
        return;
    }
    if (!Compensated)
        Compensate();
    float& comp = channel(Comp[Index], ch);
    // ratio is comp over raw for this one entry, so the new raw value comes from a division rather
    // than an inverted correction. Example: raw 100, comp 104.24 and offset 2 give comp 106.24 and
    // raw ≈ 101.92. With raw 0 no ratio can be formed, so raw takes the offset and the whole store
    // is recompensated.
    const double ratio = raw == 0.0f ? 0.0 : double(comp) / double(raw);
    if (ratio != 0.0) {
        // The offset applies to the shown (compensated) value; the stored one follows.
        comp = toSingle(comp + Offset);
        raw = toSingle(comp / ratio);
    } else {
        raw = toSingle(raw + Offset);
        Compensate();
    }
}

double TMeasObj::GetOpt1(int32_t Index) { return get(1, Index); }
double TMeasObj::GetOpt2(int32_t Index) { return get(2, Index); }
void TMeasObj::AddOpt1(int32_t Index, double Offset) { add(1, Index, Offset); }
void TMeasObj::AddOpt2(int32_t Index, double Offset) { add(2, Index, Offset); }

void TMeasObj::SetOpt1(int32_t Index, double Value)
{
    if (inRange(Index)) {
        Raw[Index].Opt1 = toSingle(Value);
        touch(Index + 1);
    }
    Compensated = false;
}

void TMeasObj::SetOpt2(int32_t Index, double Value)
{
    if (inRange(Index)) {
        Raw[Index].Opt2 = toSingle(Value);
        touch(Index + 1);
    }
    Compensated = false;
}

TMeasObjPair TMeasObj::GetRawPair(int32_t Index) const
{
    return inRange(Index) ? Raw[Index] : TMeasObjPair{OptEmpty, OptEmpty};
}

void TMeasObj::SetRawPair(int32_t Index, const TMeasObjPair& Pair)
{
    if (inRange(Index)) {
        Raw[Index] = Pair;
        touch(Index + 1);
    }
    Compensated = false;
}

TMeasObj& OptStore()
{
    // The function-local static is initialised once and never deleted. That first call assigns
    // OnFreeMeasStore, replacing any function stored there, so FreeMeasStore clears this store
    // only after OptStore has been called once.
    static TMeasObj* store = [] {
        auto* s = new TMeasObj;
        OnFreeMeasStore = [s] { s->Clear(); };
        return s;
    }();
    return *store;
}

} // namespace kvdata
