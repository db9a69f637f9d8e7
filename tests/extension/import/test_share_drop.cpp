// The library's new files on a share that drops in the middle of a write
// (every call fails from then on): no cut file ever has the output's name, the
// failure says which file is left when even its removal fails, and once the
// share is back the same name can be written; and on file systems without a
// rename that never replaces or without hard links, no file is written over.
#include "extension/import/data_view.h"
#include "extension/import/merge_scan.h"
#include "extension/import/native.h"
#include "extension/import/new_file.h"
#include "platform/prompt.h"
#include "support/error_of.h"
#include "support/full_disk.h"
#include "support/stick.h"
#include "support/temp_dir.h"
#include "table_rows.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace newfile = vyt::newfile;

// Every call that writes, flushes, names or removes a file fails, as on an
// SFTP share whose connection is gone; with `opens`, opening fails too.
std::vector<kvtest::RefusedCall> shareGone(bool opens)
{
    std::vector<kvtest::RefusedCall> calls;
    for (long nr : {long(__NR_write), long(__NR_pwrite64), long(__NR_writev), long(__NR_fsync),
                    long(__NR_fdatasync), long(__NR_unlinkat), long(__NR_renameat), long(__NR_renameat2),
                    long(__NR_linkat)})
        calls.push_back({nr, ENOTCONN});
#ifdef __NR_unlink
    for (long nr : {long(__NR_unlink), long(__NR_rename), long(__NR_link)})
        calls.push_back({nr, ENOTCONN});
#endif
    if (opens)
        calls.push_back({__NR_openat, ENOTCONN});
    return calls;
}

// The file a failure text names as left: what follows `lead`, up to " (" when
// a reason follows.
fs::path leftIn(const std::string& text, const std::string& lead)
{
    const std::size_t at = text.find(lead);
    if (at == std::string::npos)
        return {};
    std::string rest = text.substr(at + lead.size());
    const std::size_t reason = rest.find(" (");
    return fs::path(rest.substr(0, reason));
}

// Whatever the share had taken when it dropped, the cut bytes never carry the
// output's name: they are in a hidden file beside it that the write names,
// the output's name stays free, and a write once the share is back succeeds.
TEST(ShareDrop, ACutFileNeverHasTheOutputsName)
{
    const std::string big(2 * 1048576 + 7, 'b');
    const std::string piece(100000, 'p');
    const struct {
        const char* form;
        std::function<newfile::Result(const fs::path&, int*, fs::path*)> write;
    } forms[] = {
        {"bytes in pieces",
         [&](const fs::path& out, int* error, fs::path* left) {
             return newfile::write(
                 out, big,
                 [](std::size_t written) {
                     // The share goes after the first piece went out.
                     return written == 0 || kvtest::RefuseCallsFromNow(shareGone(true));
                 },
                 error, left);
         }},
        {"pieces from a producer",
         [&](const fs::path& out, int* error, fs::path* left) {
             return newfile::write(
                 out,
                 [&](const newfile::PieceSink& sink) {
                     for (int i = 0; i < 3; ++i) {
                         if (i == 1 && !kvtest::RefuseCallsFromNow(shareGone(true)))
                             return false;
                         if (!sink(piece))
                             return false;
                     }
                     return true;
                 },
                 error, left);
         }},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.form);
        kvtest::TempDir dir;
        const fs::path out = dir / "cast_merged.txt";
        newfile::Result result = newfile::Result::Written;
        int error = 0;
        fs::path left;
        bool ran = false;
        // On a thread of its own: the share stays gone for that thread only.
        std::thread t([&] {
            result = f.write(out, &error, &left);
            ran = true;
        });
        t.join();
        ASSERT_TRUE(ran);
        EXPECT_EQ(result, newfile::Result::WriteFailed);
        EXPECT_EQ(error, ENOTCONN);
        EXPECT_FALSE(fs::exists(fs::symlink_status(out)));
        // The cut file is the one named, hidden beside the output.
        const auto entries = kvtest::folderEntries(dir.path());
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(dir / entries.begin()->first, left);
        EXPECT_EQ(entries.begin()->first[0], '.');
        EXPECT_GT(entries.begin()->second.size(), 0u);

        // The share is back: the name is free.
        EXPECT_EQ(newfile::write(out, "whole"), newfile::Result::Written);
        EXPECT_TRUE(kvtest::readFileBytes(out) == "whole");
    }
}

