// A stand-in for the extension library, built by the tests under the real
// library's file name: it writes every call it gets into a log, answers each
// event code with a chosen value, and can consume one chosen received byte.
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_mutex;
std::string g_log;
std::map<int32_t, int32_t> g_answers;
int g_consume = -1;
int32_t g_importAnswer = 1;
const void* g_host = nullptr;
std::thread::id g_lastThread;

void log(const std::string& line)
{
    std::lock_guard lock(g_mutex);
    g_log += line;
    g_log += '\n';
    g_lastThread = std::this_thread::get_id();
}

} // namespace

STUB_EXPORT void VytAttachHost(const void* host)
{
    g_host = host;
    log("attach");
}

STUB_EXPORT int32_t VytNative(int32_t code, intptr_t a, intptr_t b, intptr_t c)
{
    char line[160];
    if (code == 1)
        std::snprintf(line, sizeof line, "%d %lld %s %lld", code, static_cast<long long>(a),
                      b ? reinterpret_cast<const char*>(b) : "(null)", static_cast<long long>(c));
    else
        std::snprintf(line, sizeof line, "%d %lld %lld %lld", code, static_cast<long long>(a),
                      static_cast<long long>(b), static_cast<long long>(c));
    log(line);
    std::lock_guard lock(g_mutex);
    if (code == 32 && a == g_consume)
        return 1;
    auto it = g_answers.find(code);
    return it == g_answers.end() ? 0 : it->second;
}

STUB_EXPORT int32_t VytImport(intptr_t owner, const char* fileName)
{
    log("import " + std::to_string(owner) + " " + (fileName ? fileName : "(null)"));
    return g_importAnswer;
}

STUB_EXPORT int32_t VytMerge(intptr_t owner)
{
    log("merge " + std::to_string(owner));
    return 1;
}

// ---- control of the stand-in

STUB_EXPORT void StubReset()
{
    std::lock_guard lock(g_mutex);
    g_log.clear();
    g_answers.clear();
    g_consume = -1;
    g_importAnswer = 1;
}

STUB_EXPORT void StubSetAnswer(int32_t code, int32_t answer)
{
    std::lock_guard lock(g_mutex);
    g_answers[code] = answer;
}

STUB_EXPORT void StubSetImportAnswer(int32_t answer)
{
    std::lock_guard lock(g_mutex);
    g_importAnswer = answer;
}

// Event 32 answers 1 for this byte (-1: none).
STUB_EXPORT void StubConsume(int byte)
{
    std::lock_guard lock(g_mutex);
    g_consume = byte;
}

// The log, one call a line; the buffer holds a copy until the next call.
STUB_EXPORT const char* StubLog()
{
    static std::string copy;
    std::lock_guard lock(g_mutex);
    copy = g_log;
    return copy.c_str();
}

STUB_EXPORT const void* StubHost() { return g_host; }

STUB_EXPORT int StubLastCallOnThread(const std::thread::id* id)
{
    std::lock_guard lock(g_mutex);
    return id && *id == g_lastThread;
}
