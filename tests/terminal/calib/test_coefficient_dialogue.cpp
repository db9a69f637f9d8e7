// Writing coefficients into the simulated probe's coefficient menu over a
// pseudo-terminal: the echo check, the slow typing, a lost echo, a line that
// drops after an echo, a value echoed otherwise than sent, a late link and
// the echo forms of other probes, the back-up route, the stop at a skip
// name, a probe that never asks the back-up question, one conversation at a
// time, and the values a write refuses.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include "sim/simulator.h"
#include "support/noisy_link.h"
#include "terminal/calib/coefficients/coefficient_dialogue.h"
#include "terminal/comm/download_harness.h"

using namespace kvdata;
using namespace kvcomm;

using namespace dltest;
using namespace std::string_literals;

namespace {

constexpr int kPort = 9;

const std::vector<std::string> kTempNames = {"A1", "B1", "C1", "D1"};
const std::vector<std::string> kTempValues = {"+1.5040204838E-03", "+2.5772086160E-04", "+2.6452283647E-07",
                                              "+1.0000000000E-08"};
const std::vector<std::string> kSkip = {"AT", "AF", "OS"};

struct Probe {
    // `noise`: a relay on the line damages the bytes it names. `memory`: the
    // probe runs in step on an in-memory line, on the test's clock. `lagMs`:
    // everything the probe sends reaches the program that much later.
    explicit Probe(kvsim::Vars vars = {}, const char* script = "kv500_coef",
                   const std::vector<kvtest::NoisyRule>& noise = {}, bool memory = false, int lagMs = 0)
        : loop(link, nullptr, memory ? &clock : nullptr)
    {
        sim.start(script, kvsim::Setup{memory ? kvsim::Transport::Memory : kvsim::Transport::Pty, "", std::move(vars),
                                       lagMs});
        sim.mapTo(kPort);
        if (!noise.empty())
            relay.emplace(kPort, noise);
        opened = openSerial(link, kPort);
        clock.pumpFn = [this](int wait) { loop.poll(wait); };
    }
    ~Probe() { link.Close(); }

    std::string received() { return sim.received(); }
    // Everything the host has sent so far, once the probe has read it all:
    // a marker written after it shows when it has.
    std::string receivedUntilNow()
    {
        link.WriteText("#");
        if (!sim.waitReceived([](const std::string& r) { return r.find('#') != r.npos; }))
            return "(the marker never arrived)";
        const std::string r = sim.received();
        return r.substr(0, r.find('#'));
    }

    PumpClock clock;
    kvsim::Simulator sim;
    std::optional<kvtest::NoisyRelay> relay;
    TQrObjComm link;
    ReceiveLoop loop;
    TInstrumentDialogue dialogue{link, loop.terminal};
    TCoefficientDialogue coef{dialogue};
    bool opened = false;
};

std::size_t count(const std::string& s, const std::string& part)
{
    std::size_t n = 0;
    for (auto at = s.find(part); at != std::string::npos; at = s.find(part, at + part.size()))
        ++n;
    return n;
}

} // namespace

class CoefficientDialogue : public DownloadTest {};

// A sleeping probe is woken, its coefficient pages opened with "M", and each
// named coefficient typed in after its echo; "G" follows the fourth at once
// and the back-up question is answered.
TEST_F(CoefficientDialogue, WritesTheTemperatureCoefficientsOfASleepingProbe)
{
    Probe p;
    ASSERT_TRUE(p.opened);
    const TWriteOutcome o = p.coef.WriteCoefficients(kTempNames, kTempValues, kSkip, true);

    EXPECT_TRUE(o.Complete()) << DescribeOutcome(o);
    EXPECT_EQ(o.Written, kTempNames);
    EXPECT_EQ(o.SaveAnswer, 'Y');
    for (std::size_t i = 0; i < kTempNames.size(); ++i)
        EXPECT_EQ(p.sim.get(kTempNames[i]), kTempValues[i]) << kTempNames[i];
    EXPECT_EQ(p.sim.get("A2"), "-1.2500000000E+00");  // not asked for: left alone
    EXPECT_EQ(p.sim.get("saved"), "yes");

    const std::string got = p.received();
    // Each value only after "Y" and its echo; "G" right after the last value.
    std::string conversation;
    for (const auto& v : kTempValues)
        conversation += "Y\r\n" + v + "\r\n";
    EXPECT_NE(got.find("M" + conversation + "GY"), std::string::npos) << got;
    EXPECT_EQ(count(got, "N\r\n"), 0u);
    EXPECT_EQ(DescribeOutcome(o), "Written: A1, B1, C1, D1.\r\nSaved in the instrument's back-up.");
}

