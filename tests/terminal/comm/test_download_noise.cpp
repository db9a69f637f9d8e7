// The download over a noisy line: a relay between the session and the
// simulated probe damages chosen bytes of the dump. A data line whose shape
// was broken is told as a read error (masked or dropped as the user
// chooses), a date line that cannot be read or is lost brings the date-line
// dialog instead of losing its series or merging it into the one before,
// over the serial line and over HTTP; the same dump without damage goes
// through untouched.
#include <optional>

#include "sim/simulator.h"
#include "support/noisy_link.h"
#include "support/temp_dir.h"
#include "terminal/comm/download_harness.h"

using namespace kvdata;
using namespace kvcomm;
using namespace dltest;
using kvtest::NoisyRule;
using kvtest::ToHost;

namespace {

constexpr int kPort = 11;

// The probe's memory: two series of a KV500 STD probe.
const std::string& kDump = dltest::kKv500Dump;

// A probe at its menu: "F" sends the dump, a blank after it the menu again.
std::string probeScript()
{
    std::string s = "instrument \"KV500\"\nserial 9600 8N1\nstart menu\n"
                    "state menu\n  key \"F\" send dump goto dumped\n"
                    "state dumped\n  key \" \" goto menu\n  key \"G\" flush goto menu\n"
                    "text dump\n";
    for (std::size_t at = 0; at < kDump.size();) {
        const std::size_t end = kDump.find("\r\n", at);
        s += kDump.substr(at, end - at) + "\n";
        at = end + 2;
    }
    return s + "end\n";
}

const char* kMaskQuestion = "Errors in readout. Do you want to mask these errors?";

// One download from the probe through the relay.
struct Download {
    Download(const std::vector<NoisyRule>& noise, kvsim::Transport transport = kvsim::Transport::Memory)
    {
        sim.startText(probeScript(), kvsim::Setup{transport, {}, {}});
        sim.mapTo(kPort);
        relay.emplace(kPort, noise);
        opened = openSerial(link, kPort);
        s.SetLink(&link);
        s.Host.DateLineDialog = [this](const std::string& line, int32_t measNo, TDateLineAnswer& a) {
            dateDialogs.push_back(line + " | " + std::to_string(measNo));
            a.EditYr = "24";
            a.EditMn = "3";
            a.EditDa = "5";
            a.EditHr = "12";
            a.EditMi = "0";
            a.EditSc = "0";
            a.EditIn = "1";
            a.RadioMi = false;
            return true;
        };
        loop.emplace(link, &s, transport == kvsim::Transport::Memory ? &clock : nullptr);
    }
    ~Download() { link.Close(); }
    bool run()
    {
        s.FormShow();
        return loop->runUntilClosed();
    }

    PumpClock clock;
    kvsim::Simulator sim;
    std::optional<kvtest::NoisyRelay> relay;
    TQrObjComm link;
    TDownloadSession s;
    std::optional<ReceiveLoop> loop;
    bool opened = false;
    std::vector<std::string> dateDialogs;
};

} // namespace

class DownloadNoise : public DownloadTest {
protected:
    kvtest::TempDir out{"dl-noise"};
};

