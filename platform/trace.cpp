#include "platform/trace.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/date_stamp.h"

namespace platform {
namespace {

std::mutex g_mutex;
std::map<int, TraceSink> g_sinks;
int g_next = 1;
int g_stderr = -1;  // -1: decided by KV_TRACE on first use

} // namespace

std::string tracePrefix(std::chrono::system_clock::time_point t)
{
    return formatStamp(localFields(t), "yyyy.mm.dd-hh:nn:ss.zzz: ");
}

std::string tracePrefix() { return tracePrefix(std::chrono::system_clock::now()); }

void trace(const std::string& text) { traceRaw(tracePrefix() + text); }

void traceRaw(const std::string& line)
{
    std::map<int, TraceSink> sinks;
    bool toStderr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_stderr < 0) {
            const char* v = std::getenv("KV_TRACE");
            g_stderr = (v && *v && *v != '0') ? 1 : 0;
        }
        toStderr = g_stderr == 1;
        sinks = g_sinks;
    }
    if (toStderr)
        std::fprintf(stderr, "%s\n", line.c_str());
    for (auto& [id, sink] : sinks)
        sink(line);
}

int addTraceSink(TraceSink sink)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const int id = g_next++;
    g_sinks.emplace(id, std::move(sink));
    return id;
}

void removeTraceSink(int handle)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sinks.erase(handle);
}

void setTraceToStderr(bool on)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_stderr = on ? 1 : 0;
}

} // namespace platform
