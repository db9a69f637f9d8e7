// What the printouts put on the sheet, on a set of the longest texts a set
// gives (print_sets.py): each series of the printed list under its own
// positions, only the pages of the range chosen in the print dialog, and every
// text of every printout (graphs in both orientations, tables, list,
// multigraph) inside the printable area and clear of every other text, kept
// by a printer that records what is drawn on it.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>

#include <sstream>

#include "print_fixture.h"
#include "recording_printer.h"
#include "terminal/ui/views/select_dlg.h"

using namespace kvdata;
using namespace kvui;
using namespace printtest;

namespace {

// Two 56-character file names: an ordinary one, and the widest letters.
const std::string kLongName = "Skagerrak_2024-05-30_CTD_station_17_cast_03_downcast_fin";
static_assert(sizeof("Skagerrak_2024-05-30_CTD_station_17_cast_03_downcast_fin") == 56 + 1);
const std::string kWideName(56, 'W');

class PrintedPages : public Printing {
protected:
    void TearDown() override
    {
        if (form) {
            form->core.Settings.GraphPortrait = false;
            form->core.Settings.GraphSingle = false;
        }
        Printing::TearDown();
    }

    // The selection dialog, answered with series n.
    void selectSeries(int n)
    {
        guitest::whenModal<TSelectDlgForm>([n](TSelectDlgForm& d) {
            d.ComboBox1->setCurrentIndex(n - 1);
            d.ComboBox1->activated(n - 1);
            d.OKBtn->click();
        });
        form->sbtnSelect->click();
        ASSERT_EQ(SelSeries, n);
    }

    // The lines of the PDF with their runs of blanks made one blank.
    std::vector<std::string> lines()
    {
        std::vector<std::string> out;
        std::istringstream in(text());
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string word, joined;
            while (words >> word)
                joined += (joined.empty() ? "" : " ") + word;
            out.push_back(joined);
        }
        return out;
    }
};

// Everything the recording printer kept of a printout that breaks the rule
// of the printed page: a text outside the printable area, or two texts on
// one sheet that overlap.
std::vector<std::string> misplaced(const RecordingPrinter& printer)
{
    std::vector<std::string> faults;
    const QRectF area(0, 0, printer.width(), printer.height());
    const auto& t = printer.texts();
    const auto str = [](const RecordingPrinter::Text& x) {
        std::ostringstream s;
        s << "\"" << x.text.toStdString() << "\" on sheet " << x.sheet << " at (" << x.rect.left() << ", "
          << x.rect.top() << ") to (" << x.rect.right() << ", " << x.rect.bottom() << ")";
        return s.str();
    };
    for (size_t i = 0; i < t.size(); ++i) {
        if (!area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(t[i].rect))
            faults.push_back("off the printable area " + std::to_string(int(area.width())) + " x " +
                             std::to_string(int(area.height())) + ": " + str(t[i]));
        for (size_t k = i + 1; k < t.size(); ++k) {
            const QRectF both = t[i].rect.intersected(t[k].rect);
            if (t[i].sheet == t[k].sheet && both.width() > 1 && both.height() > 1)
                faults.push_back("over one another: " + str(t[i]) + " and " + str(t[k]));
        }
    }
    return faults;
}

// The texts of a printout, one a line, with their places.
std::string listed(const RecordingPrinter& printer)
{
    std::string s;
    for (const auto& t : printer.texts())
        s += std::to_string(t.sheet) + ": " + t.text.toStdString() + " at " + std::to_string(int(t.rect.left())) +
             ", " + std::to_string(int(t.rect.top())) + ", " + std::to_string(int(t.rect.width())) + " wide\n";
    return s;
}

// Whether one text of the printout reads exactly so.
bool printed(const RecordingPrinter& printer, const QString& text)
{
    for (const auto& t : printer.texts())
        if (t.text == text)
            return true;
    return false;
}

} // namespace

