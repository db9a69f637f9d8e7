#include "sim/simulator.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/memory_link.h"
#include "platform/serial.h"
#include "sim/sim_script.h"
#include "sim/sim_session.h"

extern char** environ;

namespace kvsim {

namespace {

int64_t realMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool fileExists(const std::string& p) { return ::access(p.c_str(), R_OK) == 0; }

} // namespace

std::string Simulator::program() { return KV_SIM_PROGRAM; }

std::string Simulator::scriptFile(const std::string& name)
{
    if (name.find('/') != std::string::npos || fileExists(name))
        return name;
    return std::string(KV_SIM_SCRIPTS) + "/" + name + ".sim";
}

// ------------------------------------------------------ the in-memory line

// The instrument on an in-memory line: stepped by the host's use of its end,
// at the time of the process waiter.
class Simulator::MemoryInstrument {
public:
    MemoryInstrument(Script script, std::string name, int lagMs)
        : session_(std::move(script)), name_(std::move(name))
    {
        session_.lagMs = lagMs;
        link_ = platform::addMemoryLink(name_);
        session_.begin(platform::waiter().nowMs());
        link_->setStep([this](platform::MemoryLink& l, int64_t now) { step(l, now); });
    }
    ~MemoryInstrument()
    {
        link_->setStep(nullptr);
        platform::removeMemoryLink(name_);
    }

    const std::string& name() const { return name_; }
    void hangUp() { link_->hangUp(); }

    // The control commands of the program, answered the same way.
    std::string command(const std::string& cmd, const std::string& arg)
    {
        std::lock_guard<std::mutex> lock(m_);
        Engine& e = session_.engine;
        const int64_t now = platform::waiter().nowMs();
        if (cmd == "received")
            return escape(e.received());
        if (cmd == "state")
            return e.state();
        if (cmd == "get")
            return e.var(arg);
        if (cmd == "host") {
            const HostLine h = hostLine(link_->host());
            return "connected=" + std::to_string(session_.connected ? 1 : 0) + " opens=" +
                   std::to_string(session_.opens) + " baud=" + std::to_string(h.baud) +
                   " bits=" + std::to_string(h.sevenBit ? 7 : 8);
        }
        if (cmd == "clear") {
            e.clearReceived();
        } else if (cmd == "goto") {
            if (!e.script().state(arg) || arg == "*")
                throw std::runtime_error("simulator: no state named '" + arg + "'");
            e.gotoState(arg, now);
        } else if (cmd == "say") {
            e.say(arg, now);
        } else if (cmd == "set") {
            const auto sp = arg.find(' ');
            e.setVar(arg.substr(0, sp), sp == std::string::npos ? std::string() : arg.substr(sp + 1));
        }
        if (!session_.connected)
            session_.output(hostLine(link_->host()), now);  // nobody listens
        return {};
    }

private:
    static HostLine hostLine(const platform::MemoryLink::HostView& v)
    {
        HostLine h;
        h.baud = static_cast<int>(v.line.baud);
        h.sevenBit = v.line.dataBits < 8 || v.line.parity != 'N';
        return h;
    }

    void step(platform::MemoryLink& l, int64_t now)
    {
        std::lock_guard<std::mutex> lock(m_);
        const platform::MemoryLink::HostView host = l.host();
        if (!session_.connected) {
            // What the instrument said while nobody listened is gone.
            session_.tick(now);
            session_.output(hostLine(host), now);
        }
        if (host.open && !session_.connected)
            session_.opened(now, 30);
        else if (!host.open && session_.connected)
            session_.closed(now);
        const HostLine line = hostLine(host);
        if (const std::string in = l.peerTake(); !in.empty())
            session_.fromHost(in, line, now);
        session_.tick(now);
        for (;;) {
            std::string& out = session_.output(line, now);
            if (out.empty())
                break;
            const std::size_t n = l.peerSend(out);
            session_.sent(n);
            if (n == 0)
                break;  // the line is full: the rest waits
        }
    }

