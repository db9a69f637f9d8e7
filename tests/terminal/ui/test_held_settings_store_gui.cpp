// The user's settings store through a run of the main window with the real
// extension library bound as the program binds it: a store that cannot be
// read in full and cannot be kept aside (every backup name is taken) stays
// byte for byte as it was through the start, the library's start-up check of
// the update offer and the exit, while the program and the library both use
// the values that could be read from it.
#include <gtest/gtest.h>

#include <QTimer>

#include <filesystem>
#include <string>

#include "platform/prompt.h"
#include "platform/settings.h"
#include "support/temp_dir.h"
#include "terminal/ui/core/vyt_gateway.h"
#include "terminal/ui/gui_helpers.h"
#include "terminal/ui/host_services_impl.h"
#include "terminal/ui/main_window.h"

using namespace kvui;

namespace {

namespace fs = std::filesystem;

TEST(HeldSettingsStore, StaysAsItWasThroughAStartTheUpdateOfferAndTheExit)
{
    auto& prompt = dynamic_cast<platform::ScriptedPrompt&>(platform::prompt());
    prompt.lenient = true;  // the messages are looked at, not answered
    const fs::path store = platform::settingsFilePath(platform::Hive::CurrentUser);
    const fs::path folder = store.parent_path();
    fs::create_directories(folder);
    // The instrument link at 19200 baud and the update offer switched off,
    // around a line that is not understood.
    const std::string bytes = "[\"Comm\"]\n"
                              "\"Kv500Baud\"=dword:00004b00\n"
                              "this line is not understood\n"
                              "\n"
                              "[\"SoftwareUpdate\"]\n"
                              "\"DisableStartupCheck\"=dword:00000001\n"
                              "\n";
    kvtest::writeFileBytes(store, bytes);
    kvtest::writeFileBytes(folder / "RaVezed.~conf", "0");
    for (int n = 1; n <= 99; ++n)
        kvtest::writeFileBytes(folder / ("RaVezed.~conf~" + std::to_string(n)), std::to_string(n));
    platform::Registry().flush();

    const std::string library = (kvtest::binaryDir() / "bin").string();
    ASSERT_TRUE(fs::exists(library + "/libVYT_Import151.so"));
    ExtensionBinding::instance().resetForTests();
    ExtensionBinding::instance().setFolder(library);
    ExtensionBinding::instance().setHost(&programHostServices());
    struct Unbind {
        ~Unbind() { guitest::unbindExtension(); }  // after the window has gone
    } unbind;
    guitest::NoTimers timers;
    {
        // The start: the first view refresh loads the library, whose update
        // offer checks its setting in the store.
        TForm1 form(std::vector<std::string>{}, TForm1::Options{&timers});
        ASSERT_FALSE(prompt.messages.empty());
        const std::string& told = prompt.messages[0].text;
        EXPECT_NE(told.find("left as it was"), std::string::npos) << told;
        EXPECT_NE(told.find("the settings that could be read from it are used"), std::string::npos) << told;
        EXPECT_EQ(form.core.InstComm.Baud(), 19200u);
        // The offer found the setting that switches it off.
        const auto* offerTimer = form.findChild<QTimer*>(QStringLiteral("vytUpdateOfferTimer"));
        ASSERT_NE(offerTimer, nullptr) << "the library's update offer is not there";
        EXPECT_FALSE(offerTimer->isActive());
        EXPECT_EQ(kvtest::readFileBytes(store), bytes);
    }
    // The exit has written the settings back, as far as they can be.
    platform::Registry().flush();
    EXPECT_EQ(kvtest::readFileBytes(store), bytes);
    EXPECT_EQ(kvtest::readFileBytes(folder / "RaVezed.~conf"), "0");
    EXPECT_EQ(kvtest::readFileBytes(folder / "RaVezed.~conf~99"), "99");
}

} // namespace
