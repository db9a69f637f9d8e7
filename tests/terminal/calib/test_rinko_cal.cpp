// The optical oxygen sensor calibration without its window, against the
// simulated probe with oxygen coefficients (kv500_oxygen.sim) on a
// pseudo-terminal: the coefficients of the chosen channel read and written
// through the probe's back-up menu, the recalibration from a free-air
// reading, the factory reset, what stops them before anything is sent, a
// line that drops after an echo, a value echoed otherwise than sent, a late
// link and the echo forms of other probes, and a probe that never asks the
// back-up question.
// Expected coefficient texts: the Part's example (A = 0.5, B = 0.1, free air
// 104 %, so c1 = 0.5/1.04 and c2 = 0.1/1.04, and 1.01 times those indoors),
// written as exponent texts by Python's format "{:+.10E}".
#include <algorithm>

#include "platform/serial.h"
#include "sim/simulator.h"
#include "support/noisy_link.h"
#include "terminal/calib/oxygen/rinko_cal.h"
#include "terminal/comm/download_harness.h"

using namespace kvdata;
using namespace kvcomm;

using namespace dltest;

namespace {

const char kZero[] = "+0.0000000000E+00";

class RinkoCal : public DownloadTest {
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        sim.start("kv500_oxygen", kvsim::Setup{kvsim::Transport::Pty, "", {}});
        sim.mapTo(9);
        clock.pumpFn = [this](int wait) { loop.poll(wait); };
        ASSERT_TRUE(openSerial(link, 9));
    }
    void TearDown() override
    {
        link.Close();
        DownloadTest::TearDown();
    }

    kvsim::Simulator sim;
    PumpClock clock;
    TQrObjComm link;
    ReceiveLoop loop{link, nullptr};
    TInstrumentDialogue dialogue{link, loop.terminal};
    TCoefficientDialogue coef{dialogue};
    TRinkoCalLogic rinko{coef};
};

