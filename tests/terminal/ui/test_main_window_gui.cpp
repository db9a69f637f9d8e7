// The main window's creation and destruction: defaults with an empty
// settings folder, a pre-seeded settings file applied and written back, the
// command-line switches, the terminal forms, and the program as a process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/registry_ini.h"
#include "platform/settings.h"
#include "support/empty_stores.h"
#include "support/temp_dir.h"
#include "terminal/data/globals.h"
#include "terminal/data/seawater.h"
#include "terminal/data/selection.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/std_depths.h"
#include "terminal/ui/comm/startup_text_option.h"
#include "terminal/ui/core/receive_state.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/gui_helpers.h"

using namespace kvdata;
using namespace kvcomm;

using namespace kvui;

namespace {

using guitest::NoTimers;

void clearSettings()
{
    kvtest::emptySettingsStores();
}

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearSettings();
        RecordsLoaded = false;  // no set open, as when the program starts
        // No extension library in these tests.
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder(dir.str());
    }
    std::unique_ptr<TForm1> make(std::vector<std::string> args = {})
    {
        return std::make_unique<TForm1>(args, TForm1::Options{&timers});
    }
    kvtest::TempDir dir;
    NoTimers timers;
};

TEST_F(MainWindow, EmptySettingsFolderGivesTheDefaults)
{
    {
        auto f = make();
        EXPECT_EQ(Form1, f.get());
        const TQrObjComm& inst = f->core.InstComm;
        EXPECT_EQ(inst.Port(), 1);
        EXPECT_EQ(inst.Baud(), 9600u);
        EXPECT_EQ(inst.Parity(), 'e');
        EXPECT_EQ(inst.Wlen(), 7);
        EXPECT_TRUE(inst.XonXoff());
        EXPECT_FALSE(inst.UseIP());
        EXPECT_TRUE(inst.EnableIP);
        EXPECT_EQ(inst.TCPPort, 10000);
        EXPECT_EQ(f->core.AuxComm.Port(), 0);
        EXPECT_EQ(f->core.AuxComm.FPortName(), "Disabled");
        EXPECT_FALSE(f->core.AuxComm.UseTCP());
        EXPECT_EQ(f->lblInstComm->text(), "Inst: Com1");
        EXPECT_EQ(f->lblAuxComm->text(), "Aux: Disabled");
        EXPECT_TRUE(f->btnSonar->isHidden());
        EXPECT_EQ(f->Page(), 3);  // no set open: the list page
        EXPECT_EQ(f->windowTitle(), "MEVO Orvane");
        EXPECT_FALSE(f->PaintBoxTerm->isHidden());
        EXPECT_TRUE(f->memComm->isHidden());
        EXPECT_TRUE(f->sbtnDB->isHidden());
        EXPECT_EQ(DensityMode, 2);  // Settings/Density defaults to true
        EXPECT_EQ(IriHsBufMax, 500);
        EXPECT_EQ(f->btnMergeFiles->property("Tag").toInt(), 0x534D4752);
        EXPECT_GE(f->minimumWidth(), 770);
    }
    EXPECT_EQ(Form1, nullptr);
    // The values written back at exit.
    platform::RegistryIniFile store(kSettingsRoot);
    EXPECT_EQ(store.ReadString("Comm", "IP", ""), "10.0.0.1");
    EXPECT_EQ(store.ReadInteger("Comm", "TCPPort", 0), 10000);
    EXPECT_EQ(store.ReadInteger("AuxComm", "UDPPort", 0), 4001);
    EXPECT_EQ(store.ReadInteger("RefInst", "Port", 0), 1);
    EXPECT_TRUE(store.ReadBool("Settings", "Density", false));
    EXPECT_EQ(store.ReadInteger("Settings", "OxUnit", 0), 1);
}