// Each series of the printed list shows its own start and end position, in
// the words of the main window's position labels, and none where it has
// none; with the position option off no series shows one.
TEST_F(PrintedPages, ListGivesEverySeriesItsOwnPosition)
{
    openPrintSet("POSITIONS");
    form->mnuGPSPos->setChecked(true);
    ASSERT_TRUE(UseGpsPos);
    ASSERT_EQ(form->LabelStartPos->text().toStdString(), "Start position: 59° 30.0000' S  105° 15.0000' W")
        << "the main window shows series 1";
    form->sbtnList->click();
    form->sbtnPrint->click();
    ASSERT_EQ(dialogs, 1);

    // The lines after each series' interval line, up to the blank line.
    const auto positionsOf = [](const std::vector<std::string>& all) {
        std::map<int, std::vector<std::string>> found;
        for (size_t i = 0; i < all.size(); ++i) {
            const std::string head = "Start of meas series no. ";
            if (all[i].rfind(head, 0) != 0)
                continue;
            const int series = std::atoi(all[i].c_str() + head.size());
            auto& list = found[series];
            for (size_t k = i + 2; k < all.size() && all[k].find("position: ") != std::string::npos; ++k)
                list.push_back(all[k]);
            for (size_t k = i + 2; k < all.size() && all[k].rfind("Position: ", 0) == 0; ++k)
                list.push_back(all[k]);
        }
        return found;
    };
    std::map<int, std::vector<std::string>> want{
        {1, {"Start position: 59° 30.0000' S 105° 15.0000' W", "End position: 59° 45.0000' S 105° 30.0000' W"}},
        {2, {}},
        {3, {"Position: 10° 7.5000' N 5° 30.0000' E"}},
    };
    EXPECT_EQ(positionsOf(lines()), want) << text();

    form->mnuGPSPos->setChecked(false);
    form->sbtnList->click();
    form->sbtnPrint->click();
    want = {{1, {}}, {2, {}}, {3, {}}};
    EXPECT_EQ(positionsOf(lines()), want) << text();
}

