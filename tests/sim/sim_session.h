#pragma once
// One simulated instrument on one line, whatever carries the bytes: the
// engine, whether the host has the line open (the instrument speaks 30 ms
// after an open, once the host has set its line up), what the host sends as
// the instrument reads it, and output as the host receives it, kept until the
// line has room. The program (pseudo-terminal, TCP) and the in-memory line
// both drive one.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "sim/sim_engine.h"

namespace kvsim {

class Session {
public:
    explicit Session(Script script) : engine(std::move(script)) {}

    Engine engine;
    bool connected = false;
    int opens = 0;
    // Everything the instrument sends reaches the host this much later (a
    // modem, a satellite or a long TCP link); 0: at once.
    int lagMs = 0;
    std::function<void(const std::string&)> log;  // trace lines, when set

    void begin(int64_t nowMs) { engine.begin(nowMs); }
    // The host opened the line; the instrument's open rules run settleMs later.
    void opened(int64_t nowMs, int settleMs);
    void closed(int64_t nowMs);
    // Bytes the host sent, through the line as the host has set it.
    void fromHost(const std::string& bytes, const HostLine& host, int64_t nowMs);
    // Runs what is due: the open rules, timers and queued changes.
    void tick(int64_t nowMs);
    // Output for the host (as it receives it): what still waits for room,
    // else up to maxBytes that are due. Empty when nothing is due.
    std::string& output(const HostLine& host, int64_t nowMs, std::size_t maxBytes = 512);
    // The host took n bytes of output().
    void sent(std::size_t n) { pending_.erase(0, n); }
    bool outputWaiting() const { return !pending_.empty(); }
    // When tick or output next has work.
    int64_t nextWakeMs(int64_t nowMs) const;

private:
    int64_t openDue_ = 0;
    unsigned noise_ = 1;
    std::string pending_;
    std::deque<std::pair<int64_t, std::string>> onTheWay_;  // sent, reaching the host at .first (lagMs)
};

} // namespace kvsim
