// Printing on the real window into PDF files read back with pdftotext and
// pdfinfo: the list of a three-series set with each series' lines and page
// numbers, the graph page under its header block, the tables continued over
// pages, the multigraph, and the job names; the print dialog itself offering
// a PDF file beside the installed printers (the graphs rendered back with
// pdftoppm: white paper, both charts drawn); a long list printed under the
// progress form, with its Cancel. Also the page-setup, minimum
// depth, oxygen-unit and scaling dialogs on their settings. Set
// KV_PRINT_PDF_DIR to keep the PDF files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "platform/settings.h"
#include "../gui_helpers.h"
#include "terminal/data/file_set_fixture.h"
#include "terminal/data/globals.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/selection.h"
#include "terminal/data/std_depths.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/forms.h"
#include "terminal/ui/graphs/main_graph.h"
#include "terminal/ui/graphs/multigraph.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/program_window.h"
#include "terminal/ui/options/color_dlg.h"
#include "terminal/ui/options/min_depth_dlg.h"
#include "terminal/ui/options/option_commands.h"
#include "terminal/ui/options/ox_unit_dlg.h"
#include "terminal/ui/options/scale_dlg.h"
#include "terminal/ui/print/margin_dlg.h"
#include "terminal/ui/print/main_print.h"
#include "terminal/ui/print/page_setup.h"
#include "terminal/ui/progress/computing_form.h"
#include "terminal/ui/views/select_dlg.h"
#include "print_fixture.h"
#include "recording_printer.h"

using namespace kvdata;
using namespace kvcomm;

using namespace kvui;
using namespace printtest;
namespace fs = std::filesystem;

TEST_F(Printing, ListPrintsEverySeriesWithItsLinesAndNumbersItsPages)
{
    form->sbtnList->click();
    ASSERT_TRUE(form->sbtnPrint->isEnabled());
    form->sbtnPrint->click();
    ASSERT_EQ(dialogs, 1);
    EXPECT_TRUE(offeredSelection) << "the list offers its selection";
    const std::string t = text();
    EXPECT_EQ(title(), "KV500 List") << info();
    EXPECT_NE(t.find("Start of meas series no. 1. Date: 05.Mar-24 Time: 13:07:09"), std::string::npos) << t;
    EXPECT_NE(t.find("Start of meas series no. 2. Date: 05.Mar-24 Time: 15:00:00 GMT"), std::string::npos);
    EXPECT_NE(t.find("Start of meas series no. 3. Date: 06.Mar-24 Time: 08:30:00"), std::string::npos);
    EXPECT_NE(t.find("Interval: 30sec"), std::string::npos);
    EXPECT_NE(t.find("Interval: 2min"), std::string::npos);
    EXPECT_NE(t.find("Interval: 5sec"), std::string::npos);
    EXPECT_NE(t.find("List of "), std::string::npos);
    EXPECT_NE(t.find("THREE.KV5."), std::string::npos);
    EXPECT_NE(t.find("KV504 Serial No: 4711"), std::string::npos);
    // 90 records and their series lines take two pages, each with its number.
    ASSERT_GE(pages(), 2);
    for (int p = 1; p <= pages(); ++p)
        EXPECT_EQ(count(t, "Page " + std::to_string(p)), 1) << p;
    // Every page shows the column titles above its first record.
    std::istringstream pagesText(t);
    for (std::string page; std::getline(pagesText, page, '\f');) {
        std::istringstream lines(page);
        bool titles = false;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string w;
            if (!(words >> w))
                continue;
            if (w == "Meas")
                titles = true;
            else if (std::isdigit(static_cast<unsigned char>(w[0]))) {
                EXPECT_TRUE(titles) << line << "\n" << page;
                break;
            }
        }
    }
    // The last record of the second series and the first of the third.
    EXPECT_NE(t.find("130"), std::string::npos);
    EXPECT_NE(t.find("201"), std::string::npos);
    EXPECT_NE(t.find("06.Mar-24"), std::string::npos);
}

