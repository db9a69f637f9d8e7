// The version of a new launcher, from its ELF version note ("MEVO_OV", type 1,
// four little-endian 16-bit numbers: major, minor, build, revision).
#include <cstdint>
#include <cstring>
#include <string>

#include "updater/installer_core.h"

namespace updater {

namespace {

[[noreturn]] void fail(const char* text) { throw Failure(text, false); }

template <class T>
T read(std::string_view bytes, uint64_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T))
        fail("Cannot read update version");
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;  // the host and the files here are little-endian
}

constexpr uint32_t kPtNote = 4;
constexpr char kOwner[8] = {'M', 'E', 'V', 'O', '_', 'O', 'V', '\0'};
constexpr uint32_t kVersionType = 1;

} // namespace

std::string programVersion(std::string_view p)
{
    if (p.size() < 52 || p.substr(0, 4) != "\x7F" "ELF" || p[5] != 1)
        fail("Cannot read update version");
    const bool wide = p[4] == 2;
    if (!wide && p[4] != 1)
        fail("Cannot read update version");
    const uint64_t phoff = wide ? read<uint64_t>(p, 32) : read<uint32_t>(p, 28);
    const uint16_t phentsize = read<uint16_t>(p, wide ? 54 : 42);
    const uint16_t phnum = read<uint16_t>(p, wide ? 56 : 44);
    if (phentsize < (wide ? 56 : 32))
        fail("Cannot read update version");

    for (uint16_t i = 0; i < phnum; ++i) {
        const uint64_t ph = phoff + uint64_t{i} * phentsize;
        if (read<uint32_t>(p, ph) != kPtNote)
            continue;
        const uint64_t offset = wide ? read<uint64_t>(p, ph + 8) : read<uint32_t>(p, ph + 4);
        const uint64_t size = wide ? read<uint64_t>(p, ph + 32) : read<uint32_t>(p, ph + 16);
        const uint64_t align = (wide ? read<uint64_t>(p, ph + 48) : read<uint32_t>(p, ph + 28)) == 8 ? 8 : 4;
        if (offset > p.size() || p.size() - offset < size)
            fail("Cannot read update version");
        const auto up = [align](uint64_t n) { return (n + align - 1) & ~(align - 1); };
        for (uint64_t at = offset; at + 12 <= offset + size;) {
            const uint32_t nameSize = read<uint32_t>(p, at);
            const uint32_t descSize = read<uint32_t>(p, at + 4);
            const uint32_t type = read<uint32_t>(p, at + 8);
            const uint64_t name = at + 12;
            const uint64_t desc = at + up(12 + uint64_t{nameSize});
            const uint64_t next = desc + up(descSize);
            if (next > offset + size)
                fail("Cannot read update version");
            if (nameSize == sizeof kOwner && type == kVersionType &&
                std::memcmp(p.data() + name, kOwner, sizeof kOwner) == 0) {
                if (descSize < 8)
                    fail("Invalid update version");
                return std::to_string(read<uint16_t>(p, desc)) + "." + std::to_string(read<uint16_t>(p, desc + 2)) +
                       "." + std::to_string(read<uint16_t>(p, desc + 4));
            }
            at = next;
        }
    }
    fail("Update has no version information");
}

} // namespace updater
