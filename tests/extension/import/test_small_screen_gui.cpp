// The library's windows on small screens: a laptop's 1366 x 768 at 150 %
// (911 x 512 logical pixels, the primary screen), smaller than the conversion
// wizard and the merge window, and beside it a 1920 x 1080 screen at 200 %
// (960 x 540). Each window fits its screen, its buttons show as it opens,
// every other control comes whole on the screen once scrolled into view, and
// Tab goes through the controls in the order they are read, never stopping
// on the scrolled area and always showing the control it reaches.
#include "support/own_screen.h"

#include "extension/device/ui/firmware_window.h"
#include "extension/device/ui/software_update_window.h"
#include "extension/import/ui/conversion_wizard_window.h"
#include "extension/import/ui/merge_window.h"
#include "extension/import/ui/quick_guide_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "table_rows.h"

namespace {

// The owner of the windows: a main window filling its screen.
struct Owner {
    explicit Owner(QScreen* screen = QGuiApplication::primaryScreen())
    {
        window.setGeometry(screen->availableGeometry());
        window.show();
    }
    QWidget window;
};

// The 1920 x 1080 screen at 200 %.
QScreen* scaledScreen()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    return screens.size() > 1 ? screens[1] : nullptr;
}

int idOf(const QWidget* w) { return w ? w->property("controlId").toInt() : 0; }

// Tab (or Shift+Tab) pressed `presses` times from where the focus is, as the
// user presses it; each control the focus reaches must show whole with its
// label, and none may be the scrolled area. Returns the control ids in the order reached.
std::vector<int> tabThrough(QWidget* window, std::size_t presses, bool back)
{
    std::vector<int> reached;
    for (std::size_t i = 0; i < presses; ++i) {
        QWidget* from = QApplication::focusWidget();
        if (!from)
            break;
        QTest::keyClick(from, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::processEvents();
        QWidget* at = QApplication::focusWidget();
        if (!at || !window->isAncestorOf(at)) {
            ADD_FAILURE() << "the focus left the window";
            break;
        }
        EXPECT_EQ(qobject_cast<QScrollArea*>(at), nullptr) << "the scrolled area took the focus";
        kvtest::expectWholeOnScreen(window, at);
        // So is the label that says what it is.
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->buddy() == at)
                kvtest::expectWholeOnScreen(window, label);
        reached.push_back(idOf(at));
    }
    return reached;
}

// The stops a round of Tab visits from the last one, in turn: `stops`
// itself, and backwards from the first one, `stops` reversed.
std::vector<int> reversed(std::vector<int> stops)
{
    std::reverse(stops.begin(), stops.end());
    return stops;
}

// Scrolls the body of `window` to its end, as the user does with the wheel,
// and puts the focus on the last stop.
void scrolledDownTo(QWidget* window, QWidget* last)
{
    auto* area = window->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    last->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
}

// A logger table of conductivity, temperature and pressure: the wizard gives
// it a page for each and one for the water.
vyt::Data conductivityTable()
{
    return tabletest::make({"DATE", "TIME", "C", "T", "P"},
                           {{"2024-05-01", "00:00:00", "30", "10", "5"}, {"2024-05-01", "00:00:01", "31", "11", "6"}});
}

void expectShownAsOpened(QWidget* window, std::initializer_list<int> ids)
{
    for (int id : ids) {
        QWidget* w = window->findChild<QWidget*>(QStringLiteral("vyt%1").arg(id));
        ASSERT_NE(w, nullptr) << id;
        kvtest::expectWholeOnScreen(window, w);
    }
}

TEST(SmallScreen, TheScreenIsSmallerThanTheWindows)
{
    // The windows' own sizes with their frames: 710 x 650 and 822 x 665.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(area.size(), QSize(911, 512));
}

TEST(SmallScreen, TheWizardFitsWithItsButtonsShownOnEveryPage)
{
    const vyt::Data t = conductivityTable();
    vyt::Wizard w;
    w.table = &t;
    w.pages = vyt::wizardPages(t);
    Owner owner;
    vyt::VYTImportChoices window(w, &owner.window);
    window.show();
    QApplication::processEvents();

    const int pages = static_cast<int>(w.pages.size()) + 1;
    for (int page = 0; page < pages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        // Quick guide, Back, Cancel, Next or Convert: on the screen as the
        // page opens, without scrolling.
        expectShownAsOpened(&window, {133, 3, 2, 1});
        kvtest::expectEveryControlReachable(&window);
        if (page == 2)  // pressure: a profile depth asks for the position on the last page
            qobject_cast<QComboBox*>(window.item(102))->setCurrentIndex(3);
        if (page + 1 < pages) {
            qobject_cast<QAbstractButton*>(window.item(1))->click();
            QApplication::processEvents();
        }
    }
    EXPECT_NE(window.item(129), nullptr);  // Google Maps, beside the position
    expectShownAsOpened(&window, {129});
}

TEST(SmallScreen, TheMergeWindowFitsWithMergeAndCloseShown)
{
    Owner owner;
    vyt::VYTMerge window(&owner.window);
    window.show();
    QApplication::processEvents();
    expectShownAsOpened(&window, {309, 2});
    kvtest::expectEveryControlReachable(&window);
}

