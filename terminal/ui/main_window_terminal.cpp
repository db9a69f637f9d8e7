// The painted terminal: the terminal's lines drawn in the main window's
// terminal page, the input edit kept at the end of the last line, and the
// geometry the paint uses.
#include <QFontDatabase>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

#include "terminal/ui/main_window.h"

namespace kvui {

namespace {

// TerminalPaintBox draws core.Terminal's lines for the terminal page, and termLayout computes the
// same geometry (line height, visible rows, first row) for other callers, so the two formulas must
// stay in step. Each paint also resets the scroll bar's range, follows the tail when
// core.FollowTail is set, and moves Edit1 to where typing would appear. Wheel turns and clicks are
// handed back to the form. The box itself never takes focus.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

} // namespace

// ---- the painted terminal -------------------------------------------------------

TerminalPaintBox::TerminalPaintBox(TForm1& form, QWidget* parent) : QWidget(parent), form_(form)
{
    setObjectName("PaintBoxTerm");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    setPalette(pal);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::NoFocus);
}

TForm1::TermLayout TForm1::termLayout() const
{
    TermLayout l;
    const QFontMetrics fm(PaintBoxTerm->font());
    l.lineHeight = std::max(1, fm.height());
    const int w = 1;  // pen width
    // Two pixels of padding above and below. E.g. a 404-pixel box with 16-pixel lines shows (404 −
    // 4) / 16 = 25 rows.
    l.visible = std::max(0, (PaintBoxTerm->height() - 4 * w) / l.lineHeight);
    const int count = static_cast<int>(core.Terminal.size());
    // Unlike paintEvent, this only reads the scroll bar and leaves it unchanged.
    l.first = l.visible >= count ? 0 : ScrollBarTerm->value();
    return l;
}

void TerminalPaintBox::paintEvent(QPaintEvent*)
{
    TForm1& f = form_;
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::Text));
    const QFontMetrics fm(font());
    const int h = std::max(1, fm.height());
    const int w = 1;
    const int v = std::max(0, (height() - 4 * w) / h);
    const auto& lines = f.core.Terminal.lines();
    const int count = static_cast<int>(lines.size());
    int first = 0;
    {
        // Blocking keeps the range and value changes from emitting valueChanged, which is
        // connected to a repaint.
        QSignalBlocker block(f.ScrollBarTerm);
        if (v >= count) {
            f.ScrollBarTerm->setEnabled(false);
            f.ScrollBarTerm->setRange(0, 0);
        } else {
            f.ScrollBarTerm->setEnabled(true);
            f.ScrollBarTerm->setPageStep(std::max(1, v - 1));
            f.ScrollBarTerm->setRange(0, count - v + 1);
            if (f.core.FollowTail)
                f.ScrollBarTerm->setValue(f.ScrollBarTerm->maximum());
            first = f.ScrollBarTerm->value();
        }
    }
    int y = 2 * w;
    for (int i = first, shown = 0; i < count && shown < v; ++i, ++shown) {
        const QString text = qs(lines[static_cast<std::size_t>(i)]);
        p.drawText(2 * w, y + fm.ascent(), text);
        // The edit follows either the terminal's last line or the last visible row, whichever is
        // drawn first; its position is offset by the box's place in Panel3.
        if (i == count - 1 || shown == v - 1) {
            // The input edit sits at the end of this line, as the cursor.
            const int x = 2 * w + fm.horizontalAdvance(text);
            f.Edit1->move(x + f.PaintBoxTerm->x(), y + f.PaintBoxTerm->y());
        }
        y += h;
    }
}

void TerminalPaintBox::wheelEvent(QWheelEvent* e)
{
    // Only the vertical wheel delta is used.
    form_.CMMouseWheel(e->angleDelta().y());
    e->accept();
}

void TerminalPaintBox::mousePressEvent(QMouseEvent*)
{
    // The box takes no focus itself, so a click hands focus to the input edit.
    form_.FocusTerminalInput();
}

} // namespace kvui
