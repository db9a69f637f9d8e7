#include "extension/import/ui/window_helpers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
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
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/prompt.h"

namespace vyt {
namespace {

// Room for a title bar and borders around a window not framed yet.
const QSize kFrameAllowance(24, 40);
// The least height a scrolled body is made, and the least gap between the
// left and the right buttons of a strip.
constexpr int kLeastBodyHeight = 120;
constexpr int kButtonGap = 8;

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

// Moves the top-level `window` to `offset` from the owner's top-left corner
// (without an owner, where it is), shrinking it (not below its minimum size)
// and moving it as far as needed to keep it on the screen. A window the window
// manager has not framed yet keeps `unframed` for its frame.
void place(QWidget* window, const QWidget* owner, QPoint offset, QSize unframed)
{
    const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QSize frame = window->frameGeometry().size() - window->geometry().size();
    if (frame.width() <= 0 && frame.height() <= 0)
        frame = unframed;
    const QSize room(std::max(window->minimumWidth(), std::min(window->width(), area.width() - frame.width())),
                     std::max(window->minimumHeight(), std::min(window->height(), area.height() - frame.height())));
    window->resize(room);
    const QPoint wanted = owner ? owner->frameGeometry().topLeft() + offset : window->frameGeometry().topLeft();
    const int x = std::max(area.left(), std::min(wanted.x(), area.right() + 1 - room.width() - frame.width()));
    const int y = std::max(area.top(), std::min(wanted.y(), area.bottom() + 1 - room.height() - frame.height()));
    window->move(x, y);
}

// The controls of `part` the keyboard reaches, as they are read: row by
// row from the top (controls side by side are one row), each row from the
// left.
std::vector<QWidget*> readingOrder(QWidget* part)
{
    std::vector<QWidget*> stops;
    for (QWidget* w : part->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) && !w->isWindow())
            stops.push_back(w);
    // Parts of a control (a list's viewport, a box's edit) go with it.
    std::erase_if(stops, [&](QWidget* w) {
        for (QWidget* p = w->parentWidget(); p && p != part; p = p->parentWidget())
            if (std::find(stops.begin(), stops.end(), p) != stops.end())
                return true;
        return false;
    });
    const auto at = [part](QWidget* w) { return QRect(w->mapTo(part, QPoint(0, 0)), w->size()); };
    std::stable_sort(stops.begin(), stops.end(), [&](QWidget* a, QWidget* b) { return at(a).top() < at(b).top(); });
    std::vector<QWidget*> ordered;
    for (std::size_t first = 0; first < stops.size();) {
        // A row: what starts above the middle of its first control.
        const QRect head = at(stops[first]);
        std::size_t end = first + 1;
        while (end < stops.size() && at(stops[end]).top() < head.center().y())
            ++end;
        std::stable_sort(stops.begin() + static_cast<std::ptrdiff_t>(first),
                         stops.begin() + static_cast<std::ptrdiff_t>(end),
                         [&](QWidget* a, QWidget* b) { return at(a).left() < at(b).left(); });
        ordered.insert(ordered.end(), stops.begin() + static_cast<std::ptrdiff_t>(first),
                       stops.begin() + static_cast<std::ptrdiff_t>(end));
        first = end;
    }
    return ordered;
}

// Scrolls `area` so that `w`, inside its body, shows whole (as much of it as
// fits, from its top left) with the label that names it where both fit, and
// a few pixels of what is around them.
void showWhole(QScrollArea* area, QWidget* w)
{
    constexpr int margin = 6;
    QWidget* body = area->widget();
    QRect r(w->mapTo(body, QPoint(0, 0)), w->size());
    for (QLabel* label : body->findChildren<QLabel*>())
        if (label->buddy() == w && label->isVisible()) {
            const QRect named = r.united(QRect(label->mapTo(body, QPoint(0, 0)), label->size()));
            if (named.height() + 2 * margin <= area->viewport()->height() &&
                named.width() + 2 * margin <= area->viewport()->width())
                r = named;
        }
    const QPoint centre = r.center();
    area->ensureVisible(centre.x(), centre.y(), r.width() / 2 + margin, r.height() / 2 + margin);
}

} // namespace

QWidget* control(QWidget* parent, const std::u16string& className, const std::u16string& text, uint32_t style,
                 int x, int y, int width, int height, int id)
{
    QWidget* w = make(parent, qs(className), qs(text), style);
    w->setObjectName(QStringLiteral("vyt%1").arg(id));
    w->setProperty("controlId", id);
    // Tab reaches the tab stops only; a click still gives any other control
    // that takes the focus (a read-only text to select from) the focus.
    w->setFocusPolicy(style & wsTabStop                  ? Qt::StrongFocus
                      : w->focusPolicy() == Qt::NoFocus ? Qt::NoFocus
                                                        : Qt::ClickFocus);
    w->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    w->setGeometry(x, y, width, height);
    w->setVisible(true);
    return w;
}

