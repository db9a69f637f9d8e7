// The export commands in the main window: the batch export at the first
// activation with the set closed afterwards, the export date and time format
// dialog with its choice written back with the window's settings, and the
// real program exporting a folder headless with its answers from a file.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/settings.h"
#include "terminal/data/file_set_fixture.h"
#include "terminal/data/std_tables.h"
#include "terminal/export/folder_export.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/export_commands.h"
#include "terminal/ui/export_date_time_dlg.h"
#include "terminal/ui/export/file_comm_dlg.h"
#include "terminal/ui/export/surfer_dlg.h"
#include "terminal/ui/views/export_dlg.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/gui_helpers.h"

using namespace kvdata;
using namespace kvcomm;

using namespace kvui;
namespace fs = std::filesystem;

namespace {

using guitest::NoTimers;

// Each test starts with no settings file and with the extension binding pointed at the test
// folder, which holds no extension library; makeForm then builds a main window with the given
// command line and installs the export commands on it.
class ExportWindow : public fstest::FileSetTest {
protected:
    void SetUp() override
    {
        fstest::FileSetTest::SetUp();
        fstest::scripted().lenient = false;
        // Without the settings file, the window reads defaults except for what a test writes to
        // the registry before it builds the window.
        std::filesystem::remove(platform::settingsFilePath(platform::Hive::CurrentUser));
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder(dir.str());  // no extension library here
    }
    void TearDown() override
    {
        // The window is destroyed before the file-set teardown runs, and `form` is declared after
        // `timers`, so the window never outlives the timers it was given.
        form.reset();
        fstest::FileSetTest::TearDown();
    }
    void makeForm(std::vector<std::string> args)
    {
        form = std::make_unique<TForm1>(args, TForm1::Options{&timers});
        // This window has none of the start-up forms: the export commands
        // find none, not the forms of an earlier test's window.
        SurferDlg = nullptr;
        FileCommDlg = nullptr;
        ExportDlg = nullptr;
        // The dialog globals are nulled first, so the commands are installed against this window
        // alone.
        InstallExportCommands(*form);
    }

    NoTimers timers;
    std::unique_ptr<TForm1> form;
};

TEST_F(ExportWindow, BatchExportRunsAtTheFirstActivationAndClosesTheSet)
{
    make({"full", "cond_only"});
    const fs::path in = dir / "in";
    fs::create_directories(in);
    for (const char* f : {"FULL.KV5", "FULL.RF2", "CAST1.KV5"})
        fs::copy_file(dir / f, in / f);
    // The target folder does not exist yet; the export has to create it.
    makeForm({"export", in.string(), (dir / "out").string()});
    form->SetPage(2);
    // Two answers, one for the confirmation and one for the summary. Non-lenient prompting throws
    // on any third question.
    fstest::scripted().push("ok");
    fstest::scripted().push("ok");
    form->FormActivate();
    form->FormActivate();  // a second question would find no answer and throw

    EXPECT_EQ(fstest::shown().size(), 2u);
    // Without /overwrite the summary counts files found, skipped and exported.
    EXPECT_EQ(fstest::shown().back(), "Files found: 2\r\nFiles skipped: 0\r\nFiles exported: 2");
    EXPECT_TRUE(fs::exists(dir / "out" / "FULL.txt"));
    EXPECT_TRUE(fs::exists(dir / "out" / "CAST1.txt"));
    // The last set read is forgotten and the list page shown.
    EXPECT_FALSE(RecordsLoaded);
    EXPECT_EQ(MeasCount, 0);
    EXPECT_TRUE(MeasFileBase.empty());
    // The page was set to 2 before activation; the export leaves the list page, 3, with the Export
    // menu disabled.
    EXPECT_EQ(form->Page(), 3);
    EXPECT_FALSE(form->mnuExport->isEnabled());
    EXPECT_EQ(form->GetStatusText(), "");
    EXPECT_FALSE(BatchMode);
}

TEST_F(ExportWindow, DateTimeFormatChoiceIsKeptWithTheWindowsSettings)
{
    {
        // The block ends the Registry object before the window is built, so the window reads
        // format 2 at start-up.
        platform::Registry reg(platform::Hive::CurrentUser);
        ASSERT_TRUE(reg.openKey("Software\\QRX\\RaVezed\\Settings", true));
        reg.writeInteger("ExportLocale", 2);
    }
    makeForm({});
    EXPECT_EQ(ExportDateTimeFormat, 2);

    // The Display menu offers the dialog, which shows the current choice.
    QAction* item = nullptr;
    // Looks the item up by its text; if several match, the last one wins.
    for (QAction* a : form->mnuDisplay->actions())
        if (a->text() == "Select export file date/time format")
            item = a;
    ASSERT_NE(item, nullptr);
    {
        TdlgExportDateTime dlg(form.get());
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), "Export file date / time format");
        // The radio buttons are indexed by format number, so button 2 is checked for format 2.
        EXPECT_TRUE(dlg.rgLocaleButtons[2]->isChecked());
        EXPECT_EQ(dlg.rgLocaleButtons[1]->text(), "dd.mm.yyyy hh:mm:ss");
        dlg.rgLocaleButtons[1]->click();
        dlg.OKBtn->click();
        EXPECT_EQ(ExportDateTimeFormat, 1);
        EXPECT_FALSE(dlg.isVisible());

