// The per-series grid dialogs as the user meets them: a value typed into a
// cell whose editor is still open when OK closes the dialog is the value
// written to the set's .RF2.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <functional>

#include "terminal/data/file_set_fixture.h"
#include "terminal/ui/edits/bar_press_dlg.h"
#include "terminal/ui/edits/pos_dlg.h"
#include "terminal/ui/edits/series_grid.h"

using namespace kvdata;
using namespace kvui;

namespace {

class SeriesGridDialogs : public fstest::FileSetTest {};

// Types `text` into a cell of the grid, leaving its editor open, and
// presses OK: without the focus moving, as the dialog's default button does.
void typeAndConfirm(QDialog* dlg, TSeriesGrid* grid, int row, int col, const char* text)
{
    grid->setCurrentCell(row, col);
    grid->editItem(grid->item(row, col));
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(grid->currentIndex()));
    ASSERT_NE(editor, nullptr) << "the cell has its editor open";
    editor->selectAll();
    QTest::keyClicks(editor, text);
    auto* ok = dlg->findChild<QPushButton*>("OKBtn");
    ASSERT_NE(ok, nullptr);
    ASSERT_TRUE(ok->isDefault());
    ok->click();
}

} // namespace

TEST_F(SeriesGridDialogs, OkTakesTheCellBeingEdited)
{
    // The FULL set: series 2 at 762.0 mmHg; series 1 starts at 59 deg
    // 54.0 min N. 1000 mbar is 750.0616 mmHg; 60 deg 54.0 min is 60.9 deg.
    struct Case {
        const char* what;
        std::function<QDialog*()> open;  // shows the dialog filled from the set
        std::function<TSeriesGrid*(QDialog*)> grid;
        int row, col;
        const char* typed;
        std::function<double(const std::string& rf2)> stored;
        double expected, tolerance;
    };
    const auto float_at = [](std::size_t offset) {
        return [offset](const std::string& rf2) { return double(fstest::at<float>(rf2, offset)); };
    };
    const auto double_at = [](std::size_t offset) {
        return [offset](const std::string& rf2) { return fstest::at<double>(rf2, offset); };
    };
    const Case cases[] = {
        {"air pressure of series 2",
         [] {
             auto* d = new TBarPressDlg(nullptr);
             d->show();
             d->FormShow();
             return d;
         },
         [](QDialog* d) { return static_cast<TBarPressDlg*>(d)->StringGridPress; }, 1, 4, "1000",
         float_at(72 + 16), 750.0616, 1e-4},
        {"start latitude of series 1",
         [] {
             auto* d = new TPosDlg(nullptr);
             d->show();
             d->FormShow();
             return d;
         },
         [](QDialog* d) { return static_cast<TPosDlg*>(d)->StringGridPos; }, 0, 4, "60", double_at(20), 60.9,
         1e-9},
    };
    for (const Case& c : cases) {
        make({"full"});
        ASSERT_TRUE(open("FULL")) << c.what;
        std::unique_ptr<QDialog> dlg(c.open());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get())) << c.what;
        typeAndConfirm(dlg.get(), c.grid(dlg.get()), c.row, c.col, c.typed);
        EXPECT_FALSE(dlg->isVisible()) << c.what << ": closed with OK";
        EXPECT_EQ(dlg->result(), QDialog::Accepted) << c.what;
        EXPECT_NEAR(c.stored(bytes("FULL.RF2")), c.expected, c.tolerance) << c.what;
        EXPECT_TRUE(exists("FULL.~RF2")) << c.what;
        QApplication::processEvents();
        noSetOpen();
    }
}
