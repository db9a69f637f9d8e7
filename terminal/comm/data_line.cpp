/*
 * Implements the session-free line helpers of the download: reading value texts, judging whether a
 * data line arrived damaged, classifying the lines around a series' data, and repairing a
 * ring-memory read-out. LearnPrefetchLayout finds the column positions from two matching data
 * lines. That layout then drives both RepairPrefetchCut, which joins the record cut across the end
 * and start of the collected lines, and FindPrefetchStart, which locates the oldest record.
 * Positions are 1-based throughout and reach std::string indices through chars.
 */
#include "terminal/comm/data_line.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/text.h"
#include "terminal/comm/download_repair.h"
#include "terminal/data/dump_tracker.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_obj.h"
#include "terminal/data/seawater.h"
#include "terminal/data/series_table.h"

using namespace kvdata;

namespace kvcomm {

namespace {

bool beginsWithN(const std::string& s) { return !s.empty() && s[0] == 'N'; }

// 1-based position of c in s, 0 when absent (and of its second occurrence).
int pos1(const std::string& s, char c)
{
    const auto p = s.find(c);
    return p == std::string::npos ? 0 : int(p) + 1;
}
int pos2(const std::string& s, char c)
{
    const auto p = s.find(c);
    if (p == std::string::npos)
        return 0;
    const auto q = s.find(c, p + 1);
    return q == std::string::npos ? 0 : int(q) + 1;
}

// Characters from..to (1-based, inclusive) of s; empty when out of range.
std::string chars(const std::string& s, int from, int to)
{
    if (from < 1)
        from = 1;
    if (to > int(s.size()))
        to = int(s.size());
    if (to < from)
        return {};
    return s.substr(std::size_t(from - 1), std::size_t(to - from + 1));
}

// Fixed-point with a decimal point whatever the locale, right-aligned in
// `width` characters: the repaired line is read again as the probe's own.
std::string formatWidth(double v, int width, int decimals)
{
    return PadLeft(FormatFixed(v, decimals), width);
}

// The head of the cut line up to and including the tag at 1-based `tagPos`,
// with the blank after the tag when the line has one there.
std::string headThroughTag(const std::string& last, int tagPos)
{
    std::string head = last.substr(0, std::min<std::size_t>(last.size(), std::size_t(tagPos + 1)));
    if (head.size() == std::size_t(tagPos + 1) && head.back() != ' ')
        head.pop_back();
    return head;
}

} // namespace

bool ReadDataValue(const std::string& Text, double& Value, int& Decimals)
{
    Decimals = 0;
    // Decimals is reset first, so it reads 0 after any failure, while Value keeps its old content.
    if (Text.empty() || Text == "023")
        return false;
    const char* b = Text.data();
    const char* e = b + Text.size();
    // from_chars does not accept a leading "+", so one is skipped here; "+", "+-5" and "++5" are
    // still refused.
    if (*b == '+') {
        ++b;
        if (b == e || *b == '-' || *b == '+')
            return false;
    }
    double v = 0;
    // The fixed format refuses exponents, and the whole text must be consumed, so "12.5x" fails.
    // Decimals count from the original text's first dot: "+12.50" gives 2.
    const auto r = std::from_chars(b, e, v, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v))
        return false;
    Value = v;
    const auto dot = Text.find('.');
    if (dot != std::string::npos)
        Decimals = int(Text.size() - dot - 1);
    return true;
}

bool DataLineDamaged(const std::string& Line)
{
    for (const char ch : Line) {
        const auto c = static_cast<unsigned char>(ch);
        // Any byte outside 0x20..0x7E marks the line damaged whatever it begins with. The shape
        // checks below apply only to lines beginning with "N".
        if (c < 0x20 || c >= 0x7F)
            return true;
    }
    if (Line.empty() || Line[0] != 'N')
        return false;
    auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto isValueTag = [](char c) { return std::string_view("NSCTPcO").find(c) != std::string_view::npos; };
    bool damaged = false;
    std::string once;  // the tags of single values met so far
    ForEachDataToken(Line, [&](const TDataToken& t) {
        if (damaged)
            return;
        if (!isLetter(t.Tag)) {
            damaged = true;
            return;
        }
        // "O" may repeat, but each other value tag may appear only once, so "N1 T2 T3" is damaged.
        if (t.Tag != 'O' && isValueTag(t.Tag)) {
            if (once.find(t.Tag) != std::string::npos) {
                damaged = true;
                return;
            }
            once += t.Tag;
        }
        // A value ending at the line's end passes. "T5.3x" fails, because the "x" after the value
        // is neither a blank nor a value tag.
        if (!t.Value.empty() && t.End < Line.size() && Line[t.End] != ' ' && !isValueTag(Line[t.End]))
            damaged = true;
    });
    return damaged;
}

