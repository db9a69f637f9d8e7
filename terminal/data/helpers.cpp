/*
 * Text, number and time helpers for the data code. Number parsing funnels through parseDot: the
 * callers first turn the locale's or any decimal separator into "." and then demand a strict
 * whole-text match. Coordinates are formatted by rounding the absolute value to an integer count
 * of small units with SplitDegrees, then cutting that count into degrees, minutes and seconds. The
 * rest covers tokenising, padding, file names, Base64 decoding and a few process queries.
 */
#include "terminal/data/helpers.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

#include "platform/text.h"

namespace kvdata {

namespace {

// Strict reading of a number whose decimal separator is already ".".
bool parseDot(const std::string& text, double& value)
{
    const std::string t = platform::trimBlanks(text);
    if (t.empty())
        return false;
    // A leading '+' is stepped over because std::from_chars does not accept one; "+-1" is rejected
    // outright.
    size_t p = t[0] == '+' ? 1 : 0;
    if (p >= t.size() || (p == 1 && t[p] == '-'))
        return false;
    bool digit = false;
    // Only digits, point, exponent letters and signs may appear, with at least one digit, so texts
    // like "inf" or "nan" that from_chars would read are refused.
    for (size_t i = p; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '.' && c != 'e' && c != 'E' && c != '-' && c != '+')
            return false;
    }
    if (!digit)
        return false;
    double v = 0;
    auto [ptr, ec] = std::from_chars(t.data() + p, t.data() + t.size(), v, std::chars_format::general);
    // The whole text must be consumed: "1-2" stops at the '-' and fails.
    if (ec != std::errc() || ptr != t.data() + t.size())
        return false;
    value = v;
    return true;
}

// The most decimals a fixed-point text gets: a double carries 17 significant
// digits, and a count that comes from outside (a descriptor, a file) must not
// decide how much is written.
constexpr int kMaxFixedDecimals = 18;

std::string fixed(double v, int decimals)
{
    decimals = std::clamp(decimals, 0, kMaxFixedDecimals);
    char buf[400];  // 309 integer digits of the largest double, sign, point, decimals
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return std::string();
    return std::string(buf, ptr);
}

const char kDegree[] = "\xC2\xB0";

} // namespace

// ---- Text ----

std::string AddPlusSign(const std::string& S)
{
    // Only a text starting with a digit gets the sign: "3" gives "+3"; "-3" and "" are returned as
    // they are.
    return (!S.empty() && S[0] >= '0' && S[0] <= '9') ? "+" + S : S;
}

bool StartsWithText(const std::string& Prefix, const std::string& S)
{
    // Case-sensitive; a shorter S compares unequal, and an empty Prefix matches every S.
    return S.compare(0, Prefix.size(), Prefix) == 0;
}

int32_t CountSubStr(const std::string& SubStr, const std::string& S, bool CaseSensitive)
{
    if (SubStr.empty())
        return 0;
    const std::string sub = CaseSensitive ? SubStr : platform::lowerAscii(SubStr);
    const std::string s = CaseSensitive ? S : platform::lowerAscii(S);
    int32_t n = 0;
    // The search resumes after each match, so matches do not overlap: "aa" occurs once in "aaa".
    for (size_t p = s.find(sub); p != std::string::npos; p = s.find(sub, p + sub.size()))
        ++n;
    return n;
}

int32_t PosAfterText(const std::string& SubStr, const std::string& S)
{
    if (SubStr.empty())
        return 0;
    const size_t p = platform::lowerAscii(S).find(platform::lowerAscii(SubStr));
    // Case-insensitive; returns the 1-based position just after the match, or 0: "ab" in "xab c"
    // is found at 0-based 1, giving 1 + 2 + 1 = 4.
    return p == std::string::npos ? 0 : int32_t(p + SubStr.size() + 1);
}

void NextToken(std::string& S, char Sep, std::string& Token)
{
    const size_t p = S.find(Sep);
    // Without a separator the whole rest becomes the token and S is emptied; otherwise the
    // separator is consumed too.
    if (p == std::string::npos) {
        Token = S;
        S.clear();
    } else {
        Token = S.substr(0, p);
        S.erase(0, p + 1);
    }
}

void NextTokenTrim(std::string& S, char Sep, std::string& Token)
{
    NextToken(S, Sep, Token);
    // Only the remainder is trimmed, not the token.
    S = platform::trimBlanks(S);
}

