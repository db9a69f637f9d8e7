// Fuzz target of the commit record of a set's save (<set>.KVJ), which travels
// with the set and is read as outside input. Input: a byte that chooses where
// the record read back is cut, the set's own name (a piece), then the bytes
// of a record.
// Properties: a record read names only files of its folder (no "/", never
// "." or ".."); what it reads is written again as a record that reads the
// same; that record cut anywhere before its end mark, or cut and filled with
// zeros to its length, reads as cut short (never as one to carry out); a
// name the checks give to the set as its own file or backup begins with its
// own name (in any letter case, where that is asked) and a dot; and a record
// of the first form read names at least one change, each of files of its
// folder only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/text.h"
#include "terminal/data/commit_record.h"

using namespace kvdata;

namespace {

bool plain(const std::string& name) { return name.find('/') == std::string::npos && name != "." && name != ".."; }

// The checks of a name as the set's own, exactly or in any letter case.
void checkOwn(const std::string& own, const std::string& name)
{
    kvfuzz::check(plain(name), "a record names only files of its folder");
    for (const bool anyCase : {false, true}) {
        if (!IsSetFileName(own, name, anyCase) && !IsSetBackupName(own, name, anyCase))
            continue;
        const std::string_view start = std::string_view(name).substr(0, own.size());
        kvfuzz::check(name.size() > own.size() && name[own.size()] == '.'
                          && (anyCase ? platform::equalIgnoringCase(start, own) : start == own),
                      "a set's own file begins with its name and a dot");
    }
}

bool same(const std::vector<TCommitChange>& a, const std::vector<TCommitChange>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].DropBackup != b[i].DropBackup || a[i].Temp != b[i].Temp || a[i].Target != b[i].Target
            || a[i].Existing != b[i].Existing || a[i].Backup != b[i].Backup || !(a[i].New == b[i].New)
            || !(a[i].Old == b[i].Old))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::Input in(data, size);
    const uint8_t cutAt = in.byte();
    const std::string own = in.piece();
    const std::string bytes = in.rest();

    std::vector<TCommitChange> changes;
    const TRecordKind kind = DecodeCommitRecord(bytes, changes);
    for (const TCommitChange& c : changes)
        for (const std::string* name : {&c.Temp, &c.Target, &c.Existing, &c.Backup})
            checkOwn(own, *name);
    std::vector<TCommitChange> first;
    if (DecodeFirstFormRecord(bytes, first) != TRecordKind::Foreign) {
        kvfuzz::check(!first.empty(), "a record of the first form names a change");
        for (const TCommitChange& c : first)
            for (const std::string* name : {&c.Temp, &c.Target, &c.Existing, &c.Backup})
                checkOwn(own, *name);
    }
    if (kind != TRecordKind::Forward && kind != TRecordKind::Back)
        return 0;

    const std::string again = EncodeCommitRecord(changes);
    std::vector<TCommitChange> read;
    kvfuzz::check(DecodeCommitRecord(again, read) == TRecordKind::Forward && same(read, changes),
                  "a record written again reads the same");
    // Cut before its end mark ("end" and its NUL are the last four bytes).
    const std::size_t cut = (again.size() - 3) * cutAt / 256;
    std::vector<TCommitChange> partial;
    kvfuzz::check(DecodeCommitRecord(again.substr(0, cut), partial) == TRecordKind::Cut,
                  "a record cut short reads as cut");
    kvfuzz::check(DecodeCommitRecord(again.substr(0, cut) + std::string(again.size() - cut, '\0'), partial)
                      == TRecordKind::Cut,
                  "a record cut short and zero-filled reads as cut");
    return 0;
}
