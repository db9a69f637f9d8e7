#pragma once
// The MEVO410 surface logger's measuring interval lives in config/system.ini
// on its USB disk ([surface] intervalSeconds), never in its serial menu. The
// flow stops the logger, has it refresh its disk, lets the user pick the
// file, rewrites only the digits of that one value (a backup beside it
// first), proves the disk holds the new bytes, has the logger apply the file,
// proves it again and confirms the logger is still stopped.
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

// The file text with the number that starts the [surface] intervalSeconds
// value replaced by `seconds`; every other byte stays, the rest of the value
// and its comment too. The file is read as vytfirmware::readConfiguration
// reads it (and refused with its failures), so the firmware update can still
// compare it later. Refuses a file that is not configured for surface mode
// only; an `enable` value counts by its leading digits (no sign).
std::string replaceSurfaceInterval(std::string_view text, int32_t seconds);

// Asks for the logger's config/system.ini; empty when the user cancels.
std::filesystem::path settingsConfig();

// Whether `path` is config/system.ini on a disk of the logger on COM `port`.
bool onLoggerDisk(const std::filesystem::path& path, uint32_t port);

// The whole flow; shows its success message itself.
void settingsSurfaceInterval(Link& link, int32_t seconds);

} // namespace vytsettings
