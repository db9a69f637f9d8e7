// Hand-over of a downloaded update to the update installer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "extension/device/update_check.h"
#include "extension/device/update_handover.h"
#include "extension/device/update_manifest.h"
#include "support/temp_dir.h"

using namespace vytupdate;
namespace fs = std::filesystem;

namespace {

// Waits (briefly) for a file another process writes.
std::string awaitFile(const fs::path& p)
{
    for (int i = 0; i < 1000 && !fs::exists(p); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return kvtest::readFileBytes(p);
}

class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        components = dir.path() / "comp folder";
        fs::create_directories(components);
        installer = components / "VYT_Update";
        // A stand-in installer that records its arguments, one per line.
        kvtest::writeFileBytes(installer, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"" + (dir.path() / "args.tmp").string() +
                                              "\" && mv \"" + (dir.path() / "args.tmp").string() + "\" \"" +
                                              (dir.path() / "args").string() + "\"\n");
        chmod(installer.c_str(), 0700);
        setenv("VYT_LAUNCHER_PATH", "/opt/mevo ov/MEVO_Orvane", 1);
        setenv("VYT_LAUNCHER_PID", "4711", 1);
        setenv("VYT_UPDATE_HELPER", installer.c_str(), 1);

        state.url = serverBase() + "win/release-1.4.12.zip";
        state.version = "01.4.12";
        state.checksum = "ABCDEF" + std::string(58, '0');
        state.packagePath = (components / "Update-1-2/release.zip").string();
        state.launcherChecksum = std::string(64, 'e');
    }
    void TearDown() override
    {
        unsetenv("VYT_LAUNCHER_PATH");
        unsetenv("VYT_LAUNCHER_PID");
        unsetenv("VYT_UPDATE_HELPER");
    }

    kvtest::TempDir dir{"handover"};
    fs::path components, installer;
    UpdateState state;
};

} // namespace

TEST_F(HandOverTest, StartsTheInstallerWithTheNineArguments)
{
    ASSERT_TRUE(updateHandOver(state, 3000000000u)) << state.error;
    EXPECT_EQ(state.error, "");
    const std::string expected = installer.string() + "\n" + "/opt/mevo ov/MEVO_Orvane\n" + state.packagePath + "\n" +
                                 "abcdef" + std::string(58, '0') + "\n" + "01.4.12\n" + "release-1.4.12.exe\n" +
                                 std::string(64, 'e') + "\n" + "4711\n" + std::to_string(getpid()) + "\n" +
                                 "3000000000\n";
    EXPECT_EQ(awaitFile(dir.path() / "args"), expected);
}

TEST_F(HandOverTest, FailuresLeaveTheErrorAndStartNothing)
{
    struct Case {
        const char* variable;  // changed before the hand-over
        std::string value;     // empty: unset
        std::string error;
    } cases[] = {
        {"VYT_LAUNCHER_PATH", "", "Start the single MEVO OV EXE to install an update."},
        {"VYT_LAUNCHER_PID", "", "Start the single MEVO OV EXE to install an update."},
        {"VYT_UPDATE_HELPER", std::string(32768, 'x'), "Start the single MEVO OV EXE to install an update."},
        {"VYT_LAUNCHER_PATH", "/opt/\"quoted\"/MEVO_Orvane", "Invalid update path"},
        {"VYT_UPDATE_HELPER", (dir.path() / "missing/VYT_Update").string(),
         "Cannot start the update installer. Your current program has not been changed."},
    };
    for (const auto& c : cases) {
        SetUp();
        if (c.value.empty())
            unsetenv(c.variable);
        else
            setenv(c.variable, c.value.c_str(), 1);
        state.error.clear();
        EXPECT_FALSE(updateHandOver(state, 1));
        EXPECT_EQ(state.error, c.error) << c.variable;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "args"));
}
