/*
 * Hand-written matchers for logger text lines, each reproducing the pattern given in its comment:
 * measurement-line detection, PAR and OxR tokens, date-time stamps with optional DATE and TIME
 * names, and name-value tokens. findDateTime scans for a stamp from a position; removeDateTimes
 * cuts every stamp out, returning the first and the remaining text, copied into scratch only when
 * that text is not a plain suffix of the line. Every scanner works on string_view positions and
 * checks bounds before each read.
 */
#include "extension/import/line_match.h"

#include <cstring>

namespace vyt::linematch {

namespace {

// Positions at or past the end are simply not digits.
bool digit(std::string_view s, std::size_t at) { return at < s.size() && s[at] >= '0' && s[at] <= '9'; }

bool nameChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

template <std::size_t N>
bool at(std::string_view s, std::size_t pos, const char (&word)[N])
{
    // The first byte decides almost always; compare the rest only then.
    constexpr std::size_t length = N - 1;
    // The length test keeps memcmp inside the view; N - 1 leaves out the literal's terminating
    // NUL.
    return pos < s.size() && s[pos] == word[0] && s.size() - pos >= length &&
           std::memcmp(s.data() + pos, word, length) == 0;
}

// The two sets of separators of the patterns: [ T;] and [ =:].
bool dateSeparator(char c) { return c == ' ' || c == 'T' || c == ';'; }
bool nameSeparator(char c) { return c == ' ' || c == '=' || c == ':'; }

template <typename InSet>
std::size_t runOf(std::string_view s, std::size_t pos, InSet inSet)
{
    // Counts consecutive characters in the set from pos; 0 when none.
    std::size_t n = 0;
    while (pos + n < s.size() && inSet(s[pos + n]))
        ++n;
    return n;
}

// [+-]?[0-9] at pos
bool signedDigit(std::string_view s, std::size_t pos)
{
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-'))
        ++pos;
    return digit(s, pos);
}

// The unsigned cast makes characters below '0' wrap to large values, so one comparison covers both
// ends.
bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// [0-9]{4}-[0-9]{2}-[0-9]{2}
bool dateAt(std::string_view s, std::size_t p)
{
    if (p + 10 > s.size())
        return false;
    const char* c = s.data() + p;
    return isDigit(c[0]) && isDigit(c[1]) && isDigit(c[2]) && isDigit(c[3]) && c[4] == '-' && isDigit(c[5]) &&
           isDigit(c[6]) && c[7] == '-' && isDigit(c[8]) && isDigit(c[9]);
}

// [0-9]{2}:[0-9]{2}:[0-9]{2}(?:\.[0-9]+)?  -> end of the greedy match, or 0
std::size_t timeAt(std::string_view s, std::size_t p)
{
    // hh:mm:ss needs 8 characters; a fraction counts only when a digit follows the dot, so
    // "12:00:00." ends at 8 and "12:00:00.5" at 10.
    if (p + 8 > s.size())
        return 0;
    const char* c = s.data() + p;
    if (!(isDigit(c[0]) && isDigit(c[1]) && c[2] == ':' && isDigit(c[3]) && isDigit(c[4]) && c[5] == ':' &&
          isDigit(c[6]) && isDigit(c[7])))
        return 0;
    std::size_t e = p + 8;
    if (e < s.size() && s[e] == '.' && digit(s, e + 1)) {
        ++e;
        while (digit(s, e))
            ++e;
    }
    return e;
}

// The date-time pattern from its date group on, at p.
bool dateTimeFrom(std::string_view s, std::size_t p, DateTime& m)
{
    if (!dateAt(s, p))
        return false;
    const std::size_t q = p + 10;
    // When the run is 0 the loop does not run and the match fails, since at least one separator is
    // required.
    const std::size_t run = runOf(s, q, dateSeparator);
    // [ T;]+ is greedy and gives back one character at a time.
    for (std::size_t k = run; k >= 1; --k) {
        const std::size_t r = q + k;
        // At each split, the named form "TIME" plus separators plus time is tried before a bare
        // time at the same place.
        if (at(s, r, "TIME")) {
            const std::size_t gap = runOf(s, r + 4, nameSeparator);
            if (gap > 0) {
                if (const std::size_t e = timeAt(s, r + 4 + gap)) {
                    m.date = s.substr(p, 10);
                    m.time = s.substr(r + 4 + gap, e - (r + 4 + gap));
                    m.end = e;
                    return true;
                }
            }
        }
        if (const std::size_t e = timeAt(s, r)) {
            m.date = s.substr(p, 10);
            m.time = s.substr(r, e - r);
            m.end = e;
            return true;
        }
    }
    return false;
}

} // namespace

bool hasFullToken(std::string_view line)
{
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A token may start only at the line start or after a space or semicolon.
        if (i > 0 && line[i - 1] != ' ' && line[i - 1] != ';')
            continue;
        // The sign or digit must follow the three letters directly: "OXR-3" matches, "OXR -3" does
        // not.
        if ((at(line, i, "Par") || at(line, i, "PAR") || at(line, i, "OxR") || at(line, i, "OXR")) &&
            signedDigit(line, i + 3))
            return true;
    }
    return false;
}

