// The commit record of a set's save as bytes, the names it may name, and the
// content of a file it names.
#include "terminal/data/commit_record.h"

#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text.h"

namespace kvdata {

namespace {

// NUL-terminated fields (names cannot hold NUL): the form, then seven per
// change, then the end mark; the back mark is added when the earlier files
// are to take their names again. The first form named no contents.
const std::string RecordForm = "KV500 set commit 2";
// The first form: four names per change after the flag, no contents.
const std::string FirstRecordForm = "KV500 set commit 1";
constexpr std::size_t FirstFieldsPerChange = 5;
const std::string RecordEnd = "end";
const std::string RecordBack = "back";
constexpr std::size_t FieldsPerChange = 7;

// ---- the hash -----------------------------------------------------------------

constexpr uint64_t MixA = 0x9E3779B97F4A7C15ull;
constexpr uint64_t MixB = 0xFF51AFD7ED558CCDull;
constexpr uint64_t MixC = 0xC4CEB9FE1A85EC53ull;

// Thirty-two bytes at a time in four lanes of eight, each word stirred into
// its lane by a multiply (the lanes do not wait on each other); the lanes,
// the rest and the length are joined with a final avalanche at the end.
class ContentHasher {
public:
    void add(const unsigned char* p, std::size_t n)
    {
        size_ += n;
        while (n && fill_) {
            carry_[fill_++] = *p++;
            --n;
            if (fill_ == Block) {
                block(carry_);
                fill_ = 0;
            }
        }
        for (; n >= Block; p += Block, n -= Block)
            block(p);
        while (n--)
            carry_[fill_++] = *p++;
    }
    uint64_t done()
    {
        unsigned char last[Block] = {};
        std::memcpy(last, carry_, fill_);
        block(last);
        uint64_t h = size_ ^ (uint64_t(fill_) << 56);
        for (uint64_t lane : lanes_)
            h = avalanche(h ^ avalanche(lane)) * MixA;
        return avalanche(h);
    }
    uint64_t size() const { return size_; }

private:
    static constexpr std::size_t Block = 32;
    static uint64_t load(const unsigned char* p)
    {
        uint64_t w = 0;
        for (int i = 7; i >= 0; --i)
            w = (w << 8) | p[i];
        return w;
    }
    static uint64_t avalanche(uint64_t h)
    {
        h ^= h >> 33;
        h *= MixB;
        h ^= h >> 33;
        h *= MixC;
        h ^= h >> 33;
        return h;
    }
    void block(const unsigned char* p)
    {
        for (int k = 0; k < 4; ++k) {
            uint64_t& h = lanes_[k];
            h = (h ^ load(p + 8 * k)) * MixB;
            h ^= h >> 29;
        }
    }
    uint64_t lanes_[4] = {MixA, MixA ^ MixB, MixA ^ MixC, MixA + 1};
    uint64_t size_ = 0;
    unsigned char carry_[Block] = {};
    std::size_t fill_ = 0;
};

// ---- contents as text -----------------------------------------------------------

// "<size>:<hash in 16 hex digits>", or "" for no file.
std::string contentText(const TFileContent& c)
{
    if (!c.Present)
        return {};
    char hex[17];
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i)
        hex[i] = digits[(c.Hash >> (60 - 4 * i)) & 0xF];
    hex[16] = '\0';
    return std::to_string(c.Size) + ":" + hex;
}

bool readContentText(const std::string& s, TFileContent& c)
{
    c = {};
    if (s.empty())
        return true;
    const std::size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0 || s.size() - colon - 1 != 16)
        return false;
    const char* end = s.data() + colon;
    if (std::from_chars(s.data(), end, c.Size).ptr != end)
        return false;
    for (std::size_t i = colon + 1; i < s.size(); ++i) {
        const char d = s[i];
        const int v = d >= '0' && d <= '9' ? d - '0' : d >= 'a' && d <= 'f' ? d - 'a' + 10 : -1;
        if (v < 0)
            return false;
        c.Hash = (c.Hash << 4) | uint64_t(v);
    }
    c.Present = true;
    return true;
}

// ---- names ------------------------------------------------------------------------

