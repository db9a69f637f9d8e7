// Fuzz target of a logger's identity and configuration texts: its
// config\system.ini, any INI-style configuration file, its local menu answer
// and a firmware version text. Input: a selector byte, then the text.
// Properties: line ends do not change what is read (LF made CR LF, and in a
// text without CR every LF made CR, LF CR or CR CR LF); an identity
// read from system.ini, written again as a system.ini of our own, reads back
// the same; an identity read from the menu is confirmed by a version answer
// written from it; a version text that reads gives the same numbers when
// written again from them.
#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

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

// The forms of the text whose lines read as its own: CR LF for every LF not
// after a CR, and, when the text has no CR, each other line end for its LFs.
std::vector<std::string> otherForms(const std::string& text)
{
    std::vector<std::string> forms{withCrLf(text)};
    if (text.find('\r') != std::string::npos)
        return forms;
    for (const char* eol : {"\r", "\n\r", "\r\r\n"}) {
        std::string form;
        for (char c : text)
            form += c == '\n' ? std::string(eol) : std::string(1, c);
        forms.push_back(form);
    }
    return forms;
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
        Identity id;
        const bool ok = reads([&] { id = vytfirmware::ini(text); });
        for (const std::string& form : otherForms(text)) {
            // (Within the size limit either way.)
            if (form.size() > vytfirmware::kSystemIniCap)
                continue;
            Identity other;
            const bool ok2 = reads([&] { other = vytfirmware::ini(form); });
            check(ok == ok2 && (!ok || id == other), "system.ini reads the same whatever its line ends");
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
        std::map<std::string, std::string> values;
        const bool ok = reads([&] { values = vytfirmware::configurationValues(text); });
        for (const std::string& form : otherForms(text)) {
            std::map<std::string, std::string> other;
            const bool ok2 = reads([&] { other = vytfirmware::configurationValues(form); });
            check(ok == ok2 && values == other, "a configuration reads the same whatever its line ends");
        }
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
