// The main window showing sets: File/Open of fixture sets (current layout,
// upgraded older layouts, optional channels, a RINKO channel) and what the
// menus, caption, series header, range text and list titles then say under
// each depth mode, oxygen and turbidity unit; the three table pages; the
// selection and table dialogs changing what the pages show, and Cancel
// changing nothing; a missing file; closing the set; the Export menu's list
// and standard tables; the remote page's station header.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTimer>

#include <cstdlib>
#include <functional>

#include "platform/settings.h"
#include "terminal/data/file_set_fixture.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/std_depths.h"
#include "terminal/data/std_tables.h"
#include "terminal/ui/core/batch_export.h"
#include "terminal/ui/core/views/list_rows.h"
#include "terminal/ui/core/views/table_rows.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/export_commands.h"
#include "terminal/ui/forms.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/tables/config_sections_dlg.h"
#include "terminal/ui/tables/dyp_dialog.h"
#include "terminal/ui/tables/multi_pass_setup_dlg.h"
#include "terminal/ui/tables/std_list_grid.h"
#include "terminal/ui/tables/std_temp_dialog.h"
#include "terminal/ui/views/export_dlg.h"
#include "terminal/ui/views/select_dlg.h"
#include "terminal/ui/gui_helpers.h"

using namespace kvdata;
using namespace kvcomm;

using namespace kvui;
namespace fs = std::filesystem;

namespace {

using guitest::NoTimers;

// Answers a modal dialog each time it shows (it runs its own event loop):
// `act` does what the user would, and the showings are counted.
class Answerer {
public:
    Answerer(QDialog* dialog, std::function<void()> act) : timer_(new QTimer(dialog))
    {
        QObject::connect(timer_, &QTimer::timeout, dialog, [this, dialog, act] {
            if (dialog->isVisible() && !busy_) {
                busy_ = true;
                ++shown;
                act();
                busy_ = false;
            }
        });
        timer_->start(5);
    }
    ~Answerer() { delete timer_; }
    Answerer(const Answerer&) = delete;
    Answerer& operator=(const Answerer&) = delete;
    int shown = 0;

private:
    QTimer* timer_;
    bool busy_ = false;
};

std::vector<std::string> sections(QHeaderView* h)
{
    std::vector<std::string> out;
    for (int i = 0; i < h->count(); ++i)
        out.push_back(h->model()->headerData(i, Qt::Horizontal).toString().toStdString());
    return out;
}

// Ink (anything but the box's own colour) in a widget as drawn now.
int inkPixels(QWidget* w)
{
    const QImage img = w->grab().toImage();
    const QRgb background = w->palette().color(w->backgroundRole()).rgb();
    int n = 0;
    for (int y = 4; y < img.height() - 4; ++y)
        for (int x = 4; x < img.width() - 4; ++x)
            n += img.pixel(x, y) != background;
    return n;
}

class Views : public fstest::FileSetTest {
protected:
    void SetUp() override
    {
        fstest::FileSetTest::SetUp();
        fs::remove(platform::settingsFilePath(platform::Hive::CurrentUser));
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder(dir.str());  // no extension library here
        StdDepths = DefaultStdDepths();
        StdTemps = DefaultStdTemps();
        DepthSections = DefaultDepthSections();
        AvgInStdDepthSect = ShowDypSectSnitt = false;
        make({"full", "rinko", "type2", "type5", "oddities"});
    }
    void TearDown() override
    {
        form.reset();
        DepthMode = 0;
        OxygenUnit = 0;
        fstest::FileSetTest::TearDown();
    }
    void makeForm()
    {
        form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});
        CreateForms(form.get());
        InstallExportCommands(*form);
        form->resize(1000, 700);
        form->show();
    }
    // File/Open through the Open button, confirming the series the dialog offers.
    int openWithButton(const std::string& name)
    {
        fstest::scripted().push(base(name) + ".KV5");
        Answerer ok(SelectDlg, [] { SelectDlg->OKBtn->click(); });
        form->sbtnOpen->click();
        return ok.shown;
    }
    static void seedSettings(int depthType, int oxUnit, int turbUnit = 1)
    {
        platform::Registry reg(platform::Hive::CurrentUser);
        ASSERT_TRUE(reg.openKey("Software\\QRX\\RaVezed\\Settings", true));
        reg.writeInteger("DepthType", depthType);
        reg.writeInteger("OxUnit", oxUnit);
        reg.writeInteger("TurbUnit", turbUnit);
    }

    NoTimers timers;
    std::unique_ptr<TForm1> form;
};

