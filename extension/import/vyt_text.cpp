#include "extension/import/vyt_text.h"

#include "platform/codepage.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace vyt {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void putUtf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

} // namespace

std::string utf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            platform::appendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            platform::appendUtf8(out, kReplacement);
        } else {
            platform::appendUtf8(out, u);
        }
    }
    return out;
}

std::u16string wide(std::string_view bytes, CodePage codePage)
{
    std::string converted;
    if (codePage == CodePage::Ansi) {
        converted = platform::cp1252ToUtf8(bytes);
        bytes = converted;
    }
    std::u16string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const platform::Utf8Char ch = platform::decodeUtf8(bytes, i);
        putUtf16(out, ch.valid ? ch.code : kReplacement);
        i += ch.length;
    }
    return out;
}

std::u16string leaf(std::u16string_view path)
{
    const std::size_t at = path.find_last_of(u"\\/");
    return std::u16string(at == std::u16string_view::npos ? path : path.substr(at + 1));
}

std::u16string fullPath(std::u16string_view path)
{
    if (path.empty())
        throw std::runtime_error("Invalid path");
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(utf8(path)), ec);
    if (ec)
        throw std::runtime_error("Invalid path");
    std::u16string result = wide(absolute.lexically_normal().string(), CodePage::Utf8);
    if (result.empty() || result.size() > 32767)
        throw std::runtime_error("Invalid path");
    return result;
}

} // namespace vyt
