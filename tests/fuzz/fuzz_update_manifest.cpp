// Fuzz target of the software update manifest reader (a strict reader of a
// flat JSON object of strings). Input: the manifest's bytes.
// Properties: the members of a manifest that reads, written again as JSON of
// our own, read back as the same members; a manifest that is accepted names
// a valid version, a package link below the update folder, a release-notes
// link that is empty or below it, and an empty or 64-digit checksum; and a
// version that reads, written again from its numbers, reads as the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

#include "extension/device/update_manifest.h"
#include "fuzz_support.h"

namespace {

std::string jsonText(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            out += b;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

std::string json(const std::map<std::string, std::string>& members)
{
    std::string out = "{\r\n";
    for (const auto& [k, v] : members)
        out += (out.size() > 3 ? ",\r\n  " : "  ") + jsonText(k) + ": " + jsonText(v);
    return out + "\r\n}\r\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using kvfuzz::check;
    kvfuzz::home();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    try {
        const auto members = vytupdate::manifestMembers(bytes, "size");
        const std::string again = json(members);
        std::map<std::string, std::string> back;
        try {
            back = vytupdate::manifestMembers(again, "size");
        } catch (const std::runtime_error& e) {
            kvfuzz::fail("the members written again read", again + "\n" + e.what());
        }
        check(back == members, "the members written again read back the same");
    } catch (const std::runtime_error&) {
    }

    try {
        const vytupdate::Manifest m = vytupdate::parse(bytes);
        check(vytupdate::url(m.url, ".zip") && m.url.rfind(vytupdate::serverBase(), 0) == 0,
              "the package link lies below the update folder");
        check(m.readme_url.empty() || vytupdate::url(m.readme_url, ".txt"), "the notes link lies below it");
        check(m.sha256.empty() || m.sha256.size() == 64, "the checksum has 64 digits");
        const vytupdate::Version v = vytupdate::version(m.version);
        std::string text = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]);
        if (std::count(m.version.begin(), m.version.end(), '.') == 3)
            text += "." + std::to_string(v[3]);
        check(vytupdate::version(text) == v, "a version written again from its numbers reads the same");
        for (uint32_t n : v)
            check(n <= 65535, "each number of a version is at most 65535");
    } catch (const std::runtime_error&) {
    }
    return 0;
}
