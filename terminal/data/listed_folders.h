#pragma once
// Folder listings that a long run takes once, for the case-blind file lookups
// of its thread: the folder export reads every set of a folder and asks for
// files that are mostly missing (the native side file, the settings file, the
// list it is about to write), and reading the whole folder at each of those
// lookups makes the run grow with the square of the folder.
//
//     TListedFolders listed({FromPath, ToPath});  // each folder read once here
//     ... FindFileCaseless(FromPath + name + ".INI") ...  // answered from the listing
//
// While a TListedFolders lives, FindFileCaseless on its thread still looks for
// the name as spelled on disk first, and takes the other letter cases of the
// extension from the listing (each checked on disk, as the folder's own
// reading would). A file that this thread gives its name through SafeFile
// joins the listing at once, so the run sees the files it writes; a file that
// another program adds meanwhile is found only when it is spelled as asked.
// A folder is known by its device and inode, whatever the spelling of its path.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvdata {

class TListedFolders {
public:
    // Reads each folder that exists and can be read; the others are looked
    // up on disk as without a listing.
    explicit TListedFolders(const std::vector<std::string>& Folders);
    ~TListedFolders();
    TListedFolders(const TListedFolders&) = delete;
    TListedFolders& operator=(const TListedFolders&) = delete;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The entries of the listed folder of Path whose names are Path's name with
// the letters of its extension (after the last ".") in any case; a name
// without "." only as it is. In the order the folder listed them, the files
// noted since at the end, each as Path's folder part plus the entry's name.
// They may have gone since. nullopt when no TListedFolders of this thread
// lists that folder.
std::optional<std::vector<std::string>> ListedCaselessNames(const std::string& Path);

// ListedCaselessNames as the host services hand it to the extension library
// (`listedNames`): each entry goes to Take, and the answer is 1; 0, handing
// over nothing, when no listing of the folder is held or it cannot be read out.
int32_t TakeListedCaselessNames(const char* Path, void (*Take)(void* Context, const char* Path), void* Context);

// A file that this thread has just given its name: it joins the listing of
// its folder, when one is held.
void NoteListedFile(const std::string& Path);

} // namespace kvdata
