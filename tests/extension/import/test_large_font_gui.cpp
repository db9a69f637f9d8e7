// The library's windows with fonts at 144 dpi (a desktop's large text) on a
// large screen: the data window's columns show their dates and their headings
// with the units whole, and the merge window's tolerance label shows its
// limits and its unit.
#include "support/own_screen.h"

#include "extension/import/data_view.h"
#include "extension/import/ui/data_window.h"
#include "extension/import/ui/merge_window.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableView>

#include "table_rows.h"

namespace {

TEST(LargeFont, FontsAreAt144Dpi)
{
    EXPECT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInch(), 144);
    // The default GUI font is half as large again as at 96 dpi, in pixels.
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    EXPECT_NEAR(QFontInfo(font).pixelSize(), font.pointSizeF() * 2, 1);
}

TEST(LargeFont, DataWindowColumnsShowTheirDatesAndHeadingsWhole)
{
    vyt::Data table = tabletest::make({"DATE", "TIME", "C", "T", "P"},
                                      {{"2024-05-01", "12:00:00", "30.123", "10.5", "5.25"},
                                       {"2024-05-01", "12:00:01", "31.004", "11.5", "6.5"}});
    vyt::VYTImportData window(vyt::makeView(std::move(table), "/data/cast.txt", true), nullptr, 0);
    window.show();
    QApplication::processEvents();

    QTableView* list = window.list();
    QAbstractItemModel* model = list->model();
    QHeaderView* header = list->horizontalHeader();
    // A heading keeps the header's margin on either side of its text; a cell
    // the focus frame's margin and one pixel more.
    const int headerMargin = list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int cellMargin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString heading = model->headerData(c, Qt::Horizontal).toString();
        SCOPED_TRACE(heading.toStdString());
        EXPECT_LE(header->fontMetrics().horizontalAdvance(heading) + 2 * headerMargin, list->columnWidth(c));
        for (int r = 0; r < model->rowCount(); ++r) {
            const QString cell = model->data(model->index(r, c)).toString();
            EXPECT_LE(list->fontMetrics().horizontalAdvance(cell) + 2 * cellMargin, list->columnWidth(c)) << cell.toStdString();
        }
    }
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "C - Conductivity (mS/cm)");

    // The buttons and the label above the list: texts whole, side by side.
    std::vector<QWidget*> row;
    for (int id : {201, 205, 202, 203})
        row.push_back(window.findChild<QWidget*>(QStringLiteral("vyt%1").arg(id)));
    for (std::size_t i = 0; i < row.size(); ++i) {
        ASSERT_NE(row[i], nullptr) << i;
        if (i > 0)
            EXPECT_LT(row[i - 1]->geometry().right(), row[i]->geometry().left()) << i;
    }
    for (QWidget* w : {row[0], row[1]}) {
        auto* button = qobject_cast<QPushButton*>(w);
        EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
    }
    auto* graph = qobject_cast<QLabel*>(row[2]);
    EXPECT_LE(graph->fontMetrics().horizontalAdvance(graph->text()), graph->contentsRect().width());
}

TEST(LargeFont, MergeToleranceLabelShowsItsLimitsAndUnit)
{
    vyt::VYTMerge window(nullptr);
    window.show();
    QApplication::processEvents();
    auto* label = qobject_cast<QLabel*>(window.item(322));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().endsWith("10.0 seconds):"));
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());

    // The row's controls side by side, none over another, each text whole.
    const std::vector<QWidget*> row = {label, window.item(305), window.item(306), window.item(308)};
    for (std::size_t i = 1; i < row.size(); ++i)
        EXPECT_LT(row[i - 1]->geometry().right(), row[i]->geometry().left()) << i;
    EXPECT_LE(row[2]->sizeHint().width(), row[2]->width());  // Scan folder
    EXPECT_LE(row[3]->sizeHint().width(), row[3]->width());  // Include date/time from merged files
    kvtest::expectEveryControlReachable(&window);
}

} // namespace