// The probe loses the echo of B1: B1 is left with "G" and not written, the
// pages end there, and the outcome says which names were not written.
TEST_F(CoefficientDialogue, ALostEchoLeavesTheCoefficientAndSaysSo)
{
    Probe p(kvsim::Vars{{"noecho", "B1"}});
    ASSERT_TRUE(p.opened);
    const TWriteOutcome o = p.coef.WriteCoefficients(kTempNames, kTempValues, kSkip, true);

    EXPECT_FALSE(o.Complete());
    EXPECT_EQ(o.Written, std::vector<std::string>{"A1"});
    EXPECT_EQ(o.NotEchoed, std::vector<std::string>{"B1"});
    EXPECT_EQ(o.NotReached, (std::vector<std::string>{"C1", "D1"}));
    EXPECT_EQ(p.sim.get("A1"), kTempValues[0]);
    EXPECT_EQ(p.sim.get("B1"), "+2.7215060000E-04");
    const std::string got = p.received();
    EXPECT_EQ(got.find(kTempValues[1]), std::string::npos) << got;  // B1's value never typed
    EXPECT_NE(got.find("Y\r\nGY"), std::string::npos) << got;
    EXPECT_EQ(DescribeOutcome(o),
              "Written: A1.\r\nNot written, the instrument did not echo the name: B1.\r\n"
              "Not written, the instrument did not ask for: C1, D1.\r\nSaved in the instrument's back-up.");
}

// One character of B1's value changed on its way to the probe: the probe
// holds another number than the one sent and echoes it. B1 is not counted
// as written, and the user is warned to write it again; the others are. The
// back-up question is answered "N", so the back-up keeps what it held.
TEST_F(CoefficientDialogue, AValueEchoedOtherwiseThanSentIsNotWritten)
{
    Probe p({}, "kv500_coef", {{kvtest::ToInstrument, kTempValues[0] + "\r\nY\r\n+2.5", "9"}}, true);
    ASSERT_TRUE(p.opened);
    const TWriteOutcome o = p.coef.WriteCoefficients(kTempNames, kTempValues, kSkip, true);

    EXPECT_EQ(p.sim.get("B1"), "+2.5972086160E-04");  // what the probe got
    EXPECT_FALSE(o.Complete());
    EXPECT_EQ(o.WrongEcho, std::vector<std::string>{"B1"});
    EXPECT_EQ(o.Written, (std::vector<std::string>{"A1", "C1", "D1"}));
    for (const std::size_t i : {0u, 2u, 3u})
        EXPECT_EQ(p.sim.get(kTempNames[i]), kTempValues[i]) << kTempNames[i];
    EXPECT_EQ(DescribeOutcome(o),
              "Written: A1, C1, D1.\r\nNot written, the instrument echoed another value than the one sent: B1. "
              "It may now hold a wrong value: write it again.\r\nNot saved in the instrument's back-up.");
    EXPECT_EQ(p.sim.get("saved"), "no");
}

