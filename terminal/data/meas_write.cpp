// Writing the whole measurement set, with the derived primary values it recomputes.
#include "terminal/data/meas_write.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <vector>

#include "platform/prompt.h"
#include "platform/trace.h"
#include "terminal/data/globals.h"
#include "terminal/data/le_bytes.h"
#include "terminal/data/meas_obj.h"
#include "terminal/data/meas_record.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"

namespace kvdata {

namespace {

std::string g_lastError;
bool g_committed = false;
std::string g_iniError;   // why the last new-name write copied no .INI
std::string g_iniSource;  // the .INI it copied or tried to

bool missing(double v) { return v < MissingLimit || !std::isfinite(v); }

double orMissing(double v) { return std::isfinite(v) ? v : MissingValue; }

bool writeFailed(const std::string& why)
{
    g_lastError = why;
    platform::trace("measurement set " + MeasFileBase + " not written: " + why);
    return false;
}

// Encodes store records [first, first+count) into buf.
void encodeRecords(int32_t first, int32_t count, std::vector<unsigned char>& buf)
{
    buf.resize(std::size_t(count) * MeasRecordSize);
    const TMeasRecord empty = EmptyMeasRecord();
    const TMeasRecord* block = RecBlocks[first / MeasBlockSize];
    for (int32_t k = 0; k < count; ++k) {
        const int32_t i = first + k;
        EncodeMeasRecord(block ? block[i % MeasBlockSize] : empty, buf.data() + std::size_t(k) * MeasRecordSize);
    }
}

} // namespace

// ---- derived values -------------------------------------------------------

double DerivedSalinity(double p, double C, double T)
{
    if (missing(p) || missing(C) || missing(T))
        return MissingValue;
    return orMissing(Salinity(p, C, T));
}

double DerivedConductivity(double p, double S, double T)
{
    if (missing(p) || missing(S) || missing(T))
        return MissingValue;
    return orMissing(Conductivity(p, S, T));
}

double DerivedSoundVelocity(double p, double T, double S)
{
    if (missing(p) || missing(S) || missing(T))
        return MissingValue;
    return orMissing(SoundVelocity(p, T, S));
}

void DeriveOtherPrimary()
{
    if (HasSal == HasCond)
        return;
    const int32_t n = StoredMeasCount();
    for (int32_t i = 0; i < n; ++i) {
        TMeasRecord& r = MeasRec(i);
        if (HasSal)
            r.Cond = DerivedConductivity(r.Press, r.Sal, r.Temp);
        else
            r.Sal = DerivedSalinity(r.Press, r.Cond, r.Temp);
    }
}

// ---- writing --------------------------------------------------------------

const std::string& MeasFileError() { return g_lastError; }
bool MeasFileWriteCommitted() { return g_committed; }
const std::string& IniCopyError() { return g_iniError; }

void ReportMeasFileError()
{
    if (!BatchMode)
        platform::showError("Could not write " + MeasFileBase + ".KV5" + "\r" + g_lastError);
}

void ReportIniCopyError()
{
    if (g_iniError.empty() || BatchMode)
        return;
    platform::warn("Could not copy " + g_iniSource + " to " + MeasFileBase + ".INI" + "\r" + g_iniError + "\r"
                   + "The channel headings and units were not copied.");
}

namespace {

// One file of the set being written.
struct SetPart {
    std::string ext;
    std::unique_ptr<SafeFile> file;
    std::string bytes;   // written as they are (series table, .INI copy)
    bool alone = false;  // may fail without failing the set (the .INI copy)
    bool dropped = false;
};

// A folder has the file's name: nothing can take its place.
bool folderInTheWay(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The companions a set may have besides its .KV5.
const char* const CompanionExts[] = {".OX2", ".OP2", ".GP2", ".RF2", ".INI"};

// Writes the store as the set MeasFileBase: the .KV5, the .OX2, .OP2 and .GP2
// as asked, then `extra` (their bytes as they are). With newName, a companion
// of an existing set of that name that is not written moves to its backup name.
bool writeSet(bool MainOnly, bool Recompute, bool withPos, std::vector<SetPart> extra, bool newName)
{
    g_lastError.clear();
    g_committed = false;
    if (Recompute && !(HasSal && HasCond))
        DeriveOtherPrimary();  // a set with neither keeps its missing markers

    const int32_t n = std::clamp<int32_t>(MeasCount, 0, MaxMeasCount);
    MeasHeader.FileType = CurrentFileType;
    if (MeasHeader.OrigFileType == 0)
        MeasHeader.OrigFileType = CurrentFileType;

    std::vector<SetPart> parts;
    auto add = [&parts](const char* ext) {
        SetPart p;
        p.ext = ext;
        parts.push_back(std::move(p));
    };
    add(".KV5");
    if (!MainOnly && HasOxygen)
        add(".OX2");
    if (!MainOnly && HasOptional)
        add(".OP2");
    if (!MainOnly && withPos)
        add(".GP2");
    for (SetPart& p : extra)
        parts.push_back(std::move(p));

    // A part that may fail alone is dropped with its reason; any other
    // failure fails the set.
    auto failed = [](SetPart& p, const std::string& why) {
        if (!p.alone)
            return writeFailed(why);
        g_iniError = why;
        p.dropped = true;
        p.file.reset();  // its temporary file goes
        return true;
    };
    for (SetPart& p : parts) {
        const std::string target = MeasFileBase + p.ext;
        if (folderInTheWay(target)) {
            if (!failed(p, "cannot write " + target + ": a folder has that name"))
                return false;
            continue;
        }
        p.file = std::make_unique<SafeFile>(target);
        if (!p.file->open() && !failed(p, p.file->error()))
            return false;
    }

    auto fileOf = [&parts](const char* ext) -> SafeFile* {
        for (SetPart& p : parts)
            if (p.ext == ext && !p.dropped)
                return p.file.get();
        return nullptr;
    };
    SafeFile& kv5 = *parts[0].file;
    unsigned char head[MeasRecordSize];
    EncodeMeasHeader(MeasHeader, head);
    kv5.write(head, sizeof head);

    SafeFile* ox = fileOf(".OX2");
    SafeFile* op = fileOf(".OP2");
    SafeFile* gp = fileOf(".GP2");
    std::vector<unsigned char> buf;
    std::vector<unsigned char> cbuf;
    for (int32_t first = 0; first < n; first += MeasBlockSize) {
        const int32_t count = std::min<int32_t>(MeasBlockSize, n - first);
        const int b = first / MeasBlockSize;
        encodeRecords(first, count, buf);
        kv5.write(buf.data(), buf.size());
        if (ox) {
            cbuf.resize(std::size_t(count) * 4);
            for (int32_t k = 0; k < count; ++k)
                lebytes::put<float>(cbuf.data() + std::size_t(k) * 4,
                                    OxBlocks[b] ? OxBlocks[b][k].OxSat : float(MissingValue));
            ox->write(cbuf.data(), cbuf.size());
        }
        if (gp) {
            cbuf.resize(std::size_t(count) * 16);
            for (int32_t k = 0; k < count; ++k) {
                const TPosRecord p = PosBlocks[b] ? PosBlocks[b][k] : TPosRecord{MissingPosition, MissingPosition};
                lebytes::put<double>(cbuf.data() + std::size_t(k) * 16, p.Lat);
                lebytes::put<double>(cbuf.data() + std::size_t(k) * 16 + 8, p.Lon);
            }
            gp->write(cbuf.data(), cbuf.size());
        }
    }
    if (op)
        OptStore().WriteRange(*op, 0, n);
    for (SetPart& p : parts)
        if (!p.dropped && !p.bytes.empty())
            p.file->write(p.bytes.data(), p.bytes.size());

    // Every new file complete before any old one moves.
    for (SetPart& p : parts)
        if (!p.dropped && !p.file->finish() && !failed(p, p.file->error()))
            return false;
    for (SetPart& p : parts) {
        if (p.dropped)
            continue;
        const std::string target = MeasFileBase + p.ext;
        if (!p.file->commit(FindFileCaseless(target)) && !failed(p, p.file->error()))
            return false;
    }
    g_committed = true;
    if (newName) {
        for (const char* ext : CompanionExts) {
            const SafeFile* written = fileOf(ext);
            const std::string old = FindFileCaseless(MeasFileBase + ext);
            if (written || old.empty())
                continue;
            const std::string backup = BackupFileName(old);
            if (std::rename(old.c_str(), backup.c_str()) != 0)
                return writeFailed("cannot move " + old + " to " + backup + ": " + ErrnoText(errno));
        }
    }
    if (n != MeasCount)
        return writeFailed("the set holds more measurements than a file can take");
    if (n == 0)
        return writeFailed("the set holds no measurements");
    return true;
}

} // namespace

bool WriteMeasFile(bool MainOnly, bool Recompute)
{
    g_iniError.clear();
    return writeSet(MainOnly, Recompute, HasPosFile, {}, false);
}

bool WriteMeasFileAs(const std::string& SourceBase, bool Recompute)
{
    g_iniError.clear();
    g_iniSource.clear();
    if (SourceBase == MeasFileBase)
        return WriteMeasFile(false, Recompute);
    std::vector<SetPart> extra;
    const int32_t series = std::clamp<int32_t>(RefCount, 0, MaxRefCount);
    if (series > 0) {
        SetPart rf2;
        rf2.ext = ".RF2";
        rf2.bytes.resize(std::size_t(series) * sizeof(TRefRecord));
        for (int32_t s = 1; s <= series; ++s)
            EncodeRefRecord(RefTable[s], reinterpret_cast<unsigned char*>(rf2.bytes.data())
                                             + std::size_t(s - 1) * sizeof(TRefRecord));
        extra.push_back(std::move(rf2));
    }
    g_iniSource = FindFileCaseless(SourceBase + ".INI");
    if (!g_iniSource.empty()) {
        SetPart ini;
        ini.ext = ".INI";
        ini.alone = true;
        std::string why;
        if (ReadWholeFile(g_iniSource, ini.bytes, std::size_t(1) << 30, &why))
            extra.push_back(std::move(ini));
        else
            g_iniError = "cannot read " + g_iniSource + ": " + why;
    }
    const bool withPos = !FindFileCaseless(SourceBase + ".GP2").empty();
    return writeSet(false, Recompute, withPos, std::move(extra), true);
}

namespace {

// Writes a header over record 0 of the open set's .KV5: the set's header in
// memory, or with fromFile the header the file holds; `change` has its say
// before it is written.
template <class Change>
bool rewriteHeader(bool fromFile, Change change)
{
    g_lastError.clear();
    const std::string path = FindFileCaseless(MeasFileBase + ".KV5");
    TMeasFile f;
    TMeasFileHeader h = MeasHeader;
    if (path.empty() || !f.Open(path, true) || (fromFile && !f.ReadHeader(h))) {
        g_lastError = "cannot open " + MeasFileBase + ".KV5";
        return false;
    }
    change(h);
    if (!f.WriteHeader(h)) {
        g_lastError = "cannot write " + path + ": " + ErrnoText(errno);
        return false;
    }
    f.Close();
    return true;
}

} // namespace

bool RewriteFileHeader()
{
    return rewriteHeader(false, [](TMeasFileHeader&) {});
}

bool RewriteSensorMaskBits(int32_t Bits)
{
    if (Bits == 0) {
        g_lastError.clear();
        return true;
    }
    return rewriteHeader(true, [Bits](TMeasFileHeader& h) {
        h.SensorMask = (h.SensorMask & ~Bits) | (MeasHeader.SensorMask & Bits);
    });
}

} // namespace kvdata
