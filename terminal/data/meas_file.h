#pragma once
// The measurement file set: one base name (folder and file name without
// extension) with up to six files, all little-endian fixed-size records:
//   .KV5  record 0 the 52-byte header, then one 52-byte record per measurement
//   .OX2  4 bytes per measurement (oxygen saturation), with an oxygen sensor
//   .OP2  8 bytes per measurement (the two optional channels, see meas_obj.h)
//   .GP2  16 bytes per measurement (latitude, longitude), when positions were logged
//   .RF2  72 bytes per series (see series_table.h)
//   .INI  text settings of the optional channels
// Existing files are found whatever the letter case of their extension; new
// files get the extensions above.
//
// Every write goes through a temporary file in the set's folder; only when all
// new files are complete do the old ones move to their backup names
// (CAST1.~KV5, then CAST1.~KV5~1 .. ~99) and the new ones take their places.
#include <cstdint>
#include <functional>
#include <string>

#include "terminal/data/meas_store.h"

constexpr std::size_t MeasRecordSize = 52;

// Byte-exact forms of the header and the record.
void EncodeMeasHeader(const TMeasFileHeader& h, unsigned char* out);
TMeasFileHeader DecodeMeasHeader(const unsigned char* in);
void EncodeMeasRecord(const TMeasRecord& r, unsigned char* out);
TMeasRecord DecodeMeasRecord(const unsigned char* in);

// The backup name of Name: B + "~" + E (CAST1.~KV5), or when that exists the
// first free B + "~" + E + "~" + n for n = 1..99, or ~99 when all exist. An
// existing file of the chosen name is erased.
std::string BackupFileName(const std::string& Name);

// Reads the set MeasFileBase into the store, upgrading an older layout first.
// Messages go through the prompt (none in BatchMode). True when records were
// read (RecordsLoaded).
bool OpenMeasFile();

// Writes the store as the set MeasFileBase: the .KV5 and, unless MainOnly,
// the .OX2 (oxygen sensor), .OP2 (optional channels) and .GP2 (positions).
// Recompute first derives the conductivity or the salinity of every record
// from the other. True when MeasCount > 0 and every record and file was
// written; on false MeasFileError() says why and no existing file was touched
// unless the failure came while the files were being put in place.
bool WriteMeasFile(bool MainOnly, bool Recompute);

// Whether the last WriteMeasFile put its files in place (also when it gave
// false only because the set holds no measurements).
bool MeasFileWriteCommitted();

// Why the last WriteMeasFile, RewriteFileHeader or upgrade failed.
const std::string& MeasFileError();
// Shows "Could not write" + the set's .KV5 name + the reason (not in BatchMode).
void ReportMeasFileError();

// Writes the header of the open set over record 0 of its .KV5.
bool RewriteFileHeader();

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

// The derived primary value of one record: missing (-999) when any value it
// is computed from is missing or the result is not a number.
double DerivedSalinity(double p, double C, double T);
double DerivedConductivity(double p, double S, double T);
double DerivedSoundVelocity(double p, double T, double S);

// With the salinity but not the conductivity measured (or the other way
// round), computes the other for every record of the store.
void DeriveOtherPrimary();

// Shown after an upgrade that left the records of the converted set in memory
// (not in BatchMode): the program repaints its list and lets the user pick a
// series. Empty until the main window connects it.
extern std::function<void()> OnUpgradedSetLoaded;
