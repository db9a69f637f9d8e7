// Fuzz target of the update package reader of the update installer: the new
// launcher taken out of the downloaded ZIP package, and its version read from
// the program's ELF version note.
//
// Input: a mode byte, then
//  0: a piece naming the program entry, then the package's bytes;
//  1: a package made here of stored entries: per entry a byte (bits 0-2 its
//     name: the program "MEVO_Orvane", "mevo_orvane", "MEVO_Orvane/",
//     "x/MEVO_Orvane", "MEVO_Orvane.bak", or a piece; bit 3 a directory, bit
//     4 encrypted, bit 5 a wrong CRC) and a piece of data;
//  2: a program's bytes;
//  3: a program made here: a byte (bit 0 a 64-bit ELF file, bits 1-3 the
//     count of program headers), per header a byte (bit 0 a note segment,
//     bit 1 8-byte alignment, bits 2-4 the count of notes), per note a byte
//     (bits 0-1 the owner: "MEVO_OV", "MEVO_O", "MEVO_OVX", "GNU"; bit 2
//     type 1, else 2) and a piece of description.
//
// Properties: a package that reads gives a program of 1 to 100 MiB whose
// CRC-32 and size are the ones the central directory records for that name
// (when the directory read here finds exactly one such entry); a package
// made here reads as its program's bytes or fails with the text the rules
// give (a first program entry that is empty, a directory or encrypted: an
// invalid entry; a second one: a duplicate; none: not contained; a wrong
// CRC: extraction failed); a program's version is "major.minor.build" of
// the first version note of the first note segment, or the failure the rules
// give (no note: no version information; a short one: invalid; headers or
// notes outside the file: unreadable).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tests/updater/zip_writer.h"
#include "updater/installer_core.h"

