// The hand-written matchers of logger lines give the same matches as a
// regular-expression engine running the patterns they stand for.
#include "extension/import/line_match.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <random>
#include <string>
#include <vector>

namespace {

namespace lm = vyt::linematch;

RE2::Options bytes()
{
    RE2::Options o;
    o.set_encoding(RE2::Options::EncodingLatin1);
    return o;
}

const RE2 tokenMark("(^|[ ;])(?:Par|PAR|OxR|OXR)[+-]?[0-9]", bytes());
const RE2 measurementLine("^(?:N[0-9]|COUNT[ =:]|(?:Par|PAR)[+-]?[0-9]|(?:OxR|OXR)[+-]?[0-9]|[0-9]{4}-[0-9]{2}-[0-9]{2})",
                          bytes());
const RE2 dateTime("(?:DATE[ =:]+)?([0-9]{4}-[0-9]{2}-[0-9]{2})[ T;]+(?:TIME[ =:]+)?([0-9]{2}:[0-9]{2}:[0-9]{2}(?:\\.[0-9]+)?)",
                   bytes());
const RE2 token("([A-Za-z_]+)([+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?)", bytes());

// Every matcher against the engine, for one line.
void compare(const std::string& line)
{
    SCOPED_TRACE("line: [" + line + "]");
    EXPECT_EQ(lm::hasFullToken(line), RE2::PartialMatch(line, tokenMark));
    EXPECT_EQ(lm::isMeasurementLine(line), RE2::PartialMatch(line, measurementLine));

    re2::StringPiece date, time;
    const bool found = RE2::PartialMatch(line, dateTime, &date, &time);
    std::string rest;
    lm::DateTime first;
    ASSERT_EQ(lm::removeDateTimes(line, rest, first), found);
    if (found) {
        EXPECT_EQ(first.date, std::string_view(date.data(), date.size()));
        EXPECT_EQ(first.time, std::string_view(time.data(), time.size()));
        std::string replaced = line;
        RE2::GlobalReplace(&replaced, dateTime, "");
        EXPECT_EQ(rest, replaced);
    }

    // Token matches, left to right, with their extents.
    std::vector<std::string> mine, theirs;
    std::size_t pos = 0;
    lm::Token t;
    while (lm::nextToken(line, pos, t)) {
        mine.push_back(std::to_string(t.begin) + ":" + line.substr(t.begin, t.nameEnd - t.begin) + "=" +
                       line.substr(t.nameEnd, t.end - t.nameEnd));
        pos = t.end;
    }
    re2::StringPiece input(line), groups[3];
    std::size_t at = 0;
    while (at <= line.size() && token.Match(input, at, line.size(), RE2::UNANCHORED, groups, 3)) {
        const std::size_t begin = groups[0].data() - line.data();
        theirs.push_back(std::to_string(begin) + ":" + std::string(groups[1]) + "=" + std::string(groups[2]));
        at = begin + groups[0].size();
    }
    EXPECT_EQ(mine, theirs);
}

TEST(LineMatch, ChosenLines)
{
    for (const char* line : {
             "N1 C35.1 T10.2 P3",
             "2021-05-03 12:00:00 N1",
             "2021-05-03T12:00:00.125;N1",
             "DATE: 2021-05-03 TIME: 12:00:00 N1",
             "DATE=2021-05-03;TIME 12:00:00",
             "2021-05-03 TTIME 12:00:00",
             "2021-05-03 T TIME: 12:00:00",
             "2021-05-03  T;12:00:00.",
             "2021-05-03 12:00:00 2021-05-04 13:00:00 N1",
             "DATE 2021-05-03 x 2021-05-03 12:00:00",
             "DATEDATE: 2021-05-03 12:00:00",
             "N1 Par+5 OxR-.5 X1e5 Y1e Z.e3 Q5.e-2",
             "COUNT=5", "COUNT5", "Par-x", "PAR+7", "OXR9", ";Par1", "xPar1", "a Par 1",
             "C35.1T10", "_a_1 __2", "1234-56-78", "", "N", "Ne5",
         })
        compare(line);
}

TEST(LineMatch, RandomLines)
{
    const std::string alphabet = "NDATEIMCOUNTPRXrx0123456789 ::;;..--++eE_=\t";
    const std::vector<std::string> pieces = {"DATE", "TIME", "Par", "PAR", "OxR", "OXR", "COUNT", "2021-05-03",
                                             "12:00:00", "12:00:00.5", "N1", " ", ";", "T",
                                             "2021-05-03 ", "2021-05-03T", "DATE: 2021-05-03", " TIME: 12:00:00",
                                             "TIME=", "DATE "};
    std::mt19937 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        std::string line;
        const int parts = random() % 12;
        for (int p = 0; p < parts; ++p) {
            if (random() % 3 != 0)
                line += pieces[random() % pieces.size()];
            else
                line += alphabet[random() % alphabet.size()];
        }
        compare(line);
        if (HasFailure())
            break;
    }
}

} // namespace
