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

} // namespace platform