// "Pages from 2 to 3" chosen in the program's own print dialog prints those
// two pages of the list, each under its own number; a range chosen for the
// tables and the graphs prints their pages of it too.
TEST_F(PrintedPages, ThePagesChosenInThePrintDialogArePrinted)
{
    // A short page: the list of 90 records takes more than four.
    form->core.Settings.Margins = {20, 20, 100, 100};
    form->sbtnList->click();
    form->sbtnPrint->click();
    const int all = pages();
    ASSERT_GE(all, 4) << text();

    // The program's own dialog, answered as a user would: a PDF file, and
    // with chooseRange the pages from 2 to 3.
    PrintDialogHook = dialogBefore;
    bool offered = false;
    int lastPage = 0;  // the highest page the range can name
    const auto answer = [&offered, &lastPage](const fs::path& file, bool chooseRange) {
        guitest::whenModal<QPrintDialog>([&offered, &lastPage, file, chooseRange](QPrintDialog& d) {
            auto* printers = d.findChild<QComboBox*>("printers");
            auto* name = d.findChild<QLineEdit*>("filename");
            auto* range = d.findChild<QRadioButton*>("printRange");
            auto* from = d.findChild<QSpinBox*>("from");
            auto* to = d.findChild<QSpinBox*>("to");
            auto* box = d.findChild<QDialogButtonBox*>();
            if (!printers || !name || !range || !from || !to || !box) {
                ADD_FAILURE() << "the dialog has no PDF file or no page range";
                d.reject();
                return;
            }
            printers->setCurrentIndex(printers->findText("Print to File (PDF)"));
            name->setText(QString::fromStdString(file.string()));
            offered = range->isEnabled();
            lastPage = to->maximum();
            if (chooseRange) {
                range->setChecked(true);
                from->setValue(2);
                to->setValue(3);
            }
            box->button(QDialogButtonBox::Ok)->click();
        });
    };
    const fs::path chosen = dir / "pages.pdf";
    answer(chosen, true);
    form->sbtnPrint->click();
    ASSERT_TRUE(fs::exists(chosen)) << "nothing printed";
    EXPECT_TRUE(offered) << "the range is offered";
    const std::string listed = run("pdftotext -layout '" + chosen.string() + "' -");
    EXPECT_EQ(pagesOf(chosen), 2) << listed;
    for (int p = 1; p <= all; ++p)
        EXPECT_EQ(count(listed, "Page " + std::to_string(p)), p == 2 || p == 3 ? 1 : 0) << p << "\n" << listed;

    // The next job starts with all its pages again.
    const fs::path next = dir / "next.pdf";
    answer(next, false);
    form->sbtnPrint->click();
    EXPECT_EQ(pagesOf(next), all);

    // The multigraph is always one sheet: its dialog offers no range.
    form->sbtnMgraph->click();
    ASSERT_NE(MultigraphInstance, nullptr);
    QApplication::processEvents();
    const fs::path sheet = dir / "multigraph.pdf";
    offered = true;
    answer(sheet, false);
    MultigraphInstance->Print1Click();
    ASSERT_TRUE(fs::exists(sheet)) << "nothing printed";
    EXPECT_FALSE(offered) << "a one-sheet printout offers no page range";
    EXPECT_EQ(lastPage, 1) << "and its range can name no other sheet";
    EXPECT_EQ(pagesOf(sheet), 1);
    MultigraphInstance->close();

    // The tables and the graphs through the test's dialog, a range set; a
    // page of a few lines, so that each table takes several.
    form->core.Settings.Margins = {20, 20, 118, 118};
    struct Case {
        const char* what;
        std::function<void()> show;
        int from, to;
    } cases[] = {
        {"standard depths", [this] { form->SpeedButtonStdDClick(); }, 2, 2},
        {"depth sections", [this] { form->mnuStdDepthSectClick(); }, 1, 2},
    };
    dialogs = 0;
    PrintDialogHook = [this](QPrinter& printer, bool, bool* selectionOnly, bool) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
        if (selectionOnly)
            *selectionOnly = false;
        return ++dialogs > 0;
    };
    for (const Case& c : cases) {
        c.show();
        QApplication::processEvents();
        MainPrinter().setPrintRange(QPrinter::AllPages);
        MainPrinter().setPageRanges(QPageRanges());
        form->sbtnPrint->click();
        const int whole = pages();
        ASSERT_GE(whole, c.to) << c.what;
        MainPrinter().setPrintRange(QPrinter::PageRange);
        MainPrinter().setFromTo(c.from, c.to);
        form->sbtnPrint->click();
        const std::string t = text();
        EXPECT_EQ(pages(), c.to - c.from + 1) << c.what << "\n" << t;
        for (int p = 1; p <= whole; ++p)
            EXPECT_EQ(count(t, "Page " + std::to_string(p)), p >= c.from && p <= c.to ? 1 : 0)
                << c.what << " " << p << "\n" << t;
    }

    // Each chart on its own page: the second page is the lower chart's.
    form->core.Settings.Margins = {10, 10, 10, 10};
    form->core.Settings.GraphSingle = true;
    form->sbtnGrTime->click();
    QApplication::processEvents();
    ASSERT_FALSE(form->Chart2->isHidden());
    MainPrinter().setPrintRange(QPrinter::PageRange);
    MainPrinter().setFromTo(2, 2);
    form->sbtnPrint->click();
    EXPECT_EQ(pages(), 1);
    EXPECT_EQ(count(text(), "Measurement series number: 1"), 1);
}