// A late link (a modem, a satellite or a TCP link: everything the probe
// sends arrives 1.2 s or 1.7 s later, as the 2 s the probe has for every
// answer allow) and the echo forms of other probes: the echo of a value is
// judged once its line has ended, and by the number it carries past any
// prompt. Each clean write is written whole and saved in the back-up; a
// digit changed on the way to the probe is still not written, late or not,
// and keeps the back-up as it was. On an in-memory line, in step with the
// test's clock, so a late link costs no real time.
TEST_F(CoefficientDialogue, JudgesTheEchoWholeOverALateLineAndInEveryForm)
{
    struct Case {
        const char* name;
        int lagMs;
        const char* form;
        bool viaBackup;
        const char* damage;  // the typed text after which a "9" goes to the probe in place of a "7"
    };
    const Case cases[] = {
        {"1.2 s late", 1200, "typed", false, nullptr},
        {"1.7 s late", 1700, "typed", false, nullptr},
        {"1.2 s late, back-up menu", 1200, "typed", true, nullptr},
        {"1.7 s late, back-up menu", 1700, "typed", true, nullptr},
        {"prompt line", 0, "prompt", false, nullptr},
        {"prompt after the name", 0, "arrow", true, nullptr},
        {"lower case", 0, "lower", false, nullptr},
        {"no plus", 0, "noplus", false, nullptr},
        {"blocks", 0, "blocks", false, nullptr},
        {"blocks, 1.7 s late", 1700, "blocks", false, nullptr},
        {"prompt line, 1.2 s late", 1200, "prompt", false, nullptr},
        {"echo off, 1.7 s late", 1700, "off", false, nullptr},
        {"damaged", 0, "typed", false, "+2.5"},
        {"damaged, prompt line", 0, "prompt", false, "+2.5"},
        {"damaged, lower case", 0, "lower", false, "+2.5"},
        {"damaged, 1.7 s late", 1700, "typed", true, "+2.5"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<kvtest::NoisyRule> noise;
        if (k.damage)
            noise.push_back({kvtest::ToInstrument, kTempValues[0] + "\r\nY\r\n" + k.damage, "9"});
        Probe p({{"form", k.form}}, "kv500_coef", noise, true, k.lagMs);
        ASSERT_TRUE(p.opened);
        const TWriteOutcome o = k.viaBackup ? p.coef.WriteCoefficientsViaBackup(kTempNames, kTempValues, kSkip, true)
                                            : p.coef.WriteCoefficients(kTempNames, kTempValues, kSkip, true);
        if (!k.damage) {
            EXPECT_TRUE(o.Complete()) << DescribeOutcome(o);
            EXPECT_EQ(DescribeOutcome(o), "Written: A1, B1, C1, D1.\r\nSaved in the instrument's back-up.");
            EXPECT_EQ(p.sim.get("saved"), "yes");
            for (std::size_t i = 0; i < kTempNames.size(); ++i)
                EXPECT_EQ(p.sim.get(kTempNames[i]), kTempValues[i]) << kTempNames[i];
        } else {
            EXPECT_EQ(p.sim.get("B1"), "+2.5972086160E-04");  // what the probe got
            EXPECT_EQ(DescribeOutcome(o),
                      "Written: A1, C1, D1.\r\nNot written, the instrument echoed another value than the one sent: "
                      "B1. It may now hold a wrong value: write it again.\r\nNot saved in the instrument's back-up.");
            EXPECT_EQ(p.sim.get("saved"), "no");
        }
    }
}

// The echo of a typed value is the line that was open when the CR LF after
// it went out, judged once that line has ended (the lines fed after the
// CR LF here): the number it carries past the name and any prompt, against
// the number sent.
TEST_F(CoefficientDialogue, ComparesTheNumberTheEchoCarries)
{
    const std::string page = "B1  +2.7215060000E-04\r\nChange coefficient: Y/N  Menu: <G>\r\n";
    struct Case {
        const char* name;
        std::string beforeEnter, afterEnter;
        bool other;
    };
    const Case cases[] = {
        {"as typed", "\r\nA1 +1.5040204838E-03", "\r\n" + page, false},
        {"a digit changed", "\r\nA1 +1.5040204839E-03", "\r\n" + page, true},
        {"the exponent's last digit changed", "\r\nA1 +1.5040204838E-04", "\r\n" + page, true},
        {"a character changed to no digit", "\r\nA1 +1.504020\x1a" "838E-03", "\r\n" + page, true},
        {"the sign changed", "\r\nA1 -1.5040204838E-03", "\r\n" + page, true},
        {"the rest after the CR LF", "\r\nA1 +1.504", "0204838E-03\r\n" + page, false},
        {"the rest after the CR LF, a digit changed", "\r\nA1 +1.504", "0204938E-03\r\n" + page, true},
        {"the line not ended yet", "\r\nA1 +1.504", "", false},
        {"the line not ended yet, otherwise", "\r\nA1 +1.504", "9", false},
        {"no echo", "\r\nA1 ", "\r\n" + page, false},
        {"no echo, the name's line ended", "\r\nA1\r\n", "\r\n" + page, false},
        {"no echo, the value shown after the CR", "\r\nA1 ", "\r\n1.504020E-03\r\n" + page, false},
        {"a prompt line", "\r\nA1 \r\nNew value: +1.5040204838E-03", "\r\n" + page, false},
        {"a prompt line, a digit changed", "\r\nA1 \r\nNew value: +1.5050204838E-03", "\r\n" + page, true},
        {"a prompt alone", "\r\nA1 \r\nNew value: ", "\r\n" + page, false},
        {"a prompt on the name's line", "\r\nA1 > +1.5040204838E-03", "\r\n" + page, false},
        {"a prompt without a blank", "\r\nA1 \r\nValue:+1.5040204838E-03", "\r\n" + page, false},
        {"lower case, no plus", "\r\nA1 1.5040204838e-03", "\r\n" + page, false},
        {"other notation", "\r\nA1 0.0015040204838", "\r\n" + page, false},
        {"other notation, otherwise", "\r\nA1 0.0015040204830", "\r\n" + page, true},
        {"LF CR", "\nA1 +1.5040204838E-03", "\n\r" + page, false},
        {"LF CR, otherwise", "\nA1 +1.5040204833E-03", "\n\r" + page, true},
        {"CR LF NUL", "\r\n\0A1 +1.5040204838E-03"s, "\r\n\0"s + page, false},
        {"the back-up question next", "\r\nA1 +1.5040204838E-03", "\r\nSave coefficients in back-up: Y/N\r\n", false},
    };
    PumpClock clock;
    TQrObjComm link;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TestTerminal terminal;
        terminal.Feed("A1  +1.3912550000E-03\r\nChange coefficient: Y/N  Menu: <G>\r\n" + k.beforeEnter);
        terminal.ResetReceivedLines();
        terminal.Feed(k.afterEnter);
        TInstrumentDialogue d(link, terminal);
        TCoefficientDialogue c(d);
        EXPECT_EQ(c.EchoedOtherValue("A1", "+1.5040204838E-03"), k.other);
    }
    // Zero however it is written, and only zero.
    for (const auto& [echo, other] : std::vector<std::pair<std::string, bool>>{
             {"+0.0000000000E+00", false}, {"0", false}, {"-0.0e+00", false}, {".0", false}, {"+1.0000000000E+00", true}}) {
        TestTerminal terminal;
        terminal.Feed("\r\nOS " + echo);
        terminal.ResetReceivedLines();
        terminal.Feed("\r\nSave coefficients in back-up: Y/N\r\n");
        TInstrumentDialogue d(link, terminal);
        TCoefficientDialogue c(d);
        EXPECT_EQ(c.EchoedOtherValue("OS", "+0.0000000000E+00"), other) << echo;
    }
}

