#pragma once
// Sections and keys over a registry key: each section is a subkey of the root
// key, each key a value. Reads never fail; they fall back to the default.
// Integer reads accept a value stored as text (a value copied from an older
// settings file is text), string reads accept an integer value, and Booleans
// are integers (nonzero true), as the registry's ini view does.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/settings.h"

namespace platform {

class RegistryIniFile {
public:
    // Root key path below the hive, e.g. "Software\QRX\RaVezed" (created).
    explicit RegistryIniFile(const std::string& rootKey, Hive hive = Hive::CurrentUser);

    const std::string& rootKey() const { return root_; }
    Registry& registry() { return reg_; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& Default) const;
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t Default) const;
    bool ReadBool(const std::string& section, const std::string& key, bool Default) const;

    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int32_t value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

    bool ValueExists(const std::string& section, const std::string& key) const;
    std::vector<std::string> ReadSections() const;

    void flush() { reg_.flush(); }

private:
    std::string path(const std::string& section) const;
    std::string root_;
    mutable Registry reg_;
};

} // namespace platform
