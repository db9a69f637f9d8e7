/*
 * Converts a set whose .KV5 has an older layout (types 1 to 11) to the current layout. The old
 * .KV5 and its companions are first read and checked without replacing any file. Meanwhile the
 * records are converted into the store, and converted .OP2 and .RF2 files are staged as finished
 * temporaries. Only then is the new .KV5 written and the staged files committed over the old ones.
 * Any failure before that write goes through the fail lambda, which empties the store and restores
 * the header held before the call.
 */
#include "terminal/data/meas_upgrade.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/prompt.h"
#include "platform/trace.h"
#include "terminal/data/globals.h"
#include "terminal/data/le_bytes.h"
#include "terminal/data/meas_record.h"
#include "terminal/data/meas_write.h"
#include "terminal/data/meas_obj.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/series_table.h"

namespace kvdata {

namespace {

// Returns the bytes per record, header included: 34 for type 2 (one more 6-byte real) and 44 for
// type 11. Every other type, 1 and 3 to 10 among them, gets 28.
int oldRecordSize(int type)
{
    if (type == 1)
        return 28;
    if (type == 2)
        return 34;
    if (type == 11)
        return 44;
    return 28;
}

std::string fileNameOnly(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool refuse(const std::string& file, const std::string& reason)
{
    platform::trace("set " + MeasFileBase + " not converted: " + file + ": " + reason);
    if (!BatchMode)
        platform::showError(file + "\r" + "This file cannot be converted to the current layout: " + reason
                            + ".\r" + "Nothing was changed.");
    return false;
}

// Reads a whole old companion file of at most `limit` bytes; false with the
// reason when it cannot be read.
bool readCompanion(const std::string& path, std::string& bytes, std::size_t limit, std::string& why)
{
    return ReadWholeFile(path, bytes, limit, &why);
}

// One old data record as a current one.
TMeasRecord convertRecord(int type, const unsigned char* b)
{
    using namespace lebytes;
    TMeasRecord r = EmptyMeasRecord();
    r.Year = b[0];
    r.Month = b[1];
    r.Day = b[2];
    r.Hour = b[3];
    r.Min = b[4];
    r.Sec = b[5];
    r.Interval = get<int16_t>(b + 6);
    double primary, temp, press, sv;
    // Types 1 and 2 hold a 16-bit number and 6-byte reals from offset 10; type 1 has no sound
    // velocity, so it gets 0.0. Types 3 to 10 hold floats from offset 12, and type 11 holds
    // doubles from 12.
    if (type <= 2) {
        r.MeasNo = get<int16_t>(b + 8);  // widened with its sign
        primary = Real48ToDouble(b + 10);
        temp = Real48ToDouble(b + 16);
        press = Real48ToDouble(b + 22);
        sv = type == 2 ? Real48ToDouble(b + 28) : 0.0;
    } else if (type <= 10) {
        r.MeasNo = get<int32_t>(b + 8);
        primary = get<float>(b + 12);
        temp = get<float>(b + 16);
        press = get<float>(b + 20);
        sv = get<float>(b + 24);
    } else {
        r.MeasNo = get<int32_t>(b + 8);
        primary = get<double>(b + 12);
        temp = get<double>(b + 20);
        press = get<double>(b + 28);
        sv = get<double>(b + 36);
    }
    r.Temp = temp;
    r.Press = press;
    r.SoundVel = sv;
    // The one primary value is salinity or conductivity according to the sensor flags, and the
    // other is derived from it with pressure and temperature. Without either flag, the value is
    // kept as conductivity and salinity is missing.
    if (HasSal) {
        r.Sal = primary;
        r.Cond = DerivedConductivity(press, primary, temp);
    } else if (HasCond) {
        r.Sal = DerivedSalinity(press, primary, temp);
        r.Cond = primary;
    } else {
        r.Sal = MissingValue;
        r.Cond = primary;
    }
    return r;
}

// A finished temporary file waiting to take its place.
struct Staged {
    std::unique_ptr<SafeFile> file;
    std::string target;
};

bool stage(const std::string& target, const std::string& bytes, std::vector<Staged>& out, std::string& why)
{
    auto f = std::make_unique<SafeFile>(target);
    // On failure the SafeFile goes out of scope uncommitted, and why takes its error text.
    if (!(f->open() && f->write(bytes.data(), bytes.size()) && f->finish())) {
        why = f->error();
        return false;
    }
    out.push_back({std::move(f), target});
    return true;
}

} // namespace

double Real48ToDouble(const unsigned char* b)
{
    // Byte 0 is the exponent biased by 129, with zero meaning 0.0. Bytes 1 to 5 hold a 39-bit
    // fraction, with the sign in the top bit of byte 5. Example: bytes 130, 0, 0, 0, 0, 0 give 1.0
    // x 2^1 = 2.0, and the same with byte 5 at 0x80 give -2.0.
    const int exponent = b[0];
    if (exponent == 0)
        return 0.0;
    uint64_t mantissa = 0;
    for (int i = 5; i >= 1; --i)
        mantissa = (mantissa << 8) | b[i];
    const bool negative = (mantissa >> 39) & 1;
    mantissa &= (uint64_t(1) << 39) - 1;
    const double value = std::ldexp(1.0 + std::ldexp(double(mantissa), -39), exponent - 129);
    return negative ? -value : value;
}

TSensorMask MaskFromLegacyType(int n, uint8_t& probeModel)
{
    const auto in = [n](std::initializer_list<int> set) { return std::find(set.begin(), set.end(), n) != set.end(); };
    // The type number selects salinity or conductivity, sound velocity and oxygen, plus the
    // optional channels for 11 to 20. Example: 6 gives temperature, depth, salinity, sound
    // velocity and oxygen with probe model 0. 10 gives temperature, depth and oxygen with probe
    // model 2.
    const bool s = in({1, 2, 5, 6, 11, 12, 15, 16});
    const bool c = in({3, 4, 7, 8, 13, 14, 17, 18});
    const bool sv = in({2, 4, 6, 8, 12, 14, 16, 18});
    const bool ox = in({5, 6, 7, 8, 10, 15, 16, 17, 18, 20});
    const bool op = n >= 11 && n <= 20;
    TSensorMask m = smTemp | smDepth;
    if (s)
        m |= smSal;
    else if (c)
        m |= smCond;
    if (op)
        m |= smOP;
    if (sv)
        m |= smSoundVel;
    if (ox)
        m |= smOxygen;
    probeModel = (s || c) ? 0 : (ox || op) ? 2 : 1;
    return m;
}

int OldRefRecordSize(int type)
{
    // A result of 0 marks a type with no old series table to convert.
    switch (type) {
    case 3: return 16;
    case 4: return 20;
    case 5:
    case 6: return 36;
    case 7: return 52;
    case 8: return 56;
    case 9: return 64;
    case 10:
    case 11: return 72;
    default: return 0;
    }
}

bool UpgradeFileType()
{
    RecordsLoaded = false;
    RefTableLoaded = false;
    const int type = MeasHeader.FileType;
    // The current type 12 and any unknown type are refused before anything is read.
    if (type < 1 || type > 11) {
        if (!BatchMode)
            platform::showError("File type not compatible.");
        return false;
    }

    const TMeasFileHeader original = MeasHeader;
    // Resets the store and puts the header back as it was before the call; up to the write, no old
    // file on disk has been replaced.
    const auto fail = [&](const std::string& file, const std::string& reason) {
        FreeMeasStore();
        MeasCount = 0;
        RefCount = 0;
        RefTableLoaded = false;
        MeasHeader = original;
        return refuse(file, reason);
    };

    // ---- read and check every old file; nothing on disk changes here ----
    const std::string kv5Name = FindFileCaseless(MeasFileBase + ".KV5");
    FileReader kv5(kv5Name);
    const int recSize = oldRecordSize(type);
    if (!kv5.ok())
        return fail(MeasFileBase + ".KV5", "the file cannot be opened");
    if (kv5.size() < uint64_t(recSize))
        return fail(kv5Name, "the file is shorter than its header");
    const uint64_t dataBytes = kv5.size() - recSize;
    // Example: type 1 with 28 + 10 x 28 = 308 bytes holds 10 records, while 310 bytes would be
    // refused.
    if (dataBytes % recSize != 0)
        return fail(kv5Name, "its size is not a whole number of records");
    const uint64_t oldCount = dataBytes / recSize;
    const int32_t n = static_cast<int32_t>(std::min<uint64_t>(oldCount, MaxMeasCount));

    // The header: the fields of the old header, its other bytes kept as far as
    // the old header reached.
    unsigned char head[MeasRecordSize] = {};
    // A header shorter than 52 bytes leaves the rest of head zero, so for type 1 bytes 28 to 51,
    // part of Reserved, become zero.
    kv5.readAt(0, head, std::min<std::size_t>(recSize, MeasRecordSize));
    TMeasFileHeader h = DecodeMeasHeader(head);
    // Type 11 keeps the OrigFileType it carries, while lower types record themselves as the
    // original layout.
    if (type != 11)
        h.OrigFileType = static_cast<int16_t>(type);
    h.FileType = CurrentFileType;
    if (type == 1)
        h.SensorMask = (h.SensorMask & ~0xFF) | 1;  // layout 1 was salinity only
    if (type <= 6) {
        // Up to type 6, the mask's low byte is the old type number; it is rebuilt into a full mask
        // and also sets ProbeModel.
        h.SensorMask = MaskFromLegacyType(h.SensorMask & 0xFF, h.ProbeModel);
        h.HeaderFlags = 0;
    }
    MeasHeader = h;
    // This call comes before the records are converted, since convertRecord reads HasSal and
    // HasCond. For type 7 it runs again after ProbeModel is set.
    UpdateSensorFlags("");
    if (type == 7) {
        MeasHeader.ProbeModel = HasSalOrCond ? 0 : (HasOxygen || HasOptional) ? 2 : 1;
        MeasHeader.HeaderFlags = 0;
        UpdateSensorFlags("");
    }

    // The records into the store.
    FreeMeasStore();
    MeasCount = 0;
    {
        std::vector<unsigned char> buf(std::size_t(MeasBlockSize) * recSize);
        for (int32_t first = 0; first < n; first += MeasBlockSize) {
            const int32_t count = std::min<int32_t>(MeasBlockSize, n - first);
            const std::size_t want = std::size_t(count) * recSize;
            // Each pass reads up to 2000 records from offset recSize x (1 + first), past the
            // header. MeasCount grows with each pass, so fail frees every block already filled.
            // Example: 4500 records take passes of 2000, 2000 and 500.
            if (kv5.readAt(uint64_t(recSize) * (1 + uint64_t(first)), buf.data(), want) != want)
                return fail(kv5Name, "reading failed");
            EnsureMeasBlock(first);
            for (int32_t k = 0; k < count; ++k)
                MeasRec(first + k) = convertRecord(type, buf.data() + std::size_t(k) * recSize);
            MeasCount = first + count;
        }
    }

    std::vector<Staged> staged;
    std::string why;
    bool rf2Unusable = false;
    std::string rf2Why;
    const std::string rf2Name = FindFileCaseless(MeasFileBase + ".RF2");

    if (type <= 2) {
        // Their oxygen and position files have the current layout: read them
        // into the store so the set in memory is complete, and leave them be.
        const std::string ox = FindFileCaseless(MeasFileBase + ".OX2");
        const std::string gp = FindFileCaseless(MeasFileBase + ".GP2");
        // Without oxygen, the reader gets an empty name and is never read. A value that cannot be
        // read becomes 0.0 oxygen or a missing position (-9999).
        FileReader oxFile(HasOxygen ? ox : std::string());
        FileReader gpFile(gp);
        for (int32_t i = 0; i < n; ++i) {
            if (HasOxygen) {
                EnsureMeasBlock(i, true, false);
                unsigned char b[4];
                OxRec(i).OxSat = oxFile.readAt(uint64_t(i) * 4, b, 4) == 4 ? lebytes::get<float>(b) : 0.0f;
            }
            if (gpFile.ok()) {
                EnsureMeasBlock(i, false, true);
                unsigned char b[16];
                TPosRecord p{MissingPosition, MissingPosition};
                if (gpFile.readAt(uint64_t(i) * 16, b, 16) == 16)
                    p = {lebytes::get<double>(b), lebytes::get<double>(b + 8)};
                PosRec(i) = p;
            }
        }
    } else {
        // The old optional file: one single per record becomes (value, empty).
        const std::string op = FindFileCaseless(MeasFileBase + ".OP2");
        // Only types 3 to 6 with optional channels carry an old 4-byte .OP2, and the file is read
        // whole up to 64 MiB.
        if (type <= 6 && HasOptional && !op.empty()) {
            std::string bytes;
            if (!readCompanion(op, bytes, std::size_t(64) << 20, why))
                return fail(op, why);
            if (bytes.size() % 4 != 0)
                return fail(op, "its size is not a whole number of values");
            const std::size_t values = std::min<std::size_t>(bytes.size() / 4, MaxMeasCount);
            std::string pairs(values * 8, '\0');
            for (std::size_t i = 0; i < values; ++i) {
                // Each 4-byte value becomes the first half of an 8-byte pair, with the second
                // channel empty. For example, 12 bytes give three pairs, 24 bytes in all.
                std::memcpy(pairs.data() + i * 8, bytes.data() + i * 4, 4);
                lebytes::put<float>(reinterpret_cast<unsigned char*>(pairs.data()) + i * 8 + 4, OptEmpty);
            }
            if (!stage(MeasFileBase + ".OP2", pairs, staged, why))
                return fail(MeasFileBase + ".OP2", why);
        }
        // The old series table: each record a prefix of the current one.
        const int refSize = OldRefRecordSize(type);
        // Skips a table whose old records are already as large as the current ones.
        if (refSize > 0 && refSize < int(sizeof(TRefRecord)) && !rf2Name.empty()) {
            std::string bytes;
            std::vector<TRefRecord> table;
            bool unreadable = false;
            // A file that cannot be read at all aborts the whole upgrade. Any other read failure,
            // a size that is not whole records, or failed series starts only mark the table
            // unusable, and it is set aside after the write.
            if (!ReadRefFileBytes(rf2Name, std::size_t(MaxRefCount + 1) * refSize, bytes, &rf2Why, &unreadable)) {
                // A table that cannot be read is not rebuilt in its place.
                if (unreadable)
                    return fail(rf2Name, rf2Why);
                rf2Unusable = true;
            } else if (bytes.size() % refSize != 0) {
                rf2Unusable = true;
                rf2Why = "its size is not a whole number of series records";
            } else {
                const std::size_t count = bytes.size() / refSize;
                table.resize(count);
                for (std::size_t i = 0; i < count; ++i) {
                    unsigned char full[sizeof(TRefRecord)];
                    // The default record is encoded first and the old bytes are laid over its
                    // start, so fields the old layout lacks take default values.
                    EncodeRefRecord(DefaultRefRecord(), full);
                    std::memcpy(full, bytes.data() + i * refSize, refSize);
                    table[i] = DecodeRefRecord(full);
                }
                rf2Unusable = !CheckSeriesStarts(table.data(), int32_t(count), n, &rf2Why);
            }
            if (!rf2Unusable) {
                RefCount = int32_t(table.size());
                for (std::size_t i = 0; i < table.size(); ++i)
                    RefTable[i + 1] = table[i];
                RefTableLoaded = RefCount > 0;
                std::string out(table.size() * sizeof(TRefRecord), '\0');
                for (std::size_t i = 0; i < table.size(); ++i)
                    EncodeRefRecord(table[i], reinterpret_cast<unsigned char*>(out.data()) + i * sizeof(TRefRecord));
                if (!stage(MeasFileBase + ".RF2", out, staged, why))
                    return fail(MeasFileBase + ".RF2", why);
            }
        }
    }

    // ---- write: the new .KV5 first, then the companions take their places ----
    // A set without records is still converted (its .KV5 holds the header).
    if (!WriteMeasFile(true, false) && !MeasFileWriteCommitted())
        return fail(MeasFileBase + ".KV5", MeasFileError());
    if (type == 1) {
        // The file keeps the record times as they were read; only the records
        // in memory are stamped from their series starts.
        RefTableLoaded = false;
        // RefTableLoaded is cleared so CheckSeriesDates works from the records. Running it after
        // the write leaves the converted file with its old times.
        CheckSeriesDates();
    }
    // Staged companions are committed only after the new .KV5. Each target is looked up
    // case-insensitively, so an existing file in another letter case is the one replaced. A failed
    // commit returns through refuse, without the store reset that fail does.
    for (auto& s : staged)
        if (!s.file->commit(FindFileCaseless(s.target)))
            return refuse(s.target, s.file->error());
    if (rf2Unusable) {
        // The unusable table is renamed to its backup name whether or not a warning is shown; a
        // failed rename is reported but does not make the upgrade fail.
        const std::string backup = BackupFileName(rf2Name);
        std::string kept;
        if (std::rename(rf2Name.c_str(), backup.c_str()) == 0) {
            platform::trace("old series table " + rf2Name + " set aside: " + rf2Why);
            kept = "It is kept as " + fileNameOnly(backup);
        } else {
            const std::string renameWhy = ErrnoText(errno);
            platform::trace("old series table " + rf2Name + " (" + rf2Why + ") could not be renamed to " + backup
                            + ": " + renameWhy);
            kept = "It could not be renamed to " + fileNameOnly(backup) + " (" + renameWhy + ")";
        }
        if (!BatchMode)
            platform::warn("The series table " + fileNameOnly(rf2Name) + " could not be converted (" + rf2Why
                           + ").\r" + kept + "; the series are rebuilt from the measurements.");
    }
    if (oldCount > uint64_t(MaxMeasCount) && !BatchMode)
        platform::warn(kv5Name + "\r" + "Only the first 100000 measurements were converted; the original file is "
                       + "kept as a backup.");

    if (type == 2) {
        RefTableLoaded = false;
        BuildRefTable();
    }
    // RecordsLoaded ends true only for types 1 and 2 with records; for other types it stays false,
    // as it was set at the start.
    RecordsLoaded = type <= 2 && MeasCount > 0;
    return true;
}

} // namespace kvdata