        // Cancel keeps the choice.
        dlg.show();
        dlg.rgLocaleButtons[0]->click();
        dlg.CancelBtn->click();
        EXPECT_EQ(ExportDateTimeFormat, 1);
    }

    // Destroying the window writes its settings back, so the registry then holds the choice made
    // by OK (1), not Cancel's 0.
    form.reset();
    platform::Registry reg(platform::Hive::CurrentUser);
    ASSERT_TRUE(reg.openKey("Software\\QRX\\RaVezed\\Settings", false));
    EXPECT_EQ(reg.readInteger("ExportLocale"), 1);
}

// The list's titles in the exported files follow the depth mode and the
// oxygen unit the program was started with.
TEST_F(ExportWindow, BatchExportTitlesFollowDepthModeAndOxygenUnit)
{
    make({"full"});
    const fs::path in = dir / "in";
    fs::create_directories(in);
    for (const char* f : {"FULL.KV5", "FULL.RF2", "FULL.OX2", "FULL.OP2"})
        fs::copy_file(dir / f, in / f);
    struct Case {
        int depthType, oxUnit;  // as stored: OxUnit 1 mg/l, 2 ml/l
        const char* titles;
    };
    // Every combination of depth mode (0 or 1) and oxygen unit (1 or 2) changes only the seventh
    // and eleventh titles.
    for (const Case c : {Case{0, 1, "Ser;Meas;Sal.;Cond.;Temp;Ox %;mg/l;T (FTU);Density;S. vel.;Press;Date;Time"},
                         Case{1, 1, "Ser;Meas;Sal.;Cond.;Temp;Ox %;mg/l;T (FTU);Density;S. vel.;Depth(u);Date;Time"},
                         Case{0, 2, "Ser;Meas;Sal.;Cond.;Temp;Ox %;ml/l;T (FTU);Density;S. vel.;Press;Date;Time"},
                         Case{1, 2, "Ser;Meas;Sal.;Cond.;Temp;Ox %;ml/l;T (FTU);Density;S. vel.;Depth(u);Date;Time"}}) {
        SCOPED_TRACE(c.titles);
        {
            platform::Registry reg(platform::Hive::CurrentUser);
            ASSERT_TRUE(reg.openKey("Software\\QRX\\RaVezed\\Settings", true));
            reg.writeInteger("DepthType", c.depthType);
            reg.writeInteger("OxUnit", c.oxUnit);
        }
        // /overwrite lets each pass replace the FULL.txt written by the pass before.
        makeForm({"export", "/overwrite", in.string(), (dir / "out").string()});
        fstest::scripted().push("ok");
        fstest::scripted().push("ok");
        form->FormActivate();
        const std::string text = kvtest::readFileBytes(dir / "out" / "FULL.txt");
        // The titles must fill a whole CRLF-delimited line.
        EXPECT_NE(text.find(std::string("\r\n") + c.titles + "\r\n"), std::string::npos) << text;
        // The next pass builds a new window, which reads the settings just written.
        form.reset();
    }
}

// The program itself, with no display and its answers from a file.
TEST_F(ExportWindow, HeadlessProgramExportsAFolder)
{
    const std::string exe = (kvtest::binaryDir() / "bin" / "MEVO_OV_Runtime").string();
    ASSERT_TRUE(fs::exists(exe)) << exe;
    make({"full", "cond_only", "type5"});
    const fs::path in = dir / "in";
    fs::create_directories(in);
    for (const char* f : {"FULL.KV5", "FULL.RF2", "CAST1.KV5", "OLD5.KV5", "OLD5.RF2", "OLD5.OP2"})
        fs::copy_file(dir / f, in / f);
    // One answer per line: the confirmation, then the summary.
    kvtest::writeFileBytes(dir / "answers.txt", "ok\nok\n");

    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child's stderr goes into the pipe, so the parent can read the export's summary line.
        dup2(err[1], 2);
        close(err[0]);
        // The relative "in" and "out" arguments resolve against the test folder. Exit code 126
        // marks a failed chdir and 127 a failed exec.
        if (chdir(dir.str().c_str()) != 0)
            _exit(126);
        // The config, data and system-config locations point into the test folder.
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        setenv("KV_SYSTEM_CONFIG_DIR", (dir / "system").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("KV_TRACE", "1", 1);
        setenv("KV_PROMPT_ANSWERS", (dir / "answers.txt").c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        execl(exe.c_str(), exe.c_str(), "export", "/overwrite", "in", "out", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Closing the parent's write end lets read return 0 once the child has closed stderr.
    close(err[1]);
    std::string output;
    char buf[4096];
    // Reads until the "Folder export: " line has arrived up to its newline, or until end of file.
    while (output.find("Folder export: ") == std::string::npos ||
           output.find('\n', output.find("Folder export: ")) == std::string::npos) {
        const ssize_t n = read(err[0], buf, sizeof buf);
        if (n <= 0)
            break;
        output.append(buf, static_cast<size_t>(n));
    }
    // After the summary line the program is asked to stop. The test expects a normal exit with
    // status 0, not death by the signal.
    kill(pid, SIGTERM);
    // Drains the pipe to end of file so the child never blocks writing to stderr.
    while (read(err[0], buf, sizeof buf) > 0) {
    }
    close(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_NE(output.find("Folder export: Files exported: 3, Files overwritten: 0"), std::string::npos) << output;
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Each list, including the one from the OLD5 set, starts with its "From file: " header.
    for (const char* f : {"FULL.txt", "CAST1.txt", "OLD5.txt"})
        EXPECT_EQ(kvtest::readFileBytes(dir / "out" / f).rfind("From file: ", 0), 0u) << f;
}

} // namespace
