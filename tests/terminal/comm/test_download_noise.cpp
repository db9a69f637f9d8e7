// The download over a noisy line: a relay between the session and the
// simulated probe damages chosen bytes of the dump. A data line whose shape
// was broken is told as a read error (masked or dropped as the user
// chooses); a date line hit on the way is read as the line grammar reads
// it: one that cannot be read brings the date-line dialog, one that is no
// date line any more is passed over with the lines before the next date
// line, over the serial line and over HTTP; the same dump without damage
// goes through untouched.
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

// A probe at its menu: "F" sends the dump (again after a dump), a blank
// after it the menu again.
std::string probeScript(const std::string& dump)
{
    std::string s = "instrument \"KV500\"\nserial 9600 8N1\nstart menu\n"
                    "state menu\n  key \"F\" send dump goto dumped\n"
                    "state dumped\n  key \" \" goto menu\n  key \"G\" flush goto menu\n  key \"F\" send dump\n"
                    "text dump\n";
    for (std::size_t at = 0; at < dump.size();) {
        const std::size_t end = dump.find("\r\n", at);
        s += dump.substr(at, end - at) + "\n";
        at = end + 2;
    }
    return s + "end\n";
}

const char* kMaskQuestion = "Errors in readout. Do you want to mask these errors?";

// One download from the probe through the relay.
struct Download {
    Download(const std::vector<NoisyRule>& noise, kvsim::Transport transport = kvsim::Transport::Memory,
             const std::string& dump = kDump)
    {
        sim.startText(probeScript(dump), kvsim::Setup{transport, {}, {}});
        sim.mapTo(kPort);
        relay.emplace(kPort, noise);
        opened = openSerial(link, kPort);
        s.SetLink(&link);
        s.Host.DateLineDialog = [this](const std::string& line, int32_t measNo, TDateLineAnswer& a) {
            dateDialogs.push_back(line + " | " + std::to_string(measNo));
            a.EditYr = "24";
            a.EditMn = "3";
            a.EditDa = "7";
            a.EditHr = "9";
            a.EditMi = "0";
            a.EditSc = "0";
            a.EditIn = "3";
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

// A date line hit on the way, or lost, is read as the line grammar reads
// the lines that came. One that begins as a date line and carries its
// interval word but cannot be read brings the date-line dialog (showing the
// line and the series' first number, between XOFF and XON), and the series
// takes the date typed. An automatic read-out asks nothing, and takes no
// date line after one it could not read: a later series gets no entry of its
// own, and a first one leaves the header incomplete until the dump's end,
// which ends the read-out with nothing saved. A first date line that is no
// date line any more (its "DA" or its interval word hit) is passed over with
// every line before the next date line: the series after it are read, and
// no line before it becomes a record. A later one hit in its "D", or lost, leaves a later
// series without a date line: it runs on in the series before it, timed
// from that series' start, as such a series of the probe does.
TEST_F(DownloadNoise, DateLinesHitOnTheWayAreReadAsTheLineGrammarReadsThem)
{
    struct Entry {
        int firstRec, measNo, day, hour, interval;
    };
    const std::vector<Entry> secondOnly = {{1, 4, 6, 8, 2}};
    const std::vector<Entry> oneSeries = {{1, 1, 5, 12, 1}};
    const std::vector<int> all = {1, 2, 3, 4, 5};
    const std::vector<int> second = {4, 5};
    const std::string secondDate = "DATE 24-03-06 TIME 08:30:00 INTERVAL 2S\r\n";
    struct Case {
        const char* what;
        NoisyRule noise;
        const char* asked;  // what the dialog shows in the window's read-out; "" none
        std::vector<int> records, automaticRecords;  // none: nothing is saved
        std::vector<Entry> series, automaticSeries;
    };
    const Case cases[] = {
        {"first: its date", {ToHost, "DATE 24-0", "X"}, "DATE 24-0X-05 TIME 12:00:00 INTERVAL 1S | 1", all, {},
         {{1, 1, 7, 9, 3}, {4, 4, 6, 8, 2}}, {}},
        {"first: its interval word", {ToHost, "DATE 24-03-05 TIME 12:00:00 INTER", "X"}, "", second, second,
         secondOnly, secondOnly},
        {"first: its DA", {ToHost, "D", "X"}, "", second, second, secondOnly, secondOnly},
        {"later: its date", {ToHost, "c1507.08\r\nDATE 24-0", "X"}, "DATE 24-0X-06 TIME 08:30:00 INTERVAL 2S | 4",
         all, all, {{1, 1, 5, 12, 1}, {4, 4, 7, 9, 3}}, oneSeries},
        {"later: its D", {ToHost, "c1507.08\r\n", "X"}, "", all, all, oneSeries, oneSeries},
        {"later: lost whole", {ToHost, "c1507.08\r\n", "", secondDate.size()}, "", all, all, oneSeries, oneSeries},
    };
    const std::vector<std::pair<int, double>> pressures = {{1, 10.25}, {2, 11.30}, {3, 12.35}, {4, 5.10}, {5, 6.20}};
    // One read-out; a failed check ends only its own case.
    const auto readOut = [&](const Case& c, bool automatic) {
        resetProgramState();
        const std::string base = (out / "dated").string();
        std::filesystem::remove(base + ".KV5");
        if (automatic)
            MeasFileBase = base;
        else
            scripted().push(base + ".KV5");
        Download d({c.noise});
        ASSERT_TRUE(d.opened);
        d.s.Silent = automatic;
        ASSERT_TRUE(d.run());
        EXPECT_EQ(scripted().remaining(), 0u);
        const bool asked = !automatic && *c.asked;
        EXPECT_EQ(d.dateDialogs, asked ? std::vector<std::string>{c.asked} : std::vector<std::string>{});
        const std::vector<int>& records = automatic ? c.automaticRecords : c.records;
        if (records.empty()) {
            EXPECT_EQ(d.s.ModalResult, mrCancel);
            EXPECT_FALSE(d.s.Saved);
            EXPECT_FALSE(std::filesystem::exists(base + ".KV5"));
            return;
        }
        EXPECT_EQ(d.s.ModalResult, mrOK);
        EXPECT_TRUE(d.s.Saved);
        EXPECT_TRUE(std::filesystem::exists(base + ".KV5"));
        const std::string sent = asked ? "F\x13\x11 " : "F ";
        EXPECT_TRUE(d.sim.waitReceived([&](const std::string& r) { return r == sent; }, kvtest::kPatienceMs))
            << d.sim.received();
        // The sensors of the reference line (saving adds what it derives).
        EXPECT_EQ(MeasHeader.SensorMask & (smSal | smTemp | smDepth), smSal | smTemp | smDepth);
        EXPECT_EQ(+MeasHeader.InstrumentNo, 1234);
        ASSERT_EQ(MeasCount, int32_t(records.size()));
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(+MeasRec(int32_t(i)).MeasNo, records[i]);
            EXPECT_NEAR(+MeasRec(int32_t(i)).Press, pressures[std::size_t(records[i] - 1)].second, 1e-9);
        }
        const std::vector<Entry>& series = automatic ? c.automaticSeries : c.series;
        ASSERT_EQ(RefCount, int32_t(series.size()));
        for (std::size_t i = 0; i < series.size(); ++i) {
            const TRefRecord& e = RefTable[int32_t(i) + 1];
            const Entry& x = series[i];
            EXPECT_EQ(std::vector<int>({e.FirstRec, e.MeasNo, e.Year, e.Month, e.Day, e.Hour, e.Min, e.Sec, e.Interval}),
                      std::vector<int>({x.firstRec, x.measNo, 24, 3, x.day, x.hour, x.hour == 8 ? 30 : 0, 0, x.interval}));
        }
        // A series without an entry of its own runs on in the series
        // before it: the last record is timed from that series' start.
        const TMeasRecord& last = MeasRec(MeasCount - 1);
        const Entry& x = series.back();
        const int secs = (x.hour == 8 ? 30 * 60 : 0) + (5 - x.measNo) * x.interval;
        EXPECT_EQ(std::vector<int>({last.Day, last.Hour, last.Min, last.Sec}),
                  std::vector<int>({x.day, x.hour, secs / 60, secs % 60}));
    };
    for (const Case& c : cases)
        for (const bool automatic : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (automatic ? ", automatic read-out" : ""));
            try {
                readOut(c, automatic);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();  // a question nobody expected
            }
        }
}

// A dump of one series whose date line was hit in its "DA": its lines are
// passed over and its end ends the read-out before any date line, with
// nothing saved and nothing asked. The next read-out brings the date line
// whole and reads the series.
TEST_F(DownloadNoise, AOneSeriesDumpWithoutItsDateLineSavesNothingAndTheNextReadOutReadsIt)
{
    std::string dump = kDump;
    dump.erase(dump.find("DATE 24-03-06"), dump.find("END OF DATA") - dump.find("DATE 24-03-06"));
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic ? "automatic read-out" : "window");
        resetProgramState();
        const std::string base = (out / "one").string();
        std::filesystem::remove(base + ".KV5");
        if (automatic)
            MeasFileBase = base;
        Download d({{ToHost, "D", "X"}}, kvsim::Transport::Memory, dump);
        ASSERT_TRUE(d.opened);
        d.s.Silent = automatic;
        ASSERT_TRUE(d.run());
        EXPECT_EQ(d.s.ModalResult, mrCancel);
        EXPECT_FALSE(d.s.Saved);
        EXPECT_EQ(d.s.HighestIndex, -1);
        EXPECT_EQ(MeasCount, 0);
        EXPECT_TRUE(d.dateDialogs.empty());
        EXPECT_EQ(dltest::shown(), std::vector<std::string>{});
        EXPECT_FALSE(std::filesystem::exists(base + ".KV5"));

