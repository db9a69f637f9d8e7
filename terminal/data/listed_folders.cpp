/*
 * Answers case-blind file lookups from folder listings held in memory, one chain per thread. Each
 * TListedFolders reads its folders once into Listings that group names by keyOf. It links its Impl
 * in front of the thread's chain, and its destructor unlinks it, so objects on one thread must end
 * in the reverse order of their creation. ListedCaselessNames and NoteListedFile find a folder's
 * Listing by device and inode. The first reads names from that Listing and the second adds a name
 * to it. TakeListedCaselessNames hands ListedCaselessNames' answer to a C callback.
 */
#include "terminal/data/listed_folders.h"

#include <cstring>
#include <dirent.h>
#include <exception>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>

#include "platform/text.h"

namespace kvdata {

namespace {

struct FolderId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FolderId&) const = default;
};

std::optional<FolderId> folderId(const std::string& folder)
{
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return FolderId{st.st_dev, st.st_ino};
}

// The folder of a path as the lookups open it (platform::folderOfFile).
std::optional<FolderId> folderIdOf(const std::string& path) { return folderId(platform::folderOfFile(path)); }

// Names that differ only in the letter case of their extension share a key:
// the name up to its last "." as it is, the rest in lower case. A lookup's
// extension holds no "." and folding case makes none, so a name matches a
// lookup exactly when their keys are equal.
std::string keyOf(std::string_view name)
{
    // The last dot splits the name: "A.B.Ini" becomes "A.B.ini", and "README" stays as it is.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return std::string(name);
    return std::string(name.substr(0, dot + 1)) + platform::lowerAscii(name.substr(dot + 1));
}

struct Listing {
    FolderId id;
    std::unordered_map<std::string, std::vector<std::string>> names;  // by keyOf, in listing order

    void add(std::string name)
    {
        // A name already in its key's group is not added again, so noting a file that the listing
        // holds already leaves the listing unchanged.
        std::vector<std::string>& same = names[keyOf(name)];
        for (const std::string& n : same)
            if (n == name)
                return;
        same.push_back(std::move(name));
    }
};

// The newest live Impl of this thread. Each Impl's outer is the one that was newest when it was
// made.
thread_local TListedFolders::Impl* t_innermost = nullptr;

} // namespace

struct TListedFolders::Impl {
    std::vector<Listing> listings;
    Impl* outer = nullptr;

    Listing* find(const FolderId& id)
    {
        // This object's listings are searched first, then the outer ones; the first folder that
        // matches wins.
        for (Impl* s = this; s; s = s->outer)
            for (Listing& l : s->listings)
                if (l.id == id)
                    return &l;
        return nullptr;
    }
};

TListedFolders::TListedFolders(const std::vector<std::string>& Folders) : impl_(std::make_unique<Impl>())
{
    for (const std::string& given : Folders) {
        // An empty entry stands for the current folder.
        const std::string folder = given.empty() ? "." : given;
        const std::optional<FolderId> id = folderId(folder);
        // A folder that is missing, is not a directory, or is already listed here or further out
        // is skipped, so it is read only once.
        if (!id || impl_->find(*id))
            continue;
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            continue;
        Listing l;
        l.id = *id;
        while (const dirent* e = ::readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                l.add(e->d_name);
        ::closedir(dir);
        impl_->listings.push_back(std::move(l));
    }
    impl_->outer = t_innermost;
    t_innermost = impl_.get();
}

TListedFolders::~TListedFolders() { t_innermost = impl_->outer; }

std::optional<std::vector<std::string>> ListedCaselessNames(const std::string& Path)
{
    if (!t_innermost)
        return std::nullopt;
    const std::optional<FolderId> id = folderIdOf(Path);
    const Listing* l = id ? t_innermost->find(*id) : nullptr;
    if (!l)
        return std::nullopt;
    const std::string name = platform::fileNameOf(Path);
    // The folder part is kept as the caller spelled it: "/d/X.ini" with the entry "X.INI" gives
    // "/d/X.INI".
    const std::string prefix = Path.substr(0, Path.size() - name.size());
    std::vector<std::string> out;
    const auto it = l->names.find(keyOf(name));
    // A listed folder without that key gives an empty vector, not nullopt: the file is known to be
    // absent.
    if (it != l->names.end())
        for (const std::string& n : it->second)
            out.push_back(prefix + n);
    return out;
}

int32_t TakeListedCaselessNames(const char* Path, void (*Take)(void* Context, const char* Path), void* Context)
{
    std::optional<std::vector<std::string>> names;
    try {
        // A null Path is looked up as "".
        names = ListedCaselessNames(Path ? Path : "");
    } catch (const std::exception&) {
        return 0;  // the library reads the folder itself
    }
    if (!names)
        return 0;
    if (Take)
        for (const std::string& n : *names)
            Take(Context, n.c_str());
    return 1;
}

void NoteListedFile(const std::string& Path)
{
    if (!t_innermost)
        return;
    const std::optional<FolderId> id = folderIdOf(Path);
    // A file is noted only when its folder is listed; otherwise nothing changes.
    if (Listing* l = id ? t_innermost->find(*id) : nullptr)
        l->add(platform::fileNameOf(Path));
}

} // namespace kvdata
