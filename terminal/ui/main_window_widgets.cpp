// The main window's small widgets: the round lamp, the real one-shot timers
// and the key the terminal takes.
#include "terminal/ui/main_window_widgets.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

namespace kvui {

namespace {

// The lowest byte is red: 0x00112233 gives red 0x33, green 0x22 and blue 0x11.
QColor fromBgr(uint32_t bgr)
{
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

} // namespace

// ---- small widgets ------------------------------------------------------------

TShape::TShape(QWidget* parent, int diameter) : QWidget(parent)
{
    setFixedSize(diameter, diameter);
}

void TShape::setColour(uint32_t bgr)
{
    // An unchanged colour skips the repaint.
    if (colour_ == bgr)
        return;
    colour_ = bgr;
    update();
}

void TShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fromBgr(colour_));
    // Taking one pixel off the right and bottom keeps the circle inside the widget.
    p.drawEllipse(rect().adjusted(0, 0, -1, -1));
}

bool QtOneShotTimers::start(int ms, std::function<void()> fired)
{
    // The call is dropped if context_ is destroyed before the timer fires. start always reports
    // true.
    QTimer::singleShot(ms, context_, std::move(fired));
    return true;
}

char32_t terminalKey(const QKeyEvent& e)
{
    // The platform's paste shortcut and Ctrl+V both give 22.
    if (e.matches(QKeySequence::Paste) || ((e.modifiers() & Qt::ControlModifier) && e.key() == Qt::Key_V))
        return 22;
    switch (e.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Escape: return 27;
    default: break;
    }
    // A key without text gives 0. Otherwise the key gives the first code point of its text.
    const QString t = e.text();
    if (t.isEmpty())
        return 0;
    const auto ucs = t.toUcs4();
    return ucs.isEmpty() ? 0 : static_cast<char32_t>(ucs.front());
}

} // namespace kvui
