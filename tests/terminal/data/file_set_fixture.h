#pragma once
// Common ground of the file-set tests: a folder of sets written by the
// fixture script (Python struct, independent of the code under test), the
// program-wide state reset between tests, the scripted prompt's record of
// messages, and little-endian reads of raw file bytes.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/prompt.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"
#include "terminal/data/extension_hook.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_file.h"
#include "terminal/data/meas_obj.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/safe_file.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/data/set_commit.h"
#include "terminal/data/set_commit_share.h"

extern char** environ;

namespace fstest {

inline const char* Python = "/usr/bin/python3";

// Little-endian field of raw file bytes.
template <typename T>
T at(const std::string& bytes, std::size_t offset)
{
    T v{};
    if (offset + sizeof(T) <= bytes.size())
        std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

inline platform::ScriptedPrompt& scripted()
{
    return dynamic_cast<platform::ScriptedPrompt&>(platform::prompt());
}

// Forgets the answers left and the messages shown so far.
inline void resetPrompt()
{
    scripted().clear();
    scripted().messages.clear();
}

// Texts of the messages shown since the test began.
inline std::vector<std::string> shown()
{
    std::vector<std::string> out;
    for (const auto& m : scripted().messages)
        out.push_back(m.text);
    return out;
}

// Every file of a folder with its bytes.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        files[e.path().filename().string()] = kvtest::readFileBytes(e.path());
    return files;
}

// Runs a fixture script of tests/terminal/data/fixtures with its arguments
// (no shell between) and returns what it wrote to the file named by its
// first argument; fails the test when the script fails.
inline std::string runFixtureScript(const std::string& script, std::vector<std::string> args)
{
    kvtest::TempDir tmp("kvexpect");
    const std::string out = (tmp / "out").string();
    const std::string path = (kvtest::sourceDir() / "tests/terminal/data/fixtures" / script).string();
    args.insert(args.begin(), out);
    args.insert(args.begin(), path);
    args.insert(args.begin(), Python);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int status = 0;
    if (posix_spawn(&pid, Python, nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) != pid
        || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << script << " failed";
        return std::string();
    }
    return kvtest::readFileBytes(out);
}

// The text an export must write, computed by expected_text.py from the set's
// bytes and the published seawater equations (see that script for the
// arguments after the output file).
inline std::string expectedText(const std::vector<std::string>& args)
{
    return runFixtureScript("expected_text.py", args);
}

// Writes the named scenarios of make_sets.py into `folder`.
inline void makeSets(const std::filesystem::path& folder, const std::vector<std::string>& scenarios)
{
    std::string cmd = std::string(Python) + " '"
                      + (kvtest::sourceDir() / "tests/terminal/data/fixtures/make_sets.py").string() + "' '"
                      + folder.string() + "'";
    for (const auto& s : scenarios)
        cmd += " '" + s + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

class FileSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(Python))
            GTEST_SKIP() << "the fixture script needs " << Python;
        noSetOpen();
        resetPrompt();
        scripted().lenient = true;  // messages are checked through shown()
    }
    void TearDown() override
    {
        // The set goes with the test: a later test (of any suite) meets no
        // open set, not one whose records are gone.
        noSetOpen();
        resetPrompt();
        scripted().lenient = false;
    }

    // No set open and no selection, as when the program starts.
    static void noSetOpen()
    {
        using namespace kvdata;
        BatchMode = false;
        RecordsLoaded = RefTableLoaded = SetShown = SelectionValid = false;
        CurrentSelection = TSelectionState{};
        UseGpsPos = false;
        ExtensionEventHook = nullptr;
        DownloadPositions = TDownloadPositions{};
        FreeMeasStore();
        MeasCount = 0;
        RefCount = 0;
        MeasHeader = NewMeasFileHeader();
        MeasFileBase.clear();
        ForgetOpenSetPrint();
        UpdateSensorFlags("");
    }

    // Writes the named scenarios of make_sets.py into the folder.
    void make(const std::vector<std::string>& scenarios) { makeSets(dir.path(), scenarios); }

    std::string base(const std::string& name) const { return (dir / name).string(); }
    std::string bytes(const std::string& file) const { return kvtest::readFileBytes(dir / file); }
    bool exists(const std::string& file) const { return std::filesystem::exists(dir / file); }

    // Opens the set of that base name.
    bool open(const std::string& name)
    {
        kvdata::MeasFileBase = base(name);
        return kvdata::OpenMeasFile();
    }

    kvtest::TempDir dir{"kvset"};
};

// The saves of a set: what the status line says is kept in `status`, and no
// file step seam outlives the test. The folder is of this computer (a local
// disk, a stick), so a save cut short is carried out as soon as the set is
// opened, whatever the age of its record; a test of a share makes its folder
// count as one (support/share_folder.h) and sets the bound as it needs.
class SetSaveTest : public FileSetTest {
protected:
    void SetUp() override
    {
        FileSetTest::SetUp();
        kvdata::OnSetStatusText = [this](const std::string& text) { status.push_back(text); };
    }
    void TearDown() override
    {
        kvdata::SetFreshRecordBound(kvdata::FreshRecordSeconds);
        platform::setFolderLocking(true);
        kvdata::SetFileSteps(nullptr);
        kvdata::OnSetStatusText = nullptr;
        FileSetTest::TearDown();
    }

    // A kill before the `stopAt`-th step of a save (never, for -1): the hold
    // counts the steps taken in `steps` and leaves in *at (when given) the
    // step it stopped before. Syncs are no steps here and do not reach the
    // disk: within one process a stop before a sync leaves what a stop
    // before the next step leaves, and a kill in one process cannot tell.
    static kvdata::TFileSteps StopBefore(long stopAt, long& steps, std::string* at = nullptr)
    {
        kvdata::TFileSteps hold;
        hold.Sync = false;
        hold.Before = [stopAt, &steps, at](const std::string& step) {
            if (step.rfind("sync ", 0) == 0)
                return true;
            if (steps == stopAt) {
                if (at)
                    *at = step;
                return false;
            }
            ++steps;
            return true;
        };
        return hold;
    }

    // The files under the set's own names (a folder shows as "<folder>").
    std::map<std::string, std::string> setFiles(const std::string& name) const
    {
        std::map<std::string, std::string> out;
        for (const auto& [file, content] : kvtest::folderEntries(dir.path()))
            for (const char* ext : {".KV5", ".OX2", ".OP2", ".GP2", ".RF2", ".INI", ".STD"})
                if (file == name + ext)
                    out[ext] = content;
        return out;
    }

    std::vector<std::string> status;
};

} // namespace fstest
