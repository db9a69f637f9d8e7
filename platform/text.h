#pragma once
// Small text routines shared by the file readers and the instrument dialogue.
// They work on bytes, so they suit UTF-8 and Windows-1252 text alike.
#include <string>

namespace platform {

// A space or a tab.
inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The text without spaces and tabs at both ends.
inline std::string trimBlanks(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// The text without spaces and control characters (bytes up to 0x20) at both
// ends.
inline std::string trimControls(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

} // namespace platform