// The printed list of a set with missing values ("-999.000") and long
// negative values in many columns: every record line reads, word for word,
// as the cells a small script computes from the set's files, each value
// apart from the one before it by at least a quarter of the line height, so
// none runs into its neighbour.
TEST_F(Printing, ListColumnsHoldTheWidestValuesPrinted)
{
    make({"listwide"});
    guitest::openConfirmed(base("WIDE") + ".KV5", [this] { form->sbtnOpen->click(); });
    ASSERT_EQ(MeasCount, 4);
    form->sbtnList->click();
    form->sbtnPrint->click();
    ASSERT_EQ(dialogs, 1);

    // The record lines the script writes: its cells from the measurement
    // number on (the printed list has no series column).
    std::map<std::string, std::vector<std::string>> expected;
    {
        std::istringstream lines(run(std::string(fstest::Python) + " '" +
                                     (kvtest::sourceDir() / "tests/terminal/ui/fixtures/list_rows.py").string() +
                                     "' '" + base("WIDE") + "' 0 0 0 0 3"));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("AVG", 0) == 0)
                continue;  // the average line is no record line
            std::istringstream cells(line);
            std::vector<std::string> words;
            std::string cell;
            std::getline(cells, cell, '\t');  // the series mark
            std::getline(cells, cell, '\t');  // the series
            while (std::getline(cells, cell, '\t')) {
                std::istringstream parts(cell);
                for (std::string w; parts >> w;)
                    words.push_back(w);
            }
            if (!words.empty() && std::isdigit(static_cast<unsigned char>(words[0][0])))
                expected[words[0]] = words;
        }
    }
    ASSERT_EQ(expected.size(), 4u);

    // The words of the PDF with their boxes, line by line.
    struct Word {
        double xMin, xMax, yMin, yMax;
        std::string text;
    };
    std::map<long, std::vector<Word>> rows;
    {
        const std::string html = run("pdftotext -bbox '" + pdf.string() + "' -");
        const auto attr = [](const std::string& tag, const std::string& name) {
            const size_t at = tag.find(name + "=\"");
            return at == std::string::npos ? 0.0 : std::stod(tag.substr(at + name.size() + 2));
        };
        for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
            const size_t close = html.find('>', at);
            const size_t end = html.find("</word>", close);
            const std::string tag = html.substr(at, close - at);
            Word w{attr(tag, "xMin"), attr(tag, "xMax"), attr(tag, "yMin"), attr(tag, "yMax"),
                   html.substr(close + 1, end - close - 1)};
            rows[std::lround(w.yMin)].push_back(w);
        }
    }
    int checked = 0;
    for (auto& [y, words] : rows) {
        std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) { return a.xMin < b.xMin; });
        const auto want = expected.find(words.front().text);
        if (want == expected.end() || words.size() < 3)
            continue;
        ++checked;
        std::vector<std::string> got;
        for (const Word& w : words)
            got.push_back(w.text);
        EXPECT_EQ(got, want->second);
        for (size_t k = 1; k < words.size(); ++k)
            EXPECT_GE(words[k].xMin - words[k - 1].xMax, (words[k].yMax - words[k].yMin) / 4)
                << words[k - 1].text << " " << words[k].text;
    }
    EXPECT_EQ(checked, 4);
}

