#pragma once
// Whether the instrument is sending a dump of its stored data, and how its
// block handshake is set up. Fed with every character sent to the instrument
// and every line received from it.
#include <cstdint>
#include <string>

namespace kvdata {

// One record, its fields under the names the rest of the program uses.
struct TDumpTrackerState {
    bool DumpActive = false;             // the instrument is sending a dump
    bool DumpArmed = false;              // the dump menu line was just seen (newer protocol)
    bool HandshakeOn = false;            // the instrument announced block handshake
    bool NewerDumpProtocol = false;      // the announcement came from a newer instrument
    int32_t HandshakeBlockLines = 1;     // lines per handshake block
    int32_t HandshakeLineCount = 0;      // lines counted in the current block (the receive loop counts)
    bool IridiumLinkUp = false;          // the link runs over a satellite modem (set by the modem handling)
};
extern TDumpTrackerState DumpTracker;
inline bool& DumpActive = DumpTracker.DumpActive;
inline bool& DumpArmed = DumpTracker.DumpArmed;
inline bool& HandshakeOn = DumpTracker.HandshakeOn;
inline bool& NewerDumpProtocol = DumpTracker.NewerDumpProtocol;
inline int32_t& HandshakeBlockLines = DumpTracker.HandshakeBlockLines;
inline int32_t& HandshakeLineCount = DumpTracker.HandshakeLineCount;
inline bool& IridiumLinkUp = DumpTracker.IridiumLinkUp;

constexpr char DumpCommandChar = 'F';
extern const char* const DumpMenuText;  // "dump stored data to screen"
extern const char* const DumpEndText;   // "end of data"

void WatchDumpChar(char Ch);
void WatchDumpLine(const std::string& Line);

} // namespace kvdata