// On the scaled screen, each page of the wizard scrolled to its end: Tab
// from the last button goes to the first control of the page (scrolled back
// to view), then through the page's controls as they are read and along the
// buttons; Shift+Tab goes the same way back.
TEST(SmallScreen, TabGoesThroughTheWizardInTheOrderShownAndShowsEachControl)
{
    ASSERT_NE(scaledScreen(), nullptr);
    ASSERT_EQ(scaledScreen()->availableGeometry().size(), QSize(960, 540));
    const vyt::Data t = conductivityTable();
    vyt::Wizard w;
    w.table = &t;
    w.pages = vyt::wizardPages(t);
    ASSERT_EQ(w.pages, (std::vector<std::string>{"C", "T", "P", "__WATER"}));
    Owner owner(scaledScreen());
    vyt::VYTImportChoices window(w, &owner.window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(scaledScreen()->availableGeometry().contains(window.frameGeometry()));

    // Each page's stops as read: its controls from the top, then Quick
    // guide, (Google Maps,) < Back (from the second page on), Cancel and Next
    // or Convert.
    const std::vector<std::vector<int>> pages = {
        {102, 120, 133, 2, 1},                     // C: "Use this calculated salinity" is off
        {102, 120, 131, 133, 3, 2, 1},             // T: the temperature scale
        {102, 120, 141, 133, 3, 2, 1},             // P: a profile depth shows the traversal
        {102, 135, 131, 143, 133, 3, 2, 1},        // derived properties: density, scale, Density guide
        {131, 121, 122, 128, 133, 129, 3, 2, 1},   // supporting values: scale, GPS and position
    };
    for (std::size_t page = 0; page < pages.size(); ++page) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        if (page == 2)  // pressure: a profile depth method
            qobject_cast<QComboBox*>(window.item(102))->setCurrentIndex(3);
        if (page == 4 && !qobject_cast<QAbstractButton*>(window.item(121))->isChecked())
            qobject_cast<QAbstractButton*>(window.item(121))->click();  // the position shows
        QApplication::processEvents();
        const std::vector<int>& stops = pages[page];
        scrolledDownTo(&window, window.item(stops.back()));
        EXPECT_EQ(tabThrough(&window, stops.size(), false), stops);
        scrolledDownTo(&window, window.item(stops.back()));
        std::vector<int> back = reversed(stops);
        std::rotate(back.begin(), back.begin() + 1, back.end());
        EXPECT_EQ(tabThrough(&window, stops.size(), true), back);
        if (page + 1 < pages.size()) {
            qobject_cast<QAbstractButton*>(window.item(1))->click();
            QApplication::processEvents();
        }
    }
}

// The merge window on the scaled screen, likewise: its fields, Browse
// buttons, tolerance row, separator box and list as read, then its buttons.
TEST(SmallScreen, TabGoesThroughTheMergeWindowInTheOrderShownAndShowsEachControl)
{
    ASSERT_NE(scaledScreen(), nullptr);
    Owner owner(scaledScreen());
    vyt::VYTMerge window(&owner.window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(scaledScreen()->availableGeometry().contains(window.frameGeometry()));
    // Merge files is off until a scan listed files to merge.
    const std::vector<int> stops = {301, 302, 303, 304, 305, 306, 308, 307, 310, 2};
    scrolledDownTo(&window, window.item(2));
    EXPECT_EQ(tabThrough(&window, stops.size(), false), stops);
    scrolledDownTo(&window, window.item(2));
    std::vector<int> back = reversed(stops);
    std::rotate(back.begin(), back.begin() + 1, back.end());
    EXPECT_EQ(tabThrough(&window, stops.size(), true), back);
}

// The quick guide, the firmware window and the software update window fit
// the scaled screen with room for a title bar, their buttons on it.
TEST(SmallScreen, TheGuideFirmwareAndUpdateWindowsFitTheScaledScreen)
{
    ASSERT_NE(scaledScreen(), nullptr);
    Owner owner(scaledScreen());
    const QRect area = scaledScreen()->availableGeometry();
    const auto fits = [&area](QWidget* window, std::initializer_list<int> buttons) {
        SCOPED_TRACE(window->objectName().toStdString());
        QApplication::processEvents();
        EXPECT_TRUE(area.contains(window->frameGeometry()))
            << window->frameGeometry().width() << " x " << window->frameGeometry().height();
        // A window manager's title bar above it still leaves it on the screen.
        EXPECT_LE(window->frameGeometry().height() + 36, area.height());
        for (int id : buttons) {
            auto* b = window->findChild<QWidget*>(QStringLiteral("vyt%1").arg(id));
            ASSERT_NE(b, nullptr) << id;
            kvtest::expectWholeOnScreen(window, b);
        }
    };
    {
        vyt::VYTQuickGuide guide(&owner.window, u"");
        guide.show();
        fits(&guide, {1});
    }
    bool firmwareSeen = false;
    QTimer::singleShot(0, [&] {
        QPointer<QWidget> w = vytfirmware::firmwareWindow();
        if (!w)
            return;
        firmwareSeen = true;
        fits(w, {504, 505, 506});
        w->close();
    });
    vytfirmware::firmwareShow(&owner.window);
    EXPECT_TRUE(firmwareSeen);
    vytupdate::updateShow(&owner.window);
    QPointer<QWidget> update = vytupdate::updateWindow();
    ASSERT_NE(update, nullptr);
    fits(update, {605, 606, 607});
    update->close();
    QApplication::processEvents();
}

} // namespace
