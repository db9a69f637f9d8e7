/*
 * Builds the graph cursors on first use and hands them out by slot number. The first GraphCursor
 * call fills a function-local map with a closed hand and two drawn magnifiers, and later calls
 * only read that map.
 */
#include "terminal/ui/graphs/graph_cursors.h"

#include <QPainter>
#include <QPixmap>

#include <map>

namespace kvui {

namespace {

std::map<int, QCursor>& cursors()
{
    static std::map<int, QCursor> made;
    return made;
}

// A magnifying glass with a plus or a minus in its lens; the hot spot is
// the lens' centre.
QCursor magnifier(bool plus)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The wide white strokes go down first, so the narrower black ones on top keep a white rim
    // that shows on dark backgrounds.
    p.setPen(QPen(Qt::white, 4));
    p.drawEllipse(QPointF(12, 12), 8, 8);
    p.drawLine(QPointF(18, 18), QPointF(28, 28));
    p.setPen(QPen(Qt::black, 2));
    p.drawEllipse(QPointF(12, 12), 8, 8);
    p.setPen(QPen(Qt::black, 3));
    p.drawLine(QPointF(18, 18), QPointF(28, 28));
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(QPointF(8, 12), QPointF(16, 12));
    if (plus)
        p.drawLine(QPointF(12, 8), QPointF(12, 16));
    p.end();
    return QCursor(pm, 12, 12);
}

void loadGraphCursors()
{
    // A non-empty map means the cursors are already built. It is never cleared, so they are made
    // once.
    if (!cursors().empty())
        return;
    cursors()[crHandMove] = QCursor(Qt::ClosedHandCursor);
    cursors()[crZoomIn] = magnifier(true);
    cursors()[crZoomOut] = magnifier(false);
}

} // namespace

QCursor GraphCursor(TGraphCursor Slot)
{
    loadGraphCursors();
    // A slot outside the three inserts and returns a default QCursor through map operator[].
    return cursors()[Slot];
}

} // namespace kvui
