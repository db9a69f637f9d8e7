// The download over a noisy line: a relay between the session and the
// simulated probe damages chosen bytes of the dump. A data line whose shape
// was broken is told as a read error (masked or dropped as the user
// chooses); a date line hit on the way is read as the line grammar reads
// it: one that cannot be read brings the date-line dialog, a later one whose
// first letter was hit is still read as a date line; a dump whose first date
// line was lost is asked for again, once, and a second loss is told; the
// same dump without damage goes through untouched.
#include <algorithm>
#include <optional>
#include <stdexcept>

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
            answerSeriesStart(a);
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
// takes the date typed. An automatic read-out asks nothing: a first one it
// could not read leaves the header incomplete, so the dump is asked for
// again and comes whole. A later one whose "D" was hit or lost, or that came
// with noise in front, still has the date line's form and is read as the
// date line it is, so its series keeps its own date; one lost whole leaves
// its series without a date line: it runs on in the series before it, timed
// from that series' start, as such a series of the probe does.
TEST_F(DownloadNoise, DateLinesHitOnTheWayAreReadAsTheLineGrammarReadsThem)
{
    struct Entry {
        int firstRec, measNo, day, hour, interval;
    };
    const std::vector<Entry> twoSeries = {{1, 1, 5, 12, 1}, {4, 4, 6, 8, 2}};
    const std::vector<Entry> oneSeries = {{1, 1, 5, 12, 1}};
    const std::string secondDate = "DATE 24-03-06 TIME 08:30:00 INTERVAL 2S\r\n";
    struct Case {
        const char* what;
        NoisyRule noise;
        const char* asked;  // what the dialog shows in the window's read-out; "" none
        std::vector<Entry> series, automaticSeries;
        bool askedAgain = false;  // the automatic read-out asks for the dump again
    };
    const Case cases[] = {
        {"first: its date", {ToHost, "DATE 24-0", "X"}, "DATE 24-0X-05 TIME 12:00:00 INTERVAL 1S | 1",
         {{1, 1, 7, 9, 3}, {4, 4, 6, 8, 2}}, twoSeries, true},
        {"later: its date", {ToHost, "c1507.08\r\nDATE 24-0", "X"}, "DATE 24-0X-06 TIME 08:30:00 INTERVAL 2S | 4",
         {{1, 1, 5, 12, 1}, {4, 4, 7, 9, 3}}, oneSeries},
        {"later: its D", {ToHost, "c1507.08\r\n", "X"}, "", twoSeries, twoSeries},
        {"later: its D lost", {ToHost, "c1507.08\r\n", "", 1}, "", twoSeries, twoSeries},
        {"later: noise in front", {ToHost, "c1507.08\r\n", "\x7f~", 0}, "", twoSeries, twoSeries},
        {"later: lost whole", {ToHost, "c1507.08\r\n", "", secondDate.size()}, "", oneSeries, oneSeries},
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
        EXPECT_EQ(dltest::shown(), std::vector<std::string>{});
        const bool asked = !automatic && *c.asked;
        EXPECT_EQ(d.dateDialogs, asked ? std::vector<std::string>{c.asked} : std::vector<std::string>{});
        EXPECT_EQ(d.s.ModalResult, mrOK);
        EXPECT_TRUE(d.s.Saved);
        // A date line the automatic read-out could not read is told by DateError.
        EXPECT_EQ(d.s.DateError, automatic && *c.asked && !c.askedAgain);
        EXPECT_TRUE(std::filesystem::exists(base + ".KV5"));
        const std::string sent = asked ? "F\x13\x11 " : automatic && c.askedAgain ? "FF " : "F ";
        EXPECT_TRUE(d.sim.waitReceived([&](const std::string& r) { return r == sent; }, kvtest::kPatienceMs))
            << d.sim.received();
        // The sensors of the reference line (saving adds what it derives).
        EXPECT_EQ(MeasHeader.SensorMask & (smSal | smTemp | smDepth), smSal | smTemp | smDepth);
        EXPECT_EQ(+MeasHeader.InstrumentNo, 1234);
        ASSERT_EQ(MeasCount, 5);
        for (int32_t i = 0; i < 5; ++i) {
            EXPECT_EQ(+MeasRec(i).MeasNo, i + 1);
            EXPECT_NEAR(+MeasRec(i).Press, pressures[std::size_t(i)].second, 1e-9);
        }
        const std::vector<Entry>& series = automatic ? c.automaticSeries : c.series;
        ASSERT_EQ(RefCount, int32_t(series.size()));
        for (std::size_t i = 0; i < series.size(); ++i) {
            const TRefRecord& e = RefTable[int32_t(i) + 1];
            const Entry& x = series[i];
            EXPECT_EQ(std::vector<int>({e.FirstRec, e.MeasNo, e.Year, e.Month, e.Day, e.Hour, e.Min, e.Sec, e.Interval}),
                      std::vector<int>({x.firstRec, x.measNo, 24, 3, x.day, x.hour, x.hour == 8 ? 30 : 0, 0, x.interval}));
        }
        // The last record is timed from the start of the series it is in.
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

namespace {

// kv500.sim (a probe that wakes as the KV500 does) holding `dump`, sending
// at the line's speed; its first `hits` answers to "F" come as `hitDump`, a
// dump as it reaches the host when its first date line was hit.
std::string probeHolding(const std::string& dump, const std::string& hitDump, int hits)
{
    std::string s = kvtest::readFileBytes(kvtest::sourceDir() / "tests/sim/scripts/kv500.sim");
    const auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = s.find(from);
        if (at == std::string::npos)
            throw std::runtime_error("kv500.sim has no " + from);
        s.replace(at, from.size(), to);
    };
    const auto block = [](const std::string& name, const std::string& text) {
        std::string b = "text " + name + "\n";
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find("\r\n", at);
            b += text.substr(at, end - at) + "\n";
            at = end + 2;
        }
        return b + "end\n";
    };
    const std::size_t from = s.find("text dump\n");
    s.replace(from, s.find("\nend\n", from) + 5 - from, block("dump", dump) + block("hitdump", hitDump));
    replace("serial 9600 8N1\n", "serial 9600 8N1\npace on\n");
    replace("var n 0\n", "var n 0\nvar answers 0\n");
    std::string rules;
    for (int k = 0; k < hits; ++k)
        rules += "  enter when answers=" + std::to_string(k) + " inc answers send hitdump goto dumped\n";
    replace("  enter send dump goto dumped\n", rules + "  enter send dump goto dumped\n");
    return s;
}

} // namespace

