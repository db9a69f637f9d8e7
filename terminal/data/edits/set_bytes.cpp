/*
 * Keeps each of a set's four record files in memory as one byte string, reads and writes single
 * records in place, and writes back only the files marked changed. Read must run first: it
 * finishes any interrupted commit, notes the set's print and the caseless paths found, and loads
 * each file whole. Positions follow the .KV5, whose first record is the header, so record pos sits
 * at pos times the record size there but at pos minus one in the companions, which have no header.
 * Write commits every changed file as one group, checked against the print taken at Read.
 */
#include "terminal/data/edits/set_bytes.h"

#include <cstring>
#include <limits>
#include <memory>

#include "terminal/data/meas_file.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/set_commit.h"

namespace kvdata {

namespace {

// Both tables are indexed by Kind, so their order must match the enum: main file, oxygen, optional
// channel pairs, positions.
constexpr const char* kExt[TSetBytes::KindCount] = {".KV5", ".OX2", ".OP2", ".GP2"};
constexpr std::size_t kSize[TSetBytes::KindCount] = {MeasRecordSize, sizeof(TOxRecord), sizeof(TMeasObjPair),
                                                     sizeof(TPosRecord)};

template <typename T>
bool readAt(const std::string& bytes, std::size_t off, T& v)
{
    // Out of range the value is left untouched, so the caller's preset missing marker is what
    // comes back.
    if (off + sizeof(T) > bytes.size())
        return false;
    std::memcpy(&v, bytes.data() + off, sizeof(T));
    return true;
}

template <typename T>
void writeAt(std::string& bytes, std::size_t off, const T& v)
{
    // Writing past the end pads with zero bytes. Example: a 4-byte entry at pos 5 of a 12-byte
    // .OX2 has offset 16, so the file grows to 20 bytes and bytes 12..15 are zero.
    if (off + sizeof(T) > bytes.size())
        bytes.resize(off + sizeof(T), '\0');
    std::memcpy(bytes.data() + off, &v, sizeof(T));
}

} // namespace

bool TSetBytes::Read(const std::string& Base, std::string* why)
{
    // A save cut short is finished first; the files are noted as they are
    // read, and Write writes only over those.
    if (FinishSetCommit(Base, why) == TSetRecovery::InProgress)
        return false;
    base_ = Base;
    print_ = SetPrintOf(Base);
    for (int k = 0; k < KindCount; ++k) {
        // An empty path means the file is absent; only an absent .KV5 ends the read, and absent
        // companions stay empty with Has false.
        path_[k] = FindFileCaseless(Base + kExt[k]);
        bytes_[k].clear();
        changed_[k] = false;
        if (path_[k].empty()) {
            if (k == MainFile) {
                if (why)
                    *why = Base + ".KV5" + "\rThis file cannot be found.";
                return false;
            }
            continue;
        }
        // The size cap is half the largest size_t.
        if (!ReadWholeFile(path_[k], bytes_[k], std::numeric_limits<std::size_t>::max() / 2, why))
            return false;
    }
    return true;
}

int32_t TSetBytes::RecordCount() const
{
    const std::size_t n = bytes_[MainFile].size() / MeasRecordSize;
    // The first .KV5 record is the header, so it is not counted and a partial trailing record is
    // dropped by the division. Example: 11 records' worth of bytes gives 10.
    return n == 0 ? 0 : static_cast<int32_t>(n - 1);
}

int32_t TSetBytes::FindRecord(int32_t MeasNo) const
{
    const int32_t n = RecordCount();
    // A linear scan from the first data record; with duplicate measurement numbers the first one
    // wins.
    for (int32_t pos = 1; pos <= n; ++pos)
        if (Record(pos).MeasNo == MeasNo)
            return pos;
    return -1;
}

TMeasRecord TSetBytes::Record(int32_t pos) const
{
    const std::size_t off = std::size_t(pos) * MeasRecordSize;
    // Position 0 is the header and is refused like any position past the end, giving an empty
    // record.
    if (pos < 1 || off + MeasRecordSize > bytes_[MainFile].size())
        return EmptyMeasRecord();
    return DecodeMeasRecord(reinterpret_cast<const unsigned char*>(bytes_[MainFile].data() + off));
}

void TSetBytes::SetRecord(int32_t pos, const TMeasRecord& r)
{
    // The record is encoded before the range check; an out-of-range position writes nothing and
    // leaves the file unmarked.
    unsigned char raw[MeasRecordSize];
    EncodeMeasRecord(r, raw);
    const std::size_t off = std::size_t(pos) * MeasRecordSize;
    if (pos < 1 || off + MeasRecordSize > bytes_[MainFile].size())
        return;
    std::memcpy(bytes_[MainFile].data() + off, raw, MeasRecordSize);
    changed_[MainFile] = true;
}

double TSetBytes::Ox(int32_t pos) const
{
    float v = static_cast<float>(MissingValue);
    // Companions have no header record, so pos 1 is at offset 0.
    readAt(bytes_[OxFile], std::size_t(pos - 1) * kSize[OxFile], v);
    return v;
}

void TSetBytes::SetOx(int32_t pos, double v)
{
    // Setters never create an absent companion; without one the value is dropped.
    if (!Has(OxFile) || pos < 1)
        return;
    writeAt(bytes_[OxFile], std::size_t(pos - 1) * kSize[OxFile], static_cast<float>(v));
    changed_[OxFile] = true;
}

TMeasObjPair TSetBytes::OptPair(int32_t pos) const
{
    TMeasObjPair p{static_cast<float>(MissingValue), static_cast<float>(MissingValue)};
    readAt(bytes_[OptFile], std::size_t(pos - 1) * kSize[OptFile], p);
    return p;
}

void TSetBytes::SetOptPair(int32_t pos, const TMeasObjPair& p)
{
    if (!Has(OptFile) || pos < 1)
        return;
    writeAt(bytes_[OptFile], std::size_t(pos - 1) * kSize[OptFile], p);
    changed_[OptFile] = true;
}

TPosRecord TSetBytes::Position(int32_t pos) const
{
    TPosRecord p{MissingPosition, MissingPosition};
    readAt(bytes_[PosFile], std::size_t(pos - 1) * kSize[PosFile], p);
    return p;
}

void TSetBytes::SetPosition(int32_t pos, const TPosRecord& p)
{
    if (!Has(PosFile) || pos < 1)
        return;
    writeAt(bytes_[PosFile], std::size_t(pos - 1) * kSize[PosFile], p);
    changed_[PosFile] = true;
}

bool TSetBytes::Write(std::string* why)
{
    // Every changed file in one commit, each complete before the first one
    // takes its place.
    SafeFileGroup group(base_);
    group.expect(print_);
    bool any = false;
    for (int k = 0; k < KindCount; ++k) {
        if (!changed_[k])
            continue;
        group.add(path_[k]).write(bytes_[k].data(), bytes_[k].size());
        any = true;
    }
    // With nothing marked, nothing on disk is touched.
    if (!any)
        return true;
    // On failure the marks stay set, so the held bytes are still treated as unsaved.
    if (!group.finish() || !group.commit()) {
        if (why)
            *why = group.error();
        return false;
    }
    for (bool& c : changed_)
        c = false;
    // A fresh print, so the next Write compares against the files just written rather than those
    // Read found.
    print_ = SetPrintOf(base_);
    return true;
}

} // namespace kvdata
