// The Download button of the real main window against the simulated probe
// on a pseudo-terminal: the dialog shows the records as they arrive (also
// when they come faster than they are taken in), the set
// is written as the fixture script says it must be (byte for byte), the list
// and table pages show it; the save questions, a save that fails and is
// retried, Cancel and a lost link mid-dump;
// the repair dialogs over a dump with bad date and reference lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include "platform/clock.h"
#include "platform/prompt.h"
#include "platform/settings.h"
#include "sim/simulator.h"
#include "support/before_question.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "terminal/comm/download_repair.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/series_table.h"
#include "terminal/ui/calib/cal_raw_dlg.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/download/date_line_dlg.h"
#include "terminal/ui/download/download_commands.h"
#include "terminal/ui/download/download_dlg.h"
#include "terminal/ui/download/err_list_dlg.h"
#include "terminal/ui/download/ref_line_dlg.h"
#include "terminal/ui/forms.h"
#include "terminal/ui/graphs/multigraph.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/gui_helpers.h"

using namespace kvdata;
using namespace kvcomm;

using namespace kvui;
namespace fs = std::filesystem;

namespace {

platform::ScriptedPrompt& scripted() { return dynamic_cast<platform::ScriptedPrompt&>(platform::prompt()); }

std::vector<std::string> shown()
{
    std::vector<std::string> out;
    for (const auto& m : scripted().messages)
        out.push_back(m.text);
    return out;
}

using guitest::NoTimers;

// Acts on a dialog each time it is up (polled every 5 ms).
class WhenShown {
public:
    WhenShown(QWidget* dialog, std::function<void()> act) : timer_(new QTimer(dialog))
    {
        QObject::connect(timer_, &QTimer::timeout, dialog, [this, dialog, act] {
            if (dialog->isVisible() && !busy_) {
                busy_ = true;
                ++times;
                act();
                busy_ = false;
            }
        });
        timer_->start(5);
    }
    ~WhenShown() { delete timer_; }
    WhenShown(const WhenShown&) = delete;
    WhenShown& operator=(const WhenShown&) = delete;
    int times = 0;

private:
    QTimer* timer_;
    bool busy_ = false;
};

// A probe at its menu: "F" sends the dump, a blank brings the menu back,
// ESC is taken quietly. `pace`: the dump goes out at the line's speed.
std::string probeScript(const std::string& dump, bool pace)
{
    std::string s = std::string("instrument \"KV500\"\nserial 9600 8N1\n") + (pace ? "pace on\n" : "") +
                    "start menu\n"
                    "state menu\n"
                    "  key \"F\" send dump goto dumped\n"
                    "state dumped\n"
                    "  key \" \" goto menu\n"
                    "  key \"F\" send dump goto dumped\n"
                    "  key \"G\" flush goto menu\n"
                    "text dump\n";
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        s += line + "\n";
    }
    return s + "end\n";
}

// A long dump of one series of temperature and depth: record i has
// T = 10 + 0.01 i and P = 0.1 i.
const char* const LongDump = "DATE 24-03-05 TIME 12:00:00 INTERVAL 1S\n"
                             "TD 1234\n"
                             "repeat 3000 \"N{i:%04d} T{i*0.01+10:%.3f} P{i*0.1:%.2f}\"\n"
                             "END OF DATA\n";

struct Rec {
    int32_t measNo;
    double temp, press, sal;
};

// The records of a written .KV5 (after its header).
std::vector<Rec> readRecords(const std::string& bytes)
{
    std::vector<Rec> out;
    for (std::size_t off = 52; off + 52 <= bytes.size(); off += 52) {
        Rec r{};
        std::memcpy(&r.measNo, bytes.data() + off + 8, 4);
        std::memcpy(&r.sal, bytes.data() + off + 12, 8);
        std::memcpy(&r.temp, bytes.data() + off + 28, 8);
        std::memcpy(&r.press, bytes.data() + off + 36, 8);
        out.push_back(r);
    }
    return out;
}

int labelNumber(QLabel* l)
{
    bool ok = false;
    const int n = l->text().toInt(&ok);
    return ok ? n : 0;
}