// ---- ring memory ---------------------------------------------------------

TPrefetchLayout LearnPrefetchLayout(const std::vector<std::string>& Lines)
{
    TPrefetchLayout L;
    // Only the first adjacent pair of "N" lines that agree on the "T", "P" and both dot positions
    // and on their length sets the layout. Later pairs are not examined.
    for (std::size_t i = 0; i + 1 < Lines.size(); ++i) {
        const std::string& a = Lines[i];
        const std::string& b = Lines[i + 1];
        if (!beginsWithN(a) || !beginsWithN(b))
            continue;
        const int t = pos1(a, 'T'), p = pos1(a, 'P'), d1 = pos1(a, '.'), d2 = pos2(a, '.');
        if (t == 0 || p == 0 || d1 == 0 || d2 == 0 || a.empty())
            continue;
        if (pos1(b, 'T') != t || pos1(b, 'P') != p || pos1(b, '.') != d1 || pos2(b, '.') != d2 ||
            b.size() != a.size())
            continue;
        L.PosT = t;
        L.PosP = p;
        L.Dot1 = d1;
        L.Dot2 = d2;
        L.LineLen = int(a.size());
        // p is 1-based, so index p is the character right after the "P".
        L.AfterPBlank = std::size_t(p) < a.size() && a[std::size_t(p)] == ' ';
        break;
    }
    return L;
}

void RepairPrefetchCut(std::vector<std::string>& Lines, const TPrefetchLayout& L)
{
    if (Lines.size() <= 5)
        return;
    // last is a copy. first, beforeLast and second are distinct elements when there are more than
    // 5 lines, and they stay valid because only contents change before the final pop_back.
    const std::string last = Lines.back();
    std::string& first = Lines.front();
    const std::string joined = last + first;
    const std::size_t n = Lines.size();
    const std::string& beforeLast = Lines[n - 2];
    const std::string& second = Lines[1];
    const bool firstHasT = first.find('T') != std::string::npos;
    const bool lastHasT = last.find('T') != std::string::npos;
    const int lastLen = int(last.size());

    // The mean of a column of the line before the last and the second line.
    auto meanOf = [&](int from, int to, int width, int decimals) -> std::string {
        // "023" marks a value that could not be rebuilt; both neighbours' columns must read as
        // numbers. For example, 12.340 and 12.360 give "12.350".
        std::string value = "023";
        if (beginsWithN(beforeLast) || beginsWithN(second)) {
            double a = 0, b = 0;
            int d = 0;
            if (ReadDataValue(platform::trimControls(chars(beforeLast, from, to)), a, d) &&
                ReadDataValue(platform::trimControls(chars(second, from, to)), b, d))
                value = formatWidth((a + b) / 2.0, width, decimals);
        }
        return value;
    };

    // A full-length "N" last line is taken as whole: it is kept, and first only gets its "N" back
    // when it lacks one.
    if (lastLen == L.LineLen && beginsWithN(last)) {
        if (!beginsWithN(first))
            first = "N" + first;
        return;
    }
    // The cases are tried in order, each assuming that one piece was lost at the cut. A joined
    // text longer than a line is kept as joined. With no "T" in either half, the "T" itself is
    // taken as lost.
    if (int(joined.size()) > L.LineLen) {
        first = joined;
    } else if (!firstHasT && !lastHasT) {
        first = last + "T" + first;
    } else if (!firstHasT && (lastLen == L.Dot1 - 1 || lastLen == L.Dot2 - 1)) {
        first = last + "." + first;
    } else if (!firstHasT && lastLen < L.PosP - 2) {
        // The temperature value is cut.
        const std::string value = meanOf(L.PosT + 1, L.PosP - 1, 6, 3);
        const auto p = first.find('P');
        // The first line's text before its "P" is dropped and replaced by the rebuilt temperature,
        // 6 wide with 3 decimals.
        first = headThroughTag(last, L.PosT) + value + " " + (p == std::string::npos ? std::string() : first.substr(p));
    } else if (!firstHasT) {
        // The cut is at or after the pressure column.
        if (L.PosP == lastLen + 2)
            first = last + " " + first;
        else if (L.PosP == lastLen + 1)
            first = last + "P" + first;
        else if (L.AfterPBlank && lastLen == L.PosP)
            first = last + " " + first;
        else
            first = headThroughTag(last, L.PosP) + meanOf(L.PosP + 1, 1 << 20, 8, 3);
    } else {
        // The cut is inside the number field: the number follows the line
        // before the last or precedes the second. A neighbour that cannot be
        // read, or whose number has no successor (predecessor) in range,
        // gives 0, which the data-line parser replaces by the next number.
        int64_t b = 0;
        // The neighbour's number is read from column 2 to just before the "T". The defaults -1 and
        // 1 make an unreadable number give 0.
        if (beginsWithN(beforeLast))
            b = int64_t(StrToIntDefault(platform::trimControls(chars(beforeLast, 2, L.PosT - 1)), -1)) + 1;
        else
            b = int64_t(StrToIntDefault(platform::trimControls(chars(second, 2, L.PosT - 1)), 1)) - 1;
        // A result outside int32_t, such as the successor of INT32_MAX, also becomes 0.
        if (b < INT32_MIN || b > INT32_MAX)
            b = 0;
        std::string num = std::to_string(b);
        // Width PosT-3 puts the "T" back in its column: with PosT at 8, the "N", 5 characters and
        // a blank fill columns 1..7.
        const int width = L.PosT - 3;
        if (int(num.size()) < width)
            num.insert(0, std::size_t(width - int(num.size())), ' ');
        first = "N" + num + " " + first.substr(first.find('T'));
    }
    // Every case except the whole last line ends here, the last line's head having moved into the
    // first.
    Lines.pop_back();
}