    std::mutex m_;
    Session session_;
    std::string name_;
    std::shared_ptr<platform::MemoryLink> link_;
};

Simulator::Simulator() = default;
Simulator::~Simulator() { stop(); }

void Simulator::startText(const std::string& scriptText, const Setup& setup)
{
    char tmpl[] = "/tmp/kvsim-script-XXXXXX";
    const int fd = ::mkstemp(tmpl);
    if (fd < 0)
        throw std::runtime_error("simulator: no temporary script file");
    const ssize_t w = ::write(fd, scriptText.data(), scriptText.size());
    ::close(fd);
    if (w != static_cast<ssize_t>(scriptText.size()))
        throw std::runtime_error("simulator: temporary script not written");
    start(tmpl, setup);
    tempScript_ = tmpl;
}

void Simulator::start(const std::string& script, const Setup& setup)
{
    stop();
    const std::string path = scriptFile(script);
    if (setup.transport == Transport::Memory) {
        Script sc = loadScript(path);
        if (!setup.serial.empty())
            sc = withSerial(sc, setup.serial);
        for (const auto& [k, v] : setup.vars)
            sc.vars[k] = v;
        static std::atomic<int> counter{0};
        memory_ = std::make_unique<MemoryInstrument>(
            std::move(sc), "sim-" + std::to_string(::getpid()) + "-" + std::to_string(++counter), setup.lagMs);
        device_ = "mem:" + memory_->name();
        return;
    }
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("simulator: no pipes");
    std::vector<std::string> args = {program(), "--script", path};
    if (!setup.serial.empty()) {
        const auto sp = setup.serial.find(' ');
        args.push_back("--serial");
        args.push_back(setup.serial.substr(0, sp));
        args.push_back(sp == std::string::npos ? std::string() : setup.serial.substr(sp + 1));
    }
    if (setup.lagMs > 0) {
        args.push_back("--lag");
        args.push_back(std::to_string(setup.lagMs));
    }
    if (setup.transport == Transport::Tcp) {
        args.push_back("--tcp");
        args.push_back("0");
    } else {
        args.push_back("--pty");
    }
    for (const auto& [k, v] : setup.vars) {
        args.push_back("--var");
        args.push_back(k + "=" + v);
    }
    if (const char* t = std::getenv("KV_SIM_TRACE"); t && *t && *t != '0')
        args.push_back("--trace");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (rc != 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        throw std::runtime_error("simulator: cannot start " + program());
    }
    pid_ = pid;
    in_ = toChild[1];
    out_ = fromChild[0];
    const std::string ready = readLine(kvtest::kPatienceMs);
    if (ready.rfind("READY pty ", 0) == 0) {
        device_ = ready.substr(10);
    } else if (ready.rfind("READY tcp ", 0) == 0) {
        port_ = std::atoi(ready.c_str() + 10);
    } else {
        stop();
        throw std::runtime_error("simulator did not start: " + (ready.empty() ? std::string("no answer") : ready));
    }
}

void Simulator::kill()
{
    if (memory_) {
        memory_->hangUp();
        return;
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

void Simulator::stop()
{
    memory_.reset();
    if (pid_ > 0) {
        if (in_ >= 0)
            ::close(in_);  // the simulator ends when its control channel closes
        in_ = -1;
        int status = 0;
        const int64_t end = realMs() + 3000;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (realMs() > end) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = -1;
    }
    if (in_ >= 0)
        ::close(in_);
    if (out_ >= 0)
        ::close(out_);
    in_ = out_ = -1;
    buf_.clear();
    device_.clear();
    port_ = 0;
    if (!tempScript_.empty()) {
        ::unlink(tempScript_.c_str());
        tempScript_.clear();
    }
}

std::string Simulator::readLine(int timeoutMs)
{
    const int64_t end = realMs() + timeoutMs;
    for (;;) {
        const auto nl = buf_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buf_.substr(0, nl);
            buf_.erase(0, nl + 1);
            return line;
        }
        const int64_t left = end - realMs();
        if (left <= 0 || out_ < 0)
            return {};
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char tmp[65536];
        const ssize_t n = ::read(out_, tmp, sizeof tmp);
        if (n <= 0)
            return {};
        buf_.append(tmp, static_cast<std::size_t>(n));
    }
}

std::string Simulator::command(const std::string& line)
{
    if (memory_) {
        const auto sp = line.find(' ');
        std::string arg = sp == std::string::npos ? std::string() : line.substr(sp + 1);
        if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"')
            arg = unescape(arg.substr(1, arg.size() - 2));
        return memory_->command(line.substr(0, sp), arg);
    }
    if (in_ < 0)
        throw std::runtime_error("simulator is not running");
    const std::string l = line + "\n";
    if (::write(in_, l.data(), l.size()) != static_cast<ssize_t>(l.size()))
        throw std::runtime_error("simulator: control channel closed");
    const std::string r = readLine(kvtest::kPatienceMs);
    if (r.rfind("OK", 0) != 0)
        throw std::runtime_error("simulator: '" + line + "' answered '" + r + "'");
    return r.size() > 3 ? r.substr(3) : std::string();
}

void Simulator::mapTo(int number) const { platform::mapSerialPort(number, device_); }

std::string Simulator::received() { return unescape(command("received")); }
void Simulator::clearReceived() { command("clear"); }
std::string Simulator::state() { return command("state"); }
void Simulator::goTo(const std::string& state) { command("goto " + state); }
void Simulator::say(const std::string& bytes) { command("say \"" + escape(bytes) + "\""); }
void Simulator::set(const std::string& var, const std::string& value) { command("set " + var + " " + value); }
std::string Simulator::get(const std::string& var) { return command("get " + var); }

HostState Simulator::host()
{
    const std::string r = command("host");
    HostState h;
    int c = 0;
    std::sscanf(r.c_str(), "connected=%d opens=%d baud=%d bits=%d", &c, &h.opens, &h.baud, &h.bits);
    h.connected = c != 0;
    return h;
}

bool Simulator::waitReceived(const std::function<bool(const std::string&)>& done, int timeoutMs)
{
    const int64_t end = realMs() + timeoutMs;
    for (;;) {
        if (done(received()))
            return true;
        if (realMs() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool Simulator::waitState(const std::string& s, int timeoutMs)
{
    const int64_t end = realMs() + timeoutMs;
    for (;;) {
        if (state() == s)
            return true;
        if (realMs() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// ---------------------------------------------------------------- FastClock

FastClock::FastClock(int factor) : factor_(factor < 1 ? 1 : factor), realStart_(realMs()), start_(1'000'000) {}

int64_t FastClock::nowMs() { return start_ + (realMs() - realStart_) * factor_; }

void FastClock::sleepMs(int ms)
{
    if (ms <= 0)
        return;
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(ms) * 1000 / factor_));
}

} // namespace kvsim