// Through the write menu: "W" shows "Back-up             <B>", "P" opens the
// pages; coefficients not asked for get "N"; "N" answers the back-up question
// when the caller does not want the back-up.
TEST_F(CoefficientDialogue, WritesThroughTheBackupMenu)
{
    Probe p;
    ASSERT_TRUE(p.opened);
    p.sim.goTo("menu");
    ASSERT_TRUE(p.loop.runUntil([&] { return p.loop.terminal.Tail(2).rfind("If no command,", 0) == 0; }));
    const std::vector<std::string> names = {"A3", "B3", "C3", "D3"};
    const std::vector<std::string> values = {"+8.7136732049E-02", "+1.1713607209E-03", "+1.1208227079E-09",
                                             "-1.3215399399E-14"};
    const TWriteOutcome o = p.coef.WriteCoefficientsViaBackup(names, values, kSkip, false);

    EXPECT_TRUE(o.Complete()) << DescribeOutcome(o);
    EXPECT_EQ(o.SaveAnswer, 'N');
    EXPECT_EQ(p.sim.get("saved"), "no");
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(p.sim.get(names[i]), values[i]) << names[i];
    const std::string got = p.received();
    EXPECT_EQ(got.rfind("WP", 0), 0u) << got;  // awake in its menu: no wake keys
    EXPECT_EQ(count(got, "N\r\n"), 7u) << got;  // A1 .. C2 left as they are
    EXPECT_EQ(got.substr(got.size() - 2), "GN") << got;
}

// A skip name ends the writing: names the probe asks only after it are
// dropped, and the pages are left with "G".
TEST_F(CoefficientDialogue, StopsAtASkipName)
{
    Probe p;
    ASSERT_TRUE(p.opened);
    const TWriteOutcome o = p.coef.WriteCoefficients({"A1", "E3"}, {"+1.0000000000E-03", "+1.0000000000E+00"},
                                                     kSkip, true);
    EXPECT_EQ(o.Written, std::vector<std::string>{"A1"});
    EXPECT_EQ(o.NotReached, std::vector<std::string>{"E3"});
    EXPECT_EQ(o.SaveAnswer, 'Y');
    const std::string got = p.received();
    EXPECT_EQ(count(got, "N\r\n"), 10u) << got;  // B1 .. D3, then AT stops it
    EXPECT_EQ(got.substr(got.size() - 2), "GY") << got;
}

