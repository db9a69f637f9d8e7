#include "terminal/comm/sonar/sonar_format.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>

#include "terminal/data/helpers.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/seawater.h"

using namespace kvdata;

namespace kvcomm {

const char* const SonarFormatNames[SonarFormatCount] = {
    "Binary Atlas Krupp", "Reson 8125-s",  "Reson 8125-l",   "Simrad multibeams 1", "MEVO NMEA",
    "MEVO KV500 echo",    "miniSVS Format 2", "Kongsberg.S01", "Digiquartz psi",      "miniSVS Format 3",
};

namespace {

const char kCrLf[] = "\r\n";

bool present(double v) { return !IsMissing(v); }

// Str(x:w:d): fixed-point with d decimals, right-aligned in at least w characters.
std::string str(double x, int w, int d) { return PadLeft(FormatFixed(x, d), w); }

// Str(x:w:d) with every blank made "0" and a minus sign moved to the front.
std::string zeroPadded(double x, int w, int d) { return ZeroPad(str(x, w, d), w); }

std::string pad2(int v)
{
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// Line as a positive integer (blanks around allowed), else 0.
int64_t positiveInteger(const std::string& line)
{
    size_t a = line.find_first_not_of(' ');
    size_t b = line.find_last_not_of(' ');
    if (a == std::string::npos)
        return 0;
    if (line[a] == '+')
        ++a;
    int64_t n = 0;
    const char* first = line.data() + a;
    const char* last = line.data() + b + 1;
    const auto [ptr, ec] = std::from_chars(first, last, n);
    return ec == std::errc() && ptr == last && n > 0 ? n : 0;
}

std::string hex2(unsigned v)
{
    static const char digits[] = "0123456789ABCDEF";
    return {digits[(v >> 4) & 0xF], digits[v & 0xF]};
}

void putWord(std::string& out, long v)
{
    const auto w = static_cast<uint16_t>(v & 0xFFFF);
    out += static_cast<char>(w >> 8);
    out += static_cast<char>(w & 0xFF);
}

std::string atlasKrupp(double Depth, double SV)
{
    const double sv = present(SV) ? SV : 0.0;
    const long v = std::lround(sv * 8.0) & 0xFFFF;
    // The word holds whole metres from 0 up: a depth above the surface (a
    // probe on deck, a chart datum) or a missing one is 0, not 65535 and so on.
    const long d = present(Depth) ? std::lround(std::clamp(Depth, 0.0, 65535.0)) : 0;
    const long k = 0x45A8 ^ v ^ d;
    std::string out = "\x10\x02\xAA\x55";
    putWord(out, v);
    putWord(out, d);
    putWord(out, k);
    out += "\x10\x03";
    return out;
}

// The local date and time as "yyyy/mm/dd,hh:nn:ss".
std::string nmeaStamp(TDateTime t)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(t, y, mo, d, h, mi, s, ms);
    return std::to_string(y) + "/" + pad2(mo) + "/" + pad2(d) + "," + pad2(h) + ":" + pad2(mi) + ":" + pad2(s);
}

std::string miniSvs3(double Depth, double SV)
{
    const double depth = std::max(0.0, Depth + 0.000001);
    std::string dt = FormatFixed(depth, 1);
    for (int d = 3; d >= 1; --d) {
        const std::string t = FormatFixed(depth, d);
        if (t.size() < 7) {
            dt = t;
            break;
        }
    }
    dt = ZeroPad(dt, 6).substr(0, 6);
    const long long mm = std::llround(std::max(0.0, SV) * 1000.0 + 0.000001);
    return " " + dt + " " + ZeroPad(std::to_string(mm), 7);
}

// The position of an S01 sentence: whole degrees padded to `degDigits`,
// minutes with 2 decimals padded to 5, then the hemisphere letter.
std::string s01Coordinate(double value, int degDigits, char positive, char negative)
{
    const TDegreeSplit d = SplitDegrees(value, 6000);
    const std::string minutes = FormatFixed(double(d.Units) / 100.0, 2);
    return ZeroPad(std::to_string(d.Deg), degDigits) + ZeroPad(minutes, 5) + "," +
           (value < 0 ? negative : positive) + ",";
}

} // namespace

std::vector<std::string> SonarFormatList()
{
    return {std::begin(SonarFormatNames), std::end(SonarFormatNames)};
}

std::string NmeaChecksum(const std::string& Sentence)
{
    unsigned x = 0;
    for (size_t i = 1; i < Sentence.size(); ++i)
        x ^= static_cast<unsigned char>(Sentence[i]);
    return hex2(x);
}

std::string S01LatitudeText(double Latitude) { return s01Coordinate(Latitude, 2, 'N', 'S'); }

std::string S01LongitudeText(double Longitude) { return s01Coordinate(Longitude, 3, 'E', 'W'); }

namespace {

TDateTime nowAs(bool utc)
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    if (utc)
        gmtime_r(&t, &tm);
    else
        localtime_r(&t, &tm);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    TDateTime date = 0, time = 0;
    TryEncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, date);
    TryEncodeTime(tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59), int(ms), time);
    return date + time;
}

} // namespace

