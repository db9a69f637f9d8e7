#pragma once
// Time for timed dialogues. Every dialogue with an instrument, modem or server
// reads the time and waits through one Waiter, so tests can run long waits
// without real delay (FakeWaiter) and the terminal program can keep its event
// loop turning while it waits (a Waiter whose pump processes UI events).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace platform {

class Waiter {
public:
    virtual ~Waiter() = default;
    // Milliseconds on a steady clock.
    virtual int64_t nowMs() = 0;
    // Sleeps about `ms` milliseconds, keeping events flowing when a pump is set.
    virtual void sleepMs(int ms) = 0;
    // Lets pending events run without sleeping.
    virtual void pump() {}
};

// The real clock; sleeps in slices of at most 10 ms, calling the pump between.
class RealWaiter : public Waiter {
public:
    int64_t nowMs() override;
    void sleepMs(int ms) override;
    void pump() override;
    std::function<void()> pumpHook;  // e.g. QCoreApplication::processEvents
};

// A clock that only moves when asked to: sleepMs advances it at once and runs
// the `onSleep` hook (a test's simulated peer can answer there). Its time may
// be read from any thread; the hook is the test's to make safe.
class FakeWaiter : public Waiter {
public:
    int64_t nowMs() override { return now_.load(); }
    void sleepMs(int ms) override
    {
        const int64_t now = now_ += ms;
        if (onSleep)
            onSleep(now);
    }
    void pump() override
    {
        if (onSleep)
            onSleep(now_.load());
    }
    void advance(int64_t ms) { now_ += ms; }
    std::function<void(int64_t now)> onSleep;

private:
    std::atomic<int64_t> now_{1'000'000};
};

// The process-wide waiter (a RealWaiter unless replaced). Replace it only
// while no other thread waits on it.
Waiter& waiter();
void setWaiter(Waiter* w);  // nullptr restores the real one
RealWaiter& realWaiter();

} // namespace platform