// The last coefficient the probe shows is written: its value leads straight
// to the back-up question, which gets the asked answer and nothing else.
TEST_F(CoefficientDialogue, WritesTheLastCoefficientOfThePages)
{
    for (const bool save : {true, false}) {
        Probe p;
        ASSERT_TRUE(p.opened);
        const TWriteOutcome o = p.coef.WriteCoefficients({"OS"}, {"+2.5000000000E-01"}, {}, save);
        EXPECT_TRUE(o.Complete()) << DescribeOutcome(o);
        EXPECT_EQ(p.sim.get("OS"), "+2.5000000000E-01");
        EXPECT_EQ(p.sim.get("saved"), save ? "yes" : "no");
        const std::string got = p.received();
        EXPECT_EQ(got.substr(got.size() - 3), save ? "\r\nY" : "\r\nN") << got;
    }
}

// A probe whose coefficient pages end without the back-up question goes
// straight back to its main menu, which answers every key with a line. Once
// the pages are left (by "G" after the last name, by "G" after a lost echo,
// or by the probe itself after its last page) the write waits for the
// question, then ends by itself and sends nothing more, and the outcome says
// the values were written but not offered for the back-up. A stop request a
// minute into the write (the probe's clock) keeps a write that never ends
// from hanging the test.
TEST_F(CoefficientDialogue, EndsWhenTheProbeNeverAsksTheBackupQuestion)
{
    const std::string notOffered = "The coefficients were written, but the instrument did not offer to save them in "
                                   "its back-up.";
    const std::vector<std::string> drift = {"Z1", "Z2", "Z3", "LA", "LB", "LC"};
    const std::vector<std::string> driftValues = {"+1.0000000000E+00", "-2.0000000000E-01", "+3.0000000000E-03",
                                                  "+4.0000000000E-01", "-5.0000000000E-02", "+6.0000000000E-03"};
    struct Case {
        const char* name;
        bool viaBackup;
        std::vector<std::string> names, values, skip;
        kvsim::Vars vars;
        std::vector<std::string> written, notEchoed, notReached;
        std::string start, end;  // of what the probe received
        std::size_t gs, ns;      // "G" and "N" CR LF keys sent
        std::string message;
    };
    const Case cases[] = {
        {"main menu", false, kTempNames, kTempValues, kSkip, {}, kTempNames, {}, {}, "M", kTempValues[3] + "\r\nG", 1,
         0, "Written: A1, B1, C1, D1.\r\n" + notOffered},
        {"back-up menu", true, drift, driftValues, {}, {}, drift, {}, {}, "WP", driftValues[5] + "\r\nG", 1, 8,
         "Written: Z1, Z2, Z3, LA, LB, LC.\r\n" + notOffered},
        {"lost echo", false, kTempNames, kTempValues, kSkip, {{"noecho", "B1"}}, {"A1"}, {"B1"}, {"C1", "D1"}, "M",
         "\r\nY\r\nG", 1, 0,
         "Written: A1.\r\nNot written, the instrument did not echo the name: B1.\r\n"
         "Not written, the instrument did not ask for: C1, D1.\r\n" + notOffered},
        // A1 is written; Q7 is on no page, so the pages run out: the probe's
        // last page (OS) is the last one answered.
        {"name never asked", false, {"A1", "Q7"}, {"+1.0000000000E-03", "+7.0000000000E+00"}, {}, {}, {"A1"}, {},
         {"Q7"}, "M", "\r\nN\r\n", 0, 30,
         "Written: A1.\r\nNot written, the instrument did not ask for: Q7.\r\n" + notOffered},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Probe p(k.vars, "kv500_nosave");
        ASSERT_TRUE(p.opened);
        const int64_t start = p.clock.nowMs();
        p.clock.pumpFn = [&](int wait) {
            p.loop.poll(wait);
            if (p.clock.nowMs() - start > 60000)
                p.dialogue.AbortInstSerial = true;
        };
        const TWriteOutcome o = k.viaBackup ? p.coef.WriteCoefficientsViaBackup(k.names, k.values, k.skip, true)
                                            : p.coef.WriteCoefficients(k.names, k.values, k.skip, true);

        EXPECT_FALSE(o.Stopped) << "still talking a minute later";
        EXPECT_TRUE(o.MenuReached);
        EXPECT_EQ(o.Written, k.written);
        EXPECT_EQ(o.NotEchoed, k.notEchoed);
        EXPECT_EQ(o.NotReached, k.notReached);
        EXPECT_FALSE(o.SavePromptSeen);
        EXPECT_EQ(o.SaveAnswer, 0);
        EXPECT_FALSE(o.Complete());
        EXPECT_EQ(DescribeOutcome(o), k.message);
        for (const auto& name : k.written) {
            const auto i = static_cast<std::size_t>(std::find(k.names.begin(), k.names.end(), name) - k.names.begin());
            EXPECT_EQ(p.sim.get(name), k.values[i]) << name;
        }
        EXPECT_EQ(p.sim.get("left"), "1");  // the pages were left once, for the main menu

        // Nothing was sent after the key that left the pages.
        const std::string got = p.receivedUntilNow();
        EXPECT_EQ(got.rfind(k.start, 0), 0u) << got;
        ASSERT_GE(got.size(), k.end.size()) << got;
        EXPECT_EQ(got.substr(got.size() - k.end.size()), k.end) << got;
        EXPECT_EQ(count(got, "G"), k.gs) << got;
        EXPECT_EQ(count(got, "N\r\n"), k.ns) << got;
    }
}

