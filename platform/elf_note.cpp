/*
 * Finds one note in an ELF file through a reader callback. The 16 identity bytes and the program
 * header table are read first, then each note segment is fetched whole and walked note by note.
 * The in-memory and on-disk entry points differ only in the reader they pass, so the parsing and
 * the size limit are the same for both. The result tells a malformed file apart from one that
 * lacks the note.
 */
#include "platform/elf_note.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// The ELF program header type of a note segment.
constexpr uint32_t kPtNote = 4;
// The note segments together: a program carries a few small notes, and a
// file whose headers name the same large segment again and again is not read
// over and over.
constexpr uint64_t kMaxNoteBytes = 1 << 20;

// The file and the host are little-endian here.
template <class T>
bool get(const ElfReader& read, uint64_t offset, T& v)
{
    std::string b;
    // A short read counts as a failure, so memcpy never copies more than was read.
    if (!read(offset, sizeof(T), b) || b.size() != sizeof(T))
        return false;
    std::memcpy(&v, b.data(), sizeof v);
    return true;
}

} // namespace

ElfNoteResult FindElfNote(const ElfReader& read, std::string_view owner, uint32_t type, std::string& desc)
{
    std::string ident;
    // The ELF magic, then byte 5 must be 1 (little-endian); byte 4 is the class, 1 for 32-bit and
    // 2 for 64-bit.
    if (!read(0, 16, ident) || ident.size() != 16 || ident.compare(0, 4, "\x7F" "ELF") != 0 || ident[5] != 1)
        return ElfNoteResult::Unreadable;
    const bool wide = ident[4] == 2;
    if (!wide && ident[4] != 1)
        return ElfNoteResult::Unreadable;
    uint64_t phoff = 0;
    uint16_t phentsize = 0, phnum = 0;
    if (wide) {
        if (!get(read, 32, phoff))
            return ElfNoteResult::Unreadable;
    } else {
        uint32_t off32 = 0;
        if (!get(read, 28, off32))
            return ElfNoteResult::Unreadable;
        phoff = off32;
    }
    // Entries shorter than the standard 56 or 32 bytes are refused, so the field reads below stay
    // inside their own entry.
    if (!get(read, wide ? 54 : 42, phentsize) || !get(read, wide ? 56 : 44, phnum) ||
        phentsize < (wide ? 56 : 32))
        return ElfNoteResult::Unreadable;

    uint64_t noteBytes = 0;
    for (uint16_t i = 0; i < phnum; ++i) {
        const uint64_t ph = phoff + uint64_t{i} * phentsize;
        uint32_t kind = 0;
        if (!get(read, ph, kind))
            return ElfNoteResult::Unreadable;
        if (kind != kPtNote)
            continue;
        uint64_t offset = 0, size = 0, align = 0;
        if (wide) {
            if (!get(read, ph + 8, offset) || !get(read, ph + 32, size) || !get(read, ph + 48, align))
                return ElfNoteResult::Unreadable;
        } else {
            uint32_t o = 0, s = 0, a = 0;
            if (!get(read, ph + 4, o) || !get(read, ph + 16, s) || !get(read, ph + 28, a))
                return ElfNoteResult::Unreadable;
            offset = o, size = s, align = a;
        }
        // Any alignment other than 8 is treated as 4, so the mask in up stays a power of two; 0 or
        // 16 become 4.
        align = align == 8 ? 8 : 4;
        std::string seg;
        // Subtracting rather than adding cannot overflow, since noteBytes never exceeds the limit:
        // after 900 KiB, a segment over 124 KiB is refused.
        if (size > kMaxNoteBytes - noteBytes || !read(offset, std::size_t(size), seg) || seg.size() != size)
            return ElfNoteResult::Unreadable;
        noteBytes += size;
        const auto up = [align](uint64_t n) { return (n + align - 1) & ~(align - 1); };
        for (uint64_t at = 0; at + 12 <= size;) {
            uint32_t nameSize, descSize, noteType;
            std::memcpy(&nameSize, seg.data() + at, 4);
            std::memcpy(&descSize, seg.data() + at + 4, 4);
            std::memcpy(&noteType, seg.data() + at + 8, 4);
            const uint64_t name = at + 12;
            // With 4-byte alignment and nameSize 8, up(20) is 20; a descSize of 5 rounds to 8, so
            // next is at + 28.
            const uint64_t d = at + up(12 + uint64_t{nameSize});
            const uint64_t next = d + up(descSize);
            // This check keeps both the name and the description inside the segment before they
            // are compared or copied.
            if (next > size)
                return ElfNoteResult::Unreadable;
            // The owner is stored with its closing NUL.
            if (noteType == type && nameSize == owner.size() + 1 &&
                std::memcmp(seg.data() + name, owner.data(), owner.size()) == 0 && seg[name + owner.size()] == '\0') {
                desc.assign(seg.data() + d, descSize);
                return ElfNoteResult::Found;
            }
            // Each step moves at least 12 bytes, so the walk always ends.
            at = next;
        }
    }
    return ElfNoteResult::Absent;
}

ElfNoteResult FindElfNote(std::string_view file, std::string_view owner, uint32_t type, std::string& desc)
{
    return FindElfNote(
        [file](uint64_t offset, std::size_t size, std::string& out) {
            // Written so that offset plus size cannot wrap around.
            if (offset > file.size() || file.size() - offset < size)
                return false;
            out.assign(file.data() + offset, size);
            return true;
        },
        owner, type, desc);
}

ElfNoteResult FindElfNoteInFile(const std::string& path, std::string_view owner, uint32_t type, std::string& desc)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ElfNoteResult::Unreadable;
    const ElfNoteResult r = FindElfNote(
        [fd](uint64_t offset, std::size_t size, std::string& out) {
            // pread may return fewer bytes than asked, so it loops; end of file or an error fails
            // the read.
            out.resize(size);
            std::size_t got = 0;
            while (got < size) {
                const ssize_t n = ::pread(fd, out.data() + got, size - got, off_t(offset + got));
                if (n <= 0)
                    return false;
                got += std::size_t(n);
            }
            return true;
        },
        owner, type, desc);
    ::close(fd);
    return r;
}

} // namespace platform
