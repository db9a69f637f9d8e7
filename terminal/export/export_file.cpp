/*
 * Holds the export helpers shared by the writers. TExportText gathers converted text, and
 * WriteExportFile hands it to WriteFileSafely, turning a failure into EExportWriteError. The
 * dialog and parsing helpers serve the export commands. WriteDownCastExport joins the selection's
 * down-cast range, a caller's text maker and the writing, and catches every std::exception so the
 * commands only report.
 */
#include "terminal/export/export_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/codepage.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "terminal/data/globals.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/series_table.h"

using namespace kvdata;

void TExportText::Put(const std::string& utf8) { bytes_ += platform::utf8ToCp1252(utf8); }

void TExportText::Line(const std::string& utf8)
{
    Put(utf8);
    // The line end is appended after conversion, so it is CR LF on any platform.
    bytes_ += "\r\n";
}

void WriteExportFile(const std::string& Path, const std::string& Bytes)
{
    std::string why;
    if (!WriteFileSafely(Path, Bytes.data(), Bytes.size(), &why))
        throw EExportWriteError("Could not write " + Path + ": " + why);
}

std::string FileNamePart(const std::string& Path)
{
    const size_t slash = Path.find_last_of('/');
    return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

std::string FolderPart(const std::string& Path)
{
    const size_t slash = Path.find_last_of('/');
    // The trailing "/" is kept so a name can be appended directly, as the bulk export does.
    return slash == std::string::npos ? std::string() : Path.substr(0, slash + 1);
}

std::string WithDefaultExtension(const std::string& Name, const std::string& Extension)
{
    // Only the file-name part is searched: "/a.b/out" gives "/a.b/out.txt", while ".hidden" stays
    // as it is.
    return FileNamePart(Name).find('.') == std::string::npos ? Name + Extension : Name;
}

bool MayReplaceFile(const std::string& Name) { return !FileExists(Name) || platform::askReplace(Name); }

void ReportNoProfileData()
{
    platform::trace(NoProfileDataText);
    if (!BatchMode)
        platform::showError(NoProfileDataText);
}

bool MayOverwriteExportFiles()
{
    platform::Message m;
    m.text = "Overwrite existing export files?";
    m.icon = platform::Icon::Warning;
    m.buttons = platform::Buttons::YesNo;
    m.beep = true;
    return platform::prompt().ask(m) == platform::Answer::Yes;
}

std::optional<std::string> ChooseExportFile(const std::string& Title, const std::string& Filter,
                                            const std::string& FileName, int FilterIndex)
{
    platform::FileChoice choice;
    choice.kind = platform::FileChoice::Kind::Save;
    choice.title = Title;
    choice.filter = Filter;
    choice.filterIndex = FilterIndex;
    choice.fileName = FileName;
    std::optional<std::string> chosen = platform::prompt().chooseFile(choice);
    // An empty name counts as cancelled, so callers only test whether a value came back.
    if (chosen && chosen->empty())
        chosen.reset();
    return chosen;
}

namespace {

// The text between leading and trailing blanks, and a leading "+" dropped.
std::string bare(const std::string& text)
{
    std::string s = platform::trimBlanks(text);
    // std::from_chars takes no leading "+", hence its removal. "+" alone and "+-5" keep it and
    // then fail.
    if (!s.empty() && s[0] == '+' && s.size() > 1 && s[1] != '-')
        s.erase(0, 1);
    return s;
}

} // namespace

bool ParseTypedNumber(const std::string& Text, double& Value)
{
    std::string s = bare(Text);
    // Only the first comma is replaced: "1,5" reads 1.5, while "1,5,6" fails on the comma left
    // over.
    const size_t comma = s.find(',');
    if (comma != std::string::npos)
        s[comma] = '.';
    if (s.empty())
        return false;
    // Only digits, one point, a sign and an exponent: no "inf" or "nan".
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be consumed, so "1-2" fails; "1e999" fails as out of range.
    if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v))
        return false;
    Value = v;
    return true;
}

bool ParseTypedInteger(const std::string& Text, long long& Value)
{
    const std::string s = bare(Text);
    if (s.empty())
        return false;
    long long v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // No comma or point is read, so "12.0" fails because ".0" is left over. A value beyond long
    // long also fails.
    if (ec != std::errc() || ptr != s.data() + s.size())
        return false;
    Value = v;
    return true;
}

bool TypedNumberField(std::string& Text, int Decimals, bool EmptyIsZero, double* Value)
{
    double v = 0;
    const bool empty = Text.find_first_not_of(" \t") == std::string::npos;
    // A field of only spaces or tabs becomes 0 with EmptyIsZero, e.g. "0.00" with 2 decimals. On
    // failure, Text and Value stay untouched.
    if (!(empty && EmptyIsZero) && !ParseTypedNumber(Text, v))
        return false;
    Text = FormatFixed(v, Decimals);
    if (Value)
        *Value = v;
    return true;
}

std::string FirstCharacter(const std::string& Utf8)
{
    if (Utf8.empty())
        return {};
    size_t n = 1;
    const auto lead = static_cast<unsigned char>(Utf8[0]);
    // The length comes from the lead byte alone and is cut at the text's end, so truncated text
    // gives whatever is there.
    if (lead >= 0xF0)
        n = 4;
    else if (lead >= 0xE0)
        n = 3;
    else if (lead >= 0xC0)
        n = 2;
    return Utf8.substr(0, std::min(n, Utf8.size()));
}

void DownCastRecordRange(int32_t& First, int32_t& Last)
{
    First = SelFirst;
    // SelFirst 10, SelLast 50 and deepest index 30 give 10..30; a deepest index of 5 gives 10..10.
    Last = std::min(SelLast, SelDeepestIndex);
    if (Last < First)
        Last = First;
}

void SelectedSeriesStart(double& Latitude, double& Longitude)
{
    Latitude = Longitude = 0;
    if (SelSeries >= 1 && SelSeries <= RefCount && SelSeries <= MaxRefCount) {
        Latitude = RefTable[SelSeries].StartLat;
        Longitude = RefTable[SelSeries].StartLon;
    }
}

void WriteDownCastExport(const std::string& Path, const std::function<std::string(int32_t First, int32_t Last)>& Text)
{
    int32_t first = 0, last = 0;
    DownCastRecordRange(first, last);
    // A range outside the stored records writes nothing and says nothing. The bathy command checks
    // the range itself before asking anything.
    if (first < 0 || last >= StoredMeasCount())
        return;
    try {
        // Errors from Text as well as from writing are caught and shown, except in BatchMode;
        // nothing is rethrown.
        WriteExportFile(Path, Text(first, last));
    } catch (const std::exception& e) {
        if (!BatchMode)
            platform::showError(e.what());
    }
}
