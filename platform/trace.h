#pragma once
// Trace lines: "yyyy.mm.dd-hh:nn:ss.zzz: " followed by the text. They go to
// standard error when KV_TRACE is set (or tracing is switched on) and to every
// registered sink (the debug window mirrors them while it is shown).
#include <chrono>
#include <functional>
#include <string>

namespace platform {

using TraceSink = std::function<void(const std::string& line)>;

// The prefix for a given local time, with the ": " separator.
std::string tracePrefix(std::chrono::system_clock::time_point t);
std::string tracePrefix();

// Writes prefix + text.
void trace(const std::string& text);

// Writes the text as it is (for callers that build their own prefix).
void traceRaw(const std::string& line);

int addTraceSink(TraceSink sink);  // returns a handle for removeTraceSink
void removeTraceSink(int handle);
void setTraceToStderr(bool on);

} // namespace platform
