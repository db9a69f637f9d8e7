// The one line reader: a text gives the same lines whatever its line ends,
// whole or arriving a few characters at a time.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/lines.h"

namespace {

using Lines = std::vector<std::string>;

const char* const kEnds[] = {"\r\n", "\n", "\r", "\n\r", "\r\r\n"};

// The lines joined by `eol`, with or without one after the last.
std::string textOf(const Lines& lines, const std::string& eol, bool lastEnd)
{
    std::string t;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        t += lines[i];
        if (i + 1 < lines.size() || lastEnd)
            t += eol;
    }
    return t;
}

Lines assembled(std::string_view text, std::size_t chunk)
{
    Lines out;
    platform::LineAssembler a;
    const auto take = [&](std::string_view l) { out.emplace_back(l); };
    for (std::size_t at = 0; at < text.size(); at += chunk)
        a.feed(text.substr(at, chunk), take);
    a.finish(take);
    return out;
}

std::string shown(const std::string& eol)
{
    std::string s;
    for (char c : eol)
        s += c == '\r' ? "CR " : "LF ";
    return s;
}

TEST(Lines, EveryLineEndGivesTheSameLines)
{
    const std::vector<Lines> texts = {
        {"Station no: 12", "", "DATE 2012-11-05", "N0001 S 34.000"},
        {"one"},
        {"", "after an empty first line"},
        {"a", "", "", "b"},
        {"ends with an empty line", ""},
    };
    for (const Lines& lines : texts)
        for (const char* eol : kEnds)
            for (bool lastEnd : {true, false}) {
                // An empty last line exists only when a line end follows it.
                if (!lastEnd && lines.back().empty())
                    continue;
                // A byte order mark in front (a Windows editor's) is no part
                // of the first line, also when it comes in pieces.
                for (const char* mark : {"", "\xEF\xBB\xBF"}) {
                    const std::string text = mark + textOf(lines, eol, lastEnd);
                    SCOPED_TRACE(shown(eol) + (lastEnd ? "with" : "without") + " a last line end" +
                                 (*mark ? ", a byte order mark: " : ": ") + lines.front());
                    EXPECT_EQ(platform::splitLines(text), lines);
                    EXPECT_EQ(platform::firstLine(text), lines.front());
                    for (std::size_t chunk : {1u, 2u, 3u, 7u, 1000u})
                        EXPECT_EQ(assembled(text, chunk), lines) << "in pieces of " << chunk;
                }
            }
}

// Only a whole mark at the very start goes: its first bytes alone, or a mark
// further on, are text. A text that starts again (after finish) may have one.
TEST(Lines, OnlyAByteOrderMarkAtTheStartGoes)
{
    const struct {
        const char* text;
        Lines lines;
    } cases[] = {
        {"\xEF\xBB\xBF", {}},
        {"\xEF\xBB\xBF\r\n", {""}},
        {"\xEF\xBB", {"\xEF\xBB"}},
        {"\xEF\xBB\r\nx", {"\xEF\xBB", "x"}},
        {"\xEF\xEF\xBB\xBFx", {"\xEF\xEF\xBB\xBFx"}},
        {"\xEF\xBB\xBF\xEF\xBB\xBF[A]", {"\xEF\xBB\xBF[A]"}},
        {"a\r\n\xEF\xBB\xBF[A]", {"a", "\xEF\xBB\xBF[A]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(platform::splitLines(c.text), c.lines);
        for (std::size_t chunk : {1u, 2u, 1000u})
            EXPECT_EQ(assembled(c.text, chunk), c.lines) << "in pieces of " << chunk;
    }

    platform::LineAssembler a;
    Lines out;
    const auto take = [&](std::string_view l) { out.emplace_back(l); };
    a.feed("\xEF", take);
    EXPECT_EQ(a.partial(), "");  // held: it may begin a mark
    a.feed("\xBB\xBFone", take);
    a.finish(take);
    a.feed("\xEF\xBB", take);
    a.feed("\xBFtwo\n", take);
    EXPECT_EQ(out, (Lines{"one", "two"}));

    // Each line's own line end, behind a mark.
    const std::string_view text = "\xEF\xBB\xBF[A]\r\nk=1";
    std::vector<std::string> ends;
    platform::forEachLine(text, [&](std::string_view line) { ends.emplace_back(platform::lineEndAfter(text, line)); });
    EXPECT_EQ(ends, (Lines{"\r\n", ""}));
}

TEST(Lines, EmptyTextAndLoneLineEnds)
{
    EXPECT_TRUE(platform::splitLines("").empty());
    EXPECT_EQ(platform::splitLines("\r\n"), Lines{""});
    EXPECT_EQ(platform::splitLines("\r\r"), (Lines{"", ""}));
    EXPECT_EQ(assembled("\r\r", 1), (Lines{"", ""}));
    EXPECT_EQ(platform::splitLines("a\r\r\rb"), (Lines{"a", "", "", "b"}));
    EXPECT_EQ(assembled("a\r\r\rb", 1), (Lines{"a", "", "", "b"}));
    EXPECT_EQ(platform::splitLines("a\n\nb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(assembled("a\n\nb", 1), (Lines{"a", "", "b"}));
}

TEST(Lines, TheWalkStopsWhenAskedAndLongLinesAreCut)
{
    int seen = 0;
    platform::forEachLine("a\nb\nc", [&](std::string_view) { return ++seen < 2; });
    EXPECT_EQ(seen, 2);

    platform::LineAssembler a(4);
    Lines out;
    a.feed("abcdefgh\r\nxy", [&](std::string_view l) { out.emplace_back(l); });
    EXPECT_EQ(out, Lines{"abcd"});
    EXPECT_EQ(a.partial(), "xy");
}

TEST(Lines, LineEndLength)
{
    EXPECT_EQ(platform::lineEndLength("x\r\r\ny", 1), 3u);
    EXPECT_EQ(platform::lineEndLength("x\r\ny", 1), 2u);
    EXPECT_EQ(platform::lineEndLength("x\n\ry", 1), 2u);
    EXPECT_EQ(platform::lineEndLength("x\r\ry", 1), 1u);
    EXPECT_EQ(platform::lineEndLength("x\ny", 1), 1u);
    EXPECT_EQ(platform::lineEndLength("xy", 1), 0u);
    EXPECT_EQ(platform::withoutLineEnd("$GPGGA*5B\n\r"), "$GPGGA*5B");
    EXPECT_EQ(platform::firstLine("ab\r\ncd"), "ab");
    EXPECT_EQ(platform::firstLine("\rcd"), "");
    EXPECT_EQ(platform::firstLine(""), "");
    // Each line's own line end, the last one's none.
    const std::string_view text = "a\r\r\nb\n\rc";
    std::vector<std::string> ends;
    platform::forEachLine(text, [&](std::string_view line) { ends.emplace_back(platform::lineEndAfter(text, line)); });
    EXPECT_EQ(ends, (Lines{"\r\r\n", "\n\r", ""}));
}

} // namespace
