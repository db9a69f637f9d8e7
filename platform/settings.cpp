#include "platform/settings.h"
#include "platform/settings_format.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QIODevice>
#include <QHash>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unistd.h>

#include "platform/prompt.h"
#include "platform/trace.h"

namespace platform {
namespace {

// ---- The typed file format -------------------------------------------------
// [Group/Sub]
// "Name"=dword:0000000c
// "Name"="text with \" and \\ escaped"
// "Name"=hex:00,01,ff
// The map keys QSettings hands us are "Group/Sub/Name".

QString escape(const QString& s)
{
    QString out;
    out.reserve(s.size() + 2);
    for (QChar c : s) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case 0: out += QLatin1String("\\0"); break;
        default: out += c;
        }
    }
    return out;
}

// Reads a quoted text starting at line[pos] == '"'; pos ends after the closing quote.
bool unquote(const QString& line, int& pos, QString& out)
{
    if (pos >= line.size() || line[pos] != '"')
        return false;
    ++pos;
    out.clear();
    while (pos < line.size()) {
        QChar c = line[pos++];
        if (c == '"')
            return true;
        if (c == '\\' && pos < line.size()) {
            QChar e = line[pos++];
            switch (e.unicode()) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case '0': out += QChar(0); break;
            default: out += e;
            }
        } else {
            out += c;
        }
    }
    return false;
}

// A value name may hold any character, but QSettings takes a "/" in a key
// as the end of a group: in memory a name keeps its "/" as "%2F" and its "%"
// as "%25", so names read from a file are written back byte for byte.
QString nameKey(const QString& name)
{
    QString key;
    key.reserve(name.size());
    for (QChar c : name) {
        if (c == '%')
            key += QLatin1String("%25");
        else if (c == '/')
            key += QLatin1String("%2F");
        else
            key += c;
    }
    return key;
}

QString keyName(const QString& key)
{
    QString name;
    name.reserve(key.size());
    for (int i = 0; i < key.size(); ++i) {
        if (key[i] == '%' && i + 2 < key.size() && key[i + 1] == '2' && (key[i + 2] == '5' || key[i + 2] == 'F')) {
            name += key[i + 2] == '5' ? QChar('%') : QChar('/');
            i += 2;
        } else {
            name += key[i];
        }
    }
    return name;
}

// A line the reader does not understand (a comment, a damaged line, a kind of
// value it does not know, a blank line other than the one that ends a
// section) is kept in the map as a one-item string list under a name no value
// can have, and written back unchanged (a CR before its LF included). The
// name ties it to the value line that followed it in its section, or to the
// section's end:
//   <mark><index>:<value key>   the index-th kept line before that value
//   <mark><index>               the index-th kept line at the section's end
// so a kept line keeps its name and its place next to that value however
// often the file is written (a name of its line number would change as soon
// as lines before it come or go). The store never shows them as values.
const QChar KeptLineMark(0x01);

bool isKeptLine(const QString& name) { return name.startsWith(KeptLineMark); }

QString keptLineName(int index, const QString* anchor)
{
    QString name = KeptLineMark + QString::number(index).rightJustified(7, '0');
    if (anchor)
        name += ':' + *anchor;
    return name;
}

// The index and anchor of a kept line's name; false when the name is not one.
bool parseKeptLineName(const QString& name, int& index, bool& anchored, QString& anchor)
{
    if (!isKeptLine(name))
        return false;
    int p = 1;
    while (p < name.size() && name[p].isDigit() && name[p].unicode() < 128)
        ++p;
    bool ok = false;
    index = name.mid(1, p - 1).toInt(&ok);
    if (!ok)
        return false;
    anchored = p < name.size();
    if (anchored && name[p] != ':')
        return false;
    anchor = anchored ? name.mid(p + 1) : QString();
    return true;
}

