#pragma once
// What the export writers share: text gathered in memory as Windows-1252
// lines with CR LF ends, the file written through a temporary file so that a
// failed export leaves no partial file and any earlier file of that name as
// it was, and the file questions every export asks.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/prompt.h"
#include "terminal/export/list_export.h"  // EExportWriteError

// Export text in the making (bytes as they go to the file).
class TExportText {
public:
    // A piece of UTF-8 text, in Windows-1252, without a line end.
    void Put(const std::string& utf8);
    // A piece and CR LF.
    void Line(const std::string& utf8);
    // Bytes as they are.
    void PutBytes(const std::string& bytes) { bytes_ += bytes; }
    const std::string& Bytes() const { return bytes_; }
    bool Empty() const { return bytes_.empty(); }

private:
    std::string bytes_;
};

// Writes the bytes to Path through a temporary file. Throws EExportWriteError
// ("Could not write " + Path + ": " + the reason).
void WriteExportFile(const std::string& Path, const std::string& Bytes);

// The name with Extension (".txt") added when its file-name part has no ".".
std::string WithDefaultExtension(const std::string& Name, const std::string& Extension);

// True when Name does not exist, or the user agrees to replace it (warning
// beep, then Name + "\rThis file already exists.\rDo you want to replace it?").
bool MayReplaceFile(const std::string& Name);

// The words of the profile exports (sound velocity profile, bathy file,
// section data) when the chosen records hold no point they can write: they
// write no file then, rather than one of headers alone.
inline constexpr const char* NoProfileDataText = "No sound velocity data in file!";
// Says NoProfileDataText: in the trace, and to the user unless in BatchMode.
void ReportNoProfileData();

// True when the user agrees to write over the files of a per-series export
// (warning beep, then "Overwrite existing export files?").
bool MayOverwriteExportFiles();

// The save choice of an export: title, filter, filter index and proposed
// name. Empty when cancelled.
std::optional<std::string> ChooseExportFile(const std::string& Title, const std::string& Filter,
                                            const std::string& FileName, int FilterIndex = 1);

// The file-name part of a path ("/data/CAST1" gives "CAST1").
std::string FileNamePart(const std::string& Path);
// The folder of a path with its trailing "/" ("" when it has none).
std::string FolderPart(const std::string& Path);

// Numbers typed into the export dialogs: blanks around, an optional sign,
// "." or "," (the first "," counts as "."), no exponent words. False when
// the text is not a number (an empty text included).
bool ParseTypedNumber(const std::string& Text, double& Value);
// A typed whole number (blanks around, optional sign).
bool ParseTypedInteger(const std::string& Text, long long& Value);
// A typed number field: when it holds a number (an empty field counts as 0
// with EmptyIsZero) it is rewritten with Decimals and true is returned.
bool TypedNumberField(std::string& Text, int Decimals, bool EmptyIsZero = false, double* Value = nullptr);

// The first character of UTF-8 text, whole ("" for an empty text).
std::string FirstCharacter(const std::string& Utf8);

// The records of the selection's down-cast: SelFirst up to the deepest
// record (or SelLast when that comes first); the first record alone when
// that end lies before it.
void DownCastRecordRange(int32_t& First, int32_t& Last);
// Writes the text that Text makes of the down-cast's records to Path; a
// failure is reported (not in BatchMode).
void WriteDownCastExport(const std::string& Path, const std::function<std::string(int32_t First, int32_t Last)>& Text);
// The start position of the selected series (0, 0 when there is no series).
void SelectedSeriesStart(double& Latitude, double& Longitude);
