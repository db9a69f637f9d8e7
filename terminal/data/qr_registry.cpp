/*
 * Typed reads of the settings store that end in the caller's default instead of failing, a float
 * writer that keeps a value's stored kind, and a column splitter. Each Read...Def method runs its
 * own read inside readOrDefault, which catches any exception, traces it and tells the user the
 * first time that setting path fails. A string value is written as FloatAsFoundText and read back
 * by ReadFloatDef with a comma accepted as the decimal point.
 */
#include "terminal/data/qr_registry.h"

#include <charconv>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>

#include "platform/inifile.h"
#include "platform/prompt.h"
#include "platform/trace.h"

namespace kvdata {

namespace {

// A value that is missing or of another form gives the default without a
// word. Anything else going wrong in a read is traced and told once per
// value, and the default is used.
template <typename T, typename Read>
T readOrDefault(const TqrRegistry& registry, const std::string& name, const T& fallback, Read read)
{
    try {
        return read();
    } catch (const std::exception& e) {
        // Static locals belong to each template instantiation, and each method's lambda is its own
        // type, so every Read...Def method keeps its own lock and set and tells a value once for
        // itself.
        static std::mutex lock;
        static std::set<std::string> told;
        const std::string value = registry.currentPath() + "\\" + name;
        platform::trace("setting " + value + " not read: " + e.what());
        bool first;
        {
            std::lock_guard<std::mutex> guard(lock);
            first = told.insert(value).second;
        }
        if (first)
            platform::showError("The setting " + value + " could not be read (" + e.what() + ").\r"
                                + "Its default is used.");
        return fallback;
    }
}

} // namespace

int32_t TqrRegistry::ReadIntegerDef(const std::string& Name, int32_t Default) const
{
    return readOrDefault(*this, Name, Default, [&] { return readInteger(Name).value_or(Default); });
}

std::string TqrRegistry::ReadStringDef(const std::string& Name, const std::string& Default) const
{
    return readOrDefault(*this, Name, Default, [&] { return readString(Name).value_or(Default); });
}

bool TqrRegistry::ReadBoolDef(const std::string& Name, bool Default) const
{
    return readOrDefault(*this, Name, Default, [&] {
        const auto v = readInteger(Name);
        return v ? *v != 0 : Default;
    });
}

double TqrRegistry::ReadFloatDef(const std::string& Name, double Default) const
{
    return readOrDefault(*this, Name, Default, [&] {
        switch (valueKind(Name)) {
        case platform::ValueKind::Binary: {
            const auto b = readBinary(Name);
            // Anything but exactly 8 bytes gives Default; the bytes are taken in the machine's own
            // order.
            if (!b || b->size() != 8)
                return Default;
            double v;
            std::memcpy(&v, b->data(), 8);
            return v;
        }
        case platform::ValueKind::String: {
            std::string s = readString(Name).value_or("");
            const size_t comma = s.find(',');
            if (comma != std::string::npos)
                s[comma] = '.';
            // Only one comma is accepted: "1,5" reads as 1.5, while "1,234,5" still holds a comma
            // after the swap and gives Default.
            if (s.find(',') != std::string::npos)
                return Default;
            double v;
            return platform::TextToFloatEither(s, v) ? v : Default;
        }
        default:
            return Default;
        }
    });
}

void TqrRegistry::WriteFloatAsFound(const std::string& Name, double Value)
{
    // A missing value is not a string, so it is written as a binary double.
    if (valueKind(Name) == platform::ValueKind::String) {
        // The bare text form of zero is empty, which would read back as the
        // reader's default instead of 0.
        const std::string text = FloatAsFoundText(Value);
        writeString(Name, text.empty() ? std::string(1, '0') : text);
    } else {
        writeFloat(Name, Value);
    }
}

std::string FloatAsFoundText(double Value)
{
    if (Value == 0)
        Value = 0;  // no "-0"
    // The largest double has 309 integer digits; with sign, point and 15 decimals it fits.
    char buf[400];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::fixed, 15);
    if (ec != std::errc())
        return std::string();
    std::string s(buf, ptr);
    // 0 gives "0.000000000000000", which strips to "." and so to empty; 1e-20 rounds to the same
    // text.
    size_t b = 0, e = s.size();
    while (b < e && s[b] == '0')
        ++b;
    while (e > b && s[e - 1] == '0')
        --e;
    s.erase(e);
    s.erase(0, b);
    // A minus sign keeps the zero behind it ("-0.5" stays "-0.5"), as the
    // zeros inside the text are kept.
    return s == "." ? std::string() : s;
}

std::string GetColumnText(const std::string& Row, char Delimiter, int N)
{
    if (N < 0)
        return " ";
    // With Row "a;b;;d" and ';', N=2 starts at 4 on an empty field and gives " ", N=3 gives "d",
    // N=4 runs out of delimiters and gives " ".
    size_t start = 0;
    for (int i = 0; i < N; ++i) {
        const size_t p = Row.find(Delimiter, start);
        if (p == std::string::npos)
            return " ";
        start = p + 1;
    }
    const size_t end = Row.find(Delimiter, start);
    const std::string field = Row.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return field.empty() ? " " : field;
}

} // namespace kvdata
