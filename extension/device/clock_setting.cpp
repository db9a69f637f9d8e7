/*
 * Sets a device clock from the PC clock and proves it by reading it back. sdClock drives the
 * probe's menu: it types the date and time one echoed character at a time, sends the last five
 * characters timed ahead by the measured typing speed, answers the LT/GMT question through
 * zoneAnswer and checks the read-back with verifyClock before leaving the menu. loggerClock sends
 * the whole time as one line, then checks the logger's fresh status. Every failure is a
 * std::runtime_error raised by fail, carrying text for the user.
 */
#include "extension/device/clock_setting.h"

#include <re2/re2.h>

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

#include "extension/device/probe_menu.h"
#include "platform/text.h"

namespace vytsettings {

namespace {

RE2::Options noCase()
{
    RE2::Options o;
    o.set_encoding(RE2::Options::EncodingLatin1);  // device texts are plain bytes
    o.set_case_sensitive(false);
    return o;
}

re2::StringPiece piece(std::string_view t) { return {t.data(), t.size()}; }

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// Types each character, waiting for its echo, then lets the probe catch up.
void type(Link& link, std::string_view chars)
{
    for (const char c : chars) {
        const std::string one(1, c);
        // Each character is sent alone, and the next is sent only after a reply contains this one.
        request(link, one, [&one](const std::string& t) { return t.find(one) != std::string::npos; }, 0, 8000);
        link.pause(60);
    }
}

} // namespace

std::string zoneAnswer(std::string_view text, bool gmt)
{
    // The first three patterns name the current zone and the last names the zone offered; they are
    // tried in that order and the first match wins.
    static const RE2 current("current timezone is\\s*\\(?(LT|GMT)", noCase());
    static const RE2 timeLine("Time[^\\r\\n]*\\b(LT|GMT)\\b", noCase());
    static const RE2 beforeChange("(GMT|LT)[^\\r\\n]*change", noCase());
    static const RE2 offered("change[^\\r\\n]*to\\s*(GMT|LT)", noCase());
    std::string zone;
    if (RE2::PartialMatch(piece(text), current, &zone) || RE2::PartialMatch(piece(text), timeLine, &zone) ||
        RE2::PartialMatch(piece(text), beforeChange, &zone)) {
        zone = platform::lowerAscii(zone);
    } else if (RE2::PartialMatch(piece(text), offered, &zone)) {
        // For example, "change to LT" means the device is on GMT now.
        zone = platform::lowerAscii(zone) == "gmt" ? "lt" : "gmt";  // the zone offered is the other one
    } else {
        fail("Unrecognized LT/GMT question; clock may already have been written.");
    }
    if (!yn(text))
        fail("Incomplete timezone question");
    // Y asks for a change. Example: current GMT with gmt false gives true == false, so Y; current
    // LT with gmt false gives N.
    return (zone == "gmt") == gmt ? "N" : "Y";
}

bool format(std::string_view text) { return has(text, "format:") && has(text, "yy-mm-dd-hh-mm-ss"); }

void sdClock(Link& link, bool gmt, const std::string& context)
{
    normalize(link, context);
    // S opens the change prompt, and Y brings the format prompt where the time is typed.
    request(link, "S", [](const std::string& t) { return has(t, "change:") && yn(t); }, 300, 12000);
    request(link, "Y", [](const std::string& t) { return format(t); }, 250, 12000);

    const Clock first = link.now(gmt, 0);
    // The year is checked from the PC date before any digit is typed.
    if (std::stoi(first.date.substr(0, 4)) > kProbeLastYear)
        fail("KV500 requires a year through 2079");
    const std::string head = first.menu.substr(0, 12);  // "yy-mm-dd-hh-"
    type(link, head);

    const Clock second = link.now(gmt, 0);
    // This is the time taken to type the first twelve characters. A negative value or one over 30
    // s means the PC clock jumped or the link stalled, and the entry stops before the minutes and
    // seconds.
    const double elapsed = second.seconds - first.seconds;
    if (elapsed < 0 || elapsed > 30)
        fail("PC clock changed or clock transfer was too slow. Time has not been committed. Run Detect before "
             "trying again.");
    // The remaining five characters take as long as the first twelve did, per character.
    const auto lead = static_cast<int32_t>(std::ceil(elapsed * 5 / 12));
    // Example: twelve characters in 6 s give ceil(6 × 5 / 12) = 3, so the minutes and seconds come
    // from the PC clock 3 s ahead.
    const Clock target = link.now(gmt, lead);
    // A different hour or date that far ahead would no longer fit the head already typed.
    if (target.menu.substr(0, 12) != head)
        fail("The hour changed during clock entry. Time has not been committed. Run Detect and try again.");
    type(link, std::string_view(target.menu).substr(12));

    const std::string question = request(
        link, "\r", [](const std::string& t) { return yn(t) && (has(t, "gmt") || has(t, "lt")); }, 300, 8000);
    request(link, zoneAnswer(question, gmt), [](const std::string& t) { return mainMenu(t); }, 500, 12000);

    const std::string shown = request(
        link, "S", [](const std::string& t) { return has(t, "change:") && yn(t) && has(t, "date"); }, 300, 12000);
    std::string failure;
    try {
        // A read-back failure is held, not thrown, so N can still take the probe back to its main
        // menu; it is thrown afterwards.
        verifyClock(link, shown, gmt, false);
    } catch (const std::runtime_error& e) {
        failure = e.what();
    }
    request(link, "N", [](const std::string& t) { return mainMenu(t); }, 500, 12000);
    if (!failure.empty())
        fail(failure);
}

void loggerClock(Link& link, Kind kind, bool gmt)
{
    request(link, "X", [](const std::string& t) { return format(t); }, 100, 8000);
    // The line is built once and sent with its carriage return, with no lead as in sdClock.
    const Clock clock = link.now(gmt, 0);
    const std::string question = request(
        link, clock.menu + "\r", [](const std::string& t) { return yn(t) && has(t, "timezone"); }, 100, 8000);
    request(
        link, zoneAnswer(question, gmt),
        [](const std::string& t) {
            return has(t, "OK: logger clock") || has(t, "<ESC> Menu:") || has(t, "<G> for Menu") ||
                   has(t, "Hold I to wake instrument");
        },
        250, 8000);
    const std::string status = link.freshStatus();
    if (!has(status, kind == Kind::SurfaceLogger ? "mevo410" : "rta370"))
        fail("Logger identity changed during clock verification");
    verifyClock(link, status, gmt, true);
}

void verifyClock(Link& link, std::string_view text, bool gmt, bool logger, double* difference)
{
    std::string date, time, zone;
    if (logger) {
        static const RE2 stamp(
            "Date/time:\\s*([0-9]{4}-[0-9]{2}-[0-9]{2})\\s+([0-9]{2}:[0-9]{2}:[0-9]{2})\\s*\\(?(LT|GMT)", noCase());
        if (!RE2::PartialMatch(piece(text), stamp, &date, &time, &zone))
            fail("Fresh logger status did not contain date, time and LT/GMT.");
    } else {
        static const RE2 day("Date\\s*[:=]?\\s*([0-9]{2})-([0-9]{2})-([0-9]{2})", noCase());
        static const RE2 clock("Time\\s*[:=]?\\s*([0-9]{2})[:-]([0-9]{2})[:-]([0-9]{2})\\s*\\(?(LT|GMT)", noCase());
        std::string y, mo, d, h, mi, s;
        if (!RE2::PartialMatch(piece(text), day, &y, &mo, &d))
            fail("KV500 date readback missing");
        // The probe shows a two-digit year, so 24-05-17 becomes 2024-05-17.
        date = "20" + y + "-" + mo + "-" + d;
        if (!RE2::PartialMatch(piece(text), clock, &h, &mi, &s, &zone))
            fail("KV500 time/zone readback missing");
        time = h + ":" + mi + ":" + s;
    }
    const Clock pc = link.now(gmt, 0);  // read after the device's text was parsed
    const double diff = pc.seconds - link.timestamp(date, time);
    // The zone check comes before difference is stored, so a zone mismatch leaves difference
    // untouched.
    if ((platform::lowerAscii(zone) == "gmt") != gmt)
        fail("Clock timezone readback does not match the selected LT/GMT.");
    // difference is stored before the tolerance check, so a caller sees it even when that check
    // throws.
    if (difference)
        *difference = diff;
    // The check works in both directions: a positive diff means the PC is ahead. Example: a diff
    // of -7.25 is reported as -7.250000 seconds.
    if (std::fabs(diff) > kClockTolerance) {
        // Six decimals behind a decimal point, whatever the user's locale.
        char seconds[330];
        const auto written = std::to_chars(seconds, seconds + sizeof seconds, diff, std::chars_format::fixed, 6);
        fail("Clock readback differs from PC time (tolerance 5 seconds). Device: " + date + " " + time + " " + zone +
             "; PC: " + pc.date + " " + pc.time + "; difference: " + std::string(seconds, written.ptr) + " seconds.");
    }
}

} // namespace vytsettings
