/*
 * Defines the shared receive-path state; pacing starts at 500 characters between XOFFs and 1000 ms
 * of silence before XON.
 */
#include "terminal/ui/core/receive_state.h"

bool PrintEcho = false;
bool SonarLiveOn = false;
bool XoffSent = false;
int64_t XonDueTime = 0;
int32_t PacingCount = 0;
int32_t IriHsBufMax = 500;
int32_t IriHsDelay = 1000;
int64_t LastLineTime = 0;
int32_t MaxInputCount = 0;
bool AutoDownloadDebug = false;