TEST_F(Views, OpeningSetsShowsThemUnderEachDepthModeAndOxygenUnit)
{
    struct Case {
        const char* set;
        int depthType, oxUnitSetting;  // as stored: OxUnit 1 mg/l, 2 ml/l
        int turbUnitSetting;           // TurbUnit 1 FTU, 2 NTU
        const char* caption;           // after the program's title
        std::vector<std::string> titles;
        const char* shortLine;
        const char* fromTo;
    };
    const Case cases[] = {
        {"FULL", 0, 1, 1, " - SCTDOXOTc 508 - ",
         {"Ser", "Meas", "Sal.", "Cond.", "Temp", "Ox %", "mg/l", "T (FTU)", "Density", "S. vel.", "Press", "Date",
          "Time", ""},
         "KV508, Serial No 4711, Integration: 4, AP1007.25",
         "Data displayed from: 10:00:00 - 17.May-24 (No. 101)   To: 10:00:08 - 17.May-24 (No: 105)"},
        {"FULL", 1, 2, 2, " - SCTDOXOTc 508 - ",
         {"Ser", "Meas", "Sal.", "Cond.", "Temp", "Ox %", "ml/l", "T (NTU)", "Density", "S. vel.", "Depth(u)",
          "Date", "Time", ""},
         "KV508, Serial No 4711, Integration: 4, AP1007.25",
         "Data displayed from: 10:00:00 - 17.May-24 (No. 101)   To: 10:00:08 - 17.May-24 (No: 105)"},
        // Old layout 5, probe type 11 (salinity and an optional channel); the
        // first record lies at the surface and is masked.
        {"OLD5", 0, 2, 1, " - STDOP 504 - ",
         {"Ser", "Meas", "Sal.", "Temp", "Opt.", "Density", "Press", "Date", "Time", ""},
         "KV504, Serial No 4711",
         "Data displayed from: 08:00:04 - 01.Jun-24 (No. 1001)   To: 08:00:04 - 01.Jun-24 (No: 1001)"},
        // Old layout 2, probe type 6 (salinity, sound velocity, oxygen): the
        // first record lies at the surface and is masked.
        {"OLD2", 2, 1, 1, " - STDOXc 504 - ",
         {"Ser", "Meas", "Sal.", "Temp", "Ox %", "mg/l", "Density", "S. vel.", "Depth(d)", "Date", "Time", ""},
         "KV504, Serial No 4711",
         "Data displayed from: 10:00:05 - 17.May-24 (No. 301)   To: 10:00:15 - 17.May-24 (No: 303)"},
        {"RINKO", 1, 2, 1, " - SCTDOS-RINKO 504 - ",
         {"Ser", "Meas", "Sal.", "Cond.", "Temp", "OSOx %", "OSml/l", "Density", "Depth(u)", "Date", "Time", ""},
         "KV504, Serial No 4711",
         "Data displayed from: 10:00:00 - 17.May-24 (No. 101)   To: 10:00:08 - 17.May-24 (No: 105)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.set) + " depth type " + std::to_string(c.depthType));
        seedSettings(c.depthType, c.oxUnitSetting, c.turbUnitSetting);
        makeForm();
        // Nothing open: the set's commands are off, the caption is the program's.
        EXPECT_EQ(form->windowTitle(), "MEVO Orvane");
        EXPECT_FALSE(form->sbtnSelect->isEnabled());
        EXPECT_FALSE(form->mnuExport->isEnabled());
        EXPECT_FALSE(form->sbtnTables->isEnabled());

        // One question for the series, also for a set upgraded on the way.
        EXPECT_EQ(openWithButton(c.set), 1);
        EXPECT_EQ(form->windowTitle().toStdString(), "MEVO Orvane" + std::string(c.caption) + base(c.set));
        EXPECT_EQ(form->Page(), 3);
        EXPECT_EQ(sections(form->HeaderList), c.titles);
        EXPECT_FALSE(form->Panel5->isHidden());
        EXPECT_EQ(form->lblShortInstrInfo->text().toStdString(), c.shortLine);
        EXPECT_EQ(form->LabelFromTo->text().toStdString(), c.fromTo);
        EXPECT_EQ(form->LabelSerNum->text(), "Measurement series number: 1");
        EXPECT_EQ(form->LabelFileName->text().toStdString(), std::string("File name: ") + c.set + ".KV5");
        for (QWidget* w : std::initializer_list<QWidget*>{form->sbtnSelect, form->sbtnTables})
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_TRUE(form->mnuExport->isEnabled());
        EXPECT_TRUE(form->mnuSetRange->isEnabled());
        EXPECT_TRUE(form->mnuTables->isEnabled());
        // The graphs and printing come later: their commands stay off.
        for (QWidget* w : std::initializer_list<QWidget*>{form->sbtnGrTime, form->sbtnGrDepth, form->sbtnMgraph,
                                                          form->sbtnPrint, form->sbtnPageSetup})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_FALSE(form->mnuGraph->isEnabled());
        EXPECT_FALSE(form->mnuPrint->isEnabled());
        // The list paints its rows.
        QApplication::processEvents();
        EXPECT_GT(inkPixels(form->PaintBoxLst), 200);
        // The program ends; the next one starts without a set.
        form->close();
        form.reset();
        ForgetOpenSet();
    }
}

TEST_F(Views, TheThreeTablePagesShowTheirTables)
{
    makeForm();
    ASSERT_EQ(openWithButton("FULL"), 1);
    form->sbtnTables->click();
    EXPECT_EQ(form->Page(), 1);
    EXPECT_EQ(form->Notebook2->currentIndex(), 0);
    EXPECT_EQ(form->lblTableCast->text(), "Down-cast selected");
    const std::vector<std::string> values{"Sal.", "Cond.", "Temp", "Ox %", "mg/l", "T (FTU)", "Density", "S. vel."};
    struct Case {
        QAction* item;
        std::vector<std::string> titles;
    };
    std::vector<std::string> depths{"Press"}, temps{"Temp", "Press", "Sal.", "Cond.", "Ox %", "mg/l", "T (FTU)",
                                                     "Density", "S. vel."};
    depths.insert(depths.end(), values.begin(), values.end());
    for (const Case& c : {Case{form->mnuStdDepth, depths}, Case{form->mnuStdDepthSect, depths},
                          Case{form->mnuStdTemp, temps}}) {
        SCOPED_TRACE(c.item->text().toStdString());
        c.item->trigger();
        std::vector<std::string> want = c.titles;
        want.emplace_back();
        EXPECT_EQ(sections(form->HeaderControlDyp), want);
        EXPECT_EQ(form->PaintBoxDyp->TableView, form->TableView);
        QApplication::processEvents();
        EXPECT_GT(inkPixels(form->PaintBoxDyp), 100);
    }
    // The depth sections run in steps of 0.1 m near the surface: more rows
    // than a page, so the table scrolls.
    form->mnuStdDepthSect->trigger();
    EXPECT_GT(TableRowCount(tkDepthSect), form->PaintBoxDyp->RowsPerPage());
    EXPECT_TRUE(form->ScrollBarDyp->isEnabled());
    // The mean columns of the depth sections.
    form->mnuAvgInStdDepthSect->trigger();
    const std::vector<std::string> titles = sections(form->HeaderControlDyp);
    EXPECT_EQ(std::vector<std::string>(titles.end() - 4, titles.end() - 1),
              (std::vector<std::string>{"Gravity", "Av Density", "Av S. vel."}));
    // The pop-up menu offers the tables on this page, not on the list.
    form->UpdatePageControls();
    EXPECT_TRUE(form->mpopStdTemp1->isVisible());
    form->sbtnList->click();
    EXPECT_FALSE(form->mpopStdTemp1->isVisible());
}

TEST_F(Views, TheSelectionDialogChangesThePagesAndCancelChangesNothing)
{
    makeForm();
    ASSERT_EQ(openWithButton("FULL"), 1);
    {
        Answerer second(SelectDlg, [] {
            SelectDlg->ComboBox1->setCurrentIndex(1);
            SelectDlg->ComboBox1->activated(1);
            SelectDlg->OKBtn->click();
        });
        form->sbtnSelect->click();
        EXPECT_EQ(second.shown, 1);
    }
    EXPECT_EQ(SelSeries, 2);
    EXPECT_EQ(form->LabelSerNum->text(), "Measurement series number: 2");
    EXPECT_EQ(form->LabelFromTo->text().toStdString(),
              "Data displayed from: 12:30:00 - 17.May-24 (No. 201)   To: 12:30:20 - 17.May-24 (No: 203)");
    EXPECT_EQ(form->PaintBoxLst->TopRow, 5);  // the list starts at the selection
    EXPECT_EQ(form->lblShortInstrInfo->text(), "KV508, Serial No 4711, Integration: no, AP1015.92");

    // Another series chosen, a number typed, then Cancel: all as it was.
    {
        Answerer cancel(SelectDlg, [] {
            SelectDlg->ComboBox1->setCurrentIndex(0);
            SelectDlg->ComboBox1->activated(0);
            SelectDlg->SpinCount->setValue(2);
            SelectDlg->CancelBtn->click();
        });
        form->mnuSetRange->trigger();
        EXPECT_EQ(cancel.shown, 1);
    }
    EXPECT_EQ(SelSeries, 2);
    EXPECT_EQ(SelFirst, 5);
    EXPECT_EQ(SelLast, 7);
    EXPECT_EQ(form->LabelSerNum->text(), "Measurement series number: 2");

    // Only the selected series, with its averages under the list.
    form->mnuOnlyselectedseries->trigger();
    EXPECT_TRUE(form->mnuAverage->isEnabled());
    EXPECT_FALSE(form->PaintBoxAvg->isHidden());
    EXPECT_EQ(form->lblShortInstrInfo->text(),
              "KV508, Serial No 4711, Interval: 10sec, Integration: no, AP1015.92");
}

TEST_F(Views, TableDialogsChangeTheTablesAndCancelChangesNothing)
{
    makeForm();
    ASSERT_EQ(openWithButton("FULL"), 1);
    form->mnuStdDepth->trigger();
    auto firstCell = [](int kind) { return TableScreenCells(kind, 0, 9).at(0); };
    EXPECT_EQ(firstCell(tkStdDepths), "1");

    // Standard depths: 1 m becomes 2 m... by typing 4 over it; Cancel keeps the list.
    auto typeOverFirst = [](QDialog* d, const char* text) {
        auto* grid = d->findChild<QTableWidget*>();
        grid->item(0, 1)->setText(text);
    };
    {
        Answerer cancel(DypDialog, [&] {
            typeOverFirst(DypDialog, "4");
            DypDialog->CancelBtn->click();
        });
        form->mnuChangeStdDepths->trigger();
    }
    EXPECT_EQ(StdDepths[0], 1);
    EXPECT_EQ(firstCell(tkStdDepths), "1");
    {
        Answerer ok(DypDialog, [&] {
            typeOverFirst(DypDialog, "4");
            DypDialog->OKBtn->click();
        });
        form->mnuChangeStdDepths->trigger();
    }
    EXPECT_EQ(StdDepths[0], 2);
    EXPECT_EQ(firstCell(tkStdDepths), "2");  // the table shown follows at once

    // Depth sections: a coarser grid near the surface.
    {
        Answerer ok(ConfigSectionsDlg, [] {
            ConfigSectionsDlg->Fields[TConfigSectionsLogic::fIntv1]->setText("0.5");
            ConfigSectionsDlg->OKBtn->click();
        });
        form->mnuChangestandarddepthsections->trigger();
    }
    EXPECT_DOUBLE_EQ(DepthSections[0].Intv, 0.5);
    EXPECT_EQ(firstCell(tkDepthSect), "0.5000");

    // Multiple passes: the box on adds the date and time columns; Cancel leaves it off.
    {
        Answerer cancel(dlgMultiPassSetup, [] {
            dlgMultiPassSetup->cbDisplay->setChecked(true);
            dlgMultiPassSetup->CancelBtn->click();
        });
        form->mnuShowDypSectSnitt->trigger();
    }
    EXPECT_FALSE(ShowDypSectSnitt);
    EXPECT_FALSE(form->mnuShowDypSectSnitt->isChecked());
    {
        Answerer ok(dlgMultiPassSetup, [] {
            dlgMultiPassSetup->cbDisplay->setChecked(true);
            dlgMultiPassSetup->edtAvgTime->setText("0");
            dlgMultiPassSetup->OKBtn->click();
        });
        form->mnuShowDypSectSnitt->trigger();
    }
    EXPECT_TRUE(ShowDypSectSnitt);
    EXPECT_EQ(StdDypAvgTime, 1);
    EXPECT_TRUE(form->mnuShowDypSectSnitt->isChecked());
    form->mnuStdDepthSect->trigger();
    const std::vector<std::string> titles = sections(form->HeaderControlDyp);
    EXPECT_EQ(std::vector<std::string>(titles.end() - 3, titles.end() - 1), (std::vector<std::string>{"Date", "Time"}));

    // Standard temperatures: a new one the cast crosses (12.0 to 11.0 over series 1).
    form->mnuStdTemp->trigger();
    const int before = TableRowCount(tkStdTemps);
    {
        Answerer ok(StdTempDialog, [] {
            auto* grid = StdTempDialog->findChild<QTableWidget*>();
            grid->item(19, 1)->setText("11,5");
            StdTempDialog->OKBtn->click();
        });
        form->mnuChangestandardtemperatures->trigger();
    }
    EXPECT_DOUBLE_EQ(StdTemps[9], 11.5);
    EXPECT_GT(TableRowCount(tkStdTemps), before);
}

TEST_F(Views, AMissingFileLeavesTheViewsAndClosingForgetsTheSet)
{
    makeForm();
    ASSERT_EQ(openWithButton("FULL"), 1);
    const QString caption = form->windowTitle();
    fstest::resetPrompt();
    fstest::scripted().push((dir / "nothere.kv5").string());
    form->mnuOpen->trigger();
    ASSERT_EQ(fstest::shown().size(), 1u);
    EXPECT_EQ(fstest::shown()[0], base("nothere") + ".KV5\rThis file cannot be found.\r"
                                                    "Make sure that you have specified the correct path and filename");
    EXPECT_TRUE(fstest::scripted().messages[0].beep);
    EXPECT_EQ(form->windowTitle(), caption);
    EXPECT_EQ(MeasFileBase, base("FULL"));
    EXPECT_TRUE(RecordsLoaded && SelectionValid);

    // Cancelling the open dialog changes nothing either.
    fstest::scripted().push("cancel");
    form->sbtnOpen->click();
    EXPECT_EQ(form->windowTitle(), caption);

    form->Closefile1->trigger();
    EXPECT_EQ(form->windowTitle(), "MEVO Orvane");
    EXPECT_FALSE(RecordsLoaded);
    EXPECT_TRUE(form->Panel5->isHidden());
    EXPECT_EQ(form->Page(), 3);
    EXPECT_FALSE(form->sbtnSelect->isEnabled());
    EXPECT_FALSE(form->mnuExport->isEnabled());
    EXPECT_EQ(sections(form->HeaderList), (std::vector<std::string>{"Ser", "Meas", "Press", "Date", "Time", ""}));
    QApplication::processEvents();
    EXPECT_EQ(inkPixels(form->PaintBoxLst), 0);  // only the frame
}

TEST_F(Views, TheExportMenusListAndTablesWriteWhatThePagesShow)
{
    seedSettings(1, 2);
    makeForm();
    ASSERT_EQ(openWithButton("RINKO"), 1);
    fstest::scripted().push((dir / "out").string());
    {
        Answerer ok(ExportDlg, [] {
            EXPECT_EQ(ExportDlg->windowTitle(), "Export data");
            EXPECT_FALSE(ExportDlg->CheckBoxPos->isHidden());
            ExportDlg->ContentsButtons[2]->click();
            EXPECT_TRUE(ExportDlg->cbUD->isEnabled());
            ExportDlg->FileTypeButtons[1]->click();
            EXPECT_FALSE(ExportDlg->CheckBoxPos->isEnabled());
            ExportDlg->FileTypeButtons[0]->click();
            ExportDlg->OKBtn->click();
        });
        form->mnuExList->trigger();
        EXPECT_EQ(ok.shown, 1);
    }
    const std::string text = kvtest::readFileBytes(dir / "out.txt");
    EXPECT_NE(text.find("Ser;Meas;Sal.;Cond.;Temp;OSOx %;OSml/l;Density;Depth(u);Date;Time\r\n"), std::string::npos)
        << text;
    // The selection is as it was.
    EXPECT_EQ(SelSeries, 1);
    EXPECT_EQ(form->LabelSerNum->text(), "Measurement series number: 1");

    // A standard table of the selected series, with the same options dialog
    // without its two boxes.
    auto* tables = form->findChild<QAction*>("mnuExStdDepth");
    ASSERT_NE(tables, nullptr);
    EXPECT_TRUE(tables->isEnabled());
    fstest::scripted().push((dir / "tab").string());
    {
        Answerer ok(ExportDlg, [] {
            EXPECT_TRUE(ExportDlg->CheckBoxPos->isHidden());
            EXPECT_TRUE(ExportDlg->cbUD->isHidden());
            ExportDlg->ContentsButtons[2]->click();
            ExportDlg->OKBtn->click();
        });
        tables->trigger();
        EXPECT_EQ(ok.shown, 1);
    }
    const std::string table = kvtest::readFileBytes(dir / "tab.txt");
    EXPECT_NE(table.find("\r\nDepth(u);Sal.;Cond.;Temp;OSOx %;OSml/l;Density;\r\n"), std::string::npos) << table;
}

TEST_F(Views, RemoteStationHeaderKeepsItsHeightAndReachesTheRightEdge)
{
    makeForm();
    form->sbtnTCP->click();
    QApplication::processEvents();
    QHeaderView* h = form->lbTcpRead->header();
    EXPECT_LT(h->height(), 2 * QFontMetrics(h->font()).height() + 8);
    EXPECT_GT(form->lbTcpRead->list()->height(), form->lbTcpRead->height() / 2);
    const int last = h->count() - 1;
    EXPECT_EQ(h->sectionViewportPosition(last) + h->sectionSize(last), h->viewport()->width());
}

} // namespace

