// kv_instrument_sim: plays one instrument from a script over a pseudo-terminal
// or a loopback TCP port, and answers control commands on standard input.
// See README.md for the options, the script format and the control commands.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "sim/sim_engine.h"
#include "sim/sim_script.h"
#include "sim/sim_session.h"

namespace {

int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int speedOf(speed_t s)
{
    static const struct {
        speed_t code;
        int baud;
    } table[] = {{B50, 50},       {B75, 75},       {B110, 110},     {B134, 134},       {B150, 150},
                 {B200, 200},     {B300, 300},     {B600, 600},     {B1200, 1200},     {B1800, 1800},
                 {B2400, 2400},   {B4800, 4800},   {B9600, 9600},   {B19200, 19200},   {B38400, 38400},
                 {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
    for (const auto& e : table)
        if (e.code == s)
            return e.baud;
    return -1;
}

void setNonBlocking(int fd)
{
    const int fl = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, fl | O_NONBLOCK);
}

void usage()
{
    std::fprintf(stderr,
                 "usage: kv_instrument_sim --script FILE [--pty [--link PATH] | --tcp PORT]\n"
                 "                         [--serial SPEED FRAMING] [--var NAME=VALUE]... [--lag MS] [--trace]\n");
}

struct Sim {
    kvsim::Session session;
    kvsim::Engine& engine;
    bool pty = true;
    bool trace = false;
    int master = -1;    // pty master
    int listener = -1;  // tcp
    int peer = -1;      // where bytes go: the master, or the accepted connection
    std::string control;  // partial control line
    bool quit = false;

    explicit Sim(kvsim::Script s) : session(std::move(s)), engine(session.engine) {}

    kvsim::HostLine hostLine() const
    {
        kvsim::HostLine h;
        if (!pty)
            return h;
        termios t{};
        if (tcgetattr(master, &t) != 0)
            return h;
        h.baud = speedOf(cfgetospeed(&t));
        h.sevenBit = (t.c_iflag & (ISTRIP | INPCK)) || (t.c_cflag & PARENB) || (t.c_cflag & CSIZE) != CS8;
        return h;
    }

    void log(const std::string& what)
    {
        if (trace)
            std::fprintf(stderr, "sim: %s\n", what.c_str());
    }

    // Let the host set its line up before the instrument's first words.
    void opened(int64_t now) { session.opened(now, pty ? 30 : 1); }
    void closed(int64_t now) { session.closed(now); }

    void reply(const std::string& s)
    {
        std::fprintf(stdout, "%s\n", s.c_str());
        std::fflush(stdout);
    }

    void command(const std::string& line)
    {
        const auto sp = line.find(' ');
        const std::string cmd = line.substr(0, sp);
        std::string arg = sp == std::string::npos ? std::string() : line.substr(sp + 1);
        const int64_t now = nowMs();
        if (cmd == "received") {
            reply("OK " + kvsim::escape(engine.received()));
        } else if (cmd == "clear") {
            engine.clearReceived();
            reply("OK");
        } else if (cmd == "state") {
            reply("OK " + engine.state());
        } else if (cmd == "goto") {
            if (!engine.script().state(arg) || arg == "*") {
                reply("ERR no state named '" + arg + "'");
                return;
            }
            engine.gotoState(arg, now);
            reply("OK");
        } else if (cmd == "say") {
            if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"')
                arg = arg.substr(1, arg.size() - 2);
            engine.say(kvsim::unescape(arg), now);
            reply("OK");
        } else if (cmd == "set") {
            const auto s2 = arg.find(' ');
            if (s2 == std::string::npos) {
                reply("ERR set <name> <value>");
                return;
            }
            engine.setVar(arg.substr(0, s2), arg.substr(s2 + 1));
            reply("OK");
        } else if (cmd == "get") {
            reply("OK " + engine.var(arg));
        } else if (cmd == "host") {
            const auto h = hostLine();
            reply("OK connected=" + std::to_string(session.connected ? 1 : 0) + " opens=" + std::to_string(session.opens) +
                  " baud=" + std::to_string(h.baud) + " bits=" + std::to_string(h.sevenBit ? 7 : 8));
        } else if (cmd == "ping") {
            reply("OK");
        } else if (cmd == "quit") {
            reply("OK");
            quit = true;
        } else {
            reply("ERR unknown command '" + cmd + "'");
        }
    }

    void readControl()
    {
        char buf[4096];
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            if (n == 0 || (errno != EAGAIN && errno != EINTR))
                quit = true;  // the controlling program went away
            return;
        }
        control.append(buf, static_cast<std::size_t>(n));
        std::size_t nl;
        while ((nl = control.find('\n')) != std::string::npos) {
            std::string line = control.substr(0, nl);
            control.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty())
                command(line);
        }
    }

    void readPeer(int64_t now)
    {
        char buf[4096];
        const ssize_t n = read(peer, buf, sizeof buf);
        if (n == 0 && !pty) {
            close(peer);
            peer = -1;
            closed(now);
            return;
        }
        if (n <= 0)
            return;  // EIO on a pseudo-terminal whose host just closed: the hang-up check sees it
        session.fromHost(std::string(buf, static_cast<std::size_t>(n)), hostLine(), now);
    }

    void writePeer(int64_t now)
    {
        std::string& out = session.output(hostLine(), now);
        while (!out.empty()) {
            const ssize_t w = write(peer, out.data(), out.size());
            if (w <= 0)
                return;
            session.sent(static_cast<std::size_t>(w));
        }
    }

