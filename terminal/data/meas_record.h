#pragma once
// The byte forms of the .KV5 header and record (52 bytes each, little endian)
// and single-record access to a .KV5 (see meas_file.h for the set's files).
#include <cstddef>
#include <cstdint>
#include <string>

#include "terminal/data/meas_store.h"

namespace kvdata {

constexpr std::size_t MeasRecordSize = 52;

// Byte-exact forms of the header and the record.
void EncodeMeasHeader(const TMeasFileHeader& h, unsigned char* out);
TMeasFileHeader DecodeMeasHeader(const unsigned char* in);
void EncodeMeasRecord(const TMeasRecord& r, unsigned char* out);
TMeasRecord DecodeMeasRecord(const unsigned char* in);

// A .KV5 opened for access to single records (1 = first data record).
class TMeasFile {
public:
    TMeasFile() = default;
    ~TMeasFile();
    TMeasFile(const TMeasFile&) = delete;
    TMeasFile& operator=(const TMeasFile&) = delete;

    bool Open(const std::string& path, bool forUpdate);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int32_t RecordCount() const;  // whole data records in the file (at most 100,000 counted)
    bool ReadHeader(TMeasFileHeader& h) const;
    bool WriteHeader(const TMeasFileHeader& h);
    bool ReadRecord(int32_t pos, TMeasRecord& r) const;
    bool WriteRecord(int32_t pos, const TMeasRecord& r);

private:
    int fd_ = -1;
};

// The program-wide file bound to the open set's .KV5 by whoever opens it.
extern TMeasFile MeasFile;

// Position (1 = first data record) of the record with that measurement number
// in an open .KV5, -1 when it is not there. The first guess assumes
// consecutive numbers and is kept within the file.
int32_t FindRecordInFile(const TMeasFile& f, int32_t MeasNo);
int32_t FindRecordInFile(int32_t MeasNo);  // in MeasFile

// 0-based store index of the record with that number, or of the nearest one
// before it (0 when none). With the records not in memory the set's .KV5 is
// searched: its position minus one, -2 when absent.
int32_t FindRecordIndex(int32_t MeasNo);

} // namespace kvdata
