#pragma once
// A full disk played without root, and what a folder holds before and after:
// the tests of every write that must fail whole or not at all.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kvtest {

// While it lives, a write that makes a file larger than `bytes` fails (as on
// a full disk) instead of raising SIGXFSZ; lift() ends it early.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ok_ = ::getrlimit(RLIMIT_FSIZE, &old_) == 0;
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old_;
        small.rlim_cur = bytes;
        ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
        EXPECT_TRUE(ok_) << "the file size limit could not be set";
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return ok_; }
    void lift()
    {
        if (lifted_)
            return;
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, handler_);
        lifted_ = true;
    }

private:
    rlimit old_{};
    void (*handler_)(int) = SIG_DFL;
    bool ok_ = false;
    bool lifted_ = false;
};

// Every entry of a folder: a file with its bytes, a folder as "<folder>".
inline std::map<std::string, std::string> folderEntries(const std::filesystem::path& dir)
{
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out[e.path().filename().string()] = e.is_directory() ? std::string("<folder>") : readFileBytes(e.path());
    return out;
}

// What differs between two such lists: "added X", "removed X", "changed X".
inline std::vector<std::string> folderChanges(const std::map<std::string, std::string>& before,
                                              const std::map<std::string, std::string>& after)
{
    std::vector<std::string> out;
    for (const auto& [name, bytes] : before) {
        const auto it = after.find(name);
        if (it == after.end())
            out.push_back("removed " + name);
        else if (it->second != bytes)
            out.push_back("changed " + name);
    }
    for (const auto& [name, bytes] : after)
        if (!before.count(name))
            out.push_back("added " + name);
    return out;
}

} // namespace kvtest
