#include "platform/registry_ini.h"

#include <cerrno>
#include <cstdlib>

#include "platform/text.h"

namespace platform {
namespace {

// Whole text as a 32-bit integer (decimal, or hexadecimal with "$" or "0x").
bool toInt(const std::string& text, int32_t& out)
{
    const std::string t = trimBlanks(text);
    if (t.empty())
        return false;
    int base = 10;
    std::string digits = t;
    bool neg = false;
    if (digits[0] == '-' || digits[0] == '+') {
        neg = digits[0] == '-';
        digits.erase(digits.begin());
    }
    if (!digits.empty() && digits[0] == '$') {
        base = 16;
        digits.erase(digits.begin());
    } else if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.erase(0, 2);
    }
    if (digits.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(digits.c_str(), &end, base);
    if (errno != 0 || *end != '\0')
        return false;
    const long long s = neg ? -v : v;
    if (base == 10 && (s < INT32_MIN || s > INT32_MAX))
        return false;
    if (base == 16 && (v > 0xFFFFFFFFLL))
        return false;
    out = static_cast<int32_t>(static_cast<uint32_t>(s));
    return true;
}

} // namespace

RegistryIniFile::RegistryIniFile(const std::string& rootKey, Hive hive)
    : root_(rootKey), reg_(hive)
{
    reg_.openKey("\\" + root_, true);
    reg_.closeKey();
}

std::string RegistryIniFile::path(const std::string& section) const
{
    return "\\" + root_ + "\\" + section;
}

std::string RegistryIniFile::ReadString(const std::string& section, const std::string& key,
                                        const std::string& Default) const
{
    if (!reg_.openKey(path(section), false))
        return Default;
    std::string result = Default;
    const Registry::Value v = reg_.readValue(key);
    switch (v.kind) {
    case ValueKind::String:
        result = v.text;
        break;
    case ValueKind::Integer:
        result = std::to_string(v.integer);
        break;
    default:
        break;
    }
    reg_.closeKey();
    return result;
}

int32_t RegistryIniFile::ReadInteger(const std::string& section, const std::string& key,
                                     int32_t Default) const
{
    if (!reg_.openKey(path(section), false))
        return Default;
    int32_t result = Default;
    const Registry::Value v = reg_.readValue(key);
    switch (v.kind) {
    case ValueKind::Integer:
        result = v.integer;
        break;
    case ValueKind::String: {
        int32_t n = 0;
        if (toInt(v.text, n))
            result = n;
        break;
    }
    default:
        break;
    }
    reg_.closeKey();
    return result;
}

bool RegistryIniFile::ReadBool(const std::string& section, const std::string& key, bool Default) const
{
    return ReadInteger(section, key, Default ? 1 : 0) != 0;
}

void RegistryIniFile::WriteString(const std::string& section, const std::string& key,
                                  const std::string& value)
{
    if (reg_.openKey(path(section), true)) {
        reg_.writeString(key, value);
        reg_.closeKey();
    }
}

void RegistryIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value)
{
    if (reg_.openKey(path(section), true)) {
        reg_.writeInteger(key, value);
        reg_.closeKey();
    }
}

void RegistryIniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteInteger(section, key, value ? 1 : 0);
}

bool RegistryIniFile::ValueExists(const std::string& section, const std::string& key) const
{
    if (!reg_.openKey(path(section), false))
        return false;
    const bool exists = reg_.valueExists(key);
    reg_.closeKey();
    return exists;
}

std::vector<std::string> RegistryIniFile::ReadSections() const
{
    if (!reg_.openKey("\\" + root_, false))
        return {};
    auto names = reg_.keyNames();
    reg_.closeKey();
    return names;
}

} // namespace platform