    int run()
    {
        if (trace)
            session.log = [this](const std::string& what) { log(what); };
        session.begin(nowMs());
        std::string lastState = engine.state();
        while (!quit) {
            int64_t now = nowMs();
            if (pty) {
                pollfd h{master, POLLIN, 0};
                poll(&h, 1, 0);
                const bool hup = (h.revents & POLLHUP) != 0;
                if (!hup && !session.connected)
                    opened(now);
                else if (hup && session.connected)
                    closed(now);
            }
            session.tick(now);
            writePeer(now);
            if (trace && engine.state() != lastState) {
                lastState = engine.state();
                log("state " + lastState);
            }

            const int64_t wake = session.nextWakeMs(now);
            int timeout = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(wake - now, 200)));
            if (pty && !session.connected)
                timeout = std::min(timeout, 10);  // watch for the host to open the port
            if (session.outputWaiting())
                timeout = std::min(timeout, 5);

            std::vector<pollfd> fds;
            fds.push_back({STDIN_FILENO, POLLIN, 0});
            int peerIdx = -1, listenIdx = -1;
            if (session.connected && peer >= 0) {
                peerIdx = static_cast<int>(fds.size());
                fds.push_back({peer, static_cast<short>(POLLIN | (session.outputWaiting() ? POLLOUT : 0)), 0});
            }
            if (!pty && !session.connected) {
                listenIdx = static_cast<int>(fds.size());
                fds.push_back({listener, POLLIN, 0});
            }
            const int r = poll(fds.data(), fds.size(), timeout);
            if (r < 0 && errno != EINTR)
                return 1;
            now = nowMs();
            if (fds[0].revents & (POLLIN | POLLHUP))
                readControl();
            if (peerIdx >= 0 && (fds[peerIdx].revents & POLLIN))
                readPeer(now);
            if (listenIdx >= 0 && (fds[listenIdx].revents & POLLIN)) {
                const int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (c >= 0) {
                    peer = c;
                    opened(now);
                }
            }
        }
        return 0;
    }
};

} // namespace

int main(int argc, char** argv)
{
    std::string scriptPath, linkPath;
    bool usePty = true, trace = false;
    int tcpPort = -1;
    int lagMs = 0;
    std::vector<std::pair<std::string, std::string>> vars;
    std::string lineSpeed, lineFraming;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--script")
            scriptPath = next();
        else if (a == "--pty")
            usePty = true;
        else if (a == "--link")
            linkPath = next();
        else if (a == "--tcp") {
            usePty = false;
            tcpPort = std::atoi(next().c_str());
        } else if (a == "--var") {
            const std::string v = next();
            const auto eq = v.find('=');
            if (eq == std::string::npos) {
                usage();
                return 2;
            }
            vars.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else if (a == "--serial") {
            lineSpeed = next();
            lineFraming = next();
        } else if (a == "--lag") {
            lagMs = std::atoi(next().c_str());
        } else if (a == "--trace")
            trace = true;
        else {
            usage();
            return 2;
        }
    }
    if (scriptPath.empty()) {
        usage();
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);

    kvsim::Script script;
    try {
        script = kvsim::loadScript(scriptPath);
        if (!lineSpeed.empty())  // the same checks as the script's own serial line
            script = kvsim::withSerial(script, lineSpeed + " " + lineFraming);
    } catch (const kvsim::ScriptError& e) {
        std::printf("ERROR %s\n", e.what());
        std::fflush(stdout);
        return 2;
    }
    for (const auto& [k, v] : vars)
        script.vars[k] = v;

    Sim sim(std::move(script));
    // This program's clock counts whole milliseconds: what it sends in the
    // millisecond it reads as k may go out as late as k + 0.999, so a lag of
    // lagMs whole milliseconds on that clock could reach the host up to a
    // millisecond sooner than asked. One more keeps the lag never shorter.
    sim.session.lagMs = lagMs > 0 ? lagMs + 1 : 0;
    sim.trace = trace;
    sim.pty = usePty;
    setNonBlocking(STDIN_FILENO);

    if (usePty) {
        int master = -1, slave = -1;
        char name[256] = {0};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            std::printf("ERROR openpty: %s\n", std::strerror(errno));
            return 1;
        }
        // Raw line on the host's side until the host sets its own.
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        close(slave);  // the host opens it; a hang-up on the master says when it has closed it
        fcntl(master, F_SETFD, FD_CLOEXEC);
        setNonBlocking(master);
        sim.master = sim.peer = master;
        if (!linkPath.empty()) {
            unlink(linkPath.c_str());
            if (symlink(name, linkPath.c_str()) != 0) {
                std::printf("ERROR link %s: %s\n", linkPath.c_str(), std::strerror(errno));
                return 1;
            }
        }
        std::printf("READY pty %s\n", name);
    } else {
        const int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int one = 1;
        setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(tcpPort));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(l, 4) != 0) {
            std::printf("ERROR tcp port %d: %s\n", tcpPort, std::strerror(errno));
            return 1;
        }
        socklen_t len = sizeof a;
        getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
        sim.listener = l;
        std::printf("READY tcp %d\n", ntohs(a.sin_port));
    }
    std::fflush(stdout);
    const int rc = sim.run();
    if (!linkPath.empty())
        unlink(linkPath.c_str());
    return rc;
}
