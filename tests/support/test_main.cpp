// Main of every test program: a private home for settings, data and the
// system-wide settings, a scripted prompt so nothing waits for a user, and,
// for widget tests, a QApplication on the offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/prompt.h"
#include "support/temp_dir.h"

#ifdef KV_TEST_GUI
#include <QApplication>
#endif

namespace {

// Every test starts with the prompt a program starts with: the scripted one,
// with no answers waiting, nothing recorded and no leniency, whatever the
// tests before it left (cases of one program run in any order).
class FreshPrompt : public ::testing::EmptyTestEventListener {
public:
    explicit FreshPrompt(platform::ScriptedPrompt& prompt) : prompt_(prompt) {}
    void OnTestStart(const ::testing::TestInfo&) override
    {
        prompt_.clear();
        prompt_.messages.clear();
        prompt_.lenient = false;
        platform::setPrompt(&prompt_);
    }

private:
    platform::ScriptedPrompt& prompt_;
};

} // namespace

int main(int argc, char** argv)
{
    kvtest::TempDir home("kvtest-home");
    const auto sub = [&](const char* name) {
        auto p = home.path() / name;
        std::filesystem::create_directories(p);
        return p.string();
    };
    setenv("XDG_CONFIG_HOME", sub("config").c_str(), 1);
    setenv("XDG_DATA_HOME", sub("data").c_str(), 1);
    setenv("KV_SYSTEM_CONFIG_DIR", sub("system").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    // Where the sources and the build are, for fixtures, scripts and the
    // programs tests start (a caller's own setting wins).
    setenv("KV_SOURCE_DIR", KV_TEST_SOURCE_DIR, 0);
    setenv("KV_BINARY_DIR", KV_TEST_BINARY_DIR, 0);

    platform::ScriptedPrompt scripted;
    platform::setPrompt(&scripted);

    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshPrompt(scripted));
#ifdef KV_TEST_GUI
    QApplication app(argc, argv);
#endif
    const int rc = RUN_ALL_TESTS();
    platform::setPrompt(nullptr);
    return rc;
}