TEST_F(Printing, PrintDialogOffersAPdfFileAndTheGraphsComeOutOnWhitePaper)
{
    // The program's own print dialog, answered the way a user would: the
    // PDF entry beside the installed printers (there may be none), a file name.
    PrintDialogHook = dialogBefore;
    std::vector<std::string> offered;
    const auto printVia = [&](const fs::path& file) {
        guitest::whenModal<QPrintDialog>([&offered, file](QPrintDialog& d) {
            auto* printers = d.findChild<QComboBox*>("printers");
            auto* name = d.findChild<QLineEdit*>("filename");
            auto* box = d.findChild<QDialogButtonBox*>();
            offered.clear();
            for (int i = 0; printers && i < printers->count(); ++i)
                offered.push_back(printers->itemText(i).toStdString());
            const int item = printers ? printers->findText("Print to File (PDF)") : -1;
            if (item < 0 || !name || !box) {
                ADD_FAILURE() << "the dialog offers no PDF file";
                d.reject();
                return;
            }
            printers->setCurrentIndex(item);
            name->setText(QString::fromStdString(file.string()));
            box->button(QDialogButtonBox::Ok)->click();
        });
    };

    fstest::resetPrompt();
    form->sbtnList->click();
    const fs::path list = dir / "list.pdf";
    printVia(list);
    form->sbtnPrint->click();
    EXPECT_NE(std::find(offered.begin(), offered.end(), "Print to File (PDF)"), offered.end());
    ASSERT_TRUE(fs::exists(list)) << "nothing printed";
    EXPECT_TRUE(fstest::shown().empty()) << fstest::shown().front();
    const std::string listText = run("pdftotext -layout '" + list.string() + "' -");
    EXPECT_NE(listText.find("Start of meas series no. 1. Date: 05.Mar-24 Time: 13:07:09"), std::string::npos)
        << listText;
    EXPECT_NE(run("pdfinfo '" + list.string() + "'").find("KV500 List"), std::string::npos);

    form->sbtnGrTime->click();
    QApplication::processEvents();
    ASSERT_FALSE(form->Chart2->isHidden());
    const fs::path graph = dir / "graph.pdf";
    printVia(graph);
    form->sbtnPrint->click();
    ASSERT_TRUE(fs::exists(graph));
    EXPECT_TRUE(fstest::shown().empty());

    // Rendered back: white paper (no screen button face behind the charts)
    // and a line in each half of the graph area, the upper and the lower chart.
    const QColor face = form->palette().color(QPalette::Button);
    EXPECT_TRUE(whitePaperWithLines(graph, face, "time_graph"));

    // A graph of one quantity (the depth against time) leaves the lower
    // chart without axes and line: the upper one takes the whole area.
    form->findChild<QAction*>("mnuDepth")->trigger();
    QApplication::processEvents();
    ASSERT_FALSE(form->Chart2->ChartVisible());
    const fs::path depth = dir / "depth.pdf";
    printVia(depth);
    form->sbtnPrint->click();
    ASSERT_TRUE(fs::exists(depth));
    EXPECT_TRUE(whitePaperWithLines(depth, face, "depth_graph"));
}

TEST_F(Printing, PrintIsRefusedWithOneRecordOrNoSelection)
{
    fstest::resetPrompt();
    form->sbtnGrTime->click();
    SelLast = SelFirst;
    form->sbtnPrint->click();
    form->sbtnList->click();
    form->sbtnPrint->click();
    EXPECT_EQ(dialogs, 1) << "the list prints one record";
    EXPECT_FALSE(offeredSelection);
    form->Closefile1Click();
    form->mnuPrint->trigger();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(fstest::shown(), (std::vector<std::string>{"Only 1 measurement selected.", "No data selected."}));
}

TEST_F(Printing, GraphPagePrintsTheHeaderBlockAboveTheChartsInLandscape)
{
    form->sbtnGrTime->click();
    QApplication::processEvents();
    form->sbtnPrint->click();
    ASSERT_EQ(dialogs, 1);
    EXPECT_FALSE(offeredSelection);
    const std::string i = info();
    EXPECT_EQ(title(), "KV500 TChart graph") << i;
    EXPECT_NE(i.find("842 x 595"), std::string::npos) << "landscape A4: " << i;
    const std::string t = text();
    EXPECT_NE(t.find(form->LabelFileName->text().toStdString()), std::string::npos) << t;
    EXPECT_NE(t.find("Measurement series number: 1"), std::string::npos) << t;
    EXPECT_NE(t.find("Data displayed from"), std::string::npos);
    EXPECT_NE(t.find(form->LabelIntvT->text().toStdString()), std::string::npos);
    EXPECT_EQ(pages(), 1);

    // Portrait on request, and each chart on its own page.
    form->core.Settings.GraphPortrait = true;
    form->core.Settings.GraphSingle = true;
    form->sbtnPrint->click();
    EXPECT_NE(info().find("595 x 842"), std::string::npos) << info();
    EXPECT_EQ(pages(), form->Chart2->isHidden() ? 1 : 2);
}

