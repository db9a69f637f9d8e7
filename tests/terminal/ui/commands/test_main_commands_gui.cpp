// The main window's own commands on the real window: echo to printer into a
// PDF read back as text, copy to clipboard on the terminal, list and graph
// pages, the sonar toggle without sonar output, the build kinds' items, and
// the conversion asking for its file in the main window's save dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QPrinter>
#include <QTest>
#include <QToolBar>

#include <cstdio>
#include <filesystem>

#include "platform/settings.h"
#include "support/command_output.h"
#include "support/temp_dir.h"
#include "terminal/data/file_set_fixture.h"
#include "terminal/data/globals.h"
#include "terminal/ui/commands/main_commands_install.h"
#include "terminal/ui/core/receive_state.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/gui_helpers.h"
#include "terminal/ui/qt_prompt.h"

using namespace kvdata;
using namespace kvcomm;

using namespace kvui;

namespace {

using guitest::NoTimers;

class MainCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto hive : {platform::Hive::CurrentUser, platform::Hive::LocalMachine})
            std::filesystem::remove(platform::settingsFilePath(hive));
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder(dir.str());
        RecordsLoaded = false;  // no set open: the window shows the plain title
        form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});
    }
    void TearDown() override
    {
        form.reset();
        PrintEcho = SonarLiveOn = false;
    }

    // The text of a PDF as pdftotext reads it, page breaks as form feeds.
    static std::string pdfText(const std::filesystem::path& pdf, const char* mode = "-layout")
    {
        const std::string cmd = std::string("pdftotext ") + mode + " '" + pdf.string() + "' -";
        int status = 0;
        std::string out = kvtest::commandOutput(cmd, &status);
        EXPECT_EQ(status, 0) << cmd;
        return out;
    }

    kvtest::TempDir dir;
    NoTimers timers;
    std::unique_ptr<TForm1> form;
};

// Received text goes to the printer while the echo is on; the first line
// follows five empty lines and ten blanks; off again, the job ends and later
// text is not printed. A page that is full goes on to the next.
TEST_F(MainCommands, EchoToPrinterPrintsWhatIsReceivedUntilSwitchedOff)
{
    InstallMainCommands(*form, BuildKindOf(0, TForm1::kAppTitle));
    const auto pdf = dir / "echo.pdf";
    EchoPrinter().setOutputFormat(QPrinter::PdfFormat);
    EchoPrinter().setOutputFileName(QString::fromStdString(pdf.string()));

    form->btnPrintEcho->click();
    EXPECT_TRUE(PrintEcho);
    EXPECT_TRUE(form->btnPrintEcho->isChecked());
    EXPECT_EQ(form->btnPrintEcho->text(), "&Print");
    form->core.HandleChunk("S 35.12 T 8.40\r\nXY\x08Z D 12.5\r\n");
    for (int i = 0; i < 120; ++i)
        form->core.HandleChunk("line " + std::to_string(i) + "\r\n");
    form->btnPrintEcho->click();
    EXPECT_FALSE(PrintEcho);
    EXPECT_FALSE(form->btnPrintEcho->isChecked());
    form->core.HandleChunk("NOT PRINTED\r\n");

    const std::string text = pdfText(pdf);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t p = text.find('\n'); p != std::string::npos; p = text.find('\n', start)) {
        lines.push_back(text.substr(start, p - start));
        start = p + 1;
    }
    // The first received line follows ten blanks, below five empty lines:
    // its top lies at least five line steps down the page.
    size_t first = 0;
    while (first < lines.size() && lines[first].empty())
        ++first;
    ASSERT_GE(lines.size(), first + 3) << text;
    const std::string boxes = pdfText(pdf, "-bbox");
    const auto top = [&boxes](const std::string& word) {
        const size_t w = boxes.find(">" + word + "</word>");
        const size_t y = boxes.rfind("yMin=\"", w);
        return w == std::string::npos || y == std::string::npos ? -1.0 : std::stod(boxes.substr(y + 6));
    };
    const double step = top("XZ") - top("35.12");
    EXPECT_GT(step, 0);
    EXPECT_GE(top("35.12"), 5 * step) << boxes.substr(0, 2000);
    EXPECT_GE(lines[first].find('S'), 8u) << lines[first];
    EXPECT_EQ(lines[first].substr(lines[first].find('S')), "S 35.12 T 8.40");
    EXPECT_EQ(lines[first + 1], "XZ D 12.5");
    EXPECT_EQ(lines[first + 2], "line 0");
    EXPECT_NE(text.find("line 119"), std::string::npos);
    EXPECT_NE(text.find('\f'), std::string::npos) << "more than one page";
    EXPECT_EQ(text.find("NOT PRINTED"), std::string::npos);
}

// The terminal page copies its lines as text; the list page a picture of
// the page; the graph page a picture of the page's size.
TEST_F(MainCommands, CopyToClipboardTakesWhatThePageShows)
{
    InstallMainCommands(*form, BuildKindOf(0, TForm1::kAppTitle));
    form->resize(900, 600);
    form->show();
    QApplication::processEvents();
    auto* copy = form->findChild<QAction*>("CopytoClipBoard1");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), "Copy to Clipboard");

    form->SetPage(2);
    form->AddTerminalLine("Ready");
    form->AddTerminalLine("S 35.00");
    QGuiApplication::clipboard()->clear();
    copy->trigger();
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(text.contains("Ready\r\nS 35.00")) << text.toStdString();

    form->SetPage(3);
    QApplication::processEvents();
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), form->Notebook1->size());

    form->SetPage(1);
    form->Notebook2->setCurrentIndex(2);
    QApplication::processEvents();
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), form->Notebook1->size());
}

