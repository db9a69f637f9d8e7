// The register dialog and the call list as windows, offscreen: an older
// register shown and saved in the new layout, a typed code stored padded,
// a phone pasted with a line break stored without it, the name dialog
// refusing an empty or a used code, the start buttons' refusals, Enter in a
// field leaving the stations' ticks alone, the export
// through its save dialog, the status list's colours, a run of stations
// whose probes talk by themselves ending on its own while the window shows
// each step, and the watch on a read-out that stops sending, which runs while
// a call holds the window's tick, and a run that a minimise leaves going.
// KV_CALLLIST_SHOTS=<folder> saves pictures
// of the windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/clock.h"
#include "platform/memory_link.h"
#include "platform/prompt.h"
#include "platform/transport.h"
#include "sim/simulator.h"
#include "support/temp_dir.h"
#include "terminal/comm/calllist/station_register.h"
#include "terminal/ui/calllist/auto_readout_dlg.h"
#include "terminal/ui/calllist/call_list_dlg.h"
#include "terminal/ui/calllist/station_name_dlg.h"
#include "terminal/ui/core/main_core.h"
#include "terminal/ui/core/modem/modem_commands.h"
#include "terminal/ui/gui_helpers.h"
#include "terminal/ui/one_line_edits.h"
#include "terminal/ui/quiet_view.h"

using namespace kvdata;
using namespace kvcomm;

using namespace kvui;
namespace fs = std::filesystem;

namespace {

platform::ScriptedPrompt& scripted() { return dynamic_cast<platform::ScriptedPrompt&>(platform::prompt()); }

void shot(QWidget& w, const std::string& name)
{
    if (const char* folder = std::getenv("KV_CALLLIST_SHOTS"))
        w.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// A 51-byte entry of the older register, written field by field.
std::string oldEntry(const std::string& name, const std::string& phone, const std::string& code, int16_t number)
{
    std::string e(51, '\0');
    const auto put = [&](std::size_t at, const std::string& text, std::size_t max) {
        e[at] = static_cast<char>(std::min(text.size(), max));
        e.replace(at + 1, std::min(text.size(), max), text.substr(0, max));
    };
    put(1, name, 20);
    put(22, phone, 16);
    put(39, code, 4);
    e[44] = static_cast<char>(number & 0xFF);
    e[45] = static_cast<char>(number >> 8);
    e[46] = 0x01;  // Sunday
    return e;
}

class RegisterDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        scripted().clear();
        scripted().messages.clear();
        scripted().lenient = true;
        fs::create_directories(files);
        CallListSettings.read = [this] { return std::make_pair(dir.str(), files.string()); };
        dlgStationName = new TdlgStationName(nullptr);
        dlgCallList = new TdlgCallList(nullptr);
        dlgCallList->Attach(core, modem, stationsOfRun);
    }
    void TearDown() override
    {
        delete dlgStationName;
        dlgStationName = nullptr;
        delete dlgCallList;
        dlgCallList = nullptr;
        CallListSettings = {};
    }
    std::vector<std::string> errors() const
    {
        std::vector<std::string> out;
        for (const auto& m : scripted().messages)
            out.push_back(m.text);
        return out;
    }
    bool said(const std::string& text) const
    {
        const auto e = errors();
        return std::find(e.begin(), e.end(), text) != e.end();
    }

    kvtest::TempDir dir{"register"};
    fs::path files = dir / "files";
    uitest::QuietView view;
    MainWindowCore core{view};
    TModemCommands modem{core};
    std::vector<calllist::TRegStationRec> stationsOfRun;
};

