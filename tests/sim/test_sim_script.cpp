// The simulated instruments' own checks: script errors, the rules engine,
// how the line settings of both ends change the bytes, and a late line.
#include <chrono>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sim/sim_engine.h"
#include "sim/sim_script.h"
#include "sim/sim_session.h"
#include "sim/simulator.h"
#include "support/wait.h"

using namespace kvsim;

TEST(SimScript, ErrorsNameTheirLine)
{
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"state a\n  key \"G\" sya \"x\"\n", "t:2: unknown action 'sya'"},
        {"state a\n  press \"G\"\n", "t:2: unknown trigger 'press'"},
        {"state a\n  key \"G\" goto b\n", "t:2: no state named 'b'"},
        {"key \"G\" say \"x\"\n", "t:1: 'key' outside a state (rules belong to a state)"},
        {"serial 9600 9X1\nstate a\n", "t:1: framing like 8N1 or 7E1 expected, found '9X1'"},
        {"state a\n  enter send menu\ntext menu\nhello\n", "t:3: text 'menu' has no end line"},
        {"state a\n  enter say \"open\n", "t:2: text without its closing quote"},
        {"var x 1\n", "t: the script has no state"},
    };
    for (const auto& c : cases) {
        try {
            parseScript(c.script, "t");
            ADD_FAILURE() << "accepted: " << c.script;
        } catch (const ScriptError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // The scripts that come with the simulator all parse.
    for (const char* name : {"kv500", "kv500_coef", "kv500_drift", "kv500_oxygen", "kv500_nosave", "rta370", "mevo410"})
        EXPECT_NO_THROW(loadScript(Simulator::scriptFile(name))) << name;
}

TEST(SimEngine, RulesTimersAndFlowControl)
{
    Engine e(parseScript(R"(
var busy 0
start idle
state idle
  enter say "hello\r\n"
  key "Ff" goto asking
  key any say "?"
  line "at+cgmi" say "KV\r\nOK\r\n"
  after 1000 say "idle\r\n"
state asking
  enter send question
  key "Y" when busy=1 say "busy\r\n" goto idle
  key "Y" say "yes" wait 500 say " later" goto idle
  every 200 inc n
text question
Refresh disk Y/N
repeat 2 "N{i:%04d} T{i*0.5+15:%.3f}"
end
)",
                         "t"));
    int64_t t = 1000;
    e.begin(t);
    EXPECT_EQ(e.takeOutput(t, 1000), "hello\r\n");
    e.receive('f', t);
    EXPECT_EQ(e.state(), "asking");
    EXPECT_EQ(e.takeOutput(t, 1000), "Refresh disk Y/N\r\nN0001 T15.500\r\nN0002 T16.000\r\n");
    for (int i = 0; i < 3; ++i) {
        t += 150;
        e.tick(t);
    }
    EXPECT_EQ(e.var("n"), "2");  // at 200 and 400 ms
    e.setVar("busy", "1");
    e.receive('Y', t);
    EXPECT_EQ(e.state(), "idle");
    EXPECT_EQ(e.takeOutput(t, 1000), "busy\r\nhello\r\n");

    // A line rule matches the beginning of a received line, whatever the case.
    for (char c : std::string("AT+CGMI\r"))
        e.receive(static_cast<unsigned char>(c), t);
    EXPECT_EQ(e.takeOutput(t, 1000), "????????KV\r\nOK\r\n");

    // Output waits while the host has sent XOFF.
    e.setVar("busy", "0");
    e.receive('F', t);
    e.receive(0x13, t);
    EXPECT_EQ(e.takeOutput(t, 1000), "");
    e.receive(0x11, t);
    EXPECT_EQ(e.takeOutput(t, 5), "Refre");
    e.takeOutput(t, 1000);

    // Delayed actions happen in their time.
    e.receive('Y', t);
    EXPECT_EQ(e.takeOutput(t, 1000), "yes");
    EXPECT_EQ(e.state(), "asking");
    EXPECT_EQ(e.nextWakeMs(t), t + 200);  // the "every" rule comes first
    t += 500;
    e.tick(t);
    EXPECT_EQ(e.takeOutput(t, 1000), " laterhello\r\n");
    EXPECT_EQ(e.state(), "idle");

    // Silence in a state.
    t += 1000;
    e.tick(t);
    EXPECT_EQ(e.takeOutput(t, 1000), "idle\r\n");
    EXPECT_EQ(e.received(), std::string("fYAT+CGMI\rF\x13\x11Y"));
}

