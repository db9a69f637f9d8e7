/*
 * Converts a station between the in-memory TCPlogStnRec and its stored layout of
 * kStationRecordSize bytes, and reads stations of the older kLegacyStationRecordSize-byte layout.
 * Strings are stored as a length byte followed by Windows-1252 bytes, and numbers as little-endian
 * values through lebytes. DecodeStation keeps the bytes it read in StoredImage. EncodeStation then
 * starts from that image, so a string whose decoded text is unchanged is written back with its old
 * bytes, tail included. DecodeLegacyStation leaves the image empty, so encoding such a record
 * writes every string afresh onto zeroed bytes.
 */
#include "terminal/comm/remote/station_record.h"

#include <algorithm>
#include <cstring>

#include "platform/codepage.h"
#include "terminal/data/le_bytes.h"

using namespace kvdata;

namespace kvcomm {

namespace remote {

namespace {

// Offsets of the stored record.
constexpr std::size_t oVersion = 0x00, oType = 0x01, oRelation = 0x02, oUseFtp = 0x03, oName = 0x04,
                      oPrefix = 0x2D, oUser = 0x56, oPassword = 0x7F, oInterval = 0xA8, oSyncDays = 0xAC,
                      oLastRead = 0xB0, oNextRead = 0xB8, oReportedInterval = 0xC0, oLastProfile = 0xC4,
                      oActive = 0xC8, oUrl = 0xC9, oFolder = 0x12E;
// Each short string takes one length byte plus its maximum, so a kShort field spans 41 bytes.
constexpr std::size_t kShort = 40, kUrl = 100, kFolder = 255;
// The folder is the last field, so its end must fall exactly on the record size.
static_assert(oFolder + 1 + kFolder == kStationRecordSize);
// The four 40-character strings lie back to back at 41-byte steps, ending where the interval
// begins.
static_assert(oName + 41 == oPrefix && oPrefix + 41 == oUser && oUser + 41 == oPassword && oPassword + 41 == oInterval);
static_assert(oActive + 1 == oUrl && oUrl + 1 + kUrl == oFolder);

// Offsets of the older layout.
constexpr std::size_t lName = 3, lInterval = 167, lTimes = 171, lActive = 195, lUrl = 196, lFolder = 297;
// The older layout keeps the four strings back to back and 24 bytes of times: two doubles and two
// int32 values (8 + 8 + 4 + 4), read at lTimes + 0, 8, 16 and 20.
static_assert(lName + 4 * 41 == lInterval && lTimes + 24 == lActive && lUrl + 1 + kUrl == lFolder);
static_assert(lFolder + 1 + kFolder == kLegacyStationRecordSize);

std::string readShort(const unsigned char* p, std::size_t max)
{
    // The length byte is clipped to max, so a damaged length of 200 in a 40-character field reads
    // only 40 bytes and never runs into the next field.
    const std::size_t n = std::min<std::size_t>(p[0], max);
    return platform::cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(p + 1), n));
}

void writeShort(unsigned char* p, std::size_t max, const std::string& text)
{
    std::string bytes = platform::utf8ToCp1252(text);
    // The cut is made on the converted Windows-1252 bytes, so a 45-byte text keeps its first 40
    // bytes.
    if (bytes.size() > max)
        bytes.resize(max);
    // The length byte and the whole tail are zeroed first, so no bytes of a longer earlier value
    // stay behind.
    std::memset(p, 0, max + 1);
    p[0] = static_cast<unsigned char>(bytes.size());
    std::memcpy(p + 1, bytes.data(), bytes.size());
}

// Keeps the stored bytes of a string that did not change.
void putShort(unsigned char* out, const std::vector<unsigned char>& image, std::size_t offset, std::size_t max,
              const std::string& text)
{
    // The old bytes are reused only when a full image exists and decoding it gives exactly the
    // current text; any other case rewrites the field with a zeroed tail.
    if (image.size() == kStationRecordSize && readShort(image.data() + offset, max) == text)
        std::memcpy(out + offset, image.data() + offset, max + 1);
    else
        writeShort(out + offset, max, text);
}

} // namespace

std::string StatusText(int32_t status)
{
    static const char* const texts[] = {"NA", "OK", "Timeout", "AuthErr", "NoData", "Read", "WaitSamp", "Ref", "Abs",
                                        "Error"};
    // Negative codes and codes above 9, rsFailed (255) among them, give "Error".
    return status >= 0 && status <= 9 ? texts[status] : "Error";
}

const char* StationTypeName(uint8_t type)
{
    // Any type other than kTypeKtr9 reads "Q61".
    return type == kTypeKtr9 ? "KTR9" : "Q61";
}

