/*
 * Converts station register entries between their in-memory form and the fixed-size little-endian
 * records of the register files, and reads, writes and exports whole registers. EncodeStation and
 * DecodeStation mirror each other over the 155-byte layout. Their text fields are a length byte
 * plus Windows-1252 bytes, written by putShort and read by getShort. DecodeOldStation reads the
 * older 51-byte layout into the same struct, and LoadStations and SaveStations apply these over a
 * whole file. The code helpers keep a station code usable as a file-name part, whether it was
 * typed or read back.
 */
#include "terminal/comm/calllist/station_register.h"

#include <cmath>
#include <cstring>

#include "platform/codepage.h"
#include "platform/text.h"
#include "terminal/data/le_bytes.h"
#include "terminal/data/safe_file.h"

using namespace kvdata;

namespace kvcomm {

namespace calllist {

namespace {

// A length-prefixed text of at most `max` characters at p.
std::string getShort(const unsigned char* p, std::size_t max)
{
    // The length byte is clamped to max, so a damaged length never reads past its field into the
    // next one.
    std::size_t n = p[0];
    if (n > max)
        n = max;
    return platform::cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(p + 1), n));
}

// Writes a length byte and then the bytes cut to max, so the field takes max+1 bytes. Cutting
// after conversion makes a non-ASCII letter count as one character.
void putShort(unsigned char* p, const std::string& utf8, std::size_t max)
{
    std::string bytes = platform::utf8ToCp1252(utf8);
    if (bytes.size() > max)
        bytes.resize(max);
    p[0] = static_cast<unsigned char>(bytes.size());
    std::memcpy(p + 1, bytes.data(), bytes.size());
}

// The text as at most `max` Windows-1252 characters, back in UTF-8.
std::string cut(const std::string& utf8, std::size_t max)
{
    std::string bytes = platform::utf8ToCp1252(utf8);
    if (bytes.size() <= max)
        return utf8;
    bytes.resize(max);
    return platform::cp1252ToUtf8(bytes);
}

} // namespace

std::string CleanCodeCharacters(const std::string& code)
{
    std::string out = code;
    // Works byte by byte on the UTF-8 text. Bytes of multi-byte characters are 0x80 or above and
    // stay, so only ASCII separators and control bytes are replaced.
    for (auto& c : out)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    return out;
}

