#include "platform/settings.h"
#include "platform/settings_format.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QIODevice>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix_io.h"
#include "platform/prompt.h"
#include "platform/settings_aside.h"
#include "platform/trace.h"

namespace platform {
namespace {

QSettings::Format typedFormat()
{
    static std::once_flag once;
    static QSettings::Format fmt;
    std::call_once(once, [] {
        fmt = QSettings::registerFormat(QStringLiteral("conf"), readSettingsFile, writeSettingsFile);
        const char* sys = std::getenv("KV_SYSTEM_CONFIG_DIR");
        QSettings::setPath(fmt, QSettings::SystemScope,
                           QString::fromUtf8(sys && *sys ? sys : "/etc/xdg"));
        // The user's folder is the one QSettings takes by itself; named here,
        // so that the user's store is known by its path.
        const char* user = std::getenv("XDG_CONFIG_HOME");
        const QString userFolder = user && *user
                                       ? QString::fromUtf8(user)
                                       : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (!userFolder.isEmpty()) {
            QSettings::setPath(fmt, QSettings::UserScope, userFolder);
            setMainStoreFile(QDir(userFolder).filePath(QStringLiteral("QRX/RaVezed.conf")).toStdString());
        }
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

// This copy's settings objects, by hive and file (the user's store or not).
// Used under the store's lock.
std::unique_ptr<QSettings> g_files[2][2];

std::unique_ptr<QSettings>& settingsSlot(Hive hive, bool ravezed)
{
    auto& slot = g_files[hive == Hive::LocalMachine ? 1 : 0][ravezed ? 1 : 0];
    if (!slot) {
        if (hive == Hive::CurrentUser && ravezed) {
            typedFormat();
            keepStoreAsideWhenUnreadable();
        }
        slot = openSettings(hive, ravezed);
        tellStoreKeptAside();
    }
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
    if (isStoreHeld(file))
        return "it could not be read in full and is left as it was";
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
    tellOnWindowsThread(text, Icon::Error);
}

// Which file stands under a name, and since when.
struct FileStamp {
    bool present = false;
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::string& path)
{
    FileStamp s;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        s = {true, st.st_dev, st.st_ino, int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
    return s;
}

void syncFolderOf(const std::string& file)
{
    const std::string folder = std::filesystem::path(file).parent_path().string();
    if (!syncFolder(folder))
        trace("settings folder not synced: " + folder + ": " + errnoText(errno));
}

// Writes every changed settings file; false when any could not be written.
bool syncAll()
{
    std::lock_guard<std::recursive_mutex> lock(storeMutex());
    forgetResolvedGroups();
    typedFormat();
    keepStoreAsideWhenUnreadable();
    bool ok = true;
    for (Hive h : {Hive::CurrentUser, Hive::LocalMachine})
        for (bool r : {false, true}) {
            bool& told = g_failureTold[h == Hive::LocalMachine ? 1 : 0][r ? 1 : 0];
            if (told)
                renewAfterFailure(h, r);
            QSettings& settings = *sharedSettings(h, r);
            const std::string file = settings.fileName().toStdString();
            const FileStamp before = stampOf(file);
            settings.sync();
            if (settings.status() == QSettings::NoError) {
                told = false;
                // A new file renamed into place: its name on disk as well.
                if (stampOf(file) != before)
                    syncFolderOf(file);
                continue;
            }
            ok = false;
            if (!told) {
                told = true;
                tellFailure(file, writeProblem(file));
            }
        }
    if (takeStoreReplaced())
        forgetResolvedGroups();
    tellStoreKeptAside();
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
    if (takeStoreReplaced())
        forgetResolvedGroups();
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

// ---- this copy's store as a table of plain functions --------------------

Hive hiveOf(int32_t hive) { return hive == 1 ? Hive::LocalMachine : Hive::CurrentUser; }

ValueKind kindOf(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int: return ValueKind::Integer;
    case QMetaType::QByteArray: return ValueKind::Binary;
    case QMetaType::QString: return ValueKind::String;
    default: return ValueKind::None;
    }
}

void hand(KvSettingsTake take, void* context, const QByteArray& bytes)
{
    if (take)
        take(context, bytes.constData(), static_cast<size_t>(bytes.size()));
}

int32_t localKeyState(int32_t hive, const char* path)
{
    const auto loc = locate(hiveOf(hive), path);
    return !loc.settings ? 0 : loc.exists ? 2 : 1;
}

int32_t localKeyExists(int32_t hive, const char* path)
{
    auto loc = locate(hiveOf(hive), path);
    if (!loc.settings || !loc.exists)
        return 0;
    // A group with neither values nor subgroups exists only while created in
    // this run; treat the group as existing when anything is below it.
    return !loc.settings->childKeys().isEmpty() || !loc.settings->childGroups().isEmpty() ||
           splitPath(path).size() <= 3;
}

int32_t localKeyWritable(int32_t hive, const char* path)
{
    const auto loc = locate(hiveOf(hive), path);
    return loc.settings && loc.settings->isWritable();
}

int32_t localReadValue(int32_t hive, const char* path, const char* name, int32_t* integer, KvSettingsTake take,
                       void* context)
{
    auto loc = locate(hiveOf(hive), path);
    if (!loc.settings || !loc.exists)
        return static_cast<int32_t>(ValueKind::None);
    const QString k = findValue(*loc.settings, name);
    if (k.isEmpty())
        return static_cast<int32_t>(ValueKind::None);
    const QVariant v = loc.settings->value(k);
    const ValueKind kind = kindOf(v);
    switch (kind) {
    case ValueKind::Integer:
        if (integer)
            *integer = v.toInt();
        break;
    case ValueKind::String: hand(take, context, v.toString().toUtf8()); break;
    case ValueKind::Binary: hand(take, context, v.toByteArray()); break;
    case ValueKind::None: break;
    }
    return static_cast<int32_t>(kind);
}

void localNames(int32_t hive, const char* path, int32_t values, KvSettingsTake take, void* context)
{
    auto loc = locate(hiveOf(hive), path);
    if (!loc.settings || !loc.exists)
        return;
    if (!values) {
        for (const QString& k : loc.settings->childGroups())
            hand(take, context, k.toUtf8());
        return;
    }
    for (const QString& k : loc.settings->childKeys())
        if (!isKeptLine(k))
            hand(take, context, keyName(k).toUtf8());
}

void localWriteValue(int32_t hive, const char* path, const char* name, int32_t kind, int32_t integer,
                     const char* bytes, size_t length)
{
    const QByteArray data(bytes, bytes ? static_cast<qsizetype>(length) : 0);
    QVariant v;
    switch (static_cast<ValueKind>(kind)) {
    case ValueKind::Integer: v = QVariant(static_cast<qint32>(integer)); break;
    case ValueKind::String: v = QVariant(QString::fromUtf8(data)); break;
    case ValueKind::Binary: v = QVariant(data); break;
    case ValueKind::None: return;
    }
    auto loc = locate(hiveOf(hive), path);
    if (!loc.settings)
        return;
    QString k = loc.exists ? findValue(*loc.settings, name) : QString();
    if (k.isEmpty())
        k = nameKey(QString::fromUtf8(name));
    loc.settings->setValue(k, v);
    forgetMissingGroups();
}

int32_t localDeleteValue(int32_t hive, const char* path, const char* name)
{
    auto loc = locate(hiveOf(hive), path);
    if (!loc.settings || !loc.exists)
        return 0;
    const QString k = findValue(*loc.settings, name);
    if (k.isEmpty())
        return 0;
    loc.settings->remove(k);
    reanchorKeptLines(*loc.settings, k);
    forgetResolvedGroups();
    return 1;
}

int32_t localDeleteKey(int32_t hive, const char* path)
{
    auto loc = locate(hiveOf(hive), path);
    if (!loc.settings || !loc.exists)
        return 0;
    loc.settings->remove(QString());  // everything in the current group
    forgetResolvedGroups();
    return 1;
}

int32_t localFlush() { return syncAll() ? 1 : 0; }

void localFilePath(int32_t hive, KvSettingsTake take, void* context)
{
    std::lock_guard<std::recursive_mutex> lock(storeMutex());
    hand(take, context, sharedSettings(hiveOf(hive), true)->fileName().toUtf8());
}

const KvSettingsStore kLocalStore = {
    sizeof(KvSettingsStore), localKeyState, localKeyExists, localKeyWritable, localReadValue, localNames,
    localWriteValue,         localDeleteValue, localDeleteKey, localFlush,    localFilePath,
};

// The store every Registry of this copy works on: its own, or the one a
// program handed over (useSettingsStore).
std::atomic<const KvSettingsStore*> g_store{&kLocalStore};

const KvSettingsStore& store() { return *g_store.load(); }

int32_t hiveNumber(Hive h) { return h == Hive::LocalMachine ? 1 : 0; }

void takeText(void* context, const char* bytes, size_t length) { static_cast<std::string*>(context)->assign(bytes, length); }

void addName(void* context, const char* bytes, size_t length)
{
    static_cast<std::vector<std::string>*>(context)->emplace_back(bytes, length);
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
    const int32_t state = store().keyState(hiveNumber(hive_), full.c_str());
    if (state == 0 || (state == 1 && !canCreate))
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
    return store().keyExists(hiveNumber(hive_), resolve(path).c_str()) != 0;
}

bool Registry::keyWritable(const std::string& path) const
{
    return store().keyWritable(hiveNumber(hive_), resolve(path).c_str()) != 0;
}

bool Registry::valueExists(const std::string& name) const { return valueKind(name) != ValueKind::None; }

ValueKind Registry::valueKind(const std::string& name) const
{
    if (!open_)
        return ValueKind::None;
    int32_t integer = 0;
    return static_cast<ValueKind>(
        store().readValue(hiveNumber(hive_), path_.c_str(), name.c_str(), &integer, nullptr, nullptr));
}

std::vector<std::string> Registry::valueNames() const
{
    std::vector<std::string> out;
    if (open_)
        store().names(hiveNumber(hive_), path_.c_str(), 1, addName, &out);
    return out;
}

std::vector<std::string> Registry::keyNames() const
{
    std::vector<std::string> out;
    if (open_)
        store().names(hiveNumber(hive_), path_.c_str(), 0, addName, &out);
    return out;
}

Registry::Value Registry::readValue(const std::string& name) const
{
    Value out;
    if (open_)
        out.kind = static_cast<ValueKind>(
            store().readValue(hiveNumber(hive_), path_.c_str(), name.c_str(), &out.integer, takeText, &out.text));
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

void Registry::writeInteger(const std::string& name, int32_t v)
{
    if (open_) {
        store().writeValue(hiveNumber(hive_), path_.c_str(), name.c_str(), static_cast<int32_t>(ValueKind::Integer),
                           v, nullptr, 0);
        dirty_ = true;
    }
}

void Registry::writeString(const std::string& name, const std::string& v)
{
    if (open_) {
        store().writeValue(hiveNumber(hive_), path_.c_str(), name.c_str(), static_cast<int32_t>(ValueKind::String), 0,
                           v.data(), v.size());
        dirty_ = true;
    }
}

void Registry::writeBinary(const std::string& name, const std::string& bytes)
{
    if (open_) {
        store().writeValue(hiveNumber(hive_), path_.c_str(), name.c_str(), static_cast<int32_t>(ValueKind::Binary), 0,
                           bytes.data(), bytes.size());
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
    if (!open_ || !store().deleteValue(hiveNumber(hive_), path_.c_str(), name.c_str()))
        return false;
    dirty_ = true;
    return true;
}

bool Registry::deleteKey(const std::string& path)
{
    if (!store().deleteKey(hiveNumber(hive_), resolve(path).c_str()))
        return false;
    dirty_ = true;
    return true;
}

bool Registry::flush()
{
    dirty_ = false;
    return store().flush() != 0;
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
    std::string path;
    store().filePath(hiveNumber(hive), takeText, &path);
    return path;
}

const KvSettingsStore* settingsStore() { return &kLocalStore; }

void useSettingsStore(const KvSettingsStore* other)
{
    const bool own = !other || other == &kLocalStore || other->size < sizeof(KvSettingsStore);
    std::lock_guard<std::recursive_mutex> lock(storeMutex());
    if (!own) {
        // This copy's own settings objects go: nothing of this copy reads or
        // writes the files any more.
        for (auto& hive : g_files)
            for (auto& file : hive)
                file.reset();
        forgetResolvedGroups();
    }
    g_store = own ? &kLocalStore : other;
}

bool readSettingsFile(QIODevice& device, QSettings::SettingsMap& map)
{
    const QByteArray bytes = device.readAll();
    QSettings::SettingsMap read;
    const SettingsTextRead text = readSettingsText(bytes, read);
    const auto* file = qobject_cast<const QFileDevice*>(&device);
    const std::string path = file ? file->fileName().toStdString() : std::string();
    if (file && isMainStoreFile(path)) {
        // The user's store: one that cannot be read in full is kept aside,
        // and only the values that could be read are taken (a line that is
        // not understood would make the next start keep it aside again; a
        // value of a line that is not UTF-8 is not the one written). After
        // a read error none is trusted.
        const bool readError = file->error() != QFileDevice::NoError;
        const std::string why = readError ? file->errorString().toStdString() : text.problem();
        if (why.empty() && !isStoreHeld(path)) {
            map.insert(read);
            return true;
        }
        const QSettings::SettingsMap values = readError ? QSettings::SettingsMap() : trustedValues(read, text);
        if (isStoreHeld(path)) {
            map.insert(values);
            return true;
        }
        const std::string fresh = settingsText(values).toStdString();
        if (keepStoreAside(path, why, readError ? nullptr : &fresh))
            map.insert(values);
        // Read here by QSettings on its own (a sync of its event), the
        // message waits for the windows' thread.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { tellStoreKeptAside(); }, Qt::QueuedConnection);
        return true;
    }
    map.insert(read);
    return true;
}

bool writeSettingsFile(QIODevice& device, const QSettings::SettingsMap& map)
{
    const auto* file = qobject_cast<const QFileDevice*>(&device);
    if (file && isStoreHeld(file->fileName().toStdString()))
        return false;  // never written over: it could not be read in full
    const QByteArray out = settingsText(map);
    return device.write(out) == out.size();
}

} // namespace platform
