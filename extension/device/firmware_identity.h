#pragma once
// Who a USB logger is and which firmware it runs. The firmware update reads
// the identity three ways (the logger's config\system.ini on its disk, its
// local menu on the COM port, its answer to the version command) and insists
// that they agree. These are the pure text functions behind that: identities,
// firmware versions and INI-style configuration files. They keep no state and
// do no input or output; every failure is a std::runtime_error with the
// user's text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace vytfirmware {

struct Identity {
    std::string sw_id;   // model: "RTA370" or "MEVO410"
    std::string serial;  // decimal digits
    std::string hw_rev;  // hardware revision "major.minor.patch"
    std::string sw_ver;  // running firmware "major.minor.patch" with an optional letter

    bool operator==(const Identity&) const = default;
};

// Major, minor, patch (0 to 65535 each) and the letter's rank (0 none, a = 1 ...
// z = 26, either case); ordered lexicographically.
using Version = std::array<uint32_t, 4>;

// Largest system.ini read from a logger disk.
inline constexpr std::size_t kSystemIniCap = 262144;

// "1.4.3b" -> {1, 4, 3, 2}. Throws "Unrecognized firmware version: " + text
// unless the whole text is three runs of one to five digits and an optional
// letter, and "Invalid firmware version" for a number above 65535.
Version version(std::string_view text);
// version(a) == version(b).
bool equal(std::string_view a, std::string_view b);

// The identity in a logger's config\system.ini; throws unless the file
// identifies a supported logger with a valid firmware version and hardware
// revision.
Identity ini(std::string_view bytes);

// "section.key" (lower case) -> value of any INI-style file, to compare two
// versions of a configuration. Inline comments stay part of the value.
std::map<std::string, std::string> configurationValues(std::string_view bytes);

// A section header or a setting of an INI-style file, as the readers here
// see it. Lines end at any line end the project's line reader knows and are
// trimmed of blanks and tabs; a byte order mark at a line's start is dropped;
// empty lines and lines starting with '#' or ';' carry nothing. A line
// starting with '[' is a header, any other line with '=' a setting.
struct IniEntry {
    bool header = false;
    std::string section;     // the header's name, or the setting's section: trimmed, lower case
    std::string key;         // a setting's name before the first '=': trimmed, lower case
    std::string_view value;  // a setting's text after the first '=', trimmed (comments included);
                             // a view into the file's bytes, so its place in the file is known
};

// Reads a configuration as configurationValues does, handing every header and
// setting to `take` in file order before it is judged: a header without ']'
// fails with "Invalid config section", a key that occurs twice (after `take`
// has seen it) with "Duplicate config setting: " + section.key.
void readConfiguration(std::string_view bytes, const std::function<void(const IniEntry&)>& take);

// The identity in the answer of the logger's local menu command.
Identity menuIdentity(std::string_view answer);

// Throws unless the answer to the version command names the identity's model,
// firmware version (letter case aside) and hardware revision.
void verifyVersionResponse(std::string_view answer, const Identity& identity);

// Throws unless `live` is the `expected` device (model, serial, hardware)
// running the firmware version `versionText`.
void requireIdentity(const Identity& expected, const Identity& live, std::string_view versionText);

} // namespace vytfirmware
