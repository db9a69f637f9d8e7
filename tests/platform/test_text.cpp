// The shared text helpers: the trims, the folder part of a path, ASCII case
// folding and the question asked before a file is written over.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <utility>
#include <vector>

#include "platform/prompt.h"
#include "platform/text.h"
#include "support/numeric_locale.h"

namespace {

// Installs a scripted prompt for one scope.
class Scripted {
public:
    explicit Scripted(std::vector<std::string> answers) : prompt_(std::move(answers)), previous_(platform::prompt())
    {
        platform::setPrompt(&prompt_);
    }
    ~Scripted() { platform::setPrompt(&previous_); }
    platform::ScriptedPrompt& operator*() { return prompt_; }
    platform::ScriptedPrompt* operator->() { return &prompt_; }

private:
    platform::ScriptedPrompt prompt_;
    platform::Prompt& previous_;
};

} // namespace

// Each trim takes only its own set from the ends: blanks (space, tab); space
// alone; blanks and line ends (CR, LF); the "C" locale's white space (also VT
// and FF); control characters (every byte up to 0x20). Inner characters and
// bytes from 0x80 up (a Windows-1252 no-break space, a UTF-8 letter) stay.
TEST(TextHelpers, EachTrimTakesItsOwnSetFromTheEnds)
{
    const struct {
        std::string text;
        std::string blanks, spaces, lineEnds, white, controls;
    } cases[] = {
        {"", "", "", "", "", ""},
        {"  a b  ", "a b", "a b", "a b", "a b", "a b"},
        {" \t a\tb \t ", "a\tb", "\t a\tb \t", "a\tb", "a\tb", "a\tb"},
        {"\r\nx\r\n", "\r\nx\r\n", "\r\nx\r\n", "x", "x", "x"},
        {" \r x \n ", "\r x \n", "\r x \n", "x", "x", "x"},
        {"\vx\f", "\vx\f", "\vx\f", "\vx\f", "x", "x"},
        {"\x01x\x1F", "\x01x\x1F", "\x01x\x1F", "\x01x\x1F", "\x01x\x1F", "x"},
        {" \x7F ", "\x7F", "\x7F", "\x7F", "\x7F", "\x7F"},
        {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},
        {" \xC3\x84 ", "\xC3\x84", "\xC3\x84", "\xC3\x84", "\xC3\x84", "\xC3\x84"},
        {" \t\r\n\v\f ", "\r\n\v\f", "\t\r\n\v\f", "\v\f", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::trimBlanks(c.text), c.blanks) << testing::PrintToString(c.text);
        EXPECT_EQ(platform::trim(c.text, " "), c.spaces) << testing::PrintToString(c.text);
        EXPECT_EQ(platform::trim(c.text, platform::kBlanksAndLineEnds), c.lineEnds) << testing::PrintToString(c.text);
        EXPECT_EQ(platform::trimView(c.text, platform::kBlanksAndLineEnds), c.lineEnds)
            << testing::PrintToString(c.text);
        EXPECT_EQ(platform::trim(c.text, platform::kWhiteSpace), c.white) << testing::PrintToString(c.text);
        EXPECT_EQ(platform::trimControls(c.text), c.controls) << testing::PrintToString(c.text);
    }
}

