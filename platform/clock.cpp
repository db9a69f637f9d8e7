#include "platform/clock.h"

#include <algorithm>
#include <thread>

namespace platform {
namespace {
RealWaiter g_real;
std::atomic<Waiter*> g_waiter{nullptr};
} // namespace

int64_t RealWaiter::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void RealWaiter::sleepMs(int ms)
{
    const int64_t end = nowMs() + std::max(ms, 0);
    do {
        pump();
        const int64_t left = end - nowMs();
        if (left <= 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(left, 10)));
    } while (nowMs() < end);
}

void RealWaiter::pump()
{
    if (pumpHook)
        pumpHook();
}

Waiter& waiter()
{
    Waiter* w = g_waiter.load();
    return w ? *w : g_real;
}
void setWaiter(Waiter* w) { g_waiter = w; }
RealWaiter& realWaiter() { return g_real; }

} // namespace platform
