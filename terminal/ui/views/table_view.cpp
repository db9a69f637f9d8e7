/*
 * Paints the table page only when records are loaded and the selection is valid. For each row from
 * FirstRow on, it asks TableScreenCells for the cells and right-aligns each cell kCellGap left of
 * its header column's right edge. It stops at the bottom margin or at the table's last row.
 */
#include "terminal/ui/views/table_view.h"

#include <QPainter>

#include <algorithm>

#include "terminal/data/globals.h"
#include "terminal/data/seawater.h"
#include "terminal/data/std_tables.h"
#include "terminal/ui/core/views/table_rows.h"

using namespace kvdata;

namespace kvui {

namespace {

constexpr int kMargin = 4;
constexpr int kCellGap = 4;

} // namespace

TTablePaintBox::TTablePaintBox(QWidget* parent) : TRowPaintBox(parent)
{
    setObjectName("PaintBoxDyp");
}

void TTablePaintBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawSunkenFrame(*this, p);
    if (!RecordsLoaded || !SelectionValid)
        return;
    p.setClipRect(rect().adjusted(1, 1, -1, -1));
    p.setPen(palette().color(QPalette::Text));
    const QFontMetrics fm(font());
    const int h = RowHeight();
    const int rows = TableRowCount(TableView);
    DepthErrorScope depthErrors;
    int row = std::max(0, FirstRow);
    // A row is drawn only if it fits whole. With a margin of 4, a row height of 16 and a box
    // height of 100, rows start at y = 4, 20, 36, 52 and 68, because 84 + 16 exceeds 96.
    for (int y = kMargin; y + h <= height() - kMargin && row < rows; y += h, ++row) {
        const std::vector<std::string> cells = TableScreenCells(TableView, row, ColumnRight.size());
        const size_t n = std::min(cells.size(), ColumnRight.size());
        for (size_t k = 0; k < n; ++k)
            DrawCell(p, ColumnRight[k] - kCellGap, y + fm.ascent(), QString::fromUtf8(cells[k].c_str()), false);
    }
}

} // namespace kvui