TEST_F(MainWindow, PreSeededSettingsAreAppliedAndWrittenBack)
{
    {
        platform::RegistryIniFile seed(kSettingsRoot);
        const int depths[] = {10, 20, 15, 40, 50};
        for (int i = 0; i < 5; ++i)
            seed.WriteInteger("KV500StdDepth", std::to_string(i + 1), depths[i]);
        seed.WriteString("Options", "MinDybdeForslag", "1,5");
        seed.WriteInteger("Settings", "StdDypAvgMax", 40);
        seed.WriteInteger("Comm", "Port", 3);
        seed.WriteInteger("Comm", "Kv500Baud", 4800);
        seed.WriteString("Comm", "Kv500Parity", "None");
        seed.WriteInteger("AuxComm", "Port", 2);
        seed.WriteBool("Settings", "GPS", true);
        seed.WriteInteger("Settings", "OxUnit", 4);
        seed.WriteInteger("Settings", "ExportLocale", 2);
        seed.WriteInteger("Comm", "ShowStartupText", 0);
        seed.WriteString("Directory", "Kv500", dir.str());
    }
    {
        auto f = make();
        EXPECT_EQ(f->core.InstComm.Port(), 3);
        EXPECT_EQ(f->core.InstComm.Baud(), 4800u);
        EXPECT_EQ(f->core.InstComm.Parity(), 'N');
        EXPECT_EQ(f->core.InstComm.Wlen(), 8);
        EXPECT_EQ(f->lblAuxComm->text(), "Aux: Com2");
        EXPECT_FALSE(f->btnSonar->isHidden());
        EXPECT_TRUE(f->mnuGPSPos->isChecked());
        EXPECT_FALSE(f->PanelGPS->isHidden());
        EXPECT_TRUE(UseGpsPos);
        EXPECT_EQ(OxygenUnit, 2);
        EXPECT_FALSE(f->startup.showStartupText);
        // The standard depths as stored, repaired above their predecessors and sorted.
        const std::array<int32_t, 33> depths{10,  15,  20,  40,  50,  51,  52,  53,  54,  55,  56,
                                             57,  60,  70,  80,  90,  100, 125, 150, 175, 200, 225,
                                             250, 275, 300, 325, 350, 375, 400, 425, 450, 475, 500};
        EXPECT_EQ(StdDepths, depths);
        EXPECT_DOUBLE_EQ(MinDepthSuggestion, 1.5);
        EXPECT_EQ(std::filesystem::current_path(), dir.path());
        // The user changes two options before leaving.
        f->mnuGPSPos->setChecked(false);
        f->mnuDensity->setChecked(false);
        EXPECT_TRUE(f->PanelGPS->isHidden());
        EXPECT_EQ(DensityMode, 1);
    }
    platform::RegistryIniFile store(kSettingsRoot);
    EXPECT_FALSE(store.ReadBool("Settings", "GPS", true));
    EXPECT_FALSE(store.ReadBool("Settings", "Density", true));
    EXPECT_EQ(store.ReadInteger("Settings", "OxUnit", 0), 4);
    EXPECT_EQ(store.ReadInteger("Settings", "ExportLocale", 0), 2);
    EXPECT_EQ(store.ReadInteger("Settings", "StdDypAvgMax", 0), 40);
    EXPECT_EQ(store.ReadString("Directory", "Kv500", ""), dir.str());
}

TEST_F(MainWindow, CommandLineSwitches)
{
    {
        auto f = make({"debugfast"});
        EXPECT_FALSE(f->sbtnDB->isHidden());
        EXPECT_FALSE(f->memComm->isHidden());  // memo terminal for this run
        EXPECT_TRUE(f->PaintBoxTerm->isHidden());
        EXPECT_TRUE(f->Edit1->isHidden());
        f->AddTerminalLine("hello");
        EXPECT_EQ(f->memComm->toPlainText().split('\n').last(), "hello");
    }
    {
        auto f = make({"AUTODOWNDEBUG"});
        EXPECT_TRUE(AutoDownloadDebug);
        EXPECT_TRUE(f->sbtnDB->isHidden());
        EXPECT_FALSE(f->PaintBoxTerm->isHidden());  // FAST was for that run only
    }
    auto f = make({"/path/to/set.KV5"});
    EXPECT_TRUE(AutoDownloadDebug);  // the stored value
}