void labelFor(QWidget* label, QWidget* control)
{
    auto* l = qobject_cast<QLabel*>(label);
    if (!l)
        return;
    l->setBuddy(control);
    // A reader finds a buddy's label among the control's siblings only.
    if (qobject_cast<QAbstractItemView*>(control) || l->parentWidget() != control->parentWidget())
        control->setAccessibleName(QString(l->text()).remove(QLatin1Char('&')));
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
    if (owner)
        place(window, owner, QPoint(offset, offset), kFrameAllowance);
}

int widenRow(const std::vector<QWidget*>& row)
{
    int shift = 0;
    int right = 0;
    for (QWidget* w : row) {
        w->move(w->x() + shift, w->y());
        // Edits and drop-down lists keep their width: what they hint is no text's.
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w)) {
            const int wanted = std::max(w->width(), w->sizeHint().width());
            shift += wanted - w->width();
            w->resize(wanted, w->height());
        }
        right = std::max(right, w->geometry().right() + 1);
    }
    return right;
}

QScrollArea* scrolledBody(QWidget* window, QWidget* body, QWidget* strip)
{
    auto* area = new QScrollArea(window);
    area->setObjectName(QStringLiteral("vytBody"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(false);
    area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The keyboard goes from control to control; the area between them is
    // no stop of its own, and it scrolls each control to view as the
    // control takes the focus (by Tab, a mnemonic or a click).
    area->setFocusPolicy(Qt::NoFocus);
    QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget*, QWidget* now) {
        if (now && area->widget() && area->widget()->isAncestorOf(now))
            showWhole(area, now);
    });
    area->setWidget(body);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(area, 1);
    layout->addWidget(strip, 0);
    orderTabs(body, strip);
    return area;
}

void orderTabs(QWidget* body, QWidget* strip)
{
    QWidget* last = nullptr;
    for (QWidget* part : {body, strip})
        for (QWidget* w : readingOrder(part)) {
            if (last)
                QWidget::setTabOrder(last, w);
            last = w;
        }
}

void fitScrolledBody(QWidget* window, const QWidget* owner, QPoint offset)
{
    auto* area = window->findChild<QScrollArea*>(QStringLiteral("vytBody"), Qt::FindDirectChildrenOnly);
    auto* strip = dynamic_cast<ButtonStrip*>(
        window->findChild<QWidget*>(QStringLiteral("vytButtons"), Qt::FindDirectChildrenOnly));
    if (!area || !area->widget() || !strip)
        return;
    const QSize body = area->widget()->size();
    const QSize content(std::max(body.width(), strip->sizeHint().width()), body.height() + strip->height());
    window->setMaximumSize(content);
    window->setMinimumSize(std::min(content.width(), strip->minimumSizeHint().width()),
                           std::min(content.height(), strip->height() + kLeastBodyHeight));
    window->resize(content);
    place(window, owner, offset, kFrameAllowance);
    // A body cut in one direction takes a scroll bar's room in the other,
    // where the screen has it.
    const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
    const QSize wanted(content.width() + (window->height() < content.height() ? bar : 0),
                       content.height() + (window->width() < content.width() ? bar : 0));
    if (wanted != content) {
        window->setMaximumSize(wanted);
        window->resize(wanted);
        place(window, owner, offset, kFrameAllowance);
    }
}

ButtonStrip::ButtonStrip(QWidget* parent, int designWidth, int height) : QWidget(parent), designWidth_(designWidth)
{
    setObjectName(QStringLiteral("vytButtons"));
    setFixedHeight(height);
}

QSize ButtonStrip::sizeHint() const { return {designWidth_, height()}; }

QSize ButtonStrip::minimumSizeHint() const
{
    // The left-hand buttons up to the right end of the last, a gap, and the
    // right-hand buttons with their distance from the right edge.
    int left = 0;
    int right = 0;
    for (const QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const int x = designX(w);
        if (onLeft(x, w->width()))
            left = std::max(left, x + w->width());
        else
            right = std::max(right, designWidth_ - x);
    }
    return {left + kButtonGap + right, height()};
}

void ButtonStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const int x = designX(w);
        w->move(onLeft(x, w->width()) ? x : width() - (designWidth_ - x), w->y());
    }
}

int ButtonStrip::designX(const QWidget* w)
{
    // The position a button was made at, kept the first time it is asked for.
    QVariant x = w->property("designX");
    if (!x.isValid()) {
        x = w->x();
        const_cast<QWidget*>(w)->setProperty("designX", x);
    }
    return x.toInt();
}

bool ButtonStrip::onLeft(int x, int width) const { return 2 * x + width < designWidth_; }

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
