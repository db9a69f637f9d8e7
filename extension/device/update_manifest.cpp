#include "extension/device/update_manifest.h"

#include <stdexcept>

#include "extension/settings_keys.h"
#include "platform/codepage.h"
#include "platform/settings.h"

namespace vytupdate {

namespace {

[[noreturn]] void fail(const char* text) { throw std::runtime_error(text); }

bool isSpace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string setting(const vytkeys::Key& key)
{
    platform::Registry reg;
    if (!reg.openKeyReadOnly(key.path))
        return {};
    return reg.readString(key.name).value_or(key.text);
}

const std::string& member(const std::map<std::string, std::string>& m, const char* key)
{
    const auto it = m.find(key);
    if (it == m.end())
        throw std::runtime_error(std::string("The update manifest has no \"") + key + "\" entry");
    return it->second;
}

} // namespace

std::string serverHost()
{
    std::string host = setting(vytkeys::kUpdateServer);
    return host.empty() ? std::string(kDefaultUpdateHost) : host;
}

std::string serverBase() { return "https://" + serverHost() + "/software/"; }

std::string caBundle() { return setting(vytkeys::kCaBundle); }

void Json::skip()
{
    while (pos_ < text_.size() && isSpace(text_[pos_]))
        ++pos_;
}

void Json::expect(char c)
{
    skip();
    if (pos_ >= text_.size() || text_[pos_] != c)
        fail("Invalid update manifest JSON");
    ++pos_;
}

std::string Json::string()
{
    expect('"');
    std::string out;
    for (;;) {
        if (pos_ >= text_.size())
            fail("Unterminated JSON string");
        const char c = text_[pos_++];
        if (c == '"')
            return out;
        if (static_cast<unsigned char>(c) < 0x20)
            fail("Invalid JSON string");
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos_ >= text_.size())
            fail("Unterminated JSON string");
        const char e = text_[pos_++];
        switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\x08'; break;
        case 'f': out += '\x0C'; break;
        case 'n': out += '\x0A'; break;
        case 'r': out += '\x0D'; break;
        case 't': out += '\x09'; break;
        case 'u': {
            if (text_.size() - pos_ < 4)
                fail("Invalid JSON escape");
            unsigned cp = 0;
            for (int i = 0; i < 4; ++i) {
                const int v = hexValue(text_[pos_ + i]);
                if (v < 0)
                    fail("Invalid JSON escape");
                cp = cp * 16 + static_cast<unsigned>(v);
            }
            pos_ += 4;
            if (cp >= 0xD800 && cp <= 0xDFFF)
                fail("Unsupported JSON surrogate");
            platform::appendUtf8(out, cp);
            break;
        }
        default:
            fail("Invalid JSON escape");
        }
    }
}

std::map<std::string, std::string> Json::object()
{
    std::map<std::string, std::string> result;
    expect('{');
    skip();
    if (pos_ < text_.size() && text_[pos_] == '}') {
        ++pos_;
    } else {
        for (;;) {
            std::string key = string();
            expect(':');
            skip();
            if (pos_ >= text_.size() || text_[pos_] != '"')
                fail("Invalid update manifest JSON");
            std::string value = string();
            if (!result.emplace(std::move(key), std::move(value)).second)
                fail("Duplicate manifest key");
            skip();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == '}') {
                ++pos_;
                break;
            }
            fail("Invalid update manifest JSON");
        }
    }
    skip();
    if (pos_ != text_.size())
        fail("Unexpected manifest data");
    return result;
}

std::map<std::string, std::string> manifestMembers(std::string_view bytes, const char* sizeError)
{
    if (bytes.empty() || bytes.size() > kManifestCap)
        fail(sizeError);
    const std::size_t start = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    return Json(bytes, start).object();
}

Manifest parse(std::string_view bytes)
{
    const auto members = manifestMembers(bytes, "Invalid update manifest size");

    Manifest m;
    m.version = member(members, "version");
    m.url = member(members, "url");
    m.readme_url = member(members, "readme_url");
    m.sha256 = member(members, "sha256");

    version(m.version);
    if (!url(m.url, ".zip"))
        fail("Invalid MEVO download link");
    if (!m.readme_url.empty() && !url(m.readme_url, ".txt"))
        fail("Invalid MEVO release notes link");
    if (!m.sha256.empty()) {
        bool ok = m.sha256.size() == 64;
        for (char c : m.sha256)
            ok = ok && hexValue(c) >= 0;
        if (!ok)
            fail("Invalid ZIP checksum");
    }
    return m;
}

Version version(std::string_view text)
{
    Version v{0, 0, 0, 0};
    std::size_t parts = 0;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t dot = text.find('.', pos);
        const std::string_view part = text.substr(pos, dot == std::string_view::npos ? text.npos : dot - pos);
        if (parts == 4 || part.empty() || part.size() > 5)
            fail("Invalid software version");
        uint32_t n = 0;
        for (char c : part) {
            if (c < '0' || c > '9')
                fail("Invalid software version");
            n = n * 10 + static_cast<uint32_t>(c - '0');
        }
        if (n > 65535)
            fail("Invalid software version");
        v[parts++] = n;
        if (dot == std::string_view::npos)
            break;
        pos = dot + 1;
    }
    if (parts < 3)
        fail("Invalid software version");
    return v;
}

bool url(std::string_view link, std::string_view suffix)
{
    const std::string base = serverBase();
    if (link.size() > 2048 || link.substr(0, base.size()) != base)
        return false;
    if (link.size() <= base.size() + suffix.size())
        return false;
    if (link.substr(link.size() - suffix.size()) != suffix)
        return false;
    const std::string_view rest = link.substr(base.size());
    if (rest.find("..") != std::string_view::npos)
        return false;
    for (char c : rest) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '/' || c == '_';
        if (!plain)
            return false;
    }
    return true;
}

} // namespace vytupdate
