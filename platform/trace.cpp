#include "platform/trace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>

namespace platform {
namespace {

std::mutex g_mutex;
std::map<int, TraceSink> g_sinks;
int g_next = 1;
int g_stderr = -1;  // -1: decided by KV_TRACE on first use

} // namespace

std::string tracePrefix(std::chrono::system_clock::time_point t)
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000;
    const std::time_t tt = system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d.%02d.%02d-%02d:%02d:%02d.%03d: ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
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