// A line with nothing on it but, perhaps, the CR of a CR LF.
bool isBlank(const QString& raw) { return raw.isEmpty() || raw == QLatin1String("\r"); }

// The group of a section line `[Group]` or `["Group"]`; false when the line
// is not one.
bool parseSectionLine(const QString& line, QString& group)
{
    if (!line.startsWith('['))
        return false;
    const int end = line.lastIndexOf(']');
    if (end <= 0)
        return false;
    int p = 1;
    if (line[1] == '"')
        return unquote(line, p, group);
    group = line.mid(1, end - 1);
    return true;
}

QString withoutCr(const QString& raw) { return raw.endsWith('\r') ? raw.left(raw.size() - 1) : raw; }

// The value of a line `"Name"=...` from `rest` (after the "="); false when
// the line is not one the reader understands.
bool parseValue(const QString& rest, QVariant& value)
{
    if (rest.startsWith('"')) {
        QString v;
        int q = 0;
        if (!unquote(rest, q, v) || q != rest.size())
            return false;
        value = v;
        return true;
    }
    if (rest.startsWith(QLatin1String("dword:"))) {
        bool ok = false;
        const quint32 v = rest.mid(6).toUInt(&ok, 16);
        if (!ok)
            return false;
        value = QVariant(static_cast<qint32>(v));
        return true;
    }
    if (rest.startsWith(QLatin1String("hex:"))) {
        QByteArray bytes;
        for (const QString& part : rest.mid(4).split(',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const uint b = part.trimmed().toUInt(&ok, 16);
            if (!ok || b > 255)
                return false;
            bytes.append(static_cast<char>(b));
        }
        value = bytes;
        return true;
    }
    return false;
}

bool readTyped(QIODevice& device, QSettings::SettingsMap& map)
{
    const QString text = QString::fromUtf8(device.readAll());
    QStringList lines;
    if (!text.isEmpty()) {
        lines = text.split('\n');
        if (text.endsWith('\n'))
            lines.removeLast();  // the end of the last line, not a line
    }
    QString group;
    // Whether the section so far has a line that is not blank (its section
    // line is one): the writer ends every such section with one blank line,
    // which is its layout rather than a line. Blank lines that open the file
    // before any section line are lines of their own.
    bool sectionHasText = false;
    QStringList pending;            // kept lines waiting for the value after them
    QHash<QString, int> keptCount;  // kept lines so far per section and anchor
    const auto prefixed = [&](const QString& name) { return group.isEmpty() ? name : group + '/' + name; };
    const auto flush = [&](const QString* anchor) {
        for (const QString& raw : pending) {
            int& n = keptCount[group + '/' + (anchor ? ':' + *anchor : QString())];
            map.insert(prefixed(keptLineName(n++, anchor)), QVariant(QStringList{raw}));
        }
        pending.clear();
    };
    for (int i = 0; i < lines.size(); ++i) {
        const QString& raw = lines[i];
        const QString line = withoutCr(raw);
        QString sectionGroup;
        if (isBlank(raw)) {
            const bool sectionEnds = i + 1 == lines.size() || parseSectionLine(withoutCr(lines[i + 1]), sectionGroup);
            if (!(sectionEnds && sectionHasText))
                pending.append(raw);
            continue;
        }
        sectionHasText = true;
        if (line.startsWith('[')) {
            if (!parseSectionLine(line, sectionGroup)) {
                pending.append(raw);
                continue;
            }
            flush(nullptr);
            group = sectionGroup;
            continue;
        }
        int p = 0;
        QString name;
        QVariant value;
        if (!unquote(line, p, name) || p >= line.size() || line[p] != '=' || isKeptLine(name)
            || !parseValue(line.mid(p + 1), value)) {
            pending.append(raw);
            continue;
        }
        const QString key = nameKey(name);
        flush(&key);
        map.insert(prefixed(key), value);
    }
    flush(nullptr);
    return true;
}

QByteArray valueLine(const QString& name, const QVariant& value)
{
    QByteArray out = '"' + escape(name).toUtf8() + "\"=";
    const int type = value.metaType().id();
    if (type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong || type == QMetaType::Bool) {
        out += "dword:" + QByteArray::number(static_cast<quint32>(value.toLongLong()), 16).rightJustified(8, '0');
    } else if (type == QMetaType::QByteArray) {
        const QByteArray b = value.toByteArray();
        out += "hex:";
        for (int i = 0; i < b.size(); ++i) {
            if (i)
                out += ',';
            out += QByteArray::number(static_cast<uchar>(b[i]), 16).rightJustified(2, '0');
        }
    } else {
        out += '"' + escape(value.toString()).toUtf8() + '"';
    }
    return out + '\n';
}

bool writeTyped(QIODevice& device, const QSettings::SettingsMap& map)
{
    // One place in a section: a value and the kept lines that come before it.
    // A kept line whose value has gone keeps the place the value had.
    struct Place {
        bool hasValue = false;
        QVariant value;
        QMap<int, QString> kept;  // by index
    };
    struct Section {
        QMap<QString, Place> places;  // by value key, in the map's order
        QMap<int, QString> atEnd;
    };
    QMap<QString, Section> sections;  // by group (everything before the last "/")
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const int slash = it.key().lastIndexOf('/');
        Section& section = sections[slash < 0 ? QString() : it.key().left(slash)];
        const QString key = slash < 0 ? it.key() : it.key().mid(slash + 1);
        int index = 0;
        bool anchored = false;
        QString anchor;
        if (it.value().metaType().id() == QMetaType::QStringList && parseKeptLineName(key, index, anchored, anchor)) {
            const QString raw = it.value().toStringList().value(0);
            (anchored ? section.places[anchor].kept : section.atEnd).insert(index, raw);
            continue;
        }
        Place& place = section.places[key];
        place.hasValue = true;
        place.value = it.value();
    }
    QByteArray out;
    for (auto s = sections.constBegin(); s != sections.constEnd(); ++s) {
        bool text = false;  // a line that is not blank written in this section
        const auto keep = [&](const QString& raw) {
            out += raw.toUtf8() + '\n';
            text = text || !isBlank(raw);
        };
        if (!s.key().isEmpty() || !out.isEmpty()) {
            out += "[\"" + escape(s.key()).toUtf8() + "\"]\n";
            text = true;
        }
        for (auto p = s.value().places.constBegin(); p != s.value().places.constEnd(); ++p) {
            for (const QString& raw : p.value().kept)
                keep(raw);
            if (p.value().hasValue) {
                out += valueLine(keyName(p.key()), p.value().value);
                text = true;
            }
        }
        for (const QString& raw : s.value().atEnd)
            keep(raw);
        if (text)
            out += '\n';
    }
    return device.write(out) == out.size();
}

