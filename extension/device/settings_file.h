#pragma once
// Writing a file on an instrument's disk (or a backup of one on the PC) so
// that it can be proved: nobody else has it open for writing meanwhile, every
// byte is on the disk before the call returns, and the pages the write left
// in the system's cache are dropped, so that a read-back reads the disk and
// not the memory it was written from.
#include <filesystem>
#include <string_view>

namespace vytsettings {

enum class Disposition {
    CreateNew,         // the file must not exist yet
    TruncateExisting,  // the file must exist; its old bytes go
};

enum class WriteResult {
    Written,
    NotOpened,   // could not be created or opened (or is held by another writer)
    NotWritten,  // not every byte written, or the flush failed
};

// Writes the bytes, flushes them to the disk, drops their cached pages.
// Symbolic links are not followed.
WriteResult writeThrough(const std::filesystem::path& path, std::string_view bytes, Disposition disposition);

// writeThrough, failing with "Cannot write " + path when the file cannot be
// created or opened and "Writing or flushing failed: " + path when not every
// byte reached the disk.
void settingsWrite(const std::filesystem::path& path, std::string_view bytes, Disposition disposition);

// Drops the file's clean pages from the system's cache, so that the next read
// comes from the disk. Does nothing when the file cannot be opened.
void dropCachedPages(const std::filesystem::path& path);

} // namespace vytsettings
