// The per-series dialogs as the user meets them: a value typed into a cell
// whose editor is still open when OK closes the dialog is the value written to
// the set's .RF2; OK takes only what the user changed, without a change
// writes nothing at all, and refuses an air pressure the table cannot hold.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <cstring>
#include <functional>

#include "terminal/data/file_set_fixture.h"
#include "terminal/ui/edits/bar_press_dlg.h"
#include "terminal/ui/edits/edit_ref_dlg.h"
#include "terminal/ui/edits/pos_dlg.h"
#include "terminal/ui/edits/series_grid.h"

using namespace kvdata;
using namespace kvui;

namespace {

class SeriesGridDialogs : public fstest::FileSetTest {
protected:
    // Puts a value at a byte offset of one of the set's files.
    template <typename T>
    void patch(const std::string& file, std::size_t offset, T v)
    {
        std::string b = bytes(file);
        ASSERT_LE(offset + sizeof v, b.size()) << file;
        std::memcpy(b.data() + offset, &v, sizeof v);
        kvtest::writeFileBytes(dir / file, b);
    }

    // Opens a set whose stored values do not survive the way through the
    // grid's texts: air pressures of 755.31 and 761.87 mmHg (1007.00 and
    // 1015.74 mbar, which give back 755.312 and 761.868), positions with
    // more than four decimals of minutes. FULL measures salinity; P0C
    // measures neither salinity nor conductivity, so its grid also shows a
    // salinity (34.56789) and a chart datum (0.1234) for series 1.
    void openSet(const std::string& name)
    {
        if (name == "FULL") {
            make({"full"});
            patch("FULL.RF2", 20, 59.123456789);  // series 1 start: 59 deg 7.4074 min N
            patch("FULL.RF2", 28, 10.987654321);  // 10 deg 59.2593 min E
            patch("FULL.RF2", 72 + 36, -33.87654321);  // series 2 end: 33 deg 52.5926 min S
            patch("FULL.RF2", 72 + 44, 151.2093456);  // 151 deg 12.5607 min E
        } else {
            make({"plain=0x0C"});
            ASSERT_TRUE(open(name)) << name << ": its series table is built and written";
            noSetOpen();
            patch(name + ".RF2", 56, 34.56789);
            patch(name + ".RF2", 64, 0.1234);
        }
        patch(name + ".RF2", 16, 755.31f);
        patch(name + ".RF2", 72 + 16, 761.87f);
        ASSERT_TRUE(open(name)) << name;
    }
};

template <class D>
QDialog* showDialog()
{
    auto* d = new D(nullptr);
    d->show();
    d->FormShow();
    return d;
}

TSeriesGrid* gridOf(QDialog* d)
{
    if (auto* b = dynamic_cast<TBarPressDlg*>(d))
        return b->StringGridPress;
    return static_cast<TPosDlg*>(d)->StringGridPos;
}

void pressOk(QDialog* dlg)
{
    auto* ok = dlg->findChild<QPushButton*>("OKBtn");
    ASSERT_NE(ok, nullptr);
    ASSERT_TRUE(ok->isDefault());
    ok->click();
}

// Types `text` into a cell of the grid and leaves its editor open.
void typeInto(TSeriesGrid* grid, int row, int col, const char* text)
{
    grid->setCurrentCell(row, col);
    grid->editItem(grid->item(row, col));
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(grid->currentIndex()));
    ASSERT_NE(editor, nullptr) << "the cell has its editor open";
    editor->selectAll();
    QTest::keyClicks(editor, text);
}

