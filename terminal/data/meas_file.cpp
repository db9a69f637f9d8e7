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
#include "terminal/data/set_commit.h"

namespace kvdata {

std::function<void()> OnUpgradedSetLoaded;

namespace {

std::string fileNameOnly(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void readProblem(const std::string& file, const std::string& reason)
{
    platform::trace("measurement file " + file + " not read: " + reason);
    if (!BatchMode)
        platform::showError(file + "\r" + "This measurement file cannot be read: " + reason + ".");
}

// The series table of a set just read: its .RF2 when that fits the records,
// else one built from the records (with a warning when an .RF2 was there).
// An .RF2 that is there but cannot be read (an I/O error) is no damaged one:
// the set is not read and nothing is written (false).
bool loadSeriesTable()
{
    const std::string rf2 = FindFileCaseless(MeasFileBase + ".RF2");
    if (rf2.empty()) {
        BuildRefTable();
        return true;
    }
    std::string why;
    bool unreadable = false;
    if (ReadRefFile(MeasFileBase, &why, &unreadable))
        return true;
    if (unreadable) {
        readProblem(rf2, why);
        return false;
    }
    platform::trace("series table " + rf2 + " rebuilt: " + why);
    RefTableLoaded = false;
    BuildRefTable();
    if (BatchMode)
        return true;
    // The old table becomes the backup only when a rebuilt one was written.
    std::string kept = "the old table is kept as a backup.";
    if (RefCount == 0)
        kept = "the old table is left as it is (no series found).";
    else if (!RefFileError().empty())
        kept = "the old table is left as it is (" + RefFileError() + ").";
    platform::warn("The series table " + fileNameOnly(rf2) + " does not fit the measurement file (" + why + ").\r"
                   + "The series were rebuilt from the measurements; " + kept);
    return true;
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

} // namespace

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
        // The upgrade wrote the set anew: these are the files read from now.
        TakeOpenSetPrint(MeasFileBase);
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
        if (!loadSeriesTable())
            return ReadOutcome::Failed;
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

    // A save of the set that was cut short is finished first; then the files
    // are noted as they are read, so that a later write from memory finds
    // out whether another program has changed them since. While a save of
    // it may be under way on another computer the set is not read: its files
    // may be half the earlier set and half the new one.
    ReadOutcome outcome = ReadOutcome::Failed;
    std::string underWay;
    if (FinishSetCommit(MeasFileBase, &underWay) == TSetRecovery::InProgress) {
        if (!BatchMode)
            platform::warn(underWay);
    } else {
        TakeOpenSetPrint(MeasFileBase);
        try {
            outcome = readSet();
        } catch (const std::exception& e) {
            readProblem(MeasFileBase + ".KV5", e.what());
            outcome = ReadOutcome::Failed;
        }
    }
    if (outcome != ReadOutcome::Read)
        ForgetOpenSetPrint();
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

void CloseMeasFile()
{
    RaiseExtensionEvent(ExtEventMeasFileClosed);
    ForgetOpenSetPrint();
    OptStore();  // its channels go with the records
    RecordsLoaded = false;
    RefTableLoaded = false;
    FreeMeasStore();
    MeasCount = 0;
    RefCount = 0;
}

} // namespace kvdata