// A dump whose first date line was hit on the way (its "D", its "A", its
// interval word, or noise in front of it), of one series or of three: its
// reference and data lines come before any date line, then a later date
// line or the END line, which no clean dump and no live stream gives. The
// probe is woken and asked again, the rest of that answer passed over, and
// the dump that comes whole is read whole, in the window and in the
// automatic read-out, nothing said. Only once: lost a second time, the
// read-out reads on and tells how many data lines of the first series were
// passed over and that the instrument still holds them; the automatic
// read-out says nothing but counts as one whose date line could not be read.
TEST_F(DownloadNoise, ADumpWhoseFirstDateLineWasLostIsAskedForAgainOnce)
{
    struct Series {
        int day, hour, min, sec, interval;
        const char* dateLine;
        int records;
        int firstRec = 0, measNo = 0;  // filled in below
    };
    struct Dump {
        const char* what;
        std::vector<Series> series;
        std::string text = {};
    };
    // Record n holds pressure n + 0.25.
    const auto record = [](int n) {
        char b[80];
        std::snprintf(b, sizeof b, "N%04d S35.%03d C42.%03d T15.%03d P%d.25 c1507.12\r\n", n, n % 1000, n % 1000,
                      n % 1000, n);
        return std::string(b);
    };
    const Series first = {5, 12, 0, 0, 1, "DATE 24-03-05 TIME 12:00:00 INTERVAL 1S", 3};
    const Series second = {6, 8, 30, 0, 2, "DATE 24-03-06 TIME 08:30:00 INTERVAL 2S", 2};
    const Series third = {7, 18, 45, 30, 60, "DATE 24-03-07 TIME 18:45:30 INTERVAL 1M", 2};
    Series long3 = third;
    long3.records = 60;  // the answer lasts longer than a restart waits
    std::vector<Dump> dumps = {
        {"one series", {first}}, {"three series", {first, second, third}}, {"three series, a long one", {first, second, long3}}};
    for (Dump& d : dumps) {
        int n = 1;
        for (Series& x : d.series) {
            x.firstRec = x.measNo = n;
            d.text += std::string(x.dateLine) + "\r\n" + (n == 1 ? "STD 1234 AP 1013.25 INTEGRATION NO" : "STD 1234") + "\r\n";
            for (int k = 0; k < x.records; ++k)
                d.text += record(n++);
        }
        d.text += "END OF DATA\r\n";
    }
    const std::pair<const char*, std::string> hits[] = {
        {"its D", "XATE 24-03-05 TIME 12:00:00 INTERVAL 1S"},
        {"its A", "DXTE 24-03-05 TIME 12:00:00 INTERVAL 1S"},
        {"its interval word", "DATE 24-03-05 TIME 12:00:00 INTERXAL 1S"},
        {"noise in front", "\x7f\x7f" "DATE 24-03-05 TIME 12:00:00 INTERVAL 1S"},
    };
    const auto readOut = [&](const Dump& dump, const std::string& hitLine, int times, bool automatic,
                             bool menuLongAgo) {
        resetProgramState();
        PumpClock clock;
        kvsim::Simulator sim;
        std::string hitDump = dump.text;
        hitDump.replace(0, std::string(dump.series[0].dateLine).size(), hitLine);
        sim.startText(probeHolding(dump.text, hitDump, times), kvsim::Setup{kvsim::Transport::Memory, {}, {}});
        sim.mapTo(kPort);
        TQrObjComm link;
        ASSERT_TRUE(openSerial(link, kPort));
        TDownloadSession s;
        s.SetLink(&link);
        std::vector<std::string> dialogs;
        s.Host.DateLineDialog = [&](const std::string& line, int32_t, TDateLineAnswer&) {
            dialogs.push_back(line);
            return true;
        };
        ReceiveLoop loop(link, &s, &clock);
        clock.pumpFn = [&](int wait) { loop.poll(wait); };
        s.SetTerminal(&loop.terminal);
        loop.poll(0);
        // The probe at its menu when Download is pressed. The wake-up calls a
        // probe whose menu it saw long ago, and only asks for the menu of one
        // it saw just now.
        sim.goTo("menu");
        for (int t = 0; t < (menuLongAgo ? 200 : 25); ++t) {
            clock.advance(100);
            loop.poll(0);
        }
        const std::string base = (out / "asked").string();
        std::filesystem::remove(base + ".KV5");
        // Lost twice, the first series stays in the instrument.
        const bool lostTwice = times == 2;
        const std::size_t from = lostTwice ? 1 : 0;
        const bool saved = dump.series.size() > from;
        const int firstSeriesLines = dump.series[0].records;
        const std::string told = PassedOverText(firstSeriesLines);
        if (automatic) {
            s.Silent = true;
            MeasFileBase = base;
        } else {
            // The message's answer would cancel the save dialog, were the
            // message not shown.
            if (lostTwice)
                scripted().push("cancel");
            if (saved)
                scripted().push(base + ".KV5");
        }

        s.FormShow();
        ASSERT_TRUE(loop.runUntilClosed());
        EXPECT_EQ(scripted().remaining(), 0u);
        EXPECT_EQ(dialogs, std::vector<std::string>{});
        EXPECT_EQ(dltest::shown(),
                  lostTwice && !automatic ? std::vector<std::string>{told} : std::vector<std::string>{});
        EXPECT_EQ(s.DateError, lostTwice && automatic);
        // Asked once more, after a wake-up; the blank after saving.
        const std::string r = sim.received();
        EXPECT_EQ(r, std::string(menuLongAgo ? "FISMF" : "FSF") + (saved ? " " : ""));
        EXPECT_EQ(s.ModalResult, saved ? mrOK : mrCancel);
        EXPECT_EQ(s.Saved, saved);
        EXPECT_EQ(std::filesystem::exists(base + ".KV5"), saved);
        if (!saved) {
            EXPECT_EQ(MeasCount, 0);
            return;
        }
        EXPECT_EQ(MeasHeader.SensorMask & (smSal | smTemp | smDepth), smSal | smTemp | smDepth);
        EXPECT_EQ(+MeasHeader.InstrumentNo, 1234);
        const int32_t skipped = lostTwice ? firstSeriesLines : 0;
        const int32_t records = dump.series.back().measNo + dump.series.back().records - 1;
        ASSERT_EQ(MeasCount, records - skipped);
        for (int32_t i = 0; i < MeasCount; ++i) {
            EXPECT_EQ(+MeasRec(i).MeasNo, i + skipped + 1);
            EXPECT_NEAR(+MeasRec(i).Press, i + skipped + 1.25, 1e-9);
        }
        ASSERT_EQ(RefCount, int32_t(dump.series.size() - from));
        for (std::size_t i = from; i < dump.series.size(); ++i) {
            const TRefRecord& e = RefTable[int32_t(i - from) + 1];
            const Series& x = dump.series[i];
            EXPECT_EQ(std::vector<int>({e.FirstRec, e.MeasNo, e.Year, e.Month, e.Day, e.Hour, e.Min, e.Sec, e.Interval}),
                      std::vector<int>({x.firstRec - skipped, x.measNo, 24, 3, x.day, x.hour, x.min, x.sec, x.interval}));
        }
    };
    for (const Dump& dump : dumps)
        for (const auto& [hit, hitLine] : hits)
            for (const int times : {1, 2})
                for (const bool automatic : {false, true})
                    for (const bool menuLongAgo : {false, true}) {
                        SCOPED_TRACE(std::string(dump.what) + ", first date line hit in " + hit +
                                     (times == 2 ? " twice" : "") + (automatic ? ", automatic read-out" : "") +
                                     (menuLongAgo ? ", its menu shown long ago" : ""));
                        try {
                            readOut(dump, hitLine, times, automatic, menuLongAgo);
                        } catch (const std::exception& e) {
                            ADD_FAILURE() << e.what();  // a question nobody expected
                        }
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

