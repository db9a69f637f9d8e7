// Fuzz target of a logger's config\system.ini as the surface logger's
// interval rewrite and the firmware update read it. Input: three bytes for
// the seconds (big-endian, modulo 86400, plus 1), one flag byte, then the
// text. With bit 0 of the flag the text is expanded first: a byte 0x01
// followed by a count n and a byte c stands for c repeated n * 4096 times, so
// short inputs make lines of up to 1 MiB (the whole text is cut at 1 MiB).
// Properties:
// - the rewrite changes one value into the decimal seconds and nothing else:
//   a run of bytes within one line, without ";" or "#", that neither starts
//   nor ends with a blank or tab; rewriting its own result with the same
//   seconds gives it back; a text without CR whose LFs are made CR LF, CR,
//   LF CR or CR CR LF is rewritten alike, keeping those line ends;
// - where the configuration reader reads the file before and after, it finds
//   no setting added or removed and at most an intervalSeconds value changed;
// - the identity reader and the configuration reader read the same [system]
//   values (the identity reader cuts inline comments).
#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "extension/device/firmware_identity.h"
#include "extension/device/surface_interval.h"
#include "fuzz_support.h"
#include "platform/text.h"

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

// The text with each LF made `eol`.
std::string withLineEnds(const std::string& text, const char* eol)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string(eol) : std::string(1, c);
    return out;
}

std::string cutComment(const std::string& value)
{
    const std::string v = value.substr(0, value.find_first_of(";#"));
    return platform::trim(v, platform::kBlanksAndLineEnds);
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
    if (rewritten) {
        // result = text[0, from) + digits + text[end, size): the digits may
        // repeat bytes of the old value, so every place that fits is tried.
        const std::string digits = std::to_string(seconds);
        std::size_t same = 0;
        while (same < text.size() && same < result.size() && text[same] == result[same])
            ++same;
        bool oneValue = result == text;
        for (std::size_t from = same >= digits.size() ? same - digits.size() : 0; from <= same && !oneValue; ++from) {
            if (from + digits.size() > result.size() || result.compare(from, digits.size(), digits) != 0)
                continue;
            const std::size_t tail = result.size() - from - digits.size();
            if (tail > text.size() - from || text.compare(text.size() - tail, tail, result, result.size() - tail) != 0)
                continue;
            const std::string_view value = std::string_view(text).substr(from, text.size() - tail - from);
            const auto blank = [](char c) { return c == ' ' || c == '\t'; };
            oneValue = !value.empty() && value.find_first_of("\r\n;#") == std::string_view::npos &&
                       !blank(value.front()) && !blank(value.back());
        }
        check(oneValue, "the rewrite changes one value into the seconds and nothing else");

        std::map<std::string, std::string> after;
        if (readable && reads([&] { after = vytfirmware::configurationValues(result); })) {
            check(after.size() == before.size(), "the rewrite adds or removes no setting");
            int changed = 0;
            for (const auto& [key, value] : before) {
                check(after.count(key) == 1, "the rewrite adds or removes no setting");
                if (after.at(key) != value) {
                    ++changed;
                    const std::string name = ".intervalseconds";
                    check(key.size() >= name.size() && key.compare(key.size() - name.size(), name.size(), name) == 0,
                          "the rewrite changes no setting but an interval");
                }
            }
            check(changed <= 1, "the rewrite changes one setting at most");
        }

        std::string again;
        check(reads([&] { again = vytsettings::replaceSurfaceInterval(result, seconds); }) && again == result,
              "rewriting a rewritten file with the same seconds gives it back");
    }

    // Line ends change nothing but themselves (checked on texts of up to
    // 64 KiB, so that the long lines keep the fuzzer's pace).
    if (text.size() <= 65536 && text.find('\r') == std::string::npos)
        for (const char* eol : {"\r\n", "\r", "\n\r", "\r\r\n"}) {
            std::string other;
            const std::string form = withLineEnds(text, eol);
            const bool ok = reads([&] { other = vytsettings::replaceSurfaceInterval(form, seconds); });
            check(ok == rewritten && (!ok || other == withLineEnds(result, eol)),
                  "the rewrite reads every line end alike and keeps it");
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
