#pragma once
// The software update manifest: a flat JSON object of string values naming the
// newest release (version, package link, release-notes link, package SHA-256),
// read by a strict reader of our own, plus the version-number and link rules
// that every update fetch applies again.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace vytupdate {

struct Manifest {
    std::string version;     // three or four dot-separated numbers
    std::string url;         // package link, ends in ".zip"
    std::string readme_url;  // release-notes link ending in ".txt", or empty
    std::string sha256;      // 64 hexadecimal digits, or empty
};

// Four numbers, each 0 to 65535; compared lexicographically.
using Version = std::array<uint32_t, 4>;

// Largest manifest accepted.
inline constexpr std::size_t kManifestCap = 65536;

// The update server's host. A setting ("Software\QRX\RaVezed\SoftwareUpdate",
// value "UpdateServer") overrides the built-in host; the firmware channel uses
// the same host.
inline constexpr char kDefaultUpdateHost[] = "updates.qrx-instruments.com";
std::string serverHost();
// "https://" + host + "/software/".
std::string serverBase();
// Extra certificate authorities to trust for the update server (setting
// "CaBundle" beside "UpdateServer"); empty: the system's store only.
std::string caBundle();

// The strict reader. Whitespace is tab, line feed, carriage return and space.
class Json {
public:
    explicit Json(std::string_view text, std::size_t pos = 0) : text_(text), pos_(pos) {}

    void expect(char c);
    std::string string();
    std::map<std::string, std::string> object();

    std::size_t position() const { return pos_; }

private:
    void skip();
    std::string_view text_;
    std::size_t pos_;
};

// The string members of a manifest file: its size must be 1 to kManifestCap
// bytes (else throws `sizeError`); a leading UTF-8 byte order mark is skipped.
std::map<std::string, std::string> manifestMembers(std::string_view bytes, const char* sizeError);
// Reads a whole manifest; throws std::runtime_error with the user's text.
Manifest parse(std::string_view bytes);
// "1.4.11" -> {1,4,11,0}; throws "Invalid software version".
Version version(std::string_view text);
// True when `url` is a link below the update server's /software/ folder that
// ends in `suffix` and uses only plain path characters.
bool url(std::string_view url, std::string_view suffix);

} // namespace vytupdate
