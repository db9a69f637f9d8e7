#pragma once
// The data layer's door to the extension library. Operations the library may
// take over raise an extension event here before they change anything; a
// nonzero answer means the library has dealt with the operation. Until the
// program connects the library (a function of the same shape that binds it
// on first use), every event is answered 0.
#include <cstdint>

namespace kvdata {

using ExtensionEventFn = int32_t (*)(int32_t code, intptr_t a, intptr_t b, intptr_t c);

// The connected function; nullptr answers every event with 0.
extern ExtensionEventFn ExtensionEventHook;

// Raises an event through the hook; 0 when nothing is connected.
int32_t RaiseExtensionEvent(int32_t code, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0);

// Event raised at the start of every measurement-set read, before anything is
// read; a nonzero answer leaves the store unchanged.
constexpr int32_t ExtEventOpenMeasFile = 2;

// Event raised when the open set ends without another set being read from its
// files (CloseMeasFile): the library lets go of what it showed of that set.
// Also the event of File > Close file; raised from here, its answer is ignored.
constexpr int32_t ExtEventMeasFileClosed = 11;

} // namespace kvdata
