// The coefficient recalculation dialog as the user meets it: opened from the
// Util menu, coefficients typed and left, Enter in a value field running the
// Calc beside it, and the texts kept between openings (set
// KV_SCREENSHOT_DIR to a folder to keep a picture of each page).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "platform/settings.h"
#include "support/temp_dir.h"
#include "terminal/ui/calib/calibration_commands.h"
#include "terminal/ui/calib/recalc_dlg.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/forms.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/gui_helpers.h"

using namespace kvcomm;

using namespace kvui;

namespace {

using guitest::NoTimers;

void screenshot(QWidget* w, const char* name)
{
    const char* dir = std::getenv("KV_SCREENSHOT_DIR");
    if (!dir || !*dir)
        return;
    QTest::qWait(50);
    w->grab().save(QString::fromStdString((std::filesystem::path(dir) / name).string()));
}

// Types into a field and leaves it with Tab.
void typeAndLeave(QLineEdit* e, const char* text)
{
    e->setFocus();
    QApplication::processEvents();
    e->selectAll();
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Tab);
    QApplication::processEvents();
}

class RecalcDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::remove(platform::settingsFilePath(platform::Hive::CurrentUser));
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder(noLibrary.str());
        form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});
        CreateForms(form.get());
        InstallCalibrationCommands(*form);
        form->show();
        dlg = ReCalcDlg;
        ASSERT_NE(dlg, nullptr);
    }
    void TearDown() override { form.reset(); }

    kvtest::TempDir noLibrary;
    NoTimers timers;
    std::unique_ptr<TForm1> form;
    TReCalcDlg* dlg = nullptr;
};

} // namespace

TEST_F(RecalcDialog, ConductivityFromTheUtilMenu)
{
    QAction* item = nullptr;
    for (QAction* a : form->mnuUtil->actions())
        if (a->text() == "&Recalculate calibration coefficients...")
            item = a;
    ASSERT_NE(item, nullptr);

    bool checked = false;
    QTimer::singleShot(50, [&] {
        EXPECT_EQ(dlg->windowTitle(), "Recalculate calibration coefficients");
        EXPECT_EQ(dlg->PageControl1->tabText(0), "&Temperature");
        EXPECT_FALSE(dlg->CalcBtn3->isEnabled());
        screenshot(dlg, "recalc_temperature.png");
        dlg->PageControl1->setCurrentIndex(1);
        typeAndLeave(dlg->EditInst1, "1234");
        EXPECT_EQ(dlg->EditInst2->text(), "1234");
        typeAndLeave(dlg->EditG, "0");
        typeAndLeave(dlg->EditH, "0.5");
        EXPECT_FALSE(dlg->CalcBtn1->isEnabled());
        typeAndLeave(dlg->EditI, "0");
        EXPECT_EQ(dlg->EditH->text(), "5.00000000000E-01");
        EXPECT_TRUE(dlg->CalcBtn1->isEnabled() && dlg->CalcBtn2->isEnabled());

        // Enter in C1 runs the Calc beside it and selects the text again.
        dlg->EditC1->setFocus();
        QApplication::processEvents();
        QTest::keyClicks(dlg->EditC1, "1000");
        QTest::keyClick(dlg->EditC1, Qt::Key_Return);
        EXPECT_EQ(dlg->EditN1->text(), "2000");
        EXPECT_EQ(dlg->EditC1->selectedText(), "1000");
        typeAndLeave(dlg->EditC2, "1000.25");
        EXPECT_EQ(dlg->EditG2->text(), "2.50000000000E-01");
        typeAndLeave(dlg->EditC1, "60000");
        EXPECT_EQ(dlg->EditN1->text(), "Overflow");
        typeAndLeave(dlg->EditC2, "1000");
        EXPECT_EQ(dlg->EditG2->text(), "");
        screenshot(dlg, "recalc_conductivity.png");
        checked = true;
        QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
    });
    item->trigger();
    EXPECT_TRUE(checked);
    EXPECT_FALSE(dlg->isVisible());
    // The next opening shows the texts as they were left.
    EXPECT_EQ(dlg->EditN1->text(), "Overflow");
    EXPECT_EQ(dlg->EditInst2->text(), "1234");
}
