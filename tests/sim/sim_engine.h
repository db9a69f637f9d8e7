#pragma once
// The simulated instrument itself: a script's state machine, its output queue
// (with XON/XOFF and optional pacing at the line's speed) and the judgement of
// the host's line settings. No I/O here: the program feeds it bytes and the
// time, and writes what it returns.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "sim/sim_script.h"

namespace kvsim {

class Engine {
public:
    explicit Engine(Script script);
    // Enters the start state (its enter rules run and its timers start now).
    void begin(int64_t nowMs);

    void hostOpened(int64_t nowMs);
    void hostClosed(int64_t nowMs);
    void receive(unsigned char byte, int64_t nowMs);
    // Runs the timers and the queued state changes that are due.
    void tick(int64_t nowMs);
    // At most maxBytes of output that is due (nothing while paused by XOFF).
    std::string takeOutput(int64_t nowMs, std::size_t maxBytes);
    // When tick or takeOutput next has work (for the program's poll time-out).
    int64_t nextWakeMs(int64_t nowMs) const;

    // Control: said at once, as if a rule had said it.
    void say(const std::string& text, int64_t nowMs);
    void gotoState(const std::string& name, int64_t nowMs);
    void setVar(const std::string& name, const std::string& value) { vars_[name] = value; }
    std::string var(const std::string& name) const;

    const std::string& state() const { return state_; }
    const std::string& received() const { return received_; }
    void clearReceived() { received_.clear(); }
    bool paused() const { return paused_; }
    const Script& script() const { return script_; }

    // Text with {name}, {name:%04d}, {name*0.01+15:%.3f} filled in ("{{" is "{").
    std::string expand(const std::string& text, long index = 0) const;
    // A text block, every line ended by CR LF.
    std::string render(const std::string& textName) const;

private:
    struct Item {
        int64_t due = 0;
        enum Kind { Out, Goto, Set, Inc } kind = Out;
        std::string data;
        std::string value;
        std::size_t offset = 0;
    };
    void run(const Rule& rule, int64_t nowMs);
    void enqueue(Item item);
    void enterState(const std::string& name, int64_t nowMs);
    void execute(const Item& item, int64_t nowMs);
    bool conditionHolds(const Rule& r) const;
    std::vector<const Rule*> rulesNow() const;

    Script script_;
    std::string state_;
    std::map<std::string, std::string> vars_;
    std::deque<Item> queue_;
    std::string received_;
    std::string lineBuf_;
    std::string lastLine_;
    std::string lastKey_;
    bool paused_ = false;
    int64_t lastRx_ = 0;
    std::map<const Rule*, int64_t> everyNext_;
    std::map<const Rule*, bool> afterFired_;
    double budget_ = 0;
    int64_t paceStamp_ = 0;
    int depth_ = 0;  // guards against rules that goto each other's enter without end
};

// How the host's port is set, as the instrument's end of the line sees it.
struct HostLine {
    int baud = 0;           // 0: not a serial line (TCP): always matches
    bool sevenBit = false;  // the host strips or checks an eighth bit (7 data bits or parity)
};

// Bytes the instrument sends, as the host receives them: garbage with the high
// bit set when the speeds differ; 7-bit characters with their parity bit in bit
// 7 when the instrument uses parity and the host reads 8 data bits.
std::string toHost(const std::string& bytes, const Script& s, const HostLine& host, unsigned& noise);
// A byte the host sent, as the instrument reads it; -1 when it is lost (wrong speed).
int fromHost(unsigned char byte, const Script& s, const HostLine& host);

} // namespace kvsim
