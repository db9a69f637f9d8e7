#include "extension/import/preset.h"
#include "extension/import/native.h"
#include "extension/settings_keys.h"

#include "platform/date_stamp.h"
#include "platform/settings.h"
#include "platform/text.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>

namespace vytpreset {

namespace {

const char* const kTags[3] = {"VYT choices 1", "VYT choices 2", "VYT choices 3"};

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// ---- writing ----
void putU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void putText(std::string& out, std::string_view s)
{
    putU32(out, static_cast<std::uint32_t>(s.size()));
    out.append(s);
}
void putFlag(std::string& out, bool v) { putU32(out, v ? 1 : 0); }
void putNumber(std::string& out, double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// ---- reading ----
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    bool b()
    {
        const std::uint32_t v = u32();
        if (v > 1)
            throw std::runtime_error("Invalid saved checkbox");
        return v == 1;
    }
    double d()
    {
        need(8);
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
        pos_ += 8;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v))
            throw std::runtime_error("Invalid saved number");
        return v;
    }
    std::string s()
    {
        const std::uint32_t n = u32();
        need(n);
        std::string text(bytes_.substr(pos_, n));
        pos_ += n;
        return text;
    }
    int mode(std::uint32_t limit)
    {
        const std::uint32_t v = u32();
        if (v > limit)
            throw std::runtime_error("Invalid saved conversion");
        return static_cast<int>(v);
    }
    bool atEnd() const { return pos_ == bytes_.size(); }

private:
    void need(std::size_t n)
    {
        if (bytes_.size() - pos_ < n)
            throw std::runtime_error("Incomplete saved choices");
    }
    std::uint32_t u32()
    {
        need(4);
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
        pos_ += 4;
        return v;
    }

    std::string_view bytes_;
    std::size_t pos_ = 0;
};

bool lastUsedForm(std::string_view t)
{
    static const char form[] = "0000-00-00 00:00:00";
    if (t.size() != sizeof form - 1)
        return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (form[i] == '0' ? !(t[i] >= '0' && t[i] <= '9') : t[i] != form[i])
            return false;
    }
    return true;
}

} // namespace

