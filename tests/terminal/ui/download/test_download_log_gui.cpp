// The download dialog's typed header page of a live log, from the main
// window's Log button, against the simulated probe on a pseudo-terminal:
// Start wakes the sleeping probe and sets it measuring, the fields guess the
// sensors and the interval from its live lines only, and Cancel leaves the
// page with nothing saved and the probe asleep, as Escape does; Cancel also
// breaks off a wake that gets no answer. The call list's page shows its
// controls, and its Stop does what Stop does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/clock.h"
#include "platform/prompt.h"
#include "platform/settings.h"
#include "sim/simulator.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "terminal/data/globals.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/download/download_commands.h"
#include "terminal/ui/download/download_dlg.h"
#include "terminal/ui/forms.h"
#include "terminal/ui/gui_helpers.h"
#include "terminal/ui/main_window.h"

using namespace kvdata;
using namespace kvcomm;

using namespace kvui;
namespace fs = std::filesystem;

namespace {

platform::ScriptedPrompt& scripted() { return dynamic_cast<platform::ScriptedPrompt&>(platform::prompt()); }

// Real time, and every wait keeps the window's events going as the
// program's own waits do.
class PumpingClock : public kvsim::FastClock {
public:
    PumpingClock() : kvsim::FastClock(1) {}
    void sleepMs(int ms) override
    {
        const int64_t end = nowMs() + ms;
        do {
            pump();
            const int64_t left = end - nowMs();
            if (left <= 0)
                break;
            kvsim::FastClock::sleepMs(int(std::min<int64_t>(left, 15)));
        } while (nowMs() < end);
    }
    void pump() override { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }
};

class LiveLogPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::remove(platform::settingsFilePath(platform::Hive::CurrentUser));
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder(noLibrary.str());
        scripted().clear();
        scripted().messages.clear();
        scripted().lenient = true;
        platform::setWaiter(&clock);
    }
    void TearDown() override
    {
        form.reset();
        platform::setWaiter(nullptr);
        scripted().lenient = false;
        scripted().clear();
        UseGpsPos = false;
    }
    // One of the simulator's instruments as COM1, the main window on its
    // terminal page with the link open.
    void start(const std::string& script, kvsim::Vars vars = {})
    {
        sim.start(script, kvsim::Setup{kvsim::Transport::Pty, "9600 7E1", std::move(vars)});
        sim.mapTo(1);
        form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});
        CreateForms(form.get());
        InstallDownloadCommands(*form);
        form->resize(1000, 700);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->SpeedButtonInstrumentClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->core.InstComm.IsOpen(); }, kvtest::kPatienceMs));
    }
    // The Log button's read-out; `act` runs once the dialog is up and the
    // click returns when the dialog has closed.
    void logReadout(std::function<void(TDownloadDlg&)> act)
    {
        bool done = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done || !DownloadDlg->isVisible())
                return;
            done = true;
            act(*DownloadDlg);
        });
        poll.start(10);
        form->btnLogReadout->click();
        EXPECT_TRUE(done) << "the dialog never showed";
    }

    PumpingClock clock;
    kvtest::TempDir noLibrary;
    kvsim::Simulator sim;
    guitest::NoTimers timers;
    std::unique_ptr<TForm1> form;
};