void EncodeStation(const TCPlogStnRec& s, unsigned char* out)
{
    // A record without a full image, such as one made here or decoded from the older layout,
    // starts from zeros.
    if (s.StoredImage.size() == kStationRecordSize)
        std::memcpy(out, s.StoredImage.data(), kStationRecordSize);
    else
        std::memset(out, 0, kStationRecordSize);
    out[oVersion] = s.StnVersion;
    out[oType] = s.StnType;
    out[oRelation] = s.StnRelation;
    out[oUseFtp] = s.StnUseFtp;
    // Strings go through putShort so that unchanged ones keep their stored bytes; the numbers
    // below are always written from the fields.
    putShort(out, s.StoredImage, oName, kShort, s.StnName);
    putShort(out, s.StoredImage, oPrefix, kShort, s.StnPrefix);
    putShort(out, s.StoredImage, oUser, kShort, s.StnUser);
    putShort(out, s.StoredImage, oPassword, kShort, s.StnPassword);
    lebytes::put<int32_t>(out + oInterval, s.StnInterval);
    lebytes::put<int32_t>(out + oSyncDays, s.StnSyncDays);
    lebytes::put<double>(out + oLastRead, s.StnLastRead);
    lebytes::put<double>(out + oNextRead, s.StnNextRead);
    lebytes::put<int32_t>(out + oReportedInterval, s.StnReportedInterval);
    lebytes::put<int32_t>(out + oLastProfile, s.StnLastProfile);
    out[oActive] = s.StnActive;
    putShort(out, s.StoredImage, oUrl, kUrl, s.StnUrl);
    putShort(out, s.StoredImage, oFolder, kFolder, s.StnFolder);
}

// in must hold at least kStationRecordSize bytes.
TCPlogStnRec DecodeStation(const unsigned char* in)
{
    TCPlogStnRec s;
    s.StnVersion = in[oVersion];
    s.StnType = in[oType];
    s.StnRelation = in[oRelation];
    s.StnUseFtp = in[oUseFtp];
    s.StnName = readShort(in + oName, kShort);
    s.StnPrefix = readShort(in + oPrefix, kShort);
    s.StnUser = readShort(in + oUser, kShort);
    s.StnPassword = readShort(in + oPassword, kShort);
    s.StnInterval = lebytes::get<int32_t>(in + oInterval);
    s.StnSyncDays = lebytes::get<int32_t>(in + oSyncDays);
    s.StnLastRead = lebytes::get<double>(in + oLastRead);
    s.StnNextRead = lebytes::get<double>(in + oNextRead);
    s.StnReportedInterval = lebytes::get<int32_t>(in + oReportedInterval);
    s.StnLastProfile = lebytes::get<int32_t>(in + oLastProfile);
    s.StnActive = in[oActive];
    s.StnUrl = readShort(in + oUrl, kUrl);
    s.StnFolder = readShort(in + oFolder, kFolder);
    // EncodeStation compares against and copies from these bytes.
    s.StoredImage.assign(in, in + kStationRecordSize);
    return s;
}

// in must hold at least kLegacyStationRecordSize bytes; byte 0 is not read, and the version is set
// to the current one.
TCPlogStnRec DecodeLegacyStation(const unsigned char* in)
{
    TCPlogStnRec s;
    s.StnVersion = kStationRecordVersion;
    s.StnType = in[1];
    s.StnRelation = in[2];
    // The older layout has no FTP flag or synchronisation depth, so both start at 0.
    s.StnUseFtp = 0;
    s.StnName = readShort(in + lName, kShort);
    s.StnPrefix = readShort(in + lName + 41, kShort);
    s.StnUser = readShort(in + lName + 82, kShort);
    s.StnPassword = readShort(in + lName + 123, kShort);
    s.StnInterval = lebytes::get<int32_t>(in + lInterval);
    s.StnSyncDays = 0;
    s.StnLastRead = lebytes::get<double>(in + lTimes);
    s.StnNextRead = lebytes::get<double>(in + lTimes + 8);
    s.StnReportedInterval = lebytes::get<int32_t>(in + lTimes + 16);
    s.StnLastProfile = lebytes::get<int32_t>(in + lTimes + 20);
    s.StnActive = in[lActive];
    s.StnUrl = readShort(in + lUrl, kUrl);
    s.StnFolder = readShort(in + lFolder, kFolder);
    // StoredImage stays empty, so the first EncodeStation writes every string with a zeroed tail.
    return s;
}

} // namespace remote

} // namespace kvcomm
