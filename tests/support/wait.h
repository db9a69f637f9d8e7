#pragma once
// Waiting in a test for what another thread, process or the window system does
// later: for a condition, with one bound for every test, far above what the
// work takes under a sanitizer on a busy shared machine. The bound only ends a
// wait that has gone wrong, as a failure; it never decides a result.
#include <chrono>
#include <thread>

namespace kvtest {

// The longest a test waits for something that takes milliseconds on a quiet
// machine (QTest::qWaitFor(done, kvtest::kPatienceMs) in a window test).
inline constexpr int kPatienceMs = 30000;

// Calls `done` until it holds, `step` in between (a tick, a read; by default
// a millisecond's sleep); false when it still does not hold after `ms`.
template <class Done, class Step>
bool waitUntil(Done done, Step step, int ms = kPatienceMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        step();
    }
    return true;
}

template <class Done>
bool waitUntil(Done done, int ms = kPatienceMs)
{
    return waitUntil(done, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }, ms);
}

// Calls `step` until `done` holds, as long as the work goes on: `progress` is
// a count that grows with it (bytes read, characters taken), and the wait is
// given up, false, only once it has stood still for `ms`. For work whose
// length on a busy machine no bound can tell.
template <class Done, class Step, class Progress>
bool whileProgressing(Done done, Step step, Progress progress, int ms = kPatienceMs)
{
    auto seen = progress();
    auto last = std::chrono::steady_clock::now();
    while (!done()) {
        const auto now = std::chrono::steady_clock::now();
        if (progress() != seen) {
            seen = progress();
            last = now;
        } else if (now - last >= std::chrono::milliseconds(ms)) {
            return false;
        }
        step();
    }
    return true;
}

} // namespace kvtest