TEST_F(Printing, TablesGoOnOverPagesInsteadOfLosingRows)
{
    // A page of a few lines: the standard-depth table needs several.
    form->core.Settings.Margins = {20, 20, 118, 118};
    form->sbtnTables->click();
    form->SpeedButtonStdDClick();
    QApplication::processEvents();
    form->sbtnPrint->click();
    ASSERT_EQ(dialogs, 1);
    EXPECT_EQ(title(), "KV500 Table") << info();
    EXPECT_NE(info().find("595 x 842"), std::string::npos) << "tables print in portrait";
    const std::string t = text();
    const int n = pages();
    EXPECT_GE(n, 2) << t;
    for (int p = 1; p <= n; ++p)
        EXPECT_EQ(count(t, "Page " + std::to_string(p)), 1) << p;
    EXPECT_EQ(count(t, "Measurement series number:"), n) << "the header block on every page";
    // Every standard depth inside the cast (1 to 30 m) begins a printed row.
    std::set<std::string> first;
    std::istringstream lines(t);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string w;
        if (words >> w)
            first.insert(w);
    }
    for (const char* depth : {"1", "2", "3", "5", "7", "10", "15", "20", "25"})
        EXPECT_TRUE(first.count(depth)) << depth << "\n" << t;
}

TEST_F(Printing, MultigraphPrintsItsChartUnderTheHeader)
{
    form->sbtnMgraph->click();
    TdlgMchart* w = MultigraphInstance;
    ASSERT_NE(w, nullptr);
    w->resize(900, 640);
    QApplication::processEvents();
    ASSERT_TRUE(w->PrintHook) << "the print command is wired";
    ASSERT_TRUE(w->ColorDialogHook) << "the colour command is wired";
    w->Print1Click();
    ASSERT_EQ(dialogs, 1);
    const std::string i = info();
    EXPECT_EQ(title(), "KV500 Multigraph") << i;
    EXPECT_NE(i.find("595 x 842"), std::string::npos) << "portrait";
    const std::string t = text();
    EXPECT_NE(t.find("Measurement series number: 1"), std::string::npos) << t;
    EXPECT_NE(t.find(ParamDescriptors[piTemperature].Name), std::string::npos) << "axis names";
}

TEST_F(Printing, PageSetupStepsMarginsAndStoresThem)
{
    form->core.Settings.Margins = {12, 10, 10, 10};
    form->core.Settings.GraphPortrait = false;
    MarginDlg->FormShow();
    EXPECT_EQ(MarginDlg->edEdge[0]->text(), "1.2");
    EXPECT_EQ(MarginDlg->lblEdge[0]->text(), "Bottom:") << "the sheet turned for graphs";
    EXPECT_EQ(MarginDlg->lblEdge[2]->text(), "Left:");
    MarginDlg->SpinClick(1, true);
    EXPECT_EQ(MarginDlg->edEdge[0]->text(), "1.5");
    MarginDlg->edEdge[0]->setText("1.2");
    MarginDlg->SpinClick(1, false);
    EXPECT_EQ(MarginDlg->edEdge[0]->text(), "0.5");
    MarginDlg->edEdge[1]->setText("x");
    MarginDlg->chkPortrait->click();
    EXPECT_EQ(MarginDlg->lblEdge[0]->text(), "Left:");
    EXPECT_EQ(MarginDlg->PreviewSize(), QSize(84, 120));
    MarginDlg->OKBtnClick();
    EXPECT_DOUBLE_EQ(form->core.Settings.Margins[0], 5);
    EXPECT_DOUBLE_EQ(form->core.Settings.Margins[1], 10) << "not a number: unchanged";
    EXPECT_TRUE(form->core.Settings.GraphPortrait);
    platform::RegistryIniFile& st = *form->core.SettingsStore;
    EXPECT_EQ(st.ReadString("Margins", "Left", ""), "0.5");
    EXPECT_EQ(st.ReadString("Margins", "Right", ""), "1.0");
    EXPECT_TRUE(st.ReadBool("Settings", "GraphPortrait", false));
}

