#pragma once
// The pieces of the download's line handling that need no session: the token
// reader of a data line, the number and letter readers of the instruments'
// texts, and the ordering and repair of a ring-memory (prefetch) read-out.
// The session's line parsers (download_lines.cpp) put them to work.
//
// A data line is a sequence of tokens separated by blanks. A token is a tag
// character, an optional second tag letter (the character right after the tag
// when it is not one of + - . 0-9), any characters up to the first of
// + - . 0-9, and the value: a run of those characters, at most 10.
#include <cstdint>
#include <string>
#include <vector>

#include "terminal/data/helpers.h"

namespace kvcomm {

struct TDataToken {
    char Tag = 0;
    char Second = ' ';
    std::string Value;   // the value text as received (may be empty)
    std::size_t End = 0; // the position right after the value text
};

// Calls f(token) for each token of Line, from its first non-blank character
// while the position is before the last character of the line.
template <class F>
void ForEachDataToken(const std::string& Line, F&& f)
{
    auto isNum = [](char c) { return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'); };
    const std::size_t len = Line.size();
    std::size_t i = 0;
    while (i < len && Line[i] == ' ')
        ++i;
    while (i + 1 < len) {
        TDataToken t;
        t.Tag = Line[i++];
        t.Second = (i < len && !isNum(Line[i])) ? Line[i] : ' ';
        while (i < len && !isNum(Line[i]))
            ++i;
        const std::size_t start = i;
        while (i < len && isNum(Line[i]) && i - start < 10)
            ++i;
        t.Value.assign(Line, start, i - start);
        t.End = i;
        f(t);
        while (i < len && Line[i] == ' ')
            ++i;
    }
}

// Whether a data line received from the instrument was damaged on the way.
// An instrument's line is printable ASCII: a control character (a byte
// marked as arriving with a parity error among them), DEL or a byte with the
// eighth bit set makes it damaged. A line that begins with "N" must also
// have the shape the instrument prints: every tag a letter, none of the
// tags N, S, C, T, P and c twice, and a value followed by a blank, the end
// of the line or the tag of the next value (N S C T P c O), never by any
// other character (the value was cut short). A line of that shape with
// readable numbers is whole, whatever its tags; a changed digit in it
// cannot be seen.
bool DataLineDamaged(const std::string& Line);

// Reads a value text as a real number with "." as the decimal point. False
// for a text that is not a number and for the placeholder "023" that the
// ring-memory repair writes for a value it could not rebuild. Decimals are
// the characters after the first ".".
bool ReadDataValue(const std::string& Text, double& Value, int& Decimals);

// ReadInteger and StrToIntDefault, the integer reading of the instruments'
// texts, are among the shared helpers (terminal/data/helpers.h).

// At most 4 times, while Line is longer than one character and its first
// character is not in Set, the first character is deleted.
void TrimLeadingJunk(std::string& Line, const std::string& Set);

// ---- kinds of the lines around a series' data ----

// A reference line by its first letter, as the header and the data part
// read one: "C", "S" or "T", and not a line beginning "start" (either case).
bool IsReferenceKindLine(const std::string& Line);
// A line the data part reads as a data line ("N" or a blank first, longer
// than 10 characters) that holds a digit.
bool IsDataKindLine(const std::string& Line);
// The date line's interval word, "interval" or "intv" (either case),
// anywhere in the line.
bool HasIntervalWord(const std::string& Line);
// The interval word, and after the line's first blank a date in the date
// line's form: two digits, a separator, two digits, a separator, two digits
// ("24-03-06"). A date line whose first letter was hit, or lost, or that
// came with noise in front, still has both.
bool HasDateLineForm(const std::string& Line);

// ---- ring-memory read-outs ----
// The instrument sends its ring memory from the physical start: the newest
// records first, then the oldest; the record that straddles the end and the
// start of the memory arrives cut in two (its head is the last line, its tail
// the first).

// The column layout learned from the first two consecutive data lines of the
// same shape: 1-based positions of "T", "P", the first and the second ".",
// the line length, and whether a blank follows the "P". All 0 when no such
// pair exists.
struct TPrefetchLayout {
    int PosT = 0, PosP = 0, Dot1 = 0, Dot2 = 0, LineLen = 0;
    bool AfterPBlank = false;
};
TPrefetchLayout LearnPrefetchLayout(const std::vector<std::string>& Lines);

// Joins the cut record (only when more than 5 lines were collected): the
// first line is rebuilt from the last and the first, and the last is removed
// (unless the last was whole). A value that cannot be rebuilt from the
// neighbouring lines is written as "023".
void RepairPrefetchCut(std::vector<std::string>& Lines, const TPrefetchLayout& Layout);

// Where the oldest record starts: the first line whose measurement number is
// smaller than the previous one. Without such a drop the start is
// Lines.size() and the oldest number is FirstNo (the number the reference
// line gave).
struct TPrefetchStart {
    std::size_t Index = 0;
    int32_t OldestNo = 0;
};
TPrefetchStart FindPrefetchStart(const std::vector<std::string>& Lines, const TPrefetchLayout& Layout,
                                 int32_t FirstNo);

} // namespace kvcomm
