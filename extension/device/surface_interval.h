#pragma once
// The MEVO410 surface logger's measuring interval lives in config/system.ini
// on its USB disk ([surface] intervalSeconds), never in its serial menu. The
// flow stops the logger, has it refresh its disk, lets the user pick the
// file, rewrites only that one value (a backup beside it first), proves the
// disk holds the new bytes, has the logger apply the file, proves it again
// and confirms the logger is still stopped.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "extension/device/settings_link.h"

namespace vytsettings {

// A status that shows the surface logger stopped.
bool stopped(std::string_view text);

// Stops the surface logger (when it runs) and returns its status.
std::string stopSurface(Link& link);

// The file text with the [surface] intervalSeconds value, from its first
// character through its last one that is neither blank nor tab, replaced by
// the decimal `seconds`; every other byte stays, the blanks after the value,
// its comment and every line end too. Lines of any length; a line whose
// header has no "]" (or a character other than letters, digits, "_", ".",
// "-" and blanks in its name) leaves the section as it is, and a setting
// given twice counts by its last value. Refuses a file that is not
// configured for surface mode only; an `enable` value counts by its leading
// digits (no sign).
std::string replaceSurfaceInterval(std::string_view text, int32_t seconds);

// Asks for the logger's config/system.ini; empty when the user cancels.
std::filesystem::path settingsConfig();

// Whether `path` is config/system.ini on a disk of the logger on COM `port`.
bool onLoggerDisk(const std::filesystem::path& path, uint32_t port);

// The whole flow; shows its success message itself.
void settingsSurfaceInterval(Link& link, int32_t seconds);

} // namespace vytsettings