TEST_F(RegisterDialog, OlderRegisterIsShownEditedAndSavedAnew)
{
    kvtest::writeFileBytes(dir / "KV500REG.DBS", oldEntry("Bjornoya nord stasjon 7", "+47 5551234 5678 99", "BJ01", 12) +
                                                     oldEntry("Hopen", "10.0.0.5:4001", "HOP1", 3));
    TdlgAutoReadout dlg(nullptr);
    dlg.show();
    QApplication::processEvents();
    ASSERT_EQ(dlg.clbStations->count(), 2);
    EXPECT_EQ(dlg.clbStations->item(0)->text().toStdString(), "BJ01\tBjornoya nord stasjo");
    EXPECT_EQ(dlg.cbStation->count(), 2);
    EXPECT_EQ(dlg.edtCode->text(), "BJ01");
    EXPECT_EQ(dlg.edtPhone->text().toStdString(), "+47 5551234 5678");
    EXPECT_EQ(dlg.edtNumber->text(), "12");
    EXPECT_TRUE(dlg.WeekDayBoxes[0]->isChecked());
    EXPECT_FALSE(fs::exists(dir / "KV500REGdb.DBS"));
    shot(dlg, "register_initiate");
    dlg.PageControl1->setCurrentIndex(1);
    QApplication::processEvents();
    shot(dlg, "register_setup");

    // A typed code is stored upper case and padded; the save writes the new file.
    dlg.edtCode->setText("ab");
    dlg.MonthDayBoxes[2]->setChecked(true);
    dlg.btnSave->click();
    std::vector<calllist::TRegStationRec> saved;
    ASSERT_EQ(calllist::LoadStations(dir.str() + "/", saved), calllist::LoadResult::Ok);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].Code, "AB__");
    EXPECT_EQ(saved[0].MonthDays, 1u << 2);
    EXPECT_EQ(saved[1].Phone, "10.0.0.5:4001");
    EXPECT_EQ(fs::file_size(dir / "KV500REGdb.DBS"), 310u);

    // Another station chosen with unsaved edits: the question, answered No.
    dlg.edtPhone->setText("999");
    scripted().push("no");
    dlg.cbStation->setCurrentIndex(1);
    EXPECT_TRUE(said("Save changes to station configuration?"));
    EXPECT_EQ(dlg.edtCode->text(), "HOP1");
    EXPECT_EQ(dlg.logic.Stations[0].Phone, "+47 5551234 5678");
    dlg.PageControl1->setCurrentIndex(2);
    QApplication::processEvents();
    shot(dlg, "register_files");
}

TEST_F(RegisterDialog, PhonePastedWithALineBreakIsStoredWithout)
{
    kvui::OneLineEdits rule;  // as the program holds it
    calllist::TRegStationRec r;
    r.Code = "ST01";
    r.Name = "One";
    ASSERT_TRUE(calllist::SaveStations(dir.str() + "/", {r}));
    TdlgAutoReadout dlg(nullptr);
    dlg.show();
    dlg.PageControl1->setCurrentIndex(1);
    QApplication::processEvents();
    dlg.edtPhone->selectAll();
    guitest::pasteWithKeys(dlg.edtPhone, "5551234\r\n");
    dlg.btnSave->click();
    // The phone field of the entry: a length byte at 54, then the text.
    const std::string entry = kvtest::readFileBytes(dir / "KV500REGdb.DBS");
    ASSERT_EQ(entry.size(), 155u);
    EXPECT_EQ(entry.substr(54, 8), std::string("\x07") + "5551234");

    // Given to the register some other way, the break is left out all the same.
    TStationFields shown = dlg.logic.ShowStation();
    shown.Phone = "555\n1234\n";
    dlg.logic.StoreStation(shown);
    EXPECT_EQ(kvtest::readFileBytes(dir / "KV500REGdb.DBS").substr(54, 8), std::string("\x07") + "5551234");
}

TEST_F(RegisterDialog, UnknownVersionIsSaidAndKeptAsideByTheFirstSave)
{
    const std::string newer = std::string("\x02") + std::string(154, 'x');
    kvtest::writeFileBytes(dir / "KV500REGdb.DBS", newer);
    TdlgAutoReadout dlg(nullptr);
    dlg.show();
    QApplication::processEvents();
    EXPECT_TRUE(said("Database file version is unknown."));
    EXPECT_EQ(dlg.clbStations->count(), 0);
    ASSERT_TRUE(dlg.logic.AddStation("Hopen", "HOP1").empty());
    int kept = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
        kept += e.is_regular_file() && kvtest::readFileBytes(e.path()) == newer;
    EXPECT_EQ(kept, 1) << "the unreadable register keeps its backup name";
    EXPECT_EQ(fs::file_size(dir / "KV500REGdb.DBS"), 155u);
}

