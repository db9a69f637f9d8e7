// The main window on a small screen, a laptop's 1366 x 768 at 150 % (911 x 512
// logical pixels), lower than the window's own least size of 770 x 550: the
// window fits the screen, and the instrument page's link lamps and key entry
// and the status bar's read-out lamp are on it.
#include "support/own_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>

#include <memory>

#include "support/empty_stores.h"
#include "support/temp_dir.h"
#include "terminal/data/globals.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/gui_helpers.h"
#include "terminal/ui/main_window.h"

using namespace kvdata;
using namespace kvui;

namespace {

class SmallScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvtest::emptySettingsStores();
        RecordsLoaded = false;
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder(dir.str());  // no extension library here
    }
    kvtest::TempDir dir;
    guitest::NoTimers timers;
};

TEST_F(SmallScreen, TheMainWindowFitsWithItsLampsAndKeyEntryShown)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(area.size(), QSize(911, 512));

    auto form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});
    form->show();
    form->SetPage(2);  // the instrument page
    QApplication::processEvents();

    // Even at its least size the window fits the screen.
    EXPECT_LE(form->minimumWidth(), area.width());
    EXPECT_LE(form->minimumHeight(), area.height());
    EXPECT_TRUE(area.contains(form->frameGeometry()))
        << form->frameGeometry().width() << " x " << form->frameGeometry().height();
    for (QWidget* w : std::initializer_list<QWidget*>{form->Shape1, form->lblInstComm, form->Shape2,
                                                      form->lblAuxComm, form->Edit2, form->Shape3})
        kvtest::expectWholeOnScreen(form.get(), w);
    kvtest::expectEveryControlReachable(form.get());

    // The user cannot make it taller than the screen by its least size either.
    form->resize(form->minimumSize());
    QApplication::processEvents();
    EXPECT_TRUE(area.contains(form->frameGeometry()));
    kvtest::expectWholeOnScreen(form.get(), form->Edit2);
    kvtest::expectWholeOnScreen(form.get(), form->Shape3);
}

} // namespace