namespace {

// Qt's warnings while it lives.
struct QtWarnings {
    QtWarnings() { previous = qInstallMessageHandler(&QtWarnings::keep); }
    ~QtWarnings() { qInstallMessageHandler(previous); }
    static void keep(QtMsgType, const QMessageLogContext&, const QString& text) { kept() << text; }
    static QStringList& kept()
    {
        static QStringList list;
        return list;
    }
    QtMessageHandler previous;
};

} // namespace

// Page setup's Printer button where no printer is installed (PDF output):
// a set-up that offers the PDF's paper opens, says why, and the paper chosen
// there is the sheet the printouts are measured and printed on (US Letter,
// 215.9 x 279.4 mm); Qt's page set-up of installed printers is not misused.
TEST_F(Printing, PrinterSetupOffersThePaperOfThePdfOutput)
{
    QPrinter& printer = MainPrinter();
    const QPageLayout before = printer.pageLayout();
    const QPrinter::OutputFormat formatBefore = printer.outputFormat();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QtWarnings warnings;
    QtWarnings::kept().clear();

    std::string offered, text, chosenBefore;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (!m || m == MarginDlg.Form() || !offered.empty())
            return;
        auto* paper = m->findChild<QComboBox*>("cbPaper");
        if (!paper) {
            offered = "no paper choice in " + std::string(m->metaObject()->className());
            static_cast<QDialog*>(m)->reject();
            return;
        }
        for (int i = 0; i < paper->count(); ++i)
            offered += paper->itemText(i).toStdString() + " ";
        chosenBefore = paper->currentText().toStdString();
        for (QLabel* l : m->findChildren<QLabel*>())
            text += l->text().toStdString() + "\n";
        paper->setCurrentIndex(paper->findText("Letter"));
        m->findChild<QPushButton*>("OKBtn")->click();
    });
    watch.start(20);
    QTimer::singleShot(0, MarginDlg, [] {
        MarginDlg->findChild<QPushButton*>("btnPrinter")->click();
        MarginDlg->reject();
    });
    MarginDlg->exec();
    watch.stop();

    EXPECT_EQ(offered, "A3 A4 A5 B5 Letter Legal ");
    EXPECT_EQ(chosenBefore, "A4") << "the printer's sheet is chosen";
    EXPECT_NE(text.find("No printer is installed"), std::string::npos) << text;
    const QSizeF sheet = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
    EXPECT_NEAR(std::min(sheet.width(), sheet.height()), 215.9, 0.1);
    EXPECT_NEAR(std::max(sheet.width(), sheet.height()), 279.4, 0.1);
    const TPageMetrics m = PageMetrics(printer);
    EXPECT_NEAR(m.PaperWidthMm, 215.9, 0.5) << "measured in portrait";
    EXPECT_NEAR(m.PaperHeightMm, 279.4, 0.5);
    for (const QString& w : QtWarnings::kept())
        EXPECT_FALSE(w.contains("non-native")) << w.toStdString();

    printer.setPageLayout(before);
    printer.setOutputFormat(formatBefore);
}

TEST_F(Printing, OptionDialogsKeepTheirSettings)
{
    // Minimum depth with a decimal comma, stored with a point.
    dlgSetMinDepthMask->FormShow();
    dlgSetMinDepthMask->Edit1->setText("0,5");
    dlgSetMinDepthMask->OKBtnClick();
    EXPECT_DOUBLE_EQ(MinDepthSuggestion, 0.5);
    EXPECT_EQ(form->core.SettingsStore->ReadString("Options", "MinDybdeForslag", ""), "0.5");
    dlgSetMinDepthMask->Edit1->setText("deep");
    dlgSetMinDepthMask->OKBtnClick();
    EXPECT_DOUBLE_EQ(MinDepthSuggestion, 0.5);

    // µmol/kg (unit 2) is the list's last item.
    OxygenUnit = 2;
    dlgOxUnit->FormShow();
    EXPECT_TRUE(dlgOxUnit->RadioGroup1->Item(3)->isChecked());
    dlgOxUnit->RadioGroup1->Item(2)->click();
    dlgOxUnit->OKBtnClick();
    EXPECT_EQ(OxygenUnit, 3);
    OxygenUnit = 0;
}

