// The calibration dialog as the user meets it, over the main window and the
// simulated probe with its coefficient menu on COM1: typing into a point
// table, the printout printed to PDF and read back, the coefficients written
// through the main window's terminal (and what the user is told when the line
// drops in the middle), the Util menu command, and a look at each page (set
// KV_SCREENSHOT_DIR to a folder to keep the pictures).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "platform/clock.h"
#include "platform/prompt.h"
#include "platform/settings.h"
#include "sim/simulator.h"
#include "support/command_output.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "terminal/calib/bath_probe.h"
#include "terminal/calib/coefficient_text.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_store.h"
#include "terminal/ui/calib/cal_compare_page.h"
#include "terminal/ui/calib/cal_conductivity_page.h"
#include "terminal/ui/calib/cal_drift_page.h"
#include "terminal/ui/calib/cal_raw_dlg.h"
#include "terminal/ui/calib/cal_temperature_page.h"
#include "terminal/ui/calib/calibration_commands.h"
#include "terminal/ui/calib/free_graph_dlg.h"
#include "terminal/ui/calib/point_grid.h"
#include "terminal/ui/calib/rinko_cal_dlg.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/download/download_commands.h"
#include "terminal/ui/download/download_dlg.h"
#include "terminal/ui/export_date_time_dlg.h"
#include "terminal/ui/forms.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/print/page_setup.h"
#include "terminal/ui/qt_prompt.h"
#include "terminal/ui/gui_helpers.h"

using namespace kvdata;
using namespace kvcomm;

using namespace kvui;

namespace {

using guitest::NoTimers;

// The program's clock, `factor` times faster, with the window's events
// running while it waits (the receive timer keeps reading the probe).
class FastQtWaiter : public platform::Waiter {
public:
    explicit FastQtWaiter(int factor) : factor_(factor) { real_.start(); }
    int64_t nowMs() override { return real_.elapsed() * factor_ + skipped_; }
    void sleepMs(int ms) override
    {
        const int64_t until = nowMs() + ms;
        while (nowMs() < until) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void pump() override
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (onPump)
            onPump();
    }
    std::function<void()> onPump;

private:
    int factor_;
    QElapsedTimer real_;
    int64_t skipped_ = 0;
};

std::string pdfText(const std::filesystem::path& pdf)
{
    return kvtest::commandOutput("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null");
}

void screenshot(QWidget* w, const char* name)
{
    const char* dir = std::getenv("KV_SCREENSHOT_DIR");
    if (!dir || !*dir)
        return;
    QTest::qWait(50);
    w->grab().save(QString::fromStdString((std::filesystem::path(dir) / name).string()));
}

platform::ScriptedPrompt& scripted() { return dynamic_cast<platform::ScriptedPrompt&>(platform::prompt()); }

class CalRawDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::remove(platform::settingsFilePath(platform::Hive::CurrentUser));
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder(noLibrary.str());
        scripted().clear();
        scripted().messages.clear();
        scripted().lenient = true;
        sim.start("kv500_coef", {kvsim::Transport::Pty, "9600 7E1", {}});
        sim.mapTo(1);
        form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});
        form->resize(900, 640);
        CreateForms(form.get());
        InstallCalibrationCommands(*form);
        form->show();
        dlg = CalRawDlg;
        ASSERT_NE(dlg, nullptr);
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    }
    void TearDown() override
    {
        platform::setWaiter(nullptr);
        form.reset();
        CalRawDlg = nullptr;
        dlgRinkoCal = nullptr;
        dlgFreeGraph = nullptr;
        dlgExportDateTime = nullptr;
        KelvinOffset = 273.15;
    }

    TCalRawLogic& logic() { return dlg->Logic(); }

    kvtest::TempDir noLibrary;
    kvtest::TempDir out{"calraw"};
    kvsim::Simulator sim;
    NoTimers timers;
    std::unique_ptr<TForm1> form;
    TCalRawDlg* dlg = nullptr;
};

} // namespace

