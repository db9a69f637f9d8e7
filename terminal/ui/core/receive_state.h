#pragma once
// Program-wide state of the receive path that several parts of the main
// window share (the dump tracker keeps DumpActive, HandshakeOn and
// IridiumLinkUp beside its own state).
#include <cstdint>

// The XON and XOFF characters of the satellite-modem pacing: XonChar and
// XoffChar (qr_obj_comm.h).
#include "terminal/comm/qr_obj_comm.h"

extern bool PrintEcho;        // received text is echoed to the printer
extern bool SonarLiveOn;      // received data lines feed the live sonar output
extern bool XoffSent;         // the receive loop paused the instrument with XOFF
extern int64_t XonDueTime;    // when XON is due (ms on the program's clock)
extern int32_t PacingCount;   // characters received since the last XOFF
extern int32_t IriHsBufMax;   // characters between two XOFFs (Modem/IriHsBufMax)
extern int32_t IriHsDelay;    // ms of silence before XON (Modem/IriHsDelay)
extern int64_t LastLineTime;  // the last line end received (ms on the program's clock)
extern int32_t MaxInputCount; // the largest input backlog seen at a tick
extern bool AutoDownloadDebug;