// Every value the list shows stands inside its column with at least a blank
// before it, so none runs into the column on its left: the missing values
// ("-999.000") and long negative values of the set included, in the rows and
// in the average line; the header's sections are the columns.
TEST_F(Views, ListColumnsHoldTheWidestValueTheyShow)
{
    make({"listwide"});
    makeForm();
    openWithButton("WIDE");
    form->sbtnList->click();
    form->mnuOnlyselectedseries->trigger();  // the average line shows with it
    form->mnuAverage->setChecked(true);
    form->RefreshViews();
    QApplication::processEvents();
    if (const char* keep = std::getenv("KV_LIST_PNG_DIR"))
        form->grab().save(QString::fromUtf8(keep) + "/list_wide.png");
    const std::vector<int>& right = form->PaintBoxLst->Columns.Right;
    ASSERT_EQ(right.size(), static_cast<size_t>(ColumnCount));
    ASSERT_EQ(form->PaintBoxAvg->Columns.Right, right);
    for (size_t k = 0; k < right.size(); ++k)
        EXPECT_EQ(form->HeaderList->sectionSize(static_cast<int>(k)), right[k] - (k ? right[k - 1] : 0)) << k;

    const QFontMetrics fm(form->PaintBoxLst->font());
    const int blank = fm.horizontalAdvance(QStringLiteral(" "));
    std::vector<std::vector<std::string>> shown;
    {
        ListRowWriter rows(0, false);
        for (int32_t i = 0; i < MeasCount; ++i)
            shown.push_back(rows.Next().Cells);
    }
    shown.push_back(AverageCells());
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[1][4], "-999.000");   // the temperature missing
    EXPECT_EQ(shown[2][3], "-12345.678"); // a long negative conductivity
    for (const auto& cells : shown)
        for (size_t k = 1; k < cells.size() && k < right.size(); ++k) {
            const int width = right[k] - right[k - 1];
            EXPECT_GE(width, fm.horizontalAdvance(QString::fromStdString(cells[k])) + blank)
                << ColumnTitles[k] << ": " << cells[k];
        }
}