// The multigraph of a set with eight parameters printed with its graphs side
// by side: every axis' name is printed over its axis, clear of every other
// text and on the page; on a page narrowed by wide margins the names shrink
// or are shortened in their middle rather than run into one another.
TEST_F(PrintedPages, SideBySideMultigraphNamesEveryAxisClearOfTheOthers)
{
    make({"full"});
    guitest::openConfirmed(base("FULL") + ".KV5", [this] { form->sbtnOpen->click(); });
    ASSERT_TRUE(RecordsLoaded);
    form->sbtnMgraph->click();
    ASSERT_NE(MultigraphInstance, nullptr);
    TdlgMchart& w = *MultigraphInstance;
    w.resize(900, 640);
    QApplication::processEvents();
    w.chkWide->click();
    ASSERT_FALSE(w.MChartQR1->WideGraphs());

    RecordingPrinter printer;
    printer.paper().setPageSize(QPageSize(QPageSize::A4));
    printer.paper().setPageMargins(QMarginsF(4, 4, 4, 4), QPageLayout::Millimeter);
    // The parameter names of the set's axes (the channel named in the set's ini).
    const std::vector<QString> names{"Salinity", "Conductivity",  "Temperature", "Saturation (%)",
                                     "Oxygen (mg/l)", "Density", "S. vel.", "Turbidity"};
    const struct {
        TMargins margins;
        bool whole;  // every name printed whole
    } pages[] = {{{10, 10, 10, 10}, true}, {{0, 0, 10, 10}, true}, {{30, 30, 10, 10}, true}, {{60, 60, 10, 10}, false},
                 {{84, 84, 10, 10}, false}};
    for (const auto& page : pages) {
        const std::string where = "margins " + std::to_string(int(page.margins[meLeft])) + " mm";
        form->core.Settings.Margins = page.margins;
        printer.clear();
        ASSERT_TRUE(PrintMultigraph(w, printer)) << where;
        const std::vector<std::string> faults = misplaced(printer);
        EXPECT_TRUE(faults.empty()) << where << ": " << faults.size() << " faults, the first " << faults.front()
                                    << "\n" << listed(printer);
        for (const QString& n : names) {
            bool whole = false, shortened = false;
            for (const auto& t : printer.texts()) {
                whole |= t.text == n;
                shortened |= t.text.count(QChar(0x2026)) == 1 && n.startsWith(t.text.section(QChar(0x2026), 0, 0)) &&
                             n.endsWith(t.text.section(QChar(0x2026), 1));
            }
            EXPECT_TRUE(whole || (!page.whole && shortened)) << where << ": " << n.toStdString() << "\n"
                                                             << listed(printer);
        }
    }
}

// A range of pages that names no page of the printout (pages 9 to 12 of a
// printout of 7, pages 2 to 3 of a graph on one sheet) prints nothing, not
// even an empty sheet, and the user is told; a range that reaches past the
// end prints the pages it names.
TEST_F(PrintedPages, ARangeThatNamesNoPageOfThePrintoutPrintsNothingAndSaysSo)
{
    // The test's dialog with the range set as a user sets it (0: none).
    int from = 0, to = 0;
    PrintDialogHook = [this, &from, &to](QPrinter& printer, bool, bool* selectionOnly, bool) {
        ++dialogs;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
        printer.setPrintRange(from > 0 ? QPrinter::PageRange : QPrinter::AllPages);
        printer.setPageRanges(QPageRanges());
        if (from > 0)
            printer.setFromTo(from, to);
        if (selectionOnly)
            *selectionOnly = false;
        return true;
    };
    const auto says = [](int pages) {
        return "The pages chosen are not in the printout, which has " + std::to_string(pages) +
               (pages == 1 ? " page" : " pages") + ". Nothing was printed.";
    };
    struct Case {
        const char* what;
        std::function<void()> show;
        TMargins margins;
        bool single;
        int past;    // the range starts this many pages after the last one
        int sheets;  // the whole printout's (0: two or more)
    } cases[] = {
        {"list", [this] { form->sbtnList->click(); }, {20, 20, 100, 100}, false, 2, 0},
        {"standard depths", [this] { form->SpeedButtonStdDClick(); }, {20, 20, 118, 118}, false, 1, 0},
        {"graphs on two sheets", [this] { form->sbtnGrTime->click(); }, {10, 10, 10, 10}, true, 1, 2},
        {"graphs on one sheet", [this] { form->sbtnGrTime->click(); }, {10, 10, 10, 10}, false, 1, 1},
    };
    for (const Case& c : cases) {
        form->core.Settings.Margins = c.margins;
        form->core.Settings.GraphSingle = c.single;
        c.show();
        QApplication::processEvents();
        from = 0;
        form->sbtnPrint->click();
        const int all = pages();  // as pdfinfo counts the whole printout
        if (c.sheets > 0)
            ASSERT_EQ(all, c.sheets) << c.what;
        else
            ASSERT_GE(all, 2) << c.what;

        fs::remove(pdf);
        fstest::resetPrompt();
        const int before = dialogs;
        from = all + c.past;
        to = from + 3;
        form->sbtnPrint->click();
        EXPECT_EQ(dialogs, before + 1) << c.what;
        EXPECT_FALSE(fs::exists(pdf)) << c.what << ": no job, no empty sheet";
        EXPECT_EQ(fstest::shown(), std::vector<std::string>{says(all)}) << c.what;

        // A range from the last page on prints that page.
        fstest::resetPrompt();
        from = all;
        to = all + 3;
        form->sbtnPrint->click();
        ASSERT_TRUE(fs::exists(pdf)) << c.what;
        EXPECT_EQ(pages(), 1) << c.what;
        EXPECT_TRUE(fstest::shown().empty()) << c.what;
    }

    // The multigraph's one sheet, left out of a range set on the printer.
    form->core.Settings.GraphSingle = false;
    form->sbtnMgraph->click();
    ASSERT_NE(MultigraphInstance, nullptr);
    QApplication::processEvents();
    fs::remove(pdf);
    fstest::resetPrompt();
    from = 2;
    to = 2;
    MultigraphInstance->Print1Click();
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_EQ(fstest::shown(), std::vector<std::string>{says(1)});
}

