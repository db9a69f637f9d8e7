#pragma once
// Writing the open measurement set (see meas_file.h for its files), and the
// derived primary values the write recomputes.
#include <cstdint>
#include <string>

namespace kvdata {

// Writes the store as the set MeasFileBase: the .KV5 and, unless MainOnly,
// the .OX2 (oxygen sensor), .OP2 (optional channels) and .GP2 (positions),
// as one commit (set_commit.h). Recompute first derives the conductivity or
// the salinity of every record from the other. True when MeasCount > 0 and
// every record and file was written; on false MeasFileError() says why. No
// existing file is touched by a write that fails; a set with no
// measurements, or more than a file can take, is written all the same (as
// far as it goes) and gives false. When the set was read from its files
// (OpenMeasFile) and another program has changed them since, nothing is
// written and MeasFileError() is SetChangedText.
bool WriteMeasFile(bool MainOnly, bool Recompute);

// WriteMeasFile(false, Recompute) and the series table (.RF2) as one commit:
// either every file is new or every one is as it was.
bool WriteMeasFileAndTable(bool Recompute);

// WriteMeasFile(false, false), the earlier .KV5 taking the name MainOldTo
// (an existing file of that name is erased) instead of its backup name.
bool WriteMeasFileMovingMain(const std::string& MainOldTo);

// Writes the store as the whole set MeasFileBase, all or nothing: the files
// of WriteMeasFile(false, Recompute), the series table (.RF2) and, with an
// OS sensor measuring oxygen, "IsOx" in the .INI (as WriteIsOxSettings), in
// one commit. Every new file is complete before any old one moves, and when
// one cannot take its name (or the .INI cannot be read) those already in
// place go back:
// on false the earlier set and its backups are as they were, MeasFileError()
// says why and *failedFile names the file that failed.
bool WriteWholeSet(bool Recompute, std::string* failedFile = nullptr);

// Writes the open set as the new set MeasFileBase with everything of the set
// SourceBase it was read from: the .KV5, .OX2 and .OP2 as
// WriteMeasFile(false, Recompute) writes them, the positions (.GP2) when
// SourceBase has them, the series table (.RF2) and a copy of SourceBase's
// .INI. Every file is complete before the first takes its place: on false
// (MeasFileError() says why, MeasFileWriteCommitted() is false) every existing
// file is as it was. A file of a set already called MeasFileBase that the new
// set does not carry moves to its backup name in the same commit, so nothing
// of the set it replaces stays with it. The .INI copy alone may fail without
// failing the set; IniCopyError() then says why. With SourceBase equal to
// MeasFileBase this is WriteMeasFile(false, Recompute).
bool WriteMeasFileAs(const std::string& SourceBase, bool Recompute);

// Whether the last WriteMeasFile or WriteMeasFileAs put its files in place
// (also when it gave false only because the set holds no measurements).
bool MeasFileWriteCommitted();

// Why the last WriteMeasFileAs wrote no copy of its source's .INI; empty when
// it did or the source has none.
const std::string& IniCopyError();
// Shows (not in BatchMode) the warning "Could not copy " + the source's .INI +
// " to " + the new set's .INI, the reason, and that the channel headings and
// units were not copied; nothing when IniCopyError() is empty.
void ReportIniCopyError();

// Why the last WriteMeasFile, RewriteFileHeader or upgrade failed.
const std::string& MeasFileError();
// Shows "Could not write" + the set's .KV5 name + the reason (not in BatchMode).
void ReportMeasFileError();

// Writes the header of the open set over record 0 of its .KV5 (nothing when
// another program changed the set's files since they were read).
bool RewriteFileHeader();

// Writes the bits `Bits` of the open set's sensor mask over those of the
// mask in its .KV5 header; every other byte of the file stays as it is.
// Nothing is written when Bits is 0.
bool RewriteSensorMaskBits(int32_t Bits);

// The derived primary value of one record: missing (-999) when any value it
// is computed from is missing or the result is not a number.
double DerivedSalinity(double p, double C, double T);
double DerivedConductivity(double p, double S, double T);
double DerivedSoundVelocity(double p, double T, double S);

// With the salinity but not the conductivity measured (or the other way
// round), computes the other for every record of the store.
void DeriveOtherPrimary();

} // namespace kvdata
