#pragma once
// Files the extension library writes: always created new, never replacing an
// existing file (a symbolic link of that name included), written whole and
// flushed to disk with the folder entry that names them. The bytes go to a
// hidden file beside the target, which takes the target's name only once it
// is complete, so the name is never given to a cut file; a file that could
// not be written completely is removed again before the caller reports the
// failure, and where even that fails (a share gone) the caller is told which
// file is left.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vyt::newfile {

enum class Result {
    Written,       // every byte is on disk
    CannotCreate,  // the name exists (or came to exist while writing) or no file could be created there
    WriteFailed,   // a short or failed write or flush (the folder's too); the partial file was removed
    Stopped,       // `keepGoing` said no, or the producer stopped; the partial file was removed
};

// With `keepGoing`, the bytes go out in pieces of 1 MiB; it is asked with the
// count written so far before each piece and once more when all are written,
// before the flush. With `error`, a CannotCreate or WriteFailed leaves there
// the error number of the step that failed (EEXIST for a name that exists).
// With `left`, a failure whose partial file could not be removed leaves there
// the path of that file (empty when nothing was left).
Result write(const std::filesystem::path& path, std::string_view bytes,
             const std::function<bool(std::size_t written)>& keepGoing = {}, int* error = nullptr,
             std::filesystem::path* left = nullptr);

// Hands where each next piece goes; false once a piece could not be written.
using PieceSink = std::function<bool(std::string_view piece)>;

// The same for bytes made piece by piece, so that they are never whole in
// memory: `produce` hands every piece in order to the sink it is given and
// returns true when it handed all of them. It returning false (the sink
// refused a piece, or the producer stopped) gives WriteFailed or Stopped, and
// an exception from it passes on; either way the partial file is removed.
Result write(const std::filesystem::path& path, const std::function<bool(const PieceSink& sink)>& produce,
             int* error = nullptr, std::filesystem::path* left = nullptr);

// Why a file could not be created: the never-replaced text for a name that
// exists (EEXIST), else "Cannot create " + path + ": " + the system's text of
// `error` (a read-only folder, one without write rights, a full disk).
std::string cannotCreateText(const std::filesystem::path& path, int error, const std::string& exists);

// A failed write's text with the reason when one is known: `text` + " (" +
// the system's text of `error` + ")" (a full disk, a file-size limit).
std::string writeFailedText(const std::string& text, int error);

// What became of the partial file of a failed write: `removed`, the text that
// says it was removed, when nothing was left; else `failed` + "; incomplete
// output could not be removed: " + the file left.
std::string incompleteText(const std::string& removed, const std::string& failed,
                           const std::filesystem::path& left);

} // namespace vyt::newfile
