/*
 * Implements the settings link's text exchange with an instrument, on top of the host link and the
 * shared received-byte buffer in device(). send clears the buffer and writes a command. wait polls
 * the buffer every 10 ms until a predicate holds and the line has been quiet long enough, failing
 * on a device error text or when the total time runs out. request pairs send and wait. freshStatus
 * reopens the host link to get a new logger status and checks that the logger is unchanged. now
 * formats the PC clock, or a clock set with setPcClock, for the logger menus.
 */
#include "extension/device/settings_link.h"

#include <re2/re2.h>

#include <ctime>

#include "extension/device/device_state.h"
#include "extension/device/settings_pause.h"
#include "extension/host_bridge.h"
#include "extension/import/vyt_data.h"
#include "platform/text.h"

namespace vytsettings {

namespace {

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

PcClock& pcClockSlot()
{
    static PcClock clock;
    return clock;
}

std::chrono::system_clock::time_point pcNow()
{
    const PcClock& c = pcClockSlot();
    // An empty PcClock falls back to the system clock.
    return c ? c() : std::chrono::system_clock::now();
}

// Restores the reopen flag however freshStatus ends.
struct ReopenScope {
    // settingsReopen is set during the close and reopen so that event 34 does not forget the
    // device; the destructor clears it even when an exception escapes.
    ReopenScope() { device().settingsReopen = true; }
    ~ReopenScope() { device().settingsReopen = false; }
    ReopenScope(const ReopenScope&) = delete;
    ReopenScope& operator=(const ReopenScope&) = delete;
};

bool freshStatusComplete(const std::string& text)
{
    // Complete only once a logger name and one of the later status markers have both arrived.
    return (has(text, "rta370") || has(text, "mevo410")) &&
           (has(text, "Hold") || has(text, "Type") || has(text, "Surface-logger:"));
}

std::string two(unsigned v)
{
    // Last two decimal digits with a leading zero, for example 7 gives "07" and 24 gives "24".
    return {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

} // namespace

bool has(std::string_view text, std::string_view needle)
{
    // An empty needle matches any text.
    if (needle.empty())
        return true;
    if (needle.size() > text.size())
        return false;
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i)
        if (platform::equalIgnoringCase(text.substr(i, needle.size()), needle))
            return true;
    return false;
}

std::string settingsSerialFrom(std::string_view text)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Returns the digits after the first "sn" followed by a digit, with case ignored. Example:
    // "SN01234x" gives "01234". The result is empty when there is none.
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        if (platform::lowerAscii(text[i]) == 's' && platform::lowerAscii(text[i + 1]) == 'n' && digit(text[i + 2])) {
            std::size_t end = i + 2;
            while (end < text.size() && digit(text[end]))
                ++end;
            return std::string(text.substr(i + 2, end - i - 2));
        }
    }
    return {};
}

bool deviceError(std::string_view text)
{
    // ERROR, ERR and FAIL count only at a line start after optional blanks; the two phrases count
    // anywhere.
    static const RE2 error("(?:^|[\\r\\n])[ \\t]*(?:ERROR\\b|ERR[: ]|FAIL(?:ED|URE)?\\b)|APPLY aborted|"
                           "Stop logging before Update",
                           [] {
                               RE2::Options o;
                               o.set_encoding(RE2::Options::EncodingLatin1);  // device texts are plain bytes
                               o.set_case_sensitive(false);
                               return o;
                           }());
    return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), error);
}

void setPcClock(PcClock clock) { pcClockSlot() = std::move(clock); }

// ---- the link ----------------------------------------------------------------------------

void SettingsLink::send(const std::string& command)
{
    if (!settingsConnected())
        fail("Connection lost. Run Detect again.");
    DeviceState& d = device();
    // Clearing before the write means wait sees only the answer to this command, and the quiet
    // time counts from the send.
    d.settingsRx.clear();
    d.settingsRxAt = tick();
    const HostServices* h = vyt::host();
    if (VYT_HOST_HAS(h, linkWriteText))
        h->linkWriteText(settingsLink(), command.data(), command.size());
}

