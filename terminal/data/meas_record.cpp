// The byte forms of the .KV5 header and record, and single-record access to a .KV5.
#include "terminal/data/meas_record.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "terminal/data/globals.h"
#include "terminal/data/le_bytes.h"
#include "terminal/data/safe_file.h"

namespace kvdata {

// This object holds no file until a caller opens it; FindRecordInFile(int32_t) searches whatever
// file it is bound to.
TMeasFile MeasFile;

// ---- byte forms -----------------------------------------------------------

void EncodeMeasHeader(const TMeasFileHeader& h, unsigned char* b)
{
    using namespace lebytes;
    // The offsets follow the packed layout asserted in meas_store.h. The 2-byte type is at 0, the
    // instrument at 2 and the mask at 6, with two single bytes at 10 and 11 and the original type
    // at 12. The 38 reserved bytes are copied unchanged up to byte 51.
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
    // The record holds six date and time bytes, the 2-byte interval at 6 and the number at 8, then
    // five 8-byte doubles from offset 12 through byte 51.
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

// ---- record access --------------------------------------------------------

TMeasFile::~TMeasFile() { Close(); }

bool TMeasFile::Open(const std::string& path, bool forUpdate)
{
    // Any earlier descriptor is closed first, so a failed open leaves the object closed rather
    // than still bound to the old file.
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
    // The first 52 bytes are the header, and a trailing partial record is not counted. For
    // example, a file of 582 bytes has 11 whole 52-byte blocks, so it holds 10 data records.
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
    // Position 0 is the header and is refused here; position p starts at byte p x 52.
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
    // The search finds the record only when measurement numbers ascend through the file. It steps
    // forward while the number read is smaller, then back while it is larger, and any failed read
    // answers -1.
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
        // A record that is absent gives -1 from the search, so this returns -2 here as well.
        return FindRecordInFile(f, MeasNo) - 1;
    }
    const int32_t n = StoredMeasCount();
    // An empty store answers 0, the same answer as for the first record.
    if (n <= 0)
        return 0;
    // First guess: consecutive numbers, kept within the store; then walk.
    int32_t i = static_cast<int32_t>(std::clamp<int64_t>(int64_t(MeasNo) - MeasRec(0).MeasNo, 0, n - 1));
    // The walk goes forward while smaller, then back while larger, and ends on the last record not
    // above MeasNo, or index 0. Example: numbers 10, 11, 13 and MeasNo 12 give guess 2, then one
    // step back to index 1.
    while (i < n - 1 && MeasRec(i).MeasNo < MeasNo)
        ++i;
    while (i > 0 && MeasNo < MeasRec(i).MeasNo)
        --i;
    return i;
}

} // namespace kvdata