TEST_F(RegisterDialog, NameDialogRefusesEmptyAndUsedCodes)
{
    TdlgAutoReadout dlg(nullptr);
    dlg.show();
    QApplication::processEvents();
    int step = 0;
    std::function<void(TdlgStationName&)> act = [&](TdlgStationName& d) {
        d.edtName->setText("Hopen");
        d.NameExit();
        EXPECT_EQ(d.edtCode->text(), "HOPE");
        d.edtCode->clear();
        d.edtName->setText("");
        d.OKBtnClick();
        EXPECT_TRUE(d.isVisible()) << "empty code";
        d.edtName->setText("Hopen");
        d.edtCode->setText("HOPE");
        shot(d, "station_name");
        d.OKBtnClick();
        ++step;
    };
    guitest::whenModal<TdlgStationName>(act);
    dlg.AddClick();
    ASSERT_EQ(step, 1);
    EXPECT_TRUE(said("Station code empty"));
    ASSERT_EQ(dlg.logic.Stations.size(), 1u);
    EXPECT_EQ(dlg.logic.Stations[0].Name, "Hopen");

    guitest::whenModal<TdlgStationName>([&](TdlgStationName& d) {
        d.edtName->setText("Hope bay");
        d.edtCode->setText("hope");
        d.OKBtnClick();
        EXPECT_TRUE(d.isVisible()) << "used code";
        d.reject();
    });
    dlg.AddClick();
    EXPECT_TRUE(said("Station code must be unique!"));
    EXPECT_EQ(dlg.logic.Stations.size(), 1u);
    EXPECT_EQ(calllist::EncodeStation(dlg.logic.Stations[0]).size(), 155u);
    EXPECT_EQ(fs::file_size(dir / "KV500REGdb.DBS"), 155u);
}

TEST_F(RegisterDialog, StartButtonsRefuseWhatCannotRun)
{
    calllist::TRegStationRec r;
    r.Code = "ST01";
    r.Name = "One";
    r.NextFileNumber = 12;
    ASSERT_TRUE(calllist::SaveStations(dir.str() + "/", {r}));
    TdlgAutoReadout dlg(nullptr);
    dlg.show();
    QApplication::processEvents();
    dlg.btnImmediate->click();
    EXPECT_TRUE(said("No stations selected."));
    EXPECT_TRUE(dlg.isVisible());

    dlg.btnAll->click();
    dlg.edtRetryInterval->setText("x");
    dlg.edtRetries->setText("3");
    dlg.btnTimed->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.StartMode, 2);
    auto& run = dlgCallList->logic();
    ASSERT_EQ(run.Entries.size(), 1u);
    EXPECT_EQ(run.Entries[0].Code, "ST01");
    EXPECT_EQ(run.RetryMinutes, 15) << "not a number";
    EXPECT_EQ(run.MaxRounds, 3);
    EXPECT_EQ(run.Mode, 2);

    // The files folder gone: said, and the dialog closes.
    fs::remove_all(files);
    dlg.show();
    QApplication::processEvents();
    dlg.btnImmediate->click();
    EXPECT_TRUE(said("Directory " + files.string() + "/ is not available."));
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.StartMode, -1);
}