// Typing "12,5" into a temperature cell and moving on commits it as 12.50000.
TEST_F(CalRawDialog, TypedCellsAreCommittedWhenTheUserMovesOn)
{
    TPointGrid* grid = dlg->TabTemp->sgTemp4;
    // Types into a cell's editor and ends with `key`.
    const auto type = [&](int row, int col, const char* text, Qt::Key key) {
        grid->setCurrentCell(row, col);
        grid->editItem(grid->item(row, col));
        QLineEdit* editor = nullptr;
        for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                editor = e;
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyPress(editor, key);
        // The editor hands its text over and closes; the key's release
        // comes to the grid.
        QCoreApplication::processEvents();
        QTest::keyRelease(grid, key);
    };
    type(0, 1, "12,5", Qt::Key_Tab);
    EXPECT_EQ(grid->item(0, 1)->text().toStdString(), "12.50000");
    EXPECT_EQ(logic().Temperature.Table.Y.Get(1), 12.5);
    EXPECT_EQ(grid->currentRow(), 1);  // Tab went on to the next cell

    // Three rows later the fit has run and the coefficients show.
    const char* rows[3][2] = {{"2109.377", "4.993"}, {"1143.358", "20.0034"}, {"651.309", "34.9469"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            type(r, c, rows[r][c], Qt::Key_Return);
    EXPECT_EQ(logic().Temperature.TempCount(), 3);
    EXPECT_EQ(dlg->TabTemp->EditA->text().toStdString(), FormatCoefficient(logic().Temperature.Coef[0]));
    EXPECT_TRUE(dlg->TabTemp->WriteBtn1->isEnabled());
    EXPECT_FALSE(dlg->TabTemp->EditD->isVisible());
}

// Two presses of Calc+Print and a page change print one document: the
// heading block and two test-pad lines.
TEST_F(CalRawDialog, PrintoutGoesToPdfWithItsHeadingAndPointLines)
{
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const auto pdf = out / "temperature.pdf";
    dlg->Printer().setOutputFormat(QPrinter::PdfFormat);
    dlg->Printer().setOutputFileName(QString::fromStdString(pdf.string()));
    dlg->TabTemp->EditInst->setText("1234");
    dlg->EditInstExit(dlg->TabTemp->EditInst);
    const char* rows[3][2] = {{"2109.377", "4.993"}, {"1143.358", "20.0034"}, {"651.309", "34.9469"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            logic().Temperature.Table.SetCell(c + 1, r + 1, rows[r][c]);
    logic().Temperature.CommitAll();
    logic().Temperature.CommitCurrent(true);
    dlg->Refresh();

    for (const char* r : {"2109.377", "1143,358"}) {
        dlg->TabTemp->EditR->setText(r);
        QTest::mouseClick(dlg->TabTemp->PrintBtn2, Qt::LeftButton);
    }
    EXPECT_FALSE(std::filesystem::exists(pdf));  // printed only when the job closes
    dlg->PageControl1->setCurrentIndex(1);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    // Blanks as the PDF reader spaces them: any run counts as one.
    const auto squeeze = [](std::string t) {
        std::string o;
        for (char c : t)
            if (!(c == ' ' && !o.empty() && o.back() == ' '))
                o += c;
        return o;
    };
    const std::string text = squeeze(pdfText(pdf));
    for (const std::string& line : std::vector<std::string>
         {"Temperature calibration from RAW data.", "Instrument number:1234", "R1 = 2109.4  T1=  4.99",
          "R2 = 1143.4  T2= 20.00", "R3 =  651.3  T3= 34.95", "A = " + FormatCoefficient(logic().Temperature.Coef[0]),
          "C = " + FormatCoefficient(logic().Temperature.Coef[2]), "R = 2109.4  T =  4.99", "R = 1143.4  T = 20.00"})
        EXPECT_NE(text.find(squeeze(line)), std::string::npos) << line << "\n---\n" << text;
    EXPECT_EQ(text.find("D = "), std::string::npos);
}

// Where no printer is installed (the printer writes PDF files, none chosen)
// the printout is not lost with a word: the print dialog offers a PDF file,
// as for every other printout, on the paper chosen for printouts in Page
// setup; the next printout asks again instead of writing over the file, and
// a printout cancelled in the dialog prints nothing and says nothing.
TEST_F(CalRawDialog, WithoutAPrinterThePrintoutIsOfferedAsAPdfFile)
{
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // The printouts' paper as Page setup sets it, put back at the end.
    struct Paper {
        QPageLayout before = MainPrinter().pageLayout();
        ~Paper() { MainPrinter().setPageLayout(before); }
    } paper;
    MainPrinter().setPageSize(QPageSize(QPageSize::Letter));
    dlg->Printer().setOutputFormat(QPrinter::PdfFormat);
    dlg->Printer().setOutputFileName(QString());
    dlg->TabTemp->EditInst->setText("1234");
    dlg->EditInstExit(dlg->TabTemp->EditInst);
    const char* rows[3][2] = {{"2109.377", "4.993"}, {"1143.358", "20.0034"}, {"651.309", "34.9469"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            logic().Temperature.Table.SetCell(c + 1, r + 1, rows[r][c]);
    logic().Temperature.CommitAll();
    logic().Temperature.CommitCurrent(true);
    dlg->Refresh();

    // One printout: a press of Calc+Print, then a page change closes the job.
    // The program's own print dialog is answered as a user would: the PDF
    // entry and a file name, or Cancel.
    int asked = 0;
    const auto printout = [&](const std::filesystem::path& file) {
        guitest::whenModal<QPrintDialog>([&asked, file](QPrintDialog& d) {
            ++asked;
            auto* printers = d.findChild<QComboBox*>("printers");
            auto* name = d.findChild<QLineEdit*>("filename");
            auto* box = d.findChild<QDialogButtonBox*>();
            const int item = printers ? printers->findText("Print to File (PDF)") : -1;
            if (file.empty() || item < 0 || !name || !box) {
                if (!file.empty())
                    ADD_FAILURE() << "the dialog offers no PDF file";
                d.reject();
                return;
            }
            printers->setCurrentIndex(item);
            name->setText(QString::fromStdString(file.string()));
            box->button(QDialogButtonBox::Ok)->click();
        });
        dlg->PageControl1->setCurrentIndex(0);
        dlg->TabTemp->EditR->setText("1143.358");
        QTest::mouseClick(dlg->TabTemp->PrintBtn2, Qt::LeftButton);
        dlg->PageControl1->setCurrentIndex(1);
    };
    const auto first = out / "first.pdf", second = out / "second.pdf";
    printout(first);
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(std::filesystem::exists(first)) << "nothing printed";
    const std::string text = pdfText(first);
    EXPECT_NE(text.find("Temperature calibration from RAW data."), std::string::npos) << text;
    EXPECT_NE(text.find("Instrument number:1234"), std::string::npos) << text;
    EXPECT_NE(kvtest::commandOutput("pdfinfo '" + first.string() + "'").find("612 x 792"), std::string::npos)
        << "US Letter, as Page setup chose";

    printout(second);
    EXPECT_EQ(asked, 2) << "every printout asks for its file";
    EXPECT_TRUE(std::filesystem::exists(second));
    EXPECT_EQ(pdfText(first), text) << "the first file is left as it was";

    printout({});
    EXPECT_EQ(asked, 3);
    std::vector<std::string> told;
    for (const auto& m : scripted().messages)
        told.push_back(m.text);
    EXPECT_TRUE(told.empty()) << told.front();
}

// Write on the Temperature page: the main window shows its terminal, the
// probe is woken and gets A1, B1, C1, the other Write is off meanwhile, and
// the user is told what was written.
TEST_F(CalRawDialog, WriteGoesThroughTheMainWindowTerminal)
{
    FastQtWaiter clock(5);
    platform::setWaiter(&clock);
    bool otherWriteWasOff = false;
    clock.onPump = [&] {
        if (!dlg->TabCond->WriteBtn3->isEnabled())
            otherWriteWasOff = true;
    };
    dlg->dbCond2Click();  // points on both pages, both fitted
    ASSERT_TRUE(dlg->TabCond->WriteBtn3->isEnabled());
    ASSERT_TRUE(dlg->TabTemp->WriteBtn1->isEnabled());
    form->SetPage(3);

    QTest::mouseClick(dlg->TabTemp->WriteBtn1, Qt::LeftButton);

    EXPECT_EQ(form->Page(), 2);
    ASSERT_EQ(scripted().messages.size(), 1u);
    EXPECT_EQ(scripted().messages[0].text, "Written: A1, B1, C1.\r\nSaved in the instrument's back-up.");
    EXPECT_EQ(scripted().messages[0].caption, "Write coefficients");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sim.get(std::string(1, char('A' + i)) + "1"), FormatCoefficient(logic().Temperature.Coef[std::size_t(i)]));
    EXPECT_EQ(sim.get("saved"), "yes");
    EXPECT_TRUE(otherWriteWasOff);
    EXPECT_TRUE(dlg->TabCond->WriteBtn3->isEnabled());
    EXPECT_TRUE(dlg->TabTemp->WriteBtn1->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A probe whose coefficient pages end without the back-up question
// (kv500_nosave.sim, its main menu answering every key with a line): the
// Write ends by itself, its message says the values were written but not
// offered for the back-up, and Write and the normal cursor come back. A stop
// request a minute into the write (the program's clock) keeps a write that
// never ends from hanging the test.
TEST_F(CalRawDialog, AWriteEndsWhenTheProbeNeverAsksTheBackupQuestion)
{
    FastQtWaiter clock(5);
    platform::setWaiter(&clock);
    sim.kill();
    sim.start("kv500_nosave", {kvsim::Transport::Pty, "9600 7E1", {}});
    sim.mapTo(1);
    dlg->dbCond2Click();  // points on both pages, both fitted
    ASSERT_TRUE(dlg->TabTemp->WriteBtn1->isEnabled());
    bool writeWasOff = false;
    const int64_t start = clock.nowMs();
    clock.onPump = [&] {
        if (!dlg->TabTemp->WriteBtn1->isEnabled())
            writeWasOff = true;
        if (clock.nowMs() - start > 60000)
            logic().Coefficients.D.AbortInstSerial = true;
    };

    QTest::mouseClick(dlg->TabTemp->WriteBtn1, Qt::LeftButton);

    ASSERT_EQ(scripted().messages.size(), 1u);
    EXPECT_EQ(scripted().messages[0].text,
              "Written: A1, B1, C1.\r\nThe coefficients were written, but the instrument did not offer to save them "
              "in its back-up.");
    EXPECT_EQ(scripted().messages[0].caption, "Write coefficients");
    EXPECT_EQ(scripted().messages[0].icon, platform::Icon::Warning);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(sim.get(std::string(1, char('A' + i)) + "1"), FormatCoefficient(logic().Temperature.Coef[i]));
    EXPECT_EQ(sim.get("left"), "1");
    EXPECT_TRUE(writeWasOff);
    EXPECT_TRUE(dlg->TabTemp->WriteBtn1->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(logic().Coefficients.D.AbortInstSerial);
}

namespace {

// Every file in a folder with its bytes.
std::map<std::string, std::string> folderBytes(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[e.path().string()] = kvtest::readFileBytes(e.path());
    return files;
}

} // namespace

// The line drops right after the probe echoed B1: the user is told that A1
// was written and B1 only typed, in a warning, never that B1 was written; the
// probe still holds its old B1 and C1. The write leaves the calibration
// record and the day log made before it byte for byte as they were, and
// writes no file of its own.
TEST_F(CalRawDialog, AValueTheProbeNeverAnsweredIsToldAsNotConfirmed)
{
    FastQtWaiter clock(5);
    platform::setWaiter(&clock);
    sim.kill();
    sim.start("kv500_coef", {kvsim::Transport::Pty, "9600 7E1", {{"drop", "B1"}}});
    sim.mapTo(1);
    form->core.DataFolder = out.str() + "/";
    dlg->dbCond2Click();  // points on both pages, both fitted
    dlg->TabTemp->EditInst->setText("1234");
    dlg->EditInstExit(dlg->TabTemp->EditInst);
    scripted().push((out / "calib.txt").string());
    QTest::mouseClick(dlg->TabTemp->FileBtn1, Qt::LeftButton);
    QTest::mouseClick(dlg->TabTemp->FileBtn4, Qt::LeftButton);
    const auto files = folderBytes(out.path());
    ASSERT_EQ(files.size(), 2u);  // the record and the day log
    scripted().messages.clear();
    ASSERT_TRUE(dlg->TabTemp->WriteBtn1->isEnabled());
    const int64_t start = clock.nowMs();
    clock.onPump = [&] {
        if (clock.nowMs() - start > 60000)
            logic().Coefficients.D.AbortInstSerial = true;
    };

    QTest::mouseClick(dlg->TabTemp->WriteBtn1, Qt::LeftButton);

    ASSERT_EQ(scripted().messages.size(), 1u);
    EXPECT_EQ(scripted().messages[0].text,
              "Written: A1.\r\nTyped but not confirmed, the instrument did not answer after the value: B1.\r\n"
              "Not written, the instrument did not ask for: C1.\r\n"
              "The instrument did not ask whether to save the coefficients in its back-up.");
    EXPECT_EQ(scripted().messages[0].caption, "Write coefficients");
    EXPECT_EQ(scripted().messages[0].icon, platform::Icon::Warning);
    EXPECT_EQ(sim.get("A1"), FormatCoefficient(logic().Temperature.Coef[0]));
    EXPECT_EQ(sim.get("B1"), "+2.7215060000E-04");
    EXPECT_EQ(sim.get("C1"), "+1.5986080000E-07");
    EXPECT_EQ(sim.get("saved"), "none");
    EXPECT_FALSE(logic().Coefficients.D.AbortInstSerial) << "still talking a minute later";
    EXPECT_EQ(folderBytes(out.path()), files);
    EXPECT_TRUE(dlg->TabTemp->WriteBtn1->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A fit without usable coefficients is told in words on its page and its
// Write stays off until a fit succeeds: two equal factors for the exact
// cubic, and a 10 kOhm thermistor (resistances at 5 to 30 °C from the
// Steinhart-Hart coefficients 1.129148E-3, 2.34125E-4, 8.76741E-8, by
// Python) far from the minimiser's start values.
TEST_F(CalRawDialog, AFailedFitIsToldAndWriteStaysOff)
{
    dlg->PageControl1->setCurrentIndex(1);
    TConductivityPage& c = logic().Conductivity;
    c.SetFormula(0);
    for (int r = 1; r <= 4; ++r) {
        c.Table.SetCell(1, r, r <= 2 ? "100" : std::to_string(100 * r));
        c.Table.SetCell(2, r, std::to_string(r));
    }
    c.CommitAll();
    c.CommitCurrent(true);
    dlg->Refresh();
    EXPECT_EQ(dlg->TabCond->EditG4->text(), "");  // -999 shows empty
    EXPECT_TRUE(dlg->TabCond->lblFitFailure->isVisible());
    EXPECT_EQ(dlg->TabCond->lblFitFailure->text().toStdString(),
              "The fit failed: no curve passes through the points (two of them have the same factor?).");
    EXPECT_FALSE(dlg->TabCond->WriteBtn3->isEnabled());
    EXPECT_TRUE(dlg->TabCond->FileBtn2->isEnabled());  // the points can still be kept
    screenshot(dlg, "cal_conductivity_failed_fit.png");

    dlg->PageControl1->setCurrentIndex(0);
    TThermistorPage& t = logic().Temperature;
    const char* rows[6][2] = {{"25394.618", "5"},  {"19902.889", "10"}, {"15713.418", "15"},
                              {"12493.150", "20"}, {"9999.854", "25"},  {"8055.938", "30"}};
    for (int r = 0; r < 6; ++r)
        for (int col = 0; col < 2; ++col)
            t.Table.SetCell(col + 1, r + 1, rows[r][col]);
    t.CommitAll();
    t.CommitCurrent(true);
    dlg->Refresh();
    EXPECT_FALSE(dlg->TabTemp->EditB->text().isEmpty());  // the start values stay shown
    EXPECT_EQ(dlg->TabTemp->EditB->toolTip(), "iExit = 2");
    EXPECT_TRUE(dlg->TabTemp->lblFitFailure->isVisible());
    EXPECT_EQ(dlg->TabTemp->lblFitFailure->text().toStdString().rfind("The fit failed: ", 0), 0u);
    EXPECT_FALSE(dlg->TabTemp->WriteBtn1->isEnabled());
    QTest::mouseClick(dlg->TabTemp->WriteBtn1, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(scripted().messages.empty());
    EXPECT_EQ(sim.received(), "");
    screenshot(dlg, "cal_temperature_failed_fit.png");

    // Four coefficients by the regression fit these points: Write comes back.
    dlg->TabTemp->cb4coeff->setChecked(true);
    dlg->TabTemp->cbLSQFIT->setChecked(true);
    EXPECT_FALSE(dlg->TabTemp->lblFitFailure->isVisible());
    EXPECT_TRUE(dlg->TabTemp->WriteBtn1->isEnabled());
}

TEST_F(CalRawDialog, UtilMenuShowsTheDialog)
{
    QAction* item = nullptr;
    for (QAction* a : form->mnuUtil->actions())
        if (a->text() == "&Calibration from RAW data...")
            item = a;
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(form->mnuUtil->menuAction()->isVisible());
    dlg->hide();
    QTimer::singleShot(100, [&] { QTest::mouseClick(dlg->BitBtn1, Qt::LeftButton); });
    item->trigger();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(logic().Dialogue.ClosingFlag);
}

// The pages as the user sees them, filled with the example data; the hidden
// figures come with a double click at the right edge.
TEST_F(CalRawDialog, EachPageReadsWell)
{
    EXPECT_EQ(dlg->windowTitle(), "Calibrate from raw data");
    EXPECT_TRUE(dlg->PageControl1->isTabEnabled(2));  // the download dialog is there
    EXPECT_TRUE(dlg->PageControl1->isTabEnabled(3));
    EXPECT_TRUE(dlg->BtnFreeGraph->isEnabled());
    screenshot(dlg, "cal_temperature_empty.png");

    QTest::mouseDClick(dlg, Qt::LeftButton, Qt::NoModifier, QPoint(dlg->width() - 5, dlg->height() / 2));
    ASSERT_FALSE(dlg->TabCond->dbCond2->isHidden());
    dlg->dbCond2Click();
    dlg->TabTemp->EditInst->setText("1234");
    dlg->EditInstExit(dlg->TabTemp->EditInst);
    EXPECT_EQ(dlg->TabCond->EditInst->text(), "1234");
    EXPECT_EQ(dlg->EditInstDrift->text(), "1234");
    dlg->TabTemp->EditR->setText("1393.826");
    dlg->CalcBtn4Click();
    EXPECT_EQ(dlg->TabTemp->EditT->text().left(6), "14.994");
    screenshot(dlg, "cal_temperature.png");

    dlg->TabTemp->cb4coeff->setChecked(true);
    dlg->TabTemp->cbLSQFIT->setChecked(true);
    EXPECT_TRUE(dlg->TabTemp->EditD->isVisible());
    EXPECT_FALSE(dlg->TabTemp->EditD->text().isEmpty());
    screenshot(dlg, "cal_temperature_4coeff.png");

    dlg->PageControl1->setCurrentIndex(1);
    dlg->TabCond->EditN->setText("30000");
    dlg->CalcBtn2Click();
    EXPECT_FALSE(dlg->TabCond->EditI4->isVisible());  // "a+bx" has no C3
    EXPECT_TRUE(dlg->TabCond->edtP->isVisible());
    screenshot(dlg, "cal_conductivity_linear.png");

    dlg->TabCond->cbFormula->setCurrentIndex(2);
    emit dlg->TabCond->cbFormula->activated(2);
    EXPECT_TRUE(dlg->TabCond->EditI4->isVisible());
    EXPECT_TRUE(dlg->TabCond->edtIter->isVisible());
    EXPECT_FALSE(dlg->TabCond->edtIter->text().isEmpty());
    screenshot(dlg, "cal_conductivity_minimised.png");

    dlg->TabCond->cbFormula->setCurrentIndex(0);
    emit dlg->TabCond->cbFormula->activated(0);
    EXPECT_TRUE(dlg->TabCond->EditJ4->isVisible());
    screenshot(dlg, "cal_conductivity_cubic.png");
}

namespace {

// Pixels of the fitted curve's green in a rendering of the graph window.
int greenPixels(QWidget* w)
{
    const QImage img = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            n += c.green() > 100 && c.red() < 60 && c.blue() < 60;
        }
    return n;
}

} // namespace

// The Graph button draws the active page's points and curve in the graph
// window; the open window follows every fit and page change, and hides on
// a page without a graph.
TEST_F(CalRawDialog, GraphFollowsThePageAndItsFit)
{
    ASSERT_NE(dlgFreeGraph, nullptr);
    dlg->dbCond2Click();
    QTest::mouseClick(dlg->BtnFreeGraph, Qt::LeftButton);
    ASSERT_TRUE(dlgFreeGraph->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlgFreeGraph));
    EXPECT_EQ(dlgFreeGraph->Title().rfind("Temperature. ssq=", 0), 0u) << dlgFreeGraph->Title();
    EXPECT_EQ(dlgFreeGraph->Series[1]->Count(), 3201);  // largest R 2626.567: 400 .. 3600
    EXPECT_EQ(dlgFreeGraph->Series[3]->Count(), 8);
    EXPECT_EQ(dlgFreeGraph->Series[3]->Title(), "8 punkt");
    EXPECT_FALSE(dlgFreeGraph->Series[0]->Active());
    EXPECT_GT(greenPixels(dlgFreeGraph), 200);
    screenshot(dlgFreeGraph, "cal_graph_temperature.png");

    dlg->PageControl1->setCurrentIndex(1);
    EXPECT_EQ(dlgFreeGraph->Title().rfind("Conductivity. ssq=", 0), 0u) << dlgFreeGraph->Title();
    EXPECT_EQ(dlgFreeGraph->Series[1]->Count(), 6555);  // largest N 42728: 6554 steps of 10
    EXPECT_EQ(dlgFreeGraph->Series[3]->Count(), 4);

    // A point taken away: the fit runs again and the graph follows.
    TConductivityPage& c = logic().Conductivity;
    c.SetRowCount(3);
    c.CommitCurrent(true);
    EXPECT_EQ(dlgFreeGraph->Series[3]->Count(), 3);
    EXPECT_EQ(dlgFreeGraph->Series[3]->Title(), "3 punkt");

    // The drift page draws its chosen fit: none yet, no points, still shown.
    dlg->PageControl1->setCurrentIndex(3);
    EXPECT_TRUE(dlgFreeGraph->isVisible());
    EXPECT_EQ(dlgFreeGraph->Title(), "Lav temperaturserie - Maxdrift lav\r\nR2=0.00E+0");
    EXPECT_EQ(dlgFreeGraph->Series[3]->Count(), 0);
    QTest::mouseClick(dlg->BitBtn1, Qt::LeftButton);
    EXPECT_FALSE(dlgFreeGraph->isVisible());
}

// The graph window that went behind the calibration dialog (the user
// clicked the dialog) comes to the front again with the Graph button, and
// with a drift graph button; a redraw after a fit leaves it where it is.
TEST_F(CalRawDialog, GraphButtonBringsTheGraphWindowToTheFront)
{
    ASSERT_NE(dlgFreeGraph, nullptr);
    dlg->dbCond2Click();
    // Activation arrives through the window system's events; a dialog owned
    // by the active window counts as active itself, so the application's
    // active window is what tells.
    const auto activeBecomes = [](QWidget* w) {
        return QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }, kvtest::kPatienceMs);
    };
    const auto graphComesForward = [&](const char* what, const std::function<void()>& press) {
        dlg->activateWindow();
        ASSERT_TRUE(activeBecomes(dlg)) << what;
        press();
        EXPECT_TRUE(activeBecomes(dlgFreeGraph)) << what << ": the graph window stays behind";
    };
    QTest::mouseClick(dlg->BtnFreeGraph, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlgFreeGraph));
    graphComesForward("Graph", [&] { QTest::mouseClick(dlg->BtnFreeGraph, Qt::LeftButton); });

    // A fit while the dialog is in front redraws the graph behind it: the
    // graph window is not asked to come forward.
    dlg->activateWindow();
    ASSERT_TRUE(activeBecomes(dlg));
    guitest::RaiseCount raised([&](const QObject* o) { return o == dlgFreeGraph; });
    logic().Temperature.CommitCurrent(true);
    EXPECT_EQ(raised.count, 0);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), dlg);
    EXPECT_TRUE(dlgFreeGraph->isVisible());

    dlg->PageControl1->setCurrentIndex(3);
    graphComesForward("drift graph", [&] { dlg->TabDrift->sbDriftGraph[1]->click(); });
    EXPECT_EQ(dlgFreeGraph->Title().rfind("Lav temperaturserie - Fordeling lav", 0), 0u) << dlgFreeGraph->Title();
}

namespace {

// Clicks a button through its window, as the window system delivers a
// click: a window that a modal dialog blocks drops it.
void clickThroughWindow(QWidget* button)
{
    QWidget* top = button->window();
    ASSERT_NE(top->windowHandle(), nullptr);
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      button->mapTo(top, button->rect().center()));
}

} // namespace

// Opened from the modal dialog, the graph window and the message of a Write
// that failed belong to it: they come up in front of it and take clicks.
TEST_F(CalRawDialog, GraphAndMessagesOfTheModalDialogComeToTheFront)
{
    FastQtWaiter clock(5);
    platform::setWaiter(&clock);
    // An instrument that never answers.
    sim.kill();
    sim.startText("instrument \"KV500\"\nserial 9600 8N1\nstart silent\nstate silent\n",
                  {kvsim::Transport::Pty, "9600 7E1", {}});
    sim.mapTo(1);
    QtPrompt boxes;
    platform::Prompt* scriptedPrompt = &platform::prompt();
    platform::setPrompt(&boxes);
    dlg->hide();
    dlg->dbCond2Click();

    bool graphShown = false, graphOwned = false, graphTookClick = false;
    QWidget* boxParent = nullptr;
    std::string boxText;
    bool boxTookClick = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !box->windowHandle() || boxParent)
            return;
        boxParent = box->parentWidget();
        boxText = box->text().toStdString();
        clickThroughWindow(box->button(QMessageBox::Ok));
        boxTookClick = !box->isVisible();
        if (!boxTookClick)
            box->done(QMessageBox::Ok);
    });
    QTimer::singleShot(0, dlg, [&] {
        QTest::mouseClick(dlg->BtnFreeGraph, Qt::LeftButton);
        graphShown = QTest::qWaitForWindowExposed(dlgFreeGraph);
        graphOwned = dlgFreeGraph->parentWidget() == dlg &&
                     dlgFreeGraph->windowHandle()->transientParent() == dlg->windowHandle();
        // Write with the graph up: the failure is told in front of both.
        watch.start(20);
        QTest::mouseClick(dlg->TabTemp->WriteBtn1, Qt::LeftButton);
        watch.stop();
        screenshot(dlg, "cal_graph_over_modal.png");
        clickThroughWindow(dlgFreeGraph->OKBtn);
        graphTookClick = !dlgFreeGraph->isVisible();
        dlgFreeGraph->hide();
        dlg->BitBtn1->click();
    });
    dlg->exec();
    platform::setPrompt(scriptedPrompt);

    EXPECT_TRUE(graphShown);
    EXPECT_TRUE(graphOwned);
    EXPECT_TRUE(graphTookClick) << "the graph window is blocked by the calibration dialog";
    EXPECT_EQ(boxParent, dlg);
    EXPECT_EQ(boxText, "The instrument did not show its coefficient pages; nothing was written.");
    EXPECT_TRUE(boxTookClick);
}