// The line drops right after the probe echoed a name: the value typed after
// the echo gets no answer, so it is reported as typed but not confirmed,
// never as written, and the probe indeed still holds its old value. Nothing
// more is sent after that value's CR LF, and the write is not complete.
TEST_F(CoefficientDialogue, AValueTheProbeNeverAnsweredIsNotCountedAsWritten)
{
    const std::string noQuestion = "The instrument did not ask whether to save the coefficients in its back-up.";
    const std::vector<std::string> condNames = {"A3", "B3", "C3", "D3"};
    const std::vector<std::string> condValues = {"+8.7136732049E-02", "+1.1713607209E-03", "+1.1208227079E-09",
                                                 "-1.3215399399E-14"};
    struct Case {
        const char* drop;
        bool viaBackup;
        std::vector<std::string> names, values;
        std::vector<std::string> written, notReached;
        std::string message;
    };
    const Case cases[] = {
        {"B1", false, kTempNames, kTempValues, {"A1"}, {"C1", "D1"},
         "Written: A1.\r\nTyped but not confirmed, the instrument did not answer after the value: B1.\r\n"
         "Not written, the instrument did not ask for: C1, D1.\r\n" + noQuestion},
        // The last name: its value would have led to the back-up question.
        {"D1", false, kTempNames, kTempValues, {"A1", "B1", "C1"}, {},
         "Written: A1, B1, C1.\r\nTyped but not confirmed, the instrument did not answer after the value: D1.\r\n" +
             noQuestion},
        {"A3", true, condNames, condValues, {}, {"B3", "C3", "D3"},
         "No coefficient was written.\r\nTyped but not confirmed, the instrument did not answer after the value: "
         "A3.\r\nNot written, the instrument did not ask for: B3, C3, D3.\r\n" + noQuestion},
    };
    // What the probe holds before anything is written (kv500_coef.sim).
    const std::map<std::string, std::string> before = {
        {"A1", "+1.3912550000E-03"}, {"B1", "+2.7215060000E-04"}, {"C1", "+1.5986080000E-07"},
        {"D1", "+0.0000000000E+00"}, {"A3", "-1.4283990884E-01"}, {"B3", "+1.2005064573E-03"},
        {"C3", "+0.0000000000E+00"}, {"D3", "+0.0000000000E+00"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.drop);
        Probe p(kvsim::Vars{{"drop", k.drop}});
        ASSERT_TRUE(p.opened);
        const TWriteOutcome o = k.viaBackup ? p.coef.WriteCoefficientsViaBackup(k.names, k.values, kSkip, true)
                                            : p.coef.WriteCoefficients(k.names, k.values, kSkip, true);

        EXPECT_TRUE(o.MenuReached);
        EXPECT_EQ(o.Written, k.written);
        EXPECT_EQ(o.Unconfirmed, std::vector<std::string>{k.drop});
        EXPECT_TRUE(o.NotEchoed.empty());
        EXPECT_EQ(o.NotReached, k.notReached);
        EXPECT_EQ(o.SaveAnswer, 0);
        EXPECT_FALSE(o.Complete());
        EXPECT_EQ(DescribeOutcome(o), k.message);
        for (std::size_t i = 0; i < k.names.size(); ++i) {
            const bool written = std::find(k.written.begin(), k.written.end(), k.names[i]) != k.written.end();
            EXPECT_EQ(p.sim.get(k.names[i]), written ? k.values[i] : before.at(k.names[i])) << k.names[i];
        }
        EXPECT_EQ(p.sim.get("saved"), "none");

        // The unanswered value and its CR LF are the last thing sent.
        const auto at = static_cast<std::size_t>(std::find(k.names.begin(), k.names.end(), k.drop) - k.names.begin());
        const std::string got = p.receivedUntilNow();
        const std::string end = "Y\r\n" + k.values[at] + "\r\n";
        ASSERT_GE(got.size(), end.size()) << got;
        EXPECT_EQ(got.substr(got.size() - end.size()), end) << got;
    }
}