std::string signature(const vyt::Data& table)
{
    std::string family = "FIELDS";
    for (const auto& comment : table.comments) {
        std::string line = platform::trim(comment, platform::kBlanksAndLineEnds);
        if (!line.empty() && line[0] == '#')
            line = platform::trim(std::string_view(line).substr(1), platform::kBlanksAndLineEnds);
        bool found = false;
        for (const char* word : {"RTA370", "MEVO410", "Floatrec"}) {
            if (startsWith(line, word)) {
                family = word;
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    std::string sig = "VYT-CONVERT-1|" + family;
    for (const auto& name : table.fields)
        sig += "|" + std::to_string(name.size()) + ":" + name;
    for (const auto& comment : table.comments) {
        if (comment.find("PAR source unit: uEinstein/(cm2*s)") != std::string::npos)
            sig += "|PAR:cm2";
        else if (comment.find("PAR source unit: uEinstein/(m2*s)") != std::string::npos)
            sig += "|PAR:m2";
    }
    return sig;
}

std::string key(std::string_view sig)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(vytnative::fnv1a(sig)));
    return text;
}

std::string encode(const Record& r)
{
    const vyt::Choices& c = r.choices;
    std::string out;
    putText(out, kTags[2]);
    putText(out, r.signature);
    putText(out, r.lastUsed);
    putText(out, r.previousFile);
    putU32(out, static_cast<std::uint32_t>(c.oxrUnits));
    putU32(out, static_cast<std::uint32_t>(c.oxUnits));
    putU32(out, static_cast<std::uint32_t>(c.salinityMethod));
    putU32(out, static_cast<std::uint32_t>(c.depthMethod));
    putU32(out, static_cast<std::uint32_t>(c.parConvert));
    putU32(out, static_cast<std::uint32_t>(c.parUnit));
    putFlag(out, c.addSound);
    putFlag(out, c.keepC);
    putFlag(out, c.keepP);
    putFlag(out, c.keepPar);
    putFlag(out, c.useGps);
    putNumber(out, c.latitude);
    putNumber(out, c.longitude);
    putNumber(out, c.missingTemperature);
    putNumber(out, c.missingSalinity);
    putNumber(out, c.airPressure);
    putFlag(out, c.hasMissingTemperature);
    putFlag(out, c.hasMissingSalinity);
    putU32(out, static_cast<std::uint32_t>(c.keep.size()));
    for (const auto& [name, keep] : c.keep) {
        putText(out, name);
        putFlag(out, keep);
    }
    putFlag(out, c.addFahrenheit);
    putU32(out, static_cast<std::uint32_t>(c.temperatureScale));
    putU32(out, static_cast<std::uint32_t>(c.densityMethod));
    putU32(out, static_cast<std::uint32_t>(c.soundMethod));
    putU32(out, static_cast<std::uint32_t>(c.oxrGsw));
    putU32(out, static_cast<std::uint32_t>(c.oxGsw));
    putU32(out, static_cast<std::uint32_t>(c.upcast));
    putFlag(out, c.addSaCt);
    putFlag(out, c.atlas);
    putFlag(out, c.useCalculatedSalinity);
    return out;
}

bool decode(std::string_view bytes, const std::string& sig, Record& record)
{
    if (bytes.size() > kMaxRecordBytes)
        return false;
    try {
        Reader in(bytes);
        const std::string tag = in.s();
        int version = 0;
        for (int v = 0; v < 3; ++v)
            if (tag == kTags[v])
                version = v + 1;
        if (version == 0)
            return false;
        Record r;
        r.signature = in.s();
        if (r.signature != sig)
            return false;
        r.lastUsed = in.s();
        if (!lastUsedForm(r.lastUsed))
            return false;
        r.previousFile = in.s();
        vyt::Choices& c = r.choices;
        const bool v3 = version == 3;
        c.oxrUnits = in.mode(v3 ? 6 : 3);
        c.oxUnits = in.mode(v3 ? 6 : 3);
        c.salinityMethod = in.mode(v3 ? 3 : 1);
        c.depthMethod = in.mode(v3 ? 5 : 1);
        c.parConvert = in.mode(1);
        c.parUnit = in.mode(2);
        c.addSound = in.b();
        c.keepC = in.b();
        c.keepP = in.b();
        c.keepPar = in.b();
        c.useGps = in.b();
        c.latitude = in.d();
        c.longitude = in.d();
        c.missingTemperature = in.d();
        c.missingSalinity = in.d();
        c.airPressure = in.d();
        if (std::fabs(c.latitude) > 90 || std::fabs(c.longitude) > 180)
            return false;
        c.hasMissingTemperature = in.b();
        c.hasMissingSalinity = in.b();
        const int entries = in.mode(100);
        for (int i = 0; i < entries; ++i) {
            std::string name = in.s();
            const bool keep = in.b();
            if (!c.keep.emplace(std::move(name), keep).second)
                return false;
        }
        if (version >= 2)
            c.addFahrenheit = in.b();
        if (v3) {
            c.temperatureScale = in.mode(2);
            c.densityMethod = in.mode(3);
            c.soundMethod = in.mode(4);
            c.oxrGsw = in.mode(1);
            c.oxGsw = in.mode(1);
            c.upcast = in.mode(1);
            c.addSaCt = in.b();
            c.atlas = in.b();
            c.useCalculatedSalinity = in.b();
        }
        if (!in.atEnd())
            return false;
        if (c.parConvert == 1 && c.parUnit == 0)
            return false;
        record = std::move(r);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

std::string nowText() { return platform::localStamp("yyyy-mm-dd hh:nn:ss"); }

bool load(const std::string& sig, Record& record)
{
    platform::Registry registry(platform::Hive::CurrentUser);
    if (!registry.openKey(vytkeys::kConvertPresets.path, false))
        return false;
    const auto bytes = registry.readBinary(key(sig));
    return bytes && decode(*bytes, sig, record);
}

bool save(const Record& record)
{
    const std::string bytes = encode(record);
    if (bytes.size() > kMaxRecordBytes)
        return false;
    platform::Registry registry(platform::Hive::CurrentUser);
    if (!registry.openKey(vytkeys::kConvertPresets.path, true))
        return false;
    registry.writeBinary(key(record.signature), bytes);
    registry.flush();
    return true;
}

} // namespace vytpreset