std::string ZeroPad(const std::string& S, int Width)
{
    std::string r = S;
    // Pads with zeros first, then turns blanks and minus signs into zeros and puts one minus in
    // front: "-5" at width 4 becomes "00-5", then "0005", then "-005".
    if (int(r.size()) < Width)
        r.insert(0, size_t(Width) - r.size(), '0');
    bool minus = false;
    for (char& c : r) {
        if (c == '-')
            minus = true;
        if (c == ' ' || c == '-')
            c = '0';
    }
    if (minus && !r.empty())
        r[0] = '-';
    return r;
}

std::string PadLeft(const std::string& S, int Width)
{
    return int(S.size()) < Width ? std::string(size_t(Width) - S.size(), ' ') + S : S;
}

std::string StripFileExt(const std::string& FileName)
{
    const size_t dot = FileName.rfind('.');
    const size_t slash = FileName.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return FileName;
    // Only an extension of up to three characters after a dot in the last path part is removed:
    // "a.txt" gives "a", "a.json" stays whole.
    return FileName.size() - dot <= 4 ? FileName.substr(0, dot) : FileName;
}

std::string SeriesSuffix(int32_t Number)
{
    return "_Ser" + ZeroPad(std::to_string(Number), 2);
}

// ---- Numbers and locale ----

std::string LocaleDecimalSeparator()
{
    const lconv* lc = std::localeconv();
    // Falls back to "." when the C locale reports no decimal point.
    return lc && lc->decimal_point && *lc->decimal_point ? lc->decimal_point : ".";
}

std::string LocaleThousandSeparator()
{
    const lconv* lc = std::localeconv();
    return lc && lc->thousands_sep ? lc->thousands_sep : "";
}

std::string LocalizeDecimalSeparator(const std::string& S)
{
    std::string r = S;
    const bool comma = LocaleDecimalSeparator() == ",";
    // Only the first occurrence of the other separator is swapped.
    const size_t p = r.find(comma ? '.' : ',');
    if (p != std::string::npos)
        r[p] = comma ? ',' : '.';
    return r;
}

std::string FloatTextToDot(const std::string& S)
{
    std::string r = S;
    const std::string thousands = LocaleThousandSeparator();
    // Thousands separators are removed before the decimal separator becomes ".", so "1.234,5" in a
    // comma locale with "." grouping becomes "1234.5".
    if (!thousands.empty())
        for (size_t p = r.find(thousands); p != std::string::npos; p = r.find(thousands, p))
            r.erase(p, thousands.size());
    const std::string dec = LocaleDecimalSeparator();
    if (dec != ".")
        for (size_t p = r.find(dec); p != std::string::npos; p = r.find(dec, p + 1))
            r.replace(p, dec.size(), ".");
    return r;
}

double StrToFloatAny(const std::string& S, double Default)
{
    std::string t = S;
    int separators = 0;
    // Both ',' and '.' count as the decimal separator; more than one of them, as in "1,234.5",
    // gives Default.
    for (char& c : t)
        if (c == ',' || c == '.') {
            c = '.';
            ++separators;
        }
    double v;
    return separators <= 1 && parseDot(t, v) ? v : Default;
}

bool TryStrToFloat(const std::string& S, double& Value)
{
    const std::string dec = LocaleDecimalSeparator();
    std::string t = S;
    if (dec != ".") {
        // In a locale whose separator is not ".", a typed "." makes the text invalid rather than
        // being read.
        if (t.find('.') != std::string::npos)
            return false;
        for (size_t p = t.find(dec); p != std::string::npos; p = t.find(dec, p + 1))
            t.replace(p, dec.size(), ".");
    }
    size_t points = 0;
    for (char c : t)
        points += c == '.';
    return points <= 1 && parseDot(t, Value);
}

double StrToFloatDef(const std::string& S, double Default)
{
    double v;
    return TryStrToFloat(S, v) ? v : Default;
}

std::string FormatFixed(double Value, int Decimals)
{
    return fixed(Value, Decimals);
}

bool ReadInteger(const std::string& Text, int32_t& Value)
{
    std::size_t i = 0;
    while (i < Text.size() && Text[i] == ' ')
        ++i;
    bool neg = false;
    if (i < Text.size() && (Text[i] == '+' || Text[i] == '-'))
        neg = Text[i++] == '-';
    if (i >= Text.size())
        return false;
    int64_t v = 0;
    // The magnitude may reach 2147483648 so that "-2147483648" is accepted; the same digits
    // without a minus fail the test after the sign is applied. Trailing blanks make the text
    // invalid.
    for (; i < Text.size(); ++i) {
        if (Text[i] < '0' || Text[i] > '9')
            return false;
        v = v * 10 + (Text[i] - '0');
        if (v > 2147483648LL)
            return false;
    }
    v = neg ? -v : v;
    if (v > 2147483647LL)
        return false;
    Value = int32_t(v);
    return true;
}

