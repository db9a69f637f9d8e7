// Fuzz target of the hand-written matchers of logger lines: for any line,
// each gives exactly the matches of RE2 running the pattern it stands for
// (leftmost-first, with the same groups and extents).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "extension/import/line_match.h"
#include "fuzz_support.h"

namespace {

namespace lm = vyt::linematch;

// Latin-1 makes RE2 take each byte as one character, so any input, valid UTF-8 or not, is matched
// byte for byte; errors are not logged.
RE2::Options bytes()
{
    RE2::Options o;
    o.set_encoding(RE2::Options::EncodingLatin1);
    o.set_log_errors(false);
    return o;
}

// A marker counts only at the start of the line or after a blank or semicolon, and only with a
// digit after its optional sign.
const RE2 tokenMark("(^|[ ;])(?:Par|PAR|OxR|OXR)[+-]?[0-9]", bytes());
// Anchored with ^, so only the line's opening characters decide, e.g. "COUNT=5" matches but "
// COUNT=5" does not.
const RE2 measurementLine(
    "^(?:N[0-9]|COUNT[ =:]|(?:Par|PAR)[+-]?[0-9]|(?:OxR|OXR)[+-]?[0-9]|[0-9]{4}-[0-9]{2}-[0-9]{2})", bytes());
// Group 1 is the date and group 2 the time. The optional DATE and TIME labels belong to the whole
// match, so removing a match also removes its labels.
const RE2 dateTime("(?:DATE[ =:]+)?([0-9]{4}-[0-9]{2}-[0-9]{2})[ T;]+(?:TIME[ =:]+)?"
                   "([0-9]{2}:[0-9]{2}:[0-9]{2}(?:\\.[0-9]+)?)",
                   bytes());
// Group 1 is the name and group 2 the number. Both need at least one character, so a match is
// never empty.
const RE2 token("([A-Za-z_]+)([+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?)", bytes());
// The empty line matches as well.
const RE2 separators("^[ ;\t]*$", bytes());

// Turns RE2's groups into string_views, so they compare by content with the matchers' results.
std::string_view view(const re2::StringPiece& p) { return {p.data(), p.size()}; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    using kvfuzz::check;

    check(lm::hasFullToken(line) == RE2::PartialMatch(line, tokenMark), "hasFullToken agrees with RE2");
    check(lm::isMeasurementLine(line) == RE2::PartialMatch(line, measurementLine),
          "isMeasurementLine agrees with RE2");
    check(lm::onlySeparators(line) == RE2::FullMatch(line, separators), "onlySeparators agrees with RE2");

    // Date and time: the first match's groups, every match removed.
    re2::StringPiece date, time;
    // PartialMatch keeps the leftmost match's groups, which is what removeDateTimes must report as
    // first.
    const bool found = RE2::PartialMatch(line, dateTime, &date, &time);
    std::string rest;
    lm::DateTime first;
    check(lm::removeDateTimes(line, rest, first) == found, "removeDateTimes finds what RE2 finds");
    if (found) {
        check(first.date == view(date) && first.time == view(time), "the first date and time are RE2's groups");
        std::string replaced = line;
        // GlobalReplace deletes every non-overlapping match from left to right.
        RE2::GlobalReplace(&replaced, dateTime, "");
        check(rest == replaced, "the line without its dates and times is RE2's");
    }
    // Every match of findDateTime from every start is RE2's match from there.
    for (std::size_t from = 0; from <= line.size() && from < 64; ++from) {
        lm::DateTime m;
        re2::StringPiece input(line), groups[3];
        const bool mine = lm::findDateTime(line, from, m);
        // groups[0] is the whole match, so its offset from line.data() gives the extent to compare
        // with m.begin and m.end.
        const bool theirs = dateTime.Match(input, from, line.size(), RE2::UNANCHORED, groups, 3);
        check(mine == theirs, "findDateTime finds what RE2 finds from the same start");
        if (mine) {
            check(m.begin == std::size_t(groups[0].data() - line.data()) && m.end == m.begin + groups[0].size(),
                  "findDateTime's extent is RE2's");
            check(m.date == view(groups[1]) && m.time == view(groups[2]), "findDateTime's groups are RE2's");
        }
    }

    // Tokens left to right, with their extents.
    std::size_t pos = 0, at = 0;
    re2::StringPiece input(line), groups[3];
    for (;;) {
        lm::Token t;
        const bool mine = lm::nextToken(line, pos, t);
        // Each side resumes at the end of its own previous match; a token is never empty, so both
        // pos and at advance and the loop ends.
        const bool theirs = at <= line.size() && token.Match(input, at, line.size(), RE2::UNANCHORED, groups, 3);
        check(mine == theirs, "nextToken finds what RE2 finds");
        if (!mine)
            break;
        const std::size_t begin = groups[0].data() - line.data();
        check(t.begin == begin && t.nameEnd == begin + groups[1].size() && t.end == begin + groups[0].size(),
              "nextToken's name and value are RE2's groups");
        pos = t.end;
        at = begin + groups[0].size();
    }
    return 0;
}
