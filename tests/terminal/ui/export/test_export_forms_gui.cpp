// The export dialogs as windows: the menu items that open them, the sonar
// file command from its menu item through the output dialog to the file,
// the header and position dialogs keeping bad input out, a radius beyond the
// header's integer, a density pasted with a line break, and a section
// collected through the station dialogs and written.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdint>
#include <filesystem>

#include "platform/settings.h"
#include "terminal/data/file_set_fixture.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/selection.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/export/ask_observer_dlg.h"
#include "terminal/ui/export/asvp_dlg.h"
#include "terminal/ui/export/file_comm_dlg.h"
#include "terminal/ui/export/surfer_dlg.h"
#include "terminal/ui/export/surfer_sel_dlg.h"
#include "terminal/ui/export/tide_export_dlg.h"
#include "terminal/ui/export_commands.h"
#include "terminal/ui/forms.h"
#include "terminal/ui/gui_helpers.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/one_line_edits.h"
#include "terminal/ui/views/select_dlg.h"

using namespace kvdata;
using namespace kvcomm;

using namespace kvui;

namespace {

using guitest::NoTimers;
using guitest::whenModal;

// A file-set fixture for the export windows: each test starts without a current-user settings file
// and with the extension binding pointed at its own folder, and TearDown drops the main window and
// clears the dialog pointers before the file set itself is torn down.
class ExportForms : public fstest::FileSetTest {
protected:
    void SetUp() override
    {
        fstest::FileSetTest::SetUp();
        if (IsSkipped())
            return;
        // Removing the settings file means a value such as SonarBlockFormat is read only where a
        // test writes it first.
        std::filesystem::remove(platform::settingsFilePath(platform::Hive::CurrentUser));
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder(dir.str());
    }
    void TearDown() override
    {
        // The window goes first; the global dialog pointers are then set back to null so the next
        // test's CreateForms finds none of them left over.
        form.reset();
        FileCommDlg = nullptr;
        dlgASVP = nullptr;
        AskObserverDlg = nullptr;
        TideExportDlg = nullptr;
        SurferDlg = nullptr;
        SurferSelDlg = nullptr;
        fstest::FileSetTest::TearDown();
    }

    void scenario(const std::string& name)
    {
        // The Python script gets the test's folder and the scenario name, and must exit with 0;
        // the tests below read the set it leaves there and compare against its expected/ files.
        const std::string cmd = std::string(fstest::Python) + " '" +
                                (kvtest::sourceDir() / "tests/terminal/export/fixtures/export_expected.py").string() +
                                "' '" + dir.str() + "' '" + name + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    void makeForm()
    {
        // The window is built with the fixture's NoTimers, then CreateForms makes the dialogs, so
        // FileCommDlg and the others exist before the export commands are connected to the menu.
        form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});
        CreateForms(form.get());
        InstallExportCommands(*form);
    }

    // The window over the profile scenario's set, its first series selected.
    void openProfile()
    {
        scenario("profile");
        makeForm();
        // The set is named by its base path without extension; series 1 is made current and
        // selected, and its interval comes from RefTable[1], the table counting from 1, before the
        // selection's statistics are computed for the exports.
        MeasFileBase = (dir / "PROF").string();
        ASSERT_TRUE(OpenMeasFile());
        SelSeries = CurSeries = 1;
        NySerie(false);
        SelInterval = RefTable[1].Interval;
        ComputeSelectionStats();
    }

    // Yields nullptr when the window has no action of that name, which the tests assert before
    // using it.
    QAction* action(const char* name) const { return form->findChild<QAction*>(name); }

    // Declared before form, so members are destroyed in reverse and the window is gone before the
    // timers it was given.
    NoTimers timers;
    std::unique_ptr<TForm1> form;
};

} // namespace

// The stored format is written in a block of its own, so the key is closed before makeForm reads
// it; the dialog then starts on item 3.
TEST_F(ExportForms, MenuItemsAndTheStoredFormat)
{
    {
        platform::Registry reg(platform::Hive::CurrentUser);
        ASSERT_TRUE(reg.openKey("Software\\QRX\\RaVezed\\Settings", true));
        reg.writeInteger("SonarBlockFormat", 3);
    }
    makeForm();
    for (const char* name : {"mnuExDCTfile", "mnuExLybinBathy", "mnuTidedata1", "mnuBulkExport", "mnuSurfer"})
        ASSERT_NE(action(name), nullptr) << name;
    EXPECT_EQ(action("mnuExDCTfile")->text(), "S&onar file");
    EXPECT_TRUE(action("mnuExLybinBathy")->isVisible());
    EXPECT_FALSE(action("mnuBulkExport")->isVisible());
    EXPECT_TRUE(form->mnuUtil->menuAction()->isVisible());
    ASSERT_NE(FileCommDlg, nullptr);
    EXPECT_EQ(FileCommDlg->logic.ItemIndex, 3);  // SSP, with every selected measurement
    EXPECT_EQ(FileCommDlg->logic.Content, 1);
}

