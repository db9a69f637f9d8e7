#pragma once
// A noisy line between the program and an instrument: a relay that passes
// every byte through both ways, except chosen ones, which it changes, drops
// or adds to, as a long cable or a radio link does.
//
//   kvtest::NoisyRelay relay(7, {{kvtest::ToHost, "N0002 S35.124 C42.915 T14.990 P1", "r"}});
//   // COM7 now reaches the device it mapped to through the relay
//
// A rule names the bytes that come just before the damage (counted in its
// direction from the open of the port, as the peer sent them) and what goes
// in place of the bytes after them: `replace` bytes (0: nothing is taken,
// the text is put in). Each rule acts once, on the first place it fits;
// rules of one direction act in the order given. The damage is chosen, not
// drawn: a run is the same on every machine and under any load.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/device_transport.h"
#include "platform/serial.h"
#include "platform/transport.h"

namespace kvtest {

enum NoisyDirection { ToHost, ToInstrument };

struct NoisyRule {
    NoisyDirection direction = ToHost;
    std::string after;        // the bytes just before the damage
    std::string with;         // what comes in place of the damaged bytes
    std::size_t replace = 1;  // how many bytes are damaged
};

namespace noisy_detail {

// One direction of the line: what passed (for the rules), and the bytes
// still to be replaced.
class Stream {
public:
    explicit Stream(std::vector<NoisyRule> rules) : rules_(std::move(rules)) {}

    std::string pass(const char* data, std::size_t n)
    {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) {
            const char c = data[i];
            seen_ += c;
            if (skip_ > 0) {
                --skip_;
            } else {
                out += c;
            }
            while (next_ < rules_.size() && endsWith(seen_, rules_[next_].after) && skip_ == 0) {
                const NoisyRule& r = rules_[next_++];
                out += r.with;
                skip_ = r.replace;
            }
        }
        return out;
    }
    // Everything that came in, as sent.
    const std::string& seen() const { return seen_; }

private:
    static bool endsWith(const std::string& s, const std::string& tail)
    {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    }
    std::vector<NoisyRule> rules_;
    std::size_t next_ = 0;
    std::size_t skip_ = 0;
    std::string seen_;
};

struct Line {
    std::string device;  // where the relay leads
    std::vector<NoisyRule> toHost, toInstrument;
};

inline std::mutex& linesMutex()
{
    static std::mutex m;
    return m;
}
inline std::map<std::string, Line>& lines()
{
    static std::map<std::string, Line> l;
    return l;
}

class Transport : public platform::Transport {
public:
    explicit Transport(const Line& line)
        : inner_(platform::openDeviceTransport(line.device)), toHost_(line.toHost), toInstrument_(line.toInstrument)
    {
    }
    const char* kind() const override { return inner_->kind(); }
    std::string endpoint() const override { return inner_->endpoint(); }
    platform::LinkStatus open(const platform::Canceller* cancel) override { return inner_->open(cancel); }
    void close() override { inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }
    int descriptor() const override { return inner_->descriptor(); }
    platform::LinkStatus progress(int waitMs, const platform::Canceller* cancel) override
    {
        return inner_->progress(waitMs, cancel);
    }
    platform::LinkStatus read(std::string& out, std::size_t max) override
    {
        std::string got;
        const platform::LinkStatus s = inner_->read(got, max);
        out += toHost_.pass(got.data(), got.size());
        return s;
    }
    std::size_t available() override { return inner_->available(); }
    platform::LinkStatus write(const char* data, std::size_t n, int timeoutMs, const platform::Canceller* cancel,
                               std::size_t& written) override
    {
        const std::string out = toInstrument_.pass(data, n);
        std::size_t w = 0;
        const platform::LinkStatus s = inner_->write(out.data(), out.size(), timeoutMs, cancel, w);
        written = s == platform::LinkStatus::Ok ? n : std::min(w, n);
        return s;
    }
    platform::LinkStatus purgeInput() override { return inner_->purgeInput(); }
    platform::LinkStatus setLine(const platform::LineSettings& s) override { return inner_->setLine(s); }
    platform::LinkStatus line(platform::LineSettings& s) override { return inner_->line(s); }
    platform::LinkStatus modemStatus(uint32_t& bits) override { return inner_->modemStatus(bits); }
    bool hungUp() const override { return inner_->hungUp(); }

private:
    std::unique_ptr<platform::Transport> inner_;
    Stream toHost_, toInstrument_;
};

inline void registerScheme()
{
    static const bool registered = [] {
        platform::DeviceScheme s;
        s.make = [](const std::string& rest) -> std::unique_ptr<platform::Transport> {
            std::lock_guard<std::mutex> lock(linesMutex());
            const auto it = lines().find(rest);
            if (it == lines().end())
                return nullptr;
            return std::make_unique<Transport>(it->second);
        };
        s.exists = [](const std::string& rest) {
            std::lock_guard<std::mutex> lock(linesMutex());
            const auto it = lines().find(rest);
            return it != lines().end() && platform::deviceTransportExists(it->second.device);
        };
        platform::registerDeviceScheme("noisy", std::move(s));
        return true;
    }();
    (void)registered;
}

} // namespace noisy_detail

// COM<port> leads through the relay to the device it mapped to, for the
// relay's lifetime; every open of the port starts the rules afresh.
class NoisyRelay {
public:
    NoisyRelay(int port, const std::vector<NoisyRule>& rules) : port_(port)
    {
        noisy_detail::registerScheme();
        device_ = platform::serialDevicePath(port);
        noisy_detail::Line line;
        line.device = device_;
        for (const auto& r : rules)
            (r.direction == ToHost ? line.toHost : line.toInstrument).push_back(r);
        name_ = "relay" + std::to_string(port);
        {
            std::lock_guard<std::mutex> lock(noisy_detail::linesMutex());
            noisy_detail::lines()[name_] = std::move(line);
        }
        platform::mapSerialPort(port, "noisy:" + name_);
    }
    ~NoisyRelay()
    {
        platform::mapSerialPort(port_, device_);
        std::lock_guard<std::mutex> lock(noisy_detail::linesMutex());
        noisy_detail::lines().erase(name_);
    }
    NoisyRelay(const NoisyRelay&) = delete;
    NoisyRelay& operator=(const NoisyRelay&) = delete;

private:
    int port_;
    std::string device_;
    std::string name_;
};

} // namespace kvtest
