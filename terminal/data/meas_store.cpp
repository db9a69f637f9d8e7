/*
 * Defines the store of the open set and the helpers that allocate, fill and free its blocked
 * tables. Records enter through EnsureMeasBlock and AppendMeasRecord. StoredRecordCount reports
 * how many records can be read without touching an unallocated block. FreeMeasStore runs the
 * OnFreeMeasStore hook before releasing every block.
 */
#include "terminal/data/meas_store.h"

#include <algorithm>
#include <cstring>

namespace kvdata {

TMeasStoreState MeasStore = {.MeasHeader = NewMeasFileHeader()};
std::function<void()> OnFreeMeasStore;

const char* const ProbeModelNames[ProbeModelCount] = {"KV504", "PT611", "PT612",
                                                      "PT613", "PT614", "KV508"};
const char* const ProbeModelNumbers[ProbeModelCount] = {"504", "611", "612",
                                                        "613", "614", "508"};

TMeasRecord EmptyMeasRecord()
{
    TMeasRecord r;
    // The memset zeroes every byte, the date and time fields included, before the five measured
    // values are set to -999.
    std::memset(&r, 0, sizeof r);
    r.Sal = r.Cond = r.Temp = r.Press = r.SoundVel = MissingValue;
    return r;
}

TMeasFileHeader NewMeasFileHeader()
{
    TMeasFileHeader h;
    std::memset(&h, 0, sizeof h);
    h.FileType = CurrentFileType;
    return h;
}

int32_t StoredMeasCount()
{
    return StoredRecordCount(MeasCount);
}

int32_t StoredRecordCount(int32_t count)
{
    const int32_t n = std::clamp<int32_t>(count, 0, MaxMeasCount);
    // The count stops at the first missing block. With count 5000 and blocks 0 and 1 allocated but
    // not block 2, the result is 4000.
    for (int32_t b = 0; b * MeasBlockSize < n; ++b)
        if (!RecBlocks[b])
            return b * MeasBlockSize;
    return n;
}

bool EnsureMeasBlock(int i, bool withOx, bool withPos)
{
    if (i < 0 || i >= MaxMeasCount)
        return false;
    const int b = i / MeasBlockSize;
    // Each block is filled with the missing markers, so a value never written
    // can never reach a file as garbage.
    if (!RecBlocks[b]) {
        // If new throws std::bad_alloc, RecBlocks[b] has not yet been assigned, so the table never
        // points at an unfilled block.
        auto* blk = new TMeasRecord[MeasBlockSize];
        std::fill_n(blk, MeasBlockSize, EmptyMeasRecord());
        RecBlocks[b] = blk;
    }
    if (withOx && !OxBlocks[b]) {
        auto* blk = new TOxRecord[MeasBlockSize];
        std::fill_n(blk, MeasBlockSize, TOxRecord{float(MissingValue)});
        OxBlocks[b] = blk;
    }
    if (withPos && !PosBlocks[b]) {
        auto* blk = new TPosRecord[MeasBlockSize];
        std::fill_n(blk, MeasBlockSize, TPosRecord{MissingPosition, MissingPosition});
        PosBlocks[b] = blk;
    }
    return true;
}

bool AppendMeasRecord(const TMeasRecord& rec, const TOxRecord* ox, const TPosRecord* pos)
{
    if (MeasCount < 0 || MeasCount >= MaxMeasCount)
        return false;
    // The range check above keeps the index valid, so the result is not needed. Oxygen and
    // position blocks are allocated only when a value for them is given.
    EnsureMeasBlock(MeasCount, ox != nullptr, pos != nullptr);
    MeasRec(MeasCount) = rec;
    if (ox)
        OxRec(MeasCount) = *ox;
    if (pos)
        PosRec(MeasCount) = *pos;
    ++MeasCount;
    return true;
}

void FreeMeasStore()
{
    // The hook runs before any block is freed. delete[] on a null block does nothing, so partly
    // filled tables are freed the same way.
    if (OnFreeMeasStore)
        OnFreeMeasStore();
    for (int b = 0; b < MeasBlockCount; ++b) {
        delete[] RecBlocks[b];
        delete[] OxBlocks[b];
        delete[] PosBlocks[b];
        RecBlocks[b] = nullptr;
        OxBlocks[b] = nullptr;
        PosBlocks[b] = nullptr;
    }
}

int32_t FullYear(uint8_t yy)
{
    // Example: 79 gives 2079, and 80 gives 1980.
    return yy >= 80 ? 1900 + yy : 2000 + yy;
}

TDateTime MeasDateTime(int32_t Index)
{
    if (Index < 0 || Index >= MeasCount || !RecBlocks[Index / MeasBlockSize])
        return EncodeDate(1899, 1, 1);
    return RecDateTime(MeasRec(Index));
}

TDateTime RecDateTime(const TMeasRecord& r)
{
    // Year 80 is tested before the date is encoded, so a record without time never reaches
    // EncodeDate.
    if (r.Year == NoTimeYear)
        return 0.0;
    return EncodeDate(FullYear(r.Year), r.Month, r.Day) + EncodeTime(r.Hour, r.Min, r.Sec, 0);
}

bool HasAirPressure()
{
    return (MeasHeader.HeaderFlags & 1) != 0;
}

std::string ProbeModelName()
{
    return MeasHeader.ProbeModel < ProbeModelCount ? ProbeModelNames[MeasHeader.ProbeModel]
                                                   : "STD";
}

} // namespace kvdata
