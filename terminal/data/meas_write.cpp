// Writing the whole measurement set, with the derived primary values it recomputes.
#include "terminal/data/meas_write.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "platform/inifile.h"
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
#include "terminal/data/set_commit.h"

namespace kvdata {

namespace {

std::string g_lastError;
bool g_committed = false;
std::string g_iniError;   // why the last new-name write copied no .INI
std::string g_iniSource;  // the .INI it copied or tried to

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
    if (IsMissing(p) || IsMissing(C) || IsMissing(T))
        return MissingValue;
    return OrMissing(Salinity(p, C, T));
}

double DerivedConductivity(double p, double S, double T)
{
    if (IsMissing(p) || IsMissing(S) || IsMissing(T))
        return MissingValue;
    return OrMissing(Conductivity(p, S, T));
}

double DerivedSoundVelocity(double p, double T, double S)
{
    if (IsMissing(p) || IsMissing(S) || IsMissing(T))
        return MissingValue;
    return OrMissing(SoundVelocity(p, T, S));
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

// Writes the store as the files of the set MeasFileBase into `group`, not yet
// in place: the .KV5 and, unless MainOnly, the .OX2 (oxygen sensor), .OP2
// (optional channels) and, withPos, the .GP2 (positions). The earlier .KV5
// goes to mainOldTo when given, else to its backup name. n: the records
// written. False when a file could not be written (the group says why).
bool writeStoreFiles(SafeFileGroup& group, bool MainOnly, bool Recompute, bool withPos, int32_t& n,
                     const std::string& mainOldTo = {})
{
    if (Recompute && !(HasSal && HasCond))
        DeriveOtherPrimary();  // a set with neither keeps its missing markers

    n = std::clamp<int32_t>(MeasCount, 0, MaxMeasCount);
    MeasHeader.FileType = CurrentFileType;
    if (MeasHeader.OrigFileType == 0)
        MeasHeader.OrigFileType = CurrentFileType;

    SafeFile& kv5 = mainOldTo.empty() ? group.add(MeasFileBase + ".KV5")
                                      : group.add(MeasFileBase + ".KV5", SafeFileGroup::TOld::MoveTo, mainOldTo);
    SafeFile* ox = !MainOnly && HasOxygen ? &group.add(MeasFileBase + ".OX2") : nullptr;
    SafeFile* op = !MainOnly && HasOptional ? &group.add(MeasFileBase + ".OP2") : nullptr;
    SafeFile* gp = !MainOnly && withPos ? &group.add(MeasFileBase + ".GP2") : nullptr;
    if (group.failed())
        return false;

    unsigned char head[MeasRecordSize];
    EncodeMeasHeader(MeasHeader, head);
    kv5.write(head, sizeof head);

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
    return true;
}

// The files of a set into `group`: those of writeStoreFiles and, withTable,
// the series table (.RF2).
bool writeSetFiles(SafeFileGroup& group, bool MainOnly, bool Recompute, bool withPos, bool withTable, int32_t& n,
                   const std::string& mainOldTo = {})
{
    if (!writeStoreFiles(group, MainOnly, Recompute, withPos, n, mainOldTo))
        return false;
    if (withTable) {
        const std::string table = EncodeRefTable();
        group.add(MeasFileBase + ".RF2").write(table.data(), table.size());
    }
    return !group.failed();
}

// The open set written from memory over the files it was read from (when
// they are still those), as one commit: the store's files, withTable the
// series table, the earlier .KV5 going to mainOldTo when given.
bool writeOpenSet(bool MainOnly, bool Recompute, bool withTable, const std::string& mainOldTo)
{
    g_lastError.clear();
    g_committed = false;
    SafeFileGroup group(MeasFileBase);
    group.expectOpenSet();
    int32_t n = 0;
    // Every new file complete before any old one moves.
    if (!writeSetFiles(group, MainOnly, Recompute, HasPosFile, withTable, n, mainOldTo) || !group.finish() ||
        !group.commit())
        return writeFailed(group.error());
    g_committed = true;
    if (n != MeasCount)
        return writeFailed("the set holds more measurements than a file can take");
    if (n == 0)
        return writeFailed("the set holds no measurements");
    return true;
}

// The .INI with "IsOx" set for each OS channel of the open set, as a member
// of `group` that replaces the file without a backup; nothing when no OS
// channel is there or nothing changes. It is read once the folder is locked,
// so that no other save of it on this computer is half way (on a stick's
// file system a rename over it is no single step). The commit fails, with
// the .INI's name and why, when the .INI cannot be read.
void addIsOxSettings(SafeFileGroup& group)
{
    if (!(Opt1IsOS || Opt2IsOS) || MeasFileBase.empty())
        return;
    std::string name = FindFileCaseless(MeasFileBase + ".INI");
    if (name.empty())
        name = MeasFileBase + ".INI";
    group.addMadeLocked(name, SafeFileGroup::TOld::Replace, [name](std::optional<std::string>& bytes, std::string* why) {
        platform::IniFile ini(name);
        if (!ini.Loaded()) {
            *why = ini.LastError();
            return false;
        }
        MarkIsOxChannels(ini);
        if (ini.Modified())
            bytes = ini.Text();
        return true;
    });
}

} // namespace

bool WriteMeasFile(bool MainOnly, bool Recompute)
{
    return writeOpenSet(MainOnly, Recompute, false, {});
}

bool WriteMeasFileAndTable(bool Recompute)
{
    return writeOpenSet(false, Recompute, true, {});
}

bool WriteMeasFileMovingMain(const std::string& MainOldTo)
{
    return writeOpenSet(false, false, false, MainOldTo);
}

bool WriteWholeSet(bool Recompute, std::string* failedFile)
{
    g_lastError.clear();
    g_committed = false;
    const auto failed = [failedFile](const std::string& file, const std::string& why) {
        if (failedFile)
            *failedFile = file;
        return writeFailed(why);
    };
    if (MeasCount <= 0)
        return failed(MeasFileBase + ".KV5", "the set holds no measurements");
    if (MeasCount > MaxMeasCount)
        return failed(MeasFileBase + ".KV5", "the set holds more measurements than a file can take");
    SafeFileGroup group(MeasFileBase);
    int32_t n = 0;
    // Every new file complete before any old one moves, the .INI among them.
    if (writeSetFiles(group, false, Recompute, HasPosFile, true, n))
        addIsOxSettings(group);
    if (!group.finish() || !group.commit())
        return failed(group.failedTarget(), group.error());
    UpdateSensorFlags(MeasFileBase);
    // The set in memory is now the one on disk.
    TakeOpenSetPrint(MeasFileBase);
    g_committed = true;
    return true;
}

namespace {

// A folder has the file's name: nothing can take its place.
bool folderInTheWay(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The companions a set may have besides its .KV5.
const char* const CompanionExts[] = {".OX2", ".OP2", ".GP2", ".RF2", ".INI"};

// The copy of the source's .INI as a member of the new set's commit: its
// failure leaves it out and is kept in g_iniError.
void addIniCopy(SafeFileGroup& group, const std::string& bytes)
{
    const std::string target = MeasFileBase + ".INI";
    if (folderInTheWay(target)) {
        g_iniError = "cannot write " + target + ": a folder has that name";
        return;
    }
    group.addWhole(target, bytes, &g_iniError);
}

} // namespace

bool WriteMeasFileAs(const std::string& SourceBase, bool Recompute)
{
    g_iniError.clear();
    g_iniSource.clear();
    if (SourceBase == MeasFileBase)
        return WriteMeasFile(false, Recompute);
    g_lastError.clear();
    g_committed = false;

    const bool withPos = !FindFileCaseless(SourceBase + ".GP2").empty();
    const bool withTable = RefCount > 0;
    // A folder in the way fails the set before anything is written.
    std::vector<std::string> exts = {".KV5"};
    if (HasOxygen)
        exts.push_back(".OX2");
    if (HasOptional)
        exts.push_back(".OP2");
    if (withPos)
        exts.push_back(".GP2");
    if (withTable)
        exts.push_back(".RF2");
    for (const std::string& ext : exts)
        if (folderInTheWay(MeasFileBase + ext))
            return writeFailed("cannot write " + MeasFileBase + ext + ": a folder has that name");

    std::string iniBytes;
    g_iniSource = FindFileCaseless(SourceBase + ".INI");
    bool withIni = false;
    if (!g_iniSource.empty()) {
        std::string why;
        withIni = ReadWholeFile(g_iniSource, iniBytes, std::size_t(1) << 30, &why);
        if (!withIni)
            g_iniError = "cannot read " + g_iniSource + ": " + why;
    }

    SafeFileGroup group(MeasFileBase);
    int32_t n = 0;
    if (writeSetFiles(group, false, Recompute, withPos, withTable, n) && withIni)
        addIniCopy(group, iniBytes);
    // Nothing of a set this one replaces stays with it: what the new set does
    // not carry goes to its backup name in the same commit.
    for (const char* ext : CompanionExts) {
        const bool written = std::find(exts.begin(), exts.end(), ext) != exts.end() ||
                             (std::string_view(ext) == ".INI" && withIni && g_iniError.empty());
        const std::string old = FindFileCaseless(MeasFileBase + ext);
        if (!written && !old.empty())
            group.moveAside(old);
    }
    // Every new file complete before any old one moves.
    if (!group.finish() || !group.commit())
        return writeFailed(group.error());
    g_committed = true;
    // The set in memory is now the new one on disk.
    TakeOpenSetPrint(MeasFileBase);
    if (n != MeasCount)
        return writeFailed("the set holds more measurements than a file can take");
    if (n == 0)
        return writeFailed("the set holds no measurements");
    return true;
}

namespace {

// Writes a header over record 0 of the open set's .KV5: the set's header in
// memory, or with fromFile the header the file holds; `change` has its say
// before it is written.
template <class Change>
bool rewriteHeader(bool fromFile, Change change)
{
    g_lastError.clear();
    // Written over the file it was read from, when that is still the one.
    TSetWriteGuard guard(MeasFileBase, OpenSetPrintFor(MeasFileBase), true);
    if (!guard.ok()) {
        g_lastError = guard.error();
        return false;
    }
    const std::string path = FindFileCaseless(MeasFileBase + ".KV5");
    TMeasFile f;
    TMeasFileHeader h = MeasHeader;
    if (path.empty() || !f.Open(path, true) || (fromFile && !f.ReadHeader(h))) {
        g_lastError = "cannot open " + MeasFileBase + ".KV5";
        return false;
    }
    change(h);
    guard.wrote();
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