// A one-sided trim takes the given set from its own end only; a text of
// nothing but that set comes back empty.
TEST(TextHelpers, OneSidedTrimsTakeOnlyTheirOwnEnd)
{
    const struct {
        std::string text, drop, start, end;
    } cases[] = {
        {"", " ", "", ""},
        {"  a b  ", " ", "a b  ", "  a b"},
        {"\tx\t", " ", "\tx\t", "\tx\t"},
        {" \t x \t ", " \t", "x \t ", " \t x"},
        {"\r\nCOM1 \n", " \r\n", "COM1 \n", "\r\nCOM1"},
        {" \r\n ", " \r\n", "", ""},
        {"12.5\v\f", " \t\n\v\f\r", "12.5\v\f", "12.5"},
        {"\xA0x\xA0", " \t\n\v\f\r", "\xA0x\xA0", "\xA0x\xA0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::trimStart(c.text, c.drop), c.start) << testing::PrintToString(c.text);
        EXPECT_EQ(platform::trimEnd(c.text, c.drop), c.end) << testing::PrintToString(c.text);
    }
}

// The folder part of a path is what stands before its last "/"; a path
// without one gives what the caller asks for.
TEST(TextHelpers, FolderOfIsWhatStandsBeforeTheLastSlash)
{
    const struct {
        const char* path;
        const char* none;
        const char* folder;
    } cases[] = {
        {"/data/Station 1.KV5", "", "/data"},
        {"/data/sub/", "", "/data/sub"},
        {"data/x/a.txt", ".", "data/x"},
        {"/a.KV5", ".", ""},
        {"//a", "", "/"},
        {"a.KV5", "", ""},
        {"a.KV5", ".", "."},
        {"", ".", "."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::folderOf(c.path, c.none), c.folder) << c.path << " / " << c.none;
}

// The file part is what stands after the last slash, the whole text without one.
TEST(TextHelpers, FileNameOfIsWhatStandsAfterTheLastSlash)
{
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/data/Station 1", "Station 1"},
        {"data/x/a.txt", "a.txt"},
        {"/data/sub/", ""},
        {"a.KV5", "a.KV5"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::fileNameOf(c.path), c.name) << c.path;
}

// Only A-Z and a-z change case, whatever the locale: digits, punctuation
// next to the letters ('@', '[', '`', '{'), Windows-1252 letters (0xC4 'Ä',
// 0xE4 'ä') and UTF-8 letters stay as they are.
TEST(TextHelpers, CaseFoldingChangesOnlyAsciiLetters)
{
    const struct {
        std::string text, lower, upper;
    } cases[] = {
        {"", "", ""},
        {"AZaz09", "azaz09", "AZAZ09"},
        {"@[`{", "@[`{", "@[`{"},
        {"MEVO410 \xC3\x84-rta.KV5", "mevo410 \xC3\x84-rta.kv5", "MEVO410 \xC3\x84-RTA.KV5"},
        {"\xC4\xE4\xFF\xDF", "\xC4\xE4\xFF\xDF", "\xC4\xE4\xFF\xDF"},
    };
    const std::string upperLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string lowerLetters = "abcdefghijklmnopqrstuvwxyz";
    for (const char* locale : {"C", "de_DE.UTF-8", "de_DE.ISO-8859-1", "tr_TR.UTF-8", "tr_TR.ISO-8859-9"}) {
        const kvtest::CategoryLocale pinned(LC_CTYPE, locale);
        if (!pinned.ok())
            continue;
        for (const auto& c : cases) {
            EXPECT_EQ(platform::lowerAscii(c.text), c.lower) << locale << " " << testing::PrintToString(c.text);
            EXPECT_EQ(platform::upperAscii(c.text), c.upper) << locale << " " << testing::PrintToString(c.text);
        }
        for (int i = 0; i < 256; ++i) {
            const char ch = static_cast<char>(i);
            const auto u = upperLetters.find(ch), l = lowerLetters.find(ch);
            EXPECT_EQ(platform::lowerAscii(ch), u == std::string::npos ? ch : lowerLetters[u]) << locale << " " << i;
            EXPECT_EQ(platform::upperAscii(ch), l == std::string::npos ? ch : upperLetters[l]) << locale << " " << i;
        }
    }

    const struct {
        const char* a;
        const char* b;
        bool equal;
    } pairs[] = {
        {"", "", true},
        {"Data.KV5", "data.kv5", true},
        {"abc", "abd", false},
        {"ab", "abc", false},
        {"@", "`", false},
        {"[", "{", false},
        {"\xC4", "\xE4", false},
    };
    for (const auto& p : pairs)
        EXPECT_EQ(platform::equalIgnoringCase(p.a, p.b), p.equal) << p.a << " / " << p.b;
}

// The question before a file is written over: the name, then two lines; a
// warning with Yes and No, Yes the default, the beep unless asked without.
TEST(TextHelpers, ReplaceQuestionAsksYesOrNo)
{
    const std::string text = "/data/Station 1.KV5\rThis file already exists.\rDo you want to replace it?";
    EXPECT_EQ(platform::replaceQuestion("/data/Station 1.KV5"), text);

    Scripted p({"yes", "no", "yes"});
    EXPECT_TRUE(platform::askReplace("/data/Station 1.KV5"));
    EXPECT_FALSE(platform::askReplace("/data/Station 1.KV5"));
    EXPECT_TRUE(platform::askReplace("/data/Station 1.KV5", false));
    ASSERT_EQ(p->messages.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const platform::Message& m = p->messages[i];
        EXPECT_EQ(m.text, text);
        EXPECT_EQ(m.icon, platform::Icon::Warning);
        EXPECT_EQ(m.buttons, platform::Buttons::YesNo);
        EXPECT_EQ(m.defaultAnswer, platform::Answer::None);  // the first button: Yes
        EXPECT_EQ(m.beep, i < 2) << i;
    }

    p->lenient = true;  // unscripted: the default answer
    EXPECT_TRUE(platform::askReplace("x.txt"));
    EXPECT_EQ(p->messages.back().text, "x.txt\rThis file already exists.\rDo you want to replace it?");
}
