#include "terminal/ui/core/remote/remote_text.h"

#include <QString>

#include <charconv>

#include "platform/text.h"

namespace kvui {

namespace {

template <class T>
bool parseWhole(const std::string& text, T& value)
{
    const std::string t = platform::trimBlanks(text);
    const char* first = t.data();
    const char* last = t.data() + t.size();
    if (first < last && *first == '+')
        ++first;
    if (first == last)
        return false;
    const auto [end, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && end == last;
}

} // namespace

int32_t WholeNumber(const std::string& Text, int32_t Default)
{
    int32_t v = 0;
    return parseWhole(Text, v) ? v : Default;
}

bool WholeNumber64(const std::string& Text, int64_t& Value)
{
    return parseWhole(Text, Value);
}

bool SameTextUtf8(const std::string& A, const std::string& B)
{
    return QString::fromUtf8(A.data(), static_cast<qsizetype>(A.size()))
               .compare(QString::fromUtf8(B.data(), static_cast<qsizetype>(B.size())), Qt::CaseInsensitive) == 0;
}

std::vector<std::string> SplitCommaText(const std::string& Text)
{
    std::vector<std::string> out;
    std::size_t p = 0;
    const auto blank = [&](std::size_t i) { return static_cast<unsigned char>(Text[i]) <= ' '; };
    while (p < Text.size() && blank(p))
        ++p;
    while (p < Text.size()) {
        std::string entry;
        if (Text[p] == '"') {
            ++p;
            while (p < Text.size()) {
                if (Text[p] == '"') {
                    if (p + 1 < Text.size() && Text[p + 1] == '"') {
                        entry.push_back('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                entry.push_back(Text[p++]);
            }
        } else {
            while (p < Text.size() && !blank(p) && Text[p] != ',')
                entry.push_back(Text[p++]);
        }
        out.push_back(entry);
        while (p < Text.size() && blank(p))
            ++p;
        if (p < Text.size() && Text[p] == ',') {
            ++p;
            while (p < Text.size() && blank(p))
                ++p;
            if (p == Text.size())
                out.emplace_back();  // a comma at the end leaves an empty entry
        }
    }
    return out;
}

std::string ReplaceAll(std::string Text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return Text;
    for (std::size_t p = Text.find(from); p != std::string::npos; p = Text.find(from, p + to.size()))
        Text.replace(p, from.size(), to);
    return Text;
}

} // namespace kvui