TEST_F(Printing, ManualScalingThatCutsTheDataWarnsOnce)
{
    fstest::resetPrompt();
    ManualScaling = false;
    ScaleDialog->FormShow();
    EXPECT_TRUE(ScaleDialog->RadioAuto->isChecked());
    EXPECT_FALSE(ScaleDialog->edMin[srSal]->isEnabled());
    ScaleDialog->RadioManual->click();
    EXPECT_TRUE(ManualScaling);
    EXPECT_TRUE(ScaleDialog->edMin[srSal]->isEnabled());
    ScaleDialog->edMin[srSal]->setText("33.5");
    ScaleDialog->edMin[srTemp]->setText("11");
    ScaleDialog->OKBtnClick();
    EXPECT_EQ(fstest::shown(), (std::vector<std::string>{"Lines might be drawn\r\noutside graph area."}));
    EXPECT_DOUBLE_EQ(AxisRanges.SalMin, 33.5);

    fstest::resetPrompt();
    ScaleDialog->FormShow();
    ScaleDialog->edMin[srSal]->setText("30");
    ScaleDialog->edMin[srTemp]->setText("0");
    ScaleDialog->OKBtnClick();
    EXPECT_TRUE(fstest::shown().empty());

    // Cancel restores the mode the dialog was opened with.
    ScaleDialog->FormShow();
    ScaleDialog->RadioAuto->click();
    EXPECT_FALSE(ManualScaling);
    ScaleDialog->reject();
    EXPECT_TRUE(ManualScaling);
    ManualScaling = false;
}

TEST_F(Printing, ColourSamplesEditTheirOwnColourAndTheLegendFollowsTheDesktop)
{
    QColor offer;
    const auto picker = ColorPickHook;
    ColorPickHook = [&offer](QColor& c) {
        c = offer;
        return true;
    };
    const QColor face = dlgColor->palette().color(QPalette::Button);
    dlgColor->Colors = DefaultGraphColors();
    offer = QColor(0x12, 0x34, 0x56);
    dlgColor->Sample[6]->click();  // the temperature sample
    EXPECT_EQ(dlgColor->Colors[6], 0x563412u) << "stored as 0x00BBGGRR";
    EXPECT_EQ(dlgColor->Colors[5], DefaultGraphColors()[5]);
    offer = face;
    dlgColor->Button[0]->click();
    EXPECT_EQ(dlgColor->Colors[0], clBtnFace) << "the legend in the button face stays the system colour";
    dlgColor->Button[1]->click();
    EXPECT_NE(dlgColor->Colors[1], clBtnFace) << "only the legend";
    dlgColor->DefaultClick();
    EXPECT_EQ(dlgColor->Colors, DefaultGraphColors());
    ColorPickHook = picker;
}

