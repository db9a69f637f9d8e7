// The build kind of the terminal program as an ELF note ("MEVO_OV", type 2:
// one little-endian 32-bit word of fixed flags: debug 0x01, pre-release
// 0x02, special build 0x20). The program reads it from its own file at start.
#include <cstdint>

#ifndef KV_BUILD_FLAGS
#define KV_BUILD_FLAGS 0u
#endif

namespace {

struct BuildNote {
    uint32_t nameSize;
    uint32_t descSize;
    uint32_t type;
    char name[8];
    uint32_t flags;
};

[[gnu::section(".note.mevo.build"), gnu::used, gnu::aligned(4)]]
const BuildNote kBuildNote = {8, 4, 2, {'M', 'E', 'V', 'O', '_', 'O', 'V', '\0'}, KV_BUILD_FLAGS};

} // namespace
