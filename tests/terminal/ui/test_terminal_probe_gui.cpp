// The terminal against the simulated probe on a pseudo-terminal mapped as
// COM1: the instrument page opens after start-up, the wake hint comes when
// the probe stays silent, typed keys reach the probe and its menu shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>

#include "platform/settings.h"
#include "sim/simulator.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/main_window.h"

using namespace kvcomm;

using namespace kvui;

namespace {

class ManualTimers : public OneShotTimers {
public:
    bool start(int ms, std::function<void()> fired) override
    {
        pending.push_back({ms, std::move(fired)});
        return true;
    }
    int fire()
    {
        auto t = std::move(pending.front());
        pending.erase(pending.begin());
        t.second();
        return t.first;
    }
    std::vector<std::pair<int, std::function<void()>>> pending;
};

class TerminalWithProbe : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::remove(platform::settingsFilePath(platform::Hive::CurrentUser));
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder(noLibrary.str());
        sim.start("kv500", {kvsim::Transport::Pty, "9600 7E1", {}});
        sim.mapTo(1);
        form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});
        form->resize(900, 640);
        form->show();
    }
    void TearDown() override { form.reset(); }

    // The terminal's text, waiting (real time, with the receive timer
    // running) until it holds `text`.
    bool terminalShows(const std::string& text, int timeoutMs = 5000)
    {
        auto has = [&] {
            for (const auto& l : form->core.Terminal.lines())
                if (l.find(text) != std::string::npos)
                    return true;
            return false;
        };
        return QTest::qWaitFor(has, timeoutMs);
    }

    kvtest::TempDir noLibrary;
    kvsim::Simulator sim;
    ManualTimers timers;
    std::unique_ptr<TForm1> form;
};

TEST_F(TerminalWithProbe, StartUpOpensTheInstrumentPageAndHintsWhenSilent)
{
    form->FormActivate();
    ASSERT_EQ(timers.pending.size(), 1u);
    EXPECT_EQ(timers.fire(), 100);
    EXPECT_EQ(form->Page(), 2);
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_TRUE(form->core.InstComm.IsOpen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Shape1->colour() == kLinkOpen; }, kvtest::kPatienceMs));
    // A second activation arms nothing more.
    form->FormActivate();
    ASSERT_EQ(timers.pending.size(), 1u);
    EXPECT_EQ(timers.fire(), 3000);  // the probe is asleep and silent
    EXPECT_TRUE(terminalShows(kWakeHintText, 0));
}

TEST_F(TerminalWithProbe, TypedKeysWakeTheProbeAndItsMenuShows)
{
    form->FormActivate();
    timers.fire();
    ASSERT_EQ(form->Page(), 2);
    // Keys typed into the terminal go to the probe, upper-cased; the
    // terminal shows only what the probe sends back.
    QTest::keyClick(form->Edit1, Qt::Key_I, Qt::NoModifier, 'i');
    EXPECT_TRUE(sim.waitReceived([](const std::string& r) { return r == "I"; }));
    EXPECT_TRUE(terminalShows("Press <M> for Menu"));
    QTest::keyClick(form->Edit1, Qt::Key_M, Qt::NoModifier, 'm');
    EXPECT_TRUE(terminalShows("Main Menu"));
    EXPECT_TRUE(terminalShows("<F> Dump memory"));
    EXPECT_TRUE(form->Edit1->text().isEmpty());
    // A look at the window for people (set KV_SCREENSHOT to a PNG path; on a
    // display the whole screen is taken).
    if (const char* shot = std::getenv("KV_SCREENSHOT"); shot && *shot) {
        QTest::qWait(300);
        QPixmap pix = QGuiApplication::platformName() == "offscreen"
                          ? form->grab()
                          : QGuiApplication::primaryScreen()->grabWindow(0);
        pix.save(QString::fromUtf8(shot));
    }

    // The hint does not come: the probe answered.
    ASSERT_EQ(timers.pending.size(), 1u);
    timers.fire();
    for (const auto& l : form->core.Terminal.lines())
        EXPECT_EQ(l.find(kWakeHintText), std::string::npos);
}

TEST_F(TerminalWithProbe, PasteLeavesInTensAndModemResultsSetTheirFlag)
{
    // The window's activation (which starts the receive timer again) has
    // come before the test takes the ticks over.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->SpeedButtonInstrumentClick();
    ASSERT_TRUE(form->Timer1->isActive());
    // The test runs the ticks itself: the timer is cut off from the window,
    // since a later page refresh would start it again.
    form->Timer1->stop();
    QObject::disconnect(form->Timer1, &QTimer::timeout, form.get(), nullptr);
    QApplication::clipboard()->setText("0123456789012345678901234");
    QTest::keyClick(form->Edit1, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(form->core.SendQueue.size(), 25u);
    for (size_t expected : {10u, 20u, 25u}) {
        form->core.Timer1Timer();
        EXPECT_TRUE(sim.waitReceived([&](const std::string& r) { return r.size() == expected; }, kvtest::kPatienceMs))
            << sim.received().size() << " instead of " << expected;
        QTest::qWait(30);
        EXPECT_EQ(sim.received().size(), expected);
    }

    sim.say("OK \r\n");
    EXPECT_TRUE(QTest::qWaitFor([&] {
        form->core.Timer1Timer();
        return form->GetTerminalTail(2) == "OK";
    }, kvtest::kPatienceMs));
    EXPECT_FALSE(form->core.OkSeen);
    sim.say("OK\r\n");
    EXPECT_TRUE(QTest::qWaitFor([&] {
        form->core.Timer1Timer();
        return form->core.OkSeen;
    }, kvtest::kPatienceMs));
}

TEST_F(TerminalWithProbe, AnInstrumentThatDiesTurnsTheLampRedAndSaysSoOnce)
{
    // The probe on an in-memory line, whose end can be cut for good (a dead
    // pseudo-terminal's number is soon another program's).
    sim.start("kv500", {kvsim::Transport::Memory, "9600 7E1", {}});
    sim.mapTo(1);
    form->FormActivate();
    timers.fire();
    ASSERT_EQ(form->Page(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Shape1->colour() == kLinkOpen; }, kvtest::kPatienceMs));
    QTest::keyClick(form->Edit1, Qt::Key_I, Qt::NoModifier, 'i');
    ASSERT_TRUE(terminalShows("Press <M> for Menu"));

    sim.kill();  // mid-session: its end of the line is gone
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Shape1->colour() == kLinkClosed; }, kvtest::kPatienceMs));
    const std::string said = "COM1 closed: the other end hung up";
    EXPECT_TRUE(terminalShows(said));
    EXPECT_EQ(form->core.InstComm.LastFailure(), said);
    EXPECT_TRUE(form->core.InstComm.FWantOpen());  // the receive tick keeps trying
    // Several ticks later: said once.
    int ticks = 0;
    {
        QObject counting;
        QObject::connect(form->Timer1, &QTimer::timeout, &counting, [&ticks] { ++ticks; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 5; }, kvtest::kPatienceMs)) << ticks << " ticks";
    }
    const auto& lines = form->core.Terminal.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), said), 1);
    EXPECT_EQ(form->Shape1->colour(), kLinkClosed);
}

} // namespace
