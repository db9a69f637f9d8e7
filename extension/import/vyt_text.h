#pragma once
// Text hand-over of the extension library: UTF-8 inside the library, UTF-16 at
// windows and file names, Windows-1252 for the terminal program's texts; and
// the path helpers every window uses.
#include <string>
#include <string_view>

namespace vyt {

enum class CodePage { Utf8, Ansi };  // Ansi: Windows-1252, the terminal program's code page

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8(std::u16string_view text);
// Bytes in the code page to UTF-16; an invalid UTF-8 sequence becomes U+FFFD.
std::u16string wide(std::string_view bytes, CodePage codePage);

// The text after the last "\" or "/" (the whole path when it has neither).
std::u16string leaf(std::u16string_view path);
// The absolute, normalised form of a path; "Invalid path" when it has none or
// it would be longer than 32767 characters.
std::u16string fullPath(std::u16string_view path);

} // namespace vyt