// A printout of one sheet (a graph page, a short table, the multigraph) is
// offered no range of pages in the program's own print dialog, and its
// range can name that sheet only; one of more sheets (graphs one a page, the
// list) is offered the range.
TEST_F(PrintedPages, AOneSheetPrintoutIsOfferedNoPageRange)
{
    PrintDialogHook = dialogBefore;
    struct Case {
        const char* what;
        std::function<void()> print;
        bool single;
        bool offered;
    } cases[] = {
        {"graphs on one sheet", [this] { form->sbtnGrTime->click(); form->sbtnPrint->click(); }, false, false},
        {"standard temperatures", [this] { form->SpeedButtonStdTClick(); form->sbtnPrint->click(); }, false, false},
        {"multigraph",
         [this] {
             form->sbtnMgraph->click();
             QApplication::processEvents();
             MultigraphInstance->Print1Click();
         },
         false, false},
        {"graphs on two sheets", [this] { form->sbtnGrTime->click(); form->sbtnPrint->click(); }, true, true},
        {"list", [this] { form->sbtnList->click(); form->sbtnPrint->click(); }, false, true},
    };
    for (const Case& c : cases) {
        form->core.Settings.GraphSingle = c.single;
        bool seen = false, offered = false;
        int lastPage = 0;
        guitest::whenModal<QPrintDialog>([&](QPrintDialog& d) {
            auto* range = d.findChild<QRadioButton*>("printRange");
            auto* last = d.findChild<QSpinBox*>("to");
            seen = range && last;
            offered = range && range->isEnabled();
            lastPage = last ? last->maximum() : 0;
            d.reject();
        });
        c.print();
        ASSERT_TRUE(seen) << c.what << ": the dialog has no page range";
        EXPECT_EQ(offered, c.offered) << c.what;
        if (!c.offered)
            EXPECT_EQ(lastPage, 1) << c.what;
    }
}

