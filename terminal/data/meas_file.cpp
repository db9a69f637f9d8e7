#include "terminal/data/meas_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/prompt.h"
#include "platform/trace.h"
#include "terminal/data/extension_hook.h"
#include "terminal/data/globals.h"
#include "terminal/data/le_bytes.h"
#include "terminal/data/meas_obj.h"
#include "terminal/data/meas_upgrade.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"

TMeasFile MeasFile;
std::function<void()> OnUpgradedSetLoaded;

namespace {

std::string g_lastError;
bool g_committed = false;

std::string fileNameOnly(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void readProblem(const std::string& kv5, const std::string& reason)
{
    platform::trace("measurement file " + kv5 + " not read: " + reason);
    if (!BatchMode)
        platform::showError(kv5 + "\r" + "This measurement file cannot be read: " + reason + ".");
}

bool missing(double v) { return v < MissingLimit || !std::isfinite(v); }

double orMissing(double v) { return std::isfinite(v) ? v : MissingValue; }

// The series table of a set just read: its .RF2 when that fits the records,
// else one built from the records (with a warning when an .RF2 was there).
void loadSeriesTable()
{
    const std::string rf2 = FindFileCaseless(MeasFileBase + ".RF2");
    if (rf2.empty()) {
        BuildRefTable();
        return;
    }
    std::string why;
    if (ReadRefFile(MeasFileBase, &why))
        return;
    platform::trace("series table " + rf2 + " rebuilt: " + why);
    RefTableLoaded = false;
    BuildRefTable();
    if (BatchMode)
        return;
    // The old table becomes the backup only when a rebuilt one was written.
    std::string kept = "the old table is kept as a backup.";
    if (RefCount == 0)
        kept = "the old table is left as it is (no series found).";
    else if (!RefFileError().empty())
        kept = "the old table is left as it is (" + RefFileError() + ").";
    platform::warn("The series table " + fileNameOnly(rf2) + " does not fit the measurement file (" + why + ").\r"
                   + "The series were rebuilt from the measurements; " + kept);
}

// Reads the header and the data records of the .KV5 (and the companions) into
// the store. False when the set could not be read; the store is then empty.
bool readRecords(const std::string& kv5Path)
{
    FileReader kv5(kv5Path);
    if (!kv5.ok()) {
        readProblem(MeasFileBase + ".KV5", "the file cannot be opened");
        return false;
    }
    const uint64_t dataBytes = kv5.size() - MeasRecordSize;
    const uint64_t whole = dataBytes / MeasRecordSize;
    const int32_t n = static_cast<int32_t>(std::min<uint64_t>(whole, MaxMeasCount));
    const bool partial = whole < MaxMeasCount && dataBytes % MeasRecordSize != 0;

    // Companions, each in its own guard.
    FileReader* ox = nullptr;
    FileReader* gp = nullptr;
    FileReader oxFile(HasOxygen ? FindFileCaseless(MeasFileBase + ".OX2") : std::string());
    FileReader gpFile(HasPosFile ? FindFileCaseless(MeasFileBase + ".GP2") : std::string());
    if (HasOxygen) {
        if (oxFile.ok())
            ox = &oxFile;
        else if (!BatchMode)
            platform::warn("File with Oxygen data (" + fileNameOnly(MeasFileBase) + ".OX2" + ") not found.");
    }
    if (HasOptional)
        OptStore().LoadFromFile(FindFileCaseless(MeasFileBase + ".OP2"));
    if (HasPosFile) {
        if (gpFile.ok())
            gp = &gpFile;
        else if (!BatchMode)
            platform::warn("File with position data (" + fileNameOnly(MeasFileBase) + ".GP2" + ") not found.");
    }
    const bool withPos = HasPosFile;
    bool oxShort = false;

    std::vector<unsigned char> buf(MeasBlockSize * MeasRecordSize);
    std::vector<unsigned char> oxBuf(MeasBlockSize * 4);
    std::vector<unsigned char> gpBuf(MeasBlockSize * 16);
    MeasCount = 0;
    for (int32_t first = 0; first < n; first += MeasBlockSize) {
        const int32_t count = std::min<int32_t>(MeasBlockSize, n - first);
        const std::size_t want = std::size_t(count) * MeasRecordSize;
        if (kv5.readAt(MeasRecordSize * (1 + uint64_t(first)), buf.data(), want) != want) {
            readProblem(MeasFileBase + ".KV5", "reading failed");
            return false;
        }
        std::size_t oxGot = 0, gpGot = 0;
        if (ox)
            oxGot = ox->readAt(4 * uint64_t(first), oxBuf.data(), std::size_t(count) * 4) / 4;
        if (gp)
            gpGot = gp->readAt(16 * uint64_t(first), gpBuf.data(), std::size_t(count) * 16) / 16;
        EnsureMeasBlock(first, HasOxygen, withPos);
        for (int32_t k = 0; k < count; ++k) {
            const int32_t i = first + k;
            if (i % 1000 == 0)
                platform::trace(std::to_string(i) + " lines read.");
            MeasRec(i) = DecodeMeasRecord(buf.data() + std::size_t(k) * MeasRecordSize);
            if (HasOxygen) {
                float v = 0.0f;
                if (ox && std::size_t(k) < oxGot)
                    v = lebytes::get<float>(oxBuf.data() + std::size_t(k) * 4);
                else if (ox)
                    oxShort = true;
                OxRec(i).OxSat = v;
            }
            if (withPos) {
                TPosRecord p{MissingPosition, MissingPosition};
                if (gp && std::size_t(k) < gpGot) {
                    p.Lat = lebytes::get<double>(gpBuf.data() + std::size_t(k) * 16);
                    p.Lon = lebytes::get<double>(gpBuf.data() + std::size_t(k) * 16 + 8);
                }
                PosRec(i) = p;
            }
        }
        MeasCount = first + count;
    }
    if (!BatchMode) {
        if (partial)
            platform::warn(MeasFileBase + ".KV5" + "\r" + "The last measurement of this file is incomplete and was "
                           "left out.");
        if (oxShort)
            platform::warn("File with Oxygen data (" + fileNameOnly(MeasFileBase) + ".OX2"
                           + ") is shorter than the measurement file; the missing values are set to 0.");
    }
    return true;
}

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

// ---- byte forms -----------------------------------------------------------

void EncodeMeasHeader(const TMeasFileHeader& h, unsigned char* b)
{
    using namespace lebytes;
    put<int16_t>(b, h.FileType);
    put<int32_t>(b + 2, h.InstrumentNo);
    put<int32_t>(b + 6, h.SensorMask);
    b[10] = h.ProbeModel;
    b[11] = h.HeaderFlags;
    put<int16_t>(b + 12, h.OrigFileType);
    std::memcpy(b + 14, h.Reserved, sizeof h.Reserved);
}

TMeasFileHeader DecodeMeasHeader(const unsigned char* b)
{
    using namespace lebytes;
    TMeasFileHeader h;
    h.FileType = get<int16_t>(b);
    h.InstrumentNo = get<int32_t>(b + 2);
    h.SensorMask = get<int32_t>(b + 6);
    h.ProbeModel = b[10];
    h.HeaderFlags = b[11];
    h.OrigFileType = get<int16_t>(b + 12);
    std::memcpy(h.Reserved, b + 14, sizeof h.Reserved);
    return h;
}

void EncodeMeasRecord(const TMeasRecord& r, unsigned char* b)
{
    using namespace lebytes;
    b[0] = r.Year;
    b[1] = r.Month;
    b[2] = r.Day;
    b[3] = r.Hour;
    b[4] = r.Min;
    b[5] = r.Sec;
    put<int16_t>(b + 6, r.Interval);
    put<int32_t>(b + 8, r.MeasNo);
    put<double>(b + 12, r.Sal);
    put<double>(b + 20, r.Cond);
    put<double>(b + 28, r.Temp);
    put<double>(b + 36, r.Press);
    put<double>(b + 44, r.SoundVel);
}

TMeasRecord DecodeMeasRecord(const unsigned char* b)
{
    using namespace lebytes;
    TMeasRecord r;
    r.Year = b[0];
    r.Month = b[1];
    r.Day = b[2];
    r.Hour = b[3];
    r.Min = b[4];
    r.Sec = b[5];
    r.Interval = get<int16_t>(b + 6);
    r.MeasNo = get<int32_t>(b + 8);
    r.Sal = get<double>(b + 12);
    r.Cond = get<double>(b + 20);
    r.Temp = get<double>(b + 28);
    r.Press = get<double>(b + 36);
    r.SoundVel = get<double>(b + 44);
    return r;
}

// ---- names ----------------------------------------------------------------

std::string BackupFileName(const std::string& Name)
{
    const auto slash = Name.find_last_of('/');
    const auto dot = Name.find_last_of('.');
    std::string B, E;
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        B = Name + ".";
    } else {
        B = Name.substr(0, dot + 1);
        E = Name.substr(dot + 1);
    }
    std::string chosen = B + "~" + E;
    if (FileExists(chosen)) {
        for (int n = 1; n <= 99; ++n) {
            chosen = B + "~" + E + "~" + std::to_string(n);
            if (!FileExists(chosen))
                break;
        }
    }
    if (FileExists(chosen))
        ::unlink(chosen.c_str());
    return chosen;
}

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

// ---- reading --------------------------------------------------------------

namespace {

enum class ReadOutcome { Read, Failed, Incompatible };

// Reads the header of the .KV5 at path into MeasHeader; its size in *size.
bool readHeader(const std::string& path, uint64_t* size)
{
    FileReader f(path);
    if (!f.ok()) {
        readProblem(MeasFileBase + ".KV5", path.empty() ? "the file does not exist" : "the file cannot be opened");
        return false;
    }
    unsigned char head[MeasRecordSize] = {};
    f.readAt(0, head, MeasRecordSize);
    *size = f.size();
    MeasHeader = DecodeMeasHeader(head);
    // Older layouts have shorter headers; the fields up to OrigFileType are
    // what any layout needs.
    const uint64_t needed = MeasHeader.FileType == CurrentFileType ? MeasRecordSize : 14;
    if (*size < needed) {
        readProblem(MeasFileBase + ".KV5", "the file is shorter than its header");
        return false;
    }
    return true;
}

ReadOutcome readSet()
{
    std::string kv5 = FindFileCaseless(MeasFileBase + ".KV5");
    uint64_t size = 0;
    if (!readHeader(kv5, &size))
        return ReadOutcome::Failed;
    UpdateSensorFlags(MeasFileBase);

    if (MeasHeader.FileType > CurrentFileType) {
        if (!BatchMode)
            platform::showError("File type not compatible.");
        return ReadOutcome::Incompatible;
    }
    if (MeasHeader.FileType != CurrentFileType) {
        UpdateSensorFlags("");
        if (!UpgradeFileType())
            return ReadOutcome::Failed;
        if (RecordsLoaded) {
            // Layouts 1 and 2 leave the converted records in memory.
            BuildRefTable();
            UpdateSensorFlags(MeasFileBase);
            if (!BatchMode && OnUpgradedSetLoaded)
                OnUpgradedSetLoaded();
            return ReadOutcome::Read;
        }
        // Converted on disk: read the new file as any other.
        FreeMeasStore();
        MeasCount = 0;
        RefCount = 0;
        kv5 = FindFileCaseless(MeasFileBase + ".KV5");
        if (!readHeader(kv5, &size))
            return ReadOutcome::Failed;
        UpdateSensorFlags(MeasFileBase);
    }
    UpdateSensorFlags(MeasFileBase);
    if (!readRecords(kv5))
        return ReadOutcome::Failed;
    DeriveOtherPrimary();
    if (MeasCount > 0) {
        RecordsLoaded = true;
        loadSeriesTable();
    }
    return ReadOutcome::Read;
}

} // namespace

bool OpenMeasFile()
{
    if (RaiseExtensionEvent(ExtEventOpenMeasFile) != 0)
        return false;

    OptStore();  // the optional-channel store is cleared with the store from now on
    RefTableLoaded = false;
    RecordsLoaded = false;
    DownloadPositions = TDownloadPositions{};
    FreeMeasStore();
    MeasCount = 0;
    RefCount = 0;

    ReadOutcome outcome;
    try {
        outcome = readSet();
    } catch (const std::exception& e) {
        readProblem(MeasFileBase + ".KV5", e.what());
        outcome = ReadOutcome::Failed;
    }
    if (outcome == ReadOutcome::Incompatible)
        return false;
    if (outcome == ReadOutcome::Failed) {
        FreeMeasStore();
        MeasCount = 0;
        RefCount = 0;
        RecordsLoaded = false;
        RefTableLoaded = false;
    }
    UpdateSensorFlags(MeasFileBase);
    DepthTablesValid = false;
    UpdateDepthTables();
    return RecordsLoaded;
}

// ---- writing --------------------------------------------------------------

const std::string& MeasFileError() { return g_lastError; }
bool MeasFileWriteCommitted() { return g_committed; }

void ReportMeasFileError()
{
    if (!BatchMode)
        platform::showError("Could not write " + MeasFileBase + ".KV5" + "\r" + g_lastError);
}

bool WriteMeasFile(bool MainOnly, bool Recompute)
{
    g_lastError.clear();
    g_committed = false;
    if (Recompute && !(HasSal && HasCond))
        DeriveOtherPrimary();  // a set with neither keeps its missing markers

    const int32_t n = std::clamp<int32_t>(MeasCount, 0, MaxMeasCount);
    MeasHeader.FileType = CurrentFileType;
    if (MeasHeader.OrigFileType == 0)
        MeasHeader.OrigFileType = CurrentFileType;

    struct Part {
        std::string ext;
        std::unique_ptr<SafeFile> file;
    };
    std::vector<Part> parts;
    parts.push_back({".KV5", std::make_unique<SafeFile>(MeasFileBase + ".KV5")});
    const bool withOx = !MainOnly && HasOxygen;
    const bool withOp = !MainOnly && HasOptional;
    const bool withPos = !MainOnly && HasPosFile;
    if (withOx)
        parts.push_back({".OX2", std::make_unique<SafeFile>(MeasFileBase + ".OX2")});
    if (withOp)
        parts.push_back({".OP2", std::make_unique<SafeFile>(MeasFileBase + ".OP2")});
    if (withPos)
        parts.push_back({".GP2", std::make_unique<SafeFile>(MeasFileBase + ".GP2")});
    for (auto& p : parts)
        if (!p.file->open())
            return writeFailed(p.file->error());

    SafeFile& kv5 = *parts[0].file;
    unsigned char head[MeasRecordSize];
    EncodeMeasHeader(MeasHeader, head);
    kv5.write(head, sizeof head);

    SafeFile* ox = nullptr;
    SafeFile* op = nullptr;
    SafeFile* gp = nullptr;
    for (auto& p : parts) {
        if (p.ext == ".OX2") ox = p.file.get();
        if (p.ext == ".OP2") op = p.file.get();
        if (p.ext == ".GP2") gp = p.file.get();
    }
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

    // Every new file complete before any old one moves.
    for (auto& p : parts)
        if (!p.file->finish())
            return writeFailed(p.file->error());
    for (auto& p : parts) {
        const std::string target = MeasFileBase + p.ext;
        if (!p.file->commit(FindFileCaseless(target)))
            return writeFailed(p.file->error());
    }
    g_committed = true;
    if (n != MeasCount)
        return writeFailed("the set holds more measurements than a file can take");
    if (n == 0)
        return writeFailed("the set holds no measurements");
    return true;
}

bool RewriteFileHeader()
{
    g_lastError.clear();
    const std::string path = FindFileCaseless(MeasFileBase + ".KV5");
    TMeasFile f;
    if (path.empty() || !f.Open(path, true)) {
        g_lastError = "cannot open " + MeasFileBase + ".KV5";
        return false;
    }
    if (!f.WriteHeader(MeasHeader)) {
        g_lastError = "cannot write " + path + ": " + ErrnoText(errno);
        return false;
    }
    f.Close();
    return true;
}

// ---- record access --------------------------------------------------------

TMeasFile::~TMeasFile() { Close(); }

bool TMeasFile::Open(const std::string& path, bool forUpdate)
{
    Close();
    fd_ = ::open(path.c_str(), (forUpdate ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    return fd_ >= 0;
}

void TMeasFile::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

int32_t TMeasFile::RecordCount() const
{
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_size < off_t(MeasRecordSize))
        return 0;
    const uint64_t n = uint64_t(st.st_size) / MeasRecordSize - 1;
    return static_cast<int32_t>(std::min<uint64_t>(n, MaxMeasCount));
}

bool TMeasFile::ReadHeader(TMeasFileHeader& h) const
{
    unsigned char b[MeasRecordSize];
    if (fd_ < 0 || ::pread(fd_, b, sizeof b, 0) != ssize_t(sizeof b))
        return false;
    h = DecodeMeasHeader(b);
    return true;
}

bool TMeasFile::WriteHeader(const TMeasFileHeader& h)
{
    unsigned char b[MeasRecordSize];
    EncodeMeasHeader(h, b);
    return fd_ >= 0 && ::pwrite(fd_, b, sizeof b, 0) == ssize_t(sizeof b);
}

bool TMeasFile::ReadRecord(int32_t pos, TMeasRecord& r) const
{
    unsigned char b[MeasRecordSize];
    if (fd_ < 0 || pos < 1 || ::pread(fd_, b, sizeof b, off_t(pos) * off_t(MeasRecordSize)) != ssize_t(sizeof b))
        return false;
    r = DecodeMeasRecord(b);
    return true;
}

bool TMeasFile::WriteRecord(int32_t pos, const TMeasRecord& r)
{
    unsigned char b[MeasRecordSize];
    EncodeMeasRecord(r, b);
    return fd_ >= 0 && pos >= 1
           && ::pwrite(fd_, b, sizeof b, off_t(pos) * off_t(MeasRecordSize)) == ssize_t(sizeof b);
}

int32_t FindRecordInFile(const TMeasFile& f, int32_t MeasNo)
{
    const int32_t count = f.RecordCount();
    if (count < 1)
        return -1;
    TMeasRecord r;
    int32_t pos = 1;
    if (!f.ReadRecord(pos, r))
        return -1;
    int64_t cur = r.MeasNo;
    if (cur != MeasNo) {
        // Assume consecutive numbers for the first guess, kept within the file.
        pos = static_cast<int32_t>(std::clamp<int64_t>(1 + (int64_t(MeasNo) - cur), 1, count));
        if (!f.ReadRecord(pos, r))
            return -1;
        cur = r.MeasNo;
    }
    while (cur < MeasNo && pos < count) {
        if (!f.ReadRecord(++pos, r))
            return -1;
        cur = r.MeasNo;
    }
    while (MeasNo < cur && pos > 1) {
        if (!f.ReadRecord(--pos, r))
            return -1;
        cur = r.MeasNo;
    }
    return cur == MeasNo ? pos : -1;
}

int32_t FindRecordInFile(int32_t MeasNo) { return FindRecordInFile(MeasFile, MeasNo); }

int32_t FindRecordIndex(int32_t MeasNo)
{
    if (!RecordsLoaded) {
        TMeasFile f;
        const std::string path = FindFileCaseless(MeasFileBase + ".KV5");
        if (path.empty() || !f.Open(path, false))
            return -2;
        return FindRecordInFile(f, MeasNo) - 1;
    }
    const int32_t n = StoredMeasCount();
    if (n <= 0)
        return 0;
    // First guess: consecutive numbers, kept within the store; then walk.
    int32_t i = static_cast<int32_t>(std::clamp<int64_t>(int64_t(MeasNo) - MeasRec(0).MeasNo, 0, n - 1));
    while (i < n - 1 && MeasRec(i).MeasNo < MeasNo)
        ++i;
    while (i > 0 && MeasNo < MeasRec(i).MeasNo)
        --i;
    return i;
}
