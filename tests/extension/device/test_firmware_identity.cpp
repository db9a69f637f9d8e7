// Logger identities, firmware versions and configuration files as the logger
// disk, its local menu and its version command present them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "extension/device/firmware_identity.h"
#include "platform/text.h"
#include "support/error_of.h"

using namespace vytfirmware;
using kvtest::errorOf;

namespace {

// A well-formed system.ini with CRLF line ends and every identity key that ini() reads under
// [system].
const std::string kIni = "; RTA-M logger identity\r\n"
                         "[system]\r\n"
                         "initype=RTAM\r\n"
                         "hw_id=RTA-M\r\n"
                         "sw_id=RTA370\r\n"
                         "serial=1234\r\n"
                         "hw_rev=3.1.2\r\n"
                         "sw_ver=2.0.1\r\n";

// kIni with one line replaced (or removed when `line` is empty).
std::string iniWith(const std::string& key, const std::string& line)
{
    std::string text = kIni;
    // The key must occur in kIni. Its line is cut up to and including the CRLF, and then replaced
    // or left out.
    const auto at = text.find(key + "=");
    const auto end = text.find("\r\n", at) + 2;
    return text.replace(at, end - at, line.empty() ? "" : line + "\r\n");
}

} // namespace

// A letter counts from 1 to 26 in either case, so b gives 2 and z gives 26. A part longer than
// five digits does not match the shape ("Unrecognized"), while five digits above 65535 match it
// but fail the range ("Invalid").
TEST(FirmwareVersion, ReadsThreeNumbersAndAnOptionalLetter)
{
    struct Case {
        const char* text;
        Version value;  // when error is empty
        std::string error;
    } cases[] = {
        {"1.4.11", {1, 4, 11, 0}, ""},
        {"1.4.11b", {1, 4, 11, 2}, ""},
        {"1.4.11B", {1, 4, 11, 2}, ""},
        {"1.4.3z", {1, 4, 3, 26}, ""},
        {"001.4.11", {1, 4, 11, 0}, ""},
        {"65535.0.99999", {}, "Invalid firmware version"},
        {"65535.65535.65535", {65535, 65535, 65535, 0}, ""},
        {"1.70000.0", {}, "Invalid firmware version"},
        {"1.4", {}, "Unrecognized firmware version: 1.4"},
        {"1.4.11 ", {}, "Unrecognized firmware version: 1.4.11 "},
        {" 1.4.11", {}, "Unrecognized firmware version:  1.4.11"},
        {"v1.4.11", {}, "Unrecognized firmware version: v1.4.11"},
        {"1.4.11ab", {}, "Unrecognized firmware version: 1.4.11ab"},
        {"1.4.11.0", {}, "Unrecognized firmware version: 1.4.11.0"},
        {"123456.0.0", {}, "Unrecognized firmware version: 123456.0.0"},
        {"1..4", {}, "Unrecognized firmware version: 1..4"},
        {"", {}, "Unrecognized firmware version: "},
    };
    for (const auto& c : cases) {
        Version got{};
        EXPECT_EQ(errorOf([&] { got = version(c.text); }), c.error) << c.text;
        if (c.error.empty()) {
            EXPECT_EQ(got, c.value) << c.text;
        }
    }
}

TEST(FirmwareVersion, OrdersByNumberThenLetter)
{
    // Each version must be lower than the next: parts compare as numbers (1.4.10 above 1.4.4), and
    // the letter ranks after the three numbers.
    const char* rising[] = {"1.4.3", "1.4.3a", "1.4.3b", "1.4.4", "1.4.10", "1.10.0", "2.0.0"};
    for (std::size_t i = 0; i + 1 < std::size(rising); ++i)
        EXPECT_LT(version(rising[i]), version(rising[i + 1])) << rising[i] << " < " << rising[i + 1];
    // equal compares the parsed versions, so letter case and leading zeros do not matter; a parse
    // error is passed on.
    EXPECT_TRUE(equal("1.4.3A", "1.4.3a"));
    EXPECT_TRUE(equal("01.4.3", "1.04.003"));
    EXPECT_FALSE(equal("1.4.3", "1.4.3a"));
    EXPECT_EQ(errorOf([] { equal("1.4.3", "1.4"); }), "Unrecognized firmware version: 1.4");
}

