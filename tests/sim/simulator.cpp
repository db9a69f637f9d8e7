#include "sim/simulator.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/serial.h"
#include "sim/sim_script.h"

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
    const std::string ready = readLine(10000);
    if (ready.rfind("READY pty ", 0) == 0) {
        device_ = ready.substr(10);
    } else if (ready.rfind("READY tcp ", 0) == 0) {
        port_ = std::atoi(ready.c_str() + 10);
    } else {
        stop();
        throw std::runtime_error("simulator did not start: " + (ready.empty() ? std::string("no answer") : ready));
    }
}

void Simulator::stop()
{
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
    if (in_ < 0)
        throw std::runtime_error("simulator is not running");
    const std::string l = line + "\n";
    if (::write(in_, l.data(), l.size()) != static_cast<ssize_t>(l.size()))
        throw std::runtime_error("simulator: control channel closed");
    const std::string r = readLine(10000);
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
