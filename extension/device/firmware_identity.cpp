/*
 * Reads and compares the logger's identity from three sources: system.ini on the disk, the local
 * menu's answer, and the version answer. All INI reading goes through iniEntries, which hands each
 * header or setting to a callback. ini keeps the fields of the [system] section, and
 * configurationValues flattens a whole file into "section.key" pairs. Versions become four
 * numbers, so texts that differ only in leading zeros or letter case compare equal. Any mismatch
 * throws std::runtime_error with the text shown to the user.
 */
#include "extension/device/firmware_identity.h"

#include <re2/re2.h>

#include <functional>
#include <set>
#include <stdexcept>

#include "platform/lines.h"
#include "platform/text.h"

namespace vytfirmware {

namespace {

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool allDigits(std::string_view s, std::size_t min, std::size_t max)
{
    // The length is checked first, so an empty run fails whenever min is 1.
    if (s.size() < min || s.size() > max)
        return false;
    for (char c : s)
        if (!isDigit(c))
            return false;
    return true;
}

// Three dot-separated runs of decimal digits, each of min..max digits.
bool threeNumbers(std::string_view s, std::size_t min, std::size_t max)
{
    // Exactly two dots are allowed; a third one lands in the last run and fails allDigits there.
    const std::size_t a = s.find('.');
    if (a == std::string_view::npos)
        return false;
    const std::size_t b = s.find('.', a + 1);
    if (b == std::string_view::npos)
        return false;
    return allDigits(s.substr(0, a), min, max) && allDigits(s.substr(a + 1, b - a - 1), min, max) &&
           allDigits(s.substr(b + 1), min, max);
}

RE2::Options byteOptions()
{
    RE2::Options o;
    o.set_encoding(RE2::Options::EncodingLatin1);  // device texts are plain bytes
    o.set_log_errors(false);
    return o;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The one reading of INI-style files behind system.ini's identity, the
// comparison of configurations and the surface logger's interval: every line
// that carries content (trimmed, a byte order mark removed on any line, empty
// lines and lines starting with '#' or ';' skipped) becomes a header or a
// setting. A header without ']' fails with `invalidSection`; lines without
// '=' are passed over.
void iniEntries(std::string_view bytes, const char* invalidSection, const std::function<void(const IniEntry&)>& take)
{
    // One entry persists across lines, so a setting carries the section of the latest header.
    // Before any header it keeps the entry's initial section.
    IniEntry entry;
    platform::forEachLine(bytes, [&](std::string_view text) {
        std::string_view line = platform::trimView(text, platform::kBlanksAndLineEnds);
        // The mark is removed after trimming, on any line, not only the first.
        if (line.substr(0, kByteOrderMark.size()) == kByteOrderMark)
            line.remove_prefix(kByteOrderMark.size());
        if (line.empty() || line.front() == '#' || line.front() == ';')
            return;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            if (close == std::string_view::npos)
                fail(invalidSection);
            entry.header = true;
            entry.section =
                platform::lowerAscii(platform::trimView(line.substr(1, close - 1), platform::kBlanksAndLineEnds));
            entry.key.clear();
            entry.value = {};
            take(entry);
        } else if (const std::size_t eq = line.find('='); eq != std::string_view::npos) {
            entry.header = false;
            entry.key = platform::lowerAscii(platform::trimView(line.substr(0, eq), platform::kBlanksAndLineEnds));
            // value views the caller's bytes, so it lasts only as long as they do.
            entry.value = platform::trimView(line.substr(eq + 1), platform::kBlanksAndLineEnds);
            take(entry);
        }
    });
}

const std::string& valueOf(const std::map<std::string, std::string>& m, const char* key)
{
    // Returned for a missing key, so absent fields read as empty strings.
    static const std::string none;
    const auto it = m.find(key);
    return it == m.end() ? none : it->second;
}

} // namespace

Version version(std::string_view text)
{
    std::string_view numbers = text;
    // One trailing letter is allowed and set aside for the fourth number.
    if (!numbers.empty() && isLetter(numbers.back()))
        numbers.remove_suffix(1);
    // Each part may have up to five digits, so values up to 99999 reach the range check below.
    if (!threeNumbers(numbers, 1, 5))
        fail("Unrecognized firmware version: " + std::string(text));
    // "1.2.3b" gives {1, 2, 3, 2}. "1.02.3" gives {1, 2, 3, 0}, the same as "1.2.3".
    Version v{0, 0, 0, 0};
    std::size_t part = 0;
    for (char c : numbers) {
        if (c == '.')
            ++part;
        else
            v[part] = v[part] * 10 + static_cast<uint32_t>(c - '0');
    }
    for (std::size_t i = 0; i < 3; ++i)
        if (v[i] > 65535)
            fail("Invalid firmware version");
    if (numbers.size() < text.size())
        v[3] = static_cast<uint32_t>(platform::lowerAscii(text.substr(numbers.size()))[0] - 'a' + 1);
    return v;
}

// Throws, rather than returning false, when either text is not a version.
bool equal(std::string_view a, std::string_view b) { return version(a) == version(b); }

Identity ini(std::string_view bytes)
{
    // Empty input, input over the cap, or any NUL byte is refused before parsing.
    if (bytes.empty() || bytes.size() > kSystemIniCap || bytes.find('\0') != std::string_view::npos)
        fail("Invalid system.ini");

    std::map<std::string, std::string> system;
    bool sawSystem = false;
    iniEntries(bytes, "Invalid INI section", [&](const IniEntry& e) {
        if (e.header) {
            if (e.section == "system") {
                // A second [system] header fails even if the first held no settings. Other
                // sections may repeat.
                if (sawSystem)
                    fail("Duplicate [system] section");
                sawSystem = true;
            }
            return;
        }
        if (e.section != "system")
            return;
        // An inline ';' or '#' starts a comment, so "serial = 123 ; x" yields "123".
        const std::string_view value = e.value.substr(0, e.value.find_first_of(";#"));
        // Keys are already lower-cased, so "Serial" and "serial" count as duplicates.
        if (!system.emplace(e.key, platform::trim(value, platform::kBlanksAndLineEnds)).second)
            fail("Duplicate system.ini identity field");
    });

    Identity id{valueOf(system, "sw_id"), valueOf(system, "serial"), valueOf(system, "hw_rev"),
                valueOf(system, "sw_ver")};
    // The hyphenated spelling is rewritten to the form the menu and version answers use, so later
    // comparisons see one form.
    if (id.sw_id == "RTA-370")
        id.sw_id = "RTA370";
    // The serial must have 1 to 10 digits. Case is ignored only for initype and hw_id.
    const bool supported = platform::lowerAscii(valueOf(system, "initype")) == "rtam" &&
                           platform::lowerAscii(valueOf(system, "hw_id")) == "rta-m" &&
                           (id.sw_id == "RTA370" || id.sw_id == "MEVO410") && allDigits(id.serial, 1, 10);
    if (!supported)
        fail("system.ini does not identify a supported MEVO logger");
    // Called only so that an unreadable sw_ver throws.
    version(id.sw_ver);
    // Each part may have any number of digits, but at least one.
    if (!threeNumbers(id.hw_rev, 1, std::string_view::npos))
        fail("Missing hardware revision");
    return id;
}

void readConfiguration(std::string_view bytes, const std::function<void(const IniEntry&)>& take)
{
    std::set<std::string> seen;
    iniEntries(bytes, "Invalid config section", [&](const IniEntry& e) {
        // The callback runs before the duplicate test, so it has already seen the repeated setting
        // when the throw comes.
        take(e);
        // Headers are not counted, so a section may repeat as long as its keys do not.
        if (!e.header && !seen.insert(e.section + "." + e.key).second)
            fail("Duplicate config setting: " + e.section + "." + e.key);
    });
}

std::map<std::string, std::string> configurationValues(std::string_view bytes)
{
    std::map<std::string, std::string> values;
    readConfiguration(bytes, [&](const IniEntry& e) {
        if (!e.header)
            values.emplace(e.section + "." + e.key, std::string(e.value));
    });
    return values;
}

Identity menuIdentity(std::string_view answer)
{
    // Uses a partial match, so the answer may hold other text. The version must be followed by a
    // dot, blank, CR or LF, so a version at the very end of the answer does not match.
    static const RE2 menu("Menu: (RTA370|MEVO410), SN: ([0-9]+), ver-([0-9]+\\.[0-9]+\\.[0-9]+[A-Za-z]?)(?:\\.|[ \\r\\n])",
                          byteOptions());
    static const RE2 hardware("HW: RTA-M rev-([0-9]+\\.[0-9]+\\.[0-9]+)", byteOptions());
    Identity id;
    const re2::StringPiece text(answer.data(), answer.size());
    // Both patterns must match. The hardware line may be anywhere in the answer.
    if (!RE2::PartialMatch(text, menu, &id.sw_id, &id.serial, &id.sw_ver) ||
        !RE2::PartialMatch(text, hardware, &id.hw_rev))
        fail("Could not read a fresh logger identity from its local menu");
    version(id.sw_ver);
    return id;
}

void verifyVersionResponse(std::string_view answer, const Identity& identity)
{
    static const RE2 software("SW: (RTA370|MEVO410) ver-([0-9]+\\.[0-9]+\\.[0-9]+[A-Za-z]?)(?:[ \\r\\n]|$)",
                              byteOptions());
    // Unlike the menu patterns, these also accept the end of the answer after the version.
    static const RE2 hardware("HW: RTA-M rev-([0-9]+\\.[0-9]+\\.[0-9]+)(?:[ \\r\\n]|$)", byteOptions());
    std::string model, ver, hw;
    const re2::StringPiece text(answer.data(), answer.size());
    const bool found =
        RE2::PartialMatch(text, software, &model, &ver) && RE2::PartialMatch(text, hardware, &hw);
    // Model and hardware are compared exactly, and the version text without regard to case.
    if (!found || model != identity.sw_id || !platform::equalIgnoringCase(ver, identity.sw_ver) ||
        hw != identity.hw_rev)
        fail("Fresh VER response does not match the logger identity/version");
}

void requireIdentity(const Identity& expected, const Identity& live, std::string_view versionText)
{
    // Versions compare as numbers, so a live "1.02.3" satisfies "1.2.3". The wanted version comes
    // from versionText, not from expected.sw_ver.
    const Version wanted = version(versionText);
    const Version running = version(live.sw_ver);
    if (live.sw_id != expected.sw_id || live.serial != expected.serial || live.hw_rev != expected.hw_rev ||
        wanted != running)
        fail("Logger identity or firmware version does not match. Update is not verified.");
}

} // namespace vytfirmware
