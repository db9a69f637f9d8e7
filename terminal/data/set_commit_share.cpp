// A set's commit record in a folder that other computers write too: its age
// by the folder's own clock, and the records this program's saves left.
#include "terminal/data/set_commit_share.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "platform/text.h"
#include "terminal/data/safe_file.h"

namespace kvdata {

namespace {

// The bound RecordAgeOf uses. It starts at FreshRecordSeconds and changes only through
// SetFreshRecordBound. At zero or below, every record that is present counts as Old, and the
// folder's clock is never asked.
int64_t g_freshSeconds = FreshRecordSeconds;

// One note from NoteLeftRecord: the record's path, the bytes that save wrote there, and whether
// the user was told that save failed.
struct LeftRecord {
    std::string path;
    std::string bytes;
    bool toldFailed = false;
};
// The notes live only as long as this process, so after a restart every record reads as Other. A
// path has at most one note, because NoteLeftRecord forgets the earlier note first.
std::vector<LeftRecord> g_left;

// Now by the clock that stamps the files of `folder`: the time stamp of a
// hidden work file made there and removed at once; this computer's clock
// where none can be made (a folder that cannot be written, where no save of
// another computer can be under way either).
int64_t folderNow(const std::string& folder)
{
    // This is read first so that each early return has a time to give.
    timespec local{};
    ::clock_gettime(CLOCK_REALTIME, &local);
    // mkostemp rewrites the six X's in place with a unique suffix, so it needs a writable buffer:
    // the string's data().
    std::string path = folder + "/.kv500-XXXXXX";
    // When FileStep refuses the create, no file is made and the local clock is used, just as when
    // the create fails.
    if (!FileStep("create", path))
        return local.tv_sec;
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0)
        return local.tv_sec;
    struct stat st;
    // A new file's modification stamp comes from the file system that holds the folder, which is
    // the same clock that stamped the record.
    const bool stamped = ::fstat(fd, &st) == 0;
    ::close(fd);
    // The stamp is already taken, so whether the remove happens does not change the result.
    if (FileStep("remove", path))
        ::unlink(path.c_str());
    return stamped ? int64_t(st.st_mtim.tv_sec) : int64_t(local.tv_sec);
}

// The shorter of the two is where the longer begins.
bool onePrefixOfOther(const std::string& a, const std::string& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    // For example, "ABC" against "ABCD" gives n = 3 and a match. If either string is empty, n is 0
    // and there is no match.
    return n > 0 && a.compare(0, n, b, 0, n) == 0;
}

const char* const CutShortCauses =
    "(the program was stopped, the computer lost power or the folder could not be reached, perhaps after that save "
    "was reported as failed)";

} // namespace

TRecordAge RecordAgeOf(const std::string& record)
{
    // The folder's clock first: a save that ends meanwhile has removed its
    // record by the time it is looked at.
    const int64_t now = g_freshSeconds > 0 ? folderNow(platform::folderOfFile(record)) : 0;
    // lstat judges a symbolic link by its own stamp. Any error other than ENOENT gives Fresh, so a
    // record that cannot be examined is left alone, as if it were a save under way.
    struct stat st;
    if (::lstat(record.c_str(), &st) != 0)
        return errno == ENOENT ? TRecordAge::Gone : TRecordAge::Fresh;
    // When the bound is off, folderNow was skipped (now is 0), and any record found is Old.
    if (g_freshSeconds <= 0)
        return TRecordAge::Old;
    const int64_t age = now - int64_t(st.st_mtim.tv_sec);
    // Both directions are checked. With bound 120 and now 1000: a stamp of 950 gives age 50,
    // Fresh; 1100 gives -age 100, Fresh; 850 gives age 150, Old; 1200 gives -age 200, Old.
    return age < g_freshSeconds && -age < g_freshSeconds ? TRecordAge::Fresh : TRecordAge::Old;
}

