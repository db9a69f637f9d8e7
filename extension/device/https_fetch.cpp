/*
 * Performs one bounded HTTPS GET with libcurl and returns the body, or throws std::runtime_error
 * carrying the caller's texts. fetchHttps sets up a single easy handle and hands one Transfer
 * record to both callbacks. onBody checks the status on the first body chunk, starts the body
 * clock and enforces the byte cap. onProgress aborts when the body clock runs out or a stop is
 * requested. After curl_easy_perform returns, the flags the callbacks set are read in a fixed
 * order to pick exactly one failure text.
 */
#include "extension/device/https_fetch.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "extension/device/update_manifest.h"
#include "extension/device/update_threads.h"

namespace vytupdate {

namespace {

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct Transfer {
    CURL* curl = nullptr;
    std::string body;
    std::size_t cap = 0;
    int64_t bodyLimitMs = 0;
    // Stays -1 until the first accepted body chunk arrives, then holds the steady-clock
    // millisecond from which bodyLimitMs is counted.
    int64_t firstRead = -1;
    long status = 0;
    bool badStatus = false;
    bool tooLarge = false;
    bool tooLong = false;

    // Latches tooLong once the body has run past bodyLimitMs since its first byte; before any body
    // byte it is always false. Example: firstRead 1000, limit 5000, now 6001 gives true, and it
    // stays true afterwards.
    bool overTime()
    {
        if (firstRead >= 0 && steadyMs() - firstRead > bodyLimitMs)
            tooLong = true;
        return tooLong;
    }
};

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->firstRead < 0) {
        // The status line is in by now: anything but 200 ends the transfer
        // before a byte of its body is kept.
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->status);
        if (t->status != 200) {
            t->badStatus = true;
            // Returning less than n makes libcurl end the transfer with a write error; badStatus
            // tells fetchHttps why it ended.
            return 0;
        }
        t->firstRead = steadyMs();
    }
    // The time check comes before appending, so a chunk that arrives after the limit is never
    // kept.
    if (t->overTime())
        return 0;
    // Written as remaining room rather than body.size() + n > cap so the sum cannot overflow; body
    // never exceeds cap, so the subtraction cannot wrap. Example: with cap 10 and 8 bytes kept, n
    // 2 fits exactly, while n 3 sets tooLarge.
    if (n > t->cap - t->body.size()) {
        t->tooLarge = true;
        return 0;
    }
    t->body.append(data, n);
    return n;
}

// A nonzero return aborts with CURLE_ABORTED_BY_CALLBACK. Because this runs even while no data
// flows, it also catches a body that stalls between chunks past its limit, which onBody alone
// would not see.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // The program's close breaks the transfer off.
    return static_cast<Transfer*>(user)->overTime() || updateStopRequested() ? 1 : 0;
}

void curlOnce()
{
    static std::once_flag once;
    // call_once runs the process-wide libcurl initialisation a single time, even when fetches
    // start on several threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

std::string fetchHttps(std::string_view link, std::size_t cap, const FetchRules& rules)
{
    curlOnce();
    // The handle and the header list are released by their unique_ptrs on every throw path below.
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        fail(kConnectFailed);
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(
        curl_slist_append(nullptr, "Cache-Control: no-cache"), curl_slist_free_all);

    Transfer t;
    t.curl = curl.get();
    t.cap = cap;
    t.bodyLimitMs = rules.bodyLimitMs;
    // Copied because CURLOPT_URL needs a NUL-terminated string and a string_view does not
    // guarantee one.
    const std::string target(link);
    const std::string bundle = caBundle();
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, target.c_str());
    // Only https is allowed, and redirects are not followed, so a 3xx answer reaches the status
    // check after perform instead of being chased.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!bundle.empty())
        curl_easy_setopt(h, CURLOPT_CAINFO, bundle.c_str());
    curl_easy_setopt(h, CURLOPT_USERAGENT, rules.agent);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    // Every call opens a new connection and does not leave it for reuse.
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, rules.chunkBytes);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, rules.timeoutMs);
    // A stalled send or receive ends after the same time; the whole exchange
    // cannot outlast connect + request + the body limit.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, rules.timeoutMs / 1000);
    // Example: timeoutMs 10000 and bodyLimitMs 60000 give an overall limit of 80000 ms.
    // LOW_SPEED_TIME above is in whole seconds, so 10000 ms becomes 10 s.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(2 * rules.timeoutMs + rules.bodyLimitMs));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    // Progress must be switched on, or libcurl never calls onProgress.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    const CURLcode rc = curl_easy_perform(h);
    // When onBody never ran, for example for a 3xx or an error without a body, the status is read
    // here so it is still checked.
    if (!t.badStatus)
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &t.status);
    // The status is tested first because a bad status also ends the transfer with a write error,
    // which would otherwise be reported as an interruption.
    if (t.badStatus || (rc == CURLE_OK && t.status != 200)) {
        if (rules.redirectIsFailure && t.status >= 300 && t.status < 400)
            fail(kConnectFailed);
        fail(rules.statusText(t.status));
    }
    if (t.tooLarge)
        fail(rules.tooLarge);
    // tooLong is excluded so that a body timeout at the same moment as a stop is reported as too
    // long.
    if (rc == CURLE_ABORTED_BY_CALLBACK && !t.tooLong && updateStopRequested())
        fail("The download was stopped because the program closes.");
    // An overall time-out counts as too long only once the body has started and its own clock has
    // passed; otherwise it falls through to the generic texts.
    if (t.tooLong || (rc == CURLE_OPERATION_TIMEDOUT && t.firstRead >= 0 && t.overTime()))
        fail(rules.tooLong);
    // A status of 0 means no response header was ever read, so the failure is reported as a failed
    // connection; otherwise the transfer broke off mid-way.
    if (rc != CURLE_OK)
        fail(t.status == 0 ? kConnectFailed : rules.interrupted);
    return std::move(t.body);
}

} // namespace vytupdate
