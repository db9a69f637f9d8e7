/*
 * Tests the registry wrapper and two text helpers. One instance writes values and another, opening
 * the same key in different letter case, reads them back, checking that each typed read returns
 * its default when the stored value is of the wrong kind. WriteFloatAsFound is checked to keep an
 * existing string value as text and to write new or integer values as binary doubles.
 * GetColumnText is checked on delimited rows.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "terminal/data/qr_registry.h"

using namespace kvdata;

namespace {

const char* kKey = "\\Software\\QRX\\RaVezed\\QrRegistryTest";

// Copies the double's 8 bytes in host order, the binary form from which ReadFloatDef must return
// -3.75.
std::string doubleBytes(double v)
{
    std::string b(8, '\0');
    std::memcpy(b.data(), &v, 8);
    return b;
}

} // namespace

TEST(TqrRegistry, TypedReadsKeepToTheirKind)
{
    {
        TqrRegistry w;
        ASSERT_TRUE(w.openKey(kKey, true));
        w.writeInteger("Int", 42);
        w.writeInteger("Zero", 0);
        w.writeString("Text", "12,5");
        w.writeString("Dot", "12.5");
        w.writeString("Word", "abc");
        w.writeString("Empty", "");
        w.writeBinary("Double", doubleBytes(-3.75));
        w.writeBinary("Short", std::string("\x01\x02", 2));
    }
    TqrRegistry r;
    // Opened without creating, in lower case, so these reads pass only if key and value names
    // match regardless of case.
    ASSERT_TRUE(r.openKey("\\software\\qrx\\ravezed\\qrregistrytest", false));
    struct Case {
        const char* name;
        int32_t integer;   // default -1
        const char* text;  // default "def"
        bool boolean;      // default true
        double real;       // default -1
    };
    // For example, "Text" holding "12,5" reads as 12.5 by ReadFloatDef but gives the integer
    // default, and "Zero" reads false as a boolean.
    const Case cases[] = {
        {"Int", 42, "def", true, -1},       {"zero", 0, "def", false, -1},
        {"TEXT", -1, "12,5", true, 12.5},   {"dot", -1, "12.5", true, 12.5},
        {"Word", -1, "abc", true, -1},      {"Empty", -1, "", true, -1},
        {"Double", -1, "def", true, -3.75}, {"Short", -1, "def", true, -1},
        {"Missing", -1, "def", true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.ReadIntegerDef(c.name, -1), c.integer);
        EXPECT_EQ(r.ReadStringDef(c.name, "def"), c.text);
        EXPECT_EQ(r.ReadBoolDef(c.name, true), c.boolean);
        EXPECT_EQ(r.ReadFloatDef(c.name, -1), c.real);
    }
    // Without an open key every read gives its default.
    TqrRegistry closed;
    EXPECT_EQ(closed.ReadIntegerDef("Int", 5), 5);
    EXPECT_EQ(closed.ReadFloatDef("Double", 5), 5);
}

TEST(TqrRegistry, WriteFloatAsFoundKeepsTheExistingKind)
{
    // FloatAsFoundText drops a leading zero (0.5 gives ".5"), keeps the point of a whole number
    // (10 gives "10."), gives an empty text for 0 and writes 1e-15 without an exponent.
    const std::pair<double, const char*> texts[] = {
        {12.5, "12.5"}, {0.5, ".5"}, {10, "10."}, {0, ""}, {-0.25, "-0.25"}, {1e-15, ".000000000000001"},
        {100.0625, "100.0625"},
    };
    for (auto [v, t] : texts)
        EXPECT_EQ(FloatAsFoundText(v), t) << v;

    TqrRegistry r;
    ASSERT_TRUE(r.openKey(std::string(kKey) + "\\AsFound", true));
    r.writeString("AsText", "1");
    r.writeInteger("AsInt", 1);
    for (double v : {12.5, 0.5, 10.0, -0.25, 0.0}) {
        SCOPED_TRACE(v);
        // The lower-case name reaches the existing "AsText", whose string kind must survive the
        // write.
        r.WriteFloatAsFound("astext", v);
        EXPECT_EQ(r.valueKind("AsText"), platform::ValueKind::String);
        // Zero is kept as "0" so that it reads back as 0, not as the default.
        EXPECT_EQ(r.ReadFloatDef("AsText", 99), v);
        r.WriteFloatAsFound("New", v);
        EXPECT_EQ(r.valueKind("New"), platform::ValueKind::Binary);
        EXPECT_EQ(r.ReadFloatDef("new", 99), v);
    }
    // The loop ended on 0.0, stored as "0" rather than the empty text FloatAsFoundText gives.
    EXPECT_EQ(r.ReadStringDef("AsText", "?"), "0");
    r.WriteFloatAsFound("AsText", 12.5);
    EXPECT_EQ(r.ReadStringDef("AsText", "?"), "12.5");
    // An integer value becomes a binary double.
    r.WriteFloatAsFound("AsInt", 2.5);
    EXPECT_EQ(r.valueKind("AsInt"), platform::ValueKind::Binary);
    EXPECT_EQ(r.ReadIntegerDef("AsInt", -1), -1);
    EXPECT_EQ(r.ReadFloatDef("AsInt", -1), 2.5);
}

TEST(GetColumnText, FieldsOfADelimitedRow)
{
    // An empty field, an index past the last field and a negative index all give a single space.
    const std::pair<int, const char*> cases[] = {{0, "a"}, {1, "b"}, {2, " "}, {3, "d"}, {5, " "}, {-1, " "}};
    for (auto [n, text] : cases)
        EXPECT_EQ(GetColumnText("a;b;;d", ';', n), text) << n;
    EXPECT_EQ(GetColumnText("", ';', 0), " ");
    EXPECT_EQ(GetColumnText("x;", ';', 1), " ");
    EXPECT_EQ(GetColumnText("St 1\t59.5\t10.2", '\t', 2), "10.2");
}
