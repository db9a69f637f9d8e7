// The case-blind file lookup answered from a folder listing taken once: the
// same files in the same letter cases as reading the folder, files the run
// writes found at once, files gone since the listing not found, and other
// threads reading the folder as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "terminal/data/listed_folders.h"
#include "terminal/data/safe_file.h"

using namespace kvdata;

namespace fs = std::filesystem;

namespace {

class ListedFolders : public ::testing::Test {
protected:
    kvtest::TempDir dir{"listed"};
    std::string at(const std::string& name) const { return (dir / name).string(); }
};

TEST_F(ListedFolders, LookupsFindTheSameFilesAsReadingTheFolder)
{
    kvtest::writeFileBytes(dir / "SET.kv5", "k");
    kvtest::writeFileBytes(dir / "SET.Rf2", "r");
    kvtest::writeFileBytes(dir / "a.b.TXT", "t");
    fs::create_directory(dir / "DIR.KF5");
    fs::create_directory(dir / "sub");
    const struct {
        const char* asked;
        const char* found;  // "" for none
    } cases[] = {
        {"SET.kv5", "SET.kv5"},  // as spelled
        {"SET.KV5", "SET.kv5"},
        {"SET.rF2", "SET.Rf2"},
        {"a.b.txt", "a.b.TXT"},  // only the letters after the last "." may differ
        {"A.b.txt", ""},
        {"set.KV5", ""},
        {"SET.KV", ""},
        {"SET", ""},
        {"DIR.kf5", ""},  // a folder is no file
        {"NONE.KF5", ""},
    };
    const auto lookUpAll = [&] {
        for (const auto& c : cases)
            EXPECT_EQ(FindFileCaseless(at(c.asked)), *c.found ? at(c.found) : std::string()) << c.asked;
    };
    {
        SCOPED_TRACE("reading the folder");
        lookUpAll();
    }
    {
        SCOPED_TRACE("from its listing");
        const TListedFolders listed({dir.str() + "/"});
        lookUpAll();
        // The folder under another spelling is the same folder; the answer
        // keeps the spelling asked for.
        EXPECT_EQ(FindFileCaseless(dir.str() + "/sub/../SET.KV5"), dir.str() + "/sub/../SET.kv5");
        EXPECT_TRUE(ListedCaselessNames(dir.str() + "/sub/../SET.KV5").has_value());
        EXPECT_FALSE(ListedCaselessNames(at("sub/SET.KV5")).has_value());  // a folder it does not hold
    }
    EXPECT_FALSE(ListedCaselessNames(at("SET.KV5")).has_value());  // the listing ended with its scope
}

TEST_F(ListedFolders, FilesWrittenDuringTheRunAreFoundAndFilesGoneAreNot)
{
    kvtest::writeFileBytes(dir / "OLD.Txt", "o");
    kvtest::writeFileBytes(dir / "MOVED.txt", "m");
    const TListedFolders listed({dir.str()});

    // A list written while the listing is held, in other letters than asked for later.
    ASSERT_TRUE(WriteFileSafely(at("NEW.TXT"), "n", 1));
    EXPECT_EQ(FindFileCaseless(at("NEW.txt")), at("NEW.TXT"));
    // A file that went: no other case of it is offered.
    fs::remove(dir / "OLD.Txt");
    EXPECT_EQ(FindFileCaseless(at("OLD.txt")), "");
    // A file that went while another case of it was written: the new one.
    fs::remove(dir / "MOVED.txt");
    ASSERT_TRUE(WriteFileSafely(at("MOVED.TXT"), "M", 1));
    EXPECT_EQ(FindFileCaseless(at("MOVED.txt")), at("MOVED.TXT"));

    // Another thread holds no listing: it reads the folder, and sees a file
    // that reached the folder by other means.
    kvtest::writeFileBytes(dir / "PLAIN.tXt", "p");
    std::string seen;
    std::thread([&] { seen = FindFileCaseless(at("PLAIN.txt")); }).join();
    EXPECT_EQ(seen, at("PLAIN.tXt"));
}

} // namespace
