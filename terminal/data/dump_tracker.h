#pragma once
// Whether the instrument is sending a dump of its stored data, and how its
// block handshake is set up. Fed with every character sent to the instrument
// and every line received from it.
#include <cstdint>
#include <string>

extern bool DumpActive;             // the instrument is sending a dump
extern bool DumpArmed;              // the dump menu line was just seen (newer protocol)
extern bool HandshakeOn;            // the instrument announced block handshake
extern bool NewerDumpProtocol;      // the announcement came from a newer instrument
extern int32_t HandshakeBlockLines; // lines per handshake block
extern int32_t HandshakeLineCount;  // lines counted in the current block (the receive loop counts)
extern bool IridiumLinkUp;          // the link runs over a satellite modem (set by the modem handling)

constexpr char DumpCommandChar = 'F';
extern const char* const DumpMenuText;  // "dump stored data to screen"
extern const char* const DumpEndText;   // "end of data"

void WatchDumpChar(char Ch);
void WatchDumpLine(const std::string& Line);
