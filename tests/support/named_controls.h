#pragma once
// The controls of a window that a screen reader can only call by their kind
// ("edit", "button"), by signs ("..."), by what they hold, or by another text
// than the label beside them: read through Qt's accessibility interface as a
// reader reads them, each control the user sees and can work (a disabled one
// too: a reader says it, greyed) must have a name of its own (a button's
// text, an accessible name), a label whose buddy it is or a description, and
// a label or check box just beside a field names that field.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

namespace kvtest {

// A control the user works, said by a reader on its own: not a part of a
// drop-down list, spin box, list or edit, nor a scroll bar (said with its
// view), nor a page tab bar or tabbed pages (their tabs carry their names).
inline bool readerControl(QWidget* window, QWidget* w)
{
    if (qobject_cast<QScrollBar*>(w) || qobject_cast<QHeaderView*>(w) || qobject_cast<QTabBar*>(w) ||
        qobject_cast<QTabWidget*>(w))
        return false;
    const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                         qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                         qobject_cast<QAbstractItemView*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                         qobject_cast<QTextEdit*>(w) || qobject_cast<QAbstractSlider*>(w) ||
                         (w->focusPolicy() & Qt::TabFocus);
    if (!control)
        return false;
    for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QAbstractItemView*>(p) ||
            qobject_cast<QLineEdit*>(p) || qobject_cast<QPlainTextEdit*>(p) || qobject_cast<QTextEdit*>(p) ||
            qobject_cast<QTabBar*>(p))
            return false;
    return true;
}

// Whether a reader can say `text` as words: a letter or a digit in it ("..."
// or "<<" are read as signs).
inline bool sayable(const QString& text)
{
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            return true;
    return false;
}

// What a reader says `w` is: its name, else the text of the label it is the
// buddy of (or of the group it stands in), else its description; empty where
// it can only say the kind. A drop-down list's current item and an edit's
// text are its value, not its name: on Linux Qt gives a drop-down list no
// other name than its current item, whatever its accessible name.
inline QString readerName(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (!a)
        return {};
    const QString name = a->text(QAccessible::Name).trimmed();
    if (sayable(name) && !(qobject_cast<QComboBox*>(w) && name == a->text(QAccessible::Value).trimmed()))
        return name;
    for (const auto& [label, relation] : a->relations(QAccessible::Label))
        if (label && sayable(label->text(QAccessible::Name)))
            return label->text(QAccessible::Name).trimmed();
    const QString description = a->text(QAccessible::Description).trimmed();
    if (sayable(description))
        return description;
    return {};
}

// The text of the label beside `w` that names nothing: a label with a text
// and no buddy, or a check box (which reads as the label of the field it
// switches on), just left of the control on its row, or just above its left
// end; empty when there is none.
inline QString unboundLabelBeside(QWidget* window, QWidget* w)
{
    const QRect c(w->mapTo(window, QPoint(0, 0)), w->size());
    std::vector<std::pair<QWidget*, QString>> labels;
    for (QLabel* l : window->findChildren<QLabel*>())
        if (!l->buddy())
            labels.emplace_back(l, l->text());
    for (QCheckBox* b : window->findChildren<QCheckBox*>())
        labels.emplace_back(b, b->text());
    for (const auto& [l, text] : labels) {
        if (l == w || text.trimmed().isEmpty() || !l->isVisibleTo(window))
            continue;
        const QRect r(l->mapTo(window, QPoint(0, 0)), l->size());
        const bool left = r.right() < c.left() && c.left() - r.right() <= 40 && r.center().y() >= c.top() &&
                          r.center().y() <= c.bottom();
        const bool above = r.bottom() < c.top() && c.top() - r.bottom() <= 12 && r.left() >= c.left() - 4 &&
                           r.left() <= c.left() + 20;
        if (left || above)
            return text;
    }
    return {};
}

// The controls the user sees in `window`, enabled or not, that a reader
// cannot name, or that a reader names otherwise than by the label beside them
// (an edit in a framed group is named by the group's title where its label is
// no buddy, or where a check box stands for its label), each as its object
// name, class and place.
inline std::vector<std::string> unnamedControls(QWidget* window)
{
    std::vector<std::string> unnamed;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || !readerControl(window, w))
            continue;
        const QPoint at = w->mapTo(window, QPoint(0, 0));
        const std::string where = w->objectName().toStdString() + " (" + w->metaObject()->className() + " at " +
                                  std::to_string(at.x()) + "," + std::to_string(at.y()) + ")";
        if (readerName(w).isEmpty()) {
            unnamed.push_back(where);
            continue;
        }
        bool buddied = false;
        for (QLabel* l : window->findChildren<QLabel*>())
            buddied = buddied || l->buddy() == w;
        if (!buddied && w->accessibleName().isEmpty() && !qobject_cast<QAbstractButton*>(w))
            if (const QString beside = unboundLabelBeside(window, w); !beside.isEmpty())
                unnamed.push_back(where + " beside \"" + beside.toStdString() + "\", not named by it");
    }
    return unnamed;
}

} // namespace kvtest