std::string SettingsLink::wait(const Predicate& done, unsigned quietMs, unsigned totalMs)
{
    DeviceState& d = device();
    const uint32_t start = tick();
    for (;;) {
        // The unsigned difference survives a wrap of tick; the timeout carries the bytes received
        // so far.
        if (static_cast<uint32_t>(tick() - start) >= totalMs)
            throw Timeout("Timed out waiting for a complete device response. A setting may already have been "
                          "written.\n" +
                              d.settingsRx,
                          d.settingsRx);
        settingsPause(10);
        const std::string text = d.settingsRx;
        // The error test comes before the done test, so an error text fails even when the
        // predicate also holds.
        if (deviceError(text))
            fail("Device rejected the operation:\n" + text);
        // Both conditions must hold. Example: with quietMs 350, a matching text whose last byte
        // came 100 ms ago keeps the loop waiting until 350 ms have passed.
        if (done(text) && static_cast<uint32_t>(tick() - d.settingsRxAt) >= quietMs) {
            // Stored as the latest context, which later normalize calls start from.
            d.settingsContext = text;
            return text;
        }
    }
}

void SettingsLink::pause(unsigned ms) { settingsPause(ms); }

std::string SettingsLink::freshStatus()
{
    DeviceState& d = device();
    const HostServices* h = vyt::host();
    {
        ReopenScope reopening;
        if (VYT_HOST_HAS(h, linkClose) && settingsLink())
            h->linkClose(settingsLink());
        pause(750);
        d.settingsRx.clear();
        d.settingsRxAt = tick();
        if (VYT_HOST_HAS(h, linkOpen) && settingsLink())
            h->linkOpen(settingsLink());
    }
    const std::string text = wait(freshStatusComplete, 350, 8000);
    // The serial is compared only when one was taken from the detection banner.
    if (!d.settingsSerial.empty() && settingsSerialFrom(text) != d.settingsSerial)
        fail("Logger serial number changed. Run Detect again.");
    // Any kind other than SurfaceLogger expects the RTA370 banner.
    const bool surface = d.settingsKind == Kind::SurfaceLogger;
    if (!has(text, surface ? "MEVO410 Surface logger" : "RTA370 Instrument logger"))
        fail("Detected logger mode changed. Run Detect again.");
    return text;
}

Clock SettingsLink::now(bool utc, int32_t offsetSeconds)
{
    // The reading is moved by plain calendar arithmetic on the wall time read
    // (local or UTC), so carries into minutes, hours and dates are exact.
    const std::time_t read = std::chrono::system_clock::to_time_t(pcNow());
    std::tm wall{};
    if (utc)
        gmtime_r(&read, &wall);
    else
        localtime_r(&read, &wall);
    // timegm reads the wall fields as UTC, so adding the offset and converting back is plain
    // calendar arithmetic with no daylight-saving shift. Example: 2023-12-31 23:59:30 plus 45 s
    // gives 2024-01-01 00:00:15.
    std::time_t moved = timegm(&wall) + offsetSeconds;
    std::tm t{};
    gmtime_r(&moved, &t);
    const unsigned year = static_cast<unsigned>(t.tm_year + 1900);
    // The year is checked after the offset, because the menu form keeps only two digits.
    if (year < 2000 || year > 2099)
        fail("Logger clocks require a PC year from 2000 through 2099");
    const unsigned month = static_cast<unsigned>(t.tm_mon + 1);
    const unsigned day = static_cast<unsigned>(t.tm_mday);
    const unsigned hour = static_cast<unsigned>(t.tm_hour);
    const unsigned minute = static_cast<unsigned>(t.tm_min);
    const unsigned second = static_cast<unsigned>(t.tm_sec);
    Clock c;
    // Example: "24-01-01-00-00-15" for the menu, with date "2024-01-01" and time "00:00:15".
    c.menu = two(year % 100) + "-" + two(month) + "-" + two(day) + "-" + two(hour) + "-" + two(minute) + "-" +
             two(second);
    c.date = std::to_string(year) + "-" + two(month) + "-" + two(day);
    c.time = two(hour) + ":" + two(minute) + ":" + two(second);
    c.seconds = timestamp(c.date, c.time);
    return c;
}

double SettingsLink::timestamp(const std::string& date, const std::string& time)
{
    return static_cast<double>(vyt::stamp(date, time));
}

std::string request(Link& link, const std::string& command, const Predicate& done, unsigned quietMs,
                    unsigned totalMs)
{
    // The send clears the buffer before the wait begins, so the predicate judges only this
    // command's answer.
    link.send(command);
    return link.wait(done, quietMs, totalMs);
}

} // namespace vytsettings