// Without sonar output in the communication settings the button stays off.
TEST_F(MainCommands, SonarStaysOffWithoutSonarOutput)
{
    InstallMainCommands(*form, BuildKindOf(0, TForm1::kAppTitle));
    form->core.AuxAvailable = false;
    form->btnSonar->click();
    EXPECT_FALSE(SonarLiveOn);
    EXPECT_FALSE(form->btnSonar->isChecked());
    EXPECT_TRUE(SonarToggled(true, false));
    EXPECT_FALSE(SonarToggled(true, true));
}

// The repair item only in special builds, which also name themselves in the
// caption; an ordinary build keeps the plain title.
TEST_F(MainCommands, SpecialBuildShowsTheRepairItemAndItsTitle)
{
    InstallMainCommands(*form, BuildKindOf(kVsSpecialBuild, TForm1::kAppTitle));
    auto* repair = form->findChild<QAction*>("CORRECTWRONGSALINITYCONDUCTIVITYDATA1");
    ASSERT_NE(repair, nullptr);
    EXPECT_TRUE(repair->isVisible());
    EXPECT_EQ(form->ProgramTitle, std::string(TForm1::kAppTitle) + " Special Build ");
    EXPECT_TRUE(form->windowTitle().startsWith(QString::fromStdString(form->ProgramTitle)))
        << form->windowTitle().toStdString();

    auto plain = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});
    form.reset();
    InstallMainCommands(*plain, BuildKindOf(0, TForm1::kAppTitle));
    EXPECT_FALSE(plain->findChild<QAction*>("CORRECTWRONGSALINITYCONDUCTIVITYDATA1")->isVisible());
    EXPECT_EQ(plain->windowTitle(), TForm1::kAppTitle);
}

// A conductivity set open in the window, whose data folder is a folder of
// its own (not the set's, nor the current one); the real file dialogs.
class ConversionDialog : public fstest::FileSetTest {
protected:
    void SetUp() override
    {
        fstest::FileSetTest::SetUp();
        if (IsSkipped())
            return;
        for (auto hive : {platform::Hive::CurrentUser, platform::Hive::LocalMachine})
            std::filesystem::remove(platform::settingsFilePath(hive));
        {
            platform::Registry reg(platform::Hive::CurrentUser);
            ASSERT_TRUE(reg.openKey("Software\\QRX\\RaVezed\\Directory", true));
            reg.writeString("Kv500", dataFolder.str());
        }
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder(dir.str());
        make({"cond_only"});  // CAST1: conductivity, temperature, depth
        startFolder = std::filesystem::current_path();
        form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        // The window starts in its data folder; opening sets moves the
        // current folder on to theirs.
        ASSERT_EQ(std::filesystem::canonical(std::filesystem::current_path()),
                  std::filesystem::canonical(dataFolder.path()));
        std::filesystem::current_path(dir.path());
        ASSERT_TRUE(open("CAST1"));
        form->SeriesLoaded();
        form->RefreshViews();
        ASSERT_TRUE(form->mnuConvertconductivitytosalinity->isEnabled());
        answers = &platform::prompt();
        platform::setPrompt(&dialogs);
    }
    void TearDown() override
    {
        if (answers)
            platform::setPrompt(answers);
        form.reset();
        SaveDialog = TSaveDialogState{};
        fstest::FileSetTest::TearDown();
        if (!startFolder.empty())
            std::filesystem::current_path(startFolder);
    }

    std::filesystem::path startFolder;
    kvtest::TempDir dataFolder{"kvdata"};
    kvtest::TempDir elsewhere{"kvconv"};
    NoTimers timers;
    std::unique_ptr<TForm1> form;
    QtPrompt dialogs;
    platform::Prompt* answers = nullptr;
};

// Util > Convert conductivity to salinity asks for the new set's name in the
// main window's save dialog, which opens in the window's data folder (not in
// the current folder), until a file is saved elsewhere.
TEST_F(ConversionDialog, ConversionAsksInTheMainWindowsSaveDialogAndFolder)
{
    QString title, folder;
    QWidget* owner = nullptr;
    guitest::whenModal<QFileDialog>([&](QFileDialog& d) {
        title = d.windowTitle();
        folder = d.directory().canonicalPath();
        owner = d.parentWidget();
        EXPECT_TRUE(guitest::typeFileName(d, QString::fromStdString((elsewhere / "CONV.KV5").string())));
        QMetaObject::invokeMethod(&d, "accept");
    });
    form->mnuConvertconductivitytosalinity->trigger();
    EXPECT_EQ(title.toStdString(), "Save converted file as");
    EXPECT_EQ(owner, form.get());
    EXPECT_EQ(folder.toStdString(), std::filesystem::canonical(dataFolder.path()).string());
    EXPECT_TRUE(std::filesystem::exists(elsewhere / "CONV.KV5"));
    EXPECT_EQ(MeasFileBase, (elsewhere / "CONV").string());
}

} // namespace
