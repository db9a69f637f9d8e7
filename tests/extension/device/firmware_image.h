#pragma once
// A logger firmware image as the firmware channel serves it: the image
// format's magic number, the version in its header (major byte 20, minor
// byte 21, revision 16-bit little-endian at 22), and filler.
#include <string>

namespace devtest {

inline std::string loggerImage(int major, int minor, int revision)
{
    std::string bytes(4096, '\0');
    bytes.replace(0, 4, "\x3D\xB8\xF3\x96", 4);
    bytes[20] = static_cast<char>(major);
    bytes[21] = static_cast<char>(minor);
    bytes[22] = static_cast<char>(revision & 0xFF);
    bytes[23] = static_cast<char>(revision >> 8);
    for (std::size_t i = 32; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 13 + i / 256);
    return bytes;
}

} // namespace devtest
