#include "platform/inifile.h"

#include "platform/codepage.h"
#include "platform/file_system.h"
#include "platform/lines.h"
#include "platform/posix_io.h"
#include "platform/text.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// A section header: "[name]" after optional blanks; the name trimmed.
bool parseSection(const std::string& text, std::string& name)
{
    size_t p = 0;
    while (p < text.size() && isBlank(text[p]))
        ++p;
    if (p >= text.size() || text[p] != '[')
        return false;
    const size_t close = text.find(']', p + 1);
    if (close == std::string::npos)
        return false;
    name = trimBlanks(text.substr(p + 1, close - p - 1));
    return true;
}

// A key line: "key=value", not a comment; key and value trimmed.
bool parseKey(const std::string& text, std::string& key, std::string& value)
{
    const std::string t = trimBlanks(text);
    if (t.empty() || t[0] == ';' || t[0] == '[')
        return false;
    const size_t eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    key = trimBlanks(t.substr(0, eq));
    value = trimBlanks(t.substr(eq + 1));
    return !key.empty();
}

std::string toDisk(const std::string& utf8) { return utf8ToCp1252(utf8); }
std::string fromDisk(const std::string& bytes) { return cp1252ToUtf8(bytes); }

std::string oneLine(std::string s)
{
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return s;
}

bool parseInteger(const std::string& text, int32_t& out)
{
    std::string t = trimBlanks(text);
    bool neg = false;
    size_t p = 0;
    if (p < t.size() && (t[p] == '-' || t[p] == '+')) {
        neg = t[p] == '-';
        ++p;
    }
    int base = 10;
    if (t.size() - p > 2 && t[p] == '0' && (t[p + 1] == 'x' || t[p + 1] == 'X')) {
        base = 16;
        p += 2;
    } else if (t.size() - p > 1 && t[p] == '$') {
        base = 16;
        p += 1;
    }
    // One sign only: from_chars would take a second "-" after the first or
    // after the prefix.
    if (p >= t.size() || t[p] == '-' || t[p] == '+')
        return false;
    int64_t v = 0;
    const char* first = t.data() + p;
    const char* last = t.data() + t.size();
    auto [ptr, ec] = std::from_chars(first, last, v, base);
    if (ec != std::errc() || ptr != last)
        return false;
    if (neg)
        v = -v;
    // Hexadecimal values take the full 32 bits, as they are written.
    if (base == 16 && !neg && v <= int64_t(UINT32_MAX))
        v = int32_t(uint32_t(v));
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    out = int32_t(v);
    return true;
}

} // namespace

std::string FloatToText15(double value)
{
    // Fifteen digits of the largest doubles round above the largest double;
    // the largest fifteen-digit value below it is written instead.
    const double largest = 1.79769313486231e308;
    if (std::fabs(value) > largest && std::isfinite(value))
        value = std::copysign(largest, value);
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    if (ec != std::errc())
        return "0";
    std::string s(buf, ptr);
    const size_t e = s.find('e');
    if (e == std::string::npos)
        return s;
    std::string mant = s.substr(0, e);
    std::string ex = s.substr(e + 1);
    std::string sign;
    if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) {
        if (ex[0] == '-')
            sign = "-";
        ex.erase(0, 1);
    }
    while (ex.size() > 1 && ex[0] == '0')
        ex.erase(0, 1);
    return mant + "E" + sign + ex;
}

bool TextToFloatEither(const std::string& text, double& value)
{
    std::string t = trimBlanks(text);
    int separators = 0;
    for (char& c : t)
        if (c == ',' || c == '.') {
            c = '.';
            ++separators;
        }
    if (t.empty() || separators > 1)
        return false;
    size_t p = 0;
    if (t[0] == '+')
        p = 1;
    if (p >= t.size() || t[p] == '+' || (t[p] == '-' && p > 0))
        return false;
    // Only digits, one point, a sign and an exponent; no "inf" or "nan".
    for (size_t i = p; i < t.size(); ++i) {
        const char c = t[i];
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+'))
            return false;
    }
    const char* first = t.data() + p;
    const char* last = t.data() + t.size();
    double v = 0;
    auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    if (ec != std::errc() || ptr != last)
        return false;
    value = v;
    return true;
}

IniFile::IniFile(std::string fileName) : fileName_(std::move(fileName))
{
    int err = 0;
    if (!readFile(loaded_, &err)) {
        loadOk_ = false;
        error_ = fileName_ + ": " + std::strerror(err);
        return;
    }
    setText(loaded_);
}

