// The Help menu of the whole program with the extension library beside it:
// the library's quick guide first, the program's own items next, then the
// library's firmware and software update items; later view refreshes add
// nothing twice.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <filesystem>

#include "platform/settings.h"
#include "support/temp_dir.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/forms.h"
#include "terminal/ui/gui_helpers.h"
#include "terminal/ui/main_window.h"

using namespace kvcomm;

using namespace kvui;

namespace {

std::vector<std::string> items(QMenu* menu)
{
    std::vector<std::string> out;
    for (QAction* a : menu->actions())
        out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return out;
}

TEST(HelpMenu, TheProgramsOwnItemsComeBetweenTheQuickGuideAndTheFirmware)
{
    std::filesystem::remove(platform::settingsFilePath(platform::Hive::CurrentUser));
    const std::string library = (kvtest::binaryDir() / "bin").string();
    ASSERT_TRUE(std::filesystem::exists(library + "/libVYT_Import151.so"));
    ExtensionBinding::instance().resetForTests();
    ExtensionBinding::instance().setFolder(library);

    struct Unbind {
        ~Unbind() { guitest::unbindExtension(); }  // after the window has gone
    } unbind;
    guitest::NoTimers timers;
    TForm1 form(std::vector<std::string>{}, TForm1::Options{&timers});
    CreateForms(&form);
    InstallProgramCommands(form);
    const std::vector<std::string> want{"&Quick guide...", "&About...", "&Firmware...", "-", "&Update software..."};
    EXPECT_EQ(items(form.mnuHelp), want);
    form.RefreshViews();
    form.RefreshViews();
    EXPECT_EQ(items(form.mnuHelp), want);
    EXPECT_TRUE(form.mnuHelp->menuAction()->isVisible());
}

} // namespace
