#pragma once
// Windows-1252, the code page of the terminal program's text files and of the
// instruments' text, to and from UTF-8 (the encoding of strings in memory).
#include <string>
#include <string_view>

namespace platform {

// Every byte maps to one character; the five bytes that Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same
// value, so any byte string survives a round trip.
std::string cp1252ToUtf8(std::string_view bytes);

// Characters without a Windows-1252 byte become `replacement`; invalid UTF-8
// bytes are taken as Windows-1252 bytes (text that was never UTF-8).
std::string utf8ToCp1252(std::string_view utf8, char replacement = '?');

// True when every character of the UTF-8 text has a Windows-1252 byte.
bool fitsCp1252(std::string_view utf8);

// Appends the UTF-8 bytes of one code point (1 to 4 bytes; the value is not
// checked).
void appendUtf8(std::string& out, char32_t c);

// One character of the UTF-8 text `s` at `i` (i < s.size()). A valid sequence
// (shortest form, no surrogate, nothing above U+10FFFF) gives its code point
// and length. An invalid one gives valid = false and, as length, its longest
// beginning that a valid sequence could have (at least one byte), so a reader
// that steps over it replaces each broken sequence once.
struct Utf8Char {
    char32_t code = 0;
    std::size_t length = 1;
    bool valid = false;
};
Utf8Char decodeUtf8(std::string_view s, std::size_t i);

// True when the whole text is valid UTF-8 in the sense of decodeUtf8.
bool isValidUtf8(std::string_view s);

} // namespace platform