// Time runs three times faster than real time and every wait keeps the
// window's events going, as the program's own waits do: the probe on the
// real line still answers in time, and the download's one- and two-second
// limits and the wake-up's waits pass quickly.
class EventPumpingClock : public kvsim::FastClock {
public:
    EventPumpingClock() : kvsim::FastClock(3) {}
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

class DownloadWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::remove(platform::settingsFilePath(platform::Hive::CurrentUser));
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder(noLibrary.str());
        scripted().clear();
        scripted().messages.clear();
        scripted().lenient = true;
        ErrList.Clear();
        // The restart limit runs on this clock, which stands still: the probe
        // on the real line answers at once.
        platform::setWaiter(&clock);
        golden = std::make_unique<kvtest::TempDir>("dl-golden");
        const std::string cmd = "/usr/bin/python3 " +
                                (kvtest::sourceDir() / "tests/terminal/comm/fixtures/make_download_golden.py").string() +
                                " " + golden->str();
        goldenOk = std::system(cmd.c_str()) == 0;
    }
    void TearDown() override
    {
        form.reset();
        platform::setWaiter(nullptr);
        scripted().lenient = false;
        scripted().clear();
        ErrList.Clear();
        MeasFileBase.clear();
    }
    // The probe with this dump as COM1, and the main window on its terminal page.
    void start(const std::string& dump, bool pace = false)
    {
        sim.startText(probeScript(dump, pace), kvsim::Setup{kvsim::Transport::Pty, "9600 7E1", {}});
        openWindow();
    }
    // One of the simulator's own instruments as COM1.
    void startInstrument(const std::string& script)
    {
        sim.start(script, kvsim::Setup{kvsim::Transport::Pty, "9600 7E1", {}});
        openWindow();
    }
    void openWindow()
    {
        sim.mapTo(1);
        form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});
        CreateForms(form.get());
        InstallDownloadCommands(*form);
        form->resize(1000, 700);
        form->show();
        // The window's activation refreshes its page, which empties the
        // link's input: it comes before the download.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->SpeedButtonInstrumentClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->core.InstComm.IsOpen(); }, kvtest::kPatienceMs));
    }
    // The Download button against the sleeping probe: it is woken after the
    // dump key goes unanswered, and its memory is read and saved.
    void downloadWakesTheSleepingProbe()
    {
        EventPumpingClock running;
        platform::setWaiter(&running);
        // A user gives up after twenty seconds of nothing.
        QElapsedTimer waited;
        waited.start();
        bool gaveUp = false;
        WhenShown patience(DownloadDlg, [&] {
            if (waited.elapsed() > 20000 && !gaveUp) {
                gaveUp = true;
                DownloadDlg->CancelBtn->click();
            }
        });
        scripted().push((out / "woken.KV5").string());
        form->btnDownload->click();
        platform::setWaiter(&clock);

        EXPECT_FALSE(gaveUp) << "still waiting for the probe; it read '" << sim.received() << "'";
        EXPECT_TRUE(DownloadDlg->Session().Saved);
        // The dump key, the wake keys, the probe's status screen and its menu,
        // the dump key again, and a blank after saving.
        ASSERT_TRUE(sim.waitReceived(
            [](const std::string& r) {
                return r.size() > 5 && r.front() == 'F' && r.compare(r.size() - 4, 4, "SMF ") == 0 &&
                       r.find_first_not_of('I', 1) == r.size() - 4;
            },
            3000))
            << sim.received();
        // The two series of the probe's memory, as its dump lists them.
        const std::vector<Rec> recs = readRecords(file("woken.KV5"));
        ASSERT_EQ(recs.size(), 5u);
        const double temp[] = {15.000, 14.990, 14.980, 12.500, 12.490};
        const double press[] = {10.25, 11.30, 12.35, 5.10, 6.20};
        for (std::size_t k = 0; k < recs.size(); ++k) {
            EXPECT_EQ(recs[k].measNo, int32_t(k + 1));
            EXPECT_NEAR(recs[k].temp, temp[k], 1e-9) << k;
            EXPECT_NEAR(recs[k].press, press[k], 1e-9) << k;
        }
        EXPECT_EQ(RefCount, 2);
        EXPECT_TRUE(RecordsLoaded);
    }
    std::string file(const std::string& name) const { return kvtest::readFileBytes(out / name); }
    std::string goldenFile(const std::string& name) const { return kvtest::readFileBytes(golden->path() / name); }

    platform::FakeWaiter clock;
    kvtest::TempDir noLibrary;
    kvtest::TempDir out{"dl-window"};
    std::unique_ptr<kvtest::TempDir> golden;
    bool goldenOk = false;
    kvsim::Simulator sim;
    NoTimers timers;
    std::unique_ptr<TForm1> form;
};