bool IniFile::readFile(std::string& bytes, int* err) const
{
    bytes.clear();
    FILE* f = std::fopen(fileName_.c_str(), "rb");
    if (!f) {
        *err = errno;
        return errno == ENOENT;
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    const bool ok = !std::ferror(f);
    *err = errno;
    std::fclose(f);
    return ok;
}

void IniFile::setText(const std::string& bytes)
{
    // Each line keeps its own line end, so untouched lines are written back
    // byte for byte.
    lines_.clear();
    const std::string_view all(bytes);
    forEachLine(all, [&](std::string_view text) {
        lines_.push_back(Line{std::string(text), std::string(lineEndAfter(all, text))});
    });
}

int IniFile::findSection(const std::string& section) const
{
    const std::string want = toDisk(section);
    std::string name;
    for (size_t i = 0; i < lines_.size(); ++i)
        if (parseSection(lines_[i].text, name) && equalIgnoringCase(name, want))
            return int(i);
    return -1;
}

int IniFile::sectionEnd(int header) const
{
    std::string name;
    size_t i = size_t(header) + 1;
    while (i < lines_.size() && !parseSection(lines_[i].text, name))
        ++i;
    return int(i);
}

int IniFile::findKey(int header, const std::string& key) const
{
    const std::string want = toDisk(key);
    const int end = sectionEnd(header);
    std::string k, v;
    for (int i = header + 1; i < end; ++i)
        if (parseKey(lines_[i].text, k, v) && equalIgnoringCase(k, want))
            return i;
    return -1;
}

const IniFile::Line* IniFile::findValueLine(const std::string& section, const std::string& key) const
{
    const int h = findSection(section);
    if (h < 0)
        return nullptr;
    const int i = findKey(h, key);
    return i < 0 ? nullptr : &lines_[i];
}

bool IniFile::SectionExists(const std::string& section) const { return findSection(section) >= 0; }

bool IniFile::ValueExists(const std::string& section, const std::string& key) const
{
    return findValueLine(section, key) != nullptr;
}

std::vector<std::string> IniFile::ReadSections() const
{
    std::vector<std::string> out;
    std::string name;
    for (const Line& l : lines_)
        if (parseSection(l.text, name))
            out.push_back(fromDisk(name));
    return out;
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const
{
    std::vector<std::string> out;
    const int h = findSection(section);
    if (h < 0)
        return out;
    const int end = sectionEnd(h);
    std::string k, v;
    for (int i = h + 1; i < end; ++i)
        if (parseKey(lines_[i].text, k, v))
            out.push_back(fromDisk(k));
    return out;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& Default) const
{
    const Line* l = findValueLine(section, key);
    std::string k, v;
    if (!l || !parseKey(l->text, k, v))
        return Default;
    return fromDisk(v);
}

int32_t IniFile::ReadInteger(const std::string& section, const std::string& key, int32_t Default) const
{
    int32_t v;
    return parseInteger(ReadString(section, key, ""), v) ? v : Default;
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool Default) const
{
    return ReadInteger(section, key, Default ? 1 : 0) != 0;
}

double IniFile::ReadFloat(const std::string& section, const std::string& key, double Default) const
{
    double v;
    return TextToFloatEither(ReadString(section, key, ""), v) ? v : Default;
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    const bool was = modified_;
    modified_ = false;
    writeString(section, key, value);
    if (modified_ && !replaying_)
        edits_.push_back({Edit::Write, section, key, value});
    modified_ = modified_ || was;
}

void IniFile::writeString(const std::string& section, const std::string& key, const std::string& value)
{
    const std::string k = toDisk(oneLine(key));
    const std::string v = toDisk(oneLine(value));
    int h = findSection(section);
    if (h < 0) {
        // A new section goes to the end, after a blank line.
        if (!lines_.empty() && lines_.back().eol.empty())
            lines_.back().eol = "\r\n";
        if (!lines_.empty() && !trimBlanks(lines_.back().text).empty())
            lines_.push_back({"", "\r\n"});
        lines_.push_back({"[" + toDisk(oneLine(section)) + "]", "\r\n"});
        lines_.push_back({k + "=" + v, "\r\n"});
        modified_ = true;
        return;
    }
    const int i = findKey(h, key);
    if (i >= 0) {
        std::string oldKey, oldValue;
        parseKey(lines_[i].text, oldKey, oldValue);
        const std::string text = oldKey + "=" + v;
        if (text != lines_[i].text) {
            lines_[i].text = text;
            modified_ = true;
        }
        return;
    }
    // A new key goes after the last non-blank line of its section.
    int at = h;
    const int end = sectionEnd(h);
    for (int j = h + 1; j < end; ++j)
        if (!trimBlanks(lines_[j].text).empty())
            at = j;
    if (lines_[at].eol.empty())
        lines_[at].eol = "\r\n";
    lines_.insert(lines_.begin() + at + 1, Line{k + "=" + v, "\r\n"});
    modified_ = true;
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteFloat(const std::string& section, const std::string& key, double value)
{
    WriteString(section, key, FloatToText15(value));
}

void IniFile::DeleteKey(const std::string& section, const std::string& key)
{
    const int h = findSection(section);
    if (h < 0)
        return;
    // Every line of the key in its section: a file edited by hand may hold
    // it twice, and the one after would read as the key.
    int i;
    bool deleted = false;
    while ((i = findKey(h, key)) >= 0) {
        lines_.erase(lines_.begin() + i);
        deleted = modified_ = true;
    }
    if (deleted && !replaying_)
        edits_.push_back({Edit::Delete, section, key, {}});
}

void IniFile::EraseSection(const std::string& section)
{
    int h;
    bool erased = false;
    while ((h = findSection(section)) >= 0) {
        lines_.erase(lines_.begin() + h, lines_.begin() + sectionEnd(h));
        erased = modified_ = true;
    }
    if (erased && !replaying_)
        edits_.push_back({Edit::Erase, section, {}, {}});
}

std::string IniFile::Text() const
{
    std::string bytes;
    for (const Line& l : lines_)
        bytes += l.text + l.eol;
    // A byte order mark that the file began with is not written back: the
    // text is Windows-1252, which a UTF-8 mark would mislabel, and a reader
    // that does not skip it loses the first section. Only when the text
    // itself begins with the bytes of a mark (the file had two) does one go
    // in front, so that they still read as text.
    if (bytes.starts_with(kByteOrderMark))
        bytes.insert(0, kByteOrderMark);
    return bytes;
}

bool IniFile::UpdateFile()
{
    if (!modified_)
        return true;
    if (!loadOk_)
        return false;  // never replace a file we could not read

    const size_t slash = fileName_.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : fileName_.substr(0, slash + 1);
    // No other program of this computer writes in the folder until the new
    // file has its name: what it saved since this one was read is kept.
    const FolderLock lock(slash == std::string::npos ? "." : slash == 0 ? "/" : fileName_.substr(0, slash));
    if (!lock.error().empty()) {
        error_ = fileName_ + ": " + lock.error();
        return false;
    }
    std::string now;
    int err = 0;
    if (!readFile(now, &err)) {
        error_ = fileName_ + ": " + std::strerror(err);
        return false;
    }
    if (now != loaded_) {
        setText(now);
        replaying_ = true;
        for (const Edit& e : edits_) {
            if (e.kind == Edit::Write)
                WriteString(e.section, e.key, e.value);
            else if (e.kind == Edit::Delete)
                DeleteKey(e.section, e.key);
            else
                EraseSection(e.section);
        }
        replaying_ = false;
        loaded_ = now;
    }
    const std::string bytes = Text();

    // A fresh short name beside the target (the target's name may be as long
    // as the file system allows); created with the usual permissions (the
    // umask applies), then given the old file's permissions if any.
    std::string tmp;
    int fd = -1;
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = (slash == std::string::npos ? std::string() : dir) + ".kv500-ini-" + std::to_string(::getpid()) + "-"
              + std::to_string(++counter);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error_ = fileName_ + ": " + std::strerror(errno);
        return false;
    }
    // Held with a shared lock until it takes its name or goes, as the set
    // writers hold their temporary files: a writer clearing away the work
    // files of killed writers leaves it be, however long this one stops.
    const int holdFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (holdFd >= 0)
        ::flock(holdFd, LOCK_SH | LOCK_NB);
    struct Hold {
        int fd;
        ~Hold()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } hold{holdFd};
    auto fail = [&](int err) {
        error_ = fileName_ + ": " + std::strerror(err);
        ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        done += size_t(w);
    }
    // A file system without file modes (FAT on a USB stick) refuses; the
    // file then has the mode the file system gives every file.
    struct stat st;
    if (::stat(fileName_.c_str(), &st) == 0 && ::fchmod(fd, st.st_mode & 07777) != 0 && !noFileModes(errno))
        return fail(errno);
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        error_ = fileName_ + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), fileName_.c_str()) != 0) {
        error_ = fileName_ + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    // The new name on disk too before the write counts as done.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    modified_ = false;
    loaded_ = bytes;
    edits_.clear();
    error_.clear();
    return true;
}

} // namespace platform