// A name taken by another writer while the library's file was being written
// is never written over, whichever way the file system lets a name be given:
// a rename that never replaces, a hard link (a share without that rename), or
// neither (a stick or a share in user space without links); a name that is
// free is written in every case.
TEST(ShareDrop, ANameTakenMeanwhileIsNeverWrittenOver)
{
    std::vector<std::pair<long, int>> noLinks = {{__NR_renameat2, EINVAL}, {__NR_linkat, EPERM}};
#ifdef __NR_link
    noLinks.emplace_back(__NR_link, EPERM);
#endif
    const struct {
        const char* fileSystem;
        std::vector<std::pair<long, int>> refused;
    } systems[] = {
        {"local disk", {}},
        {"no rename without replacing", {{__NR_renameat2, EINVAL}}},
        {"neither that rename nor hard links", noLinks},
    };
    for (const auto& fsys : systems) {
        SCOPED_TRACE(fsys.fileSystem);
        kvtest::TempDir dir;
        const fs::path out = dir / "cast_VYT.txt";
        newfile::Result taken = newfile::Result::Written, free = newfile::Result::CannotCreate;
        int error = 0;
        ASSERT_TRUE(kvtest::WithCallsRefused(fsys.refused, [&] {
            taken = newfile::write(
                out,
                [&](const newfile::PieceSink& sink) {
                    kvtest::writeFileBytes(out, "the other writer's");
                    return sink("ours");
                },
                &error);
            free = newfile::write(dir / "free.txt", "ours");
        }));
        EXPECT_EQ(taken, newfile::Result::CannotCreate);
        EXPECT_EQ(error, EEXIST);
        EXPECT_EQ(free, newfile::Result::Written);
        EXPECT_EQ(kvtest::folderEntries(dir.path()),
                  (std::map<std::string, std::string>{{"cast_VYT.txt", "the other writer's"}, {"free.txt", "ours"}}));
    }
}

// The merged file, the field export and a native dataset on a share that is
// gone once their file was created: the message says which file is left,
// never that it was removed, and no file has the output's name.
TEST(ShareDrop, TheFailureSaysWhichFileIsLeft)
{
    auto& prompt = dynamic_cast<platform::ScriptedPrompt&>(platform::prompt());
    const std::string gone = std::strerror(ENOTCONN);
    const struct {
        const char* writer;
        const char* output;
        std::string lead;  // the text before the file left
        std::function<void(const fs::path&)> write;
    } writers[] = {
        {"merged file", "master_merged.txt", "Write failed; incomplete output could not be removed: ",
         [](const fs::path& out) { vytmerge::writeMerged(out, std::string(5000, 'm')); }},
        {"field export", "cast_VYT.txt", "Export failed; incomplete output could not be removed: ",
         [&](const fs::path& out) {
             vyt::Data d = tabletest::make({"DATE", "TIME", "T"}, {{"2024-05-01", "12:00:00", "10.5"}});
             d.source = "/data/cast.txt";
             const vyt::View v = vyt::makeView(d, "/data/cast.txt", false);
             prompt.clear();
             prompt.push(out.string());
             prompt.push("ok");
             vyt::exportAllFields(v);
         }},
        {"native dataset", "cast.KV5", "Cannot write complete native dataset; these files could not be removed: ",
         [](const fs::path& out) { vytnative::writeDataset(out, {"kv5", "rf2", "", "", "kf5"}); }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.writer);
        kvtest::TempDir dir;
        const fs::path out = dir / w.output;
        std::string text;
        // The failure is looked at once the share is back: on the thread
        // whose writes fail, the undefined-behaviour checker cannot probe the
        // exception's type (it writes to a pipe to do so) and ends the run.
        std::exception_ptr failure;
        ASSERT_TRUE(kvtest::WithCallsFailing(shareGone(false), [&] {
            try {
                w.write(out);
            } catch (...) {
                failure = std::current_exception();
            }
        }));
        text = kvtest::errorOf([&] {
            if (failure)
                std::rethrow_exception(failure);
        });
        EXPECT_EQ(text.rfind(w.lead, 0), 0u) << text;
        EXPECT_EQ(text.find("was removed"), std::string::npos) << text;
        const fs::path left = leftIn(text, w.lead);
        EXPECT_EQ(left.parent_path(), dir.path()) << text;
        EXPECT_TRUE(fs::exists(left)) << text;
        EXPECT_FALSE(fs::exists(fs::symlink_status(out)));
        if (std::string(w.writer) != "native dataset")
            EXPECT_EQ(text.substr(text.size() - gone.size() - 3), " (" + gone + ")") << text;

        // The share is back: the same name is written.
        fs::remove(left);
        EXPECT_EQ(kvtest::errorOf([&] { w.write(out); }), "");
        EXPECT_TRUE(fs::exists(out));
    }
    prompt.clear();
    prompt.messages.clear();
}

} // namespace
