// The forms of the start: after the main window every one of them exists,
// owned by the main window, in the order of creation; their controls are
// built when a form is first shown or first reached through its form
// variable, and only then.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>

#include <cxxabi.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <typeinfo>

#include "platform/settings.h"
#include "terminal/ui/calib/cal_raw_dlg.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/download/download_dlg.h"
#include "terminal/ui/forms.h"
#include "terminal/ui/gui_helpers.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/print/margin_dlg.h"
#include "terminal/ui/startup_form.h"
#include "support/temp_dir.h"

using namespace kvdata;
using namespace kvcomm;

using namespace kvui;

namespace {

// The class of an object as written in the source, without the namespace.
std::string className(const QObject& o)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(o).name(), nullptr, nullptr, &status),
                                                std::free);
    std::string s = status == 0 && name ? name.get() : typeid(o).name();
    if (s.rfind("kvui::", 0) == 0)
        s.erase(0, 6);
    return s;
}

class StartupForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::remove(platform::settingsFilePath(platform::Hive::CurrentUser));
        ExtensionBinding::instance().resetForTests();
        ExtensionBinding::instance().setFolder(dir.str());
        form = std::make_unique<TForm1>(std::vector<std::string>{}, TForm1::Options{&timers});
        const QObjectList before = form->children();
        CreateForms(form.get());
        for (QObject* o : form->children())
            if (!before.contains(o))
                if (auto* d = qobject_cast<QDialog*>(o))
                    created.push_back(d);
    }
    kvtest::TempDir dir;
    guitest::NoTimers timers;
    std::unique_ptr<TForm1> form;
    std::vector<QDialog*> created;  // in the order they joined the main window
};

TEST_F(StartupForms, EveryFormExistsInTheOrderOfCreation)
{
    // The selection dialog's class carries "Form" in its name (its logic is
    // the class of the plain name).
    const std::vector<std::string> want{
        "TMarginDlg",       "TSelectDlgForm",      "TScaleDialog",     "TCommParamDlg",      "TDeleteDlg",
        "TAboutBoxOrl",     "TSurferDlg",          "TSurferSelDlg",    "TDateLineDlg",       "TRefLineDlg",
        "TErrListDlg",      "TSplitFileDlg",       "TComputing",       "TPosDlg",            "TStdTempDialog",
        "TReCalcDlg",       "TCalRawDlg",          "TFileCommDlg",     "TBarPressDlg",       "TDypDialog",
        "TOptPrmDlg",       "TdlgASVP",            "TConfigSectionsDlg", "TExportDlg",       "TdlgColor",
        "TEditRefDlg",      "TDownloadDlg",        "TdlgAutoReadout",  "TdlgStationName",    "TdlgCallList",
        "TdlgDepthType",    "TAskObserverDlg",     "TdlgOffset",       "TdlgMultiPassSetup", "TTideExportDlg",
        "TdlgHostInfo",     "TDlgEditStn",         "TdlgAlertSetup",   "TdlgLiveGraph",      "TdlgDebug",
        "TdlgFreeGraph",    "TdlgOxUnit",          "TdlgRinkoCal",     "TdlgExportDateTime", "TdlgAutoBaud",
        "TdlgSetMinDepthMask", "TdlgTurbUnit"};
    std::vector<std::string> got;
    for (const QDialog* d : created)
        got.push_back(className(*d));
    EXPECT_EQ(got, want);
    for (const QDialog* d : created) {
        EXPECT_EQ(d->parent(), form.get()) << className(*d);
        EXPECT_FALSE(d->windowTitle().isEmpty()) << className(*d);
        EXPECT_FALSE(d->isVisible()) << className(*d);
    }
}

// Each form's controls come with its first showing: none before, the whole
// window after, wide enough for its title; showing again builds nothing new.
TEST_F(StartupForms, ControlsAreBuiltAtTheFirstShowing)
{
    for (QDialog* d : created) {
        SCOPED_TRACE(className(*d));
        auto* f = dynamic_cast<TStartupForm*>(d);
        ASSERT_NE(f, nullptr);
        EXPECT_FALSE(f->Built());
        EXPECT_TRUE(d->findChildren<QWidget*>().isEmpty());
        d->setModal(false);
        d->show();
        EXPECT_TRUE(f->Built());
        const auto controls = d->findChildren<QWidget*>();
        EXPECT_FALSE(controls.isEmpty());
        QFont bold = d->font();
        bold.setBold(true);
        EXPECT_GE(d->width(), QFontMetrics(bold).horizontalAdvance(d->windowTitle()));
        d->hide();
        d->show();
        EXPECT_EQ(d->findChildren<QWidget*>().size(), controls.size());
        d->hide();
    }
}

// The program reaches a form through its variable: every such use sees the
// controls, while the variable's own questions (is it there, is it on
// screen) build nothing.
TEST_F(StartupForms, AFormReachedThroughItsVariableHasItsControls)
{
    EXPECT_TRUE(static_cast<bool>(MarginDlg));
    EXPECT_FALSE(MarginDlg.Visible());
    EXPECT_FALSE(MarginDlg.Form()->Built());
    MarginDlg->PreviewSize();
    EXPECT_TRUE(MarginDlg.Form()->Built());

    TDownloadDlg* download = DownloadDlg;
    EXPECT_TRUE(download->Built());
    EXPECT_FALSE(download->findChildren<QWidget*>().isEmpty());

    EXPECT_FALSE(CalRawDlg.Form()->Built());
    EXPECT_NE(CalRawDlg->PageControl1, nullptr);
    EXPECT_TRUE(CalRawDlg.Form()->Built());
}

} // namespace