// Enter typed in the start page's fields changes no station's tick and
// starts nothing: the form has no default button.
TEST_F(RegisterDialog, EnterInAFieldLeavesTheSelectionAlone)
{
    calllist::TRegStationRec one, two;
    one.Code = "ST01";
    one.Name = "One";
    two.Code = "ST02";
    two.Name = "Two";
    ASSERT_TRUE(calllist::SaveStations(dir.str() + "/", {one, two}));
    TdlgAutoReadout dlg(nullptr);
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    ASSERT_EQ(dlg.clbStations->count(), 2);
    dlg.clbStations->item(1)->setCheckState(Qt::Checked);
    for (QLineEdit* field : {dlg.edtReadTime, dlg.edtRetryInterval, dlg.edtRetries}) {
        SCOPED_TRACE(field->objectName().toStdString());
        field->setFocus();
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(field, key);
        QApplication::processEvents();
        EXPECT_EQ(dlg.clbStations->item(0)->checkState(), Qt::Unchecked);
        EXPECT_EQ(dlg.clbStations->item(1)->checkState(), Qt::Checked);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.StartMode, -1);
    }
    EXPECT_TRUE(scripted().messages.empty());
}

TEST_F(RegisterDialog, ExportAddsTxtAndAsksBeforeReplacing)
{
    calllist::TRegStationRec r;
    r.Code = "ST01";
    r.Name = "One";
    r.Phone = "5551234";
    r.NextFileNumber = 12;
    ASSERT_TRUE(calllist::SaveStations(dir.str() + "/", {r}));
    TdlgAutoReadout dlg(nullptr);
    dlg.show();
    QApplication::processEvents();
    scripted().push((dir / "list").string());
    dlg.ExportClick();
    const std::string text = kvtest::readFileBytes(dir / "list.txt");
    EXPECT_EQ(text, "Kode Stasjon navn         Telefon nr.      Neste filnummer\r\n"
                    "ST01 One" + std::string(38, ' ') + "5551234" + std::string(94, ' ') + "  12\r\n");
    // Again, answering No to the replace question: the file stays.
    kvtest::writeFileBytes(dir / "list.txt", "mine");
    scripted().push((dir / "list.txt").string());
    scripted().push("no");
    dlg.ExportClick();
    EXPECT_TRUE(said((dir / "list.txt").string() + "\rThis file already exists.\rDo you want to replace it?"));
    EXPECT_EQ(kvtest::readFileBytes(dir / "list.txt"), "mine");
}

TEST_F(RegisterDialog, CallListShowsEachStationsStatus)
{
    auto& run = dlgCallList->logic();
    run.Entries = {{"ST01", 0, 0, csOK}, {"ST02", 0, 0, csFail}, {"NET1", 0, 0, csActive}, {"ST04", 0, 0, csEmpty},
                   {"ST05", 0, 0, csNoInst}, {"ST06", 0, 0, csNone}};
    run.Mode = 3;
    run.StartTime = EncodeDate(2026, 12, 15) + 0.75;
    dlgCallList->show();
    QApplication::processEvents();
    dlgCallList->Timer1->stop();
    dlgCallList->WatchTimer->stop();
    dlgCallList->ShowStations(2);
    QApplication::processEvents();
    const auto* lb = dlgCallList->lbStatus;
    ASSERT_EQ(lb->count(), 6);
    const char* texts[] = {"ST01 OK", "ST02 Fail", "NET1 Active", "ST04 Empty", "ST05 No inst", "ST06 "};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(lb->item(i)->text().toStdString(), texts[i]);
    EXPECT_EQ(lb->item(0)->foreground().color(), QColor(0, 128, 0));
    EXPECT_EQ(lb->item(1)->foreground().color(), QColor(255, 0, 0));
    EXPECT_TRUE(lb->item(2)->font().bold());
    EXPECT_FALSE(lb->item(1)->font().bold());
    EXPECT_EQ(dlgCallList->GroupBox1->title(), "Daily readout");
    EXPECT_EQ(dlgCallList->lblNextCall->text(), "Next call: 2026.12.15 18:00");
    shot(*dlgCallList, "call_list");
    dlgCallList->hide();
}