// Standard temperatures of 11.625 and 10.375 °C, stored so by hand, on their
// whole way: read at the start, shown in the standard temperature table on
// screen and on paper (the first series falls from 12 to 9.1 °C, so both
// are crossed), shown in the dialog, and confirmed there unchanged. Each lies
// exactly between two texts of two decimals; the table, its printout and the
// dialog all show the even one (11.62, 10.38), and OK leaves the stored texts
// as they were.
TEST_F(Printing, AStandardTemperatureReadsTheSameInTheTableItsPrintoutAndItsDialog)
{
    const char kStore[] = "Software\\QRX\\RaVezed";
    // The list as a start on empty settings leaves it, put back at the end.
    struct Defaults {
        ~Defaults() { StdTemps = DefaultStdTemps(); }
    } defaults;
    {
        platform::RegistryIniFile store(kStore);
        store.WriteString("KV500StdTemp", "1", "11.625");
        store.WriteString("KV500StdTemp", "2", "10.375");
        store.flush();
        LoadStdTables(store);  // as the start reads them
    }
    ASSERT_EQ(StdTemps[0], 11.625);
    ASSERT_EQ(StdTemps[1], 10.375);

    // The table on screen: the texts its rows are painted with, recorded as
    // a picture and played back on a printer that keeps them.
    form->SpeedButtonStdTClick();
    QApplication::processEvents();
    QPicture picture;
    form->PaintBoxDyp->render(&picture);
    RecordingPrinter screen;
    {
        QPainter p(&screen);
        p.drawPicture(0, 0, picture);
    }
    std::vector<std::string> painted;
    for (const auto& t : screen.texts())
        painted.push_back(t.text.toStdString());
    for (const char* shown : {"11.62", "10.38"})
        EXPECT_NE(std::find(painted.begin(), painted.end(), shown), painted.end()) << shown;
    for (const char* other : {"11.63", "10.37"})
        EXPECT_EQ(std::find(painted.begin(), painted.end(), other), painted.end()) << other;

    // The table on paper: the first word of each row.
    form->sbtnPrint->click();
    ASSERT_EQ(dialogs, 1);
    std::set<std::string> first;
    std::istringstream lines(text());
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string w;
        if (words >> w)
            first.insert(w);
    }
    EXPECT_TRUE(first.count("11.62") && first.count("10.38")) << text();
    EXPECT_FALSE(first.count("11.63") || first.count("10.37")) << text();

    // The dialog shows the same, and OK without a change keeps the stored text.
    std::string cell1, cell2;
    guitest::whenModal<QDialog>([&](QDialog& d) {
        auto* grid = d.findChild<QTableWidget*>();
        if (grid) {
            // The cells keep a blank of margin on their right.
            cell1 = grid->item(0, 1)->text().trimmed().toStdString();
            cell2 = grid->item(1, 1)->text().trimmed().toStdString();
        }
        d.findChild<QPushButton*>("OKBtn")->click();
    });
    form->findChild<QAction*>("mnuChangestandardtemperatures")->trigger();
    EXPECT_EQ(cell1, "11.62");
    EXPECT_EQ(cell2, "10.38");
    EXPECT_EQ(StdTemps[0], 11.625);
    EXPECT_EQ(StdTemps[1], 10.375);
    platform::RegistryIniFile store(kStore);
    EXPECT_EQ(store.ReadString("KV500StdTemp", "1", ""), "11.625");
    EXPECT_EQ(store.ReadString("KV500StdTemp", "2", ""), "10.375");
}

namespace {

// What the progress form and the window showed at one moment of a printout.
struct ProgressSeen {
    bool visible = false;
    QString label;
    int bar = -1;
    bool cancellable = false;
    bool busyCursor = false;
    int paints = 0;  // of the status bar while the printout ran
};

// Watches a printout from the window's event loop: once it has passed ten
// pages, what the progress form shows is kept (and, when asked, Cancel is
// clicked); the status bar is asked to repaint then, and its paint events
// while the printout runs are counted.
class ProgressWatch : public QObject {
public:
    ProgressWatch(QWidget* panel, bool cancel) : panel_(panel), cancel_(cancel)
    {
        panel_->installEventFilter(this);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (!ComputingProgress.Running() || ComputingProgress.Done() < 10 || taken_)
                return;
            taken_ = true;
            seen.visible = Computing->isVisible();
            seen.label = Computing->Label1->text();
            seen.bar = Computing->ProgressBar1->value();
            seen.cancellable = Computing->btnCancel->isEnabled();
            seen.busyCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
            panel_->update();
            if (cancel_)
                QTest::mouseClick(Computing->btnCancel, Qt::LeftButton);
        });
        timer_.start(0);
    }
    ~ProgressWatch() override { panel_->removeEventFilter(this); }

    ProgressSeen seen;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && taken_ && ComputingProgress.Running())
            ++seen.paints;
        return false;
    }