TEST_F(DownloadWindow, DownloadShowsTheRecordsAsTheyArriveAndTheViewsShowTheSet)
{
    ASSERT_TRUE(goldenOk);
    start(kvtest::readFileBytes(golden->path() / "sctdc.dump"));
    int chartsTold = 0;
    form->graphs.notifyCharts = [&] { ++chartsTold; };
    // The measurement number shown, each time the dialog changes.
    std::vector<std::string> counter;
    TDownloadSession& s = DownloadDlg->Session();
    auto changed = s.Host.Changed;
    s.Host.Changed = [&, changed] {
        changed();
        const std::string t = DownloadDlg->LabelRead->text().toStdString();
        if (!t.empty() && (counter.empty() || counter.back() != t))
            counter.push_back(t);
    };
    scripted().push((out / "cast.KV5").string());
    form->btnDownload->click();

    EXPECT_FALSE(DownloadDlg->isVisible());
    EXPECT_EQ(counter, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_TRUE(s.Saved);
    EXPECT_EQ(shown(), std::vector<std::string>{});
    EXPECT_TRUE(sim.waitReceived([](const std::string& r) { return r == "F "; }, kvtest::kPatienceMs))
        << "F to dump, a blank after saving; got '" << sim.received() << "'";
    EXPECT_EQ(file("cast.KV5"), goldenFile("sctdc.KV5"));
    EXPECT_EQ(file("cast.RF2"), goldenFile("sctdc.RF2"));
    EXPECT_EQ(MeasFileBase, (out / "cast").string());

    // The views show the new set, its first series selected.
    EXPECT_TRUE(RecordsLoaded);
    EXPECT_EQ(SelSeries, 1);
    EXPECT_EQ(SelCount, 3);
    EXPECT_EQ(form->LabelFileName->text().toStdString(), "File name: cast.KV5");
    EXPECT_EQ(form->LabelSerNum->text(), "Measurement series number: 1");
    EXPECT_GE(chartsTold, 1);
    EXPECT_TRUE(form->sbtnTables->isEnabled());
    form->sbtnList->click();
    EXPECT_EQ(form->Page(), 3);
    EXPECT_FALSE(form->Panel5->isHidden());
    EXPECT_GT(form->HeaderList->count(), 5);
    EXPECT_EQ(form->PaintBoxLst->TopRow, SelFirst);
}

TEST_F(DownloadWindow, DownloadWakesASleepingProbeAndReadsItsMemory)
{
    // The probe sleeps: it ignores the dump key until it has been woken.
    startInstrument("kv500");
    downloadWakesTheSleepingProbe();
}

// The calibration dialog, shown and closed before the download, must not
// stop the download from waking the probe through the dialog's instrument
// dialogue.
TEST_F(DownloadWindow, DownloadAfterTheCalibrationDialogStillWakesTheProbe)
{
    startInstrument("kv500");
    ASSERT_NE(CalRawDlg, nullptr);
    QTimer::singleShot(0, CalRawDlg, [] { CalRawDlg->BitBtn1->click(); });
    CalRawDlg->exec();
    ASSERT_FALSE(CalRawDlg->isVisible());
    downloadWakesTheSleepingProbe();
}

TEST_F(DownloadWindow, SaveQuestionsComeBeforeAnythingIsWritten)
{
    ASSERT_TRUE(goldenOk);
    start(kvtest::readFileBytes(golden->path() / "sctdc.dump"));
    // A set of that name exists already; the first folder chosen cannot be written.
    kvtest::writeFileBytes(out / "cast.KV5", "old");
    const std::string missing = (out / "no such folder" / "cast.KV5").string();
    const std::string existing = (out / "cast.KV5").string();
    scripted().push(missing);
    scripted().push("yes");  // retry
    scripted().push(existing);
    scripted().push("no");      // do not replace: the name is asked again
    scripted().push("cancel");  // and no other is given
    form->btnDownload->click();
    EXPECT_EQ(scripted().remaining(), 0u);
    const std::vector<std::string> questions{
        "Not able to create file in " + (out / "no such folder").string() + "/\r\nRetry?",
        existing + "\rThis file already exists.\rDo you want to replace it?",
    };
    EXPECT_EQ(shown(), questions);
    EXPECT_EQ(file("cast.KV5"), "old");
    EXPECT_FALSE(fs::exists(out / "cast.RF2"));
    // Given up: nothing was saved, and the instrument gets ESC.
    EXPECT_TRUE(sim.waitReceived([](const std::string& r) { return r == "F\x1b"; }, kvtest::kPatienceMs)) << sim.received();

    // Again, and this time the old set is replaced.
    scripted().messages.clear();
    sim.clearReceived();
    scripted().push(existing);
    scripted().push("yes");
    form->btnDownload->click();
    EXPECT_EQ(shown(), std::vector<std::string>{questions[1]});
    EXPECT_EQ(file("cast.KV5"), goldenFile("sctdc.KV5"));
    EXPECT_EQ(file("cast.RF2"), goldenFile("sctdc.RF2"));
}

using kvtest::BeforeQuestion;

// The series table's name is taken by a folder: the dialog says so and asks
// whether to retry, while it stays open with the read-out; nothing of the
// set is on disk meanwhile. Retry, once the folder is gone, saves the set the
// probe sent, and the views show it.
TEST_F(DownloadWindow, ASaveThatFailsIsSaidAndRetried)
{
    ASSERT_TRUE(goldenOk);
    start(kvtest::readFileBytes(golden->path() / "sctdc.dump"));
    fs::create_directory(out / "cast.RF2");
    const std::string cast = (out / "cast.KV5").string();
    int asked = 0;
    scripted().push(cast);
    scripted().push("yes");  // retry
    scripted().push(cast);
    {
        BeforeQuestion question("Could not write", [&] {
            ++asked;
            EXPECT_TRUE(DownloadDlg->isVisible());
            EXPECT_EQ(MeasCount, 5);
            EXPECT_FALSE(fs::exists(out / "cast.KV5"));
            fs::remove(out / "cast.RF2");
        });
        form->btnDownload->click();
    }

    EXPECT_EQ(scripted().remaining(), 0u);
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(shown().size(), 1u);
    const std::string head = "Could not write " + (out / "cast.RF2").string() + "\r";
    EXPECT_EQ(shown()[0].substr(0, head.size()), head) << shown()[0];
    EXPECT_FALSE(DownloadDlg->isVisible());
    EXPECT_EQ(DownloadDlg->Session().ModalResult, mrOK);
    EXPECT_TRUE(DownloadDlg->Session().Saved);
    EXPECT_EQ(file("cast.KV5"), goldenFile("sctdc.KV5"));
    EXPECT_EQ(file("cast.RF2"), goldenFile("sctdc.RF2"));
    EXPECT_TRUE(RecordsLoaded);
    EXPECT_EQ(form->LabelFileName->text().toStdString(), "File name: cast.KV5");
    // The dump key, and one blank after the first save.
    EXPECT_TRUE(sim.waitReceived([](const std::string& r) { return r == "F "; }, kvtest::kPatienceMs)) << sim.received();
}

TEST_F(DownloadWindow, CancelMidDumpWritesNothing)
{
    start(LongDump, true);
    WhenShown cancel(DownloadDlg, [] {
        if (labelNumber(DownloadDlg->LabelRead) >= 20)
            DownloadDlg->CancelBtn->click();
    });
    scripted().push((out / "cast.KV5").string());
    form->btnDownload->click();
    EXPECT_GE(cancel.times, 1);
    EXPECT_FALSE(DownloadDlg->isVisible());
    EXPECT_EQ(DownloadDlg->Session().ModalResult, mrCancel);
    EXPECT_EQ(scripted().remaining(), 1u) << "no save dialog";
    EXPECT_TRUE(fs::is_empty(out.path()));
    EXPECT_FALSE(RecordsLoaded);
    // Stopped with G, then ESC after the dialog.
    EXPECT_TRUE(sim.waitReceived([](const std::string& r) { return r == "FG\x1b"; }, kvtest::kPatienceMs)) << sim.received();
    // The instrument's output goes to the terminal again.
    EXPECT_FALSE(DownloadDlg->Session().Reading);
}

TEST_F(DownloadWindow, LinkLostMidDumpKeepsTheWholeRecordsAndSaysSo)
{
    start(LongDump, true);
    WhenShown cut(DownloadDlg, [this] {
        if (labelNumber(DownloadDlg->LabelRead) >= 20 && sim.running())
            sim.kill();
    });
    scripted().push("ok");
    scripted().push((out / "cut.KV5").string());
    form->btnDownload->click();

    ASSERT_EQ(shown().size(), 1u);
    const std::vector<Rec> recs = readRecords(file("cut.KV5"));
    ASSERT_GE(recs.size(), 20u);
    const std::string want = "The link to the instrument was lost during the read-out (COM1 closed: the other end "
                             "hung up).\r\nThe " +
                             std::to_string(recs.size()) +
                             " measurements that arrived whole are kept; the rest of the memory was not read.";
    EXPECT_EQ(shown()[0], want);
    EXPECT_EQ(DownloadDlg->Session().ModalResult, mrOK);
    // Every record is whole: consecutive numbers and the values the probe sent.
    for (std::size_t k = 0; k < recs.size(); ++k) {
        const int i = int(k) + 1;
        EXPECT_EQ(recs[k].measNo, i);
        EXPECT_NEAR(recs[k].temp, 10 + 0.01 * i, 1e-9) << i;
        EXPECT_NEAR(recs[k].press, 0.1 * i, 1e-9) << i;
    }
    EXPECT_TRUE(RecordsLoaded);
    EXPECT_EQ(MeasCount, int32_t(recs.size()));
}

TEST_F(DownloadWindow, RepairDialogsAnswerForBadDateAndReferenceLines)
{
    start("DATE 23-07-14 TIME 06:30:00 INTERVAL 3\n"  // no unit: unreadable
          "XQZ sensors\n"                           // no sensor code
          "N0001 S35.000 T10.000 P1.00\n"
          "N0002 S35.000 P2.00\n"  // the temperature is missing
          "N0003 S35.000 T12.000 P3.00\n"
          "END OF DATA\n");
    WhenShown date(DateLineDlg, [] {
        EXPECT_EQ(DateLineDlg->Label1->text(), "The following date line is received at meas no.: 1");
        EXPECT_EQ(DateLineDlg->Label2->text(), "DATE 23-07-14 TIME 06:30:00 INTERVAL 3");
        EXPECT_EQ(DateLineDlg->EditIn->text(), "5");
        EXPECT_TRUE(DateLineDlg->RadioSc->isChecked());
        DateLineDlg->EditYr->setText("23");
        DateLineDlg->EditMn->setText("7");
        DateLineDlg->EditDa->setText("14");
        DateLineDlg->EditHr->setText("6");
        DateLineDlg->EditMi->setText("30");
        DateLineDlg->EditSc->setText("0");
        DateLineDlg->EditIn->setText("3");
        DateLineDlg->RadioMi->setChecked(true);
        DateLineDlg->OKBtn->click();
    });
    WhenShown ref(RefLineDlg, [] {
        EXPECT_EQ(RefLineDlg->Label2->text(), "XQZ sensors");
        EXPECT_EQ(RefLineDlg->EditInst->text(), "0");
        RefLineDlg->EditInst->setText("4321");
        RefLineDlg->Checks[rbC]->click();
        RefLineDlg->Checks[rbS]->click();  // unchecks C
        RefLineDlg->OKBtn->click();
    });
    std::vector<std::string> listed;
    TSensorMask maskRead = 0;
    WhenShown errors(ErrListDlg, [&] {
        maskRead = MeasHeader.SensorMask;
        for (int i = 0; i < ErrListDlg->ListBox1->count(); ++i)
            listed.push_back(ErrListDlg->ListBox1->item(i)->text().toStdString());
        ErrListDlg->OKBtn->click();
    });
    scripted().push("ok");  // "Errors in readout will be masked!"
    scripted().push((out / "fixed.KV5").string());
    form->btnDownload->click();

    EXPECT_EQ(date.times, 1);
    EXPECT_EQ(ref.times, 1);
    EXPECT_EQ(errors.times, 1);
    EXPECT_EQ(shown(), std::vector<std::string>{"Errors in readout will be masked!"});
    EXPECT_EQ(listed, std::vector<std::string>{"Recovering temperature in measurement nr. 2"});
    EXPECT_TRUE(ErrList.Empty());
    // XOFF and XON around each dialog.
    EXPECT_TRUE(sim.waitReceived([](const std::string& r) { return r == "F\x13\x11\x13\x11 "; }, kvtest::kPatienceMs))
        << sim.received();
    // The answers in the store and the set (which adds the values derived
    // from salinity, temperature and depth as it is written).
    EXPECT_EQ(maskRead, smSal | smTemp | smDepth);
    EXPECT_EQ(+MeasHeader.InstrumentNo, 4321);
    ASSERT_EQ(RefCount, 1);
    EXPECT_EQ(+RefTable[1].Year, 23);
    EXPECT_EQ(+RefTable[1].Month, 7);
    EXPECT_EQ(+RefTable[1].Day, 14);
    EXPECT_EQ(+RefTable[1].Hour, 6);
    EXPECT_EQ(+RefTable[1].Min, 30);
    EXPECT_EQ(+RefTable[1].Interval, 180);
    const std::vector<Rec> recs = readRecords(file("fixed.KV5"));
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_DOUBLE_EQ(recs[1].temp, 11.0);  // between 10 and 12
    const std::string header = file("fixed.KV5").substr(0, 52);
    int32_t inst = 0, mask = 0;
    std::memcpy(&inst, header.data() + 2, 4);
    std::memcpy(&mask, header.data() + 6, 4);
    EXPECT_EQ(inst, 4321);
    EXPECT_EQ(mask & 0xD, 0xD);
}

TEST_F(DownloadWindow, AutomaticReadOutWithoutSetNameWritesNothing)
{
    ASSERT_TRUE(goldenOk);
    start(kvtest::readFileBytes(golden->path() / "sctdc.dump"));
    const fs::path before = fs::current_path();
    fs::current_path(out.path());
    TDownloadSession& s = DownloadDlg->Session();
    s.Silent = true;  // the calibration's CalibrationMode
    s.SaveToFile = true;  // its AutoSave
    MeasFileBase.clear();
    const int result = DownloadDlg->Execute();
    fs::current_path(before);
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(shown(), std::vector<std::string>{NoSetNameText});
    EXPECT_TRUE(fs::is_empty(out.path()));
    EXPECT_FALSE(s.Silent) << "cleared as the dialog closes";

    // With a name the same read-out is written under it, asking nothing.
    scripted().messages.clear();
    sim.clearReceived();
    s.Silent = true;
    s.SaveToFile = true;
    MeasFileBase = (out / "CalRefAutoSave").string();
    EXPECT_EQ(DownloadDlg->Execute(), mrOK);
    EXPECT_EQ(shown(), std::vector<std::string>{});
    EXPECT_EQ(file("CalRefAutoSave.KV5"), goldenFile("sctdc.KV5"));
}

} // namespace

