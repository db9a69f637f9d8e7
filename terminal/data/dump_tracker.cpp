#include "terminal/data/dump_tracker.h"

#include <charconv>

namespace kvdata {

TDumpTrackerState DumpTracker;

const char* const DumpMenuText = "dump stored data to screen";
const char* const DumpEndText = "end of data";

namespace {

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

std::string trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

bool startsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

} // namespace

void WatchDumpChar(char Ch)
{
    if (NewerDumpProtocol) {
        if (DumpArmed && Ch == DumpCommandChar)
            DumpActive = true;
        else if (Ch == '$' || Ch == 'G')
            DumpActive = false;
        DumpArmed = false;
    } else if (HandshakeOn && IridiumLinkUp) {
        if (Ch == '*')
            DumpActive = true;
        else if (Ch == '$' || Ch == 'E')
            DumpActive = false;
    } else {
        DumpActive = false;
    }
}

void WatchDumpLine(const std::string& Line)
{
    const std::string L = lower(Line);
    if (DumpActive) {
        if (startsWith(L, DumpEndText) || startsWith(L, DumpMenuText))
            DumpActive = false;
        return;
    }
    if (startsWith(L, DumpMenuText)) {
        DumpArmed = true;
        return;
    }
    size_t p = L.find("handshake:");
    if (p != std::string::npos) {
        NewerDumpProtocol = startsWith(L, "mevo ");
        HandshakeOn = trim(Line.substr(p + 10)) == "*";
        HandshakeBlockLines = 1;
        HandshakeLineCount = 0;
        return;
    }
    if (HandshakeOn) {
        p = L.find("number of lines:");
        if (p != std::string::npos) {
            const std::string n = trim(Line.substr(p + 16));
            const char* first = n.data() + (!n.empty() && n[0] == '+' ? 1 : 0);
            const char* last = n.data() + n.size();
            int32_t v = 0;
            auto [ptr, ec] = std::from_chars(first, last, v);
            HandshakeBlockLines = (first != last && ec == std::errc() && ptr == last) ? v : 1;
            HandshakeLineCount = 0;
        }
        if (L.find("----") != std::string::npos)
            HandshakeLineCount = 0;
    }
}

} // namespace kvdata
