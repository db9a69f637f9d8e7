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

// One character of UTF-8 at `i`; an invalid sequence yields U+FFFD for its
// longest valid-looking prefix (at least one byte).
char32_t nextUtf8(std::string_view s, std::size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int length;
    char32_t c;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        c = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0;
        else if (b0 == 0xED)
            hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        c = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        ++i;
        return kReplacement;
    }
    std::size_t j = i + 1;
    for (int k = 1; k < length; ++k, ++j) {
        if (j >= s.size()) {
            i = j;
            return kReplacement;
        }
        const auto b = static_cast<unsigned char>(s[j]);
        const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (b < l || b > h) {
            i = j;
            return kReplacement;
        }
        c = (c << 6) | (b & 0x3F);
    }
    i = j;
    return c;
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
    for (std::size_t i = 0; i < bytes.size();)
        putUtf16(out, nextUtf8(bytes, i));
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
