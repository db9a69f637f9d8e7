// Main of every test program: a private home for settings, data and the
// system-wide settings, a scripted prompt so nothing waits for a user, and,
// for widget tests, a QApplication on the offscreen platform. Every case
// starts as a program run starts, whatever the cases before it did (a program
// runs its cases in any order): empty settings and data folders, the folder
// the program started in as its working folder, and the prompt untouched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/prompt.h"
#include "platform/settings.h"
#include "support/temp_dir.h"

#ifdef KV_TEST_GUI
#include <QApplication>
#endif

namespace {

namespace fs = std::filesystem;

// Makes `folder` an empty folder of the user's own, whatever a test left
// there: files, folders without write or search permission, or a plain file
// in its place.
void emptyFolder(const fs::path& folder)
{
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(folder, ec))) {
        for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
}

// Every test starts in the folder the program started in, with empty
// settings and data folders, and a settings store that has read them.
class FreshFolders : public ::testing::EmptyTestEventListener {
public:
    FreshFolders(fs::path start, std::vector<fs::path> folders) : start_(std::move(start)), folders_(std::move(folders)) {}
    void OnTestStart(const ::testing::TestInfo&) override
    {
        std::error_code ec;
        fs::current_path(start_, ec);
        // Changes still waiting in the store go to the files being emptied,
        // not to the next test's.
        platform::Registry().flush();
        for (const fs::path& f : folders_)
            emptyFolder(f);
        // With nothing of its own to write, a flush reads the files again.
        platform::Registry().flush();
    }

private:
    fs::path start_;
    std::vector<fs::path> folders_;
};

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
    std::vector<fs::path> folders;
    const auto sub = [&](const char* name) {
        auto p = home.path() / name;
        fs::create_directories(p);
        folders.push_back(p);
        return p.string();
    };
    setenv("XDG_CONFIG_HOME", sub("config").c_str(), 1);
    setenv("XDG_DATA_HOME", sub("data").c_str(), 1);
    setenv("KV_SYSTEM_CONFIG_DIR", sub("system").c_str(), 1);
    // The offscreen platform; a program that needs a screen of its own size
    // names it before main as the platform's options ("offscreen:...").
    if (const char* qpa = getenv("QT_QPA_PLATFORM"); !qpa || std::string_view(qpa).rfind("offscreen:", 0) != 0)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    // Where the sources and the build are, for fixtures, scripts and the
    // programs tests start (a caller's own setting wins).
    setenv("KV_SOURCE_DIR", KV_TEST_SOURCE_DIR, 0);
    setenv("KV_BINARY_DIR", KV_TEST_BINARY_DIR, 0);

    platform::ScriptedPrompt scripted;
    platform::setPrompt(&scripted);

    ::testing::InitGoogleTest(&argc, argv);
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    listeners.Append(new FreshFolders(fs::current_path(), folders));
    listeners.Append(new FreshPrompt(scripted));
#ifdef KV_TEST_GUI
    QApplication app(argc, argv);
#endif
    const int rc = RUN_ALL_TESTS();
    platform::setPrompt(nullptr);
    return rc;
}