// Types `text` into a cell of the grid, leaving its editor open, and
// presses OK: without the focus moving, as the dialog's default button does.
void typeAndConfirm(QDialog* dlg, TSeriesGrid* grid, int row, int col, const char* text)
{
    typeInto(grid, row, col, text);
    pressOk(dlg);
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

TEST_F(SeriesGridDialogs, OkWithoutAChangeWritesNothing)
{
    struct Case {
        const char* what;
        const char* set;
        std::function<QDialog*()> open;
    };
    const Case cases[] = {
        {"air pressure", "FULL", showDialog<TBarPressDlg>},
        {"air pressure, salinity and chart datum", "P0C", showDialog<TBarPressDlg>},
        {"positions", "FULL", showDialog<TPosDlg>},
        {"start times", "FULL", showDialog<TEditRefDlg>},
    };
    for (const Case& c : cases) {
        openSet(c.set);
        const auto before = fstest::snapshot(dir.path());
        const std::vector<TRefRecord> table(RefTable + 1, RefTable + 1 + RefCount);
        std::unique_ptr<QDialog> dlg(c.open());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get())) << c.what;
        pressOk(dlg.get());
        EXPECT_FALSE(dlg->isVisible()) << c.what << ": closed with OK";
        EXPECT_EQ(dlg->result(), QDialog::Accepted) << c.what;
        EXPECT_TRUE(fstest::snapshot(dir.path()) == before)
            << c.what << ": every file byte for byte, and no backup";
        ASSERT_EQ(RefCount, int32_t(table.size())) << c.what;
        EXPECT_EQ(std::memcmp(RefTable + 1, table.data(), table.size() * sizeof(TRefRecord)), 0)
            << c.what << ": the series table in memory as it was";
        dlg.reset();
        QApplication::processEvents();
        noSetOpen();
        for (const auto& [name, content] : fstest::snapshot(dir.path()))
            std::filesystem::remove(dir / name);
    }
}

TEST_F(SeriesGridDialogs, OkTakesOnlyWhatTheUserChanged)
{
    // A field of the written .RF2 and the value it must hold; every other
    // byte of the file stays as it was.
    struct Field {
        std::size_t offset;
        char type;  // 'f' single, 'd' double, 'b' byte
        double expected, tolerance;
    };
    struct Case {
        const char* what;
        const char* set;
        std::function<QDialog*()> open;
        std::function<void(QDialog*)> edit;  // leaves the dialog for OK
        std::vector<Field> changed;
        bool wholeSet;  // the records are written too
    };
    const auto cell = [](int row, int col, const char* text) {
        return [=](QDialog* d) { typeInto(gridOf(d), row, col, text); };
    };
    const Case cases[] = {
        // 1000 mbar is 1000 x 0.7500616 mmHg, kept as a single.
        {"air pressure of series 1", "FULL", showDialog<TBarPressDlg>, cell(0, 4, "1000"),
         {{16, 'f', double(float(1000 * 0.7500616)), 0}}, false},
        {"salinity of series 1", "P0C", showDialog<TBarPressDlg>, cell(0, 5, "30.5"), {{56, 'd', 30.5, 0}}, false},
        {"chart datum of series 2", "P0C", showDialog<TBarPressDlg>, cell(1, 6, "1.25"),
         {{72 + 64, 'd', 1.25, 0}}, false},
        // The row is read as shown: 60 deg 7.4074 min, 10 deg 59.2593 min.
        {"start latitude of series 1", "FULL", showDialog<TPosDlg>, cell(0, 4, "60"),
         {{20, 'd', 60 + 7.4074 / 60, 1e-12}, {28, 'd', 10 + 59.2593 / 60, 1e-12}}, false},
        {"end hemisphere of series 2", "FULL", showDialog<TPosDlg>, cell(3, 9, "w"),
         {{72 + 36, 'd', -(33 + 52.5926 / 60), 1e-12}, {72 + 44, 'd', -(151 + 12.5607 / 60), 1e-12}}, false},
        {"start hour of series 2", "FULL", showDialog<TEditRefDlg>,
         [](QDialog* d) {
             auto* dlg = static_cast<TEditRefDlg*>(d);
             dlg->ListBox1->setCurrentRow(1);
             dlg->SpinHour->setValue(13);
         },
         {{72 + 11, 'b', 13, 0}}, true},
    };
    const auto value = [](const std::string& b, const Field& f) {
        return f.type == 'f' ? double(fstest::at<float>(b, f.offset))
               : f.type == 'd' ? fstest::at<double>(b, f.offset)
                               : double(fstest::at<uint8_t>(b, f.offset));
    };
    for (const Case& c : cases) {
        openSet(c.set);
        const std::string rf2 = std::string(c.set) + ".RF2";
        const std::string old = bytes(rf2), oldKv5 = bytes(std::string(c.set) + ".KV5");
        std::unique_ptr<QDialog> dlg(c.open());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get())) << c.what;
        c.edit(dlg.get());
        pressOk(dlg.get());
        EXPECT_EQ(dlg->result(), QDialog::Accepted) << c.what;
        const std::string now = bytes(rf2);
        ASSERT_EQ(now.size(), old.size()) << c.what;
        std::string expect = old;
        for (const Field& f : c.changed) {
            EXPECT_NEAR(value(now, f), f.expected, f.tolerance) << c.what << " at " << f.offset;
            const std::size_t size = f.type == 'f' ? 4 : f.type == 'd' ? 8 : 1;
            std::memcpy(expect.data() + f.offset, now.data() + f.offset, size);
        }
        EXPECT_TRUE(now == expect) << c.what << ": every other value kept bit for bit";
        EXPECT_EQ(bytes(std::string(c.set) + ".~RF2"), old) << c.what << ": the previous table kept";
        EXPECT_EQ(exists(std::string(c.set) + ".~KV5"), c.wholeSet) << c.what;
        if (c.wholeSet)
            EXPECT_EQ(bytes(std::string(c.set) + ".~KV5"), oldKv5) << c.what;
        dlg.reset();
        QApplication::processEvents();
        noSetOpen();
        for (const auto& [name, content] : fstest::snapshot(dir.path()))
            std::filesystem::remove(dir / name);
    }
}

