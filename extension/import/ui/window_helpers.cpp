#include "extension/import/ui/window_helpers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <algorithm>

#include "platform/prompt.h"

namespace vyt {
namespace {

QString qs(const std::u16string& s) { return QString::fromStdU16String(s); }

QWidget* make(QWidget* parent, const QString& cls, const QString& text, uint32_t style)
{
    const QString c = cls.toUpper();
    if (c == "BUTTON") {
        if (style & bsAutoCheckBox)
            return new QCheckBox(text, parent);
        if (style & bsAutoRadioButton)
            return new QRadioButton(text, parent);
        if (style & bsGroupBox)
            return new QGroupBox(text, parent);
        auto* b = new QPushButton(text, parent);
        b->setDefault(style & bsDefPushButton);
        return b;
    }
    if (c == "STATIC")
        return new QLabel(text, parent);
    if (c == "EDIT") {
        if (style & esMultiLine) {
            auto* e = new QPlainTextEdit(text, parent);
            e->setReadOnly(style & esReadOnly);
            return e;
        }
        auto* e = new QLineEdit(text, parent);
        e->setReadOnly(style & esReadOnly);
        return e;
    }
    if (c == "COMBOBOX") {
        auto* cb = new QComboBox(parent);
        cb->setEditable(!(style & cbsDropDownList));
        if (!text.isEmpty() && cb->isEditable())
            cb->setEditText(text);
        return cb;
    }
    if (c == "LISTBOX")
        return new QListWidget(parent);
    return new QWidget(parent);
}

} // namespace

QWidget* control(QWidget* parent, const std::u16string& className, const std::u16string& text, uint32_t style,
                 int x, int y, int width, int height, int id)
{
    QWidget* w = make(parent, qs(className), qs(text), style);
    w->setObjectName(QStringLiteral("vyt%1").arg(id));
    w->setProperty("controlId", id);
    w->setFocusPolicy(style & wsTabStop ? Qt::StrongFocus : w->focusPolicy());
    w->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    w->setGeometry(x, y, width, height);
    w->setVisible(true);
    return w;
}

QWidget* checkBox(QWidget* parent, const std::u16string& text, int y, int id, bool checked)
{
    QWidget* w = control(parent, u"BUTTON", text, bsAutoCheckBox | wsTabStop, 18, y, 650, 24, id);
    static_cast<QCheckBox*>(w)->setChecked(checked);
    return w;
}

QWidget* modelCombo(QWidget* parent, int id, int y, const std::vector<std::u16string>& items, int selected)
{
    // A drop-down list's height is that of its open list; the closed box
    // keeps its own height.
    QWidget* w = control(parent, u"COMBOBOX", u"", cbsDropDownList | wsVScroll | wsTabStop, 18, y, 650, 240, id);
    auto* cb = static_cast<QComboBox*>(w);
    for (const auto& item : items)
        cb->addItem(qs(item));
    const int rowHeight = std::max(1, cb->view()->sizeHintForRow(0));
    cb->setMaxVisibleItems(std::max(1, 240 / rowHeight));
    cb->setGeometry(18, y, 650, cb->sizeHint().height());
    cb->setCurrentIndex(selected);
    return w;
}

void placeBeside(QWidget* window, const QWidget* owner, int offset)
{
    if (!owner)
        return;
    const QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Room for the frame the window manager adds.
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    const QSize room(std::max(window->minimumWidth(), std::min(window->width(), area.width() - frame.width())),
                     std::max(window->minimumHeight(), std::min(window->height(), area.height() - frame.height())));
    window->resize(room);
    const QPoint wanted = owner->frameGeometry().topLeft() + QPoint(offset, offset);
    const int x = std::max(area.left(), std::min(wanted.x(), area.right() + 1 - room.width() - frame.width()));
    const int y = std::max(area.top(), std::min(wanted.y(), area.bottom() + 1 - room.height() - frame.height()));
    window->move(x, y);
}

std::u16string caption(const QWidget* window)
{
    if (!window)
        return {};
    QString text;
    if (auto* b = qobject_cast<const QAbstractButton*>(window))
        text = b->text();
    else if (auto* g = qobject_cast<const QGroupBox*>(window))
        text = g->title();
    else if (auto* l = qobject_cast<const QLabel*>(window))
        text = l->text();
    else if (auto* e = qobject_cast<const QLineEdit*>(window))
        text = e->text();
    else if (auto* p = qobject_cast<const QPlainTextEdit*>(window))
        text = p->toPlainText();
    else if (auto* c = qobject_cast<const QComboBox*>(window))
        text = c->currentText();
    else
        text = window->windowTitle();
    return text.toStdU16String();
}

void error(QWidget* /*owner: the prompt owns its box by the active window*/, const std::string& message)
{
    platform::showError(message, kErrorCaption);
}

} // namespace vyt