int32_t StrToIntDefault(const std::string& Text, int32_t Default)
{
    int32_t v = 0;
    return ReadInteger(Text, v) ? v : Default;
}

// ---- Time, coordinates and system ----

TDateTime NowUTC()
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // 25569 is 1 January 1970 counted from 30 December 1899.
    return 25569.0 + double(ms) / 86400000.0;
}

TDegreeSplit SplitDegrees(double Value, int64_t UnitsPerDegree)
{
    // The sign is dropped; with 600000 units per degree, 12.5 rounds to 7500000, giving 12 degrees
    // and 300000 units.
    const int64_t n = std::llround(std::fabs(Value) * double(UnitsPerDegree));
    return {n / UnitsPerDegree, n % UnitsPerDegree};
}

void FormatDegMin(const std::string& Letters, bool PadMinutes, std::string& Result, double Value)
{
    // Written so that a NaN also fails the range test.
    if (!(Value >= -180.0 && Value <= 180.0)) {
        Result = "     -           ";
        return;
    }
    const double guard = 1.0 / 120000000.0;
    // Moves the value 1/200 of a unit away from zero before the rounding in SplitDegrees.
    const double v = Value >= 0 ? Value + guard : Value - guard;
    const TDegreeSplit d = SplitDegrees(v, 600000);
    // A unit is 1/10000 minute: 300000 units give "30.0000"; padding turns "5.0000" into
    // "05.0000".
    std::string minutes = fixed(double(d.Units) / 10000.0, 4);
    if (PadMinutes && minutes.size() < 7)
        minutes.insert(0, 7 - minutes.size(), '0');
    std::string hemi;
    // The first letter is for values of 0 and above, the second for negatives; with "NS", 12.5
    // gives "12° 30.0000' N".
    const size_t letter = v >= 0 ? 0 : 1;
    if (Letters.size() > letter)
        hemi = Letters[letter];
    Result = std::to_string(d.Deg) + kDegree + " " + minutes + "' " + hemi;
}

void DegMinText(const std::string& Letters, std::string& Result, double Value)
{
    FormatDegMin(Letters, false, Result, Value);
}

void SplitDegMinSec(const std::string& Letters, std::string& Deg, std::string& Min,
                    std::string& Hemi, std::string& Sec, double Value)
{
    if (!(Value >= -180.0 && Value <= 180.0)) {
        Deg.clear();
        Min.clear();
        Hemi.clear();
        Sec.clear();
        return;
    }
    // A unit is a tenth of a second: 12.5 gives 450000 units, so 12 degrees, 18000 units, Min "30"
    // and Sec "0.0".
    const TDegreeSplit d = SplitDegrees(Value, 36000);
    Sec = fixed(double(d.Units % 600) / 10.0, 1);
    Min = std::to_string(d.Units / 600);
    Deg = std::to_string(d.Deg);
    // With no letters the sign goes onto the degrees instead.
    if (Letters.empty()) {
        if (Value < 0)
            Deg = "-" + Deg;
        Hemi.clear();
    } else {
        const size_t letter = Value >= 0 ? 0 : 1;
        Hemi = Letters.size() > letter ? std::string(1, Letters[letter]) : std::string();
    }
}

std::string Base64Decode(const std::string& S)
{
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char ch : S) {
        int v;
        if (ch >= 'A' && ch <= 'Z')
            v = ch - 'A';
        else if (ch >= 'a' && ch <= 'z')
            v = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9')
            v = ch - '0' + 52;
        else if (ch == '+')
            v = 62;
        else if (ch == '/')
            v = 63;
        else
            continue;
        // Six bits are added per symbol and a byte is emitted whenever eight are waiting; '=' and
        // other characters are skipped. For "TQ==" the 12 bits give one byte, 77, and 4 bits are
        // left over and dropped.
        bits = (bits << 6) | uint32_t(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xFF);
        }
    }
    return out;
}

uint8_t GetElevationType()
{
    // 2 when the effective user is root, else 1.
    return ::geteuid() == 0 ? 2 : 1;
}

std::string GetEnvVar(const std::string& Name)
{
    const char* v = std::getenv(Name.c_str());
    return v ? std::string(v) : std::string();
}

void ChDirQuiet(const std::string& Dir)
{
    if (::chdir(Dir.c_str()) != 0) {
        // A folder that cannot be entered leaves the current one as it was.
    }
}

} // namespace kvdata