// Free air 104 % outdoors on Opt2 (the start choice), then indoors on Opt1:
// the first two coefficients rescaled, the other two 0, saved in the
// back-up; the other channel's coefficients are left as they were.
TEST_F(RinkoCal, RecalibrateRescalesTheChosenChannel)
{
    struct Case {
        int channel;
        bool indoor;
        const char* names[4];
        const char* offset;
        const char* slope;
        const char* untouched;
        const char* untouchedValue;
    };
    const Case cases[] = {
        {1, false, {"EO", "FO", "GO", "HO"}, "+4.8076923077E-01", "+9.6153846154E-02", "AO", "+5.0000000000E-01"},
        {0, true, {"AO", "BO", "CO", "DO"}, "+4.8557692308E-01", "+9.7115384615E-02", "EO", "+4.8076923077E-01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names[0]);
        sim.set("GO", "+1.0000000000E-03");
        sim.set("CO", "+1.0000000000E-03");
        sim.set("saved", "none");
        rinko.Channel = c.channel;
        rinko.Indoor = c.indoor;
        rinko.MeasuredOx = "104";
        rinko.Recalibrate();
        EXPECT_EQ(rinko.Status, "Success");
        EXPECT_EQ(sim.get(c.names[0]), c.offset);
        EXPECT_EQ(sim.get(c.names[1]), c.slope);
        EXPECT_EQ(sim.get(c.names[2]), kZero);
        EXPECT_EQ(sim.get(c.names[3]), kZero);
        EXPECT_EQ(sim.get("saved"), "yes");
        EXPECT_EQ(sim.get(c.untouched), c.untouchedValue);
    }
    EXPECT_EQ(sim.get("A1"), "+1.3912550000E-03");
}

// The reading names the coefficients as the probe asked them, with their
// values as the probe showed them; the reading answers "N" to the back-up.
TEST_F(RinkoCal, ReadGivesTheChannelsLinesInTheProbesOrder)
{
    sim.set("FO", "1,5E-01");  // a decimal comma from the probe
    const auto lines = rinko.ReadOxygenCoefficients();
    EXPECT_EQ(lines, (std::vector<std::string>{"EO=+5.0000000000E-01", "FO=1,5E-01", "GO=+0.0000000000E+00",
                                               "HO=+0.0000000000E+00"}));
    EXPECT_EQ(rinko.Status, "Reading old coefficients: EO FO GO HO ");
    EXPECT_EQ(sim.get("saved"), "no");
}

// Factory reset: 0, 0.08, 0, 0 for the chosen channel.
TEST_F(RinkoCal, FactoryResetWritesTheFactoryCoefficients)
{
    rinko.Channel = 0;
    rinko.FactoryReset();
    EXPECT_EQ(rinko.Status, "Success");
    EXPECT_EQ(sim.get("AO"), kZero);
    EXPECT_EQ(sim.get("BO"), "+8.0000000000E-02");
    EXPECT_EQ(sim.get("CO"), kZero);
    EXPECT_EQ(sim.get("DO"), kZero);
    EXPECT_EQ(sim.get("EO"), "+5.0000000000E-01");
    EXPECT_EQ(sim.get("saved"), "yes");
}

// What stops a recalibration: no usable free-air value (nothing is sent), a
// slope of 0 in the probe (read, nothing written), a port that does not open.
TEST_F(RinkoCal, RecalibrateRefusals)
{
    for (const char* typed : {"", "0", "-5", "abc"}) {
        rinko.MeasuredOx = typed;
        rinko.Recalibrate();
        EXPECT_EQ(rinko.Status, "Enter measured value.") << typed;
    }
    EXPECT_EQ(sim.received(), "");

    sim.set("FO", kZero);
    rinko.MeasuredOx = "98,5";
    rinko.Recalibrate();
    EXPECT_EQ(rinko.Status, "Error: FO=0. Do factory reset");
    EXPECT_EQ(sim.get("EO"), "+5.0000000000E-01");
    EXPECT_EQ(sim.get("saved"), "no");

    // A port whose device is not there.
    platform::mapSerialPort(42, "/dev/kv-no-such-port");
    link.Close();
    link.SetPort(42);
    sim.clearReceived();
    rinko.MeasuredOx = "104";
    rinko.Recalibrate();
    EXPECT_EQ(rinko.Status, "Error: Opening serial communication. " + link.LastFailure() + ".");
    EXPECT_NE(link.LastFailure().find("COM42"), std::string::npos) << link.LastFailure();
    EXPECT_EQ(sim.received(), "");
}

// A failed conversation says what went wrong after what it was doing: a
// probe that never answers, and one whose coefficient pages end after EO
// and FO (the Opt2 names GO and HO never come).
TEST_F(RinkoCal, FailuresSayWhatWentWrong)
{
    const char* silent = "instrument \"KV500\"\nserial 9600 8N1\nstart quiet\nstate quiet\n";
    const char* shortPages = R"(instrument "KV500"
serial 9600 8N1
start menu
state menu
  key "W" say "Write menu\r\nBack-up             <B>\r\n"
  key "P" goto c_EO
state c_EO
  enter say "EO  +5.0000000000E-01\r\nChange coefficient: Y/N  Menu: <G>\r\n"
  line "Y" goto e_EO
  line "N" goto c_FO
  key "G" goto save
state e_EO
  enter say "\r\nEO "
  key "\r\n"
  key any say "{key}"
  line any say "\r\n" goto c_FO
state c_FO
  enter say "FO  +1.0000000000E-01\r\nChange coefficient: Y/N  Menu: <G>\r\n"
  line "Y" goto e_FO
  line "N" goto save
  key "G" goto save
state e_FO
  enter say "\r\nFO "
  key "\r\n"
  key any say "{key}"
  line any say "\r\n" goto save
state save
  enter say "Save coefficients in back-up: Y/N\r\n"
  key "YyNn" say "\r\n" goto menu
)";
    struct Case {
        const char* name;
        const char* script;
        const char* recalibrate;
        const char* factoryReset;
    };
    const Case cases[] = {
        {"silent", silent, "Error: Reading old coefficients. The instrument did not answer.",
         "Error: Waking instrument. The instrument did not answer."},
        {"short pages", shortPages,
         "Error: Reading old coefficients: EO FO. The instrument did not show GO HO on its coefficient pages.",
         "Error: Writing coefficients: EO FO. The instrument did not show GO HO on its coefficient pages."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link.Close();
        sim.kill();
        sim.startText(c.script, kvsim::Setup{kvsim::Transport::Pty, "", {}});
        sim.mapTo(9);
        rinko.MeasuredOx = "104";
        rinko.Recalibrate();
        EXPECT_EQ(rinko.Status, c.recalibrate);
        rinko.FactoryReset();
        EXPECT_EQ(rinko.Status, c.factoryReset);
    }
}

// The line drops right after the probe echoed a name during the writing: the
// value typed after the echo gets no answer and is told as typed but not
// confirmed, the action is no success, and the probe still holds its old
// value there (and after it). The last name of a factory reset, and the
// second of a recalibration's writing (its reading answers every page with
// "N", so the drop comes only once it writes). Expected coefficients as in
// RecalibrateRescalesTheChosenChannel.
TEST_F(RinkoCal, AValueTheProbeNeverAnsweredIsNotASuccess)
{
    struct Case {
        const char* drop;
        void (TRinkoCalLogic::*action)();
        const char* status;
        const char* values[4];  // EO FO GO HO afterwards
        const char* saved;      // the reading answers the back-up question "N"
    };
    const Case cases[] = {
        {"HO", &TRinkoCalLogic::FactoryReset,
         "Error: Writing coefficients: EO FO GO HO. Typed but not confirmed, the instrument did not answer after the "
         "value: HO.",
         {kZero, "+8.0000000000E-02", kZero, "+7.0000000000E-03"},
         "none"},
        {"FO", &TRinkoCalLogic::Recalibrate,
         "Error: Writing coefficients: EO FO. Typed but not confirmed, the instrument did not answer after the value: "
         "FO. The instrument did not show GO HO on its coefficient pages.",
         {"+4.8076923077E-01", "+1.0000000000E-01", "+6.0000000000E-03", "+7.0000000000E-03"},
         "no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drop);
        link.Close();
        sim.kill();
        sim.start("kv500_oxygen", kvsim::Setup{kvsim::Transport::Pty, "", {{"drop", c.drop}}});
        sim.mapTo(9);
        sim.set("GO", "+6.0000000000E-03");
        sim.set("HO", "+7.0000000000E-03");
        rinko.MeasuredOx = "104";
        (rinko.*c.action)();
        EXPECT_EQ(rinko.Status, c.status);
        const char* names[4] = {"EO", "FO", "GO", "HO"};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(sim.get(names[i]), c.values[i]) << names[i];
        EXPECT_EQ(sim.get("saved"), c.saved);
    }
}

// One character of BO's value changed on its way to the probe, which holds
// and echoes another number than the one sent: the factory reset is no
// success, and says which coefficient to write again. On an in-memory line,
// in step with the test's clock.
TEST_F(RinkoCal, AValueEchoedOtherwiseThanSentIsNoSuccess)
{
    kvsim::Simulator probe;
    probe.start("kv500_oxygen", kvsim::Setup{kvsim::Transport::Memory, "", {}});
    probe.mapTo(10);
    kvtest::NoisyRelay relay(10, {{kvtest::ToInstrument, "Y\r\n+8.0", "5"}});
    TQrObjComm line;
    ReceiveLoop steps(line, nullptr, &clock);
    clock.pumpFn = [&](int wait) { steps.poll(wait); };
    ASSERT_TRUE(openSerial(line, 10));
    TInstrumentDialogue d{line, steps.terminal};
    TCoefficientDialogue c{d};
    TRinkoCalLogic r{c};
    r.Channel = 0;
    r.FactoryReset();
    EXPECT_EQ(r.Status,
              "Error: Writing coefficients: AO BO CO DO. Not written, the instrument echoed another value than the "
              "one sent: BO. It may now hold a wrong value: write it again.");
    EXPECT_EQ(probe.get("BO"), "+8.0500000000E-02");
    EXPECT_EQ(probe.get("AO"), kZero);
    EXPECT_EQ(probe.get("saved"), "no");  // the back-up keeps what it held
    line.Close();
    clock.pumpFn = [this](int wait) { loop.poll(wait); };
}

// A late link (everything the probe sends arrives 1.2 s or 1.7 s later) and
// the echo forms of other probes: the echo of a value is judged once its
// line has ended, by the number it carries past any prompt. Each clean
// factory reset or recalibration is a success, saved in the back-up; a digit
// changed on the way to the probe is still no success, late or not, and
// keeps the back-up as it was. On an in-memory line, in step with the test's
// clock. Expected coefficients as in RecalibrateRescalesTheChosenChannel.
TEST_F(RinkoCal, JudgesTheEchoWholeOverALateLineAndInEveryForm)
{
    struct Case {
        const char* name;
        int lagMs;
        const char* form;
        void (TRinkoCalLogic::*action)();
        bool damaged;  // a "5" in place of the "0" after BO's "+8."
    };
    const auto reset = &TRinkoCalLogic::FactoryReset;
    const Case cases[] = {
        {"1.2 s late", 1200, "typed", reset, false},
        {"1.7 s late", 1700, "typed", reset, false},
        {"1.7 s late, recalibrate", 1700, "typed", &TRinkoCalLogic::Recalibrate, false},
        {"prompt line", 0, "prompt", reset, false},
        {"prompt after the name", 0, "arrow", reset, false},
        {"lower case", 0, "lower", reset, false},
        {"blocks, 1.2 s late", 1200, "blocks", reset, false},
        {"damaged, prompt line", 0, "prompt", reset, true},
        {"damaged, lower case, 1.2 s late", 1200, "lower", reset, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        kvsim::Simulator probe;
        probe.start("kv500_oxygen", kvsim::Setup{kvsim::Transport::Memory, "", {{"form", k.form}}, k.lagMs});
        probe.mapTo(10);
        std::vector<kvtest::NoisyRule> noise;
        if (k.damaged)
            noise.push_back({kvtest::ToInstrument, "Y\r\n+8.0", "5"});
        kvtest::NoisyRelay relay(10, noise);
        TQrObjComm line;
        ReceiveLoop steps(line, nullptr, &clock);
        clock.pumpFn = [&](int wait) { steps.poll(wait); };
        ASSERT_TRUE(openSerial(line, 10));
        TInstrumentDialogue d{line, steps.terminal};
        TCoefficientDialogue c{d};
        TRinkoCalLogic r{c};
        r.Channel = 0;
        r.MeasuredOx = "104";
        (r.*k.action)();
        const bool recalibrated = k.action != reset;
        if (!k.damaged) {
            EXPECT_EQ(r.Status, "Success");
            EXPECT_EQ(probe.get("AO"), recalibrated ? "+4.8076923077E-01" : kZero);
            EXPECT_EQ(probe.get("BO"), recalibrated ? "+9.6153846154E-02" : "+8.0000000000E-02");
            EXPECT_EQ(probe.get("CO"), kZero);
            EXPECT_EQ(probe.get("DO"), kZero);
            EXPECT_EQ(probe.get("saved"), "yes");
        } else {
            EXPECT_EQ(r.Status,
                      "Error: Writing coefficients: AO BO CO DO. Not written, the instrument echoed another value than "
                      "the one sent: BO. It may now hold a wrong value: write it again.");
            EXPECT_EQ(probe.get("BO"), "+8.0500000000E-02");
            EXPECT_EQ(probe.get("saved"), "no");
        }
        EXPECT_EQ(probe.get("EO"), "+5.0000000000E-01");
        line.Close();
        clock.pumpFn = [this](int wait) { loop.poll(wait); };
    }
}

// A probe whose coefficient pages end without the back-up question
// (kv500_nosave.sim) goes back to its main menu, which answers every key with
// a line. The reading and the writing each end by themselves once they left
// the pages with "G", and send nothing more: Factory reset and Recalibrate
// write their values and say that the probe did not offer to save them. A
// stop request a minute into each action (the probe's clock) keeps an action
// that never ends from hanging the test. Expected coefficients as in
// RecalibrateRescalesTheChosenChannel.
TEST_F(RinkoCal, EndsWhenTheProbeNeverAsksTheBackupQuestion)
{
    link.Close();
    sim.kill();
    sim.start("kv500_nosave", kvsim::Setup{kvsim::Transport::Pty, "", {}});
    sim.mapTo(9);
    int64_t start = 0;
    clock.pumpFn = [&](int wait) {
        loop.poll(wait);
        if (clock.nowMs() - start > 60000)
            dialogue.AbortInstSerial = true;
    };
    // Everything sent so far, once the probe has read it all (a marker
    // written after it shows when it has).
    const auto receivedUntilNow = [&] {
        link.WriteText("#");
        if (!sim.waitReceived([](const std::string& r) { return r.find('#') != r.npos; }))
            return std::string("(the marker never arrived)");
        const std::string r = sim.received();
        sim.clearReceived();
        return r.substr(0, r.find('#'));
    };
    const std::string notOffered = "Error: Writing coefficients: EO FO GO HO. The coefficients were written, but the "
                                   "instrument did not offer to save them in its back-up.";
    struct Case {
        const char* name;
        void (TRinkoCalLogic::*action)();
        const char* values[4];
        std::size_t conversations;  // each opens the pages with "W" "P" and leaves them with "G"
    };
    const Case cases[] = {
        {"factory reset", &TRinkoCalLogic::FactoryReset, {kZero, "+8.0000000000E-02", kZero, kZero}, 1},
        {"recalibrate", &TRinkoCalLogic::Recalibrate, {"+4.8076923077E-01", "+9.6153846154E-02", kZero, kZero}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.set("EO", "+5.0000000000E-01");
        sim.set("FO", "+1.0000000000E-01");
        sim.set("left", "0");
        rinko.MeasuredOx = "104";
        dialogue.AbortInstSerial = false;
        start = clock.nowMs();
        (rinko.*c.action)();
        EXPECT_LT(clock.nowMs() - start, 60000) << "still talking a minute later";
        EXPECT_EQ(rinko.Status, notOffered);
        const char* names[4] = {"EO", "FO", "GO", "HO"};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(sim.get(names[i]), c.values[i]) << names[i];
        EXPECT_EQ(sim.get("AO"), "+5.0000000000E-01");
        EXPECT_EQ(sim.get("left"), std::to_string(c.conversations));

        // Each conversation: "W", "P", the pages, "G", and nothing after it.
        const std::string got = receivedUntilNow();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.rfind("WP", 0), 0u) << got;
        EXPECT_EQ(std::count(got.begin(), got.end(), 'G'), static_cast<long>(c.conversations)) << got;
        EXPECT_EQ(got.back(), 'G') << got;
        if (c.conversations == 2)
            EXPECT_NE(got.find("GWP"), std::string::npos) << got;  // the reading ended at its "G"
    }
}

} // namespace
