// Fuzz target of a logger's config\system.ini as the surface logger's
// interval rewrite and the firmware update read it. Input: three bytes for
// the seconds (big-endian, modulo 86400, plus 1), one flag byte, then the
// text. With bit 0 of the flag the text is expanded first: a byte 0x01
// followed by a count n and a byte c stands for c repeated n * 4096 times, so
// short inputs make lines of up to 1 MiB (the whole text is cut at 1 MiB).
// Properties:
// - a file the rewrite accepts is one the configuration reader reads, before
//   and after, and the reader finds only [surface] intervalSeconds changed;
// - the rewrite changes one run of digits into the decimal seconds and
//   nothing else; rewriting its own result with the same seconds gives it
//   back;
// - a file the configuration reader refuses is refused by the rewrite;
// - the identity reader and the configuration reader read the same [system]
//   values (the identity reader cuts inline comments).
#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

#include "extension/device/firmware_identity.h"
#include "extension/device/surface_interval.h"
#include "fuzz_support.h"

namespace {

constexpr std::size_t kMaxText = 1u << 20;

std::string expanded(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size() && out.size() < kMaxText; ++i) {
        if (text[i] == '\x01' && i + 2 < text.size()) {
            const std::size_t count = static_cast<uint8_t>(text[i + 1]) * std::size_t{4096};
            out.append(std::min(count, kMaxText - out.size()), text[i + 2]);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out.substr(0, kMaxText);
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

std::string cutComment(const std::string& value)
{
    const std::string v = value.substr(0, value.find_first_of(";#"));
    return vytfirmware::trim(v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using kvfuzz::check;
    kvfuzz::Input in(data, size);
    uint32_t raw = 0;
    for (int i = 0; i < 3; ++i)
        raw = raw << 8 | in.byte();
    const int32_t seconds = static_cast<int32_t>(raw % 86400 + 1);
    const uint8_t flag = in.byte();
    std::string text = in.rest();
    if (flag & 1)
        text = expanded(text);
    else if (text.size() > kMaxText)
        text.resize(kMaxText);

    std::map<std::string, std::string> before;
    const bool readable = reads([&] { before = vytfirmware::configurationValues(text); });

    std::string result;
    const bool rewritten = reads([&] { result = vytsettings::replaceSurfaceInterval(text, seconds); });
    if (!readable)
        check(!rewritten, "a file the configuration reader refuses is refused by the rewrite");
    if (rewritten) {
        // One run of digits became the seconds; the bytes around it stay.
        // (A run that already held the seconds leaves the text as it was.)
        const std::string digits = std::to_string(seconds);
        const auto digit = [](char c) { return c >= '0' && c <= '9'; };
        if (result != text) {
            std::size_t from = 0;
            while (from < text.size() && from < result.size() && text[from] == result[from])
                ++from;
            while (from > 0 && digit(text[from - 1]))
                --from;
            std::size_t end = from;
            while (end < text.size() && digit(text[end]))
                ++end;
            check(end > from, "the rewrite replaces a run of digits");
            check(result == text.substr(0, from) + digits + text.substr(end),
                  "the rewrite changes that run into the seconds and nothing else");
        }

        std::map<std::string, std::string> after;
        if (!reads([&] { after = vytfirmware::configurationValues(result); }))
            kvfuzz::fail("the configuration reader reads a rewritten file", result.substr(0, 2000));
        const auto interval = after.find("surface.intervalseconds");
        check(interval != after.end() && interval->second.compare(0, digits.size(), digits) == 0 &&
                  (interval->second.size() == digits.size() || !digit(interval->second[digits.size()])),
              "the rewritten interval reads as the seconds");
        check(after.size() == before.size(), "the rewrite adds or removes no setting");
        for (const auto& [key, value] : before)
            if (key != "surface.intervalseconds")
                check(after.count(key) && after.at(key) == value, "the rewrite changes no other setting");

        std::string again;
        check(reads([&] { again = vytsettings::replaceSurfaceInterval(result, seconds); }) && again == result,
              "rewriting a rewritten file with the same seconds gives it back");
    }

    // The identity reader reads [system] as the configuration reader does.
    vytfirmware::Identity id;
    if (readable && reads([&] { id = vytfirmware::ini(text); })) {
        const auto value = [&](const char* key) {
            const auto it = before.find(std::string("system.") + key);
            return it == before.end() ? std::string() : cutComment(it->second);
        };
        const std::string model = value("sw_id") == "RTA-370" ? "RTA370" : value("sw_id");
        check(id.sw_id == model && id.serial == value("serial") && id.hw_rev == value("hw_rev") &&
                  id.sw_ver == value("sw_ver"),
              "the identity reader and the configuration reader read the same [system] values");
    }
    return 0;
}
