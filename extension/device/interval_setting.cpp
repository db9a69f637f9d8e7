/*
 * Reads, recognises and sets the KV500 probe's measuring interval by matching text patterns
 * against the probe's menu output. intervalValue extracts the shown interval as seconds.
 * advertised checks that a menu offers an entry's value under its key letter. setInterval drives
 * the menu: it normalizes to the main menu, shows the interval, opens the selection menu, presses
 * the entry's key and returns. It then reads the interval again and compares the result with the
 * requested one.
 */
#include "extension/device/interval_setting.h"

#include <re2/re2.h>

#include <stdexcept>

#include "extension/device/probe_menu.h"
#include "platform/text.h"

namespace vytsettings {

namespace {

RE2::Options noCase()
{
    RE2::Options o;
    // Latin-1 makes every device byte a single character, so arbitrary bytes match one to one.
    o.set_encoding(RE2::Options::EncodingLatin1);
    o.set_case_sensitive(false);
    return o;
}

// Number and unit as seconds; -1 when the number is beyond any interval.
int64_t toSeconds(const std::string& number, const std::string& unit)
{
    // More than 12 digits returns -1 before stoll, which could overflow; 12 digits times 3600
    // still fits in int64. Example: "5" with "min" gives 300.
    if (number.size() > 12)
        return -1;
    int64_t n = std::stoll(number);
    // Only the unit's first letter decides; "sec" leaves the number unchanged. The patterns always
    // capture a unit, so unit[0] exists.
    const char u = platform::lowerAscii(unit[0]);
    if (u == 'm')
        n *= 60;
    else if (u == 'h')
        n *= 3600;
    return n;
}

bool anyMatch(std::string_view text, const RE2& pattern, int64_t seconds)
{
    re2::StringPiece rest(text.data(), text.size());
    std::string number, unit;
    // FindAndConsume advances rest past each match, so every occurrence in the text is tried, not
    // just the first.
    while (RE2::FindAndConsume(&rest, pattern, &number, &unit))
        if (toSeconds(number, unit) == seconds)
            return true;
    return false;
}

// Wait condition after pressing I: a positive interval is shown and a y/n question follows.
bool intervalShown(const std::string& t) { return intervalValue(t) > 0 && yn(t); }

} // namespace

int64_t intervalValue(std::string_view text)
{
    static const RE2 shown("measuring interval\\s*[:=]?\\s*([0-9]+)\\s*(sec|min|hour)", noCase());
    std::string number, unit;
    if (!RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), shown, &number, &unit))
        return -1;
    return toSeconds(number, unit);
}

bool advertised(std::string_view text, const Interval& interval)
{
    const std::string k(1, interval.key);
    // A key is either "<L>" or the letter at a word start followed by one of = : . ). Example for
    // key 'O': "<O>" or "O)".
    const std::string key = "(?:<" + k + ">|\\b" + k + "[=:.)])";
    const RE2 keyFirst(key + "[ \\t]*([0-9]+)[ \\t]*(sec|min|hour)", noCase());
    // Up to 8 characters on the same line, without crossing < or >, may stand between the value
    // and its key, as in "10 sec  <O>".
    const RE2 valueFirst("([0-9]+)[ \\t]*(sec|min|hour)[^\\r\\n<>]{0,8}" + key, noCase());
    return anyMatch(text, keyFirst, interval.seconds) || anyMatch(text, valueFirst, interval.seconds);
}

void setInterval(Link& link, int32_t index, const std::string& context)
{
    if (index < 0 || index >= static_cast<int32_t>(intervals.size()))
        throw std::runtime_error("Invalid interval");
    const Interval& entry = intervals[static_cast<std::size_t>(index)];
    normalize(link, context);
    request(link, "I", intervalShown, 300, 12000);
    link.pause(300);
    // The wait also requires the last table entry, so the whole selection menu has arrived before
    // it is checked.
    const std::string menu = request(
        link, "Y",
        [](const std::string& t) { return has(t, "select measuring interval:") && advertised(t, intervals.back()); },
        500, 12000);
    // The check runs before the key is sent, so an absent entry leaves the probe unchanged.
    if (!advertised(menu, entry))
        throw std::runtime_error("The requested interval was not found in the instrument menu. No interval was "
                                 "written.");
    link.pause(450);
    link.send(std::string(1, entry.key));
    link.pause(120);
    request(link, "\r", [](const std::string& t) { return mainMenu(t); }, 500, 12000);
    link.pause(350);
    const int64_t value = intervalValue(request(link, "I", intervalShown, 300, 12000));
    link.pause(250);
    // G returns the probe to its main menu before the comparison, so it is left there even when
    // the readback differs.
    request(link, "G", [](const std::string& t) { return mainMenu(t); }, 500, 12000);
    if (value != entry.seconds)
        throw std::runtime_error("KV500 interval readback does not match the requested value.");
}

} // namespace vytsettings
