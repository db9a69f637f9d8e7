#pragma once
// The optional-channel store: two single-precision values per measurement
// (channel 1 and channel 2), indexed like the store records, kept in the set's
// .OP2 file as a plain sequence of 8-byte pairs. -999.0 is the empty value.
//
// Values of an OS oxygen channel of RINKO type are pressure-compensated on
// demand: GetOpt1 / GetOpt2 answer the compensated value for such a channel
// and the stored value otherwise, and are the way every reader gets optional
// values.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace kvdata {

#pragma pack(push, 1)
struct TMeasObjPair {
    float Opt1;
    float Opt2;
};
#pragma pack(pop)
static_assert(sizeof(TMeasObjPair) == 8);

constexpr float OptEmpty = -999.0f;

// RINKO pressure compensation: raw x (1 + 0.0042 x (P / 100 + Pair / 7500.616)),
// P the record's pressure in dbar, Pair the series air pressure in mmHg (both
// terms in MPa).
double RinkoPressureCorrection(double raw, double pressDbar, double airPressMmHg);

class SafeFile;

class TMeasObj {
public:
    static constexpr int32_t Capacity = 100000;  // the store's capacity

    TMeasObj();  // every value empty (-999.0), Compensated false

    // Reads up to Capacity pairs from the file into Raw from index 0; the
    // number read, 0 on any error (a missing file included). Entries beyond
    // those read keep their values. Clears Compensated.
    int32_t LoadFromFile(const std::string& FileName);
    // Writes Raw[0 .. MeasCount-1]; true when all were written.
    bool SaveToFile(const std::string& FileName);
    // Writes Count pairs from Raw[First]; true when all were written.
    bool SaveRangeToFile(const std::string& FileName, int32_t First, int32_t Count);
    // Appends the encoded pairs First .. First+Count-1 to an open file of a
    // set being written; false when the range is outside the capacity.
    bool WriteRange(SafeFile& out, int32_t First, int32_t Count) const;

    // Every value empty; Compensated false.
    void Clear();
    // Recomputes the compensated values of the RINKO channels for the records
    // of the store, each with the air pressure of its series. Always true.
    bool Compensate();

    double GetOpt1(int32_t Index);
    void SetOpt1(int32_t Index, double Value);
    void AddOpt1(int32_t Index, double Offset);
    double GetOpt2(int32_t Index);
    void SetOpt2(int32_t Index, double Value);
    void AddOpt2(int32_t Index, double Offset);

    // The stored pair; (-999.0, -999.0) outside the capacity.
    TMeasObjPair GetRawPair(int32_t Index) const;
    void SetRawPair(int32_t Index, const TMeasObjPair& Pair);

    bool Compensated = false;  // the compensated values match Raw, the records and the series table

private:
    double get(int channel, int32_t Index);
    void add(int channel, int32_t Index, double Offset);
    void touch(int32_t end) { used_ = std::max(used_, end); }
    std::vector<TMeasObjPair> Raw;
    std::vector<TMeasObjPair> Comp;
    int32_t used_ = Capacity;  // entries at and beyond this are empty in both arrays
};

// The program's one optional-channel store. It clears itself whenever the
// measurement store is freed.
TMeasObj& OptStore();

} // namespace kvdata
