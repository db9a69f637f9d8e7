// Fuzz target of the NMEA GPS input: sentences that arrive from a GPS
// receiver on the auxiliary link or in UDP datagrams. Input: a byte choosing
// the GPS header (GPGGA, GPRMC, PGGLL, GPGLL), then the received text.
// Properties: every received line is one the assembly took from the character
// before a header up to a line end, CR or LF (empty when that character is
// one); the kept
// rest never outgrows the header's length when no header is in it; the
// sentences taken are the same whether the text came in one read, in two or
// a character at a time; a position shown has degrees and minutes in range
// (minutes below 60, rounding carried into the degrees) and a hemisphere
// letter, and its latitude and longitude texts read back as numbers.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "terminal/comm/gps/gps_sentence.h"

using namespace kvcomm;

namespace {

double number(const std::string& t)
{
    double v = -1;
    const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    kvfuzz::check(ec == std::errc() && ptr == t.data() + t.size(), "a shown position reads as numbers");
    return v;
}

void checkShown(const std::string& line, const std::string& header)
{
    const auto p = ParseGpsSentence(line, header);
    if (!p)
        return;
    kvfuzz::check(GpsSentenceMatches(line, header), "only the chosen sentence is shown");
    kvfuzz::check((p->LatNS == "N" || p->LatNS == "S") && (p->LonEW == "E" || p->LonEW == "W"),
                  "a shown hemisphere is N, S, E or W");
    const double latDeg = number(p->LatDeg), latMin = number(p->LatMin);
    const double lonDeg = number(p->LonDeg), lonMin = number(p->LonMin);
    kvfuzz::check(latMin >= 0 && latMin < 60 && lonMin >= 0 && lonMin < 60, "minutes below 60");
    kvfuzz::check(latDeg >= 0 && latDeg + latMin / 60 <= 90 && lonDeg >= 0 && lonDeg + lonMin / 60 <= 180,
                  "a shown position is on the globe");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const headers[] = {"GPGGA", "GPRMC", "PGGLL", "GPGLL"};
    kvfuzz::Input in(data, size);
    const std::string header = headers[in.byte() % 4];
    const std::string text = in.rest();

    // The whole text as one line (a datagram line, or the panel's test).
    checkShown(text, header);

    // The text read from the auxiliary link in one piece, in two pieces and
    // (when short) a character at a time.
    std::string whole = text;
    const std::vector<std::string> inOne = TakeGpsSentences(whole, header);
    std::vector<std::string> inTwo;
    std::string buffer;
    const std::size_t half = text.size() / 2;
    for (const std::string& piece : {text.substr(0, half), text.substr(half)}) {
        buffer += piece;
        for (const std::string& s : TakeGpsSentences(buffer, header)) {
            inTwo.push_back(s);
            // A CR or LF right before the header ends an empty sentence.
            kvfuzz::check(s.find_first_of("\r\n") == std::string::npos &&
                              (s.empty() || (s.size() > header.size() && s.compare(1, header.size(), header) == 0)),
                          "a sentence is the text from the character before the header up to a line end");
            checkShown(s, header);
        }
        if (buffer.find(header) == std::string::npos)
            kvfuzz::check(buffer.size() <= header.size() + 1, "without a header only a header's length is kept");
    }
    kvfuzz::check(inTwo == inOne, "two reads give the sentences of one");
    if (text.size() <= 1024) {
        std::vector<std::string> bytewise;
        buffer.clear();
        for (char c : text) {
            buffer += c;
            for (std::string& s : TakeGpsSentences(buffer, header))
                bytewise.push_back(std::move(s));
        }
        kvfuzz::check(bytewise == inOne, "a character at a time gives the sentences of one read");
    }
    return 0;
}
