#include "extension/device/surface_interval.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "extension/device/device_state.h"
#include "extension/device/firmware_discovery.h"
#include "extension/device/probe_menu.h"
#include "extension/device/settings_file.h"
#include "extension/import/vyt_data.h"
#include "platform/lines.h"
#include "platform/prompt.h"
#include "platform/text.h"

namespace vytsettings {

namespace {

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// A setting's value read as a whole number: from its first character (a
// value never starts with a blank or tab) up to the first character that is
// not a digit; no sign. The digits without leading zeros: "" for 0 (or no
// digits at all), "1" for 1, however many zeros precede it.
std::string number(std::string_view value)
{
    const std::size_t end = std::min(value.find_first_not_of("0123456789"), value.size());
    const std::string_view digits = value.substr(0, end);
    const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
    return std::string(digits.substr(first));
}

bool letterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// A section header of the logger's file: optional white space, "[", one or
// more letters, digits, "_", ".", "-" or blanks, and "]"; whatever follows
// does not matter. The name as written (letter case too); false for any
// other line, which leaves the current section as it is.
bool sectionHeader(std::string_view line, std::string_view& name)
{
    const std::size_t open = std::min(line.find_first_not_of(" \t\v\f\r\n"), line.size());
    if (open == line.size() || line[open] != '[')
        return false;
    const auto nameChar = [](char c) { return letterOrDigit(c) || c == '_' || c == '.' || c == ' ' || c == '-'; };
    std::size_t close = open + 1;
    while (close < line.size() && nameChar(line[close]))
        ++close;
    if (close == open + 1 || close == line.size() || line[close] != ']')
        return false;
    name = line.substr(open + 1, close - open - 1);
    return true;
}

// A setting line of the logger's file: optional blanks and tabs, a name of
// letters, digits and "_", optional blanks and tabs, "=", optional blanks
// and tabs, then the value up to the first ";" or "#" (the comment, which
// runs to the end of the line). The value's place in the line.
struct Setting {
    std::string_view key;
    std::size_t valueAt = 0;
    std::size_t valueEnd = 0;
};

bool settingLine(std::string_view line, Setting& setting)
{
    std::size_t at = std::min(line.find_first_not_of(" \t"), line.size());
    const std::size_t keyAt = at;
    while (at < line.size() && (letterOrDigit(line[at]) || line[at] == '_'))
        ++at;
    if (at == keyAt)
        return false;
    setting.key = line.substr(keyAt, at - keyAt);
    at = std::min(line.find_first_not_of(" \t", at), line.size());
    if (at == line.size() || line[at] != '=')
        return false;
    setting.valueAt = std::min(line.find_first_not_of(" \t", at + 1), line.size());
    setting.valueEnd = std::min(line.find_first_of(";#", setting.valueAt), line.size());
    return true;
}

bool stoppedMevo(const std::string& t) { return has(t, "mevo410") && stopped(t); }

// A read-back of a file on the logger disk (its cached pages dropped first).
std::string readBack(const std::filesystem::path& path) { return vytfirmware::firmwareRead(path, 20u << 20); }

} // namespace

bool stopped(std::string_view text) { return has(text, "surface-logger: stopped") || has(text, "stopped, type"); }

std::string stopSurface(Link& link)
{
    std::string status = link.freshStatus();
    if (!has(status, "mevo410"))
        fail("The connected unit no longer identifies as MEVO410");
    if (has(status, "surface-logger: running") || has(status, "type <i> for stop"))
        status = request(link, "I", [](const std::string& t) { return stopped(t); }, 500, 12000);
    if (!stopped(status))
        fail("Surface stopped state could not be confirmed. No settings were sent.");
    return status;
}

std::string replaceSurfaceInterval(std::string_view text, int32_t seconds)
{
    if (seconds < 1 || seconds > 86400)
        fail("Surface interval must be 1-86400 seconds");
    std::string result;
    result.reserve(text.size() + 8);
    std::string section;
    int surfaceHeaders = 0;
    int intervalKeys = 0;
    bool surfaceEnabled = false;
    bool instrumentEnabled = false;
    // The logger reads its file as it stands: a byte order mark in front is
    // part of the first line (which is then no header), and stays.
    const std::size_t mark = text.size() - platform::withoutByteOrderMark(text).size();
    platform::forEachLine(text, [&](std::string_view content) {
        if (mark > 0 && content.data() == text.data() + mark)
            content = std::string_view(text.data(), mark + content.size());
        // The line with its own line end, which stays as it is.
        const std::string_view line(content.data(), content.size() + platform::lineEndAfter(text, content).size());
        std::string_view name;
        if (sectionHeader(content, name)) {
            section = platform::lowerAscii(name);
            if (section == "surface")
                ++surfaceHeaders;
        }
        Setting s;
        if (!settingLine(content, s)) {
            result.append(line);
            return;
        }
        const std::string key = platform::lowerAscii(s.key);
        const std::string_view value = content.substr(s.valueAt, s.valueEnd - s.valueAt);
        if (key == "enable" && section == "surface") {
            surfaceEnabled = number(value) == "1";
        } else if (key == "enable" && section == "instrument0") {
            instrumentEnabled = !number(value).empty();
        } else if (key == "intervalseconds" && section == "surface") {
            if (++intervalKeys > 1)
                fail("Duplicate surface intervalSeconds");
            // The value from its first character through its last one that is
            // neither blank nor tab becomes the seconds; the blanks after it,
            // the comment and the line end stay byte for byte.
            const std::size_t last = value.find_last_not_of(" \t");
            if (last == std::string_view::npos)
                fail("Empty surface intervalSeconds");
            result.append(line.substr(0, s.valueAt));
            result.append(std::to_string(seconds));
            result.append(line.substr(s.valueAt + last + 1));
            return;
        }
        result.append(line);
    });
    if (text.empty() || surfaceHeaders != 1 || !surfaceEnabled || instrumentEnabled || intervalKeys != 1)
        fail("system.ini must already be Surface-only, with one [surface].intervalSeconds. No mode change will be "
             "made.");
    return result;
}

std::filesystem::path settingsConfig()
{
    platform::FileChoice choice;
    choice.kind = platform::FileChoice::Kind::Open;
    choice.title = "Select config/system.ini on the connected MEVO410 USB disk";
    choice.filter = "Surface system.ini|system.ini";
    const auto chosen = platform::prompt().chooseFile(choice);
    if (!chosen || chosen->empty())
        return {};
    const std::size_t slash = chosen->find_last_of("\\/");
    const std::string name = slash == std::string::npos ? *chosen : chosen->substr(slash + 1);
    if (platform::lowerAscii(name) != "system.ini")
        fail("Select the connected logger's config/system.ini");
    return std::filesystem::path(*chosen);
}

bool onLoggerDisk(const std::filesystem::path& path, uint32_t port)
{
    const auto ports = vytfirmware::firmwarePorts();
    const auto usb = ports.find(port);
    if (usb == ports.end())
        return false;
    std::error_code ec;
    const auto chosen = std::filesystem::weakly_canonical(path, ec);
    if (ec)
        return false;
    for (const auto& root : vytfirmware::firmwareRoots(usb->second)) {
        const auto folder = std::filesystem::weakly_canonical(root / "config", ec);
        if (!ec && chosen.parent_path() == folder)
            return true;
    }
    return false;
}

void settingsSurfaceInterval(Link& link, int32_t seconds)
{
    DeviceState& d = device();
    stopSurface(link);
    request(link, "F", [](const std::string& t) { return has(t, "Refresh disk") && has(t, "y/n"); }, 350, 12000);
    d.settingsReopen = true;  // the disk refresh closes the host's link; the device stays known
    request(
        link, "Y", [](const std::string& t) { return has(t, "System disk refresh will start in 3 seconds."); }, 100,
        8000);
    link.pause(4500);
    if (!stoppedMevo(link.freshStatus()))
        fail("Surface did not return stopped after disk refresh");

    const std::filesystem::path path = settingsConfig();
    if (path.empty())
        return;
    // Only the file of the logger on the active port: a system.ini picked from
    // another disk would configure some other unit.
    if (!onLoggerDisk(path, d.settingsPort))
        fail("The chosen system.ini is not in the config folder of the MEVO410 disk on COM" +
             std::to_string(d.settingsPort) + ". Nothing was written.");
    vytfirmware::firmwarePlain(path, false);
    const std::string old = vyt::readFile(path);
    const std::string changed = replaceSurfaceInterval(old, seconds);
    const std::filesystem::path backup = path.string() + ".vyt-backup-" + std::to_string(tick());
    settingsWrite(backup, old, Disposition::CreateNew);

    const std::string kept = "\nOriginal configuration retained at: " + backup.string();
    try {
        try {
            settingsWrite(path, changed, Disposition::TruncateExisting);
            if (readBack(path) != changed)
                fail("Disk readback differs from the requested configuration");
        } catch (const std::exception& e) {
            // The write did not take: the file gets its old bytes back, proved
            // on the disk, before the failure is reported.
            std::string restored;
            try {
                if (readBack(path) != old)
                    settingsWrite(path, old, Disposition::TruncateExisting);
                restored = readBack(path) == old
                               ? "\nThe file holds its original bytes (verified)."
                               : "\nThe file's original bytes could not be restored; use the backup.";
            } catch (const std::exception& again) {
                restored = std::string("\nRestoring the original bytes failed: ") + again.what() + "; use the backup.";
            }
            fail(e.what() + restored);
        }
        link.pause(10000);
        request(link, "U", [](const std::string& t) { return has(t, "OK MEVO410_UPDATE_CONFIG"); }, 300, 60000);
        if (readBack(path) != changed)
            fail("Configuration changed during APPLY");
        if (!stoppedMevo(link.freshStatus()))
            fail("Could not confirm stopped Surface after APPLY");
    } catch (const std::exception& e) {
        fail(e.what() + kept);
    }
    platform::inform("Surface interval applied and disk value verified. Logger remains stopped.\nOriginal "
                     "configuration saved as:\n" +
                         backup.string(),
                     "MEVO OV - Interval");
}

} // namespace vytsettings