// The call list minimised and restored in the middle of a daily run, a
// network station's call taking the link meanwhile: the run goes on (as when the
// window stays on the screen), and when it ends the link has its own
// address, port and HTTP choice back, not the station's.
TEST_F(RegisterDialog, MinimisingTheCallListKeepsTheRunAndTheLinksOwnAddress)
{
    auto& run = dlgCallList->logic();
    run.Entries = {{"NET1", 0, 0, csNone}};
    run.Mode = 3;
    run.StartTime = EncodeDate(2099, 1, 1);  // far ahead: the run waits
    core.InstComm.SetPort(5);
    core.InstComm.IPaddress = "127.0.0.2";
    core.InstComm.TCPPort = 1;
    core.InstComm.UseHTTP = true;
    bool runningMinimised = false, runningRestored = false, checked = false;
    QTimer::singleShot(0, dlgCallList, [&] {
        dlgCallList->showMinimized();
        QApplication::processEvents();
        runningMinimised = run.Running;
        // What the station's call sets.
        core.InstComm.IPaddress = "127.0.0.1";
        core.InstComm.TCPPort = 4001;
        core.InstComm.UseHTTP = false;
        dlgCallList->showNormal();
        QApplication::processEvents();
        runningRestored = run.Running;
        checked = true;
        dlgCallList->CancelBtn->click();
    });
    dlgCallList->Execute();
    ASSERT_TRUE(checked);
    EXPECT_TRUE(runningMinimised);
    EXPECT_TRUE(runningRestored);
    EXPECT_EQ(core.InstComm.IPaddress, "127.0.0.2");
    EXPECT_EQ(core.InstComm.TCPPort, 1);
    EXPECT_TRUE(core.InstComm.UseHTTP);
}

