// After the first activation: the instrument page 100 ms later, the wake
// hint 3 s after that when the instrument stayed silent.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "terminal/ui/core/startup_behaviour.h"

using namespace kvui;

namespace {

// Timers that fire only when the test says so.
class ManualTimers : public OneShotTimers {
public:
    bool start(int ms, std::function<void()> fired) override
    {
        if (failNext) {
            failNext = false;
            return false;
        }
        pending.push_back({ms, std::move(fired)});
        return true;
    }
    // Fires the oldest pending timer; returns its interval.
    int fire()
    {
        auto t = std::move(pending.front());
        pending.erase(pending.begin());
        t.second();
        return t.first;
    }
    std::vector<std::pair<int, std::function<void()>>> pending;
    bool failNext = false;
};

struct Fixture {
    int window = 0;  // stands for the main window
    const void* main = &window;
    int port = 1;
    int pageOpened = 0;
    int hints = 0;
    ManualTimers timers;
    StartupBehaviour startup{StartupBehaviour::Host{[this] { return main; }, [this] { ++pageOpened; },
                                                    [this] { return port; }, [this] { ++hints; }},
                             &timers};
};

TEST(StartupBehaviour, OpensTheInstrumentPageThenHintsWhenSilent)
{
    Fixture f;
    f.startup.activated(f.main, true);  // still the first activation: nothing armed
    EXPECT_TRUE(f.timers.pending.empty());
    f.startup.activated(f.main, false);
    ASSERT_EQ(f.timers.pending.size(), 1u);
    EXPECT_EQ(f.timers.fire(), 100);
    EXPECT_EQ(f.pageOpened, 1);
    ASSERT_EQ(f.timers.pending.size(), 1u);
    EXPECT_EQ(f.timers.fire(), 3000);
    EXPECT_EQ(f.hints, 1);
    // A later activation arms nothing again.
    f.startup.activated(f.main, false);
    EXPECT_TRUE(f.timers.pending.empty());
    EXPECT_EQ(f.pageOpened, 1);
}

TEST(StartupBehaviour, NoHintWhen)
{
    struct Case {
        const char* what;
        std::function<void(Fixture&)> meanwhile;
    } cases[] = {
        {"the instrument answered", [](Fixture& f) { f.startup.noteReceived(); }},
        {"the port was switched", [](Fixture& f) { f.port = 3; }},
        {"the hint is switched off", [](Fixture& f) { f.startup.showStartupText = false; }},
        {"another window is main", [](Fixture& f) { f.main = nullptr; }},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.startup.activated(f.main, false);
        f.timers.fire();
        EXPECT_EQ(f.pageOpened, 1) << c.what;
        c.meanwhile(f);
        f.timers.fire();
        EXPECT_EQ(f.hints, 0) << c.what;
        EXPECT_EQ(f.startup.wakeHintState(), 2) << c.what;
    }
}

TEST(StartupBehaviour, ATimerThatCannotBeMadeIsTriedAtTheNextActivation)
{
    Fixture f;
    f.timers.failNext = true;
    f.startup.activated(f.main, false);
    EXPECT_EQ(f.startup.autoOpenState(), 0);
    f.startup.activated(f.main, false);
    EXPECT_EQ(f.startup.autoOpenState(), 1);
    f.timers.failNext = true;  // the hint's timer: the hint is given up
    f.timers.fire();
    EXPECT_EQ(f.pageOpened, 1);
    EXPECT_EQ(f.startup.wakeHintState(), 2);
    EXPECT_TRUE(f.timers.pending.empty());
}

} // namespace
