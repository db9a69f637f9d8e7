/*
 * Follows the instrument's dump state from the traffic: WatchDumpChar sees each character sent and
 * WatchDumpLine each line received, and both read and write the shared DumpTracker fields. Under
 * the newer protocol, a menu line arms the tracker so that the next sent DumpCommandChar starts
 * the dump. A "handshake:" line picks the protocol and whether handshake is on, and "number of
 * lines:" sets the block size.
 */
#include "terminal/data/dump_tracker.h"

#include <charconv>

#include "platform/text.h"

namespace kvdata {

TDumpTrackerState DumpTracker;

const char* const DumpMenuText = "dump stored data to screen";
const char* const DumpEndText = "end of data";

namespace {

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
        // Any character clears DumpArmed, so the command counts only as the very next character
        // after the menu line.
        DumpArmed = false;
    } else if (HandshakeOn && IridiumLinkUp) {
        if (Ch == '*')
            DumpActive = true;
        else if (Ch == '$' || Ch == 'E')
            DumpActive = false;
    } else {
        // When neither protocol is set up, no dump is tracked.
        DumpActive = false;
    }
}

void WatchDumpLine(const std::string& Line)
{
    const std::string L = platform::lowerAscii(Line);
    // During a dump only its end text or a new menu line matters, and data lines are not searched
    // for handshake text.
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
        // The length of "handshake:" is 10, so the rest of the line after it must trim to exactly
        // "*".
        HandshakeOn = platform::trimControls(Line.substr(p + 10)) == "*";
        HandshakeBlockLines = 1;
        HandshakeLineCount = 0;
        return;
    }
    if (HandshakeOn) {
        p = L.find("number of lines:");
        if (p != std::string::npos) {
            const std::string n = platform::trimControls(Line.substr(p + 16));
            // std::from_chars does not accept a leading '+', so it is skipped here.
            const char* first = n.data() + (!n.empty() && n[0] == '+' ? 1 : 0);
            const char* last = n.data() + n.size();
            int32_t v = 0;
            auto [ptr, ec] = std::from_chars(first, last, v);
            // Anything but a whole number, such as "12a" or an empty field, gives blocks of 1
            // line.
            HandshakeBlockLines = (first != last && ec == std::errc() && ptr == last) ? v : 1;
            HandshakeLineCount = 0;
        }
        if (L.find("----") != std::string::npos)
            HandshakeLineCount = 0;
    }
}

} // namespace kvdata
