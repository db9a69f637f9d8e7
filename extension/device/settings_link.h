#pragma once
// The device link: how the library holds a text dialogue with the instrument
// that the terminal program has open on its instrument link. The library
// never opens a port of its own: it writes through the host's link and reads
// the characters the host's receive loop hands over one by one (event 32,
// kept in DeviceState::settingsRx). Every device operation is a run of steps
// of one shape: send a command, then wait until the answer so far satisfies a
// test and the line has been quiet for a while.
//
// Everything runs on the user-interface thread; every wait keeps the
// application's events flowing (settingsPause), so the host goes on receiving
// and painting meanwhile.
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vytsettings {

// One reading of the PC clock.
struct Clock {
    std::string menu;  // "yy-mm-dd-hh-mm-ss", two-digit year
    std::string date;  // "YYYY-MM-DD"
    std::string time;  // "hh:mm:ss"
    double seconds = 0;  // timestamp(date, time)
};

// A wait that ran out of time; `partial` is what had arrived by then (empty
// when the device stayed silent).
class Timeout : public std::runtime_error {
public:
    Timeout(const std::string& message, std::string partialText)
        : std::runtime_error(message), partial(std::move(partialText))
    {
    }
    std::string partial;
};

// A test of the answer so far.
using Predicate = std::function<bool(const std::string& text)>;

// The device dialogue.
class Link {
public:
    virtual ~Link() = default;
    // Sends the bytes as they are (no line end is added).
    virtual void send(const std::string& command) = 0;
    // The answer since the last send, once `done` holds and the line has been
    // quiet for `quietMs`; throws Timeout after `totalMs`, and a failure
    // naming the answer when the device reports an error.
    virtual std::string wait(const Predicate& done, unsigned quietMs, unsigned totalMs) = 0;
    virtual void pause(unsigned ms) = 0;
    // The status a logger prints when its port is opened, provoked by
    // closing and re-opening the host link.
    virtual std::string freshStatus() = 0;
    // The PC clock as UTC or local time, `offsetSeconds` ahead.
    virtual Clock now(bool utc, int32_t offsetSeconds) = 0;
    // Seconds since 1900-01-01 00:00:00 of "YYYY-MM-DD" and "hh:mm:ss".
    virtual double timestamp(const std::string& date, const std::string& time) = 0;
};

// The link over the host's instrument link. It keeps no state of its own: all
// of it is the process's DeviceState. Made on the stack for one operation.
class SettingsLink : public Link {
public:
    void send(const std::string& command) override;
    std::string wait(const Predicate& done, unsigned quietMs, unsigned totalMs) override;
    void pause(unsigned ms) override;
    std::string freshStatus() override;
    Clock now(bool utc, int32_t offsetSeconds) override;
    double timestamp(const std::string& date, const std::string& time) override;
};

// link.send(command), then link.wait(done, quietMs, totalMs).
std::string request(Link& link, const std::string& command, const Predicate& done, unsigned quietMs,
                    unsigned totalMs);

// True when `needle` occurs in `text`, ASCII letters compared without regard
// to case (other bytes as they are). Every recogniser of device texts uses it.
bool has(std::string_view text, std::string_view needle);

// The digits after the first "SN" (any case) that is directly followed by a
// digit; empty when there is none.
std::string settingsSerialFrom(std::string_view text);

// True when the text carries a device error: a line that starts, after blanks
// or tabs, with the word ERROR, with ERR and a colon or blank, or with the word
// FAIL, FAILED or FAILURE; or "APPLY aborted" or "Stop logging before Update"
// anywhere; letter case ignored.
bool deviceError(std::string_view text);

// The PC clock that `now` reads (the system clock unless a test replaced it).
using PcClock = std::function<std::chrono::system_clock::time_point()>;
void setPcClock(PcClock clock);  // empty: the system clock again

} // namespace vytsettings
