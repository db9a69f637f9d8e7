// The quick guide as a real window: opened at a topic with its text from the
// top, modal over its owner, laid out for its size and never smaller than
// its minimum, closed by Esc in the text field.
#include "extension/import/quick_guide.h"
#include "extension/import/ui/quick_guide_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

namespace {

// Looks only at visible top-level widgets, so it returns null once the guide is closed even if the
// object still exists.
vyt::VYTQuickGuide* openGuide()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "VYTQuickGuide" && w->isVisible())
            return static_cast<vyt::VYTQuickGuide*>(w);
    return nullptr;
}

TEST(QuickGuideWindow, OpensAtItsTopicModalAndClosesWithEsc)
{
    QWidget owner;
    owner.show();
    bool seen = false, modal = false, fromTop = false;
    int row = -1;
    QString caption, title, firstLine, hint;
    QRect list, close;
    QSize smallest;
    // guideShow does not return while the guide is open, so the checks are queued on a zero timer
    // to run inside its own loop; capturing locals by reference holds because they outlive that
    // call.
    QTimer::singleShot(0, [&] {
        vyt::VYTQuickGuide* g = openGuide();
        // Without a guide, seen stays false and the ASSERT below fails.
        if (!g)
            return;
        seen = true;
        modal = QApplication::activeModalWidget() == g;
        caption = g->windowTitle();
        row = g->list()->currentRow();
        title = g->title()->text();
        firstLine = g->text()->toPlainText().section('\n', 0, 0);
        fromTop = g->text()->textCursor().position() == 0 && g->text()->verticalScrollBar()->value() == 0;
        hint = g->findChild<QLabel*>("vyt404")->text();
        // 300x200 is below the minimum, so the size read next is the 800x480 minimum.
        g->resize(300, 200);
        smallest = g->size();
        // The list and close-button rectangles checked below are those for 900x600.
        g->resize(900, 600);
        list = g->list()->geometry();
        close = g->findChild<QPushButton*>("vyt1")->geometry();
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Esc goes to the text field, not the window, and still closes the guide so guideShow
        // returns.
        QApplication::sendEvent(g->text(), &esc);
    });
    vyt::guideShow(&owner, u"Density and Sigma T");

    // Asserted first, so the later values are not judged while they still hold their defaults.
    ASSERT_TRUE(seen);
    EXPECT_TRUE(modal);
    EXPECT_EQ(caption, "MEVO OV - Quick guide");
    EXPECT_EQ(row, 15);
    EXPECT_EQ(title, "Density and Sigma T");
    EXPECT_EQ(firstLine, "Choosing the density");
    EXPECT_TRUE(fromTop);
    EXPECT_EQ(hint, "Scroll to read more. Select text and Ctrl+C to copy formulas or source links. Esc closes.");
    EXPECT_EQ(smallest, QSize(800, 480));
    EXPECT_EQ(list, QRect(14, 36, 244, 504));
    EXPECT_EQ(close, QRect(788, 554, 98, 28));
    EXPECT_EQ(openGuide(), nullptr);  // Esc closed it
}

TEST(QuickGuideWindow, ShowsEachTopicItIsMovedTo)
{
    // A title in another letter case opens "Start here".
    vyt::VYTQuickGuide g(nullptr, u"density and sigma t");
    g.show();
    EXPECT_EQ(g.list()->currentRow(), 0);
    const std::vector<vyt::GuideTopic>& topics = vyt::guideTopics();
    ASSERT_EQ(g.list()->count(), static_cast<int>(topics.size()));
    // Going from the last row down makes each setCurrentRow a real change, since row 0 is current
    // at the start.
    for (int i = static_cast<int>(topics.size()) - 1; i >= 0; --i) {
        // Scrolling to the bottom first means the zero value checked below shows that each switch
        // returns to the top.
        g.text()->verticalScrollBar()->setValue(g.text()->verticalScrollBar()->maximum());
        g.list()->setCurrentRow(i);
        const vyt::GuideTopic& t = topics[static_cast<std::size_t>(i)];
        EXPECT_EQ(g.title()->text().toStdU16String(), t.title);
        EXPECT_EQ(g.text()->toPlainText().toStdU16String(),
                  QString::fromStdU16String(t.text).replace("\r\n", "\n").toStdU16String());
        EXPECT_EQ(g.text()->verticalScrollBar()->value(), 0) << i;
        EXPECT_TRUE(g.text()->isReadOnly());
    }
}

} // namespace
