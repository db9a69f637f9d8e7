/*
 * Small readers for the remote station read-out. They give the local time and minute starts as
 * TDateTime, read the fixed-position stamps of data lines as a date or as a normalised text key,
 * and find and read blank-separated values by column. They also present a file as an HTTP-like
 * reply and list files by wildcard mask. TFolderNames reads a folder's names once; each Collect
 * then works from that list and rebuilds its index only when the length of the mask's literal
 * beginning changes. CollectFiles and Collect both add full paths through addRegularFile, which
 * checks each file and keeps the list sorted without duplicates.
 */
#include "terminal/comm/remote/station_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>

#include "platform/lines.h"
#include "platform/text.h"
#include "terminal/comm/qr_obj_comm.h"
#include "terminal/data/helpers.h"

using namespace kvdata;

namespace kvcomm {

namespace remote {

// ---- time ------------------------------------------------------------------

TDateTime LocalNow()
{
    timespec ts{};
    // CLOCK_REALTIME is the wall clock; localtime_r turns its seconds into local calendar fields.
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    // A leap second (tm_sec 60) is capped at 59 so the seconds stay in range; milliseconds come
    // from the nanoseconds, e.g. 123456789 ns gives 123.
    return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)
           + EncodeTime(tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59), int(ts.tv_nsec / 1000000));
}

TDateTime TruncToMinute(TDateTime T)
{
    // Example: 10:59:59.5 is 659.9917 minutes into the day; adding 0.01 gives 660.0017, which
    // truncates to minute 660, i.e. 11:00.
    return std::trunc(T * 1440.0 + 0.01) / 1440.0;
}

int32_t RoundHalfEven(double v)
{
    // nearbyint follows the current rounding mode; under the default mode 2.5 gives 2 and 3.5
    // gives 4.
    return static_cast<int32_t>(std::nearbyint(v));
}

int NumberAt(const std::string& s, std::size_t From, std::size_t Len, int Missing)
{
    // From is 1-based: From 0, or a range reaching past the end (From 18, Len 2 needs at least 19
    // characters), gives Missing.
    if (From < 1 || s.size() < From - 1 + Len)
        return Missing;
    std::size_t i = From - 1;
    const std::size_t end = From - 1 + Len;
    while (i < end && s[i] == ' ')
        ++i;
    // A range of blanks only counts as missing.
    if (i == end)
        return Missing;
    int v = 0;
    for (; i < end; ++i) {
        // Any non-digit after the leading blanks, a sign or a trailing blank included, makes the
        // whole range Missing.
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return Missing;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

namespace {

// The year, month, day, hour, minute and second of a line's 19-character
// stamp, each Missing where its characters are no number.
void StampFields(const std::string& line, int Missing, int v[6])
{
    // The positions of "yyyy-mm-dd hh:nn:ss": year at 1, month at 6, day at 9, hour at 12, minute
    // at 15 and second at 18.
    static constexpr std::size_t from[6] = {1, 6, 9, 12, 15, 18}, len[6] = {4, 2, 2, 2, 2, 2};
    for (int k = 0; k < 6; ++k)
        v[k] = NumberAt(line, from[k], len[k], Missing);
}

} // namespace

bool ReadLineStamp(const std::string& line, TDateTime& T)
{
    int v[6];
    // Missing fields count as 1, so a month of "xx" reads as January and the line may still give a
    // date.
    StampFields(line, 1, v);
    TDateTime date, time;
    if (!TryEncodeDate(v[0], v[1], v[2], date) || !TryEncodeTime(v[3], v[4], v[5], 0, time))
        return false;
    T = date + time;
    return true;
}

bool ReadLineKey(const std::string& line, std::string& Key)
{
    int v[6];
    // NumberAt otherwise returns only non-negative numbers, so any negative value marks a field
    // that is no number.
    StampFields(line, -1, v);
    for (int k = 0; k < 6; ++k)
        if (v[k] < 0)
            return false;
    TDateTime d, t;
    if (!TryEncodeDate(v[0], v[1], v[2], d) || !TryEncodeTime(v[3], v[4], v[5], 0, t))
        return false;
    char b[24];
    // The year is at most four digits and the other fields two, so the key is always 19 characters
    // and fits the buffer.
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", v[0], v[1], v[2], v[3], v[4], v[5]);
    Key = b;
    return true;
}

// ---- columns and values ----------------------------------------------------

int32_t CountFieldsBefore(const std::string& Name, std::string Text, const std::string& Separator)
{
    // Returning 0 here cannot be told apart from Name being in the first field.
    if (Text.find(Name) == std::string::npos)
        return 0;
    const std::string key = platform::trimControls(Name);
    int32_t count = 0;
    while (!Text.empty() && !Text.starts_with(key)) {
        const auto p = Separator.empty() ? std::string::npos : Text.find(Separator);
        if (p != std::string::npos) {
            // Example: Text "Date - Time - Temp", Name "Temp": "Date - " and "Time - " are
            // dropped, giving 2. With no field starting with the key, the result is the number of
            // separators in Text.
            Text.erase(0, p + Separator.size());
            ++count;
        } else {
            Text.clear();
        }
    }
    return count;
}

int32_t FindColumn(const std::string& Name, const std::string& Header)
{
    // The first header field gives column 0, which FieldValue treats as absent, returning -999.
    return CountFieldsBefore(Name, Header, " - ");
}

bool ReadStationNumber(const std::string& Text, double& Value)
{
    return TryStrToFloat(LocalizeDecimalSeparator(Text), Value);
}

double FieldValue(const std::string& Line, int32_t Count, int32_t Skip)
{
    if (Count <= 0)
        return -999;
    std::string s = Line;
    // Each step drops text up to and including the next blank, so two blanks in a row make an
    // empty field. Example: "12:00 3.5 7.1" with Count 2 leaves "7.1".
    for (int32_t i = 0; i < Count && !s.empty(); ++i) {
        const auto p = s.find(' ');
        if (p == std::string::npos)
            s.clear();
        else
            s.erase(0, p + 1);
    }
    if (s.empty())
        return -999;
    if (Skip > 0)
        s.erase(0, std::min<std::size_t>(s.size(), std::size_t(Skip)));
    // The value ends at the next blank.
    const auto blank = s.find(' ');
    if (blank != std::string::npos)
        s.resize(blank);
    double v;
    return ReadStationNumber(s, v) ? v : -999;
}

double ColumnValue(const std::string& Line, int32_t Column)
{
    return FieldValue(Line, Column, 0);
}

// ---- replies and files -----------------------------------------------------

std::size_t BodyStart(const std::vector<std::string>& lines)
{
    std::size_t i = 0;
    while (i < lines.size() && lines[i].empty())
        ++i;
    while (i < lines.size() && !lines[i].empty())
        ++i;
    // The + 1 steps over the empty line that ends the headers; min keeps the index at most
    // lines.size().
    return std::min(i + 1, lines.size());
}

std::string CleanLine(const std::string& line)
{
    // Tags are removed before trimming, so blanks left between tags are trimmed too.
    return platform::trimControls(TQrObjComm::StripTags(line));
}

bool BeginsWithDigit(const std::string& line)
{
    return !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]));
}