QSettings::Format typedFormat()
{
    static std::once_flag once;
    static QSettings::Format fmt;
    std::call_once(once, [] {
        fmt = QSettings::registerFormat(QStringLiteral("conf"), readTyped, writeTyped);
        const char* sys = std::getenv("KV_SYSTEM_CONFIG_DIR");
        QSettings::setPath(fmt, QSettings::SystemScope,
                           QString::fromUtf8(sys && *sys ? sys : "/etc/xdg"));
        const char* user = std::getenv("XDG_CONFIG_HOME");
        if (user && *user)
            QSettings::setPath(fmt, QSettings::UserScope, QString::fromUtf8(user));
    });
    return fmt;
}

bool ieq(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

std::vector<std::string> splitPath(const std::string& path)
{
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!cur.empty())
                parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    return parts;
}

// One QSettings per settings file, shared by every Registry of the process and
// guarded by one lock: reading and writing stay in memory, and the file is
// written when a Registry that changed something goes or is flushed.
std::recursive_mutex& storeMutex()
{
    static std::recursive_mutex m;
    return m;
}

std::unique_ptr<QSettings> openSettings(Hive hive, bool ravezed)
{
    const auto scope = hive == Hive::LocalMachine ? QSettings::SystemScope : QSettings::UserScope;
    auto settings = std::make_unique<QSettings>(typedFormat(), scope, "QRX", ravezed ? "RaVezed" : QString());
    // A key lives in one file only: the user's store never shows the
    // organisation's or the machine's values as its own.
    settings->setFallbacksEnabled(false);
    return settings;
}

