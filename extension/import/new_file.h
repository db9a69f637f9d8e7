#pragma once
// Files the extension library writes: always created new, never replacing an
// existing file (a symbolic link of that name included), written whole and
// flushed to disk. A file that could not be written completely is removed
// again before the caller reports the failure.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

namespace vyt::newfile {

enum class Result {
    Written,       // every byte is on disk
    CannotCreate,  // the name exists or the file could not be created; nothing was touched
    WriteFailed,   // a short or failed write or flush; the partial file was removed
    Stopped,       // `keepGoing` said no; the partial file was removed
};

// With `keepGoing`, the bytes go out in pieces of 1 MiB; it is asked with the
// count written so far before each piece and once more when all are written,
// before the flush.
Result write(const std::filesystem::path& path, std::string_view bytes,
             const std::function<bool(std::size_t written)>& keepGoing = {});

} // namespace vyt::newfile