std::string LoadTextAsReply(const std::string& Path)
{
    // The status line lets a file go through the same reply handling: its lines are "  200  ", "",
    // then the file's lines, and BodyStart gives 2. A file that cannot be opened yields a reply
    // with no body.
    std::string reply = "  200  \r\n\r\n";
    std::FILE* f = std::fopen(Path.c_str(), "rb");
    if (!f)
        return reply;
    std::string bytes;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    std::fclose(f);
    // Every line, whatever its ending, is rewritten with CR LF.
    platform::forEachLine(bytes, [&](std::string_view line) {
        reply += line;
        reply += "\r\n";
    });
    return reply;
}

bool MatchesMask(std::string_view name, std::string_view mask)
{
    // Iterative wildcard match with one back-tracking point per "*".
    std::size_t n = 0, m = 0, starM = std::string_view::npos, starN = 0;
    const auto same = [](char a, char b) { return platform::lowerAscii(a) == platform::lowerAscii(b); };
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || (mask[m] != '*' && same(mask[m], name[n])))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            // The star first matches nothing; the mask and name positions are kept for
            // back-tracking.
            starM = m++;
            starN = n;
        } else if (starM != std::string_view::npos) {
            // After a mismatch, the last star takes one more character of the name and matching
            // resumes after the star; e.g. "a.b.txt" against "*.txt" retries until the star has
            // taken "a.b".
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest; an empty mask matches only an empty name.
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

namespace {

// Adds Folder + name to the sorted List when it is a regular file.
void addRegularFile(const std::string& Folder, const std::string& name, std::vector<std::string>& List)
{
    const std::string full = Folder + name;
    struct stat st;
    // Names whose stat fails or that are not regular files, such as "." and "..", are skipped.
    if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    // The sorted insert keeps List ordered and unique, even across calls that add to the same
    // List.
    const auto at = std::lower_bound(List.begin(), List.end(), full);
    if (at == List.end() || *at != full)
        List.insert(at, full);
}

} // namespace

void CollectFiles(const std::string& Folder, const std::string& Mask, std::vector<std::string>& List)
{
    // An empty Folder lists the current directory; paths are built as Folder + name, so Folder
    // needs its trailing "/".
    DIR* dir = ::opendir(Folder.empty() ? "." : Folder.c_str());
    if (!dir)
        return;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (MatchesMask(name, Mask))
            addRegularFile(Folder, name, List);
    }
    ::closedir(dir);
}

TFolderNames::TFolderNames(const std::string& Folder) : folder_(Folder)
{
    // Names are read once; files added or removed later are not seen.
    DIR* dir = ::opendir(Folder.empty() ? "." : Folder.c_str());
    if (!dir)
        return;
    while (dirent* e = ::readdir(dir))
        names_.emplace_back(e->d_name);
    ::closedir(dir);
}

void TFolderNames::Collect(const std::string& Mask, std::vector<std::string>& List)
{
    // A matching name begins with the mask's characters before its first
    // wildcard, letter case ignored: only the names filed under that
    // beginning are tried. The names are filed by their beginnings of that
    // length when a mask first asks for it (the masks of one station's days
    // all have the same length).
    const std::string_view head = std::string_view(Mask).substr(0, Mask.find_first_of("*?"));
    // headSize_ starts at npos, so the first Collect always builds the index; names shorter than
    // the head are never filed.
    if (head.size() != headSize_) {
        headSize_ = head.size();
        byHead_.clear();
        for (std::size_t i = 0; i < names_.size(); ++i)
            if (names_[i].size() >= headSize_)
                byHead_[platform::lowerAscii(std::string_view(names_[i]).substr(0, headSize_))].push_back(i);
    }
    // Example: the mask "abc*.dat" has head "abc", so only names beginning "abc" in any case are
    // tried against the full mask.
    const auto filed = byHead_.find(platform::lowerAscii(head));
    if (filed == byHead_.end())
        return;
    for (const std::size_t i : filed->second)
        if (MatchesMask(names_[i], Mask))
            addRegularFile(folder_, names_[i], List);
}

std::string IncludeTrailingPathDelimiter(const std::string& folder)
{
    // An empty folder stays empty, so Folder + name names a file in the current directory.
    if (folder.empty() || folder.back() == '/')
        return folder;
    return folder + "/";
}

} // namespace remote

} // namespace kvcomm