TEST_F(LiveLogPage, StartSetsTheProbeMeasuringAndCancelLeavesWithNothingSaved)
{
    start("kv500");
    std::string instr, interval;
    bool startShown = false, cancelShown = false;
    logReadout([&](TDownloadDlg& d) {
        ASSERT_EQ(d.Notebook1->currentWidget()->objectName(), "Ekstra");
        EXPECT_EQ(d.PageControl1->currentIndex(), 0);
        EXPECT_EQ(d.Label6->text(), "Waiting for start line from instrument");
        startShown = d.StartBtn->isVisible() && d.StartBtn->text() == "Start";
        cancelShown = d.CancelBtn2->isVisible() && d.CancelBtn2->text() == "Cancel";
        // Set KV_DIALOG_PNG_DIR to keep a picture of the page.
        if (const char* dir = std::getenv("KV_DIALOG_PNG_DIR"))
            d.grab().save(QString(dir) + "/TDownloadDlg_Ekstra.png");
        // A field typed before Start starts again empty.
        QTest::keyClicks(d.Edit3, "7 min");
        EXPECT_EQ(d.Session().Edit3, "7 min");

        d.StartBtn->click();
        EXPECT_TRUE(sim.waitState("measuring", kvtest::kPatienceMs)) << sim.state() << ": " << sim.received();
        EXPECT_TRUE(d.Edit3->text().isEmpty());
        // Two live lines a second apart: the sensors they name and their interval.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d.Edit3->text().isEmpty(); }, kvtest::kPatienceMs));
        instr = d.EditInstr->text().toStdString();
        interval = d.Edit3->text().toStdString();

        sim.clearReceived();
        d.CancelBtn2->click();
    });
    EXPECT_TRUE(startShown);
    EXPECT_TRUE(cancelShown);
    // The probe's wake-up prompts are no live lines: only T and P of
    // "N0001 T 15.001 P 10.25" name sensors, temperature and depth.
    EXPECT_EQ(instr, "TD");
    EXPECT_EQ(interval, "1 sec");
    EXPECT_FALSE(DownloadDlg->isVisible());
    EXPECT_FALSE(DownloadDlg->Session().Saved);
    EXPECT_FALSE(RecordsLoaded);
    EXPECT_EQ(scripted().asked, std::vector<std::string>{});
    // Cancel stops the probe, which goes to sleep.
    EXPECT_TRUE(sim.waitReceived([](const std::string& r) { return r.find('G') != std::string::npos; }, kvtest::kPatienceMs))
        << sim.received();
    EXPECT_TRUE(sim.waitState("passive", kvtest::kPatienceMs)) << sim.state();
}

// Escape on the typed header's page is its Cancel: the only other way out
// is a header.
TEST_F(LiveLogPage, EscapeLeavesThePageAsCancelDoes)
{
    start("kv500");
    sim.clearReceived();
    logReadout([](TDownloadDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); });
    EXPECT_FALSE(DownloadDlg->isVisible());
    EXPECT_FALSE(DownloadDlg->Session().Saved);
    EXPECT_TRUE(sim.waitReceived([](const std::string& r) { return r.find('G') != std::string::npos; }, kvtest::kPatienceMs))
        << sim.received();
}

TEST_F(LiveLogPage, CancelBreaksOffAWakeThatGetsNoAnswer)
{
    // A probe that sleeps through every wake key.
    start("kv500_menu", {{"deep", "1"}});
    QElapsedTimer took;
    logReadout([&](TDownloadDlg& d) {
        QTimer::singleShot(800, &d, [&d] { d.CancelBtn2->click(); });
        took.start();
        d.StartBtn->click();  // returns once the wake has given up
    });
    // Twenty wake attempts take more than six seconds, however fast the
    // machine; Cancel ends them before that.
    EXPECT_LT(took.elapsed(), 6000);
    EXPECT_FALSE(DownloadDlg->isVisible());
    EXPECT_FALSE(DownloadDlg->Session().Saved);
    const std::string got = sim.received();
    EXPECT_LT(std::count(got.begin(), got.end(), 'I'), 20) << got;
}

TEST_F(LiveLogPage, TheCallListPageShowsItsControlsAndItsStopStops)
{
    start("kv500");
    TDownloadDlg& d = *DownloadDlg;
    QWidget* page = d.Notebook1->widget(3);
    ASSERT_EQ(page->objectName(), "Oppringt");
    EXPECT_EQ(d.lblCallStatus->text(), "Waiting for call");
    for (QLabel* l : {d.lblNumber, d.lblName, d.lblTime})
        EXPECT_EQ(l->text(), "NA") << l->objectName().toStdString();
    std::vector<std::string> texts;
    for (QLabel* l : page->findChildren<QLabel*>())
        texts.push_back(l->text().toStdString());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Last station called:"), texts.end());
    EXPECT_EQ(d.BitBtn2->text(), "&Stop");
    if (const char* dir = std::getenv("KV_DIALOG_PNG_DIR")) {
        d.Session().Page = TDownloadPage::Oppringt;
        d.Refresh();
        d.grab().save(QString(dir) + "/TDownloadDlg_Oppringt.png");
        d.Session().Page = TDownloadPage::Default;
        d.Refresh();
    }

    // During a live log that has no header yet, Stop ends it without data.
    TDownloadSession& s = d.Session();
    s.SetLink(&form->core.InstComm);
    s.LogMode = true;
    s.FormShow();
    sim.clearReceived();
    d.BitBtn2->click();
    EXPECT_EQ(s.ModalResult, mrCancel);
    EXPECT_TRUE(s.EndSeen);
    EXPECT_TRUE(sim.waitReceived([](const std::string& r) { return r.find('G') != std::string::npos; }, kvtest::kPatienceMs));
    s.FormClose();
    s.Reading = false;
    s.LogMode = false;
}

} // namespace