// Damage from the probe inside the second record. A broken shape (a letter
// or a sign in a number, DEL bytes of a 0xFF burst, a stray XON, a lost tag,
// a byte that arrived with a parity error) is a read error: the user is
// asked whether to mask it; masked, the record's values are recovered from
// its neighbours (on consecutive numbers their mean), declined, nothing is
// saved. A line that is still whole (one digit changed) is saved as it came.
TEST_F(DownloadNoise, DamagedDataLinesAreMaskedOrDroppedAsTheUserChooses)
{
    const std::string line2 = "N0002 S35.124 C42.915 T14.990 P1";
    struct Case {
        const char* what;
        std::vector<NoisyRule> noise;
        bool damaged;
        const char* answer;  // to the mask question
        double press;        // of the second record once saved
        kvsim::Transport transport = kvsim::Transport::Memory;
    };
    const Case cases[] = {
        {"clean", {}, false, "", 11.30},
        {"digit changed", {{ToHost, line2 + "1.", "8"}}, false, "", 11.80},
        {"letter in a number", {{ToHost, line2, "r"}}, true, "yes", 11.30},
        {"letter in a number, pty", {{ToHost, line2, "r"}}, true, "yes", 11.30, kvsim::Transport::Pty},
        {"sign in a number", {{ToHost, "N0002 S35.124 C42", "*"}}, true, "yes", 11.30},
        {"DEL burst", {{ToHost, line2 + "1", "\x7f\x7f", 0}}, true, "yes", 11.30},
        {"stray XON", {{ToHost, "N0002 S35.1", "\x11", 0}}, true, "yes", 11.30},
        {"lost tag", {{ToHost, "N0002 ", "", 1}}, true, "yes", 11.30},
        // SUB: what the serial port gives for a byte that arrived with a parity error.
        {"parity error", {{ToHost, "N0002 S35.124 C42.915 T14.9", "\x1a"}}, true, "yes", 11.30},
        {"letter in a number, not masked", {{ToHost, line2, "r"}}, true, "no", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetProgramState();
        const std::string set = (out / "cast.KV5").string();
        std::filesystem::remove(set);
        if (c.damaged)
            scripted().push(c.answer);
        if (!c.damaged || std::string(c.answer) == "yes")
            scripted().push(set);
        else
            scripted().push("ok");  // "Check all connections ..."
        Download d(c.noise, c.transport);
        ASSERT_TRUE(d.opened);
        ASSERT_TRUE(d.run());
        EXPECT_EQ(scripted().remaining(), 0u);
        EXPECT_EQ(wasShown(kMaskQuestion), c.damaged);
        EXPECT_TRUE(d.dateDialogs.empty());
        if (!c.damaged || std::string(c.answer) == "yes") {
            EXPECT_TRUE(d.s.Saved);
            ASSERT_EQ(MeasCount, 5);
            EXPECT_EQ(+MeasRec(1).MeasNo, 2);
            EXPECT_NEAR(+MeasRec(1).Press, c.press, 1e-9);
            EXPECT_NEAR(+MeasRec(1).Temp, 14.990, 1e-9);
            EXPECT_NEAR(+MeasRec(1).Sal, 35.124, 1e-9);
            EXPECT_NEAR(+MeasRec(2).Press, 12.35, 1e-9);
            const std::vector<std::string> recovered =
                c.damaged ? std::vector<std::string>{"Recovering salinity in measurement nr. 2",
                                                     "Recovering temperature in measurement nr. 2",
                                                     "Recovering depth in measurement nr. 2"}
                          : std::vector<std::string>{};
            EXPECT_EQ(ErrList.Lines, recovered);
        } else {
            EXPECT_FALSE(d.s.Saved);
            EXPECT_TRUE(wasShown("Check all connections and press F3 to start new readout."));
            EXPECT_FALSE(std::filesystem::exists(set));
        }
    }
}

// A date line hit on the way or lost: its series is neither passed over nor
// run on as the series before it. When the first date line was hit (its
// interval word, or its "DA"), data lines come before any date line; when a
// later one was hit in its "D" or lost whole, its reference line comes with
// no date line before it. Either way the date-line dialog asks for the
// series' date, time and interval (showing the line passed over, if any,
// and the series' first number), between XOFF and XON, and both series are
// saved. An automatic read-out, which asks nothing, ends without saving.
TEST_F(DownloadNoise, ADamagedOrLostDateLineAsksForTheSeriesDate)
{
    const std::string secondDate = "DATE 24-03-06 TIME 08:30:00 INTERVAL 2S\r\n";
    struct Case {
        const char* what;
        NoisyRule noise;
        const char* asked;  // what the dialog shows; "" for an automatic read-out
        int day2, hour2, interval2;  // the second series' start: the dump's, or the dialog's answer
    };
    const Case cases[] = {
        {"first: interval word", {ToHost, "DATE 24-03-05 TIME 12:00:00 INTER", "X"},
         "DATE 24-03-05 TIME 12:00:00 INTERXAL 1S | 1", 6, 8, 2},
        {"first: DA", {ToHost, "D", "X"}, "DXTE 24-03-05 TIME 12:00:00 INTERVAL 1S | 1", 6, 8, 2},
        {"first: DA, automatic read-out", {ToHost, "D", "X"}, "", 0, 0, 0},
        {"later: its D", {ToHost, "c1507.08\r\n", "X"}, "XATE 24-03-06 TIME 08:30:00 INTERVAL 2S | 4", 5, 12, 1},
        {"later: lost whole", {ToHost, "c1507.08\r\n", "", secondDate.size()}, " | 4", 5, 12, 1},
        {"later: its D, automatic read-out", {ToHost, "c1507.08\r\n", "X"}, "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool silent = !*c.asked;
        resetProgramState();
        const std::string base = (out / "auto").string();
        MeasFileBase = base;
        std::filesystem::remove(out / "dated.KV5");
        if (!silent)
            scripted().push((out / "dated.KV5").string());
        Download d({c.noise});
        ASSERT_TRUE(d.opened);
        d.s.Silent = silent;
        ASSERT_TRUE(d.run());
        EXPECT_EQ(scripted().remaining(), 0u);
        if (silent) {
            EXPECT_TRUE(d.dateDialogs.empty());
            EXPECT_EQ(d.s.ModalResult, mrCancel);
            EXPECT_FALSE(std::filesystem::exists(base + ".KV5"));
            continue;
        }
        EXPECT_EQ(d.dateDialogs, std::vector<std::string>{c.asked});
        EXPECT_TRUE(d.s.Saved);
        EXPECT_TRUE(d.sim.waitReceived([](const std::string& r) { return r == "F\x13\x11 "; }, kvtest::kPatienceMs))
            << d.sim.received();
        // The sensors of the reference line (saving adds what it derives).
        EXPECT_EQ(MeasHeader.SensorMask & (smSal | smTemp | smDepth), smSal | smTemp | smDepth);
        EXPECT_EQ(+MeasHeader.InstrumentNo, 1234);
        ASSERT_EQ(MeasCount, 5);
        ASSERT_EQ(RefCount, 2);
        // The first series starts 24-03-05 12:00:00 at 1 s, in the dump and
        // in the dialog's answer alike.
        const TRefRecord& first = RefTable[1];
        EXPECT_EQ(+first.FirstRec, 1);
        EXPECT_EQ(+first.MeasNo, 1);
        EXPECT_EQ(+first.Year, 24);
        EXPECT_EQ(+first.Month, 3);
        EXPECT_EQ(+first.Day, 5);
        EXPECT_EQ(+first.Hour, 12);
        EXPECT_EQ(+first.Interval, 1);
        EXPECT_EQ(+RefTable[2].FirstRec, 4);
        EXPECT_EQ(+RefTable[2].MeasNo, 4);
        EXPECT_EQ(+RefTable[2].Day, c.day2);
        EXPECT_EQ(+RefTable[2].Hour, c.hour2);
        EXPECT_EQ(+RefTable[2].Interval, c.interval2);
        EXPECT_NEAR(+MeasRec(0).Press, 10.25, 1e-9);
        EXPECT_NEAR(+MeasRec(2).Press, 12.35, 1e-9);
        EXPECT_NEAR(+MeasRec(3).Press, 5.10, 1e-9);
    }
}

// Over HTTP there is no restart timer: the dialog comes all the same.
TEST_F(DownloadNoise, ADamagedFirstDateLineOverHttpAsksForTheSeriesDate)
{
    PumpClock clock;
    LoopbackPeer peer;
    peer.link.UseHTTP = true;
    TDownloadSession s;
    s.SetLink(&peer.link);
    std::vector<std::string> dialogs;
    s.Host.DateLineDialog = [&](const std::string& line, int32_t, TDateLineAnswer& a) {
        dialogs.push_back(line);
        a.EditYr = "24";
        a.EditIn = "1";
        return true;
    };
    ReceiveLoop loop(peer.link, &s);
    scripted().push((out / "web.KV5").string());
    s.FormShow();
    EXPECT_FALSE(s.TimerOn());
    ASSERT_NE(peer.sent().find("GET /dump.htm"), std::string::npos);
    std::string page = kDump;
    page.replace(page.find("INTERVAL"), 8, "INTERV L");
    page = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><pre>\r\n" + page + "</pre></html>\r\n";
    ASSERT_EQ(::write(peer.fd, page.data(), page.size()), ssize_t(page.size()));
    ::close(peer.fd);
    peer.fd = -1;
    ASSERT_TRUE(loop.runUntilClosed());
    EXPECT_EQ(dialogs, std::vector<std::string>{"DATE 24-03-05 TIME 12:00:00 INTERV L 1S"});
    EXPECT_TRUE(s.Saved);
    EXPECT_EQ(MeasCount, 5);
    EXPECT_EQ(RefCount, 2);
    EXPECT_EQ(+RefTable[1].FirstRec, 1);
}