const char* const SetExts[] = {"KV5", "OX2", "OP2", "GP2", "RF2", "INI"};

bool isSetExt(std::string_view ext)
{
    for (const char* e : SetExts)
        if (platform::equalIgnoringCase(ext, e))
            return true;
    return false;
}

bool allDigits(std::string_view s, std::size_t maxLen)
{
    if (s.empty() || s.size() > maxLen)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "<digits>-<digits>" after `prefix`.
bool numberedHidden(std::string_view name, std::string_view prefix)
{
    if (name.substr(0, prefix.size()) != prefix)
        return false;
    const std::string_view rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    return dash != std::string_view::npos && allDigits(rest.substr(0, dash), 10) && allDigits(rest.substr(dash + 1), 10);
}

// The part of `name` after own + ".", when it starts so (own in any letter
// case with anyCase).
bool extensionOf(const std::string& own, const std::string& name, std::string_view& ext, bool anyCase)
{
    if (own.empty() || name.size() <= own.size() + 1 || name[own.size()] != '.')
        return false;
    const std::string_view start = std::string_view(name).substr(0, own.size());
    if (anyCase ? !platform::equalIgnoringCase(start, own) : start != own)
        return false;
    ext = std::string_view(name).substr(own.size() + 1);
    return true;
}

// A name the record may hold at all: a file of the folder.
bool plainName(const std::string& name)
{
    return name.find('/') == std::string::npos && name != "." && name != "..";
}

// The flag and the four names of the change whose fields begin at i (the
// caller has made sure they are there); false where a name is no file of
// the folder.
bool readChangeNames(const std::vector<std::string>& fields, std::size_t i, TCommitChange& c)
{
    c.DropBackup = fields[i] == "D";
    c.Temp = fields[i + 1];
    c.Target = fields[i + 2];
    c.Existing = fields[i + 3];
    c.Backup = fields[i + 4];
    for (const std::string* f : {&c.Temp, &c.Target, &c.Existing, &c.Backup})
        if (!plainName(*f))
            return false;
    return true;
}

} // namespace

// ---- contents ----------------------------------------------------------------------

TFileContent FileContentOfFd(int fd)
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    ContentHasher h;
    std::string buf(std::size_t(1) << 18, '\0');
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buf.data(), buf.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {};
        if (n == 0)
            break;
        h.add(reinterpret_cast<const unsigned char*>(buf.data()), std::size_t(n));
        at += n;
    }
    TFileContent c;
    c.Present = true;
    c.Size = h.size();
    c.Hash = h.done();
    return c;
}

TFileContent FileContentOf(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    const TFileContent c = FileContentOfFd(fd);
    ::close(fd);
    return c;
}

// ---- places ------------------------------------------------------------------------