std::unique_ptr<QSettings>& settingsSlot(Hive hive, bool ravezed)
{
    static std::unique_ptr<QSettings> files[2][2];
    auto& slot = files[hive == Hive::LocalMachine ? 1 : 0][ravezed ? 1 : 0];
    if (!slot)
        slot = openSettings(hive, ravezed);
    return slot;
}

QSettings* sharedSettings(Hive hive, bool ravezed) { return settingsSlot(hive, ravezed).get(); }

// The groups a key path resolved to, by the path as asked, for paths whose
// every component exists: resolving walks each level's children, which the
// program's start does some hundred times. Whatever can make a group go
// (a removal, a new settings object, a sync that reads the files again)
// forgets them all. A path with a missing component is not kept here: the
// extension library carries its own copy of this code, and a key it writes
// must be found here at once (missingGroups() below keeps such paths only
// while no other copy writes). Used under the store's lock.
QHash<QString, QString>& resolvedGroups()
{
    static QHash<QString, QString> groups;
    return groups;
}

// Key paths found missing, by the path as asked, with the group they were
// positioned at; kept only while this copy of the code is the only writer
// in the process (another copy's write would not clear them), and cleared
// by any write. Used under the store's lock.
QHash<QString, QString>& missingGroups()
{
    static QHash<QString, QString> groups;
    return groups;
}

bool g_soleWriter = false;

void forgetMissingGroups() { missingGroups().clear(); }

void forgetResolvedGroups()
{
    resolvedGroups().clear();
    forgetMissingGroups();
}

// QSettings keeps the first error it met for good. Objects of one file share
// its values and pending changes, so a fresh object, made while the old one
// still holds them, writes them (it syncs when it is made) and says by its
// own status whether that worked.
void renewAfterFailure(Hive hive, bool ravezed)
{
    std::unique_ptr<QSettings>& slot = settingsSlot(hive, ravezed);
    std::unique_ptr<QSettings> fresh = openSettings(hive, ravezed);
    slot.swap(fresh);
    forgetResolvedGroups();
}

// Why a settings file cannot be written, as far as the file system tells.
std::string writeProblem(const std::string& file)
{
    const std::filesystem::path path(file);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec)
        return path.parent_path().string() + ": " + ec.message();
    if (::access(file.c_str(), F_OK) == 0 ? ::access(file.c_str(), W_OK) != 0
                                          : ::access(path.parent_path().c_str(), W_OK) != 0)
        return std::strerror(errno);
    return "the file could not be written";
}

// A failure is told once; it may be told again after a write succeeded.
bool g_failureTold[2][2] = {};

void tellFailure(const std::string& file, const std::string& why)
{
    const std::string text = "The settings could not be saved in " + file + " (" + why + ").\r"
                             + "Changes made now last only until the program ends.";
    trace("settings not written: " + file + ": " + why);
    const auto show = [text] {
        try {
            showError(text);
        } catch (const std::exception& e) {
            trace(std::string("settings failure not shown: ") + e.what());
        }
    };
    // Messages are shown on the thread of the windows.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
    else
        show();
}