TPrefetchStart FindPrefetchStart(const std::vector<std::string>& Lines, const TPrefetchLayout& L,
                                 int32_t FirstNo)
{
    TPrefetchStart s{Lines.size(), FirstNo};
    bool have = false;
    int32_t prev = 0;
    for (std::size_t i = 0; i < Lines.size(); ++i) {
        if (!beginsWithN(Lines[i]))
            continue;
        int32_t n = 0;
        // Lines without an "N", with an unreadable number, or with a number of 0 or less are
        // skipped and never become the previous number.
        if (!ReadInteger(platform::trimControls(chars(Lines[i], 2, L.PosT - 1)), n) || n <= 0)
            continue;
        // The numbers 900, 901, 902, 1 give the index of the line holding 1, with OldestNo 1.
        if (have && n < prev) {
            s.Index = i;
            s.OldestNo = n;
            return s;
        }
        prev = n;
        have = true;
    }
    return s;
}

// ---- leading characters ----------------------------------------------------

void TrimLeadingJunk(std::string& Line, const std::string& Set)
{
    for (int k = 0; k < 4 && Line.size() > 1 && Set.find(Line[0]) == std::string::npos; ++k)
        Line.erase(0, 1);
}

bool IsReferenceKindLine(const std::string& Line)
{
    if (Line.empty() || (Line[0] != 'C' && Line[0] != 'S' && Line[0] != 'T'))
        return false;
    // A line shorter than 5 compares its whole text, so a lone "S" counts as a reference line.
    return platform::lowerAscii(std::string_view(Line).substr(0, 5)) != "start";
}

bool IsDataKindLine(const std::string& Line)
{
    if (Line.size() <= 10 || (Line[0] != 'N' && Line[0] != ' '))
        return false;
    return Line.find_first_of("0123456789") != std::string::npos;
}

bool HasIntervalWord(const std::string& Line)
{
    const std::string lo = platform::lowerAscii(Line);
    return lo.find("interval") != std::string::npos || lo.find("intv") != std::string::npos;
}

bool HasDateLineForm(const std::string& Line)
{
    if (!HasIntervalWord(Line))
        return false;
    const std::size_t blank = Line.find(' ');
    // blank+8 must be an index inside the line. In "Interval 24-03-06" the blank is at 8 and the
    // digits sit at 9..16. Any non-digit, non-blank separator passes, so "24/03/06" matches too.
    if (blank == std::string::npos || blank + 8 >= Line.size())
        return false;
    const auto digit = [&](std::size_t k) { return Line[blank + k] >= '0' && Line[blank + k] <= '9'; };
    const auto separator = [&](std::size_t k) { return !digit(k) && Line[blank + k] != ' '; };
    return digit(1) && digit(2) && separator(3) && digit(4) && digit(5) && separator(6) && digit(7) && digit(8);
}

} // namespace kvcomm
