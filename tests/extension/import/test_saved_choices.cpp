// Conversion choices and their saved form: GPS text, the TEOS-10 rule, the
// layout signature and its settings value name, the record in its three
// versions and its checks, and the settings value itself.
#include "extension/import/choices.h"
#include "extension/import/preset.h"

#include "platform/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// Returns the runtime_error message or "(no error)"; exceptions of other types are not caught.
std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(ConversionChoices, GpsPairs)
{
    // Given for decimal commas, a missing comma and a lone quote, before any range check.
    const std::string paste =
        "Paste GPS as latitude, longitude; for example 57.2841605937712, 3.61047298351866. Use decimal points.";
    const std::string range = "Latitude must be -90 to 90 and longitude -180 to 180 degrees";
    struct Case {
        std::string text;
        std::string error;  // empty: accepted
        double latitude, longitude;
    } cases[] = {
        {"\"54.2, 7.9\"", "", 54.2, 7.9},
        {"  ' 54.2 ,7.9 '\t", "", 54.2, 7.9},
        {"-90, 180", "", -90, 180},
        {"54,2, 7,9", paste, 0, 0},
        {"54.2 7.9", paste, 0, 0},
        {"91, 0", range, 0, 0},
        {"0, -180.5", range, 0, 0},
        {", 5", "Missing numeric value", 0, 0},
        {"1, x", "Invalid numeric value: x", 0, 0},
        {"\"", paste, 0, 0},
    };
    for (auto c : cases) {
        // A copy, because gpsPair rewrites its argument in place.
        std::string text = c.text;
        if (c.error.empty()) {
            // Surrounding quotes of either kind and whitespace, tabs included, are stripped; -90
            // and 180 show that the limits are inclusive.
            const auto [lat, lon] = vyt::gpsPair(text);
            EXPECT_DOUBLE_EQ(lat, c.latitude) << c.text;
            EXPECT_DOUBLE_EQ(lon, c.longitude) << c.text;
        } else {
            // 91 and -180.5 parse but fail the range; an empty side and x fail as numbers.
            EXPECT_EQ(errorOf([&] { vyt::gpsPair(text); }), c.error) << c.text;
        }
    }
    std::string padded = "  1, 2 \r\n";
    vyt::gpsPair(padded);
    // Leading spaces and the trailing space, CR and LF are removed; the inner ", " stays.
    EXPECT_EQ(padded, "1, 2");
}

TEST(ConversionChoices, WhenTheTeos10ChainIsNeeded)
{
    struct Case {
        std::function<void(vyt::Choices&)> set;
        bool needed;
    } cases[] = {
        {[](vyt::Choices&) {}, false},
        {[](vyt::Choices& c) { c.soundMethod = 1; }, true},
        {[](vyt::Choices& c) { c.addSound = false, c.soundMethod = 1; }, false},
        {[](vyt::Choices& c) { c.oxGsw = 1; }, false},
        {[](vyt::Choices& c) { c.oxUnits = 2, c.oxGsw = 1; }, true},
        {[](vyt::Choices& c) { c.oxrUnits = 6, c.oxrGsw = 1; }, true},
        {[](vyt::Choices& c) { c.oxrUnits = 6; }, false},
        {[](vyt::Choices& c) { c.addSaCt = true; }, true},
        {[](vyt::Choices& c) { c.atlas = true; }, true},
        {[](vyt::Choices& c) { c.salinityMethod = 3; }, true},
        {[](vyt::Choices& c) { c.salinityMethod = 2; }, false},
        {[](vyt::Choices& c) { c.densityMethod = 3; }, true},
        {[](vyt::Choices& c) { c.depthMethod = 5; }, true},
        {[](vyt::Choices& c) { c.depthMethod = 4; }, false},
    };
    // Each case starts from default choices; the lambdas set two fields in one statement with the
    // comma operator.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        vyt::Choices c;
        cases[i].set(c);
        // Sound method 1 counts only while addSound is on; oxGsw and oxrGsw count only with
        // oxUnits 2 or oxrUnits 6; salinity 3, density 3 and depth 5 count, while salinity 2 and
        // depth 4 do not.
        EXPECT_EQ(vyt::gswRequired(c), cases[i].needed) << "case " << i;
    }
}

