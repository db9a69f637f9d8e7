#pragma once
// Notes of an ELF program file: the program's version and build kind are
// carried as notes of owner "MEVO_OV" (type 1 the version, type 2 the build
// flags), which the installer reads from a new program and the terminal
// program from itself.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class ElfNoteResult { Found, Absent, Unreadable };

// Reads `size` bytes at `offset` into `out`; false when they are not there.
using ElfReader = std::function<bool(uint64_t offset, std::size_t size, std::string& out)>;

// Looks through the note segments for the first note of this owner and type
// and puts its description in `desc`. Unreadable: not an ELF file, its
// headers or notes run outside the file, or its note segments hold more than
// 1 MiB together.
ElfNoteResult FindElfNote(const ElfReader& read, std::string_view owner, uint32_t type, std::string& desc);
ElfNoteResult FindElfNote(std::string_view file, std::string_view owner, uint32_t type, std::string& desc);
// From a file on disk; only its headers and notes are read.
ElfNoteResult FindElfNoteInFile(const std::string& path, std::string_view owner, uint32_t type, std::string& desc);

} // namespace platform
