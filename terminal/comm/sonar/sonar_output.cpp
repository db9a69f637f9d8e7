/*
 * Turns measurements into the selected sonar line format and, for live output, writes them to the
 * auxiliary link. A Kongsberg S01 line is wrapped in a whole $SDS01 sentence with a UTC stamp, the
 * position from the Position callback and the sensor set of the data line. SonarFromTerminalLine
 * parses a tagged terminal line into the Term fields, which keep their values from line to line
 * until ClearTerminalValues sets them to -999. It then computes what is missing and passes the
 * line to SendSonarLine.
 */
#include "terminal/comm/sonar/sonar_output.h"

#include <charconv>

#include "terminal/comm/data_line.h"
#include "terminal/data/helpers.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sensor_mask.h"

using namespace kvdata;

namespace kvcomm {

namespace {

bool present(double v) { return !IsMissing(v); }

bool numberChar(char c) { return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'); }

// A number as the instrument writes it ("." decimal point, optional sign);
// false when the text is not one whole number.
bool readNumber(const std::string& text, double& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    // fixed rejects exponents, and the leading '+' is skipped because from_chars takes only '-';
    // "+" alone or an empty text gives false.
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
    return ec == std::errc() && ptr == last && first != last;
}

} // namespace

void TSonarOutput::ClearTerminalValues()
{
    TermS = TermC = TermT = TermP = TermSV = -999;
}

TSonarLineContext TSonarOutput::context() const
{
    // Without a Context callback the defaults apply; the depth decimals are overwritten in either
    // case.
    TSonarLineContext c = Context ? Context() : TSonarLineContext{};
    // The decimals of the vertical column as the set being read shows it
    // (they follow its probe model).
    c.DepthDecimals = VertParam.Decimals;
    return c;
}

std::string TSonarOutput::S01Sentence(const std::string& Line, const std::string& Body) const
{
    const TSonarLineContext c = context();
    std::string sentence = "$SDS01,00000,0001," + FormatStamp(c.UtcTime != 0 ? c.UtcTime : UtcNow(), "hhnnss,dd,mm,yyyy,") + Body;
    TSonarPosition pos;
    if (Position && Position(pos)) {
        // A missing coordinate (-999) gives empty fields, and a failed or absent Position call
        // leaves both positions empty.
        sentence += pos.Latitude > -91 ? S01LatitudeText(pos.Latitude) : std::string(",,");
        sentence += pos.Longitude > -181 ? S01LongitudeText(pos.Longitude) : std::string(",,");
    } else {
        sentence += ",,,,";
    }
    sentence += Line.empty() ? std::string(",,MEVO") : ",,MEVO-" + SensorMaskToText(SensorTextToMaskP(Line), 0, false);
    return sentence + "*" + NmeaChecksum(sentence) + "\\\r\n";
}

void TSonarOutput::SonarOutput(const std::string& Line, bool Live, double S, double C, double T, double Depth,
                               double SV, std::string& Text)
{
    Text.clear();
    // While the instrument's input holds more than SonarMaxWaitingBytes, a live line is dropped
    // and Text is left empty.
    if (Live && InstComm && InstComm->InputCount() > SonarMaxWaitingBytes)
        return;
    Text = kvcomm::FormatSonarLine(SonarFormat, Line, S, C, T, Depth, SV, context());
    // Non-live calls only return Text; nothing is written.
    if (!Live || Text.empty() || !AuxComm)
        return;
    AuxComm->WriteText(SonarFormat == slfKongsbergS01 ? S01Sentence(Line, Text) : Text);
}

void TSonarOutput::SonarFromTerminalLine(const std::string& Line)
{
    std::string line = Line;
    TrimLeadingJunk(line, "NP");

    bool ok = true, sSeen = false, svSeen = false;
    std::size_t i = line.find_first_not_of(' ');
    // Each pass reads one tag character, skips to the number and takes at most 10 number
    // characters; e.g. "S35.123 T+12.345 P0010.50" sets TermS 35.123, TermT 12.345 and TermP 10.5.
    // A tag at the last character is not read.
    while (i != std::string::npos && i + 1 < line.size()) {
        const char tag = line[i++];
        while (i < line.size() && !numberChar(line[i]))
            ++i;
        std::string number;
        while (i < line.size() && numberChar(line[i]) && number.size() < 10)
            number += line[i++];
        double v = 0;
        // A number "023", or one that does not parse, counts as 0; for P or c the line is not
        // sent, though the values already read stay stored.
        if (number == "023" || !readNumber(number, v)) {
            v = 0;
            if (tag == 'P' || tag == 'c')
                ok = false;
        }
        switch (tag) {
        case 'C': TermC = v; break;
        case 'P': TermP = v; break;
        case 'S': TermS = v; sSeen = true; break;
        case 'T': TermT = v; break;
        case 'c': TermSV = v; svSeen = true; break;
        default: break;
        }
        while (i < line.size() && line[i] == ' ')
            ++i;
    }
    if (!ok)
        return;
    // Salinity and sound velocity are computed only when the line did not carry them, from the
    // latest T, C and P, which may come from earlier lines.
    if (!sSeen && present(TermT) && present(TermC) && present(TermP))
        TermS = Salinity(TermP, TermC, TermT);
    if (!svSeen && present(TermT) && present(TermS) && present(TermP))
        TermSV = SoundVelocity(TermP, TermT, TermS);
    const double depth = Depth(TermP, TermT, TermS);
    std::string text;
    SendSonarLine(line, text, TermS, TermC, TermT, depth, TermSV);
}

} // namespace kvcomm
