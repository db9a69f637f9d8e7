// The conversion wizard and the merge window on a small screen, a laptop's
// 1366 x 768 at 150 % (911 x 512 logical pixels), smaller than either window:
// each window fits the screen, its buttons show as it opens, and every other
// control comes whole on the screen once scrolled into view.
#include "support/own_screen.h"

#include "extension/import/ui/conversion_wizard_window.h"
#include "extension/import/ui/merge_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScreen>

#include "table_rows.h"

namespace {

// The owner of the windows: a main window filling the screen.
struct Owner {
    Owner()
    {
        window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        window.show();
    }
    QWidget window;
};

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
    const vyt::Data t = tabletest::make({"DATE", "TIME", "C", "T", "P"},
                                        {{"2024-05-01", "00:00:00", "30", "10", "5"},
                                         {"2024-05-01", "00:00:01", "31", "11", "6"}});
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

} // namespace