// One conversation at a time on the link: another holder's conversation
// refuses a write and a wake before anything is sent. The stop flag belongs
// to the conversation that runs: a stop ends it, and the next one starts
// with the flag clear.
TEST_F(CoefficientDialogue, OneConversationAtATimeAndItsOwnStopFlag)
{
    Probe p;
    ASSERT_TRUE(p.opened);
    std::vector<bool> busyChanges;
    const int listener = TLinkConversation::AddListener([&](const TQrObjComm& link, bool busy) {
        if (&link == &p.link)
            busyChanges.push_back(busy);
    });
    {
        int other = 0;
        TLinkConversation reading(p.link, &other);
        ASSERT_TRUE(reading.Taken());
        EXPECT_TRUE(TLinkConversation::Busy(p.link));
        const TWriteOutcome o = p.coef.WriteCoefficients(kTempNames, kTempValues, kSkip, true);
        EXPECT_EQ(DescribeOutcome(o), "Another conversation with the instrument is running. Nothing was written.");
        EXPECT_FALSE(p.dialogue.WakeToMenu(20, true));
        EXPECT_EQ(p.loop.terminal.Log.back(), "Instrument link busy");
    }
    EXPECT_FALSE(TLinkConversation::Busy(p.link));
    EXPECT_EQ(p.received(), "");

    // The user stops the write while it waits for the coefficient pages.
    int pumps = 0;
    p.clock.pumpFn = [&](int wait) {
        p.loop.poll(wait);
        if (++pumps == 40)
            p.dialogue.AbortInstSerial = true;
        EXPECT_TRUE(TLinkConversation::Busy(p.link));
    };
    TWriteOutcome o = p.coef.WriteCoefficients(kTempNames, kTempValues, kSkip, true);
    EXPECT_TRUE(o.Stopped);
    EXPECT_FALSE(o.MenuReached);
    EXPECT_EQ(o.NotReached, kTempNames);
    EXPECT_EQ(busyChanges, (std::vector<bool>{true, false, true, false}));

    // The next write is not stopped by the old request.
    p.clock.pumpFn = [&](int wait) { p.loop.poll(wait); };
    o = p.coef.WriteCoefficients({"A1"}, {"+2.0000000000E-03"}, kSkip, true);
    EXPECT_TRUE(o.Complete()) << DescribeOutcome(o);
    EXPECT_EQ(p.sim.get("A1"), "+2.0000000000E-03");
    TLinkConversation::RemoveListener(listener);
}

TEST_F(CoefficientDialogue, NothingIsSentWhenThePortCannotOpen)
{
    PumpClock clock;
    TQrObjComm link;
    link.SetPort(99);  // mapped to nothing
    TestTerminal terminal;
    TInstrumentDialogue d(link, terminal);
    TCoefficientDialogue c(d);
    const TWriteOutcome o = c.WriteCoefficients(kTempNames, kTempValues, kSkip, true);
    EXPECT_EQ(DescribeOutcome(o), "The instrument port could not be opened. Nothing was written.");
    EXPECT_FALSE(TLinkConversation::Busy(link));
}