// Writes every changed settings file; false when any could not be written.
bool syncAll()
{
    std::lock_guard<std::recursive_mutex> lock(storeMutex());
    forgetResolvedGroups();
    bool ok = true;
    for (Hive h : {Hive::CurrentUser, Hive::LocalMachine})
        for (bool r : {false, true}) {
            bool& told = g_failureTold[h == Hive::LocalMachine ? 1 : 0][r ? 1 : 0];
            if (told)
                renewAfterFailure(h, r);
            QSettings& settings = *sharedSettings(h, r);
            settings.sync();
            if (settings.status() == QSettings::NoError) {
                told = false;
                continue;
            }
            ok = false;
            if (!told) {
                told = true;
                const std::string file = settings.fileName().toStdString();
                tellFailure(file, writeProblem(file));
            }
        }
    return ok;
}

// Positions the shared settings of the file that holds `path` at the key's
// group, resolving every component without regard to case; missing
// components keep the spelling asked for. `settings` is null for a path
// outside Software\QRX. The lock is held as long as the result lives.
struct Located {
    std::unique_lock<std::recursive_mutex> lock;
    QSettings* settings = nullptr;
    bool exists = false;
};

Located locate(Hive hive, const std::string& path)
{
    Located loc;
    loc.lock = std::unique_lock<std::recursive_mutex>(storeMutex());
    auto parts = splitPath(path);
    if (parts.size() < 2 || !ieq(QString::fromStdString(parts[0]), "Software") ||
        !ieq(QString::fromStdString(parts[1]), "QRX"))
        return loc;
    std::size_t first = 2;
    const bool ravezed = parts.size() >= 3 && ieq(QString::fromStdString(parts[2]), "RaVezed");
    if (ravezed)
        first = 3;
    loc.settings = sharedSettings(hive, ravezed);
    QSettings& s = *loc.settings;
    while (!s.group().isEmpty())
        s.endGroup();
    loc.exists = true;
    const QString asked = QString::number(int(hive)) + (ravezed ? "R\\" : "-\\") + QString::fromStdString(path);
    const auto known = resolvedGroups().constFind(asked);
    if (known != resolvedGroups().constEnd()) {
        if (!known->isEmpty())
            s.beginGroup(*known);
        return loc;
    }
    if (g_soleWriter) {
        const auto missing = missingGroups().constFind(asked);
        if (missing != missingGroups().constEnd()) {
            s.beginGroup(*missing);
            loc.exists = false;
            return loc;
        }
    }
    for (std::size_t i = first; i < parts.size(); ++i) {
        const QString want = QString::fromStdString(parts[i]);
        QString found;
        if (loc.exists) {
            for (const QString& g : s.childGroups())
                if (ieq(g, want)) {
                    found = g;
                    break;
                }
        }
        if (found.isEmpty()) {
            loc.exists = false;
            found = want;
        }
        s.beginGroup(found);
    }
    if (loc.exists)
        resolvedGroups().insert(asked, s.group());
    else if (g_soleWriter)
        missingGroups().insert(asked, s.group());
    return loc;
}

// When a value goes, the lines kept before it come to stand before the next
// value of its section (or at its end), as a reading of the written file will
// find them. They are renamed so at once, the lines already there moving up
// behind them, so that the names in memory stay the names of the file's lines
// (a later deletion of the whole key then finds every one of them).
void reanchorKeptLines(QSettings& s, const QString& goneKey)
{
    QStringList keys = s.childKeys();
    std::sort(keys.begin(), keys.end());
    const QString* next = nullptr;
    for (const QString& k : keys)
        if (!isKeptLine(k) && goneKey < k) {
            next = &k;
            break;
        }
    QMap<int, QPair<QString, QVariant>> moving, staying;
    for (const QString& k : keys) {
        int index = 0;
        bool anchored = false;
        QString anchor;
        if (!parseKeptLineName(k, index, anchored, anchor))
            continue;
        if (anchored && anchor == goneKey)
            moving.insert(index, {k, s.value(k)});
        else if (next ? anchored && anchor == *next : !anchored)
            staying.insert(index, {k, s.value(k)});
    }
    if (moving.isEmpty())
        return;
    const QList<QPair<QString, QVariant>> lines = moving.values() + staying.values();
    for (const auto& line : lines)
        s.remove(line.first);
    int index = 0;
    for (const auto& line : lines)
        s.setValue(keptLineName(index++, next), line.second);
    forgetMissingGroups();
}

