#pragma once
// Links for the device dialogues' answers that a simulated instrument should
// not or cannot give: each command is answered by a function of the last
// byte sent, and the PC clock is whatever the test sets.
#include <functional>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "extension/device/settings_link.h"
#include "extension/import/vyt_data.h"
#include "platform/clock.h"

namespace devtest {

class ScriptedLink : public vytsettings::Link {
public:
    explicit ScriptedLink(std::function<std::string(char)> answer) : answer_(std::move(answer)) {}
    void send(const std::string& command) override { sent += command; }
    std::string wait(const vytsettings::Predicate& done, unsigned, unsigned) override
    {
        const std::string a = answer_(sent.empty() ? '\0' : sent.back());
        if (!done(a))
            throw vytsettings::Timeout("Timed out waiting for a complete device response. A setting may already "
                                       "have been written.",
                                       a);
        return a;
    }
    void pause(unsigned ms) override { paused += ms; }
    std::string freshStatus() override { return status; }
    // The PC clock: the readings in `clock`, one per call (the last one
    // repeats), each moved by the offset asked for.
    vytsettings::Clock now(bool, int32_t offset) override
    {
        const double at = clock.at(std::min(reading++, clock.size() - 1)) + offset;
        return at2clock(at);
    }
    double timestamp(const std::string& date, const std::string& time) override
    {
        return static_cast<double>(vyt::stamp(date, time));
    }
    // Seconds since 1900 as a Clock; `seconds` keeps any fraction.
    static vytsettings::Clock at2clock(double at)
    {
        const auto [date, time] = vyt::unstamp(static_cast<std::int64_t>(at));
        vytsettings::Clock c;
        c.date = date;
        c.time = time;
        c.menu = date.substr(2, 8) + "-" + time.substr(0, 2) + "-" + time.substr(3, 2) + "-" + time.substr(6, 2);
        c.seconds = at;
        return c;
    }

    std::string sent;
    unsigned paused = 0;
    std::string status;
    std::vector<double> clock{0};
    std::size_t reading = 0;

private:
    std::function<std::string(char)> answer_;
};

// The device link over the host, with the commands sent and the time of each.
class TimedLink : public vytsettings::SettingsLink {
public:
    void send(const std::string& command) override
    {
        at.push_back(platform::waiter().nowMs());
        keys += command;
        vytsettings::SettingsLink::send(command);
    }
    std::vector<int64_t> at;
    std::string keys;
};

// Makes the PC clock stand still at the present moment (a simulated device
// reads the machine's clock meanwhile) and returns that moment in local time as
// the devices take it, "yy-mm-dd-hh-mm-ss". setPcClock(nullptr) undoes it.
inline std::string standPcClock()
{
    const auto at = std::chrono::system_clock::now();
    vytsettings::setPcClock([at] { return at; });
    const std::time_t t = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    localtime_r(&t, &local);
    char typed[32];
    std::strftime(typed, sizeof typed, "%y-%m-%d-%H-%M-%S", &local);
    return typed;
}

} // namespace devtest