TEST_F(DownloadWindow, LiveLogDrawsInTheMultigraphOpenedFromTheDialogUntilTheNextReadOut)
{
    start("NO DATA\n");
    TDownloadSession& s = DownloadDlg->Session();
    s.LogMode = true;
    s.FormShow();
    EXPECT_FALSE(DownloadDlg->sbtnMgraph->isHidden());
    // The header fills the typed header's fields; its OK puts the read-out on its data.
    auto feed = [&s](const std::string& line) {
        for (char c : line + "\r\n")
            s.ReceiveChar(c);
    };
    feed("DATE 24-03-05 TIME 12:00:00 INTERVAL 1S");
    feed("TD 1234");
    ASSERT_EQ(s.OkBtn2Click(), TypedField::None);
    ASSERT_EQ(s.LineState, lsData);
    feed("N0001 T10.000 P0001.00");
    feed("N0002 T10.010 P0002.00");

    // The dialog's button opens the window on the two records read so far.
    DownloadDlg->sbtnMgraph->click();
    TdlgMchart* w = MultigraphInstance;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), DownloadDlg);
    EXPECT_TRUE(w->Downloading);
    const std::string caption = w->windowTitle().toStdString();
    EXPECT_EQ(caption.rfind("Multigraph - ", 0), 0u) << caption;
    EXPECT_EQ(caption.substr(caption.size() - 10), " Ref: 1234") << caption;
    EXPECT_EQ(w->MChartQR1->Series(mpTemp)->Count(), 2);

    // Each new line is drawn and read out at once; a second click only brings the window up.
    feed("N0003 T10.020 P0003.00");
    feed("N0004 T10.030 P0004.00");
    EXPECT_EQ(w->MChartQR1->Series(mpTemp)->Count(), 4);
    EXPECT_EQ(w->RangeLast, 3);
    EXPECT_EQ(w->edt[mpTemp]->text().toStdString(), "10.030");
    DownloadDlg->sbtnMgraph->click();
    EXPECT_EQ(MultigraphInstance, w);

    // The rest of the cast keeps arriving; set KV_GRAPH_PNG_DIR to keep the drawing.
    for (int n = 5; n <= 40; ++n) {
        char line[64];
        std::snprintf(line, sizeof line, "N%04d T%.3f P%07.2f", n, 10.0 - 0.1 * n, 1.0 * n);
        feed(line);
    }
    EXPECT_EQ(w->MChartQR1->Series(mpTemp)->Count(), 40);
    EXPECT_EQ(w->edt[mpTemp]->text().toStdString(), "6.000");
    // Records read so far have their depth (here the pressure) before the read-out ends.
    EXPECT_EQ(w->edt[mpDepth]->text().toStdString(), "40.0000");
    EXPECT_DOUBLE_EQ(w->MChartQR1->Series(mpDepth)->Extent().MaxY, 40.0);
    if (const char* dir = std::getenv("KV_GRAPH_PNG_DIR")) {
        w->resize(900, 640);
        w->MChartQR1->replot();
        w->grab().save(QString(dir) + "/download_multigraph_live.png");
    }

    // The next read-out begins by closing the window.
    s.LogMode = false;
    s.Reading = false;
    form->btnDownload->click();
    EXPECT_EQ(MultigraphInstance, nullptr);
}

