#pragma once
// Software update check and download. The update window never touches the
// network: it starts updateWorker on its own thread for each long task (the
// check: manifest, version comparison, release notes; the download: package,
// SHA-256, saving it beside the update installer, fingerprint of the running
// launcher). Window and worker share one reference-counted UpdateState; the
// worker reports completion through the state's poster with message 32909.
#include <cstddef>
#include <string>
#include <string_view>

#include "extension/device/update_state.h"

namespace vytupdate {

// Completion message of a worker run (the state travels with it).
inline constexpr unsigned kUpdateDoneMessage = 32909;

// Size caps of the three downloads.
inline constexpr std::size_t kNotesCap = 131072;
inline constexpr std::size_t kPackageCap = 104857600;

// HTTPS GET of an update server link (".json", ".txt" or ".zip" below the
// server's /software/ folder) with the size cap; throws with the user's text.
std::string updateFetch(std::string_view url, std::size_t cap);
// SHA-256 as 64 lower-case hexadecimal digits.
std::string updateHash(std::string_view bytes);
// SHA-256 of a whole file, read as a stream (no size limit).
std::string updateHashFile(const std::string& path);
// Release notes for the notes box: UTF-8 checked, byte-order mark dropped,
// line ends made CR LF (crlfLines).
std::string updateText(std::string_view bytes);
// The text with every line end as CR LF: CR LF, LF, CR, LF CR and CR CR LF
// each end one line (platform/lines.h); a text that ends without a line end
// still does.
std::string crlfLines(std::string_view text);

// The thread procedure; always returns 0. Gives the worker's reference back as
// its last act. When the program closes meanwhile, the transfer breaks off and
// no completion message is posted.
int updateWorker(UpdateState* state);
// Takes a reference and starts updateWorker on a new update thread (joined,
// never detached; see update_threads.h); gives the reference back and returns
// false when the thread cannot be started.
bool updateStart(UpdateState* state);
// Drops one reference; the last holder frees the state.
void updateRelease(UpdateState* state);

} // namespace vytupdate