TDateTime LocalNow() { return nowAs(false); }

TDateTime UtcNow() { return nowAs(true); }

std::string FormatSonarLine(int Format, const std::string& Line, double S, double C, double T, double Depth,
                            double SV, const TSonarLineContext& Context)
{
    // A value is computed only from values that were measured: one derived
    // from a missing temperature or depth would be sent as a measurement.
    const bool withTAndDepth = present(T) && present(Depth);
    if (!present(SV) && present(S) && withTAndDepth) {
        const double v = SoundVelocity(Depth, T, S);
        if (!IsMissing(v))
            SV = v;
    }

    if (Format == slfReson8125s || Format == slfReson8125l || Format == slfMevoNmea) {
        if (!present(S) && present(C) && withTAndDepth) {
            S = Salinity(Depth, C, T);
        } else if (!present(C) && present(S) && withTAndDepth) {
            C = Conductivity(Depth, S, T);
        }
        // What is still missing, or could not be computed, counts as 0.
        if (!present(S))
            S = 0;
        if (!present(C))
            C = 0;
        if (!present(T))
            T = 0;
        if (!present(Depth))
            Depth = 0;
        if (!present(SV))
            SV = 0;
    }

    switch (Format) {
    case slfAtlasKrupp:
        return atlasKrupp(Depth, SV);
    case slfReson8125s:
    case slfReson8125l:
        return str(T, 8, 4) + "," + str(C / 10.0, 8, 5) + "," +
               str(Depth, Format == slfReson8125s ? 8 : 9, 3) + "," + str(S, 9, 4) + "," + str(SV, 9, 3) + kCrLf;
    case slfSimrad1:
        if (!present(Depth))
            return {};
        return "*0000" + FormatFixed(Depth, Context.DepthDecimals) + kCrLf;
    case slfMevoNmea: {
        const TDateTime now = Context.LocalTime != 0 ? Context.LocalTime : LocalNow();
        const std::string sentence = "$PMEVO," + FormatFixed(C, 5) + "," + FormatFixed(S, 4) + "," +
                                     FormatFixed(T, 4) + "," + FormatFixed(Depth, 3) + "," + FormatFixed(SV, 3) +
                                     "," + nmeaStamp(now);
        return sentence + "*" + NmeaChecksum(sentence) + kCrLf;
    }
    case slfMevoEcho: {
        const int64_t n = positiveInteger(Line);
        if (n <= 0)
            return Line + kCrLf;
        std::string text = "N" + ZeroPad(std::to_string(n), 5);
        if (present(S))
            text += " S" + zeroPadded(S, 6, 3);
        else if (present(C))
            text += " C" + zeroPadded(C, 6, 3);
        if (present(T)) {
            // Zero takes the "-" form; its digits carry no sign of their own.
            if (T > 0)
                text += " T+" + zeroPadded(T, 6, 3);
            else
                text += " T-" + zeroPadded(std::fabs(T), 6, 3);
        }
        if (present(Depth))
            text += " P" + zeroPadded(Depth, 7, 2);
        if (present(SV))
            text += " c" + zeroPadded(SV, 7, 2);
        return text + kCrLf;
    }
    case slfMiniSvs2:
        if (!present(SV))
            return kCrLf;
        return " " + zeroPadded(SV, 7, 3) + " m/sec" + kCrLf;
    case slfKongsbergS01: {
        // A line is a point of the profile: none without a depth. A missing
        // sound velocity or temperature leaves its field empty, as a missing
        // salinity does, never -999.00.
        if (!present(Depth))
            return {};
        const auto field = [](double v) { return present(v) ? FormatFixed(v, 2) : std::string(); };
        return FormatFixed(Depth, 2) + "," + field(SV) + "," + field(T) + "," + field(S) + "," + kCrLf;
    }
    case slfDigiquartz:
        // A pressure that was not measured is not sent.
        if (!present(Depth))
            return {};
        return "*" + ZeroPad(std::to_string(Context.DestID), 2) + ZeroPad(std::to_string(Context.SourceID), 2) +
               ZeroPad(FormatFixed(Depth * 1.450377, 4), 8) + kCrLf;
    case slfMiniSvs3:
        return miniSvs3(Depth, SV) + kCrLf;
    default:
        return {};
    }
}

} // namespace kvcomm
