/*
 * Builds the modal quick guide dialog and opens it through guideShow. The constructor makes the
 * six controls with control(), fills the list with guideTopics() in their order, and connects a
 * change of the current row to select(), which looks up the topic with the same index and shows
 * its title and text. layout() places every control from guideLayout() for the dialog's size, and
 * it runs once at construction and again on each resize.
 */
#include "extension/import/ui/quick_guide_window.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>

#include <exception>

#include "extension/import/quick_guide.h"
#include "extension/import/ui/window_helpers.h"

namespace vyt {

namespace {

// Ids passed to control(), which makes them the controls' object names and controlId properties.
enum : int { idClose = 1, idTopicsLabel = 400, idList = 401, idTitle = 402, idText = 403, idHint = 404 };

void place(QWidget* w, const GuideRect& r) { w->setGeometry(r.x, r.y, r.width, r.height); }

} // namespace

VYTQuickGuide::VYTQuickGuide(QWidget* owner, std::u16string_view topic) : QDialog(owner)
{
    setObjectName(QStringLiteral("VYTQuickGuide"));
    setWindowTitle(QStringLiteral("MEVO OV - Quick guide"));
    // The flags list no minimize or maximize button, so the title bar offers only the close
    // button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    // With an owner only the owner's window is blocked; without one the whole application is.
    setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    if (owner)
        setWindowIcon(owner->windowIcon());
    setMinimumSize(kGuideMinWidth, kGuideMinHeight);
    // placeBeside then puts the dialog 24 pixels from the owner's corner and shrinks it to fit the
    // screen, never below the minimum; without an owner it stays where it is.
    resize(1000, 720);
    placeBeside(this, owner, 24);

    // These geometries are only a start; layout() at the end of the constructor replaces all six.
    topics_ = static_cast<QLabel*>(control(this, u"STATIC", u"&Topics", 0, 14, 12, 244, 20, idTopicsLabel));
    list_ = static_cast<QListWidget*>(control(this, u"LISTBOX", u"", wsBorder | wsVScroll | wsTabStop, 14, 36, 244,
                                              100, idList));
    // The rows are in the order of guideTopics(), so a row number is a topic index, which select()
    // relies on.
    for (const GuideTopic& t : guideTopics())
        list_->addItem(QString::fromStdU16String(t.title));
    // The label becomes the list's buddy, so its mnemonic moves the focus to the list; because the
    // list is an item view, its accessible name is also set to the label's text without the
    // ampersand.
    labelFor(topics_, list_);
    title_ = static_cast<QLabel*>(control(this, u"STATIC", u"", 0, 274, 12, 600, 20, idTitle));
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    text_ = static_cast<QPlainTextEdit*>(control(this, u"EDIT", u"",
                                                 wsBorder | wsVScroll | wsTabStop | esMultiLine | esReadOnly, 274,
                                                 36, 600, 100, idText));
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A screen reader says the topic's title above it for the text.
    labelFor(title_, text_);
    hint_ = static_cast<QLabel*>(
        control(this, u"STATIC",
                u"Scroll to read more. Select text and Ctrl+C to copy formulas or source links. Esc closes.", 0, 14,
                600, 600, 26, idHint));
    close_ = static_cast<QPushButton*>(
        control(this, u"BUTTON", u"&Close", bsDefPushButton | wsTabStop, 800, 600, 98, 28, idClose));
    connect(close_, &QPushButton::clicked, this, [this] { accept(); });
    // Connected before the row is set, so setting it shows that topic; the direct select() call
    // below also covers a row that does not change.
    connect(list_, &QListWidget::currentRowChanged, this, [this] { select(); });

    list_->setCurrentRow(static_cast<int>(guideTopicIndex(topic)));
    select();
    layout();
    list_->setFocus();
}

void VYTQuickGuide::select()
{
    const int row = list_->currentRow();
    const std::vector<GuideTopic>& topics = guideTopics();
    // Row -1 means no current item; the previous text stays in that case.
    if (row < 0 || static_cast<std::size_t>(row) >= topics.size())
        return;
    const GuideTopic& t = topics[static_cast<std::size_t>(row)];
    title_->setText(QString::fromStdU16String(t.title));
    // Carriage return and line feed pairs become single line feeds before the text is set.
    text_->setPlainText(QString::fromStdU16String(t.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // Each newly chosen topic is shown from its start, with the cursor and the scroll bar both at
    // the top.
    text_->moveCursor(QTextCursor::Start);
    text_->ensureCursorVisible();
    text_->verticalScrollBar()->setValue(0);
}

void VYTQuickGuide::layout()
{
    const GuideLayout l = guideLayout(width(), height());
    place(topics_, l.topicsLabel);
    place(list_, l.list);
    place(title_, l.title);
    place(text_, l.text);
    place(hint_, l.hint);
    place(close_, l.close);
}

void VYTQuickGuide::resizeEvent(QResizeEvent* event)
{
    // The base class runs first, so width() and height() already hold the new size when layout()
    // reads them.
    QDialog::resizeEvent(event);
    layout();
}

void guideShow(QWidget* owner, std::u16string_view topic)
{
    // An exception while building or running the guide is shown in an error box, and the function
    // returns without activating the owner.
    try {
        VYTQuickGuide guide(owner, topic);
        guide.exec();
    } catch (const std::exception&) {
        error(owner, "Could not open the quick guide.");
        return;
    }
    // Once the guide has closed, the owner is raised and activated so that it has the focus again.
    if (owner) {
        owner->activateWindow();
        owner->raise();
    }
}

} // namespace vyt
