#pragma once
// The main window's small widgets: the lamp TShape, the painted terminal
// TerminalPaintBox, the real one-shot timers and the key the terminal takes.
// The painted terminal draws the window's state: it is painted in
// main_window_terminal.cpp, beside the window.
#include <QWidget>

#include <cstdint>
#include <functional>

#include "terminal/ui/core/main_core.h"
#include "terminal/ui/core/startup_behaviour.h"

class QKeyEvent;

namespace kvui {

class TForm1;

// A round lamp (the link indicators and the status lamps).
class TShape : public QWidget {
public:
    explicit TShape(QWidget* parent, int diameter = 12);
    void setColour(uint32_t bgr);  // 0x00BBGGRR
    uint32_t colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    uint32_t colour_ = kLinkClosed;
};

// The painted terminal: the terminal's lines, the visible ones only, with the
// input edit Edit1 moved to the end of the last visible line as its cursor.
class TerminalPaintBox : public QWidget {
public:
    TerminalPaintBox(TForm1& form, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    TForm1& form_;
};

// Real one-shot timers on the Qt event loop.
class QtOneShotTimers : public OneShotTimers {
public:
    explicit QtOneShotTimers(QObject* context) : context_(context) {}
    bool start(int ms, std::function<void()> fired) override;

private:
    QObject* context_;
};

// Key typed into the terminal, as the character the instrument gets: 0 for
// keys that carry none, 22 for the paste shortcut.
char32_t terminalKey(const QKeyEvent& e);


} // namespace kvui
