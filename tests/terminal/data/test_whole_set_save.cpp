// A whole set saved over an earlier one, all or nothing: when any of its
// files cannot be written or cannot take its name (the disk fills, a folder
// has the name), the earlier set and its backups stay byte for byte as they
// were; once the cause is gone the same save writes the whole set.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "file_set_fixture.h"
#include "support/full_disk.h"
#include "terminal/data/meas_write.h"
#include "terminal/data/safe_file.h"

using namespace kvdata;

using namespace fstest;
namespace fs = std::filesystem;

namespace {

class WholeSetSave : public FileSetTest {};

using kvtest::FileSizeLimit;
std::map<std::string, std::string> entries(const fs::path& dir) { return kvtest::folderEntries(dir); }
std::vector<std::string> changes(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after)
{
    return kvtest::folderChanges(before, after);
}

} // namespace

TEST_F(WholeSetSave, AFailureAnywhereLeavesTheEarlierSetAndItsBackupsAsTheyWere)
{
    // FULL: .KV5 (468 bytes), .OX2, .OP2, .GP2, .RF2 (144) and .INI.
    // TWOCH: an OS sensor measuring oxygen on channel 2, so its .INI is
    // written too (after the others).
    make({"full", "two_channels"});
    const struct Case {
        const char* name;
        const char* set;
        std::function<void(const fs::path&)> cause;  // after the set is open
        rlim_t limit;                                // 0: none
        const char* failed;                          // the file named
        const char* why;                             // in the reason
    } cases[] = {
        {"the disk fills", "FULL", nullptr, 300, "FULL.KV5", "File too large"},
        {"a folder has the series table's name", "FULL",
         [](const fs::path& d) {
             fs::remove(d / "FULL.RF2");
             fs::create_directory(d / "FULL.RF2");
         },
         0, "FULL.RF2", "Is a directory"},
        {"a folder has the oxygen file's name", "FULL",
         [](const fs::path& d) {
             fs::remove(d / "FULL.OX2");
             fs::create_directory(d / "FULL.OX2");
         },
         0, "FULL.OX2", "Is a directory"},
        {"an older table in lower case, a folder of the upper-case name", "FULL",
         [](const fs::path& d) {
             fs::rename(d / "FULL.RF2", d / "FULL.rf2");
             fs::create_directory(d / "FULL.RF2");
         },
         0, "FULL.RF2", "Is a directory"},
        {"a folder has the settings file's name", "TWOCH",
         [](const fs::path& d) {
             fs::remove(d / "TWOCH.INI");
             fs::create_directory(d / "TWOCH.INI");
         },
         0, "TWOCH.INI", "Is a directory"},
    };
    const auto fixture = entries(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's files again, with an older backup of the .KV5.
        for (const auto& e : fs::directory_iterator(dir.path()))
            fs::remove_all(e.path());
        for (const auto& [name, bytes] : fixture)
            kvtest::writeFileBytes(dir / name, bytes);
        kvtest::writeFileBytes(dir / (std::string(c.set) + ".~KV5"), "an older backup");
        noSetOpen();
        ASSERT_TRUE(open(c.set));
        if (c.cause)
            c.cause(dir.path());
        const auto before = entries(dir.path());

        std::string failed;
        bool ok = false;
        {
            std::optional<FileSizeLimit> limit;
            if (c.limit)
                limit.emplace(c.limit);
            ok = WriteWholeSet(false, &failed);
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(failed, base(c.failed));
        EXPECT_NE(MeasFileError().find(c.why), std::string::npos) << MeasFileError();
        EXPECT_EQ(changes(before, entries(dir.path())), std::vector<std::string>{})
            << "no file moved, no backup, no temporary file left";

        // The cause removed: the same save writes the whole set, and the
        // earlier one takes its backup names.
        if (fs::is_directory(dir / c.failed))
            fs::remove(dir / c.failed);
        ASSERT_TRUE(WriteWholeSet(false, &failed)) << MeasFileError();
        const auto after = entries(dir.path());
        for (const char* ext : {".KV5", ".OX2", ".OP2", ".GP2", ".RF2"}) {
            const std::string name = std::string(c.set) + ext;
            if (!fixture.count(name))
                continue;
            SCOPED_TRACE(name);
            EXPECT_TRUE(after.at(name) == fixture.at(name)) << "written back byte for byte";
        }
        EXPECT_EQ(after.at(std::string(c.set) + ".~KV5"), "an older backup");
        EXPECT_TRUE(after.at(std::string(c.set) + ".~KV5~1") == fixture.at(std::string(c.set) + ".KV5"));
    }
}

// A file written over an older one whose extension differs in case: when the
// new one cannot take its name, the older one keeps its own.
TEST_F(WholeSetSave, AFileThatCannotTakeItsNameLeavesTheOlderOneItsName)
{
    make({"full"});
    ASSERT_TRUE(open("FULL"));
    fs::rename(dir / "FULL.KV5", dir / "FULL.kv5");
    fs::create_directory(dir / "FULL.KV5");
    const auto before = entries(dir.path());
    EXPECT_FALSE(WriteMeasFile(true, false));
    EXPECT_EQ(changes(before, entries(dir.path())), std::vector<std::string>{});
}
