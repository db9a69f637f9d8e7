// Fuzz target of the sonar and echo-sounder line formats, which take the
// instrument's data line (format 5 reads its measurement number from it) and
// values parsed from the instrument or read from a set. Input: the format
// byte, five finite values (salinity, conductivity, temperature, depth,
// sound velocity; a value below -900 is missing), the decimals of the depth
// column (32-bit, little-endian), then the line.
// Properties: the binary format is its 12-byte frame with the exclusive-or
// word of its two values; the NMEA sentence carries the checksum of its
// characters; every text format is one line ending in CR LF.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "terminal/comm/sonar/sonar_format.h"

using namespace kvdata;
using namespace kvcomm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using kvfuzz::check;
    kvfuzz::Input in(data, size);
    const int format = in.byte() % SonarFormatCount;
    double v[5];
    for (double& x : v) {
        x = in.real();
        if (!std::isfinite(x))
            x = -999;
    }
    TSonarLineContext context;
    context.DepthDecimals = in.int32();
    std::string line = in.rest();
    for (char& c : line)
        if (c == '\r' || c == '\n')
            c = ' ';
    context.LocalTime = EncodeDate(2024, 5, 8) + EncodeTime(12, 34, 56, 0);
    const std::string out = FormatSonarLine(format, line, v[0], v[1], v[2], v[3], v[4], context);

    if (format == slfAtlasKrupp) {
        check(out.size() == 12 && out.compare(0, 4, "\x10\x02\xAA\x55") == 0 && out.compare(10, 2, "\x10\x03") == 0,
              "the binary format is a 12-byte frame");
        const auto word = [&](int at) { return (uint8_t(out[at]) << 8) | uint8_t(out[at + 1]); };
        check(word(8) == (0x45A8 ^ word(4) ^ word(6)), "the frame's check word is the exclusive or of its values");
        return 0;
    }
    if (out.empty())
        return 0;
    check(out.ends_with("\r\n") && out.find_first_of("\r\n") == out.size() - 2, "a text format is one CR LF line");
    if (format == slfMevoNmea) {
        const std::size_t star = out.rfind('*');
        check(out[0] == '$' && star != std::string::npos && star + 5 == out.size(), "an NMEA sentence ends in *HH");
        unsigned x = 0;
        for (std::size_t i = 1; i < star; ++i)
            x ^= uint8_t(out[i]);
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", x);
        check(out.compare(star + 1, 2, hex) == 0, "an NMEA sentence carries the checksum of its characters");
    }
    return 0;
}
