#pragma once
// Writes small ZIP archives of stored entries for the update installer's
// tests, including archives an ordinary writer refuses to make (two entries
// of one name, a wrong CRC, an entry flagged as encrypted).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

struct ZipEntry {
    std::string name;
    std::string data;
    bool directory = false;
    bool encrypted = false;
    bool badCrc = false;
};

inline uint32_t crc32(const std::string& data)
{
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data)
        crc = table[(crc ^ c) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

inline std::string makeZip(const std::vector<ZipEntry>& entries)
{
    std::string out, central;
    const auto u16 = [](std::string& s, uint32_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    };
    const auto u32 = [&](std::string& s, uint32_t v) {
        u16(s, v & 0xFFFF);
        u16(s, v >> 16);
    };
    for (const auto& e : entries) {
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const uint32_t crc = crc32(e.data) ^ (e.badCrc ? 1u : 0u);
        const uint32_t flags = e.encrypted ? 1u : 0u;
        const auto common = [&](std::string& s) {
            u16(s, 20);       // version needed
            u16(s, flags);
            u16(s, 0);        // stored
            u16(s, 0);        // time
            u16(s, 0x21);     // date 1980-01-01
            u32(s, crc);
            u32(s, static_cast<uint32_t>(e.data.size()));
            u32(s, static_cast<uint32_t>(e.data.size()));
            u16(s, static_cast<uint32_t>(e.name.size()));
            u16(s, 0);        // extra
        };
        u32(out, 0x04034b50);
        common(out);
        out += e.name;
        out += e.data;

        u32(central, 0x02014b50);
        u16(central, (3u << 8) | 20u);  // made on Unix
        common(central);
        u16(central, 0);  // comment
        u16(central, 0);  // disk
        u16(central, 0);  // internal attributes
        u32(central, e.directory ? ((040755u << 16) | 0x10u) : (0100755u << 16));
        u32(central, offset);
        central += e.name;
    }
    const uint32_t cdOffset = static_cast<uint32_t>(out.size());
    out += central;
    u32(out, 0x06054b50);
    u16(out, 0);
    u16(out, 0);
    u16(out, static_cast<uint32_t>(entries.size()));
    u16(out, static_cast<uint32_t>(entries.size()));
    u32(out, static_cast<uint32_t>(central.size()));
    u32(out, cdOffset);
    u16(out, 0);
    return out;
}

} // namespace kvtest
