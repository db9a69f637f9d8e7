#pragma once
// A window test program's own screen, and the checks that a window's controls
// can be reached on it. The program's screen file (kv_test_screen in
// cmake/kv.cmake) is named as the offscreen platform's options before the
// test main makes the application; fonts then follow the screen's dots per
// inch while widgets keep their pixel sizes, as on a desktop with large text.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <cstdlib>
#include <tuple>
#include <vector>

namespace kvtest {

#ifdef KV_TEST_SCREEN
inline const bool ownScreen = [] {
    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" KV_TEST_SCREEN, 1);
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    return true;
}();
#endif

// The controls the user sees in `window` as it is: buttons, lists, edits and
// labels with a text, each counted once (not the parts of a list or a box).
inline std::vector<QWidget*> shownControls(QWidget* window)
{
    std::vector<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const auto* label = qobject_cast<QLabel*>(w);
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                             qobject_cast<QAbstractItemView*>(w) || (label && !label->text().isEmpty());
        if (!control || !w->isVisibleTo(window))
            continue;
        bool part = false;
        for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            part = part || qobject_cast<QAbstractItemView*>(p) || qobject_cast<QComboBox*>(p) ||
                   qobject_cast<QPlainTextEdit*>(p) || qobject_cast<QLineEdit*>(p);
        if (!part)
            controls.push_back(w);
    }
    return controls;
}

// The name a failure gives a control: its object name and its text.
inline std::string nameOf(const QWidget* w)
{
    QString text;
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    else if (auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    return (w->objectName() + " \"" + text + "\"").toStdString();
}

// The part of `w` that shows in `window`: its rectangle in the window's
// coordinates, cut by each widget it sits in (a scrolled area's viewport
// among them).
inline QRect shownPart(QWidget* window, QWidget* w)
{
    QRect shown(w->mapTo(window, QPoint(0, 0)), w->size());
    for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        shown &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    return shown & window->rect();
}

// The control shows whole in `window` (nothing of it cut by the window or a
// scrolled area it sits in), and lies on the screen's available area.
inline void expectWholeOnScreen(QWidget* window, QWidget* w)
{
    const QRect area = window->screen()->availableGeometry();
    const QRect whole(w->mapTo(window, QPoint(0, 0)), w->size());
    EXPECT_TRUE(w->isVisible()) << nameOf(w) << " is hidden";
    EXPECT_EQ(shownPart(window, w), whole) << nameOf(w) << " is cut";
    EXPECT_TRUE(area.contains(QRect(window->mapToGlobal(whole.topLeft()), whole.size())))
        << nameOf(w) << " is off the screen's " << area.width() << " x " << area.height();
}

// Scrolls `area` as the user would to show `w` whole (where it fits).
inline void scrollIntoView(QScrollArea* area, QWidget* w)
{
    const QRect r(w->mapTo(area->widget(), QPoint(0, 0)), w->size());
    const QSize view = area->viewport()->size();
    for (auto [bar, low, high, room] : {std::tuple{area->verticalScrollBar(), r.top(), r.bottom(), view.height()},
                                        std::tuple{area->horizontalScrollBar(), r.left(), r.right(), view.width()}}) {
        if (high >= bar->value() + room)
            bar->setValue(high + 1 - room);
        if (low < bar->value())
            bar->setValue(low);
    }
}

// The window lies on its screen, and each of its controls comes whole on the
// screen once scrolled into view (as Tab brings it there).
inline void expectEveryControlReachable(QWidget* window)
{
    const QRect area = window->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(window->frameGeometry()))
        << window->objectName().toStdString() << " is " << window->frameGeometry().width() << " x "
        << window->frameGeometry().height() << " on a screen of " << area.width() << " x " << area.height();
    for (QWidget* w : shownControls(window)) {
        for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            if (auto* scrolled = qobject_cast<QScrollArea*>(p))
                scrollIntoView(scrolled, w);
        QApplication::processEvents();
        expectWholeOnScreen(window, w);
    }
}

} // namespace kvtest