// No rows: signature reads only the field names and comments.
vyt::Data table(std::vector<std::string> fields, std::vector<std::string> comments = {})
{
    vyt::Data d;
    d.fields = std::move(fields);
    d.comments = std::move(comments);
    return d;
}

TEST(SavedChoices, LayoutSignatureAndKey)
{
    const vyt::Data plain = table({"DATE", "TIME", "C", "T", "P"});
    // The source tag, here FIELDS, is followed by each field as its byte length, a colon and its
    // name, all joined by "|".
    EXPECT_EQ(vytpreset::signature(plain), "VYT-CONVERT-1|FIELDS|4:DATE|4:TIME|1:C|1:T|1:P");
    EXPECT_EQ(vytpreset::key(vytpreset::signature(plain)), "46d264c5add74800");
    EXPECT_EQ(vytpreset::key(""), "cbf29ce484222325");
    // The key keeps leading zeros, so it always has 16 hex digits.
    EXPECT_EQ(vytpreset::key("k25620"), "000d2869e3e11ee9");  // leading zeros kept

    const std::vector<std::string> fields = {"DATE", "TIME", "T"};
    struct Case {
        std::vector<std::string> comments;
        std::string signature;
    } cases[] = {
        {{"RTA370 logger"}, "VYT-CONVERT-1|RTA370|4:DATE|4:TIME|1:T"},
        {{"  # MEVO410 unit", "RTA370"}, "VYT-CONVERT-1|MEVO410|4:DATE|4:TIME|1:T"},
        {{"x", "#Floatrec2"}, "VYT-CONVERT-1|Floatrec|4:DATE|4:TIME|1:T"},
        {{"x RTA370"}, "VYT-CONVERT-1|FIELDS|4:DATE|4:TIME|1:T"},
        {{"# PAR source unit: uEinstein/(cm2*s); multiplier=10000", "# PAR source unit: uEinstein/(m2*s)"},
         "VYT-CONVERT-1|FIELDS|4:DATE|4:TIME|1:T|PAR:cm2|PAR:m2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vytpreset::signature(table(fields, c.comments)), c.signature);

    // Renaming or reordering a column changes the signature; names count bytes.
    EXPECT_NE(vytpreset::signature(table({"DATE", "TIME", "T", "C"})),
              vytpreset::signature(table({"DATE", "TIME", "C", "T"})));
    // é is two UTF-8 bytes, so the length is 6, not 5.
    EXPECT_EQ(vytpreset::signature(table({"Temp\xC3\xA9"})), "VYT-CONVERT-1|FIELDS|6:Temp\xC3\xA9");
}

vytpreset::Record sampleRecord()
{
    // Many choices are set away from their defaults, including a negative latitude, fractional
    // numbers and a non-ASCII path, so the round trip below catches a field that is lost or
    // truncated.
    vytpreset::Record r;
    r.signature = "VYT-CONVERT-1|RTA370|4:DATE|4:TIME|1:C|1:T|1:P|2:OX";
    r.lastUsed = "2024-06-11 08:09:10";
    r.previousFile = "/home/user/casts/st\xC3\xA5tion 1.txt";
    vyt::Choices& c = r.choices;
    c.oxrUnits = 6;
    c.oxUnits = 5;
    c.salinityMethod = 3;
    c.depthMethod = 5;
    c.parConvert = 1;
    c.parUnit = 2;
    c.addSound = false;
    c.addFahrenheit = true;
    c.keepC = false;
    c.keepP = false;
    c.keepPar = false;
    c.useGps = true;
    c.latitude = -60.25;
    c.longitude = 179.5;
    c.missingTemperature = 4.5;
    c.missingSalinity = 35.125;
    c.airPressure = 1001.5;
    c.hasMissingTemperature = true;
    c.hasMissingSalinity = true;
    c.temperatureScale = 2;
    c.densityMethod = 3;
    c.soundMethod = 4;
    c.oxrGsw = 1;
    c.oxGsw = 1;
    c.upcast = 1;
    c.addSaCt = true;
    c.atlas = true;
    c.useCalculatedSalinity = true;
    c.keep = {{"OX", false}, {"C", true}, {"T", false}};
    return r;
}

// A record written field by field, in any of the three versions.
struct Writer {
    std::string bytes;
    // Writes the low byte first, so 13 becomes 0D 00 00 00, the start of the prefix checked below.
    Writer& u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>(v >> (8 * i));
        return *this;
    }
    Writer& text(const std::string& s)
    {
        // A 4-byte length and then the raw bytes, with no terminator.
        u32(static_cast<std::uint32_t>(s.size()));
        bytes += s;
        return *this;
    }
    Writer& number(double v)
    {
        // The double's 8 bytes as they are in memory.
        char b[8];
        std::memcpy(b, &v, 8);
        bytes.append(b, 8);
        return *this;
    }
};

// Fields 1 to 24 of a record with the default choices and one keep entry.
Writer olderRecord(const std::string& tag, const std::string& signature)
{
    Writer w;
    // Tag, signature, a 19-character last-used time and the 7-byte "old.txt"; the offsets in the
    // rejection cases rely on these lengths.
    w.text(tag).text(signature).text("2020-01-02 03:04:05").text("old.txt");
    w.u32(3).u32(2).u32(1).u32(1).u32(1).u32(1);   // oxygen unit sets, salinity, depth, PAR convert and unit
    w.u32(1).u32(0).u32(1).u32(1).u32(0);          // addSound, keepC, keepP, keepPar, useGps
    // The fourth number, 30, is read back as missingSalinity.
    w.number(45.508368287).number(0).number(2).number(30).number(1013.25);
    // The first flag, 1, is read back as hasMissingTemperature.
    w.u32(1).u32(0);                               // missing-value flags
    // A count of 1, then the name and its flag, giving {OX: false}.
    w.u32(1).text("OX").u32(0);                    // keep entries
    return w;
}

TEST(SavedChoices, EncodeDecodeRoundTripAndOlderVersions)
{
    const vytpreset::Record original = sampleRecord();
    const std::string bytes = vytpreset::encode(original);
    // The length 13, then "VYT choices 3"; the explicit size keeps the NUL bytes.
    ASSERT_EQ(bytes.substr(0, 17), std::string("\x0D\0\0\0VYT choices 3", 17));
    vytpreset::Record back;
    ASSERT_TRUE(vytpreset::decode(bytes, original.signature, back));
    EXPECT_EQ(back.signature, original.signature);
    EXPECT_EQ(back.lastUsed, original.lastUsed);
    EXPECT_EQ(back.previousFile, original.previousFile);
    EXPECT_EQ(back.choices, original.choices);

    const std::string sig = "VYT-CONVERT-1|FIELDS|4:DATE|4:TIME|2:OX";
    vytpreset::Record v1;
    // Version 1 stops after the keep entries, so the later choices keep their defaults:
    // addFahrenheit false, temperatureScale 0 and soundMethod 0.
    ASSERT_TRUE(vytpreset::decode(olderRecord("VYT choices 1", sig).bytes, sig, v1));
    EXPECT_EQ(v1.previousFile, "old.txt");
    EXPECT_EQ(v1.choices.oxrUnits, 3);
    EXPECT_FALSE(v1.choices.keepC);
    EXPECT_TRUE(v1.choices.hasMissingTemperature);
    EXPECT_DOUBLE_EQ(v1.choices.missingSalinity, 30);
    EXPECT_EQ(v1.choices.keep, (std::map<std::string, bool>{{"OX", false}}));
    EXPECT_FALSE(v1.choices.addFahrenheit);
    EXPECT_EQ(v1.choices.temperatureScale, 0);
    EXPECT_EQ(v1.choices.soundMethod, 0);

    vytpreset::Record v2;
    Writer w2 = olderRecord("VYT choices 2", sig);
    // Version 2 adds one more value after the keep entries, read as addFahrenheit; densityMethod
    // keeps its default.
    w2.u32(1);
    ASSERT_TRUE(vytpreset::decode(w2.bytes, sig, v2));
    EXPECT_TRUE(v2.choices.addFahrenheit);
    EXPECT_EQ(v2.choices.densityMethod, 0);
}

TEST(SavedChoices, RejectedRecordsLeaveTheRecordUntouched)
{
    const vytpreset::Record original = sampleRecord();
    const std::string good = vytpreset::encode(original);
    const std::string sig = original.signature;
    // Offsets of a few fields in the version 3 record.
    const std::size_t afterTexts = 4 + 13 + 4 + sig.size() + 4 + 19 + 4 + original.previousFile.size();
    // Six unit and method values come before addSound; the sixth, at afterTexts + 20, is parUnit.
    const std::size_t flagsAt = afterTexts + 6 * 4;        // addSound
    const std::size_t numbersAt = flagsAt + 5 * 4;         // latitude
    const auto patched = [&](std::size_t at, std::string bytes) {
        std::string b = good;
        // Only bytes.size() bytes are replaced, so a single byte changes just the low byte of a
        // little-endian value.
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    const auto withNumber = [&](std::size_t at, double v) {
        char b[8];
        std::memcpy(b, &v, 8);
        return patched(at, std::string(b, 8));
    };
    // The offsets are right: the same places with allowed values decode.
    vytpreset::Record check;
    // Allowed values at the same offsets decode, so the failures below come from the values and
    // not from a misplaced patch; oxrUnits 6 passes where 7 fails.
    ASSERT_TRUE(vytpreset::decode(patched(flagsAt, std::string("\x01", 1)), sig, check));
    EXPECT_TRUE(check.choices.addSound);
    ASSERT_TRUE(vytpreset::decode(withNumber(numbersAt, 90), sig, check));
    EXPECT_DOUBLE_EQ(check.choices.latitude, 90);
    ASSERT_TRUE(vytpreset::decode(patched(afterTexts, std::string("\x06", 1)), sig, check));

    const std::string older = "VYT-CONVERT-1|FIELDS|4:DATE|4:TIME|2:OX";
    Writer v1TooNew = olderRecord("VYT choices 1", older);
    // This offset is just past "old.txt", at the first unit set; 4 there is refused in a version 1
    // record.
    v1TooNew.bytes.replace(4 + 13 + 4 + older.size() + 4 + 19 + 4 + 7, 4, std::string("\x04\0\0\0", 4));
    Writer tooManyKeeps;
    {
        vytpreset::Record r = original;
        // The 101 new names, plus the three already kept, make a record that decode refuses.
        for (int i = 0; i < 101; ++i)
            r.choices.keep["f" + std::to_string(i)] = true;
        tooManyKeeps.bytes = vytpreset::encode(r);
    }
    Writer repeated = olderRecord("VYT choices 1", older);
    // The last 14 bytes are the keep count, the "OX" text and its flag; setting the count to 2 and
    // adding a second "OX" entry leaves only the repeated name wrong.
    repeated.bytes.replace(repeated.bytes.size() - 14, 4, std::string("\x02\0\0\0", 4));
    repeated.text("OX").u32(1);

    // "last-used text" puts T over the space at position 10 of the time; "PAR converted without
    // unit" sets parUnit to 0 while parConvert stays 1; numbersAt + 8 is longitude.
    struct Case {
        const char* what;
        std::string bytes;
        std::string signature;
    } cases[] = {
        {"trailing byte", good + '\0', sig},
        {"one byte short", good.substr(0, good.size() - 1), sig},
        {"other signature", good, sig + "|1:X"},
        {"unknown tag", patched(4, "VYT choices 4"), sig},
        {"last-used text", patched(4 + 13 + 4 + sig.size() + 4 + 10, "T"), sig},
        {"flag of 2", patched(flagsAt, std::string("\x02", 1)), sig},
        {"latitude 91", withNumber(numbersAt, 91), sig},
        {"longitude -180.5", withNumber(numbersAt + 8, -180.5), sig},
        {"NaN number", withNumber(numbersAt + 16, std::nan("")), sig},
        {"infinite number", withNumber(numbersAt + 32, std::numeric_limits<double>::infinity()), sig},
        {"oxygen unit set 7", patched(afterTexts, std::string("\x07", 1)), sig},
        {"PAR converted without unit", patched(afterTexts + 5 * 4, std::string("\0", 1)), sig},
        {"unit set 4 before version 3", v1TooNew.bytes, older},
        {"101 keep entries", tooManyKeeps.bytes, sig},
        {"repeated keep name", repeated.bytes, older},
        {"longer than 65536 bytes", good + std::string(65536, 'x'), sig},
        {"empty", "", sig},
    };
    for (const auto& c : cases) {
        vytpreset::Record r = original;
        // Each rejected decode must leave r as it was, so this marker must survive.
        r.previousFile = "untouched";
        EXPECT_FALSE(vytpreset::decode(c.bytes, c.signature, r)) << c.what;
        EXPECT_EQ(r.previousFile, "untouched") << c.what;
    }
}

TEST(SavedChoices, SettingsValuePerLayout)
{
    // Nothing kept by an earlier test (or an earlier run of this one).
    platform::Registry(platform::Hive::CurrentUser).deleteKey("\\Software\\QRX\\RaVezed\\ConvertPresetsV1");
    vytpreset::Record r = sampleRecord();
    vytpreset::Record loaded;
    EXPECT_FALSE(vytpreset::load(r.signature, loaded));
    ASSERT_TRUE(vytpreset::save(r));
    ASSERT_TRUE(vytpreset::load(r.signature, loaded));
    EXPECT_EQ(loaded.choices, r.choices);

    // One binary value named by the layout key under the presets key.
    platform::Registry registry;
    ASSERT_TRUE(registry.openKeyReadOnly("\\Software\\QRX\\RaVezed\\ConvertPresetsV1"));
    EXPECT_EQ(registry.valueKind(vytpreset::key(r.signature)), platform::ValueKind::Binary);
    // The stored value is exactly the encoded record, under the key of its signature.
    EXPECT_EQ(registry.readBinary(vytpreset::key(r.signature)), vytpreset::encode(r));

    // Another layout has its own value; a damaged value does not load.
    vytpreset::Record other = r;
    other.signature += "|1:X";
    EXPECT_FALSE(vytpreset::load(other.signature, loaded));
    registry.closeKey();
    ASSERT_TRUE(registry.openKey("\\Software\\QRX\\RaVezed\\ConvertPresetsV1", true));
    // The bytes are written under the other layout's key; decode refuses them, so load still
    // fails.
    registry.writeBinary(vytpreset::key(other.signature), "garbage");
    registry.flush();
    EXPECT_FALSE(vytpreset::load(other.signature, loaded));

    const std::string now = vytpreset::nowText();
    r.lastUsed = now;
    // Whatever nowText gives must pass decode's last-used check, or a freshly saved record would
    // not load again.
    EXPECT_TRUE(vytpreset::decode(vytpreset::encode(r), r.signature, loaded)) << now;
}

} // namespace
