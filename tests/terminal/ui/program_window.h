#pragma once
// The whole program's main window over a folder of measurement sets, for the
// window tests: no extension library, no settings file, every command
// installed; and opening a set as the user does, the open dialog answered
// with the set's .KV5 and the selection dialog confirmed.
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "terminal/data/file_set_fixture.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/forms.h"
#include "terminal/ui/gui_helpers.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/views/select_dlg.h"

namespace guitest {

// Runs `open` (File/Open's action, the Open button, an import) with `kv5` as
// the open dialog's answer and every selection dialog shown meanwhile
// confirmed with the series it offers.
inline void openConfirmed(const std::string& kv5, const std::function<void()>& open)
{
    fstest::scripted().push(kv5);
    QTimer ok;
    QObject::connect(&ok, &QTimer::timeout, [] {
        if (kvui::SelectDlg && kvui::SelectDlg->isVisible())
            kvui::SelectDlg->OKBtn->click();
    });
    ok.start(5);
    open();
}

// A test's sets are made in its folder (fstest::FileSetTest::make) before
// makeWindow() builds the window as the program does.
class ProgramWindow : public fstest::FileSetTest {
protected:
    void SetUp() override
    {
        fstest::FileSetTest::SetUp();
        std::filesystem::remove(platform::settingsFilePath(platform::Hive::CurrentUser));
        kvui::ExtensionBinding::instance().resetForTests();
        kvui::ExtensionBinding::instance().setFolder(dir.str());  // no extension library here
        startFolder = std::filesystem::current_path();
    }
    void TearDown() override
    {
        form.reset();
        fstest::FileSetTest::TearDown();
        std::filesystem::current_path(startFolder);  // File/Open went to the set's folder
    }

    void makeWindow()
    {
        form = std::make_unique<kvui::TForm1>(std::vector<std::string>{}, kvui::TForm1::Options{&timers});
        kvui::CreateForms(form.get());
        kvui::InstallProgramCommands(*form);
        form->resize(1000, 700);
        form->show();
    }

    std::filesystem::path startFolder;
    NoTimers timers;
    std::unique_ptr<kvui::TForm1> form;
};

} // namespace guitest