namespace {

bool isFileAt(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool sameFileAt(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
           && sa.st_ino == sb.st_ino;
}

} // namespace

bool FolderIgnoresCase(const std::string& path)
{
    const std::string name = platform::fileNameOf(path);
    std::string other = name;
    for (char& ch : other)
        ch = ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch;
    struct stat st;
    const std::string folder = platform::folderOfFile(path);
    if (other == name || ::lstat(path.c_str(), &st) != 0 || ::lstat((folder + "/" + other).c_str(), &st) != 0)
        return false;
    // The other name is found, yet the folder holds no entry of that name.
    // (A file system in user space may give each name its own inode
    // number, so the numbers cannot tell.)
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    bool listed = false;
    while (const dirent* e = ::readdir(dir))
        listed = listed || other == e->d_name;
    ::closedir(dir);
    return !listed;
}

TChangePlace FirstFormPlaceOf(const std::string& folder, const TCommitChange& ch, bool forwardKind)
{
    using P = TChangePlace;
    const auto at = [&](const std::string& n) { return folder + "/" + n; };
    const auto file = [&](const std::string& n) { return !n.empty() && isFileAt(at(n)); };
    const auto none = [&](const std::string& n) {
        struct stat st;
        return n.empty() || (::lstat(at(n).c_str(), &st) != 0 && errno == ENOENT);
    };
    if (ch.Temp.empty()) {
        if (none(ch.Existing) && file(ch.Backup))
            return P::Done;
        return file(ch.Existing) && none(ch.Backup) ? P::NotStarted : P::Neither;
    }
    if (file(ch.Temp)) {
        // The earlier file under its own name (that version linked it to its
        // backup name first), or, where a completion without links was cut,
        // moved to its backup name alone.
        if (ch.Existing.empty())
            return none(ch.Target) ? P::NotStarted : P::Neither;
        if (ch.Existing == ch.Target)
            return (file(ch.Target) && (none(ch.Backup) || sameFileAt(at(ch.Backup), at(ch.Target))))
                           || (none(ch.Target) && file(ch.Backup))
                       ? P::NotStarted
                       : P::Neither;
        return none(ch.Target) && ((file(ch.Existing) && none(ch.Backup)) || (none(ch.Existing) && file(ch.Backup)))
                   ? P::NotStarted
                   : P::Neither;
    }
    if (ch.Existing.empty())
        return file(ch.Target) ? P::Done : none(ch.Target) ? P::Undone : P::Neither;
    const bool oldAtBackup = file(ch.Backup) && !sameFileAt(at(ch.Backup), at(ch.Target));
    // A hidden backup went once the commit was done.
    const bool backupDropped = ch.DropBackup && forwardKind && none(ch.Backup);
    if (ch.Existing == ch.Target) {
        if (!file(ch.Target))
            return P::Neither;
        return oldAtBackup || backupDropped ? P::Done : none(ch.Backup) ? P::Undone : P::Neither;
    }
    if (file(ch.Target) && none(ch.Existing) && (oldAtBackup || backupDropped))
        return P::Done;
    return file(ch.Existing) && none(ch.Target) && none(ch.Backup) ? P::Undone : P::Neither;
}

// ---- the record --------------------------------------------------------------------

std::string EncodeCommitRecord(const std::vector<TCommitChange>& changes)
{
    std::string s = RecordForm + '\0';
    for (const TCommitChange& c : changes) {
        s += c.DropBackup ? "D" : "K";
        s += '\0';
        for (const std::string& f :
             {c.Temp, c.Target, c.Existing, c.Backup, contentText(c.New), contentText(c.Old)}) {
            s += f;
            s += '\0';
        }
    }
    return s + RecordEnd + '\0';
}

std::string CommitBackMark() { return RecordBack + '\0'; }

TRecordKind DecodeCommitRecord(const std::string& bytes, std::vector<TCommitChange>& out)
{
    out.clear();
    // A record cut short on a file system that fills the rest with zeros
    // reads as one cut where the zeros begin: they are no part of it.
    std::size_t used = bytes.size();
    while (used > 0 && bytes[used - 1] == '\0')
        --used;
    if (used == 0)
        return TRecordKind::Cut;
    const std::string text = bytes.substr(0, used) + '\0';
    std::vector<std::string> fields;
    for (std::size_t at = 0, nul; (nul = text.find('\0', at)) != std::string::npos; at = nul + 1)
        fields.push_back(text.substr(at, nul - at));
    if (fields[0] != RecordForm)
        return fields.size() == 1 && RecordForm.compare(0, fields[0].size(), fields[0]) == 0 ? TRecordKind::Cut
                                                                                             : TRecordKind::Foreign;
    std::size_t i = 1;
    while (i < fields.size() && (fields[i] == "K" || fields[i] == "D")) {
        if (i + FieldsPerChange > fields.size())
            return TRecordKind::Cut;  // cut inside a change
        // A change that does not read whole is one cut inside when it is
        // the last thing in the record.
        const TRecordKind bad = i + FieldsPerChange == fields.size() ? TRecordKind::Cut : TRecordKind::Foreign;
        TCommitChange c;
        if (!readChangeNames(fields, i, c))
            return bad;
        if (!readContentText(fields[i + 5], c.New) || !readContentText(fields[i + 6], c.Old))
            return bad;
        // A new file names what it holds; an earlier one what it held.
        if ((c.Temp.empty() ? c.Existing.empty() || !c.Target.empty() : c.Target.empty() || !c.New.Present)
            || c.Existing.empty() != c.Backup.empty() || c.Existing.empty() == c.Old.Present)
            return bad;
        out.push_back(std::move(c));
        i += FieldsPerChange;
    }
    if (i == fields.size())
        return TRecordKind::Cut;  // cut before its end mark: nothing had moved yet
    if (fields[i] != RecordEnd) {
        // A change cut inside its flag or a field is a record cut short too.
        return i + 1 == fields.size() && (RecordEnd.compare(0, fields[i].size(), fields[i]) == 0) ? TRecordKind::Cut
                                                                                                  : TRecordKind::Foreign;
    }
    if (i + 1 == fields.size())
        return TRecordKind::Forward;
    // The back mark, whole or cut inside (after the zeros of a mark that
    // was cut before).
    for (std::size_t k = i + 1; k + 1 < fields.size(); ++k)
        if (!fields[k].empty())
            return TRecordKind::Foreign;
    const std::string& mark = fields.back();
    return !mark.empty() && RecordBack.compare(0, mark.size(), mark) == 0 ? TRecordKind::Back : TRecordKind::Foreign;
}

TRecordKind DecodeFirstFormRecord(const std::string& bytes, std::vector<TCommitChange>& out)
{
    out.clear();
    std::vector<std::string> fields;
    for (std::size_t at = 0, nul; (nul = bytes.find('\0', at)) != std::string::npos; at = nul + 1)
        fields.push_back(bytes.substr(at, nul - at));
    if (fields.empty() || fields[0] != FirstRecordForm || bytes.back() != '\0')
        return TRecordKind::Foreign;
    std::size_t i = 1;
    while (i + FirstFieldsPerChange <= fields.size() && (fields[i] == "K" || fields[i] == "D")) {
        TCommitChange c;
        if (!readChangeNames(fields, i, c))
            return TRecordKind::Foreign;
        if ((c.Temp.empty() ? c.Existing.empty() || !c.Target.empty() : c.Target.empty())
            || c.Existing.empty() != c.Backup.empty())
            return TRecordKind::Foreign;
        out.push_back(std::move(c));
        i += FirstFieldsPerChange;
    }
    // That version wrote the record whole before anything moved, and added
    // the back mark alone when it began to undo.
    if (out.empty() || i >= fields.size() || fields[i] != RecordEnd)
        return TRecordKind::Foreign;
    if (i + 1 == fields.size())
        return TRecordKind::Forward;
    // An undo begun again added its mark again.
    for (std::size_t k = i + 1; k < fields.size(); ++k)
        if (fields[k] != RecordBack)
            return TRecordKind::Foreign;
    return TRecordKind::Back;
}

// ---- names --------------------------------------------------------------------------

bool IsSetFileName(const std::string& own, const std::string& name, bool anyCase)
{
    std::string_view ext;
    return extensionOf(own, name, ext, anyCase) && isSetExt(ext);
}

bool IsSetBackupName(const std::string& own, const std::string& name, bool anyCase)
{
    std::string_view ext;
    if (!extensionOf(own, name, ext, anyCase))
        return false;
    if (platform::equalIgnoringCase(ext, "STD"))
        return true;
    if (ext.size() < 4 || ext[0] != '~' || !isSetExt(ext.substr(1, 3)))
        return false;
    const std::string_view rest = ext.substr(4);
    return rest.empty() || (rest[0] == '~' && allDigits(rest.substr(1), 2));
}

bool IsTemporaryName(const std::string& name)
{
    static const std::string prefix = ".kv500-";
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
        if (!alnum(name[i]))
            return false;
    return true;
}

bool IsHiddenBackupName(const std::string& name) { return numberedHidden(name, ".kv500-"); }

bool IsWorkFileName(const std::string& name)
{
    return IsTemporaryName(name) || IsHiddenBackupName(name) || numberedHidden(name, ".kv500-ini-");
}

bool IsCommitRecordName(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    const std::string_view ext = std::string_view(name).substr(dot + 1);
    if (ext == "KVJ" || ext == "~KVJ")
        return true;
    return ext.substr(0, 5) == "~KVJ~" && allDigits(ext.substr(5), 2);
}

} // namespace kvdata