// The Drift page as the user meets it: readings typed into the grid show
// their differences, the cursor skips the difference columns, the High group
// shows its own steps, the graph buttons draw the fits, the file is saved
// and loaded through the file dialogs, and Write refuses without all six
// coefficients.
TEST_F(CalRawDialog, DriftPageTypedFittedSavedAndLoaded)
{
    dlg->PageControl1->setCurrentIndex(3);
    TCalDriftPage* page = dlg->TabDrift;
    QTableWidget* grid = page->sgDrift;
    EXPECT_EQ(page->StepHeaders[4]->text(), "0.5 deg C");
    EXPECT_EQ(page->LabelsDrift1[0]->text(), "LA:");

    const auto type = [&](int row, int col, const char* text) {
        grid->setFocus();
        grid->setCurrentCell(row, col);
        grid->editItem(grid->item(row, col));
        QLineEdit* editor = nullptr;
        for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                editor = e;
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyPress(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QTest::keyRelease(grid, Qt::Key_Return);
    };
    const char* temps[] = {"20", "15", "10", "5", "0,5"};
    const char* level1[] = {"1234", "1200", "1170", "1142", "1118"};
    const char* level2[] = {"2000", "1950", "1905", "1866", "1830"};
    const char* level3[] = {"5400", "5290", "5190", "5101", "5020"};
    for (int j = 0; j < 5; ++j) {
        type(1, 2 * j + 1, temps[j]);
        type(2, 2 * j + 1, level1[j]);
        type(3, 2 * j + 1, level2[j]);
        type(4, 2 * j + 1, level3[j]);
    }
    EXPECT_EQ(grid->item(2, 2)->text(), "34");
    EXPECT_EQ(grid->item(1, 9)->text(), "0.50");
    EXPECT_EQ(grid->item(3, 10)->text(), "1.47");
    EXPECT_FALSE(page->edtDrift1[0]->text().isEmpty());
    EXPECT_FALSE(page->edtFord2[2]->text().isEmpty());
    // The cursor does not rest on a difference column.
    grid->setCurrentCell(2, 1);
    grid->setCurrentCell(2, 2);
    EXPECT_EQ(grid->currentColumn(), 3);
    screenshot(dlg, "cal_drift_low.png");

    QTest::mouseClick(page->sbDriftGraph[1], Qt::LeftButton);
    ASSERT_TRUE(dlgFreeGraph->isVisible());
    EXPECT_EQ(dlgFreeGraph->Title().substr(0, 35), "Lav temperaturserie - Fordeling lav");
    EXPECT_EQ(dlgFreeGraph->Series[3]->Count(), 3);
    EXPECT_EQ(dlgFreeGraph->Series[1]->Count(), 4097);
    screenshot(dlgFreeGraph, "cal_graph_drift.png");
    dlgFreeGraph->hide();

    // Saved under the offered name, then loaded into an emptied table.
    dlg->TabTemp->EditInst->setText("1234");
    dlg->EditInstExit(dlg->TabTemp->EditInst);
    const std::string file = (out / "drift.txt").string();
    scripted().push(file);
    QTest::mouseClick(page->SaveBtnDrift, Qt::LeftButton);
    std::string saved;
    ASSERT_TRUE(std::filesystem::exists(file));
    {
        std::FILE* f = std::fopen(file.c_str(), "rb");
        char buf[1024];
        saved.assign(buf, std::fread(buf, 1, sizeof buf, f));
        std::fclose(f);
    }
    EXPECT_EQ(saved.substr(saved.find("\r\n") + 2, 45), ";0.50;5.00;10.00;15.00;20.00;;;;\r\n51;1118;114");

    const std::string named = (out / "InstDrift_4321_20240131_142500.txt").string();
    std::filesystem::copy_file(file, named);
    page->rbHigh->click();
    EXPECT_EQ(page->StepHeaders[1]->text(), "24 deg C");
    EXPECT_EQ(page->LabelsFord1[0]->text(), "H1:");
    EXPECT_EQ(grid->item(2, 3)->text(), "");
    logic().Drift.Value(2, -1) = 0;
    scripted().push(named);
    QTest::mouseClick(page->LoadBtnDrift, Qt::LeftButton);
    EXPECT_EQ(dlg->TabCond->EditInst->text(), "4321");
    page->rbLow->click();
    EXPECT_EQ(grid->item(2, 3)->text(), "1200");

    // The level 1 readings gone: Write refuses and says why.
    for (int j = 1; j < 5; ++j)
        type(2, 2 * j + 1, "0");
    EXPECT_TRUE(page->edtDrift1[0]->text().isEmpty());
    scripted().messages.clear();
    QTest::mouseClick(page->Writebtn4, Qt::LeftButton);
    ASSERT_EQ(scripted().messages.size(), 1u);
    EXPECT_NE(scripted().messages[0].text.find("Nothing was written."), std::string::npos)
        << scripted().messages[0].text;
    EXPECT_EQ(sim.received(), "");
}

// The Inst file buttons save the page's record under the offered name and
// load it back; Day file adds the page to the day log in the data folder and
// says where, in a notice that closes itself.
TEST_F(CalRawDialog, RecordAndDayFileButtons)
{
    EXPECT_FALSE(dlg->TabTemp->FileBtn1->isEnabled());
    EXPECT_TRUE(dlg->TabTemp->btnInstOpenT->isEnabled());
    dlg->dbCond2Click();
    dlg->TabTemp->EditInst->setText("1234");
    dlg->EditInstExit(dlg->TabTemp->EditInst);
    ASSERT_TRUE(dlg->TabTemp->FileBtn1->isEnabled());

    const std::string file = (out / "calib.TXT").string();
    scripted().push(file);
    QTest::mouseClick(dlg->TabTemp->FileBtn1, Qt::LeftButton);
    ASSERT_TRUE(std::filesystem::exists(file + ".txt"));
    EXPECT_EQ(form->core.DataFolder, out.str() + "/");

    logic().Temperature.SetRowCount(3);
    dlg->TabTemp->EditInst->setText("");
    dlg->EditInstExit(dlg->TabTemp->EditInst);
    scripted().push(file + ".txt");
    QTest::mouseClick(dlg->TabTemp->btnInstOpenT, Qt::LeftButton);
    EXPECT_EQ(logic().Temperature.TempCount(), 8);
    EXPECT_EQ(dlg->TabCond->EditInst->text(), "1234");

    scripted().messages.clear();
    QTest::mouseClick(dlg->TabTemp->FileBtn4, Qt::LeftButton);
    ASSERT_EQ(scripted().messages.size(), 1u);
    EXPECT_EQ(scripted().messages[0].text.rfind("Calibration data saved to:\r\n" + out.str() + "/Cal_T_", 0), 0u)
        << scripted().messages[0].text;
    EXPECT_EQ(scripted().messages[0].autoCloseMs, 5000);
    bool found = false;
    for (const auto& e : std::filesystem::directory_iterator(out.path()))
        found |= e.path().filename().string().rfind("Cal_T_", 0) == 0;
    EXPECT_TRUE(found);
}

// The bath read-outs through the program's own download dialog: the
// reference probe on the reference port COM2 and the instrument under
// calibration on COM1 fill the Conductivity page, the Compare page shows
// both, and the autosaved reference opens in the main window.
TEST_F(CalRawDialog, ReadOutsThroughTheDownloadDialog)
{
    FastQtWaiter clock(5);
    platform::setWaiter(&clock);
    sim.kill();
    sim.startText(caltest::bathProbe(4321, 15000, 24000, 10, 300), {kvsim::Transport::Pty, "9600 7E1", {}});
    sim.mapTo(1);
    kvsim::Simulator ref;
    ref.startText(caltest::bathProbe(777, 35, 50, 0.001, 0.5), {kvsim::Transport::Pty, "9600 7E1", {}});
    ref.mapTo(2);
    form->core.RefInstPort = 2;
    form->core.DataFolder = out.str() + "/";
    InstallDownloadCommands(*form);

    dlg->PageControl1->setCurrentIndex(1);
    ASSERT_TRUE(dlg->TabCond->btnReadRef->isEnabled());
    EXPECT_FALSE(dlg->TabCond->sbShowRef->isEnabled());
    EXPECT_TRUE(dlg->TabCond->btnStop1->isHidden());
    // The download dialog belongs to the calibration dialog while it reads.
    QWidget* downloadOwner = nullptr;
    QTimer owner;
    QObject::connect(&owner, &QTimer::timeout, [&] {
        if (DownloadDlg->isVisible())
            downloadOwner = DownloadDlg->parentWidget();
    });
    owner.start(5);
    QTest::mouseClick(dlg->TabCond->btnReadRef, Qt::LeftButton);
    owner.stop();
    EXPECT_EQ(downloadOwner, dlg);
    EXPECT_EQ(DownloadDlg->parentWidget(), form.get());
    EXPECT_TRUE(scripted().messages.empty()) << scripted().messages[0].text;
    EXPECT_EQ(logic().Conductivity.Table.Cell(2, 1), "35.021000");
    EXPECT_EQ(logic().Conductivity.Table.Cell(2, 2), "50.018000");
    EXPECT_EQ(dlg->TabCond->lblRefInst->text(), "Inst: 777 - 2024.03.06");
    EXPECT_TRUE(dlg->TabCond->sbShowRef->isEnabled());
    EXPECT_EQ(form->core.InstComm.Port(), 1);

    QTest::mouseClick(dlg->TabCond->btnReadCal, Qt::LeftButton);
    EXPECT_EQ(logic().Conductivity.Table.Cell(1, 1), "15210.0");
    EXPECT_EQ(logic().Conductivity.Table.Cell(1, 2), "24180.0");
    EXPECT_EQ(dlg->TabTemp->EditInst->text(), "4321");
    EXPECT_EQ(dlg->TabCond->lblCalInst->text(), "2024.03.06");
    EXPECT_TRUE(dlg->TabCond->btnReadCal->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    screenshot(dlg, "cal_conductivity_readouts.png");

    dlg->PageControl1->setCurrentIndex(2);
    QTest::mouseClick(dlg->TabCompare->btnCmpRef, Qt::LeftButton);
    QTableWidget* g = dlg->TabCompare->sgCompare;
    ASSERT_EQ(g->rowCount(), 4);
    EXPECT_EQ(g->horizontalHeaderItem(1)->text(), "Inst: 777");
    EXPECT_EQ(g->item(0, 1)->text(), "35.0210");
    EXPECT_EQ(g->item(1, 1)->text(), "50.0180");
    EXPECT_EQ(g->item(0, 3)->text(), "");
    screenshot(dlg, "cal_compare.png");

    // The reference's autosaved read-out in the main window.
    dlg->PageControl1->setCurrentIndex(1);
    QTest::mouseClick(dlg->TabCond->sbShowRef, Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(MeasFileBase, out.str() + "/CalRefAutoSave");
    EXPECT_TRUE(RecordsLoaded);
    EXPECT_EQ(+MeasHeader.InstrumentNo, 777);
    EXPECT_EQ(SelSeries, 2);
    EXPECT_EQ(SelRecordCount, 78);
}

// "Rinko oxygen calibration" of the Util menu shows the oxygen dialog; a
// free-air reading of 104 % outdoors on Opt2 rescales EO and FO in the probe.
TEST_F(CalRawDialog, RinkoDialogRecalibratesTheProbe)
{
    FastQtWaiter clock(5);
    platform::setWaiter(&clock);
    sim.kill();
    sim.start("kv500_oxygen", {kvsim::Transport::Pty, "9600 7E1", {}});
    sim.mapTo(1);
    dlg->hide();
    ASSERT_NE(dlgRinkoCal, nullptr);
    QAction* item = nullptr;
    for (QAction* a : form->mnuUtil->actions())
        if (a->text() == "Rinko oxygen calibration")
            item = a;
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());

    std::string before, after;
    QTimer::singleShot(100, [&] {
        TdlgRinkoCal* d = dlgRinkoCal;
        EXPECT_EQ(d->windowTitle(), "Rinko oxygen sensor calibration");
        EXPECT_TRUE(d->rbOut->isChecked());
        EXPECT_TRUE(d->rgChannelOpt2->isChecked());
        d->edtRinkoOx->setText("abc");
        QTest::mouseClick(d->WriteBtn4, Qt::LeftButton);
        before = d->StatusBar1->currentMessage().toStdString();
        d->edtRinkoOx->setText("104");
        screenshot(d, "rinko_cal.png");
        QTest::mouseClick(d->WriteBtn4, Qt::LeftButton);
        after = d->StatusBar1->currentMessage().toStdString();
        screenshot(d, "rinko_cal_done.png");
        QTest::mouseClick(d->OKBtn, Qt::LeftButton);
    });
    item->trigger();
    EXPECT_EQ(before, "Enter measured value.");
    EXPECT_EQ(after, "Success");
    EXPECT_EQ(sim.get("EO"), "+4.8076923077E-01");
    EXPECT_EQ(sim.get("FO"), "+9.6153846154E-02");
    EXPECT_EQ(sim.get("GO"), "+0.0000000000E+00");
    EXPECT_EQ(sim.get("saved"), "yes");
    EXPECT_FALSE(dlgRinkoCal->isVisible());
    EXPECT_TRUE(dlgRinkoCal->Logic().DialogClosed);
}

// The line drops right after the probe echoed HO, the last name of a factory
// reset on Opt2: the dialog's status bar says HO was typed but not confirmed,
// never "Success", and the probe still holds its old HO.
TEST_F(CalRawDialog, RinkoDialogSaysAnUnansweredValueWasNotConfirmed)
{
    FastQtWaiter clock(5);
    platform::setWaiter(&clock);
    sim.kill();
    sim.start("kv500_oxygen", {kvsim::Transport::Pty, "9600 7E1", {{"drop", "HO"}}});
    sim.mapTo(1);
    sim.set("HO", "+7.0000000000E-03");
    dlg->hide();
    ASSERT_NE(dlgRinkoCal, nullptr);

    std::string status;
    QTimer::singleShot(100, [&] {
        TdlgRinkoCal* d = dlgRinkoCal;
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
        status = d->StatusBar1->currentMessage().toStdString();
        EXPECT_TRUE(d->BitBtn1->isEnabled());
        QTest::mouseClick(d->OKBtn, Qt::LeftButton);
    });
    dlgRinkoCal->exec();
    EXPECT_EQ(status,
              "Error: Writing coefficients: EO FO GO HO. Typed but not confirmed, the instrument did not answer "
              "after the value: HO.");
    EXPECT_EQ(sim.get("EO"), "+0.0000000000E+00");
    EXPECT_EQ(sim.get("FO"), "+8.0000000000E-02");
    EXPECT_EQ(sim.get("GO"), "+0.0000000000E+00");
    EXPECT_EQ(sim.get("HO"), "+7.0000000000E-03");
    EXPECT_EQ(sim.get("saved"), "none");
}
