/*
 * Turns the text of an FTP LIST answer into entries. ParseListing splits the text into lines,
 * passes them through NormaliseListing and keeps each line that ParseListingLine reads.
 * ParseListingLine splits a line at blanks and chooses the DOS form when the first token starts
 * with a digit, otherwise the Unix form. The Unix reader searches the tokens for a month, day and
 * year-or-clock group, while the DOS reader takes its fields from fixed token positions.
 * IsSafeServerName is a separate check on the names that result.
 */
#include "terminal/comm/remote/ftp_listing.h"

#include <cctype>
#include <cstring>

#include "platform/lines.h"
#include "platform/text.h"
#include "terminal/comm/remote/station_text.h"

using namespace kvdata;

namespace kvcomm {

namespace remote {

// The suffix holds the text of the latest section header and applies to every kept line until the
// next header replaces it.
std::vector<std::string> NormaliseListing(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    std::string suffix;
    bool inSection = false;
    for (const auto& line : lines) {
        if (line.empty())
            continue;
        if (line.back() == ':') {
            suffix = line.substr(0, line.size() - 1);
            inSection = true;
            continue;
        }
        if (!inSection) {
            out.push_back(line);
            continue;
        }
        // A one-character line is compared whole, because it has no last two characters.
        const std::string lastTwo = line.size() >= 2 ? line.substr(line.size() - 2) : line;
        if (platform::trimControls(lastTwo) == ".")
            out.push_back(line.substr(0, line.size() - 1) + suffix);
    }
    return out;
}

namespace {

struct Token {
    std::size_t begin, end;
};

// Tokens are kept as offsets into the line, not copies, so a name can later be taken from the line
// itself with its inner blanks.
std::vector<Token> tokens(const std::string& s)
{
    std::vector<Token> t;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && platform::isBlank(s[i]))
            ++i;
        if (i >= s.size())
            break;
        const std::size_t b = i;
        while (i < s.size() && !platform::isBlank(s[i]))
            ++i;
        t.push_back({b, i});
    }
    return t;
}

bool allDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// The value of a run of digits; a run above 999999 gives 1000000, more than
// any date or clock field takes.
int toInt(std::string_view s)
{
    int v = 0;
    for (char c : s) {
        v = v * 10 + (c - '0');
        if (v > 999999)
            return 1000000;
    }
    return v;
}

// Gives 1 to 12 for a three-letter English month abbreviation in any case, and 0 for anything
// else.
int monthOf(std::string_view s)
{
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    if (s.size() != 3)
        return 0;
    for (int m = 0; m < 12; ++m)
        if (platform::equalIgnoringCase(s, months[m]))
            return m + 1;
    return 0;
}

// "hh:mm" -> minutes of the day; -1 when it is not one.
int clockOf(std::string_view s)
{
    // "9:05" gives 545. "24:00" and "9:60" give -1, and so does ":05", because an empty hour field
    // is not all digits.
    const auto colon = s.find(':');
    if (colon == std::string_view::npos || !allDigits(s.substr(0, colon)) || !allDigits(s.substr(colon + 1)))
        return -1;
    const int h = toInt(s.substr(0, colon)), m = toInt(s.substr(colon + 1));
    return h < 24 && m < 60 ? h * 60 + m : -1;
}

// The owner, group and size columns vary between servers, so the scan takes the first month token
// that is followed by a day and by a year or a clock.
bool parseUnix(const std::string& line, const std::vector<Token>& t, TDateTime now, TFtpEntry& e)
{
    const std::string_view perms(line.data() + t[0].begin, t[0].end - t[0].begin);
    if (perms.size() < 10 || !std::strchr("-dlbcps", perms[0]))
        return false;
    // The bound k + 2 < t.size() makes sure the month, the day and the third token all exist.
    for (std::size_t k = 1; k + 2 < t.size(); ++k) {
        const auto text = [&](std::size_t i) {
            return std::string_view(line.data() + t[i].begin, t[i].end - t[i].begin);
        };
        const int month = monthOf(text(k));
        if (month == 0 || !allDigits(text(k + 1)))
            continue;
        const int day = toInt(text(k + 1));
        const std::string_view third = text(k + 2);
        int year = 0, minutes = -1;
        // A digit run of any length other than four has no colon, so clockOf rejects it and the
        // scan moves on.
        const bool withYear = allDigits(third) && third.size() == 4;
        if (withYear)
            year = toInt(third);
        else if ((minutes = clockOf(third)) < 0)
            continue;
        // The name: everything after the blank that follows the date.
        const std::size_t nameAt = t[k + 2].end + 1;
        // The name starts one character after the date, so blanks inside the name are kept. A line
        // with nothing after the date names no entry.
        if (nameAt >= line.size())
            return false;
        e.Name = line.substr(nameAt);
        TDateTime date;
        if (!withYear) {
            int y, mo, d;
            DecodeDate(now, y, mo, d);
            // With Now at 2024-01-02, "Dec 31 10:00" would fall more than a day after Now, so it
            // becomes 2023-12-31. A day that does not exist in Now's year is also tried a year
            // earlier.
            if (!TryEncodeDate(y, month, day, date) || date + MinutesToDays(minutes) > now + 1) {
                if (!TryEncodeDate(y - 1, month, day, date))
                    return false;
            }
            e.Modified = date + MinutesToDays(minutes);
            e.HasTimeOfDay = true;
        } else {
            if (!TryEncodeDate(year, month, day, date))
                return false;
            e.Modified = date;
            e.HasTimeOfDay = false;
        }
        // Only '-' counts as a file and 'd' as a folder; links, devices and the other kinds are
        // Other.
        e.Type = perms[0] == 'd' ? TFtpEntry::Directory : perms[0] == '-' ? TFtpEntry::File : TFtpEntry::Other;
        return true;
    }
    return false;
}

// The date with its time of day: before 30 December 1899 the day count is
// negative and the time of day is taken from it, not added.
TDateTime withTimeOfDay(TDateTime date, int minutes)
{
    return date < 0 ? date - MinutesToDays(minutes) : date + MinutesToDays(minutes);
}

// "05-08-24  12:34PM  <DIR>  name" or "... 1234 name".
bool parseDos(const std::string& line, const std::vector<Token>& t, TFtpEntry& e)
{
    // The line needs four tokens: the date, the clock, the size or "<DIR>", and the name.
    if (t.size() < 4)
        return false;
    const std::string date = line.substr(t[0].begin, t[0].end - t[0].begin);
    const std::string clock = line.substr(t[1].begin, t[1].end - t[1].begin);
    const std::string sizeOrDir = line.substr(t[2].begin, t[2].end - t[2].begin);
    if (date.size() < 8 || date[2] != '-' || date[5] != '-')
        return false;
    const std::string mm = date.substr(0, 2), dd = date.substr(3, 2), yy = date.substr(6);
    if (!allDigits(mm) || !allDigits(dd) || !allDigits(yy) || (yy.size() != 2 && yy.size() != 4))
        return false;
    int year = toInt(yy);
    // Two-digit years 00 to 69 fall in the 2000s and 70 to 99 in the 1900s, so "05-08-24" gives
    // 2024.
    if (yy.size() == 2)
        year += year < 70 ? 2000 : 1900;
    int minutes = -1;
    const std::string ampm = clock.size() > 2 ? clock.substr(clock.size() - 2) : std::string();
    const bool pm = platform::equalIgnoringCase(ampm, "PM");
    if (pm || platform::equalIgnoringCase(ampm, "AM")) {
        // 12:xxAM is just after midnight, 12:xxPM just after noon.
        const int m = clockOf(std::string_view(clock).substr(0, clock.size() - 2));
        // Only hours 1 to 12 are accepted. For "12:34PM", m is 754, (12 % 12) * 60 + 34 + 720
        // gives 754 (12:34), and "12:05AM" gives 5.
        if (m < 60 || m >= 13 * 60)
            return false;
        minutes = (m / 60 % 12) * 60 + m % 60 + (pm ? 12 * 60 : 0);
    } else {
        minutes = clockOf(clock);
    }
    if (minutes < 0)
        return false;
    TDateTime d;
    if (!TryEncodeDate(year, toInt(mm), toInt(dd), d))
        return false;
    if (platform::equalIgnoringCase(sizeOrDir, "<DIR>"))
        e.Type = TFtpEntry::Directory;
    else if (allDigits(sizeOrDir))
        e.Type = TFtpEntry::File;
    else
        return false;
    // The name is the rest of the line from the fourth token on, with its inner blanks.
    e.Name = line.substr(t[3].begin);
    e.Modified = withTimeOfDay(d, minutes);
    e.HasTimeOfDay = true;
    return true;
}

} // namespace

bool ParseListingLine(const std::string& raw, TDateTime Now, TFtpEntry& entry)
{
    // The line end is removed first, so it cannot become part of the name.
    const std::string line(platform::withoutLineEnd(raw));
    const auto t = tokens(line);
    if (t.empty())
        return false;
    // The entry is reset so that nothing from an earlier line carries over; on false it may still
    // hold fields filled before the parse gave up.
    entry = TFtpEntry{};
    if (std::isdigit(static_cast<unsigned char>(line[t[0].begin])))
        return parseDos(line, t, entry);
    return t.size() >= 4 && parseUnix(line, t, Now, entry);
}

std::vector<TFtpEntry> ParseListing(const std::string& listing, TDateTime Now)
{
    std::vector<TFtpEntry> out;
    for (const auto& line : NormaliseListing(platform::splitLines(listing))) {
        TFtpEntry e;
        if (ParseListingLine(line, Now, e))
            out.push_back(std::move(e));
    }
    return out;
}

// Bytes from 0x80 upwards pass, so names with non-ASCII characters are accepted.
bool IsSafeServerName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
    return true;
}

} // namespace remote

} // namespace kvcomm
