#pragma once
// Starting and driving the simulated instruments from tests.
//
//   kvsim::Simulator sim;
//   sim.start("kv500_passive");          // a script of tests/sim/scripts, or a path
//   sim.mapTo(3);                        // COM3 is now the simulator's pseudo-terminal
//   ... run the code under test against COM3 ...
//   EXPECT_TRUE(sim.waitReceived([](const std::string& r) { return r.find('M') != r.npos; }));
//
// The simulator is a separate process (kv_instrument_sim) talking over a real
// pseudo-terminal or loopback TCP port; this class talks to it over its control
// channel (its standard input and output). With Transport::Memory the same
// script runs inside the test on an in-memory line ("mem:NAME"), in step with
// the code under test and on the process waiter's clock: a fake clock then
// runs the instrument's timers too, and no real time passes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "support/wait.h"

namespace platform {
class MemoryLink;
}

namespace kvsim {

enum class Transport { Pty, Tcp, Memory };

struct HostState {
    bool connected = false;
    int opens = 0;  // times the host opened the port (TCP: connections)
    int baud = 0;   // the host's speed as the line shows it (0 over TCP)
    int bits = 8;   // 7 when the host strips or checks an eighth bit
};

using Vars = std::vector<std::pair<std::string, std::string>>;

struct Setup {
    Transport transport = Transport::Pty;
    std::string serial;  // "4800 7E1": the instrument's speed and framing; empty: the script's
    Vars vars;         // override the script's "var" lines
    int lagMs = 0;     // everything the instrument sends reaches the host this much later
};

class Simulator {
public:

    Simulator();
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Starts the program on a script: a name of tests/sim/scripts (without
    // ".sim") or a path. Throws std::runtime_error when the program does not
    // come up (script errors included, with their line).
    void start(const std::string& script, const Setup& setup = {});
    // The same with the script's text.
    void startText(const std::string& scriptText, const Setup& setup = {});
    void stop();
    // The instrument dies at once (killed, or its line cut): the host sees a
    // hang-up on its port.
    void kill();
    bool running() const { return pid_ > 0 || memory_ != nullptr; }

    // The pseudo-terminal, or "mem:NAME" for the in-memory line.
    const std::string& device() const { return device_; }
    int port() const { return port_; }                      // the TCP port
    // Makes COM<number> name the simulator's pseudo-terminal in the settings store.
    void mapTo(int number) const;

    // Every byte the instrument received, as it read them.
    std::string received();
    void clearReceived();
    // Waits (real time, polling) until done(received()) holds; false after timeoutMs.
    bool waitReceived(const std::function<bool(const std::string&)>& done, int timeoutMs = kvtest::kPatienceMs);
    bool waitState(const std::string& state, int timeoutMs = kvtest::kPatienceMs);

    std::string state();
    void goTo(const std::string& state);
    void say(const std::string& bytes);
    void set(const std::string& var, const std::string& value);
    std::string get(const std::string& var);
    HostState host();

    static std::string program();
    static std::string scriptFile(const std::string& name);

    class MemoryInstrument;

private:
    std::string command(const std::string& line);
    std::string readLine(int timeoutMs);

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buf_;
    std::string device_;
    int port_ = 0;
    std::string tempScript_;
    std::unique_ptr<MemoryInstrument> memory_;
};

// A clock that runs `factor` times faster than real time, for code that waits
// through platform::waiter() while it talks to a simulator in real time: the
// long limits pass quickly and the instrument still answers in time. Safe to
// use from several threads.
class FastClock : public platform::Waiter {
public:
    explicit FastClock(int factor = 10);
    int64_t nowMs() override;
    void sleepMs(int ms) override;

private:
    int factor_;
    int64_t realStart_;
    int64_t start_;
};

// Installs a FastClock as the process waiter for the life of the object.
class FastClockScope {
public:
    explicit FastClockScope(int factor = 10) : clock_(factor) { platform::setWaiter(&clock_); }
    ~FastClockScope() { platform::setWaiter(nullptr); }

private:
    FastClock clock_;
};

} // namespace kvsim