QString findValue(QSettings& s, const std::string& name)
{
    const QString want = nameKey(QString::fromStdString(name));
    // Written through this store, a value keeps the spelling it is asked by;
    // looking for it that way first spares listing the group's values.
    if (!isKeptLine(want) && s.contains(want))
        return want;
    for (const QString& k : s.childKeys())
        if (!isKeptLine(k) && ieq(k, want))
            return k;
    return {};
}

} // namespace

Registry::Registry(Hive hive) : hive_(hive) {}

void Registry::setRootKey(Hive h)
{
    closeKey();
    hive_ = h;
}

std::string Registry::resolve(const std::string& path) const
{
    const bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
    std::string joined = (absolute || !open_) ? path : path_ + "\\" + path;
    std::string out;
    for (const auto& p : splitPath(joined)) {
        if (!out.empty())
            out += '\\';
        out += p;
    }
    return out;
}

bool Registry::openKey(const std::string& path, bool canCreate)
{
    const std::string full = resolve(path);
    auto loc = locate(hive_, full);
    if (!loc.settings)
        return false;
    if (!loc.exists && !canCreate)
        return false;
    path_ = full;
    open_ = true;
    return true;
}

void Registry::closeKey()
{
    open_ = false;
    path_.clear();
}

bool Registry::keyExists(const std::string& path) const
{
    auto loc = locate(hive_, resolve(path));
    if (!loc.settings || !loc.exists)
        return false;
    // A group with neither values nor subgroups exists only while created in
    // this run; treat the group as existing when anything is below it.
    return !loc.settings->childKeys().isEmpty() || !loc.settings->childGroups().isEmpty() ||
           splitPath(resolve(path)).size() <= 3;
}

bool Registry::keyWritable(const std::string& path) const
{
    auto loc = locate(hive_, resolve(path));
    return loc.settings && loc.settings->isWritable();
}

bool Registry::valueExists(const std::string& name) const { return valueKind(name) != ValueKind::None; }

namespace {
// The value `name` of the key open at `path`; invalid when there is none.
QVariant readStored(bool open, Hive hive, const std::string& path, const std::string& name)
{
    if (!open)
        return {};
    auto loc = locate(hive, path);
    if (!loc.settings || !loc.exists)
        return {};
    const QString k = findValue(*loc.settings, name);
    if (k.isEmpty())
        return {};
    return loc.settings->value(k);
}

ValueKind kindOf(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int: return ValueKind::Integer;
    case QMetaType::QByteArray: return ValueKind::Binary;
    case QMetaType::QString: return ValueKind::String;
    default: return ValueKind::None;
    }
}
} // namespace

ValueKind Registry::valueKind(const std::string& name) const { return kindOf(readStored(open_, hive_, path_, name)); }

std::vector<std::string> Registry::valueNames() const
{
    std::vector<std::string> out;
    if (!open_)
        return out;
    auto loc = locate(hive_, path_);
    if (loc.settings && loc.exists)
        for (const QString& k : loc.settings->childKeys())
            if (!isKeptLine(k))
                out.push_back(keyName(k).toStdString());
    return out;
}

std::vector<std::string> Registry::keyNames() const
{
    std::vector<std::string> out;
    if (!open_)
        return out;
    auto loc = locate(hive_, path_);
    if (loc.settings && loc.exists)
        for (const QString& k : loc.settings->childGroups())
            out.push_back(k.toStdString());
    return out;
}