TEST(FirmwareText, TrimsAndFoldsBytes)
{
    EXPECT_EQ(platform::trim(" \t\r\n a b \r\n", platform::kBlanksAndLineEnds), "a b");
    EXPECT_EQ(platform::trim(" \t\r\n", platform::kBlanksAndLineEnds), "");
    EXPECT_EQ(platform::trim("\va\f", platform::kBlanksAndLineEnds), "\va\f");  // only blanks, tabs and line ends go
    // Only ASCII letters are lowered; the two UTF-8 bytes of the umlaut pass through unchanged.
    EXPECT_EQ(platform::lowerAscii("MEVO410 Ä-RTA"), "mevo410 \xC3\x84-rta");
}

// A leading byte-order mark is dropped, and values lose a trailing ";" or "#" comment. "RTA-370"
// reads as RTA370, but a lower-case sw_id is refused. Serial takes up to 10 digits, and a key
// repeated in any case counts as a duplicate, even one outside the identity keys.
TEST(SystemIni, ReadsTheLoggerIdentity)
{
    const Identity rta{"RTA370", "1234", "3.1.2", "2.0.1"};
    struct Case {
        std::string text;
        Identity id;  // when error is empty
        std::string error;
    } cases[] = {
        {kIni, rta, ""},
        {"\xEF\xBB\xBF" + kIni.substr(kIni.find('[')), rta, ""},
        // Line feeds only, padding, capitals in keys and identity values kept as written.
        {"[ System ]\n  INITYPE = rtam\nHW_ID=rta-m\nSw_Id = MEVO410\nSerial= 0000000001 \nhw_rev=10.20.30\n"
         "sw_ver=2.0.1B\n",
         {"MEVO410", "0000000001", "10.20.30", "2.0.1B"}, ""},
        {iniWith("serial", "\xEF\xBB\xBFserial=1234"), rta, ""},  // a mark on a later line goes too
        {iniWith("sw_id", "sw_id=RTA-370"), rta, ""},
        {iniWith("sw_ver", "sw_ver=2.0.1 ; released 2024"), rta, ""},
        {iniWith("sw_ver", "sw_ver=2.0.1# note"), rta, ""},
        // Lines outside [system] and lines without "=" do not count.
        {"serial=99\r\n" + kIni + "[other]\r\nserial=77\r\nsw_id=KV500\r\n[system_extra]\r\n", rta, ""},
        {kIni + "comment without assignment\r\n", rta, ""},
        {iniWith("serial", "serial=1234\r\nSERIAL=1234"), {}, "Duplicate system.ini identity field"},
        {kIni + "note=a\r\nnote=a\r\n", {}, "Duplicate system.ini identity field"},
        {kIni + "[SYSTEM]\r\n", {}, "Duplicate [system] section"},
        {kIni + "[other\r\n", {}, "Invalid INI section"},
        {iniWith("serial", "serial=12345678901"), {}, "system.ini does not identify a supported MEVO logger"},
        {iniWith("serial", "serial=12a4"), {}, "system.ini does not identify a supported MEVO logger"},
        {iniWith("serial", ""), {}, "system.ini does not identify a supported MEVO logger"},
        {iniWith("sw_id", "sw_id=rta370"), {}, "system.ini does not identify a supported MEVO logger"},
        {iniWith("hw_id", "hw_id=RTA-N"), {}, "system.ini does not identify a supported MEVO logger"},
        {iniWith("initype", ""), {}, "system.ini does not identify a supported MEVO logger"},
        {iniWith("sw_ver", "sw_ver=; only a comment"), {}, "Unrecognized firmware version: "},
        {iniWith("sw_ver", "sw_ver=2.70000.1"), {}, "Invalid firmware version"},
        {iniWith("hw_rev", "hw_rev=3.1"), {}, "Missing hardware revision"},
        {iniWith("hw_rev", "hw_rev=3.1.2a"), {}, "Missing hardware revision"},
        {iniWith("hw_rev", ""), {}, "Missing hardware revision"},
        {"", {}, "Invalid system.ini"},
        {kIni + std::string(1, '\0'), {}, "Invalid system.ini"},
    };
    for (const auto& c : cases) {
        Identity got;
        EXPECT_EQ(errorOf([&] { got = ini(c.text); }), c.error) << c.text;
        if (c.error.empty()) {
            EXPECT_EQ(got, c.id) << c.text;
        }
    }
}