// Every text of every printout lies inside the printable area of a printer
// with a 4 mm border it cannot print on, and clear of every other text: with
// file names of 56 characters, five-digit measurement numbers, the longest
// interval, serial number, integration and air pressure texts, start, end
// and mid positions, in portrait and in landscape, with the page margins set
// and with none. A long name is shortened in its middle; the texts of the
// second column are printed whole.
TEST_F(PrintedPages, EveryTextLiesOnThePageClearOfTheOthers)
{
    RecordingPrinter printer;
    printer.paper().setPageSize(QPageSize(QPageSize::A4));
    printer.paper().setPageMargins(QMarginsF(4, 4, 4, 4), QPageLayout::Millimeter);
    form->mnuGPSPos->setChecked(true);

    // The printouts: the page shown (none: the multigraph), the graphs'
    // orientation and split, a multigraph fed by a download, and whether the
    // series header block heads it; the multigraph's graphs side by side.
    struct Printout {
        const char* what;
        std::function<void()> show;
        bool portrait, single, live, block;
        bool sideBySide = false;
    };
    const std::vector<Printout> printouts{
        {"graphs in landscape", [this] { form->sbtnGrTime->click(); }, false, false, false, true},
        {"graphs in portrait", [this] { form->sbtnGrTime->click(); }, true, false, false, true},
        {"one graph a page", [this] { form->sbtnGrDepth->click(); }, true, true, false, true},
        {"standard depths", [this] { form->SpeedButtonStdDClick(); }, false, false, false, true},
        {"depth sections", [this] { form->mnuStdDepthSectClick(); }, false, false, false, true},
        {"standard temperatures", [this] { form->SpeedButtonStdTClick(); }, false, false, false, true},
        {"list", [this] { form->sbtnList->click(); }, false, false, false, false},
        {"multigraph", nullptr, false, false, false, true},
        {"multigraph of a download", nullptr, false, false, true, false},
        {"multigraph side by side", nullptr, false, false, false, true, true},
        {"multigraph side by side of a download", nullptr, false, false, true, false, true},
    };
    // The names of the multigraph's axes shown for these sets, in the words
    // of the parameter names (each printed whole, or shortened in its middle).
    const std::vector<QString> axisNames{"Salinity", "Conductivity", "Temperature", "Density", "S. vel."};
    const QString refNum = "KV508, Serial No: 2147483647, Integration: 32767, AP1013.25";
    const QString interval = "Interval: 546 minutes    Time zone: GMT";
    int checked = 0;
    for (const std::string& name : {kLongName, kWideName}) {
        openPrintSet(name);
        form->sbtnMgraph->click();
        ASSERT_NE(MultigraphInstance, nullptr);
        MultigraphInstance->resize(900, 640);
        for (int series = 1; series <= 3; ++series) {
            selectSeries(series);
            for (const TMargins& margins : {TMargins{10, 10, 10, 10}, TMargins{0, 0, 0, 0}}) {
                for (const Printout& p : printouts) {
                    const std::string where = std::string(p.what) + ", series " + std::to_string(series) +
                                              ", margins " + std::to_string(int(margins[0])) + " mm, " +
                                              name.substr(0, 4) + "...";
                    form->core.Settings.Margins = margins;
                    form->core.Settings.GraphPortrait = p.portrait;
                    form->core.Settings.GraphSingle = p.single;
                    printer.clear();
                    if (p.show) {
                        p.show();
                        QApplication::processEvents();
                        ApplyPageSetup(*form, printer);
                        ASSERT_TRUE(PrintMainView(*form, printer, false)) << where;
                    } else {
                        // A download's block, its state set as a download sets it.
                        TdlgMchart& w = *MultigraphInstance;
                        const int lastAdded = w.LastAdded;
                        w.Downloading = p.live;
                        if (p.live)
                            w.LastAdded = w.RangeLast;
                        if (w.chkWide->isChecked() == p.sideBySide)
                            w.chkWide->click();
                        const bool done = PrintMultigraph(w, printer);
                        w.Downloading = false;
                        w.LastAdded = lastAdded;
                        ASSERT_TRUE(done) << where;
                        for (const QString& n : axisNames) {
                            bool named = false;
                            for (const auto& t : printer.texts())
                                named |= t.text == n || (t.text.count(QChar(0x2026)) == 1 &&
                                                         t.text.startsWith(n.left(1)) && t.text.endsWith(n.right(1)));
                            EXPECT_TRUE(named) << where << ": " << n.toStdString() << "\n" << listed(printer);
                        }
                    }
                    ++checked;
                    ASSERT_FALSE(printer.texts().empty()) << where;
                    const std::vector<std::string> faults = misplaced(printer);
                    EXPECT_TRUE(faults.empty()) << where << ": " << faults.size() << " faults, the first "
                                                << faults.front();
                    if (p.live)
                        EXPECT_TRUE(printed(printer, "Serial No: 2147483647")) << where << "\n" << listed(printer);
                    if (!p.block)
                        continue;
                    // The header block: the name shortened or whole, the
                    // second column whole.
                    const QString label = QString::fromStdString("File name: " + name + ".KV5");
                    bool nameShown = false;
                    for (const auto& t : printer.texts())
                        nameShown |= t.text == label || (t.text.startsWith(label.left(11 + 3)) &&
                                                         t.text.endsWith(label.right(3 + 4)) &&
                                                         t.text.count(QChar(0x2026)) == 1);
                    EXPECT_TRUE(nameShown) << where << "\n" << listed(printer);
                    if (series == 1)
                        EXPECT_TRUE(printed(printer, interval)) << where << "\n" << listed(printer);
                    EXPECT_TRUE(printed(printer, refNum)) << where << "\n" << listed(printer);
                }
            }
        }
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(checked, 2 * 3 * 2 * 11);
}
