#pragma once
// The logger firmware channel on the maker's update server: one folder for the
// supported hardware holding a small JSON manifest (latest.json), the release
// notes and the firmware image. Fetched over HTTPS only when the user asks for
// a check; the manifest is validated strictly (names, versions, hardware and
// links must agree and stay inside the channel folder), the notes are reduced
// to what users should see, and the image is verified against the manifest's
// SHA-256 and the image format's magic number.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vytfirmware {

struct Manifest {
    std::string version;     // firmware offered, "major.minor.patch" with an optional letter
    std::string hardware;    // hardware revision it is built for
    std::string filename;    // "rta_m_update_hw" + hardware + "_" + version + ".bin"
    std::string url;         // not read: channel base + filename
    std::string readme_url;  // release notes, a ".txt" in the channel folder
    std::string sha256;      // SHA-256 of the image, 64 lower-case hexadecimal digits
};

// Size caps of the three downloads.
inline constexpr std::size_t kManifestCap = 65536;
inline constexpr std::size_t kNotesCap = 131072;
inline constexpr std::size_t kImageCap = 4 * 1048576;

// The only hardware revision the channel serves.
inline constexpr char kChannelHardware[] = "3.1.2";

// "https://" + update server + "/software/firmware/rta370_mevo410/hw_3-1-2/".
std::string channelBase();

// True when `link` lies directly in the channel folder, ends in `extension`
// and keeps to the update server's link rules.
bool url(std::string_view link, std::string_view extension);

// HTTPS GET of a channel link (".json", ".txt" or ".bin") of at most `cap`
// bytes; throws with the user's text.
std::string firmwareFetch(std::string_view link, std::size_t cap);

// Reads and validates latest.json.
Manifest manifest(std::string_view bytes);

// The public part of UTF-8 release notes, with CR LF line ends (the notes'
// own lines may end in any of the ways platform/lines.h reads): paragraphs
// and bullet items that speak of service commands are left out, and
// everything from a line "Updating" on is internal. Byte order marks at the
// start of a line are no part of it, so the public part never begins with one
// and is its own public part.
std::string publicNotes(std::string_view text);

// What a firmware check found.
struct Release {
    Manifest manifest;
    std::string notes;  // public release notes, UTF-8
};

// The firmware check job: fetches and validates the manifest, then fetches the
// notes and keeps their public part. Fills `release` as it goes (the manifest
// stays when the notes fail).
void firmwareCheck(Release& release);

// Throws unless `image` is the manifest's image: its SHA-256 and the image
// format's magic number.
void verifyImage(std::string_view image, const Manifest& manifest);

// The image download job: the manifest's image, fetched and verified.
std::string firmwareImage(const Manifest& manifest);

// Runs `job` on a new thread while the calling thread keeps dispatching its
// events (vytsettings::settingsPause); rethrows the job's failure on the
// calling thread. When the pause fails (the application is closing), waits
// for the job to end and passes that failure on instead.
void firmwareBackground(const std::function<void()>& job);

} // namespace vytfirmware