TEST(SystemIni, AcceptsUpToTheSizeCap)
{
    std::string padded = kIni;
    // The padding is the cap minus the text and the 2 bytes of the final CRLF, so the total equals
    // kSystemIniCap exactly; one more byte is refused.
    padded += std::string(kSystemIniCap - padded.size() - 2, ';') + "\r\n";
    ASSERT_EQ(padded.size(), kSystemIniCap);
    EXPECT_EQ(ini(padded).serial, "1234");
    EXPECT_EQ(errorOf([&] { ini(padded + "\n"); }), "Invalid system.ini");
}

// Keys become the lower-cased section and key joined by "."; keys before any section get an empty
// section, as in ".top". Values are trimmed and keep their comments, lines without "=" are
// skipped, and empty text gives an empty map.
TEST(ConfigurationValues, KeysBySectionWithCommentsKept)
{
    using Values = std::map<std::string, std::string>;
    struct Case {
        std::string text;
        Values values;  // when error is empty
        std::string error;
    } cases[] = {
        {"[Surface]\r\nIntervalSeconds = 60 ; min\r\n", {{"surface.intervalseconds", "60 ; min"}}, ""},
        {"\xEF\xBB\xBF" "top=1\n# note\n; note\n[A ]\nk=\n[b]\nno assignment\nK = x=y\n",
         {{".top", "1"}, {"a.k", ""}, {"b.k", "x=y"}}, ""},
        {"[Surface]\nInterval=60\n[SURFACE]\ninterval=61\n", {}, "Duplicate config setting: surface.interval"},
        {"[Surface\nInterval=60\n", {}, "Invalid config section"},
        {"", {}, ""},
    };
    for (const auto& c : cases) {
        Values got;
        EXPECT_EQ(errorOf([&] { got = configurationValues(c.text); }), c.error) << c.text;
        if (c.error.empty()) {
            EXPECT_EQ(got, c.values) << c.text;
        }
    }
}

// The Menu line gives model, serial and version, and an HW line anywhere gives the revision.
// Something must follow the version ("." or a line end or a blank), and the HW line must be
// present.
TEST(MenuIdentity, ReadsTheLocalMenuHeader)
{
    const std::string hw = "HW: RTA-M rev-3.1.2\r\n";
    struct Case {
        std::string answer;
        Identity id;  // when error is empty
        std::string error;
    } cases[] = {
        {"\r\nMenu: MEVO410, SN: 1234, ver-2.0.1.\r\n" + hw + "<L> to execute Leds.\r\n",
         {"MEVO410", "1234", "3.1.2", "2.0.1"}, ""},
        {hw + "Menu: RTA370, SN: 77, ver-2.0.1a\r\n", {"RTA370", "77", "3.1.2", "2.0.1a"}, ""},
        {hw + "Menu: RTA370, SN: 77, ver-2.0.1 build 5", {"RTA370", "77", "3.1.2", "2.0.1"}, ""},
        // The menu line must go on after the version.
        {hw + "Menu: MEVO410, SN: 1234, ver-2.0.1", {}, "Could not read a fresh logger identity from its local menu"},
        {"Menu: MEVO410, SN: 1234, ver-2.0.1.\r\n", {}, "Could not read a fresh logger identity from its local menu"},
        {"Menu: KV500, SN: 1234, ver-2.0.1.\r\n" + hw, {}, "Could not read a fresh logger identity from its local menu"},
        {"Menu: RTA370, SN: 1234, ver-123456.0.1.\r\n" + hw, {}, "Unrecognized firmware version: 123456.0.1"},
    };
    for (const auto& c : cases) {
        Identity got;
        EXPECT_EQ(errorOf([&] { got = menuIdentity(c.answer); }), c.error) << c.answer;
        if (c.error.empty()) {
            EXPECT_EQ(got, c.id) << c.answer;
        }
    }
}

