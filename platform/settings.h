#pragma once
// The registry-shaped settings store. Keys are paths below a hive, such as
// "Software\QRX\RaVezed\AlertParameters"; each key holds named values of three
// kinds (32-bit integer, string, binary), as the Windows registry does, and
// names of keys and values match without regard to letter case.
//
// Storage: QSettings files of our own typed format, so a value keeps its kind:
//   the current user: $XDG_CONFIG_HOME/QRX/RaVezed.conf for Software\QRX\RaVezed\...
//                     and $XDG_CONFIG_HOME/QRX.conf for other keys under Software\QRX
//   the machine:      the same names under $KV_SYSTEM_CONFIG_DIR (default /etc/xdg)
// A settings file reads the same whatever its line ends. The user's store
// (RaVezed.conf) that cannot be read in full is never written over: it is kept
// under a backup name and the program goes on with its defaults
// (settings_aside.h).
// This header carries no Qt type.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/settings_store.h"

namespace platform {

enum class Hive { CurrentUser, LocalMachine };
enum class ValueKind { None, Integer, String, Binary };

class Registry {
public:
    explicit Registry(Hive hive = Hive::CurrentUser);
    ~Registry();  // writes the file when this object changed anything
    Registry(const Registry&) = default;
    Registry& operator=(const Registry&) = default;

    Hive rootKey() const { return hive_; }
    void setRootKey(Hive h);

    // A path with a leading "\" is absolute; without one it is relative to the
    // open key (absolute when none is open). Returns false when the key does
    // not exist and may not be created.
    bool openKey(const std::string& path, bool canCreate);
    bool openKeyReadOnly(const std::string& path) { return openKey(path, false); }
    void closeKey();
    bool isOpen() const { return open_; }
    const std::string& currentPath() const { return path_; }

    bool keyExists(const std::string& path) const;
    // Whether this process may write the key (the file that holds it can be
    // written, or created with its folders).
    bool keyWritable(const std::string& path) const;
    bool valueExists(const std::string& name) const;
    ValueKind valueKind(const std::string& name) const;
    std::vector<std::string> valueNames() const;
    std::vector<std::string> keyNames() const;

    // A value of any kind in one lookup: its kind (None when missing), and
    // the number or the text (the bytes of a binary value).
    struct Value {
        ValueKind kind = ValueKind::None;
        int32_t integer = 0;
        std::string text;
    };
    Value readValue(const std::string& name) const;

    // Reads: nullopt when the value is missing or of another kind.
    std::optional<int32_t> readInteger(const std::string& name) const;
    std::optional<std::string> readString(const std::string& name) const;
    std::optional<std::string> readBinary(const std::string& name) const;

    void writeInteger(const std::string& name, int32_t v);
    void writeString(const std::string& name, const std::string& v);
    void writeBinary(const std::string& name, const std::string& bytes);
    void writeBool(const std::string& name, bool v) { writeInteger(name, v ? 1 : 0); }
    void writeFloat(const std::string& name, double v);  // 8-byte binary double

    bool deleteValue(const std::string& name);
    bool deleteKey(const std::string& path);

    // Writes pending changes of the whole store to disk (also done when an
    // object that changed something goes). False when a settings file could
    // not be written: the user is told once, with the reason (again only
    // after a later write succeeded), and the values live on in memory.
    bool flush();

private:
    std::string resolve(const std::string& path) const;
    Hive hive_;
    bool open_ = false;
    std::string path_;  // absolute, components joined by "\", no leading "\"
    bool dirty_ = false;
};

// True when the program runs with administrator rights (root here); the alert
// settings then live in the machine hive.
bool runningAsAdministrator();

// The settings files in use (for messages and tests).
std::string settingsFilePath(Hive hive);

// This copy's store as a table of plain functions (platform/settings_store.h),
// for a program to hand to a library that carries its own copy of this code.
const KvSettingsStore* settingsStore();
// Makes every Registry of this copy read and write through `store`, another
// copy's that the program which loaded this one handed over: this copy's own
// settings objects go, and the process has one store, one state and one
// writer. Null (or this copy's own, or an older table) goes back to this
// copy's own files.
void useSettingsStore(const KvSettingsStore* store);

// Whether this copy of the settings code is the only one in the process that
// writes the files. While it is, a key path found missing is remembered until
// something is written; a library carrying its own copy (the extension
// library) ends that before it is loaded. Off unless a program turns it on.
void setSoleSettingsWriter(bool sole);

} // namespace platform