TEST_F(ExportForms, SonarFileFromTheMenuThroughTheOutputDialog)
{
    openProfile();
    if (HasFatalFailure())
        return;
    UpdateSensorFlags("");

    std::vector<std::string> items;
    bool portEnabled = true;
    // The handler runs once the output dialog is shown modally: it records the format list and
    // whether OK is enabled, picks the first format and the first content choice, and leaves with
    // the button that writes to a file.
    whenModal<TFileCommDlg>([&](TFileCommDlg& d) {
        for (int i = 0; i < d.ComboBox1->count(); ++i)
            items.push_back(d.ComboBox1->itemText(i).toStdString());
        portEnabled = d.OKBtn->isEnabled();
        d.ComboBox1->setCurrentIndex(0);
        d.RadioItems[0]->setChecked(true);
        d.CancelBtn->click();  // "File"
    });
    // The file name is queued before the menu item fires, because the command asks for it while it
    // runs.
    fstest::scripted().push((dir / "profile").string());
    action("mnuExDCTfile")->trigger();

    ASSERT_EQ(items.size(), 18u);
    EXPECT_EQ(items[0], "EM1002 / EM3000 (.DCT)");
    EXPECT_EQ(items[17], "miniSVS Format 3 (.txt)");
    EXPECT_FALSE(portEnabled) << "no auxiliary port is set";
    EXPECT_EQ(kvtest::readFileBytes(dir / "profile.dct"), kvtest::readFileBytes(dir / "expected/prof_0.txt"));
    platform::Registry reg(platform::Hive::CurrentUser);
    ASSERT_TRUE(reg.openKey("Software\\QRX\\RaVezed\\Settings", false));
    // Choosing format 0 in the dialog is stored back over the 3 the settings held.
    EXPECT_EQ(reg.readInteger("SonarBlockFormat"), 0);
}

TEST_F(ExportForms, HeaderDialogsKeepBadInputOut)
{
    makeForm();

    TdlgASVPLogic asvp;
    asvp.Prefill(false, 0, 0, EncodeDate(2024, 3, 7));
    bool stayedOpen = false;
    // The first OK with "north" must leave the dialog open with focus on the latitude; the comma
    // in "59,5" is then read as a decimal point and shown back with six decimals.
    whenModal<TdlgASVP>([&](TdlgASVP& d) {
        EXPECT_FALSE(d.cbDateFrom->isEnabled());
        d.edtLat->setText("north");
        d.OKBtn->click();
        stayedOpen = d.isVisible() && d.focusWidget() == d.edtLat;
        d.edtLat->setText("59,5");
        d.edtNS->setText("n");
        d.OKBtn->click();
    });
    ASSERT_TRUE(dlgASVP->Execute(asvp));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(asvp.Lat, "59.500000");
    EXPECT_EQ(asvp.Result().Lat, 59.5);

    TTideExportDlgLogic tide;
    tide.Prefill(false, 0, 0);
    // A seconds value of 75 is refused and shown back as "75.0"; "5,25" is accepted and stored
    // with one decimal as "5.2".
    whenModal<TTideExportDlg>([&](TTideExportDlg& d) {
        EXPECT_EQ(d.EditLatSek->text(), "0.0");
        d.EditLongSek->setText("75");
        d.OKBtn->click();
        stayedOpen = d.isVisible();
        EXPECT_EQ(d.EditLongSek->text(), "75.0");
        d.EditLongSek->setText("5,25");
        d.EditDens->setText("1.025");
        d.OKBtn->click();
    });
    ASSERT_TRUE(TideExportDlg->Execute(tide));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(tide.LongSek, "5.2");
    EXPECT_EQ(tide.Dens, "1.025");

    TAskObserverDlgLogic observer;
    observer.Prefill(true, -12.345, 100.5);
    whenModal<TAskObserverDlg>([&](TAskObserverDlg& d) {
        EXPECT_EQ(d.EditNS->text(), "S");
        d.EditObserver->setText(QString::fromUtf8("S\xC3\xB8ren"));
        d.CancelBtn->click();
    });
    EXPECT_FALSE(AskObserverDlg->Execute(observer));
    // These are the messages of the whole test, one for each refused OK above; the cancelled
    // observer dialog adds none.
    const std::vector<std::string> messages = fstest::shown();
    EXPECT_EQ(messages, (std::vector<std::string>{"Invalid data in latitude.", "Invalid data in longitude."}));
}

