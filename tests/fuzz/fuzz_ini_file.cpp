// Fuzz target of the .INI codec of a measurement set: any file is read, a few
// writes change it, and it is written and read back.
//
// Input: a count byte, then per change an operation byte, a section byte, a
// key byte and its value (a length-prefixed text, a double or four bytes),
// then the file's bytes. Sections and keys come from short lists, as the
// program's own names do; values are anything.
//
// Properties: an unchanged file is never rewritten; what was written reads
// back at once (integers and Booleans exactly, real numbers to 15 significant
// digits, a text exactly when it is one line of Windows-1252 characters
// without blanks at its ends); a deleted key or section is gone; and the
// file written reads back as the same sections, keys and values.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/codepage.h"
#include "platform/inifile.h"
#include "platform/text.h"

namespace {

const char* const Sections[] = {"Optional", "Optional2", "S", "General settings", "\xC3\x84rger"};
const char* const Keys[] = {"IsOx", "Heading", "k", "Long key name", "\xC3\x9C"};

std::string fileBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Every section, key and value as the reader sees them.
std::vector<std::string> model(const platform::IniFile& ini)
{
    std::vector<std::string> out;
    for (const std::string& s : ini.ReadSections()) {
        out.push_back("[" + s + "]");
        for (const std::string& k : ini.ReadSection(s))
            out.push_back(k + "=" + ini.ReadString(s, k, "<missing>"));
    }
    return out;
}

bool oneFaithfulLine(const std::string& v)
{
    return v.find_first_of("\r\n") == std::string::npos && platform::trimBlanks(v) == v &&
           platform::cp1252ToUtf8(platform::utf8ToCp1252(v)) == v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using kvfuzz::check;
    kvfuzz::Input in(data, size);
    struct Change {
        uint8_t op;
        const char* section;
        const char* key;
        std::string text;
        double real;
        int32_t integer;
    };
    std::vector<Change> changes(in.byte() % 8);
    for (Change& c : changes) {
        c.op = in.byte() % 7;
        c.section = Sections[in.byte() % std::size(Sections)];
        c.key = Keys[in.byte() % std::size(Keys)];
        if (c.op == 0)
            c.text = in.piece();
        else if (c.op == 3)
            c.real = in.real();
        else
            c.integer = int32_t(uint32_t(in.byte()) | uint32_t(in.byte()) << 8 | uint32_t(in.byte()) << 16 |
                                uint32_t(in.byte()) << 24);
    }
    const std::string bytes = in.rest();
    const std::string path = (kvfuzz::workFolder() / "SET.INI").string();
    {
        std::ofstream f(path, std::ios::binary);
        f.write(bytes.data(), std::streamsize(bytes.size()));
    }

    platform::IniFile ini(path);
    check(ini.Loaded(), "a readable file loads");
    for (const Change& c : changes) {
        switch (c.op) {
        case 0:
            ini.WriteString(c.section, c.key, c.text);
            if (oneFaithfulLine(c.text))
                check(ini.ReadString(c.section, c.key, "\x01") == c.text, "a written text reads back");
            break;
        case 1:
            ini.WriteInteger(c.section, c.key, c.integer);
            check(ini.ReadInteger(c.section, c.key, ~c.integer) == c.integer, "a written integer reads back");
            break;
        case 2:
            ini.WriteBool(c.section, c.key, c.integer & 1);
            check(ini.ReadBool(c.section, c.key, !(c.integer & 1)) == bool(c.integer & 1),
                  "a written Boolean reads back");
            break;
        case 3: {
            if (!std::isfinite(c.real))
                break;
            ini.WriteFloat(c.section, c.key, c.real);
            const double r = ini.ReadFloat(c.section, c.key, NAN);
            check(std::fabs(r - c.real) <= 6e-15 * std::fabs(c.real) + 1e-307,
                  "a written real number reads back to 15 significant digits");
            break;
        }
        case 4:
            ini.DeleteKey(c.section, c.key);
            check(!ini.ValueExists(c.section, c.key), "a deleted key is gone");
            break;
        case 5:
            ini.EraseSection(c.section);
            check(!ini.SectionExists(c.section), "an erased section is gone");
            break;
        default:
            ini.ReadString(c.section, c.key, "");
            break;
        }
    }
    const std::vector<std::string> before = model(ini);
    const bool modified = ini.Modified();
    check(ini.UpdateFile(), "the file is written");
    if (!modified)
        check(fileBytes(path) == bytes, "an unchanged file keeps its bytes");
    platform::IniFile again(path);
    check(model(again) == before, "the file written reads back as the same sections, keys and values");
    return 0;
}
