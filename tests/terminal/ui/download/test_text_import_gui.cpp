// File > Import of a text file in the main window: the file is replayed
// through the download dialog, the set is saved, the user confirms a
// selection, and the window shows the set. The typed header and burst page
// of the download dialog in a live log.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "platform/prompt.h"
#include "platform/settings.h"
#include "../stub_extension/stub_control.h"
#include "support/temp_dir.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_store.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/host_services_impl.h"
#include "terminal/ui/download/download_commands.h"
#include "terminal/ui/download/download_dlg.h"
#include "terminal/ui/forms.h"
#include "terminal/ui/gui_helpers.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/views/select_dlg.h"

using namespace kvdata;
using namespace kvcomm;

using namespace kvui;
namespace fs = std::filesystem;

namespace {

platform::ScriptedPrompt& scripted() { return dynamic_cast<platform::ScriptedPrompt&>(platform::prompt()); }

class ImportWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::remove(platform::settingsFilePath(platform::Hive::CurrentUser));
        scripted().clear();
        scripted().messages.clear();
        connectExtension();
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder(kvtest::StubExtension::folder());
        stub.reset();
        stub.setImportAnswer(0);  // the library leaves the file to the built-in import
        form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});
        CreateForms(form.get());
        InstallDownloadCommands(*form);
        form->resize(1000, 700);
        form->show();
    }
    void TearDown() override
    {
        form.reset();
        scripted().clear();
        MeasFileBase.clear();
    }
    kvtest::StubExtension stub;
    guitest::NoTimers timers;
    std::unique_ptr<TForm1> form;
    kvtest::TempDir dir{"import-gui"};
};

} // namespace

TEST_F(ImportWindow, ImportedTextFileIsShown)
{
    const std::string dump = "DATE 24-03-05 TIME 12:00:00 INTERVAL 1S\r\nTD 1234\r\n"
                             "N0001 T10.000 P1.00\r\nN0002 T10.500 P2.00\r\nN0003 T11.000 P3.00\r\nEND OF DATA\r\n";
    const fs::path file = dir / "cast7.txt";
    kvtest::writeFileBytes(file, dump);
    scripted().push(file.string());                   // the open dialog
    scripted().push((dir / "cast7.KV5").string());    // the set's name
    int confirmations = 0;
    QTimer confirm;
    QObject::connect(&confirm, &QTimer::timeout, [&] {
        if (SelectDlg && SelectDlg->isVisible()) {
            EXPECT_FALSE(SelectDlg->CancelBtn->isVisible());  // a selection must be confirmed
            ++confirmations;
            SelectDlg->OKBtn->click();
        }
    });
    confirm.start(5);
    form->mnuImportASCII->trigger();
    confirm.stop();

    EXPECT_EQ(confirmations, 1);
    EXPECT_EQ(MeasCount, 3);
    EXPECT_TRUE(RecordsLoaded);
    EXPECT_TRUE(fs::exists(dir / "cast7.KV5"));
    EXPECT_FALSE(DownloadDlg->isVisible());
    EXPECT_TRUE(form->LabelFileName->text().contains("cast7")) << form->LabelFileName->text().toStdString();
    if (const char* shot = std::getenv("KV_SCREENSHOT_DIR"))
        form->grab().save(QString(shot) + "/import.png");
}

// A file that holds no measurements, imported while a set is open: the user
// is told, naming the file, and asked for no selection. When that shows
// before the replay the open set stays open and shown, also for a file the
// remote read-out page imports; a dump whose date line has no data line
// after it has closed the set by the time it shows.
TEST_F(ImportWindow, FileWithoutMeasurementsSaysSoAndKeepsTheOpenSet)
{
    const struct {
        const char* what;
        std::string text;
        bool fromRemotePage;
        bool setKept;
    } cases[] = {
        {"an empty file", "", false, true},
        {"a channel file with its header only",
         "Station no: 12\r\nStation name: Fjord\r\nCH1 KV500 Ser.No. 1234\r\n", false, true},
        {"a dump without a date line", "N0001 T10.000 P1.00\r\nEND OF DATA\r\n", false, true},
        {"an empty file from the remote read-out page", "", true, true},
        {"a dump with a date line and no data line", "DATE 24-03-05 TIME 12:00:00 INTERVAL 1S\r\nTD 1234\r\nEND OF DATA\r\n",
         false, false},
    };
    int selections = 0;
    QTimer confirm;
    QObject::connect(&confirm, &QTimer::timeout, [&] {
        if (SelectDlg && SelectDlg->isVisible()) {
            ++selections;
            SelectDlg->OKBtn->click();
        }
    });
    confirm.start(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The open set.
        const fs::path cast = dir / "cast7.txt";
        kvtest::writeFileBytes(cast, "DATE 24-03-05 TIME 12:00:00 INTERVAL 1S\r\nTD 1234\r\n"
                                     "N0001 T10.000 P1.00\r\nN0002 T10.500 P2.00\r\nN0003 T11.000 P3.00\r\n"
                                     "END OF DATA\r\n");
        scripted().clear();
        scripted().push(cast.string());
        scripted().push((dir / "cast7.KV5").string());
        scripted().push("yes");  // the set is replaced from the second case on
        scripted().lenient = true;
        form->mnuImportASCII->trigger();
        ASSERT_TRUE(RecordsLoaded);
        ASSERT_EQ(MeasCount, 3);
        ASSERT_TRUE(form->LabelFileName->text().contains("cast7"));
        const std::string openBase = MeasFileBase;
        selections = 0;

        const fs::path file = dir / "nothing.txt";
        kvtest::writeFileBytes(file, c.text);
        scripted().clear();
        scripted().messages.clear();
        scripted().lenient = false;
        if (!c.fromRemotePage)
            scripted().push(file.string());  // the open dialog
        scripted().push("ok");               // the message
        if (c.fromRemotePage)
            form->commands.importStationPath(file.string());
        else
            form->mnuImportASCII->trigger();

        EXPECT_EQ(scripted().remaining(), 0u);
        ASSERT_FALSE(scripted().messages.empty());
        EXPECT_EQ(scripted().messages.back().text, file.string() + " holds no measurements.\r\nNothing was read.");
        EXPECT_EQ(selections, 0);
        EXPECT_FALSE(DownloadDlg->isVisible());
        EXPECT_FALSE(fs::exists(dir / "nothing.KV5"));
        EXPECT_EQ(RecordsLoaded, c.setKept);
        if (c.setKept) {
            EXPECT_EQ(MeasCount, 3);
            EXPECT_EQ(MeasFileBase, openBase);
            EXPECT_TRUE(form->LabelFileName->text().contains("cast7")) << form->LabelFileName->text().toStdString();
        }
    }
    confirm.stop();
}