TEST_F(ExportForms, RadiusThatIsNoIntegerOfTheHeaderIsZero)
{
    makeForm();
    // The header holds the radius as a 32-bit integer: -2147483648 to
    // 2147483647. A typed number is rounded; beyond that range it is none.
    const struct {
        const char* typed;
        int32_t radius;
    } cases[] = {
        {"3000000000", 0}, {"2147483648", 0}, {"1e10", 0}, {"-2147483649", 0},
        {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"100.4", 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TdlgASVPLogic asvp;
        asvp.Prefill(false, 0, 0, EncodeDate(2024, 3, 7));
        whenModal<TdlgASVP>([&](TdlgASVP& d) {
            d.edtRadii->selectAll();
            QTest::keyClicks(d.edtRadii, c.typed);
            d.OKBtn->click();
        });
        ASSERT_TRUE(dlgASVP->Execute(asvp));
        EXPECT_EQ(asvp.Result().Radius, c.radius);
    }
    EXPECT_TRUE(fstest::shown().empty());
}

TEST_F(ExportForms, TideDensityPastedWithALineBreakStaysOnItsHeaderLine)
{
    OneLineEdits rule;  // as the program holds it
    openProfile();
    if (HasFatalFailure())
        return;

    whenModal<TTideExportDlg>([](TTideExportDlg& d) {
        // The line feed arrives as typed keys, so the field itself must keep it off the header.
        guitest::pasteWithKeys(d.EditDens, "1.025\n");
        d.OKBtn->click();
    });
    fstest::scripted().push((dir / "tide").string());
    action("mnuTidedata1")->trigger();
    const std::string file = kvtest::readFileBytes(dir / "tide.td1");
    // The density ends its header line; every line ends in CR LF.
    EXPECT_NE(file.find(", SG: 1.025\r\n*yyymmdd hhmmss"), std::string::npos) << file;
    // Each line feed must follow a carriage return; p > 0 keeps file[p - 1] inside the text when
    // the file starts with a line feed.
    for (std::size_t p = file.find('\n'); p != std::string::npos; p = file.find('\n', p + 1))
        EXPECT_TRUE(p > 0 && file[p - 1] == '\r') << "a bare line feed at " << p;
}

TEST_F(ExportForms, SectionCollectedThroughTheStationDialogs)
{
    scenario("section");
    makeForm();
    DensityMode = 1;  // sigma-t, as the expected file
    ASSERT_NE(SurferDlg, nullptr);
    int chosen = 0;
    // The first request for a set file answers ST1.KV5 and every later one ST2.KV5; chosen counts
    // the requests.
    SurferDlg->host.ChooseSetFile = [&](const std::string&) -> std::optional<std::string> {
        return (dir / (chosen++ == 0 ? "ST1.KV5" : "ST2.KV5")).string();
    };
    // Each station: its file, all its measurements, X and depth typed.
    auto station = [&](const char* x, const char* depth) {
        // The selection dialog's handler is registered before LoadBtn is clicked, since loading
        // the station's file opens that dialog modally and it must be confirmed with the series it
        // offers.
        whenModal<TSurferSelDlg>([=](TSurferSelDlg& s) {
            // The station's measurements: the series the selection dialog offers.
            whenModal<TSelectDlgForm>([](TSelectDlgForm& sel) { sel.OKBtn->click(); });
            s.LoadBtn->click();
            s.EditX->setText(x);
            s.EditDepth->setText(depth);
            s.OKBtn->click();
        });
    };
    whenModal<TSurferDlg>([&](TSurferDlg& d) {
        station("0", "50");
        d.AddBtn->click();
        station("10", "80");
        d.AddBtn->click();
        // After two stations the right edge takes the last station's X and depth; the depths of
        // both edges are then typed over before the output name is queued for OK.
        EXPECT_EQ(d.ListBox1->count(), 2);
        EXPECT_EQ(d.EditRightX->text(), "10");
        EXPECT_EQ(d.EditRightD->text(), "80");
        d.EditLeftD->setText("40");
        d.EditRightD->setText("90");
        fstest::scripted().push((dir / "SECT.DAT").string());
        d.OKBtn->click();
    });
    ASSERT_TRUE(SurferDlg->Execute());
    EXPECT_EQ(kvtest::readFileBytes(dir / "SECT.DAT"), kvtest::readFileBytes(dir / "expected/sect.DAT"));
    EXPECT_EQ(kvtest::readFileBytes(dir / "SECT.BLN"), kvtest::readFileBytes(dir / "expected/sect.BLN"));
    EXPECT_EQ(kvtest::readFileBytes(dir / "SECT.DRF"), kvtest::readFileBytes(dir / "expected/sect.DRF"));
    // After writing the section, no set's records are left loaded.
    EXPECT_FALSE(RecordsLoaded);
}
