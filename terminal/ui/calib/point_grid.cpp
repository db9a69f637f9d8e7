/*
 * Shows a TRawPage's point table in a two-column grid, passes each user action to the page, then
 * reloads so the grid shows the table as the page left it. Grid rows and columns count from 0 and
 * the page's table from 1, so every call adds 1: grid cell (0, 0) is the page's column 1, row 1,
 * and the page's column 0 gives the row headers. loading_ is raised while the grid writes items or
 * moves header sections itself, so the signals those writes emit are not passed back to the page.
 */
#include "terminal/ui/calib/point_grid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>

#include <algorithm>

#include "terminal/calib/raw_page.h"

namespace kvui {

TPointGrid::TPointGrid(TRawPage& page, QWidget* parent) : QTableWidget(parent), page_(page)
{
    setColumnCount(2);
    setHorizontalHeaderLabels({QString::fromStdString(page.Table.Layout.Heading1),
                               QString::fromStdString(page.Table.Layout.Heading2)});
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionsMovable(true);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setToolTip("Drag a row number to move the row");
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Wide enough for the headings and for values such as -99999.999999.
    const QFontMetrics fm = horizontalHeader()->fontMetrics();
    int column = fontMetrics().horizontalAdvance("-99999.999999");
    for (const auto& h : {page.Table.Layout.Heading1, page.Table.Layout.Heading2})
        column = std::max(column, fm.horizontalAdvance(QString::fromStdString(h)));
    column += 16;
    horizontalHeader()->setMinimumSectionSize(column);
    setMinimumWidth(2 * column + fontMetrics().horizontalAdvance("100") + 16 +
                    style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * frameWidth());

    // Typing only stores the cell's text in the page; there is no reload here, so the text stays
    // as typed until the next reload.
    connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (loading_)
            return;
        page_.Table.SetCell(item->column() + 1, item->row() + 1, item->text().toStdString());
    });
    connect(this, &QTableWidget::currentCellChanged, this, [this](int row, int col, int, int) {
        if (loading_ || row < 0 || col < 0)
            return;
        page_.SelectCell(col + 1, row + 1);
        changed();
    });
    // A dragged row header is put straight back, and the sectionMoved that this emits is ignored
    // under loading_, so visual and logical rows stay equal and the page moves the values instead:
    // dragging row 3 to the top gives from 2, to 0 and MoveRow(3, 1).
    connect(verticalHeader(), &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
        if (loading_)
            return;
        // The grid's rows stay in place; the page moves the values.
        loading_ = true;
        verticalHeader()->moveSection(to, from);
        loading_ = false;
        page_.MoveRow(from + 1, to + 1);
        changed();
    });
    // Focus moving between cells or into a cell editor stays inside and is not a leave; focus
    // going to another widget, or to none, is.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (inside(old) && !inside(now)) {
            page_.LeaveGrid();
            changed();
        }
    });
    Reload();
}

// Cuts the application-wide focus connection before the base classes tear the widget down, so
// focus moves during that teardown never run the lambda on a partly destroyed grid.
TPointGrid::~TPointGrid() { disconnect(qApp, nullptr, this, nullptr); }

bool TPointGrid::inside(const QWidget* w) const { return w && (w == this || isAncestorOf(w)); }

void TPointGrid::Reload()
{
    loading_ = true;
    const int rows = page_.Table.RowCount();
    setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        setVerticalHeaderItem(r, new QTableWidgetItem(QString::fromStdString(page_.Table.Cell(0, r + 1))));
        for (int c = 0; c < 2; ++c) {
            const QString text = QString::fromStdString(page_.Table.Cell(c + 1, r + 1));
            // Existing items are reused and get new text only when it differs, so unchanged cells
            // keep their items.
            QTableWidgetItem* it = item(r, c);
            if (!it) {
                it = new QTableWidgetItem(text);
                it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                setItem(r, c, it);
            } else if (it->text() != text) {
                it->setText(text);
            }
        }
    }
    loading_ = false;
}

void TPointGrid::keyReleaseEvent(QKeyEvent* e)
{
    QTableWidget::keyReleaseEvent(e);
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        page_.LeaveGrid();
        changed();
    }
}

// Reloads before calling Changed, so the callback sees a grid that already matches the page.
void TPointGrid::changed()
{
    Reload();
    if (Changed)
        Changed();
}

} // namespace kvui
