/*
 * Paints the record list and its averages line. TRowPaintBox supplies row geometry and forwards
 * wheel turns to onWheel. TListPaintBox draws one row per text line from ListRowWriter, starting
 * at TopRow, and TAvgPaintBox draws "Avg:" followed by the averaged cells. Both place each cell by
 * the right edges in Columns, shifted left by Columns.Offset, so horizontal scrolling is done by
 * changing Offset. The last positionColumns() columns get the position layout of DrawCell.
 */
#include "terminal/ui/views/list_view.h"

#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

#include "terminal/data/globals.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/ui/core/views/list_rows.h"

using namespace kvdata;

namespace kvui {

namespace {

constexpr int kMargin = 4;    // 4 x pen width
constexpr int kCellGap = 4;   // a cell ends this far inside its column's right edge

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Two trailing position columns exist only when a position file is present and GPS positions are
// in use.
int positionColumns() { return HasPosFile && UseGpsPos ? 2 : 0; }

// Draws cells from index from up to the smaller of the cell count and the column count, skipping
// empty ones. A cell ends at its column's right edge minus Offset minus kCellGap: with Right 200
// and Offset 30, the text ends at x = 166.
void drawCells(QPainter& p, const ListColumns& c, const std::vector<std::string>& cells, int baseline, int from)
{
    const int positionsFrom = ColumnCount - positionColumns();
    const int n = std::min<int>(static_cast<int>(cells.size()), static_cast<int>(c.Right.size()));
    for (int k = from; k < n; ++k) {
        if (cells[static_cast<size_t>(k)].empty())
            continue;
        const int x = c.Right[static_cast<size_t>(k)] - c.Offset - kCellGap;
        DrawCell(p, x, baseline, qs(cells[static_cast<size_t>(k)]), k >= positionsFrom);
    }
}

} // namespace

void DrawSunkenFrame(QWidget& box, QPainter& p)
{
    const QRect r = box.rect();
    p.fillRect(r, box.palette().color(box.backgroundRole()));
    p.setPen(box.palette().color(QPalette::Dark));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(box.palette().color(QPalette::Light));
    p.drawLine(r.topRight(), r.bottomRight());
    p.drawLine(r.bottomLeft(), r.bottomRight());
}

// Right-aligns Text so it ends at x. In a position cell the last character goes in a slot one "N"
// wide that ends at x, and the rest ends just left of that slot, so the final characters of all
// position cells start at the same x.
void DrawCell(QPainter& p, int x, int baseline, const QString& Text, bool Position)
{
    const QFontMetrics fm(p.font());
    if (!Position || Text.isEmpty()) {
        p.drawText(x - fm.horizontalAdvance(Text), baseline, Text);
        return;
    }
    const int letter = fm.horizontalAdvance(QStringLiteral("N"));
    const QString body = Text.left(Text.size() - 1);
    p.drawText(x - letter - fm.horizontalAdvance(body), baseline, body);
    p.drawText(x - letter, baseline, Text.right(1));
}

TRowPaintBox::TRowPaintBox(QWidget* parent) : QWidget(parent)
{
    setBackgroundRole(QPalette::Base);
    setFocusPolicy(Qt::NoFocus);
}

// The floor of 1 keeps RowsPerPage from dividing by zero.
int TRowPaintBox::RowHeight() const { return std::max(1, QFontMetrics(font()).height()); }

// With height 300 and a row height of 15: (300 - 8) / 15 = 19 rows.
int TRowPaintBox::RowsPerPage() const { return std::max(1, (height() - 2 * kMargin) / RowHeight()); }

void TRowPaintBox::wheelEvent(QWheelEvent* e)
{
    // Only the vertical delta is passed on. The event is accepted even without a handler, so it
    // never scrolls a parent widget.
    if (onWheel)
        onWheel(e->angleDelta().y());
    e->accept();
}

TListPaintBox::TListPaintBox(QWidget* parent) : TRowPaintBox(parent)
{
    setObjectName("PaintBoxLst");
}

void TListPaintBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawSunkenFrame(*this, p);
    // Until records are loaded and the selection is valid, only the frame is drawn.
    if (!RecordsLoaded || !SelectionValid)
        return;
    const QFontMetrics fm(font());
    const int h = RowHeight();
    p.setClipRect(rect().adjusted(1, 1, -1, -1));
    const QColor normal = palette().color(QPalette::Text);
    const QColor inactive = palette().color(QPalette::Disabled, QPalette::Text);
    FirstShownRow = TopRow;
    DepthErrorScope depthErrors;
    ListRowWriter rows(TopRow, OnlySelected);
    // A row is drawn only if it fits wholly above the bottom margin. A row with Drawn false still
    // uses up a line, which is left blank.
    for (int y = kMargin; y + h <= height() - kMargin; y += h) {
        const ListRow row = rows.Next();
        if (!row.Drawn)
            continue;
        p.setPen(row.Inactive ? inactive : normal);
        const int baseline = y + fm.ascent();
        if (row.Mark)
            p.drawText(2 - Columns.Offset, baseline, QStringLiteral("*"));
        drawCells(p, Columns, row.Cells, baseline, 0);
    }
}

TAvgPaintBox::TAvgPaintBox(QWidget* parent) : QWidget(parent)
{
    setObjectName("PaintBoxAvg");
    setBackgroundRole(QPalette::Button);
    // The bar is the font height plus 10 pixels.
    setFixedHeight(std::abs(QFontMetrics(font()).height()) + 10);
}

void TAvgPaintBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, palette().color(QPalette::Button));
    // The top edge: a button-face line, then the shadow.
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(r.left(), r.top() + 1, r.right(), r.top() + 1);
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(r.topRight(), r.bottomRight());
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.setPen(palette().color(QPalette::ButtonText));
    const QFontMetrics fm(font());
    const int baseline = kMargin + fm.ascent();
    p.drawText(kMargin, baseline, QStringLiteral("Avg:"));
    // The clip starts after "Avg: ", so columns scrolled left never paint over the label.
    p.setClipRect(QRect(kMargin + fm.horizontalAdvance(QStringLiteral("Avg: ")), 0, r.width(), r.height()));
    // From index 2: the first two columns get no average drawn.
    drawCells(p, Columns, AverageCells(), baseline, 2);
}

} // namespace kvui