// Typing: one character, then 50 ms, then the next.
TEST_F(CoefficientDialogue, TypesSlowly)
{
    LoopbackPeer peer;
    platform::FakeWaiter clock;
    platform::setWaiter(&clock);
    std::vector<std::pair<int64_t, std::string>> arrivals;
    clock.onSleep = [&](int64_t now) {
        const std::string s = peer.sent(100);
        if (!s.empty())
            arrivals.emplace_back(now, s);
    };
    TestTerminal terminal;
    TInstrumentDialogue d(peer.link, terminal);
    TCoefficientDialogue c(d);
    const int64_t start = clock.nowMs();
    c.SendSlowly("+1.5E-03");
    platform::setWaiter(nullptr);

    ASSERT_EQ(arrivals.size(), 8u);
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        EXPECT_EQ(arrivals[i].first, start + 50 * int64_t(i + 1)) << i;
        EXPECT_EQ(arrivals[i].second, std::string(1, "+1.5E-03"[i])) << i;
    }
}

// The name and value the instrument shows are read from the three-line tail.
TEST_F(CoefficientDialogue, ReadsTheAskedNameAndValue)
{
    struct Case {
        const char* received;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"A1  +1.3912550000E-03\r\nChange coefficient: Y/N  Menu: <G>\r\n", "A1", "+1.3912550000E-03"},
        {"\r\nOS  +0.0000000000E+00\r\nChange coefficient: Y/N  Menu: <G>\r\n", "OS", "+0.0000000000E+00"},
        {"B3 7\r\n", "B3", ""},  // the value's line is the last one: no CR after it in the tail
        {"", "", ""},
    };
    PumpClock clock;
    TQrObjComm link;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.received);
        TestTerminal terminal;
        terminal.Feed(k.received);
        TInstrumentDialogue d(link, terminal);
        TCoefficientDialogue c(d);
        EXPECT_EQ(c.AskedCoefficientName(), k.name);
        EXPECT_EQ(c.AskedCoefficientValue(), k.value);
    }
}

TEST_F(CoefficientDialogue, RefusesValuesWithoutANumber)
{
    const std::vector<std::string> names = {"A3", "B3", "C3"};
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    const long double inf = std::numeric_limits<long double>::infinity();
    struct Case {
        std::vector<long double> values;
        std::string why;
    };
    const Case cases[] = {
        {{1e-3L, 0.0L, -899.99L}, ""},
        {{1e-3L, -999.0L, 0.0L}, "The coefficient B3 has no value (-9.9900000000E+02). Nothing was written."},
        {{-900.0L, 1.0L, 0.0L}, "The coefficient A3 has no value (-9.0000000000E+02). Nothing was written."},
        {{1.0L, 1.0L, nan}, "The coefficient C3 is not a number. Nothing was written."},
        {{1.0L, -inf, 0.0L}, "The coefficient B3 is not a number. Nothing was written."},
    };
    for (const auto& k : cases)
        EXPECT_EQ(CheckCoefficientValues(names, k.values), k.why);
}

// A prompt text that lists several lines between "!" marks accepts each of
// them as the whole tail, and nothing that only shares a part of one.
TEST_F(CoefficientDialogue, APromptListAcceptsEachOfItsLines)
{
    kvsim::Simulator sim;
    sim.startText("instrument \"KV500\"\nserial 9600 8N1\nstart menu\nstate menu\n"
                  "  key \"a\" say \"Change: Y/N\\r\\n\"\n"
                  "  key \"b\" say \"Change coefficient: Y/N  Menu: <G>\\r\\n\"\n"
                  "  key \"c\" say \"Change: Y/N  Menu: <G>\\r\\n\"\n"
                  "  key \"d\" say \"Y/N\\r\\n\"\n",
                  kvsim::Setup{kvsim::Transport::Pty, "", {}});
    sim.mapTo(kPort);
    PumpClock clock;
    TQrObjComm link;
    ASSERT_TRUE(openSerial(link, kPort));
    ReceiveLoop loop{link, nullptr};
    clock.pumpFn = [&](int wait) { loop.poll(wait); };
    TInstrumentDialogue dialogue{link, loop.terminal};
    TCoefficientDialogue coef{dialogue};
    coef.ChangePrompt = "!Change coefficient: Y/N  Menu: <G>!Change: Y/N!";
    const std::vector<std::pair<std::string, bool>> cases = {{"a", true}, {"b", true}, {"c", false}, {"d", false}};
    for (const auto& [key, seen] : cases) {
        coef.SendAndExpect(key, "");
        EXPECT_EQ(coef.ChangePromptSeen, seen) << key;
        EXPECT_FALSE(coef.SavePromptSeen) << key;
    }
    link.Close();
}
