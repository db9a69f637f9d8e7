#pragma once
// The printing tests' common ground: the main window on a three-series set
// with the program's printing installed and its print dialog replaced by one
// that prints to a PDF file of the test, the printer and the dialog put back
// afterwards; pdftotext and pdfinfo read the PDF back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPageRanges>
#include <QPrinter>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "support/command_output.h"
#include "../gui_helpers.h"
#include "terminal/data/file_set_fixture.h"
#include "terminal/data/globals.h"
#include "terminal/data/seawater.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/forms.h"
#include "terminal/ui/graphs/main_graph.h"
#include "terminal/ui/graphs/multigraph.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/options/option_commands.h"
#include "terminal/ui/print/main_print.h"
#include "terminal/ui/print/page_setup.h"
#include "../program_window.h"

namespace printtest {

using namespace kvdata;
using namespace kvui;
namespace fs = std::filesystem;


inline std::string run(const std::string& cmd)
{
    int status = 0;
    std::string out = kvtest::commandOutput(cmd, &status);
    EXPECT_EQ(status, 0) << cmd;
    return out;
}

inline int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class Printing : public fstest::FileSetTest {
protected:
    void SetUp() override
    {
        // What the tests change of the program's printing, put back at the
        // end: the dialog, and the printer, whose PDF file is this test's
        // (the print dialog of the tests after it would offer it).
        dialogBefore = PrintDialogHook;
        printerBefore = {MainPrinter().outputFileName(), MainPrinter().outputFormat(), MainPrinter().pageLayout(),
                         MainPrinter().printRange(), MainPrinter().pageRanges()};
        fstest::FileSetTest::SetUp();
        if (IsSkipped())
            return;
        fs::remove(platform::settingsFilePath(platform::Hive::CurrentUser));
        ExtensionBinding::instance().resetForTests();
        DepthMode = 0;
        make({"three"});
        form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});
        CreateForms(form.get());
        InstallMainGraph(*form);
        InstallMultigraph(*form);
        InstallPrinting(*form);
        InstallOptionCommands(*form);
        form->resize(1000, 760);
        form->show();
        guitest::openConfirmed(base("THREE") + ".KV5", [this] { form->sbtnOpen->click(); });
        ASSERT_TRUE(RecordsLoaded);
        ASSERT_EQ(MeasCount, 90);
        PrintDialogHook = [this](QPrinter& printer, bool selection, bool* selectionOnly, bool) {
            ++dialogs;
            offeredSelection = selection;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setOutputFileName(QString::fromStdString(pdf.string()));
            if (selectionOnly)
                *selectionOnly = false;
            return true;
        };
    }
    void TearDown() override
    {
        if (const char* keep = std::getenv("KV_PRINT_PDF_DIR"); keep && fs::exists(pdf))
            fs::copy_file(pdf, fs::path(keep) / (::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                                 std::string(".pdf")),
                          fs::copy_options::overwrite_existing);
        PrintDialogHook = dialogBefore;
        MainPrinter().setOutputFileName(printerBefore.file);
        MainPrinter().setOutputFormat(printerBefore.format);
        MainPrinter().setPageLayout(printerBefore.layout);
        MainPrinter().setPrintRange(printerBefore.range);
        MainPrinter().setPageRanges(printerBefore.ranges);
        delete MultigraphInstance;
        form.reset();
        ExtensionBinding::instance().resetForTests();
        fstest::FileSetTest::TearDown();
    }

    // Writes the set of the longest printed texts (print_sets.py) under that
    // base name and opens it with its first series selected.
    void openPrintSet(const std::string& name)
    {
        const std::string cmd = std::string(fstest::Python) + " '" +
                                (kvtest::sourceDir() / "tests/terminal/ui/print/print_sets.py").string() + "' '" +
                                dir.str() + "' '" + name + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        guitest::openConfirmed(base(name) + ".KV5", [this] { form->sbtnOpen->click(); });
        ASSERT_TRUE(RecordsLoaded);
        ASSERT_EQ(MeasCount, 90);
    }

    std::string text() { return run("pdftotext -layout '" + pdf.string() + "' -"); }
    std::string info() { return run("pdfinfo '" + pdf.string() + "'"); }
    std::string title()
    {
        const std::string i = info();
        const size_t at = i.find("Title:");
        if (at == std::string::npos)
            return {};
        const size_t from = i.find_first_not_of(' ', at + 6);
        return i.substr(from, i.find('\n', from) - from);
    }
    int pages() { return pagesOf(pdf); }
    // The pages of a PDF file, as pdfinfo counts them.
    static int pagesOf(const fs::path& file)
    {
        const std::string i = run("pdfinfo '" + file.string() + "'");
        const size_t at = i.find("Pages:");
        return at == std::string::npos ? 0 : std::atoi(i.c_str() + at + 6);
    }

    // The graph page of a PDF rendered back with pdftoppm: white paper,
    // hardly a pixel of the screen's button face, and red line pixels in
    // both halves of the area below the header block.
    ::testing::AssertionResult whitePaperWithLines(const fs::path& file, const QColor& face, const std::string& name)
    {
        const fs::path png = dir / name;
        run("pdftoppm -r 100 -png -singlefile '" + file.string() + "' '" + png.string() + "'");
        const QImage page(QString::fromStdString(png.string() + ".png"));
        if (page.isNull())
            return ::testing::AssertionFailure() << "no page rendered";
        if (const char* keep = std::getenv("KV_PRINT_PDF_DIR"))
            page.save(QString::fromUtf8(keep) + "/" + QString::fromStdString(name) + ".png");
        int white = 0, faceLike = 0;
        std::vector<int> redRows(page.height());
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor p = page.pixelColor(x, y);
                white += p.red() > 250 && p.green() > 250 && p.blue() > 250;
                faceLike += face != QColor(Qt::white) && std::abs(p.red() - face.red()) <= 2 &&
                            std::abs(p.green() - face.green()) <= 2 && std::abs(p.blue() - face.blue()) <= 2;
                redRows[y] += p.red() > p.green() + 20 && p.red() > p.blue() + 20;
            }
        const int all = page.width() * page.height();
        if (white < all * 85 / 100)
            return ::testing::AssertionFailure() << "white " << white << " of " << all;
        if (faceLike > all / 100)
            return ::testing::AssertionFailure() << faceLike << " pixels of the button face";
        // The header block takes the top fifth at most.
        const int top = page.height() / 5, mid = (top + page.height()) / 2;
        int upper = 0, lower = 0;
        for (int y = top; y < page.height(); ++y)
            (y < mid ? upper : lower) += redRows[y];
        if (upper < 20 || lower < 20)
            return ::testing::AssertionFailure() << "line pixels above " << upper << ", below " << lower;
        return ::testing::AssertionSuccess();
    }

    guitest::NoTimers timers;
    std::unique_ptr<TForm1> form;
    fs::path pdf = dir / "out.pdf";
    int dialogs = 0;
    TPrintDialogFn dialogBefore;
    struct {
        QString file;
        QPrinter::OutputFormat format = QPrinter::NativeFormat;
        QPageLayout layout;
        QPrinter::PrintRange range = QPrinter::AllPages;
        QPageRanges ranges;
    } printerBefore;
    bool offeredSelection = false;
};


} // namespace printtest