// Two stations whose probes talk by themselves (a line every 3 s, a data
// line every 10 s, their set-up for "S" but never their menu), two rounds 15
// minutes apart. Each call gives up within its limits and fails: nothing is
// left of its set, the converter is told the read-out failed and the line
// is hung up; then the next station and the next round follow, and the run
// ends by itself. Each call is allowed ten minutes (six starts of about half
// a minute, then two minutes of lines before the converter is released),
// so the run ends within 15 + 2 x 10 minutes. Meanwhile the window's step
// line shows the step the call is at.
TEST_F(RegisterDialog, TwoTalkativeStationsFailAndTheRunEndsByItself)
{
    kvsim::Simulator sim;
    sim.start("dialup_station", {kvsim::Transport::Memory, "9600 7E1", {{"talk", "1"}}});
    sim.mapTo(3);
    platform::FakeWaiter clock;
    platform::setWaiter(&clock);
    struct Restore {
        MainWindowCore& core;
        ~Restore()
        {
            core.InstComm.Close();
            platform::setWaiter(nullptr);
        }
    } restore{core};
    core.create("");
    core.AddTerminalLine("");
    auto& run = dlgCallList->logic();
    core.Neighbours.callListCalling = [] { return true; };
    core.Neighbours.callListChar = [&run](unsigned char c) { run.ReceiveChar(c); };
    core.InstComm.SetPort(3);
    ASSERT_TRUE(core.InstComm.Open());
    auto link = platform::findMemoryLink(sim.device().substr(4));
    ASSERT_TRUE(link);
    link->setModemBits(platform::kModemCtsOn);

    for (const auto& [code, phone] : {std::pair<std::string, std::string>{"ST01", "5551234"}, {"ST02", "5551235"}}) {
        calllist::TRegStationRec r;
        r.Code = code;
        r.Name = "Station " + code;
        r.NextFileNumber = 12;
        r.Phone = phone;
        stationsOfRun.push_back(r);
        run.Entries.push_back({code, 0, 0, csNone});
    }
    run.FilesPath = files.string() + "/";
    run.Mode = 1;
    run.RetryMinutes = 15;
    run.MaxRounds = 2;
    run.StartTime = run.Now();
    dlgCallList->show();
    QApplication::processEvents();
    dlgCallList->Timer1->stop();  // the test runs the tick itself
    dlgCallList->WatchTimer->stop();

    const int64_t t0 = clock.nowMs();
    bool stopped = false;
    int behind = 0;
    std::set<std::string> shown;
    clock.onSleep = [&](int64_t now) {
        core.Timer1Timer();
        const std::string label = dlgCallList->lblStatus->text().toStdString();
        behind += label != run.Status;
        if (shown.insert(label).second && label == "Download finished")
            shot(*dlgCallList, "call_list_talkative");
        // A run that does not end by itself is stopped after four hours.
        if (now - t0 > 4 * 3'600'000 && run.Running) {
            stopped = true;
            run.Running = false;
        }
    };
    run.Running = true;
    run.Timer1Timer();
    const int64_t took = clock.nowMs() - t0;
    clock.onSleep = nullptr;

    EXPECT_FALSE(stopped) << "the run did not end by itself";
    EXPECT_LE(took, (15 + 2 * 10) * 60'000);
    EXPECT_EQ(run.Entries[0].Status, csFail);
    EXPECT_EQ(run.Entries[1].Status, csFail);
    EXPECT_EQ(run.CancelCaption, "Close");
    EXPECT_EQ(sim.get("dials"), "4") << "each station called in each round";
    const std::string r = sim.received();
    EXPECT_NE(r.find("ATDT5551234\r"), std::string::npos);
    EXPECT_NE(r.find("ATDT5551235\r"), std::string::npos);
    EXPECT_EQ(sim.get("result"), "fail") << "the converter was told the read-out failed";
    EXPECT_EQ(sim.state(), "command") << "hung up";
    EXPECT_FALSE(fs::exists(files / "ST01__12.KV5"));
    EXPECT_FALSE(fs::exists(files / "ST02__12.KV5"));
    EXPECT_EQ(stationsOfRun[0].NextFileNumber, 12);
    EXPECT_EQ(stationsOfRun[1].NextFileNumber, 12);

    EXPECT_EQ(behind, 0) << "the step line lagged behind the call";
    for (const char* step : {"Calling ST01", "Calling ST02", "StartInstrument", "Waking Instrument",
                             "Download finished", "Stopping converter"})
        EXPECT_TRUE(shown.count(step)) << step;
    dlgCallList->hide();
}

// A call runs inside the window's tick, its download in a loop of its own;
// the watch must still see the read-out stop sending and cancel it (here the
// tick's handler holds a loop of its own, as a call's download does, and the
// clock is past the deadline of the next character).
TEST_F(RegisterDialog, ASilentReadOutIsCancelledWhileACallHoldsTheTick)
{
    platform::FakeWaiter clock;
    platform::setWaiter(&clock);
    struct Restore {
        ~Restore() { platform::setWaiter(nullptr); }
    } restore;
    auto& run = dlgCallList->logic();
    int cancels = 0;
    run.Host.DownloadReading = [] { return true; };
    run.Host.CancelDownload = [&cancels] { ++cancels; };
    dlgCallList->show();
    QApplication::processEvents();
    run.Mode = 1;
    run.Running = true;
    bool held = false;
    bool callEnded = false;
    int cancelsDuringCall = -1;
    // After the window's own handler of the tick: from here the tick holds a
    // call whose download reads on.
    QObject::connect(dlgCallList->Timer1, &QTimer::timeout, dlgCallList.Form(), [&] {
        if (held)
            return;
        held = true;
        run.Running = true;
        run.Busy = true;
        run.Deadline = clock.nowMs() - 1;
        QEventLoop download;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &download, [&] {
            if (cancels > 0)
                download.quit();
        });
        poll.start(20);
        QTimer::singleShot(10000, &download, &QEventLoop::quit);
        download.exec();
        // The call ends with its download.
        cancelsDuringCall = cancels;
        run.Busy = false;
        run.Running = false;
        callEnded = true;
    });
    QEventLoop wait;
    QTimer::singleShot(15000, &wait, &QEventLoop::quit);
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, &wait, [&] {
        if (callEnded)
            wait.quit();
    });
    done.start(20);
    wait.exec();
    EXPECT_TRUE(callEnded) << "the tick ran a call";
    EXPECT_EQ(cancelsDuringCall, 1) << "the silent read-out was cancelled once, during its call";
    dlgCallList->hide();
}

} // namespace