private:
    QWidget* panel_;
    bool cancel_;
    bool taken_ = false;
    QTimer timer_;
};

// Keeps what a form's label reads each time the form is shown.
class ShownLabels : public QObject {
public:
    explicit ShownLabels(TComputing* form) : form_(form) { form_->installEventFilter(this); }
    ~ShownLabels() override { form_->removeEventFilter(this); }
    std::vector<QString> labels;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            labels.push_back(form_->Label1 ? form_->Label1->text() : QString("(no label)"));
        return false;
    }

private:
    TComputing* form_;
};

} // namespace

// A list of 800 records printed to a PDF file on A5 landscape, some forty
// pages: while it prints, the busy cursor and the progress form "Wait" show
// the page reached of all the printout's pages (from the moment the form
// first appears, never its design text), and the window paints; then the
// form and the cursor go and the file holds every page. Cancel stops the
// printout, leaves no file and says nothing; a printer, where a job begun
// goes to paper, offers no Cancel.
TEST_F(Printing, ALongListShowsThePageReachedAndCanBeCancelled)
{
    make({"long"});
    guitest::openConfirmed(base("LONG") + ".KV5", [this] { form->sbtnOpen->click(); });
    ASSERT_EQ(MeasCount, 800);
    form->SetPage(3);
    PrintDialogHook = [this](QPrinter& printer, bool, bool* selectionOnly, bool) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A5));
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
        *selectionOnly = false;
        return true;
    };
    fstest::resetPrompt();
    ProgressSeen whole;
    ShownLabels shown(Computing.Form());  // the form as yet unmade: it is made when first shown
    {
        ProgressWatch watch(form->StatusPanel0, false);
        form->sbtnPrint->click();
        whole = watch.seen;
    }
    ASSERT_EQ(shown.labels.size(), 1u);
    EXPECT_TRUE(QRegularExpression("^Printing page \\d+ of \\d+$").match(shown.labels[0]).hasMatch())
        << shown.labels[0].toStdString();
    EXPECT_TRUE(fstest::shown().empty());
    EXPECT_TRUE(whole.visible);
    EXPECT_TRUE(whole.busyCursor);
    EXPECT_TRUE(whole.cancellable);
    EXPECT_GT(whole.bar, 0);
    EXPECT_GT(whole.paints, 0);
    const int sheets = pages();
    EXPECT_GE(sheets, 30);
    const QRegularExpression wording("^Printing page (\\d+) of (\\d+)$");
    const QRegularExpressionMatch m = wording.match(whole.label);
    ASSERT_TRUE(m.hasMatch()) << whole.label.toStdString();
    EXPECT_GE(m.captured(1).toInt(), 10);
    EXPECT_LT(m.captured(1).toInt(), sheets);
    EXPECT_EQ(m.captured(2).toInt(), sheets);
    EXPECT_FALSE(Computing->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    ProgressSeen cancelled;
    {
        ProgressWatch watch(form->StatusPanel0, true);
        form->sbtnPrint->click();
        cancelled = watch.seen;
    }
    EXPECT_TRUE(cancelled.visible);
    EXPECT_TRUE(fstest::shown().empty());
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_FALSE(Computing->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    RecordingPrinter printer;
    printer.paper().setPageSize(QPageSize(QPageSize::A5));
    printer.paper().setPageOrientation(QPageLayout::Landscape);
    ProgressSeen onPrinter;
    {
        ProgressWatch watch(form->StatusPanel0, false);
        EXPECT_TRUE(PrintMainView(*form, printer, false));
        onPrinter = watch.seen;
    }
    EXPECT_TRUE(onPrinter.visible);
    EXPECT_FALSE(onPrinter.cancellable);
    EXPECT_EQ(printer.sheets(), QRegularExpression("of (\\d+)$").match(onPrinter.label).captured(1).toInt());
}