std::string EncodeStation(const TRegStationRec& rec)
{
    // Offsets: 0 version, 1..5 code (length + 4), 6..7 next file number, 8 weekdays, 9..12 month
    // days, 13..53 name (length + 40), 54..154 phone (length + 100), ending exactly at 155. The
    // zero fill leaves unused text bytes zero.
    unsigned char b[RegStationRecSize] = {};
    b[0] = rec.Version;
    putShort(b + 1, rec.Code, MaxCodeLength);
    lebytes::put<int16_t>(b + 6, rec.NextFileNumber);
    b[8] = rec.WeekDays;
    lebytes::put<uint32_t>(b + 9, rec.MonthDays);
    putShort(b + 13, rec.Name, MaxNameLength);
    putShort(b + 54, rec.Phone, MaxPhoneLength);
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

TRegStationRec DecodeStation(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    TRegStationRec r;
    r.Version = b[0];
    r.Code = CleanCodeCharacters(getShort(b + 1, MaxCodeLength));
    r.NextFileNumber = lebytes::get<int16_t>(b + 6);
    // Masking leaves only the 7 weekday bits and the 31 month-day bits that CalledOn can test.
    r.WeekDays = b[8] & 0x7F;
    r.MonthDays = lebytes::get<uint32_t>(b + 9) & 0x7FFFFFFFu;
    r.Name = getShort(b + 13, MaxNameLength);
    r.Phone = getShort(b + 54, MaxPhoneLength);
    return r;
}

TRegStationRec DecodeOldStation(const char* bytes)
{
    // Older offsets: byte 0 unread, 1..21 name (length + 20), 22..38 phone (length + 16), 39..43
    // code, 44..45 next file number, 46 weekdays, 47..50 month days. Every converted entry becomes
    // version 1.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    TRegStationRec r;
    r.Version = 1;
    r.Name = getShort(b + 1, 20);
    r.Phone = getShort(b + 22, 16);
    r.Code = CleanCodeCharacters(getShort(b + 39, MaxCodeLength));
    r.NextFileNumber = lebytes::get<int16_t>(b + 44);
    r.WeekDays = b[46] & 0x7F;
    r.MonthDays = lebytes::get<uint32_t>(b + 47) & 0x7FFFFFFFu;
    return r;
}

LoadResult LoadStations(const std::string& folder, std::vector<TRegStationRec>& stations, std::string* why)
{
    // The size limit handed to each read is 64 << 20 bytes, i.e. 64 MiB.
    constexpr std::size_t limit = 64u << 20;
    const std::string path = folder + RegisterFileName;
    std::string bytes;
    if (FileExists(path)) {
        if (!ReadWholeFile(path, bytes, limit, why))
            return LoadResult::VersionUnknown;  // an unreadable file counts as version 255
        // An empty file is an empty register (a register saved without
        // stations); only a first byte of 2 or more is an unknown version.
        if (!bytes.empty() && static_cast<unsigned char>(bytes[0]) >= 2) {
            if (why)
                *why = VersionUnknownText;
            return LoadResult::VersionUnknown;
        }
        std::vector<TRegStationRec> out;
        // The version tested above is the first entry's own byte. Trailing bytes too few for a
        // whole entry are ignored: 320 bytes give two entries and leave 10 bytes unread.
        for (std::size_t at = 0; at + RegStationRecSize <= bytes.size(); at += RegStationRecSize)
            out.push_back(DecodeStation(bytes.data() + at));
        stations = std::move(out);
        return LoadResult::Ok;
    }
    const std::string old = folder + OldRegisterFileName;
    if (FileExists(old)) {
        if (!ReadWholeFile(old, bytes, limit, why))
            return LoadResult::Failed;
        std::vector<TRegStationRec> out;
        for (std::size_t at = 0; at + OldRegStationRecSize <= bytes.size(); at += OldRegStationRecSize)
            out.push_back(DecodeOldStation(bytes.data() + at));
        stations = std::move(out);
        return LoadResult::Ok;
    }
    stations.clear();
    return LoadResult::Ok;
}

bool SaveStations(const std::string& folder, const std::vector<TRegStationRec>& stations, std::string* why,
                  bool keepPrevious)
{
    std::string bytes;
    bytes.reserve(stations.size() * RegStationRecSize);
    for (const auto& s : stations)
        bytes += EncodeStation(s);
    const std::string target = folder + RegisterFileName;
    // Without keepPrevious, or with no file yet, the plain safe write is used. Otherwise
    // SafeFile's open, write, finish and commit run in order; the first failing step ends the
    // chain, and its error() fills why.
    if (!keepPrevious || !FileExists(target))
        return WriteFileSafely(target, bytes.data(), bytes.size(), why);
    SafeFile f(target);
    if (f.open() && f.write(bytes.data(), bytes.size()) && f.finish() && f.commit(target))
        return true;
    if (why)
        *why = f.error();
    return false;
}

std::string ExportText(const std::vector<TRegStationRec>& stations)
{
    std::string out = "Kode Stasjon navn         Telefon nr.      Neste filnummer\r\n";
    for (const auto& s : stations) {
        const std::string code = platform::utf8ToCp1252(s.Code);
        const std::string name = platform::utf8ToCp1252(cut(s.Name, MaxNameLength));
        const std::string phone = platform::utf8ToCp1252(cut(s.Phone, MaxPhoneLength));
        std::string number = std::to_string(s.NextFileNumber);
        // The number is right-aligned in 4 columns: 7 gives "   7", while 12345 keeps its 5
        // characters.
        if (number.size() < 4)
            number.insert(0, 4 - number.size(), ' ');
        // Padding counts Windows-1252 bytes. A name of at most 40 bytes is padded to 41 columns
        // and a phone of at most 100 to 101, so at least one blank always separates the columns.
        out += code + " " + name + std::string(41 - name.size(), ' ') + phone +
               std::string(101 - phone.size(), ' ') + number + "\r\n";
    }
    return out;
}

std::string StationCode(const std::string& typed)
{
    const std::string up = platform::upperAscii(typed);
    // Characters, not bytes: a letter outside ASCII counts once.
    std::string bytes = platform::utf8ToCp1252(CleanCodeCharacters(up)) + "____";
    // Appending four underscores before resizing both pads and cuts: "ab" becomes "AB____" and
    // then "AB__", while "abcdef" becomes "ABCD".
    bytes.resize(MaxCodeLength);
    for (auto& c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 0xE0 && u <= 0xFE && u != 0xF7))
            c = static_cast<char>(u - 0x20);  // upper case of the accented letters
    }
    return platform::cp1252ToUtf8(bytes);
}

std::string ReadOutBaseName(const std::string& folder, const std::string& code, int number)
{
    const std::string digits = std::to_string(number);
    // Underscores pad the digits to at least 4: 42 gives "__42", and 12345 gets no padding. The
    // code is cleaned again, so any code becomes a usable file-name part.
    const std::string pad = digits.size() < 4 ? std::string(4 - digits.size(), '_') : std::string();
    return folder + CleanCodeCharacters(code) + pad + digits;
}

int FindStation(const std::vector<TRegStationRec>& stations, const std::string& code)
{
    // Comparison is exact, byte for byte; with duplicate codes the first index wins.
    for (std::size_t i = 0; i < stations.size(); ++i)
        if (stations[i].Code == code)
            return static_cast<int>(i);
    return -1;
}

bool CalledOn(const TRegStationRec& rec, TDateTime day)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(day, y, m, d);
    // 30 December 1899 (day 0) was a Saturday: weekday 0 Sunday .. 6 Saturday.
    const long days = static_cast<long>(std::floor(day));
    // Adding 6 maps day 0 to 6 (Saturday), and the outer "+ 7) % 7" keeps days before day 0 in
    // 0..6. Day -1 gives ((5 % 7) + 7) % 7 = 5, a Friday; day 2 (1 January 1900) gives 1, a
    // Monday.
    const int weekday = static_cast<int>(((days + 6) % 7 + 7) % 7);
    // Day d of the month selects bit d-1, so the 31st tests bit 30.
    return (rec.WeekDays & (1u << weekday)) != 0 || (rec.MonthDays & (1u << (d - 1))) != 0;
}

} // namespace calllist

} // namespace kvcomm