std::string SaveUnderWayText(const std::string& Base, TSaveUnderWay why, const std::string& fileSystem)
{
    const std::string name = platform::fileNameOf(Base);
    const std::string record = name + ".KVJ";
    // The Share case breaks out to the trailing return, which is the only text that uses
    // fileSystem.
    switch (why) {
    case TSaveUnderWay::ThisComputer:
        return name + ": a save of this set is under way in another program on this computer (it holds the lock of "
                      "the set's folder, and the set's commit record "
               + record + " stands). The set was left as it is; try again when that save has ended.";
    case TSaveUnderWay::Unlocked:
        return name + ": a save of this set may be under way in another program (its commit record " + record
               + " is recent, and the set's folder could not be locked to tell). The set was left as it is; try "
                 "again in a few minutes.";
    case TSaveUnderWay::Share:
        break;
    }
    return name + ": a save of this set may be under way on another computer (the set's folder is on a network "
                  "file system, "
           + fileSystem + ", and its commit record " + record
           + " is recent). The set was left as it is; try again in a few minutes.";
}

std::string ChangedElsewhereText(const std::string& Base)
{
    const std::string name = platform::fileNameOf(Base);
    return name + ": this save of the set did not complete: while it was held up, the set was changed elsewhere (its "
                  "commit record "
           + name + ".KVJ was carried out or replaced by another computer or program). This save wrote nothing more; "
                    "open the set again to see what it holds.";
}

std::string RecordUnreadText(const std::string& Base, const std::string& why)
{
    const std::string name = platform::fileNameOf(Base);
    return name + ": this save of the set did not complete: the set's folder could not be read (its commit record "
           + name + ".KVJ: " + why + "). The record stands: the set is finished when it is next opened.";
}

std::string RecordUnreadOnOpenText(const std::string& Base, const std::string& why)
{
    const std::string name = platform::fileNameOf(Base);
    return name + ": the set's commit record " + name + ".KVJ could not be read (" + why
           + "), so a save of the set that was cut short could not be finished. The set was left as it is; try again "
             "when its folder can be read.";
}

void NoteLeftRecord(const std::string& record, const std::string& bytes, bool toldFailed)
{
    // Replacing rather than adding keeps one note per path, so the latest toldFailed is the one
    // that holds.
    ForgetLeftRecord(record);
    g_left.push_back({record, bytes, toldFailed});
}

void ForgetLeftRecord(const std::string& record)
{
    // This removes every note for the path, and does nothing when there is none.
    std::erase_if(g_left, [&](const LeftRecord& r) { return r.path == record; });
}

TRecordLeftBy RecordLeftBy(const std::string& record, const std::string& bytes)
{
    // The found bytes match a note when one is a prefix of the other. With "ABCD" written, "AB"
    // (cut short) and "ABCDX" (something after it) both match, but "AXCD" does not.
    for (const LeftRecord& r : g_left)
        if (r.path == record && onePrefixOfOther(r.bytes, bytes))
            return r.toldFailed ? TRecordLeftBy::ThisProgramFailed : TRecordLeftBy::ThisProgram;
    return TRecordLeftBy::Other;
}

std::string CarriedOutText(const std::string& name, bool completed, TRecordLeftBy by)
{
    switch (by) {
    // A save reported as done that did complete has nothing to tell the user, so the text is
    // empty.
    case TRecordLeftBy::ThisProgram:
        return {};
    case TRecordLeftBy::ThisProgramFailed:
        return completed ? name
                               + ": the save of this set that was reported as failed has been completed after all: "
                                 "the set now holds what that save wrote."
                         : name + ": the save of this set that was reported as failed has now been undone: the set "
                                  "is as it was before that save.";
    case TRecordLeftBy::Other:
        break;
    }
    // Records left by others reach this point, and each gets the cut-short wording with its
    // causes.
    return completed ? name + ": a save of this set had been cut short " + CutShortCauses
                           + ". It has been completed now: the set holds what that save wrote."
                     : name + ": a save of this set had been cut short " + CutShortCauses
                           + ". It has been undone now: the set is as it was before that save.";
}

// Nothing is checked here; a negative value acts like 0 in RecordAgeOf.
void SetFreshRecordBound(int64_t seconds) { g_freshSeconds = seconds; }
int64_t FreshRecordBound() { return g_freshSeconds; }

} // namespace kvdata