// A value set by a rule is filled in as the rule runs: a typed line is kept.
TEST(SimEngine, SetKeepsTheLineJustReceived)
{
    Engine e(parseScript("var A1 old\nstate a\n  line any set A1 \"{line}\" say \"[{A1}]\"\n", "t"));
    e.begin(0);
    for (char c : std::string("+1.5E-03\r"))
        e.receive(static_cast<unsigned char>(c), 0);
    EXPECT_EQ(e.var("A1"), "+1.5E-03");
    EXPECT_EQ(e.takeOutput(0, 100), "[+1.5E-03]");
}

TEST(SimLine, HostSettingsChangeWhatArrives)
{
    Script s7 = parseScript("serial 9600 7E1\nstate a\n", "t");
    Script s8 = parseScript("serial 9600 8N1\nstate a\n", "t");
    unsigned noise = 1;
    const HostLine at8{9600, false}, at7{9600, true}, slow{4800, false}, tcp{0, false};
    // 'G' has an even number of ones, 'I' an odd number: its parity bit is set.
    EXPECT_EQ(toHost("GI", s7, at8, noise), "G\xC9");
    EXPECT_EQ(toHost("GI", s7, at7, noise), "GI");
    EXPECT_EQ(toHost("GI", s8, at8, noise), "GI");
    EXPECT_EQ(toHost("GI", s8, tcp, noise), "GI");
    for (unsigned char c : toHost("hello", s8, slow, noise))
        EXPECT_GE(c, 0x80);
    EXPECT_EQ(fromHost('G', s8, slow), -1);
    EXPECT_EQ(fromHost(0xC9, s7, at8), 'I');
    EXPECT_EQ(fromHost('I', s8, at7), 0xC9);
    EXPECT_EQ(fromHost('I', s8, at8), 'I');
}

// A late line: what the instrument sends reaches the host lagMs after it was
// sent, in the order sent; what arrives while the host has the port closed
// is lost, what is still on its way then arrives once it is open again.
TEST(SimLine, ALateLineBringsEverythingLater)
{
    Session s(parseScript("state a\n  key \"x\" say \"one\" wait 100 say \"two\"\n  key \"y\" say \"three\"\n", "t"));
    s.lagMs = 1200;
    const HostLine tcp{0, false};
    s.begin(0);
    s.opened(0, 0);
    s.fromHost("x", tcp, 0);
    EXPECT_EQ(s.output(tcp, 0), "");
    EXPECT_EQ(s.output(tcp, 100), "");
    EXPECT_EQ(s.nextWakeMs(1100), 1200);
    EXPECT_EQ(s.output(tcp, 1199), "");
    EXPECT_EQ(s.output(tcp, 1200), "one");
    s.sent(3);
    EXPECT_EQ(s.output(tcp, 1299), "");
    EXPECT_EQ(s.output(tcp, 1300), "two");
    s.sent(3);

    s.fromHost("x", tcp, 2000);
    s.output(tcp, 2000);
    s.output(tcp, 2100);
    s.closed(2150);
    s.output(tcp, 3250);  // "one" reaches the closed port
    s.opened(3260, 0);
    EXPECT_EQ(s.output(tcp, 3260), "");
    EXPECT_EQ(s.output(tcp, 3300), "two");
    s.sent(3);
    s.fromHost("y", tcp, 3400);
    EXPECT_EQ(s.output(tcp, 3400), "");
    EXPECT_EQ(s.output(tcp, 4599), "");
    EXPECT_EQ(s.output(tcp, 4600), "three");
}

// The program takes the lag too (here over TCP): the answer comes no sooner
// than the lag after the key that asked for it.
TEST(SimLine, TheProgramDelaysItsAnswers)
{
    Simulator sim;
    sim.startText("state a\n  key \"x\" say \"late\\r\\n\"\n", kvsim::Setup{Transport::Tcp, "", {}, 300});
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(sim.port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_TRUE(sim.waitState("a"));
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(::write(fd, "x", 1), 1);
    std::string got;
    EXPECT_TRUE(kvtest::waitUntil([&] { return got.find("late\r\n") != std::string::npos; },
                                  [&] {
                                      pollfd p{fd, POLLIN, 0};
                                      char buf[64];
                                      if (::poll(&p, 1, 100) > 0) {
                                          const ssize_t n = ::read(fd, buf, sizeof buf);
                                          if (n > 0)
                                              got.append(buf, static_cast<std::size_t>(n));
                                      }
                                  }))
        << got;
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(300));
    ::close(fd);
}