// The SW and HW parts may be on one line and in either order. The version is compared by value, so
// 2.0.1A matches 2.0.1a, while the revision must match exactly and must be present.
TEST(VersionResponse, MustNameTheSameModelVersionAndHardware)
{
    const Identity id{"RTA370", "1234", "3.1.2", "2.0.1a"};
    const std::string mismatch = "Fresh VER response does not match the logger identity/version";
    struct Case {
        std::string answer;
        std::string error;
    } cases[] = {
        {"VER\r\nFirmware version:\r\nSW: RTA370 ver-2.0.1A\r\nHW: RTA-M rev-3.1.2\r\nBuild: 2024-05-02\r\n", ""},
        {"Build: x\nHW: RTA-M rev-3.1.2 SW: RTA370 ver-2.0.1a", ""},
        {"SW: RTA370 ver-2.0.1a\r\nHW: RTA-M rev-3.1.3\r\n", mismatch},
        {"SW: MEVO410 ver-2.0.1a\r\nHW: RTA-M rev-3.1.2\r\n", mismatch},
        {"SW: RTA370 ver-2.0.1\r\nHW: RTA-M rev-3.1.2\r\n", mismatch},
        {"SW: RTA370 ver-2.0.1ab\r\nHW: RTA-M rev-3.1.2\r\n", mismatch},
        {"SW: RTA370 ver-2.0.1a\r\nHW: RTA-M rev-3.1.2.4\r\n", mismatch},
        {"SW: RTA370 ver-2.0.1a\r\n", mismatch},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf([&] { verifyVersionResponse(c.answer, id); }), c.error) << c.answer;
}

// live must equal expected in sw_id, serial and hw_rev, and its sw_ver must equal version by
// value. expected.sw_ver itself is never compared; the second row passes with 2.0.0 expected.
TEST(RequireIdentity, SameDeviceRunningTheGivenVersion)
{
    const Identity expected{"MEVO410", "1234", "3.1.2", "2.0.0"};
    const std::string mismatch = "Logger identity or firmware version does not match. Update is not verified.";
    // Copies expected and applies one change, so each row differs from expected in one field only.
    const auto with = [&](auto change) {
        Identity live = expected;
        change(live);
        return live;
    };
    struct Case {
        Identity live;
        std::string version;
        std::string error;
    } cases[] = {
        {expected, "2.0.0", ""},
        {with([](Identity& i) { i.sw_ver = "2.0.1B"; }), "2.0.1b", ""},
        {with([](Identity& i) { i.sw_ver = "02.0.1"; }), "2.0.1", ""},
        {expected, "2.0.1", mismatch},
        {with([](Identity& i) { i.serial = "1235"; }), "2.0.0", mismatch},
        {with([](Identity& i) { i.sw_id = "RTA370"; }), "2.0.0", mismatch},
        {with([](Identity& i) { i.hw_rev = "3.1.3"; }), "2.0.0", mismatch},
        {with([](Identity& i) { i.serial = "1235"; }), "2.0", "Unrecognized firmware version: 2.0"},
    };
    // The last row has a wrong serial as well as a bad version; the version error is the one
    // reported.
    for (const auto& c : cases)
        EXPECT_EQ(errorOf([&] { requireIdentity(expected, c.live, c.version); }), c.error)
            << c.live.sw_id << " " << c.live.serial << " " << c.live.hw_rev << " " << c.live.sw_ver << " / " << c.version;
}
