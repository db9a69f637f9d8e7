#pragma once
// Hand-over of a downloaded, verified update to the update installer. The
// launcher publishes where everything is in three environment variables; the
// hand-over reads them, builds the installer's nine arguments and starts it.
// The terminal program keeps running until the installer asks it to close.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vytupdate {

struct UpdateState;

// The value of an environment variable set by the launcher; throws "Start the
// single MEVO OV EXE to install an update." when it is missing, empty or
// 32,768 characters or longer.
std::string updateEnv(const char* name);
// The text between double quotes; a text holding a double quote throws
// "Invalid update path".
std::string updateQuote(std::string_view text);
// The program name inside the package: the link's last segment with its last
// four characters (".zip") replaced by ".exe".
std::string updateProgramName(std::string_view url);

// The installer's command line as separate items: the installer path, then
//  1 launcher path, 2 package path, 3 manifest checksum (lower case),
//  4 manifest version, 5 program name in the package, 6 launcher checksum,
//  7 the launcher's process id (as the launcher wrote it), 8 this process's id,
//  9 the owner window's id. Items 0 to 6 must not hold a double quote.
std::vector<std::string> updateArguments(const UpdateState& state, uint32_t ownerWindow);

// Starts the update installer with those arguments in its own session, with no
// inherited descriptors. On failure writes the reason into the state's error
// and returns false; the terminal program is not touched.
bool updateHandOver(UpdateState& state, uint32_t ownerWindow);

} // namespace vytupdate
