#pragma once
// Files the extension library writes: always created new, never replacing an
// existing file (a symbolic link of that name included), written whole and
// flushed to disk. A file that could not be written completely is removed
// again before the caller reports the failure.
#include <filesystem>
#include <string_view>

namespace vyt::newfile {

enum class Result {
    Written,       // every byte is on disk
    CannotCreate,  // the name exists or the file could not be created; nothing was touched
    WriteFailed,   // a short or failed write or flush; the partial file was removed
};

Result write(const std::filesystem::path& path, std::string_view bytes);

} // namespace vyt::newfile