Registry::Value Registry::readValue(const std::string& name) const
{
    const QVariant v = readStored(open_, hive_, path_, name);
    Value out;
    out.kind = kindOf(v);
    switch (out.kind) {
    case ValueKind::Integer: out.integer = v.toInt(); break;
    case ValueKind::String: out.text = v.toString().toStdString(); break;
    case ValueKind::Binary: out.text = v.toByteArray().toStdString(); break;
    case ValueKind::None: break;
    }
    return out;
}

std::optional<int32_t> Registry::readInteger(const std::string& name) const
{
    const Value v = readValue(name);
    if (v.kind != ValueKind::Integer)
        return std::nullopt;
    return v.integer;
}

std::optional<std::string> Registry::readString(const std::string& name) const
{
    Value v = readValue(name);
    if (v.kind != ValueKind::String)
        return std::nullopt;
    return std::move(v.text);
}

std::optional<std::string> Registry::readBinary(const std::string& name) const
{
    Value v = readValue(name);
    if (v.kind != ValueKind::Binary)
        return std::nullopt;
    return std::move(v.text);
}

namespace {
void writeValue(Hive hive, const std::string& path, const std::string& name, const QVariant& v)
{
    auto loc = locate(hive, path);
    if (!loc.settings)
        return;
    QString k = loc.exists ? findValue(*loc.settings, name) : QString();
    if (k.isEmpty())
        k = nameKey(QString::fromStdString(name));
    loc.settings->setValue(k, v);
    forgetMissingGroups();
}
} // namespace

void Registry::writeInteger(const std::string& name, int32_t v)
{
    if (open_) {
        writeValue(hive_, path_, name, QVariant(static_cast<qint32>(v)));
        dirty_ = true;
    }
}

void Registry::writeString(const std::string& name, const std::string& v)
{
    if (open_) {
        writeValue(hive_, path_, name, QVariant(QString::fromStdString(v)));
        dirty_ = true;
    }
}

void Registry::writeBinary(const std::string& name, const std::string& bytes)
{
    if (open_) {
        writeValue(hive_, path_, name, QVariant(QByteArray(bytes.data(), static_cast<int>(bytes.size()))));
        dirty_ = true;
    }
}

void Registry::writeFloat(const std::string& name, double v)
{
    char b[8];
    std::memcpy(b, &v, 8);  // little-endian on every platform we build for
    writeBinary(name, std::string(b, 8));
}

bool Registry::deleteValue(const std::string& name)
{
    if (!open_)
        return false;
    auto loc = locate(hive_, path_);
    if (!loc.settings || !loc.exists)
        return false;
    const QString k = findValue(*loc.settings, name);
    if (k.isEmpty())
        return false;
    loc.settings->remove(k);
    reanchorKeptLines(*loc.settings, k);
    forgetResolvedGroups();
    dirty_ = true;
    return true;
}

bool Registry::deleteKey(const std::string& path)
{
    const std::string full = resolve(path);
    auto loc = locate(hive_, full);
    if (!loc.settings || !loc.exists)
        return false;
    loc.settings->remove(QString());  // everything in the current group
    forgetResolvedGroups();
    dirty_ = true;
    return true;
}

bool Registry::flush()
{
    dirty_ = false;
    return syncAll();
}

Registry::~Registry()
{
    if (dirty_)
        flush();
}

bool runningAsAdministrator() { return geteuid() == 0; }

void setSoleSettingsWriter(bool sole)
{
    std::lock_guard<std::recursive_mutex> lock(storeMutex());
    g_soleWriter = sole;
    forgetMissingGroups();
}

std::string settingsFilePath(Hive hive)
{
    std::lock_guard<std::recursive_mutex> lock(storeMutex());
    return sharedSettings(hive, true)->fileName().toStdString();
}

bool readSettingsFile(QIODevice& device, QSettings::SettingsMap& map) { return readTyped(device, map); }

bool writeSettingsFile(QIODevice& device, const QSettings::SettingsMap& map) { return writeTyped(device, map); }

} // namespace platform
