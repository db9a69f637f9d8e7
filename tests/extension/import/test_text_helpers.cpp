// Text hand-over between UTF-8, UTF-16 and Windows-1252, and the path helpers.
#include "extension/import/vyt_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace {

TEST(TextHelpers, ConversionsKeepEveryCharacter)
{
    EXPECT_EQ(vyt::utf8(u""), "");
    EXPECT_EQ(vyt::wide("", vyt::CodePage::Utf8), u"");
    EXPECT_EQ(vyt::wide("", vyt::CodePage::Ansi), u"");

    // Outside the Basic Multilingual Plane: a surrogate pair, and back to the same four bytes.
    const std::string wave = "\xF0\x9F\x8C\x8A";
    EXPECT_EQ(vyt::wide(wave, vyt::CodePage::Utf8), std::u16string({0xD83C, 0xDF0A}));
    EXPECT_EQ(vyt::utf8(vyt::wide(wave, vyt::CodePage::Utf8)), wave);
    EXPECT_EQ(vyt::utf8(u"St\u00E5l \u00B5g/L \u20AC"), "St\xC3\xA5l \xC2\xB5g/L \xE2\x82\xAC");

    // Windows-1252 bytes of the terminal program's texts.
    EXPECT_EQ(vyt::wide("\xE5\x80\xB5", vyt::CodePage::Ansi), u"\u00E5\u20AC\u00B5");

    // Invalid input becomes the replacement character; nothing is dropped silently.
    EXPECT_EQ(vyt::wide("a\xFF" "b", vyt::CodePage::Utf8), u"a\uFFFDb");
    EXPECT_EQ(vyt::wide("\xE2\x82", vyt::CodePage::Utf8), u"\uFFFD");
    EXPECT_EQ(vyt::wide("\xED\xA0\x80", vyt::CodePage::Utf8).substr(0, 1), u"\uFFFD");
    EXPECT_EQ(vyt::utf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

TEST(TextHelpers, LeafAndFullPath)
{
    struct Case {
        std::u16string path, leaf;
    } cases[] = {
        {u"C:\\Data\\cast.txt", u"cast.txt"},
        {u"cast.txt", u"cast.txt"},
        {u"/a\\b/c\\d.txt", u"d.txt"},
        {u"C:\\Data\\", u""},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vyt::leaf(c.path), c.leaf);

    const std::u16string cwd = vyt::wide(std::filesystem::current_path().string(), vyt::CodePage::Utf8);
    EXPECT_EQ(vyt::fullPath(u"x/../y.txt"), cwd + u"/y.txt");
    EXPECT_EQ(vyt::fullPath(u"/tmp/./a//b"), u"/tmp/a/b");
    EXPECT_THROW(vyt::fullPath(u""), std::runtime_error);
    try {
        vyt::fullPath(u"/" + std::u16string(40000, u'a'));
        FAIL() << "a path longer than 32767 characters resolved";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid path");
    }
}

} // namespace
