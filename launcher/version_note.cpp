// The program's version as an ELF note ("MEVO_OV", type 1: four 16-bit
// numbers major, minor, build, revision). The update installer reads it from a
// new launcher before putting it in place.
#include <cstdint>

#include "kv_version.h"

#ifndef KV_NOTE_VERSION
#define KV_NOTE_VERSION KV_VERSION_MAJOR, KV_VERSION_MINOR, KV_VERSION_PATCH, 0
#endif

namespace {

struct VersionNote {
    uint32_t nameSize;
    uint32_t descSize;
    uint32_t type;
    char name[8];
    uint16_t version[4];
};

[[gnu::section(".note.mevo.version"), gnu::used, gnu::aligned(4)]]
const VersionNote kVersionNote = {8, 8, 1, {'M', 'E', 'V', 'O', '_', 'O', 'V', '\0'}, {KV_NOTE_VERSION}};

} // namespace
