#pragma once
// Hand-written matchers for the patterns applied to every line of a logger
// text. They run on each of up to 200,000 lines, so they are plain scans; each
// one gives exactly the leftmost-first match of the pattern written above it.
#include <cstddef>
#include <string>
#include <string_view>

namespace vyt::linematch {

// (^|[ ;])(?:Par|PAR|OxR|OXR)[+-]?[0-9]   found anywhere in the line
bool hasFullToken(std::string_view line);

// ^(?:N[0-9]|COUNT[ =:]|(?:Par|PAR)[+-]?[0-9]|(?:OxR|OXR)[+-]?[0-9]|[0-9]{4}-[0-9]{2}-[0-9]{2})
bool isMeasurementLine(std::string_view line);

// (?:DATE[ =:]+)?([0-9]{4}-[0-9]{2}-[0-9]{2})[ T;]+(?:TIME[ =:]+)?([0-9]{2}:[0-9]{2}:[0-9]{2}(?:\.[0-9]+)?)
struct DateTime {
    std::string_view date;  // group 1 of the first match (a view into the line)
    std::string_view time;  // group 2 of the first match
    std::size_t begin = 0;  // extent of the first match
    std::size_t end = 0;
};
// The first match at or after `from`.
bool findDateTime(std::string_view line, std::size_t from, DateTime& match);
// When the pattern is found: the groups of its first match, and `rest` = the
// line with every match removed.
bool removeDateTimes(std::string_view line, std::string& rest, DateTime& first);
// The same with `rest` a view: of the line itself when the one match starts
// it, else of `scratch`, which then holds the line without its matches.
bool removeDateTimes(std::string_view line, std::string& scratch, std::string_view& rest, DateTime& first);

// ([A-Za-z_]+)([+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)
struct Token {
    std::size_t begin = 0;    // start of the name
    std::size_t nameEnd = 0;  // start of the value
    std::size_t end = 0;      // end of the value
};
// The next match at or after `from`.
bool nextToken(std::string_view text, std::size_t from, Token& token);

// Only blanks, ';' and tabs.
bool onlySeparators(std::string_view text);

} // namespace vyt::linematch