// The terminal's edits get the fixed-pitch font once their page is chosen,
// in the painted form and in the memo form alike.
TEST_F(MainWindow, TerminalEditsTakeTheFixedPitchFontWhenTheirPageIsChosen)
{
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const char* args : {"", "debugfast"}) {
        SCOPED_TRACE(args);
        auto f = make(*args ? std::vector<std::string>{args} : std::vector<std::string>{});
        f->SetPage(2);
        EXPECT_EQ(f->memComm->font().family(), fixed.family());
        EXPECT_EQ(f->Edit1->font().family(), fixed.family());
        EXPECT_EQ(f->Edit1->width(), QFontMetrics(fixed).horizontalAdvance("MM") + 4);
        // Leaving the page and coming back keeps them.
        f->SetPage(3);
        f->SetPage(2);
        EXPECT_EQ(f->Edit1->width(), QFontMetrics(fixed).horizontalAdvance("MM") + 4);
    }
}

TEST_F(MainWindow, PaintedTerminalFollowsItsTail)
{
    auto f = make();
    f->resize(900, 640);
    f->SetPage(2);
    f->show();
    QApplication::processEvents();
    for (int i = 0; i < 200; ++i)
        f->core.HandleChunk("line " + std::to_string(i) + "\r\n");
    f->PaintBoxTerm->repaint();
    const auto layout = f->termLayout();
    ASSERT_GT(layout.visible, 5);
    EXPECT_TRUE(f->ScrollBarTerm->isEnabled());
    // The input edit sits on the last visible line, after its text.
    EXPECT_GE(f->Edit1->y(), f->PaintBoxTerm->height() - 3 * layout.lineHeight);
    EXPECT_EQ(f->GetTerminalTail(2), "line 199");

    // The wheel moves the terminal up and stops following the tail.
    const int before = f->ScrollBarTerm->value();
    f->CMMouseWheel(120);
    EXPECT_EQ(f->ScrollBarTerm->value(), before - 1);
    EXPECT_FALSE(f->core.FollowTail);

    if (const char* shot = std::getenv("KV_SCREENSHOT"); shot && *shot) {
        f->AddTerminalLine(kWakeHintText);
        f->core.HandleChunk("\r\nKV500 STD probe  SN 1234  Main Menu\r\n  <F> Dump memory\r\n");
        f->PaintBoxTerm->repaint();
        f->grab().save(QString::fromUtf8(shot));
    }
    f->hide();
}

TEST_F(MainWindow, TheStartupHintOptionOfTheCommunicationDialog)
{
    auto f = make();
    QDialog dialog;
    auto* box = new QCheckBox("Show startup text", &dialog);
    box->setObjectName("cbStartupText");
    box->setChecked(false);
    EXPECT_EQ(FindStartupTextCheckBox(&dialog), box);
    ShowStartupTextOption(&dialog);
    EXPECT_TRUE(box->isChecked());  // the option as read: on
    box->setChecked(false);
    SaveStartupTextOption(&dialog);
    EXPECT_FALSE(f->startup.showStartupText);
    EXPECT_EQ(platform::RegistryIniFile(kSettingsRoot).ReadInteger("Comm", "ShowStartupText", 9), 0);

    // A dialog without the box: neither shown nor saved.
    QDialog other;
    new QCheckBox(&other);
    EXPECT_EQ(FindStartupTextCheckBox(&other), nullptr);
    f->startup.showStartupText = true;
    SaveStartupTextOption(&other);
    EXPECT_TRUE(f->startup.showStartupText);
    // One with more objects than the walk accepts.
    QDialog crowded;
    for (int i = 0; i < 4100; ++i)
        new QObject(&crowded);
    (new QCheckBox(&crowded))->setObjectName("cbStartupText");
    EXPECT_EQ(FindStartupTextCheckBox(&crowded), nullptr);
}