TEST_F(ImportWindow, LiveLogPagesTypedHeaderAndBurst)
{
    TDownloadDlg& d = *DownloadDlg;
    d.Session().LogMode = true;
    d.Session().DataFolder = dir.str();
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    ASSERT_EQ(d.Notebook1->currentWidget()->objectName(), "Ekstra");
    EXPECT_FALSE(d.Edit4->text().isEmpty());  // today's date
    if (const char* shot = std::getenv("KV_SCREENSHOT_DIR"))
        d.grab().save(QString(shot) + "/ekstra.png");

    // A wrong field keeps the page, with the focus on it.
    d.Edit1->setText("77");
    d.EditInstr->setText("TD");
    d.Edit3->setText("10");
    scripted().push("yes");  // "Instrument type: TD ...?"
    scripted().push("ok");
    d.OkBtn2->click();
    EXPECT_EQ(scripted().messages.back().text, "Error in interval field. Use ### min/sec.");
    EXPECT_EQ(d.Notebook1->currentWidget()->objectName(), "Ekstra");
    EXPECT_EQ(d.focusWidget(), d.Edit3);  // the focus the window gives when it is active
    d.Edit3->setText("10sec");
    scripted().push("yes");
    d.OkBtn2->click();
    EXPECT_EQ(d.Notebook1->currentWidget(), d.Panel1);
    EXPECT_EQ(d.windowTitle(), "10SEC");

    // The burst tab: KV500 is always in decibar.
    d.cbBurstFormat->setCurrentIndex(1);
    d.cbBurstUnit->setCurrentIndex(2);
    EXPECT_TRUE(d.cbBurstUnit->isEnabled());
    d.cbBurstFormat->setCurrentIndex(0);
    EXPECT_EQ(d.cbBurstUnit->currentIndex(), 0);
    EXPECT_FALSE(d.cbBurstUnit->isEnabled());
    d.Session().LogMode = false;
    scripted().lenient = true;  // the raw log is kept, and the user told so
    d.accept();
    scripted().lenient = false;
}

TEST_F(ImportWindow, BurstCaptureWritesItsHeaderToTheCaptureFile)
{
    TDownloadDlg& d = *DownloadDlg;
    d.Session().LogMode = true;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    d.PageControl1->setCurrentIndex(1);
    if (const char* shot = std::getenv("KV_SCREENSHOT_DIR"))
        d.grab().save(QString(shot) + "/burst.png");
    d.cbBurstFormat->setCurrentIndex(1);
    d.cbBurstUnit->setCurrentIndex(2);
    d.Edit6->setText("55");
    scripted().push((dir / "cast.burst").string());
    d.SpeedButton1->click();
    const fs::path file = dir / "cast.burst.burst";
    ASSERT_TRUE(form->core.Capture.active());
    EXPECT_EQ(form->core.Capture.lastName(), file.string());
    EXPECT_EQ(d.LabelAction->text(), "Saving burst data");
    EXPECT_FALSE(d.CancelBtn->isEnabled());
    form->core.HandleChunk("*0001 14.5\r\n");
    d.StopBtn->click();
    EXPECT_FALSE(form->core.Capture.active());
    const std::string text = kvtest::readFileBytes(file);
    EXPECT_EQ(text.rfind("Burst data from MEVO instrument\r\nDigi PSI:", 0), 0u) << text;
    EXPECT_NE(text.find(";55\r\n"), std::string::npos) << text;
    d.Session().LogMode = false;
}