// A probe that sends its memory faster than the program takes the records
// in: every record costs 5 ms of the clock, and the whole dump is waiting on
// the line at once. The dialog's counter is painted at least every half
// second of that time while records arrive, not only when the last has been
// taken, and every record is kept.
TEST_F(DownloadWindow, CounterKeepsUpWithRecordsThatArriveFasterThanTheyAreTaken)
{
    start("DATE 24-03-05 TIME 12:00:00 INTERVAL 1S\n"
          "TD 1234\n"
          "repeat 300 \"N{i:%04d} T{i*0.01+10:%.3f} P{i*0.1:%.2f}\"\n"
          "END OF DATA\n");
    TDownloadSession& s = DownloadDlg->Session();
    // (clock, measurement number reached) as each record is taken.
    std::vector<std::pair<int64_t, int>> arrived;
    auto changed = s.Host.Changed;
    s.Host.Changed = [&, changed] {
        const int reached = std::atoi(s.LabelRead.c_str());
        if (reached > (arrived.empty() ? 0 : arrived.back().second)) {
            clock.advance(5);
            arrived.emplace_back(clock.nowMs(), reached);
        }
        changed();
    };
    // The counter as painted: (clock, number shown).
    struct Painted : QObject {
        platform::FakeWaiter* clock = nullptr;
        std::vector<std::pair<int64_t, int>> shown;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                shown.emplace_back(clock->nowMs(), labelNumber(static_cast<QLabel*>(o)));
            return false;
        }
    } painted;
    painted.clock = &clock;
    DownloadDlg->WhenBuilt([&] { DownloadDlg->LabelRead->installEventFilter(&painted); });
    scripted().push((out / "fast.KV5").string());
    form->btnDownload->click();

    ASSERT_EQ(readRecords(file("fast.KV5")).size(), 300u);
    ASSERT_EQ(arrived.size(), 300u);
    // From the first record to the last, no half second passes without the
    // counter painted anew, and what it shows is never behind by more than
    // the records of that half second.
    for (const auto& record : arrived) {
        const int64_t at = record.first;
        if (at + 500 > arrived.back().first)
            break;  // the dialog closes after the last records
        const auto next = std::find_if(painted.shown.begin(), painted.shown.end(),
                                       [at](const auto& p) { return p.first >= at && p.first <= at + 500; });
        ASSERT_NE(next, painted.shown.end()) << "nothing painted for half a second after record " << record.second;
        EXPECT_GE(next->second, record.second) << "at " << at - arrived.front().first << " ms";
    }
}