// The terminal program as a process, on the offscreen platform, with its
// settings and data under `home`; it traces to a pipe that is read up to a
// line the test waits for.
class ProgramRun {
public:
    explicit ProgramRun(const std::filesystem::path& home)
    {
        const std::string exe = (kvtest::binaryDir() / "bin" / "MEVO_OV_Runtime").string();
        EXPECT_TRUE(std::filesystem::exists(exe)) << exe;
        int err[2];
        if (pipe(err) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(err[1], 2);
            close(err[0]);
            setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
            setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
            setenv("KV_SYSTEM_CONFIG_DIR", (home / "system").c_str(), 1);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("KV_TRACE", "1", 1);
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
            execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(err[1]);
        err_ = err[0];
    }
    ~ProgramRun()
    {
        if (pid_ > 0)
            end();
    }

    // Reads the trace until a whole line holding `text` has come; false when
    // the program ended first.
    bool waitFor(const std::string& text)
    {
        char buf[4096];
        for (;;) {
            const std::size_t at = output_.find(text);
            if (at != std::string::npos && output_.find('\n', at) != std::string::npos)
                return true;
            const ssize_t n = err_ >= 0 ? read(err_, buf, sizeof buf) : -1;
            if (n <= 0)
                return false;
            output_.append(buf, static_cast<size_t>(n));
        }
    }

    // Asks the program to end as the update installer does, reads what is
    // left of its trace, and gives its exit status.
    int end()
    {
        kill(pid_, SIGTERM);
        // Drain what is left so the program never blocks on a full pipe.
        char buf[4096];
        ssize_t n = 0;
        while ((n = read(err_, buf, sizeof buf)) > 0)
            output_.append(buf, static_cast<size_t>(n));
        close(err_);
        err_ = -1;
        int status = 0;
        const pid_t ended = waitpid(pid_, &status, 0);
        pid_ = -1;
        return ended > 0 ? status : -1;
    }

    const std::string& output() const { return output_; }

private:
    pid_t pid_ = -1;
    int err_ = -1;
    std::string output_;
};

// The program itself: it starts on an empty settings folder, and a request
// to end (as the update installer sends) closes it with its settings saved.
TEST(Program, StartsAndEndsCleanlyWhenAsked)
{
    kvtest::TempDir home;
    std::filesystem::create_directories(home / "config");
    ProgramRun run(home.path());
    ASSERT_TRUE(run.waitFor("Main window created")) << run.output();
    const int status = run.end();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string conf = kvtest::readFileBytes(home / "config" / "QRX" / "RaVezed.conf");
    EXPECT_NE(conf.find("\"TCPPort\"=dword:00002710"), std::string::npos) << conf;
    EXPECT_NE(conf.find("\"KvHeading\"=dword:00000001"), std::string::npos) << conf;
}

// A start in which nothing changes leaves the settings file as it was: its
// bytes, its time and its inode (a file written anew by rename gets another),
// up to the first activation. The first run makes the file, as a user's first
// start does; the run after it finds every value there. A print heading the
// user turned off is not written over either.
TEST(Program, AStartWithNothingChangedLeavesTheSettingsFileAlone)
{
    kvtest::TempDir home;
    std::filesystem::create_directories(home / "config");
    {
        ProgramRun first(home.path());
        ASSERT_TRUE(first.waitFor("First activation")) << first.output();
        const int status = first.end();
        ASSERT_TRUE(WIFEXITED(status)) << first.output();
    }
    const std::filesystem::path file = home / "config" / "QRX" / "RaVezed.conf";
    ASSERT_TRUE(std::filesystem::exists(file));
    for (const bool heading : {true, false}) {
        SCOPED_TRACE(heading ? "KvHeading on" : "KvHeading off");
        if (!heading) {
            std::string conf = kvtest::readFileBytes(file);
            const std::string on = "\"KvHeading\"=dword:00000001";
            const std::size_t at = conf.find(on);
            ASSERT_NE(at, std::string::npos) << conf;
            conf.replace(at, on.size(), "\"KvHeading\"=dword:00000000");
            kvtest::writeFileBytes(file, conf);
        }
        const std::string before = kvtest::readFileBytes(file);
        struct stat was {};
        ASSERT_EQ(stat(file.c_str(), &was), 0);
        // The file system's clock moves on, so a write would show in the time.
        usleep(20000);

        ProgramRun run(home.path());
        ASSERT_TRUE(run.waitFor("First activation")) << run.output();
        struct stat now {};
        ASSERT_EQ(stat(file.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
        EXPECT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
        EXPECT_EQ(kvtest::readFileBytes(file), before);
        const int status = run.end();
        ASSERT_TRUE(WIFEXITED(status)) << run.output();
        // The closing write keeps the value the user set.
        const std::string after = kvtest::readFileBytes(file);
        EXPECT_NE(after.find(heading ? "\"KvHeading\"=dword:00000001" : "\"KvHeading\"=dword:00000000"),
                  std::string::npos)
            << after;
    }
}

} // namespace
