// Fuzz target of the launcher's reading of names: the entries of its
// component folder, of which only "Update-<pid>-<tick>" (a terminal
// program's download folder) names a process that may keep it, and the
// component folder's path, whose hash names the installation lock.
//
// Input: a mode byte (even: a folder entry's name; odd: a component folder's
// path), then the name or path.
//
// Properties: a name gives a process id exactly when RE2 matches the whole
// name with "Update-([0-9]+)-[0-9]+", and the id is that group; the hash of a
// path that iconv reads as UTF-8 is 32-bit FNV-1a from 0x811CA1AD over the
// UTF-16 units iconv makes of it, and the lock is named "MEVO_OV_install_"
// and its eight lower-case hex digits.
#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <re2/re2.h>

#include "fuzz_support.h"
#include "launcher/launcher_core.h"

namespace {

using kvfuzz::check;
using kvfuzz::fail;

// FNV-1a over the UTF-16 units of a UTF-8 text; false when iconv refuses it.
bool independentHash(const std::string& utf8, uint32_t& hash)
{
    static iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string in = utf8;
    std::string out(in.size() * 4 + 4, '\0');
    char* ip = in.data();
    char* op = out.data();
    std::size_t il = in.size(), ol = out.size();
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0)
        return false;
    hash = 0x811CA1ADu;
    for (std::size_t k = 0; k + 1 < out.size() - ol; k += 2) {
        const uint32_t unit = static_cast<unsigned char>(out[k]) | (static_cast<unsigned char>(out[k + 1]) << 8);
        hash ^= unit;
        hash *= 0x01000193u;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::Input in(data, size);
    const uint8_t mode = in.byte();
    const std::string text = in.rest();

    if (mode % 2 == 0) {
        static const RE2 pattern("Update-([0-9]+)-[0-9]+");
        std::string pid;
        const bool matches = RE2::FullMatch(text, pattern, &pid);
        const std::string owner = launcher::updateFolderOwner(text);
        if (owner != (matches ? pid : std::string()))
            fail("a download folder's name gives its process id, any other name none", text + " -> " + owner);
        return 0;
    }

    const uint32_t hash = launcher::folderHash(text);
    uint32_t want = 0;
    if (independentHash(text, want) && hash != want)
        fail("the folder hash is FNV-1a over the path's UTF-16 units", text);
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(hash));
    check(launcher::lockName(text) == std::string("MEVO_OV_install_") + digits,
          "the lock is named after the hash's eight hex digits");
    return 0;
}
