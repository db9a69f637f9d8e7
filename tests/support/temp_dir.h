#pragma once
// A folder that lives as long as the object; removed with everything in it.
#include <filesystem>
#include <string>

namespace kvtest {

class TempDir {
public:
    explicit TempDir(const std::string& tag = "kv");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// Whole file as bytes; empty when missing.
std::string readFileBytes(const std::filesystem::path& p);
void writeFileBytes(const std::filesystem::path& p, const std::string& bytes);

// Source tree root (for fixtures and scripts), from the build.
std::filesystem::path sourceDir();
std::filesystem::path binaryDir();

} // namespace kvtest