        if (!automatic)
            scripted().push(base + ".KV5");
        d.s.Silent = automatic;
        ASSERT_TRUE(d.run());
        EXPECT_EQ(d.s.ModalResult, mrOK);
        EXPECT_TRUE(d.s.Saved);
        EXPECT_TRUE(d.dateDialogs.empty());
        ASSERT_EQ(MeasCount, 3);
        EXPECT_NEAR(+MeasRec(2).Press, 12.35, 1e-9);
        ASSERT_EQ(RefCount, 1);
        EXPECT_EQ(+RefTable[1].MeasNo, 1);
        EXPECT_EQ(+RefTable[1].Day, 5);
        EXPECT_EQ(+RefTable[1].Hour, 12);
    }
}

// Over HTTP, where no restart comes, a first date line that is no date line
// any more is passed over all the same: the series after it are read.
TEST_F(DownloadNoise, ADamagedFirstDateLineOverHttpIsPassedOver)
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
    EXPECT_EQ(dialogs, std::vector<std::string>{});
    EXPECT_TRUE(s.Saved);
    ASSERT_EQ(MeasCount, 2);
    EXPECT_EQ(+MeasRec(0).MeasNo, 4);
    ASSERT_EQ(RefCount, 1);
    EXPECT_EQ(+RefTable[1].FirstRec, 1);
    EXPECT_EQ(+RefTable[1].MeasNo, 4);
    EXPECT_EQ(+RefTable[1].Day, 6);
}

