#pragma once
// Small text routines shared by the file readers and the instrument dialogue.
// They work on bytes, so they suit UTF-8 and Windows-1252 text alike: bytes
// from 0x80 up are never trimmed and never change case, whatever the locale.
#include <string>
#include <string_view>

namespace platform {

// A space or a tab.
inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Sets of characters to trim.
inline constexpr std::string_view kBlanks = " \t";
inline constexpr std::string_view kBlanksAndLineEnds = " \t\r\n";
// What std::isspace takes for white space in the "C" locale.
inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

// The part of `s` between the characters of `drop` at either end; a view
// into `s`, so `s` must outlive it.
constexpr std::string_view trimView(std::string_view s, std::string_view drop)
{
    const std::size_t b = s.find_first_not_of(drop);
    if (b == std::string_view::npos)
        return {};
    return s.substr(b, s.find_last_not_of(drop) - b + 1);
}

// The same as a string of its own.
inline std::string trim(std::string_view s, std::string_view drop) { return std::string(trimView(s, drop)); }

// The text without the characters of `drop` at its start only, or at its end
// only.
inline std::string trimStart(std::string_view s, std::string_view drop)
{
    const std::size_t b = s.find_first_not_of(drop);
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

inline std::string trimEnd(std::string_view s, std::string_view drop)
{
    const std::size_t e = s.find_last_not_of(drop);
    return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

// The text without spaces and tabs at both ends.
inline std::string trimBlanks(std::string_view s) { return trim(s, kBlanks); }

// A one-line value as it may go into a file or to a device: the text with
// every CR and LF taken out, the parts on either side joined ("12\n" gives
// "12", "555 12\r\n34" gives "555 1234").
inline std::string withoutLineBreaks(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

// The text without spaces and control characters (bytes up to 0x20) at both
// ends.
inline std::string trimControls(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return std::string(s.substr(b, e - b));
}

// The folder part of a path: what stands before its last "/" ("" for a file
// right under the root), or `none` when the path holds no "/".
inline std::string folderOf(std::string_view path, std::string_view none = {})
{
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? none : path.substr(0, slash));
}

// The folder to open for a file's path: its folder part, "." for a bare
// name, "/" for a file right under the root.
inline std::string folderOfFile(std::string_view path)
{
    const std::string folder = folderOf(path, ".");
    return folder.empty() ? "/" : folder;
}

// The file part of a path: what stands after its last "/" (the whole path
// when it holds none; "" when it ends in one).
inline std::string fileNameOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The n-th backup name of a file, as the program names its backups: for
// "cast.KV5" that is "cast.~KV5" (n = 0), then "cast.~KV5~1", "cast.~KV5~2"
// and so on; a name without an extension gets "name.~" likewise.
inline std::string backupNameOf(std::string_view path, int n)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    const bool hasExt = dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
    const std::string base = hasExt ? std::string(path.substr(0, dot + 1)) : std::string(path) + ".";
    const std::string ext = hasExt ? std::string(path.substr(dot + 1)) : std::string();
    return base + "~" + ext + (n > 0 ? "~" + std::to_string(n) : std::string());
}

// ASCII case folding: only the letters A-Z and a-z change.
constexpr char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string lowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

inline std::string upperAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = upperAscii(c);
    return out;
}

// True when the texts are the same apart from the case of ASCII letters.
constexpr bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

} // namespace platform
