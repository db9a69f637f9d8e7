#include "terminal/comm/gps/gps_sentence.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "platform/lines.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "terminal/data/helpers.h"

using namespace kvdata;

namespace kvcomm {

namespace {

constexpr std::size_t kFieldLimit = 10;
// Reads of the auxiliary link in one step at most, so a flood cannot hold
// the window.
constexpr int kMaxReadsPerStep = 64;

enum Rejection { rjChecksum, rjMissingField, rjOutOfRange, rjCount };
std::array<bool, rjCount> traced{};

void reject(Rejection why, const std::string& line)
{
    if (traced[why])
        return;
    traced[why] = true;
    static const char* const reasons[rjCount] = {"its checksum does not match", "a field is missing",
                                                 "its position is out of range"};
    platform::trace("GPS sentence ignored, " + std::string(reasons[why]) + ": " + line.substr(0, 100));
}

std::string field(std::string& text)
{
    std::string token;
    NextTokenTrim(text, ',', token);
    return token.substr(0, kFieldLimit);
}

// Latitude, N/S, longitude, E/W.
void readPosition(std::string& text, TGpsFix& f)
{
    f.Latitude = field(text);
    f.NS = field(text);
    f.Longitude = field(text);
    f.EW = field(text);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Removes a "*hh" checksum from Line; false when one is there and does not
// match the characters between "$" and "*".
bool checkAndStripChecksum(std::string& line)
{
    const std::size_t star = line.rfind('*');
    if (star == std::string::npos)
        return true;
    const std::string tail = platform::trimBlanks(line.substr(star + 1));
    unsigned sum = 0;
    for (std::size_t i = 1; i < star; ++i)
        sum ^= static_cast<unsigned char>(line[i]);
    if (tail.size() != 2 || hexDigit(tail[0]) < 0 || hexDigit(tail[1]) < 0 ||
        static_cast<unsigned>(hexDigit(tail[0]) * 16 + hexDigit(tail[1])) != sum)
        return false;
    line.erase(star);
    return true;
}

// "ddmm.mmmm" (latitude) or "dddmm.mmmm" (longitude): unsigned digits with
// at most one point. False when unreadable.
bool readCoordinate(const std::string& text, double& value)
{
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return false;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    return ec == std::errc() && ptr == text.data() + text.size();
}

} // namespace

void ResetGpsRejectionTraces() { traced = {}; }

void SkipFields(int N, std::string& Text)
{
    for (int i = 0; i < N; ++i) {
        const std::size_t comma = Text.find(',');
        if (comma == std::string::npos)
            Text.clear();
        else
            Text.erase(0, comma + 1);
    }
}

TGpsFix ParseGga(std::string Text)
{
    TGpsFix f;
    SkipFields(2, Text);
    readPosition(Text, f);
    const std::string quality = field(Text);
    f.Valid = !quality.empty() && quality != "0";
    return f;
}

TGpsFix ParseGll(std::string Text)
{
    TGpsFix f;
    SkipFields(1, Text);
    readPosition(Text, f);
    SkipFields(1, Text);
    f.Valid = field(Text) == "A";
    return f;
}

TGpsFix ParseRmc(std::string Text)
{
    TGpsFix f;
    SkipFields(2, Text);
    if (field(Text) != "A")
        return f;
    readPosition(Text, f);
    f.Valid = true;
    return f;
}

bool GpsSentenceMatches(const std::string& Line, const std::string& Header)
{
    if (Line.size() >= 1 + Header.size() && Line.compare(1, Header.size(), Header) == 0)
        return true;
    return Header.size() >= 2 && Line.size() >= 3 + (Header.size() - 2) &&
           Line.compare(3, Header.size() - 2, Header, 2) == 0;
}

std::optional<TGpsPosition> ParseGpsSentence(const std::string& Line, const std::string& Header)
{
    if (!GpsSentenceMatches(Line, Header))
        return std::nullopt;
    // The checksum is the sentence's last field: a line end after it is no
    // part of it.
    std::string text(platform::withoutLineEnd(Line));
    if (!checkAndStripChecksum(text)) {
        reject(rjChecksum, Line);
        return std::nullopt;
    }
    const std::string kind = Header.size() > 2 ? Header.substr(2) : std::string();
    TGpsFix f;
    if (kind == "GGA")
        f = ParseGga(text);
    else if (kind == "GLL")
        f = ParseGll(text);
    else if (kind == "RMC")
        f = ParseRmc(text);
    if (!f.Valid)
        return std::nullopt;
    if (f.Latitude.empty() || f.NS.empty() || f.Longitude.empty() || f.EW.empty()) {
        reject(rjMissingField, Line);
        return std::nullopt;
    }

    TGpsPosition p;
    const auto split = [&](const std::string& t, double maxDegrees, std::string& deg, std::string& min) {
        double v = 0;
        if (!readCoordinate(t, v))
            return false;
        double d = std::trunc(v / 100.0);
        const double m = v - d * 100.0;
        if (m >= 60.0 || d + m / 60.0 > maxDegrees)
            return false;
        // Minutes are shown rounded to 4 decimals; those that round up to a
        // whole 60 are the next degree.
        min = FormatFixed(m, 4);
        if (min == "60.0000") {
            d += 1;
            min = FormatFixed(0.0, 4);
        }
        deg = std::to_string(static_cast<long long>(d));
        return true;
    };
    if ((f.NS != "N" && f.NS != "S") || (f.EW != "E" && f.EW != "W") ||
        !split(f.Latitude, 90.0, p.LatDeg, p.LatMin) || !split(f.Longitude, 180.0, p.LonDeg, p.LonMin)) {
        reject(rjOutOfRange, Line);
        return std::nullopt;
    }
    p.LatNS = f.NS;
    p.LonEW = f.EW;
    return p;
}

std::vector<std::string> TakeGpsSentences(std::string& Buffer, const std::string& Header)
{
    std::vector<std::string> out;
    for (;;) {
        // A sentence begins with the character before its header: a header
        // at the very start (its "$" went with an earlier read) starts none,
        // and the search goes on behind it.
        const std::size_t p = Header.empty() ? std::string::npos : Buffer.find(Header, 1);
        if (p == std::string::npos) {
            if (Buffer.size() > Header.size() + 1)
                Buffer.erase(0, Buffer.size() - (Header.size() + 1));
            break;
        }
        Buffer.erase(0, p - 1);
        // The sentence ends where its line end (CR LF, LF, CR, LF CR or
        // CR CR LF) begins; the rest of that line end goes with what stands
        // before the next header.
        const auto end = std::find_if(Buffer.begin(), Buffer.end(), platform::isLineEndChar);
        if (end == Buffer.end())
            break;
        const auto length = static_cast<std::size_t>(end - Buffer.begin());
        out.push_back(Buffer.substr(0, length));
        Buffer.erase(0, length + 1);
    }
    return out;
}

void ReadGpsFromAux(TQrObjComm& Aux, std::string& Buffer, const std::string& Header,
                    const std::function<void(const std::string&)>& sentence)
{
    for (int reads = 0; reads < kMaxReadsPerStep; ++reads) {
        if (Buffer.size() > GpsBufferLimit)
            Buffer.clear();
        std::string input;
        Aux.ReadText(input);
        Buffer += input;
        for (const std::string& s : TakeGpsSentences(Buffer, Header))
            sentence(s);
        if (!Aux.IsOpen() || Aux.InputCount() < 50)
            break;
    }
}

} // namespace kvcomm