bool isMeasurementLine(std::string_view line)
{
    if (line.empty())
        return false;
    switch (line[0]) {
    // N plus a digit, COUNT plus a separator, a PAR/OxR name plus a signed digit, or a leading
    // yyyy-mm-dd date.
    case 'N': return digit(line, 1);
    case 'C': return at(line, 0, "COUNT") && line.size() > 5 && nameSeparator(line[5]);
    case 'P':
    case 'O':
        return (at(line, 0, "Par") || at(line, 0, "PAR") || at(line, 0, "OxR") || at(line, 0, "OXR")) &&
               signedDigit(line, 3);
    default: return dateAt(line, 0);
    }
}

bool findDateTime(std::string_view line, std::size_t from, DateTime& m)
{
    // 19 is the shortest possible match: 10 date characters, one separator, 8 time characters.
    for (std::size_t s = from; s + 19 <= line.size(); ++s) {
        // Every match starts with "DATE" or with a date, whose fifth
        // character is its first "-".
        const char c = line[s];
        if (c == 'D') {
            if (at(line, s, "DATE")) {
                const std::size_t gap = runOf(line, s + 4, nameSeparator);
                if (gap > 0 && dateTimeFrom(line, s + 4 + gap, m)) {
                    m.begin = s;
                    return true;
                }
            }
        } else if (c >= '0' && c <= '9' && line[s + 4] == '-' && dateTimeFrom(line, s, m)) {
            m.begin = s;
            return true;
        }
    }
    return false;
}

bool removeDateTimes(std::string_view line, std::string& scratch, std::string_view& rest, DateTime& first)
{
    if (!findDateTime(line, 0, first))
        return false;
    DateTime next;
    // With one match at the line start, rest can view the line itself and scratch stays untouched.
    if (!findDateTime(line, first.end, next)) {
        // One match: at the start of the line (as a rule) the rest is a view of it.
        if (first.begin == 0) {
            rest = line.substr(first.end);
            return true;
        }
        scratch.assign(line.substr(0, first.begin));
        scratch.append(line.substr(first.end));
        rest = scratch;
        return true;
    }
    // With several matches, the text between them is joined into scratch, dropping every stamp.
    scratch.assign(line.substr(0, first.begin));
    std::size_t pos = first.end;
    do {
        scratch.append(line.substr(pos, next.begin - pos));
        pos = next.end;
    } while (findDateTime(line, pos, next));
    scratch.append(line.substr(pos));
    rest = scratch;
    return true;
}

bool removeDateTimes(std::string_view line, std::string& rest, DateTime& first)
{
    std::string_view view;
    if (!removeDateTimes(line, rest, view, first))
        return false;
    // A view into the line is copied into rest; a view already into rest's buffer needs no copy.
    if (view.data() != rest.data())
        rest.assign(view);
    return true;
}

bool nextToken(std::string_view s, std::size_t from, Token& t)
{
    std::size_t i = from;
    while (i < s.size()) {
        if (!nameChar(s[i])) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        while (i < s.size() && nameChar(s[i]))
            ++i;
        // The value: sign, then digits with an optional fraction or a bare
        // fraction, then an optional exponent.
        std::size_t j = i;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (digit(s, j)) {
            while (digit(s, j))
                ++j;
            if (j < s.size() && s[j] == '.') {
                ++j;
                while (digit(s, j))
                    ++j;
            }
        } else if (j < s.size() && s[j] == '.' && digit(s, j + 1)) {
            ++j;
            while (digit(s, j))
                ++j;
        } else {
            // i is already past the name, so the search resumes after it; in "Temp=5" the '='
            // means Temp has no value and no token is returned for it.
            continue;  // no value after this name; search on after it
        }
        // An exponent is taken only when digits follow: "A1.5e-3" ends at 7, but "T5e" ends after
        // the 5.
        if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
            std::size_t k = j + 1;
            if (k < s.size() && (s[k] == '+' || s[k] == '-'))
                ++k;
            if (digit(s, k)) {
                while (digit(s, k))
                    ++k;
                j = k;
            }
        }
        t.begin = begin;
        t.nameEnd = i;
        t.end = j;
        return true;
    }
    return false;
}

bool onlySeparators(std::string_view text)
{
    for (char c : text)
        if (c != ' ' && c != ';' && c != '\t')
            return false;
    return true;
}

} // namespace vyt::linematch
