/*
 * Checks the kvdata text, number and position helpers through fixed input and output tables. It
 * covers string routines, decimal-separator handling under the C locale and a comma locale,
 * fixed-point formatting limits, degree-minute-second formatting, Base64 decoding, the UTC clock,
 * environment lookup and a quiet directory change. Each NumericLocale sets the numeric locale for
 * its block, and ok() reports whether that locale could be set.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <cmath>
#include <string>
#include <unistd.h>

#include "support/numeric_locale.h"
#include "terminal/data/helpers.h"

using namespace kvdata;

namespace {

using kvtest::NumericLocale;

} // namespace

TEST(Helpers, TextRoutines)
{
    // A plus sign is added only to non-empty text that does not already start with a minus.
    EXPECT_EQ(AddPlusSign("5.2"), "+5.2");
    EXPECT_EQ(AddPlusSign("-5.2"), "-5.2");
    EXPECT_EQ(AddPlusSign(""), "");
    EXPECT_TRUE(StartsWithText("KV", "KV500"));
    EXPECT_FALSE(StartsWithText("kv", "KV500"));
    EXPECT_FALSE(StartsWithText("KV5000", "KV500"));

    // Matches do not overlap, so "aaaa" holds two "aa" and "aaa" holds one. The flag makes
    // matching case-sensitive, and an empty pattern counts 0.
    EXPECT_EQ(CountSubStr("aa", "aaaa", true), 2);
    EXPECT_EQ(CountSubStr("aa", "aaa", true), 1);
    EXPECT_EQ(CountSubStr("Ab", "abAB", false), 2);
    EXPECT_EQ(CountSubStr("Ab", "abAB", true), 0);
    EXPECT_EQ(CountSubStr("", "abc", true), 0);
    // The match is case-insensitive, and the result is the 1-based position after it. "Handshake:"
    // starts at 6 and is 10 characters long, so the result is 16; 0 means not found.
    EXPECT_EQ(PosAfterText("handshake:", "MEVO Handshake: *"), 16);
    EXPECT_EQ(PosAfterText("x", "abc"), 0);

    struct Tok {
        const char* in;
        const char* token;
        const char* rest;
        const char* restTrimmed;
    };
    // NextToken cuts at the first separator and drops it, and with no separator the whole text
    // becomes the token. NextTokenTrim also trims both ends of the rest: " b ;c " becomes "b ;c".
    for (Tok t : {Tok{"a;b;c", "a", "b;c", "b;c"}, Tok{"abc", "abc", "", ""},
                  Tok{"a; b ;c ", "a", " b ;c ", "b ;c"}, Tok{";x", "", "x", "x"}}) {
        std::string s = t.in, token;
        NextToken(s, ';', token);
        EXPECT_EQ(token, t.token) << t.in;
        EXPECT_EQ(s, t.rest) << t.in;
        s = t.in;
        NextTokenTrim(s, ';', token);
        EXPECT_EQ(token, t.token) << t.in;
        EXPECT_EQ(s, t.restTrimmed) << t.in;
    }

    struct Pad {
        const char* in;
        int width;
        const char* out;
    };
    // ZeroPad keeps the minus in front, drops spaces and never shortens. "-12" already has width
    // 3, so it is unchanged.
    for (Pad p : {Pad{"-5", 4, "-005"}, Pad{"7", 3, "007"}, Pad{" 7", 2, "07"}, Pad{"123", 2, "123"},
                  Pad{"-12", 3, "-12"}, Pad{"", 2, "00"}})
        EXPECT_EQ(ZeroPad(p.in, p.width), p.out) << p.in;
    EXPECT_EQ(PadLeft("ab", 5), "   ab");
    EXPECT_EQ(PadLeft("abcdef", 5), "abcdef");

    struct Strip {
        const char* in;
        const char* out;
    };
    // Extensions of up to three characters, including an empty one, are removed, while ".burst"
    // stays. A dot in a folder name is not taken as an extension.
    for (Strip s : {Strip{"x.KV5", "x"}, Strip{"x.burst", "x.burst"}, Strip{"/d/CAST1.ini", "/d/CAST1"},
                    Strip{"/d.dir/noext", "/d.dir/noext"}, Strip{"a.b", "a"}, Strip{"name.", "name"}})
        EXPECT_EQ(StripFileExt(s.in), s.out) << s.in;
    // The series number is written with at least two digits.
    EXPECT_EQ(SeriesSuffix(3), "_Ser03");
    EXPECT_EQ(SeriesSuffix(123), "_Ser123");
}

TEST(Helpers, DecimalSeparatorUnderTheCLocaleAndACommaLocale)
{
    struct Case {
        const char* in;
        const char* localized;
        const char* dot;
        double any;  // StrToFloatAny with default -1
    };
    {
        NumericLocale c("C");
        ASSERT_TRUE(c.ok());
        EXPECT_EQ(LocaleDecimalSeparator(), ".");
        // In the C locale LocalizeDecimalSeparator turns only the first comma into a dot ("1,2,3"
        // becomes "1.2,3"). StrToFloatAny accepts either separator, surrounding spaces and an
        // exponent, and returns the default for anything else.
        for (Case k : {Case{"1.5.2", "1.5.2", "1.5.2", -1}, Case{"3,25", "3.25", "3,25", 3.25},
                       Case{"3.25", "3.25", "3.25", 3.25}, Case{"abc", "abc", "abc", -1},
                       Case{" -2,5e3 ", " -2.5e3 ", " -2,5e3 ", -2500}, Case{"1,2,3", "1.2,3", "1,2,3", -1}}) {
            EXPECT_EQ(LocalizeDecimalSeparator(k.in), k.localized) << k.in;
            EXPECT_EQ(FloatTextToDot(k.in), k.dot) << k.in;
            EXPECT_EQ(StrToFloatAny(k.in, -1), k.any) << k.in;
        }
        EXPECT_EQ(StrToFloatDef("3.25", -1), 3.25);
        EXPECT_EQ(StrToFloatDef("3,25", -1), -1);
        EXPECT_EQ(FormatFixed(2.5, 3), "2.500");
    }
    {
        NumericLocale de("de_DE.UTF-8");
        if (!de.ok())
            GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
        EXPECT_EQ(LocaleDecimalSeparator(), ",");
        EXPECT_EQ(LocaleThousandSeparator(), ".");
        // Under the comma locale FloatTextToDot drops the thousands dots and turns the comma into
        // a dot: "1.5.2" becomes "152". StrToFloatAny returns the default for "1.234,5" instead of
        // 1234.5.
        for (Case k : {Case{"1.5.2", "1,5.2", "152", -1}, Case{"3,25", "3,25", "3.25", 3.25},
                       Case{"3.25", "3,25", "325", 3.25}, Case{"abc", "abc", "abc", -1},
                       Case{"1.234,5", "1,234,5", "1234.5", -1}}) {
            EXPECT_EQ(LocalizeDecimalSeparator(k.in), k.localized) << k.in;
            EXPECT_EQ(FloatTextToDot(k.in), k.dot) << k.in;
            EXPECT_EQ(StrToFloatAny(k.in, -1), k.any) << k.in;
        }
        // The user's own reading takes the comma only; files still get a dot.
        EXPECT_EQ(StrToFloatDef("3,25", -1), 3.25);
        EXPECT_EQ(StrToFloatDef("3.25", -1), -1);
        EXPECT_EQ(StrToFloatDef(LocalizeDecimalSeparator("3.25"), -1), 3.25);
        EXPECT_EQ(FormatFixed(2.5, 3), "2.500");
        std::string pos;
        FormatDegMin("NS", true, pos, 60.5);
        EXPECT_EQ(pos, "60\xC2\xB0 30.0000' N");
    }
}

TEST(Helpers, FixedTextTakesItsDecimalsBetweenNoneAndEighteen)
{
    // A double carries 17 significant digits: more than 18 decimals are
    // never written, and a negative count writes none.
    const struct {
        double value;
        int decimals;
        const char* text;
    } rows[] = {
        {1.5, 18, "1.500000000000000000"},        {1.5, 19, "1.500000000000000000"},
        {1.5, 2147483647, "1.500000000000000000"}, {1.75, -1, "2"},
        {1.75, -2147483647 - 1, "2"},             {10.25, 2, "10.25"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(FormatFixed(r.value, r.decimals), r.text) << r.decimals;
    // The largest double with all 18 decimals still fits: 309 digits, its
    // sign, the point and the decimals.
    EXPECT_EQ(FormatFixed(-1.7976931348623157e308, 2147483647).size(), 329u);
}

TEST(Helpers, DegreesAndMinutes)
{
    struct Case {
        double value;
        const char* letters;
        bool pad;
        const char* text;
    };
    // Worked minutes: 0.35 × 60 = 21 and 0.123456 × 60 = 7.40736, which rounds to 7.4074. pad
    // selects FormatDegMin with two-digit minutes, and otherwise DegMinText is used. Values beyond
    // ±180 and NaN give the 17-character dash placeholder.
    const Case cases[] = {
        {60.5, "NS", true, "60\xC2\xB0 30.0000' N"},
        {-0.5, "NS", true, "0\xC2\xB0 30.0000' S"},
        {10.0 + 5.1234 / 60, "EW", true, "10\xC2\xB0 05.1234' E"},
        {10.0 + 5.1234 / 60, "EW", false, "10\xC2\xB0 5.1234' E"},
        {-179.999999, "EW", false, "179\xC2\xB0 59.9999' W"},
        // Minutes that round to 60.0000 are the next degree.
        {10.99999999, "NS", true, "11\xC2\xB0 00.0000' N"},
        {-11.35, "NS", false, "11\xC2\xB0 21.0000' S"},
        {142.2, "EW", false, "142\xC2\xB0 12.0000' E"},
        {45.123456, "NS", false, "45\xC2\xB0 7.4074' N"},
        {200, "NS", true, "     -           "},
        {-180.5, "EW", false, "     -           "},
        {NAN, "NS", true, "     -           "},
    };
    for (const Case& c : cases) {
        std::string r;
        if (c.pad)
            FormatDegMin(c.letters, true, r, c.value);
        else
            DegMinText(c.letters, r, c.value);
        EXPECT_EQ(r, c.text) << c.value;
    }
    EXPECT_EQ(std::string("     -           ").size(), 17u);

    struct Split {
        double value;
        const char* letters;
        const char *deg, *min, *hemi, *sec;
    };
    // With empty letters the degrees carry the sign and the hemisphere is empty. Worked: 0.9999° =
    // 59.994' = 59' 59.64" → "59.6". 0.99999° = 59' 59.964", which rounds to 60.0 and carries to
    // 11° 0' 0.0". Out-of-range 181 clears all four strings.
    for (Split s : {Split{10.9999, "NS", "10", "59", "N", "59.6"}, Split{-10.9999, "", "-10", "59", "", "59.6"},
                    Split{-63.25, "EW", "63", "15", "W", "0.0"}, Split{181, "NS", "", "", "", ""},
                    Split{-11.35, "", "-11", "21", "", "0.0"}, Split{142.2, "", "142", "12", "", "0.0"},
                    Split{10.99999, "NS", "11", "0", "N", "0.0"}, Split{89.999986, "NS", "89", "59", "N", "59.9"}}) {
        std::string deg = "x", min = "x", hemi = "x", sec = "x";
        SplitDegMinSec(s.letters, deg, min, hemi, sec, s.value);
        EXPECT_EQ(deg, s.deg) << s.value;
        EXPECT_EQ(min, s.min) << s.value;
        EXPECT_EQ(hemi, s.hemi) << s.value;
        EXPECT_EQ(sec, s.sec) << s.value;
    }

    // Every position with two decimals, k / 100 degrees: exactly 360 k tenths
    // of a second, so whole seconds and never 60 of them (one in thirteen
    // lost a minute when minutes and seconds came from two expressions).
    for (int k = -18000; k <= 18000; ++k) {
        std::string deg, min, hemi, sec;
        // Example: k = 1099 gives 395640 tenths, that is 10° 59' 24.0".
        SplitDegMinSec("", deg, min, hemi, sec, k / 100.0);
        const int tenths = 360 * std::abs(k);
        const std::string want = (k < 0 ? "-" : "") + std::to_string(tenths / 36000) + ":" +
                                 std::to_string(tenths % 36000 / 600) + ":" + std::to_string(tenths % 600 / 10) + ".0";
        ASSERT_EQ(deg + ":" + min + ":" + sec, want) << k / 100.0;
    }
}

TEST(Helpers, Base64TimeAndEnvironment)
{
    EXPECT_EQ(Base64Decode("S1Y1MDA="), "KV500");
    // Line breaks are skipped, missing padding is accepted, and invalid input gives an empty
    // string.
    EXPECT_EQ(Base64Decode("S1Y1\r\nMDA"), "KV500");  // line breaks and missing padding
    EXPECT_EQ(Base64Decode("/+8="), "\xFF\xEF");
    EXPECT_EQ(Base64Decode("!!"), "");

    // NowUTC counts days since 30 December 1899 in UTC.
    const TDateTime now = NowUTC();
    const double unixDays = double(std::time(nullptr)) / 86400.0;
    // 25569 days separate that epoch from the Unix epoch; the check allows two seconds of drift.
    EXPECT_NEAR(now - 25569.0, unixDays, 2.0 / 86400.0);

    setenv("KV_HELPER_TEST", "value", 1);
    EXPECT_EQ(GetEnvVar("KV_HELPER_TEST"), "value");
    unsetenv("KV_HELPER_TEST");
    EXPECT_EQ(GetEnvVar("KV_HELPER_TEST"), "");
    // Both 1 and 2 are accepted, since the result depends on the process running the test.
    const uint8_t elevation = GetElevationType();
    EXPECT_TRUE(elevation == 1 || elevation == 2);

    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    // A folder that does not exist leaves the working directory unchanged and raises nothing.
    ChDirQuiet("/nonexistent/folder");
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
}
