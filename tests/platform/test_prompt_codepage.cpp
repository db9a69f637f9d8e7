#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/prompt.h"

TEST(ScriptedPrompt, AnswersInOrderAndRefusesToGuess)
{
    platform::ScriptedPrompt p({"yes", "/tmp/x.txt", "cancel"});
    platform::Prompt& previousPrompt = platform::prompt();
    platform::setPrompt(&p);
    EXPECT_TRUE(platform::confirm("Overwrite?"));
    platform::FileChoice c;
    c.title = "Export to file";
    EXPECT_EQ(platform::prompt().chooseFile(c), "/tmp/x.txt");
    EXPECT_EQ(platform::prompt().chooseFile(c), std::nullopt);
    EXPECT_THROW(platform::confirm("Again?"), platform::UnansweredQuestion);
    EXPECT_EQ(p.asked.size(), 4u);
    p.lenient = true;
    EXPECT_EQ(platform::ask("x", platform::Buttons::YesNo), platform::Answer::Yes);
    platform::setPrompt(&previousPrompt);
}

TEST(Codepage, EveryByteSurvivesARoundTrip)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    const std::string utf8 = platform::cp1252ToUtf8(all);
    EXPECT_EQ(platform::utf8ToCp1252(utf8), all);
    EXPECT_EQ(platform::cp1252ToUtf8("\x80\xB0"), "\xE2\x82\xAC\xC2\xB0");  // euro, degree
    EXPECT_EQ(platform::utf8ToCp1252("\xE2\x98\x83"), "?");                 // snowman has no byte
    EXPECT_FALSE(platform::fitsCp1252("\xE2\x98\x83"));
}

// The one UTF-8 reader: shortest forms only, no surrogates, nothing above
// U+10FFFF; a broken sequence is stepped over by its longest beginning that a
// valid sequence could have, so it is replaced once.
TEST(Codepage, Utf8IsDecodedStrictly)
{
    const struct {
        const char* bytes;
        bool valid;
        char32_t code;
        std::size_t length;
    } cases[] = {
        {"A", true, U'A', 1},
        {"\xC3\xA9", true, 0xE9, 2},
        {"\xE2\x82\xAC", true, 0x20AC, 3},
        {"\xF0\x9F\x8C\x8A", true, 0x1F30A, 4},
        {"\xF4\x8F\xBF\xBF", true, 0x10FFFF, 4},
        {"\x80", false, 0, 1},              // a continuation byte alone
        {"\xC0\xAF", false, 0, 1},          // overlong "/"
        {"\xE0\x80\xAF", false, 0, 1},      // overlong, three bytes
        {"\xF0\x80\x80\xAF", false, 0, 1},  // overlong, four bytes
        {"\xED\xA0\x80", false, 0, 1},      // a surrogate
        {"\xF4\x90\x80\x80", false, 0, 1},  // above U+10FFFF
        {"\xF5\x80\x80\x80", false, 0, 1},
        {"\xE2\x82", false, 0, 2},          // cut short
        {"\xE2\x82x", false, 0, 2},
        {"\xF0\x9F\x8C", false, 0, 3},
    };
    for (const auto& c : cases) {
        const std::string s = c.bytes;
        const platform::Utf8Char ch = platform::decodeUtf8(s, 0);
        EXPECT_EQ(ch.valid, c.valid) << s;
        EXPECT_EQ(ch.length, c.length) << s;
        if (c.valid) {
            EXPECT_EQ(ch.code, c.code) << s;
        }
        EXPECT_EQ(platform::isValidUtf8(s), c.valid) << s;
    }
    // Bytes that are not UTF-8 are taken as Windows-1252 bytes.
    EXPECT_EQ(platform::utf8ToCp1252("\xED\xA0\x80"), "\xED\xA0\x80");
    EXPECT_FALSE(platform::fitsCp1252("\xC0\xAF"));
}
