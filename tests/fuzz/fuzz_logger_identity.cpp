// Fuzz target of a logger's identity and configuration texts: its
// config\system.ini, any INI-style configuration file, its local menu answer
// and a firmware version text. Input: a selector byte, then the text.
// Properties: line ends (LF or CR LF) do not change what is read; an identity
// read from system.ini, written again as a system.ini of our own, reads back
// the same; an identity read from the menu is confirmed by a version answer
// written from it; a version text that reads gives the same numbers when
// written again from them.
#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

#include "extension/device/firmware_identity.h"
#include "fuzz_support.h"

using vytfirmware::Identity;

namespace {

std::string withCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n' && (out.empty() || out.back() != '\r'))
            out += '\r';
        out += c;
    }
    return out;
}

template <class F>
bool reads(F&& f)
{
    try {
        f();
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using kvfuzz::check;
    kvfuzz::Input in(data, size);
    const uint8_t which = in.byte() % 4;
    const std::string text = in.rest();

    switch (which) {
    case 0: {
        Identity id, crlf;
        const bool ok = reads([&] { id = vytfirmware::ini(text); });
        // (Within the size limit either way.)
        if (2 * text.size() <= vytfirmware::kSystemIniCap) {
            const bool ok2 = reads([&] { crlf = vytfirmware::ini(withCrLf(text)); });
            check(ok == ok2 && (!ok || id == crlf), "system.ini reads the same with CR LF line ends");
        }
        if (!ok)
            break;
        const std::string again = "[System]\r\nINITYPE=RTAM\r\nHW_ID=RTA-M\r\nSW_ID=" + id.sw_id +
                                  "\r\nSERIAL=" + id.serial + "\r\nHW_REV=" + id.hw_rev + "\r\nSW_VER=" + id.sw_ver +
                                  "\r\n";
        Identity back;
        if (!reads([&] { back = vytfirmware::ini(again); }))
            kvfuzz::fail("an identity written again as system.ini reads", again);
        check(back == id, "an identity written again as system.ini reads back the same");
        break;
    }
    case 1: {
        std::map<std::string, std::string> values, crlf;
        const bool ok = reads([&] { values = vytfirmware::configurationValues(text); });
        const bool ok2 = reads([&] { crlf = vytfirmware::configurationValues(withCrLf(text)); });
        check(ok == ok2 && values == crlf, "a configuration reads the same with CR LF line ends");
        break;
    }
    case 2: {
        Identity id;
        if (!reads([&] { id = vytfirmware::menuIdentity(text); }))
            break;
        const std::string answer = "SW: " + id.sw_id + " ver-" + id.sw_ver + "\r\nHW: RTA-M rev-" + id.hw_rev + "\r\n";
        check(reads([&] { vytfirmware::verifyVersionResponse(answer, id); }),
              "a version answer written from the menu's identity confirms it");
        check(reads([&] { vytfirmware::requireIdentity(id, id, id.sw_ver); }), "an identity is itself");
        break;
    }
    default: {
        vytfirmware::Version v;
        if (!reads([&] { v = vytfirmware::version(text); }))
            break;
        std::string again = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]);
        if (v[3] > 0)
            again += char('a' + v[3] - 1);
        check(reads([&] { check(vytfirmware::version(again) == v, "a version written again reads the same"); }),
              "a version written again from its numbers reads");
        check(vytfirmware::equal(text, again), "a version equals itself written again");
        break;
    }
    }
    return 0;
}
