#include "extension/device/surface_interval.h"

#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <system_error>

#include "extension/device/device_state.h"
#include "extension/device/firmware_discovery.h"
#include "extension/device/probe_menu.h"
#include "extension/device/settings_file.h"
#include "extension/import/vyt_data.h"
#include "platform/prompt.h"

namespace vytsettings {

namespace {

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A value read as a whole number: leading blanks skipped, up to the first
// character that is not a digit.
long number(const std::string& value) { return std::strtol(value.c_str(), nullptr, 10); }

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
    static const std::regex header(R"(^\s*\[([A-Za-z0-9_. -]+)\])");
    static const std::regex keyLine(R"(^([ \t]*)([A-Za-z0-9_]+)([ \t]*=[ \t]*)([^;#\r\n]*)(.*)$)");
    std::string result;
    result.reserve(text.size() + 8);
    std::string section;
    int surfaceHeaders = 0;
    int intervalKeys = 0;
    bool surfaceEnabled = false;
    bool instrumentEnabled = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t lf = text.find('\n', at);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        const std::string_view line = text.substr(at, end - at);
        at = end;
        const std::size_t contentEnd = std::min(line.find_first_of("\r\n"), line.size());
        std::string content(line.substr(0, contentEnd));
        std::smatch m;
        if (std::regex_search(content, m, header)) {
            section = lower(m[1].str());
            if (section == "surface")
                ++surfaceHeaders;
        }
        if (std::regex_search(content, m, keyLine)) {
            const std::string key = lower(m[2].str());
            const std::string value = m[4].str();
            if (key == "enable" && section == "surface") {
                surfaceEnabled = number(value) == 1;
            } else if (key == "enable" && section == "instrument0") {
                instrumentEnabled = number(value) != 0;
            } else if (key == "intervalseconds" && section == "surface") {
                if (++intervalKeys > 1)
                    fail("Duplicate surface intervalSeconds");
                const std::size_t last = value.find_last_not_of(" \t");
                if (last == std::string::npos)
                    fail("Empty surface intervalSeconds");
                const auto from = static_cast<std::size_t>(m.position(4));
                content.replace(from, last + 1, std::to_string(seconds));
            }
        }
        result += content;
        result += line.substr(contentEnd);
    }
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
    if (lower(name) != "system.ini")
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