TEST_F(SeriesGridDialogs, OkRefusesAPressureTheTableCannotHold)
{
    // The table keeps the air pressure in mmHg as a single, whose largest
    // value is about 3.4e38: 1e300 mbar and -1e39 mbar (-7.5e38 mmHg) are
    // beyond it. The dialog says which field in which line, makes that cell
    // current and stays open; nothing is written, nothing changes.
    struct Case {
        int row;
        const char* typed;
        const char* message;
    };
    const Case cases[] = {
        {1, "1e300", "Error in barometric pressure in line 2"},
        {0, "-1e39", "Error in barometric pressure in line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        openSet("FULL");
        const auto before = fstest::snapshot(dir.path());
        const std::vector<TRefRecord> table(RefTable + 1, RefTable + 1 + RefCount);
        fstest::resetPrompt();
        std::unique_ptr<QDialog> dlg(showDialog<TBarPressDlg>());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        TSeriesGrid* grid = gridOf(dlg.get());
        typeAndConfirm(dlg.get(), grid, c.row, 4, c.typed);
        EXPECT_EQ(fstest::shown(), std::vector<std::string>{c.message});
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(grid->currentRow(), c.row);
        EXPECT_EQ(grid->currentColumn(), 4);
        EXPECT_TRUE(fstest::snapshot(dir.path()) == before) << "every file as it was, and no backup";
        ASSERT_EQ(RefCount, int32_t(table.size()));
        EXPECT_EQ(std::memcmp(RefTable + 1, table.data(), table.size() * sizeof(TRefRecord)), 0);

        // A pressure it can hold, typed over the refused one, is taken.
        typeAndConfirm(dlg.get(), grid, c.row, 4, "1000");
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_EQ(fstest::at<float>(bytes("FULL.RF2"), 72 * c.row + 16), float(1000 * 0.7500616));
        dlg.reset();
        QApplication::processEvents();
        noSetOpen();
        for (const auto& [name, content] : fstest::snapshot(dir.path()))
            std::filesystem::remove(dir / name);
    }
}
