// The version of a new launcher, from its ELF version note ("MEVO_OV", type 1,
// four little-endian 16-bit numbers: major, minor, build, revision).
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/elf_note.h"
#include "updater/installer_core.h"

namespace updater {

std::string programVersion(std::string_view p)
{
    std::string desc;
    switch (platform::FindElfNote(p, "MEVO_OV", 1, desc)) {
    case platform::ElfNoteResult::Unreadable:
        throw Failure("Cannot read update version", false);
    case platform::ElfNoteResult::Absent:
        throw Failure("Update has no version information", false);
    case platform::ElfNoteResult::Found:
        break;
    }
    if (desc.size() < 8)
        throw Failure("Invalid update version", false);
    uint16_t v[3];
    std::memcpy(v, desc.data(), sizeof v);  // little-endian, as the host
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]);
}

} // namespace updater