namespace {

using kvfuzz::check;
using kvfuzz::fail;

const std::string kProgram = "MEVO_Orvane";

uint32_t u32at(const std::string& s, std::size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}
uint16_t u16at(const std::string& s, std::size_t at)
{
    uint16_t v = 0;
    std::memcpy(&v, s.data() + at, 2);
    return v;
}

// The CRC-32 and size the central directory records for `name`, when the
// package has one end record and its directory exactly one such entry.
bool recorded(const std::string& zip, const std::string& name, uint32_t& crc, uint32_t& size)
{
    std::size_t eocd = std::string::npos;
    int ends = 0;
    for (std::size_t at = zip.find("PK\x05\x06"); at != std::string::npos; at = zip.find("PK\x05\x06", at + 1)) {
        eocd = at;
        ++ends;
    }
    if (ends != 1 || eocd + 22 > zip.size())
        return false;
    const uint32_t cdSize = u32at(zip, eocd + 12), cdOffset = u32at(zip, eocd + 16);
    const uint16_t entries = u16at(zip, eocd + 10);
    if (cdOffset == 0xFFFFFFFF || entries == 0xFFFF || uint64_t{cdOffset} + cdSize > eocd)
        return false;
    int found = 0;
    std::size_t at = cdOffset;
    for (uint16_t k = 0; k < entries; ++k) {
        if (at + 46 > zip.size() || u32at(zip, at) != 0x02014b50)
            return false;
        const std::size_t n = u16at(zip, at + 28), extra = u16at(zip, at + 30), comment = u16at(zip, at + 32);
        if (at + 46 + n > zip.size())
            return false;
        if (zip.compare(at + 46, n, name) == 0 && n == name.size()) {
            ++found;
            crc = u32at(zip, at + 16);
            size = u32at(zip, at + 24);
        }
        at += 46 + n + extra + comment;
    }
    return found == 1 && size != 0xFFFFFFFF;
}

// The outcome of extractProgram: its bytes, or its failure's text.
std::string extract(const std::string& zip, const std::string& name, bool& ok)
{
    try {
        ok = true;
        return updater::extractProgram(zip, name);
    } catch (const updater::Failure& f) {
        check(!f.replaced(), "a package failure leaves the launcher as it was");
        ok = false;
        return f.what();
    }
}

std::string version(const std::string& program, bool& ok)
{
    try {
        ok = true;
        return updater::programVersion(program);
    } catch (const updater::Failure& f) {
        ok = false;
        return f.what();
    }
}

void put(std::string& s, uint64_t v, int bytes)
{
    for (int k = 0; k < bytes; ++k)
        s += static_cast<char>((v >> (8 * k)) & 0xFF);
}

void packages(kvfuzz::Input& in)
{
    std::vector<kvtest::ZipEntry> entries;
    std::string want;
    bool decided = false, seen = false;
    int k = 0;
    while (!in.empty() && k++ < 16) {
        const uint8_t b = in.byte();
        static const char* const names[] = {"MEVO_Orvane", "mevo_orvane", "MEVO_Orvane/", "x/MEVO_Orvane",
                                            "MEVO_Orvane.bak", "MEVO_Orvane", "MEVO_Orvane"};
        kvtest::ZipEntry e;
        e.name = (b & 7) == 7 ? in.piece(32) : names[b & 7];
        e.directory = b & 8;
        e.encrypted = b & 16;
        e.badCrc = b & 32;
        e.data = in.piece();
        if (e.name == kProgram && !decided) {
            if (seen) {
                want = "Duplicate program in ZIP";
                decided = true;
            } else if (e.data.empty() || e.directory || e.encrypted) {
                want = "Invalid program entry";
                decided = true;
            }
            seen = true;
        }
        entries.push_back(e);
    }
    const kvtest::ZipEntry* program = nullptr;
    for (const auto& e : entries)
        if (e.name == kProgram) {
            program = &e;
            break;
        }
    if (!decided && !program)
        want = "The ZIP does not contain the expected program";
    else if (!decided && program->badCrc)
        want = "ZIP extraction or CRC verification failed";
    bool ok = false;
    const std::string got = extract(kvtest::makeZip(entries), kProgram, ok);
    if (want.empty()) {
        if (!ok || got != program->data)
            fail("a package made here reads as its program", got);
    } else if (ok || got != want) {
        fail("a package made here fails as the rules say", "want \"" + want + "\", got \"" + got + "\"");
    }
}

void programs(kvfuzz::Input& in)
{
    const uint8_t form = in.byte();
    const bool wide = form & 1;
    const int headers = (form >> 1) & 7;
    const std::size_t ehsize = wide ? 64 : 52, phentsize = wide ? 56 : 32;
    struct Segment {
        bool note;
        uint64_t align;
        std::string bytes;
    };
    std::vector<Segment> segments;
    std::string want = "Update has no version information";
    bool decided = false;
    for (int h = 0; h < headers; ++h) {
        const uint8_t b = in.byte();
        Segment s{(b & 1) != 0, b & 2 ? 8u : 4u, {}};
        const int notes = (b >> 2) & 7;
        for (int n = 0; n < notes; ++n) {
            static const char* const owners[] = {"MEVO_OV", "MEVO_O", "MEVO_OVX", "GNU"};
            const uint8_t nb = in.byte();
            const std::string owner = owners[nb & 3];
            const uint32_t type = nb & 4 ? 1 : 2;
            const std::string desc = in.piece(16);
            const auto pad = [&](std::string& t) {
                while (t.size() % s.align)
                    t += '\0';
            };
            std::string note;
            put(note, owner.size() + 1, 4);
            put(note, desc.size(), 4);
            put(note, type, 4);
            note += owner;
            note += '\0';
            pad(note);
            note += desc;
            pad(note);
            s.bytes += note;
            if (s.note && !decided && owner == "MEVO_OV" && type == 1) {
                decided = true;
                if (desc.size() < 8) {
                    want = "Invalid update version";
                } else {
                    uint16_t v[3];
                    std::memcpy(v, desc.data(), sizeof v);
                    want = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]);
                }
            }
        }
        segments.push_back(s);
    }
    std::string elf = std::string("\x7F" "ELF", 4) + static_cast<char>(wide ? 2 : 1) + '\x01' + '\x01';
    elf.resize(16, '\0');
    put(elf, 2, 2);                     // executable
    put(elf, wide ? 62 : 3, 2);         // machine
    put(elf, 1, 4);                     // version
    put(elf, 0, wide ? 8 : 4);          // entry
    put(elf, ehsize, wide ? 8 : 4);     // program headers right after this one
    put(elf, 0, wide ? 8 : 4);          // no section headers
    put(elf, 0, 4);                     // flags
    put(elf, ehsize, 2);
    put(elf, phentsize, 2);
    put(elf, segments.size(), 2);
    put(elf, 0, 2);
    put(elf, 0, 2);
    put(elf, 0, 2);
    uint64_t offset = ehsize + phentsize * segments.size();
    std::string body;
    for (const Segment& s : segments) {
        const uint32_t kind = s.note ? 4 : 1;
        put(elf, kind, 4);
        if (wide) {
            put(elf, 0, 4);  // flags
            put(elf, offset, 8);
            put(elf, 0, 8);
            put(elf, 0, 8);
            put(elf, s.bytes.size(), 8);
            put(elf, s.bytes.size(), 8);
            put(elf, s.align, 8);
        } else {
            put(elf, offset, 4);
            put(elf, 0, 4);
            put(elf, 0, 4);
            put(elf, s.bytes.size(), 4);
            put(elf, s.bytes.size(), 4);
            put(elf, 0, 4);  // flags
            put(elf, s.align, 4);
        }
        offset += s.bytes.size();
        body += s.bytes;
    }
    elf += body;
    bool ok = false;
    const std::string got = version(elf, ok);
    if (got != want)
        fail("a program made here has the version of its first version note", "want \"" + want + "\", got \"" + got + "\"");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::Input in(data, size);
    switch (in.byte() % 4) {
    case 0: {
        const std::string name = in.piece(64);
        const std::string zip = in.rest();
        bool ok = false;
        const std::string program = extract(zip, name, ok);
        if (ok) {
            check(!program.empty() && program.size() <= updater::kSizeCap, "a program holds 1 byte to 100 MiB");
            uint32_t crc = 0, length = 0;
            if (recorded(zip, name, crc, length))
                check(kvtest::crc32(program) == crc && program.size() == length,
                      "the program has the CRC-32 and size its directory entry records");
            bool read = false;
            version(program, read);
        }
        break;
    }
    case 1: packages(in); break;
    case 2: {
        bool ok = false;
        const std::string program = in.rest();
        const std::string v = version(program, ok);
        if (!ok)
            check(v == "Cannot read update version" || v == "Update has no version information" ||
                      v == "Invalid update version",
                  "a program without a readable version fails with one of the version texts");
        else
            check(v.find_first_not_of("0123456789.") == std::string::npos &&
                      std::count(v.begin(), v.end(), '.') == 2,
                  "a version is three numbers");
        break;
    }
    default: programs(in); break;
    }
    return 0;
}
