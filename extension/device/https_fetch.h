#pragma once
// One HTTPS GET from the maker's update server, shared by the software update
// and the logger firmware channel: HTTPS only, peer and host verified (the
// system's authorities plus the CaBundle setting), no redirects followed, no
// cookies, no cache, a cap on the body and limits on every wait. Each caller
// checks its own link rule first and brings its own agent, limits and texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vytupdate {

struct FetchRules {
    const char* agent;       // User-Agent
    long timeoutMs;          // connect; a send or receive that stalls this long fails
    long chunkBytes;         // receive buffer
    int64_t bodyLimitMs;     // the whole body, counted from its first byte
    bool redirectIsFailure;  // a redirect fails as a failed connection (else as its status)
    // The user's texts.
    std::string (*statusText)(long status);  // a status other than 200 (0: none could be read)
    const char* interrupted;
    const char* tooLarge;
    const char* tooLong;
};

// The failed-connection text both callers share.
inline constexpr char kConnectFailed[] = "Could not connect to the update server. Try again later.";

// The body of `link` (at most `cap` bytes; exactly cap is fine); throws
// std::runtime_error with the rules' texts.
std::string fetchHttps(std::string_view link, std::size_t cap, const FetchRules& rules);

} // namespace vytupdate
