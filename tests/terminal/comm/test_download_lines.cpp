// The download's line protocol driven character by character: header lines,
// protocol states, data lines into the store, gap rules, ring-memory
// read-outs, the restart timer and the limits of the store and series table.
#include <cmath>

#include "support/numeric_locale.h"
#include "terminal/comm/data_line.h"
#include "terminal/comm/download_harness.h"
#include "terminal/data/meas_file.h"

using namespace kvdata;
using namespace kvcomm;

using namespace dltest;

namespace {

const char* kDate = "DATE 24-03-05 TIME 12:00:00 INTERVAL 1S";

// A session read from the instrument without a link (nothing is sent).
struct Session : TDownloadSession {
    Session(bool silent = true)
    {
        Silent = silent;
        FormShow();
    }
};

} // namespace

class DownloadLines : public DownloadTest {};

TEST_F(DownloadLines, ReferenceLinesGiveSensorsNumberAndSeriesOptions)
{
    struct Case {
        const char* line;
        TSensorMask mask;
        int32_t number;
        bool airFlag;
        double airMmHg;
        int32_t integration;
        bool prefetch;
        int32_t prefetchFirst;
    };
    const Case cases[] = {
        {"SCTDc 1234 AP 1013.25", 0x1F, 1234, true, 1013.25 * 0.7500616, -2, false, -1},
        {"REF 4321", smSal | smTemp | smDepth, 4321, false, 760, -2, false, -1},
        {"STD 77 INTEGRATION NO", smSal | smTemp | smDepth, 77, false, 760, 0, false, -1},
        {"STD 77 INTEGRATION: 8", smSal | smTemp | smDepth, 77, false, 760, 8, false, -1},
        {"STD 77 AP 1000 BURST MODE", smSal | smTemp | smDepth, 77, true, 1000 * 0.7500616, -1, false, -1},
        {"STD 77 M0101", smSal | smTemp | smDepth, 77, false, 760, -2, true, 101},
        {"STDOFOF 12", smSal | smTemp | smDepth | smFluor1 | smFluor2, 12, false, 760, -2, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        resetProgramState();
        Session s;
        feedLines(s, {kDate, c.line});
        EXPECT_EQ(+MeasHeader.SensorMask, c.mask);
        EXPECT_EQ(+MeasHeader.InstrumentNo, c.number);
        EXPECT_EQ((+MeasHeader.HeaderFlags & 1) != 0, c.airFlag);
        EXPECT_NEAR(s.AirPressure, c.airMmHg, 1e-9);
        EXPECT_EQ(s.Integration, c.integration);
        EXPECT_EQ(s.PrefetchMode, c.prefetch);
        EXPECT_EQ(s.PrefetchFirstNo, c.prefetchFirst);
        EXPECT_EQ(s.LineState, lsData);  // date and reference seen: the header is complete
        EXPECT_FALSE(s.ErrorsSeen);
    }
    // 1013.25 mbar is kept as 759.99992 mmHg in the series table's single.
    EXPECT_EQ(float(1013.25 * 0.7500616), 759.99992f);
}

TEST_F(DownloadLines, UnreadableSensorWordAsksForTheSensorsBetweenXoffAndXon)
{
    // A code word that does not read back to its own length.
    LoopbackPeer peer;
    TDownloadSession s;
    s.SetLink(&peer.link);
    s.FileImport = true;  // nothing sent at the start
    s.FormShow();
    std::vector<std::string> asked;
    s.Host.RefLineDialog = [&](const std::string& line, int32_t measNo, TRefLineAnswer& a) {
        asked.push_back(line + "|" + std::to_string(measNo));
        a.EditInst = "55";
        a.ChosenMask = smCond | smTemp | smDepth;
        return true;
    };
    feedLines(s, {kDate, "SXTQ 99"});
    EXPECT_EQ(asked, std::vector<std::string>{"SXTQ 99|1"});
    EXPECT_EQ(peer.sent(), "\x13\x11");  // the instrument paused around the question
    EXPECT_EQ(+MeasHeader.SensorMask, smCond | smTemp | smDepth);
    EXPECT_EQ(+MeasHeader.InstrumentNo, 99);  // the line's number wins over the typed one

    // Without a number on the line the typed one is taken.
    resetProgramState();
    TDownloadSession typed;
    typed.FileImport = true;
    typed.FormShow();
    typed.Host.RefLineDialog = s.Host.RefLineDialog;
    feedLines(typed, {kDate, "SXTQ no number"});
    EXPECT_EQ(+MeasHeader.InstrumentNo, 55);

    // Silent: no dialog, the read-out counts an error.
    resetProgramState();
    Session quiet;
    quiet.Host.RefLineDialog = [&](const std::string&, int32_t, TRefLineAnswer&) {
        ADD_FAILURE() << "no dialog in silent mode";
        return true;
    };
    feedLines(quiet, {kDate, "SXTQ 99"});
    EXPECT_TRUE(quiet.ErrorsSeen);
}

TEST_F(DownloadLines, DateLinesGiveStartIntervalZoneAndPosition)
{
    struct Case {
        const char* line;
        bool ok;
        int hour, minute;
        int16_t interval;
        int16_t zone;
        double lat, lon;
    };
    const Case cases[] = {
        {"DATE 24-03-05 TIME 12:34:56 INTERVAL 1S", true, 12, 34, 1, -999, 0, 0},
        {"DATE 24-03-05 TIME 12:34:56 INTERVAL 5M", true, 12, 34, 300, -999, 0, 0},
        {"DATE 24-03-05 TIME 12:34:56 GMT INTV 10s", true, 12, 34, 10, 0, 0, 0},
        {"DATE 24-03-05 TIME 12:34:56 POSITION AB,6030.000,N,00515.000,W,GMT INTERVAL 2S", true, 12, 34, 2, 0,
         60.5, -5.25},
        {"DATE 24-03-05 TIME 12:34:56 INTERVAL 1 S", false, 12, 34, 1, -999, 0, 0},  // unit not right behind
        {"DATE 24-03-05 TIME 12:34:56 INTERVAL 1", false, 12, 34, 1, -999, 0, 0},    // no unit
        {"DATE 24-0x-05 TIME 12:34:56 INTERVAL 1S", false, 0, 0, 1, -999, 0, 0},     // month unreadable
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        resetProgramState();
        Session s;  // silent: an unreadable line keeps its error
        feedLines(s, {c.line});
        EXPECT_EQ(s.DateSeen, c.ok);
        EXPECT_EQ(s.DateError, !c.ok);
        EXPECT_EQ(SelInterval, c.ok ? c.interval : 5);
        if (!c.ok)
            continue;
        EXPECT_EQ(+s.SeriesTemplate.Year, 24);
        EXPECT_EQ(+s.SeriesTemplate.Month, 3);
        EXPECT_EQ(+s.SeriesTemplate.Day, 5);
        EXPECT_EQ(+s.SeriesTemplate.Hour, c.hour);
        EXPECT_EQ(+s.SeriesTemplate.Min, c.minute);
        EXPECT_EQ(+s.SeriesTemplate.Sec, 56);
        EXPECT_EQ(+s.SeriesTemplate.Interval, c.interval);
        EXPECT_EQ(s.TimeZoneMark, c.zone);
        EXPECT_DOUBLE_EQ(s.StartLat, c.lat);
        EXPECT_DOUBLE_EQ(s.StartLon, c.lon);
    }

    // Not silent: the date-line dialog supplies the series start.
    resetProgramState();
    Session s(false);
    s.Host.DateLineDialog = [](const std::string&, int32_t, TDateLineAnswer& a) {
        a.EditYr = "2023";
        a.EditMn = "13";
        a.EditDa = "7";
        a.EditHr = "25";
        a.EditMi = "5";
        a.EditSc = "9";
        a.EditIn = "2";
        a.RadioMi = true;
        return true;
    };
    feedLines(s, {"DATE 24-03-05 TIME 12:34:56 INTERVAL 1"});
    EXPECT_TRUE(s.DateSeen);
    EXPECT_FALSE(s.DateError);
    EXPECT_EQ(+s.SeriesTemplate.Year, 23);
    EXPECT_EQ(+s.SeriesTemplate.Month, 12);  // clamped
    EXPECT_EQ(+s.SeriesTemplate.Day, 7);
    EXPECT_EQ(+s.SeriesTemplate.Hour, 1);  // modulo 24
    EXPECT_EQ(+s.SeriesTemplate.Interval, 120);
}

TEST_F(DownloadLines, LiveLogGuessesItsHeaderAndHeaderLinesReadWithoutDialogs)
{
    PumpClock clock;
    TDownloadSession s;
    s.LogMode = true;
    s.FormShow();
    EXPECT_EQ(s.Page, TDownloadPage::Ekstra);
    EXPECT_FALSE(s.TimerOn());
    feedLines(s, {"KV500 STD probe  SN 1234", "N0001 T 15.000 P 10.25"});
    clock.advance(9800);
    feedLines(s, {"N0002 T 15.000 P 10.25 S 35.000"});
    clock.advance(120000);
    feedLines(s, {"N0003 T 15.000 P 10.25"});
    EXPECT_EQ(s.Edit3, "10 sec");  // from the first two live lines, to 5 s
    EXPECT_EQ(s.EditInstr, "STD");
    EXPECT_EQ(s.LineState, lsWaitHeader);

    // The text import's header lines: no dialog, the series marked complete.
    TDownloadSession t;
    t.FileImport = true;
    t.FormShow();
    TDateTime start = 0;
    double lat = 0, lon = 0;
    t.ParseHeaderLine("DATE 24-03-05 TIME 12:30:00 POSITION X,6030.000,N,00515.000,E,INTERVAL 10S", start, lat, lon,
                      true);
    EXPECT_DOUBLE_EQ(start, EncodeDate(2024, 3, 5) + EncodeTime(12, 30, 0, 0));
    EXPECT_DOUBLE_EQ(lat, 60.5);
    EXPECT_DOUBLE_EQ(lon, 5.25);
    EXPECT_TRUE(t.DateSeen && t.NewSeries);
    EXPECT_TRUE(t.CurrentLine.empty());
}

TEST_F(DownloadLines, ProtocolStatesAndTheirEnds)
{
    struct Case {
        std::vector<std::string> lines;
        bool silent;
        int result;
        bool noData, endSeen, reading;
        std::vector<std::string> messages;
        int32_t saved;  // records in the store afterwards
    };
    const std::vector<Case> cases = {
        {{"F", "NO DATA"}, false, mrCancel, true, true, false, {"Instrument empty"}, 0},
        {{"no data"}, true, mrCancel, true, true, false, {}, 0},
        {{"- passive mode -"}, false, mrNone, false, false, false,
         {"Timeout from instrument.\r\nStart instrument and restart readout."}, 0},
        {{"Start instrument to continue"}, true, mrNone, false, false, false, {}, 0},
        {{"END OF DATA"}, false, mrCancel, false, true, true, {}, 0},
        {{kDate, "END OF DATA"}, false, mrCancel, false, true, true, {}, 0},
        // One data line only: closed with OK, nothing saved.
        {{kDate, "STD 1", "N0001 S35.000 T10.000 P1.00", "END OF DATA"}, false, mrOK, false, false, false, {}, 0},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const auto& c = cases[k];
        SCOPED_TRACE(k);
        resetProgramState();
        scripted().lenient = true;
        Session s(c.silent);
        feedLines(s, c.lines);
        EXPECT_EQ(s.ModalResult, c.result);
        EXPECT_EQ(s.NoData, c.noData);
        EXPECT_EQ(s.EndSeen, c.endSeen);
        EXPECT_EQ(s.Reading, c.reading);
        EXPECT_EQ(shown(), c.messages);
        EXPECT_FALSE(s.Saved);
        EXPECT_EQ(MeasCount, c.saved);
        EXPECT_FALSE(s.TimerOn());  // every end stops the restart timer
    }
}

// What comes in answer to "F" before the dump's first readable date line:
// only a reference line, data lines after it, and then a date line
// (readable or not) or the END line show that the dump's first date line was
// lost. The rest of that answer is passed over, and the instrument is woken
// and asked again once the answer is over: at once after its END line, else
// once no line has come for as long as a restart waits; the dump it then
// sends is read as if it were the first. A live stream (its sensor line
// among it) waits for the restart limit as before, and a dump after a line
// in flight, the probe's prompt, or a reference line right before its date
// line is read as it comes.
TEST_F(DownloadLines, ADumpsLostFirstDateLineIsToldFromWhatCameBeforeIt)
{
    PumpClock clock;
    TQrObjComm link;
    link.SetPort(99);  // mapped to nothing: a wake-up gives up at once
    TestTerminal terminal;
    const auto wakes = [&] {
        return std::count_if(terminal.Log.begin(), terminal.Log.end(),
                             [](const std::string& l) { return l.rfind("Number of wake attempts:", 0) == 0; });
    };
    const std::string live = "N0001 T 15.001 P 10.25";
    const std::string rec = "N0001 S35.000 T10.000 P1.00";
    const std::vector<std::string> dump = {kDate, "STD 12", "N0001 S35.000 T10.000 P1.00",
                                           "N0002 S35.000 T10.000 P2.00"};
    enum Outcome { Read, AskedAgainAtOnce, AskedAgainWhenQuiet, AskedAgainAtTheLimit };
    struct Case {
        const char* what;
        std::vector<std::string> lines;  // the answer; "dump": the dump above
        Outcome outcome;
    };
    const Case cases[] = {
        {"reference and data lines, then a date line", {"STD 1234 AP 1013.25", rec, rec, "dump"}, AskedAgainWhenQuiet},
        {"reference and data lines, then a date line that does not read",
         {"STD 1234", rec, "DATE 24-0X-05 TIME 12:00:00 INTERVAL 1S", "STD 1", rec}, AskedAgainWhenQuiet},
        {"reference and data lines, then END", {"STD 1234", rec, "END OF DATA"}, AskedAgainAtOnce},
        {"a date line without its interval word, then its series, then END",
         {"DATE 24-03-05 TIME 12:00:00 INTERXAL 1S", "SCTDcOX 1234 M0031", rec, rec, "END OF DATA"}, AskedAgainAtOnce},
        {"the rest of the answer after the date line", {"STD 1234", "--------", rec, "            ", "dump", "END OF DATA"},
         AskedAgainAtOnce},
        {"a live stream with its sensor line", {"STD 1234", live, live}, AskedAgainAtTheLimit},
        {"a live stream at the start of a spell", {"Status/Start/Menu", "Measurement will start in 10 sec.", live},
         AskedAgainAtTheLimit},
        {"a line in flight, then the dump", {rec, "dump"}, Read},
        {"a reference line right before its date line", {"STD 1234", "dump"}, Read},
        {"the probe's prompt, then the dump", {"KV500 STD probe  SN 1234", "Press <M> for Menu", "dump"}, Read},
        {"a reference line and separators, then the dump", {"STD 1234", "--------", "            ", "dump"}, Read},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetProgramState();
        terminal.Log.clear();
        TDownloadSession s;
        s.Silent = true;
        s.SetLink(&link);
        s.SetTerminal(&terminal);
        s.FormShow();
        for (const std::string& l : c.lines)
            feedLines(s, l == "dump" ? dump : std::vector<std::string>{l});
        EXPECT_EQ(s.ModalResult, mrNone);
        if (c.outcome == Read) {
            EXPECT_EQ(s.HighestIndex, 1);
            EXPECT_FALSE(s.TimerOn());
            continue;
        }
        EXPECT_EQ(s.HighestIndex, -1);  // nothing of this answer is read
        const int64_t waitMs = c.outcome == AskedAgainAtOnce ? 0 : c.outcome == AskedAgainWhenQuiet ? 2000 : 1000;
        if (waitMs > 0) {
            clock.advance(waitMs - 1);
            s.Timer1Timer();
            EXPECT_EQ(wakes(), 0);
            clock.advance(1);
        }
        s.Timer1Timer();
        EXPECT_EQ(wakes(), 1);
        // Asked again: the dump that comes whole is read from its start, with
        // nothing of the answer before.
        feedLines(s, dump);
        EXPECT_EQ(s.SeriesCount, 1);
        EXPECT_EQ(s.HighestIndex, 1);
        EXPECT_EQ(+MeasHeader.InstrumentNo, 12);
        EXPECT_EQ(+MeasHeader.SensorMask, smSal | smTemp | smDepth);
        EXPECT_FALSE(s.PrefetchMode);
        EXPECT_DOUBLE_EQ(s.AirPressure, 760);
    }
    // Not in a live log, nor in a text file read line by line: nothing was
    // asked, and the END line ends the read-out as before.
    for (const bool log : {false, true}) {
        resetProgramState();
        TDownloadSession s;
        s.Silent = true;
        s.LogMode = log;
        s.FileImport = !log;
        s.FormShow();
        feedLines(s, {"STD 1234", rec, "END OF DATA"});
        EXPECT_FALSE(s.TimerOn());
        EXPECT_EQ(s.ModalResult, mrCancel);
    }
}

// In the data part, a line of no other kind that carries the date line's
// interval word and a date in the date line's form is a date line whose
// first letter was hit: its series gets its own entry with its date (the
// date-line dialog when it does not read). Any other such line is passed
// over, and so is one whose first letter makes it a line of another kind.
TEST_F(DownloadLines, ALaterDateLineWhoseFirstLetterWasHitKeepsItsDate)
{
    struct Case {
        const char* line;
        bool dated;
        bool asked = false;
    };
    const Case cases[] = {
        {"XATE 24-03-06 TIME 08:30:00 INTERVAL 2S", true},
        {"ATE 24-03-06 TIME 08:30:00 INTERVAL 2S", true},
        {"\x7f~DATE 24-03-06 TIME 08:30:00 INTERVAL 2S", true},
        {"EATE 24-03-06 TIME 08:30:00 INTERVAL 2S", true},
        {"xate 24/03/06 time 08:30:00 intv 2s", true},
        {"XATE 24-03-06 TIME 08:3X:00 INTERVAL 2S", false, true},
        {"XATE 24-0X-06 TIME 08:30:00 INTERVAL 2S", false},
        {"XATE 24-03-06 TIME 08:30:00", false},
        {"XATE 24 03 06 TIME 08:30:00 INTERVAL 2S", false},
        {"Memory used: 1%", false},
        {"Logged on 24-03-06, the interval 2S", false},
        {"RATE 24-03-06 TIME 08:30:00 INTERVAL 2S", true},
        {"SATE 24-03-06 TIME 08:30:00 INTERVAL 2S", false},  // a reference line by its letter
    };
    for (const Case& c : cases) {
        for (const bool silent : {false, true}) {
            SCOPED_TRACE(std::string(c.line) + (silent ? ", silent" : ""));
            resetProgramState();
            Session s(silent);
            std::vector<std::string> asked;
            s.Host.DateLineDialog = [&](const std::string& line, int32_t, TDateLineAnswer& a) {
                asked.push_back(line);
                answerSeriesStart(a);
                return true;
            };
            feedLines(s, {kDate, "STD 1", "N0001 S35.000 T10.000 P1.00", "N0002 S35.000 T10.000 P2.00", c.line,
                          "STD 1", "N0003 S35.000 T10.000 P3.00"});
            EXPECT_EQ(asked.size(), c.asked && !silent ? 1u : 0u);
            EXPECT_EQ(s.DateError, c.asked && silent);
            const bool entry = c.dated || (c.asked && !silent);
            ASSERT_EQ(s.SeriesCount, entry ? 2 : 1);
            if (!entry)
                continue;
            const TRefRecord& e = RefTable[2];
            EXPECT_EQ(std::vector<int>({e.FirstRec, e.MeasNo, e.Year, e.Month, e.Day, e.Hour, e.Min, e.Interval}),
                      c.asked ? std::vector<int>({3, 3, 24, 3, 7, 9, 0, 3}) : std::vector<int>({3, 3, 24, 3, 6, 8, 30, 2}));
        }
    }
}

TEST_F(DownloadLines, DataLinesFillTheStore)
{
    Session s;
    feedLines(s, {kDate, "SCTDcOX 1", "N0001 S35.123 C42.914 T15.000 P10.25 c1507.12 OX 95.5",
                  "N0002 C42.914 T15.000 P10.25", "N0003 S 34.5 T 12.0 P 3.5 OX023"});
    EXPECT_EQ(+MeasHeader.ProbeModel, 5);  // three decimals of S
    EXPECT_EQ(+MeasRec(0).MeasNo, 1);
    EXPECT_EQ(+MeasRec(0).Interval, 1);  // first record of the series
    EXPECT_EQ(+MeasRec(0).Hour, 12);
    EXPECT_DOUBLE_EQ(+MeasRec(0).Sal, 35.123);
    EXPECT_DOUBLE_EQ(+MeasRec(0).Cond, 42.914);
    EXPECT_DOUBLE_EQ(+MeasRec(0).Temp, 15.0);
    EXPECT_DOUBLE_EQ(+MeasRec(0).Press, 10.25);
    EXPECT_DOUBLE_EQ(+MeasRec(0).SoundVel, 1507.12);
    EXPECT_FLOAT_EQ(+OxRec(0).OxSat, 95.5f);
    EXPECT_DOUBLE_EQ(OxMax, 95.5);
    // Salinity computed from C, T and P; conductivity from S, T and P.
    EXPECT_EQ(+MeasRec(1).Interval, 0);
    EXPECT_DOUBLE_EQ(+MeasRec(1).Sal, DerivedSalinity(10.25, 42.914, 15.0));
    EXPECT_NEAR(+MeasRec(1).Sal, 35.0, 0.1);
    EXPECT_DOUBLE_EQ(+MeasRec(2).Cond, DerivedConductivity(3.5, 34.5, 12.0));
    EXPECT_DOUBLE_EQ(+MeasRec(1).SoundVel, MissingValue);
    // "023" is the placeholder of a value that could not be rebuilt.
    EXPECT_FLOAT_EQ(+OxRec(2).OxSat, 0.0f);
    EXPECT_TRUE(s.ErrorsSeen);
    EXPECT_EQ(s.ErrorCount, 1);
    // The series table entry of the series.
    EXPECT_EQ(s.SeriesCount, 1);
    EXPECT_EQ(+RefTable[1].FirstRec, 1);
    EXPECT_EQ(+RefTable[1].MeasNo, 1);
    EXPECT_EQ(+RefTable[1].Interval, 1);
    EXPECT_EQ(+RefTable[1].Integration, -2);
    EXPECT_FLOAT_EQ(+RefTable[1].AirPress, 760.0f);
    EXPECT_DOUBLE_EQ(+RefTable[1].StartLat, -999.0);
    EXPECT_DOUBLE_EQ(+RefTable[1].SeriesSal, 35.0);
}

TEST_F(DownloadLines, OptionalChannelsFollowTheSensorMask)
{
    Session s;
    feedLines(s, {kDate, "STDOFOF 1", "N0001 S35.0 T10.0 P1.0 OF1.5 OF2.5 OX 80 OT 9",
                  "N0002 S35.0 T10.0 P1.0 OF3.5"});
    EXPECT_FLOAT_EQ(+OptStore().GetRawPair(0).Opt1, 1.5f);
    EXPECT_FLOAT_EQ(+OptStore().GetRawPair(0).Opt2, 2.5f);
    EXPECT_FLOAT_EQ(+OptStore().GetRawPair(1).Opt1, 3.5f);
    EXPECT_FLOAT_EQ(+OptStore().GetRawPair(1).Opt2, OptEmpty);
    EXPECT_EQ(OxBlocks[0], nullptr);  // no oxygen sensor: OX is ignored
    EXPECT_FALSE(s.ErrorsSeen);
}

// What a noisy line does to a data line: the cases of the issue (a letter
// or sign in a number, DEL bytes of a 0xFF burst, a stray XON, a lost tag)
// and bytes outside printable ASCII are seen; the line shapes the probes
// and the tests send stay whole, and so does a line with one digit changed.
TEST_F(DownloadLines, DamagedDataLinesAreTold)
{
    const char* whole[] = {
        "N0001 S35.123 C42.914 T15.000 P10.25 c1507.12",
        "N0001 S35.123 C42.914 T15.000 P10.25 c1507.12 OX 95.5",
        "N0003 S 34.5 T 12.0 P 3.5 OX023",  // an unreadable value is told as such, not here
        "N0001 S35.0 T10.0 P1.0 OF1.5 OF2.5 OX 80 OT 9",
        "N0001 P0.20 T15.000 OT1.50 OF0.30 OX98.0",
        "N0002 P1.00 T14.900 OT2.50 OF-999 OX97.0",
        "N00012 S35.000 T+15.000 P0010.25 c1507.12",
        "N00007 C42.914 T-01.500 P0003.00",
        "N0000000001T1.0P1.0",
        "N 0103 T 15.003 P 10.30",
        "N0103 T15.003 P  10.30",
        "N0002 S35.100 T11..0 P2.00",
        "N0002 S35.000 P2.00",
        "N0002 T 15.000 P 10.25 S 35.000",
        "N0002 S35.124 C42.915 T14.990 P11.80 c1507.10",  // a digit changed: cannot be seen
        "5.007 P  10.70",                                 // the tail of a ring memory's cut record
    };
    for (const char* l : whole)
        EXPECT_FALSE(DataLineDamaged(l)) << l;
    const char* damaged[] = {
        "N0002 S35.124 C42.915 T14.990 P2r.25 c1507.10",
        "N0002 S35.124 C42.915 T14.990 P19.r5 c1507.10",
        "N0002 S35.124 C42*724 T14.990 P11.30 c1507.10",
        "N0002 S35.124 C42.915 T14.990 P28\x7f\x7f.25 c1507.10",
        "N0002 S35.1\x11" "42 C42.915 T14.990 P11.30",
        "N0002 35.137 C42.915 T14.990 P11.30",             // the S lost
        "N0002 S35.124 C42.915 T14.990 11.30",             // the P lost
        "N0002 S35.124 C42.915 T14.990 P11.30 T14.990",    // a tag twice
        "N0002 S35.124 C42.915 T14.9\x1a" "0 P11.30",       // a byte with a parity error
        "N0002 S35.124 C42.915 T14.990 P11.3\xb0",          // the eighth bit flipped
        "N0002\tS35.124 C42.915",
    };
    for (const char* l : damaged)
        EXPECT_TRUE(DataLineDamaged(l)) << l;

    // In the store: the damaged line's record keeps its number, its values
    // are missing (none of them is trusted, and none is derived), and the
    // read-out has errors. A text file is read as it stands.
    for (const bool import : {false, true}) {
        SCOPED_TRACE(import ? "text import" : "instrument");
        resetProgramState();
        Session s;
        s.FileImport = import;
        feedLines(s, {kDate, "SCTDc 1", "N0001 S35.123 C42.914 T15.000 P10.25 c1507.12",
                      "N0002 S35.124 C42.915 T14.990 P2r.25 c1507.10"});
        EXPECT_EQ(+MeasRec(1).MeasNo, 2);
        EXPECT_EQ(s.ErrorsSeen, !import);
        if (import) {
            EXPECT_DOUBLE_EQ(+MeasRec(1).Press, 2.0);
            continue;
        }
        for (const double v : {+MeasRec(1).Sal, +MeasRec(1).Cond, +MeasRec(1).Temp, +MeasRec(1).Press,
                               +MeasRec(1).SoundVel})
            EXPECT_DOUBLE_EQ(v, MissingValue);
        EXPECT_DOUBLE_EQ(+MeasRec(0).Press, 10.25);
    }
}

TEST_F(DownloadLines, GapRules)
{
    struct Case {
        std::vector<int> numbers;
        bool logMode, satellite;
        std::vector<int32_t> stored;  // measurement numbers of the store, in order
        std::vector<std::string> errors;
    };
    const std::string gap = "Large gap in measurement number truncated at meas no.: ";
    const std::vector<Case> cases = {
        {{1, 2, 5}, false, false, {1, 2, 3, 4, 5}, {}},
        {{1, 2, 5, 20}, false, false, {1, 2, 3, 4, 5, 6}, {gap + "5"}},
        {{1, 2, 3, 2}, false, false, {1, 2, 3, 4}, {gap + "3"}},
        {{1, 2, 30, 60}, false, false, {1, 2, 3, 4}, {gap + "2"}},  // once for a run
        {{1, 0}, false, false, {1, 2}, {}},
        // A counter stuck above 999 in a live log: numbers are made up.
        {{1000, 1000, 1000}, true, false, {1000, 1001, 1002}, {gap + "1001"}},
        // Numbering restarted below the first one: a new run after the records read.
        {{5, 6, 7, 1, 2}, false, true, {5, 6, 7, 1, 2}, {}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const auto& c = cases[k];
        SCOPED_TRACE(k);
        resetProgramState();
        IridiumLinkUp = HandshakeOn = c.satellite;
        TDownloadSession s;
        s.Silent = true;
        s.LogMode = c.logMode;
        s.FormShow();
        if (c.logMode) {
            // What the typed header gives.
            MeasHeader.SensorMask = smTemp | smDepth;
            UpdateSensorFlags("");
            s.LineState = lsData;
        } else {
            feedLines(s, {kDate, "TD 1"});
        }
        for (int n : c.numbers) {
            char line[64];
            std::snprintf(line, sizeof line, "N%04d T10.000 P1.00", n);
            feedLines(s, {line});
        }
        std::vector<int32_t> stored;
        for (int32_t i = 0; i <= s.HighestIndex; ++i)
            stored.push_back(+MeasRec(i).MeasNo);
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(ErrList.Lines, c.errors);
        EXPECT_EQ(s.ErrorsSeen, !c.errors.empty());
        // A skipped number is a record whose values are missing.
        if (k == 0) {
            EXPECT_DOUBLE_EQ(+MeasRec(2).Temp, MissingValue);
            EXPECT_EQ(s.RecordIndex, 4);
        }
    }
}

// A series whose first number comes again after a new date line: the new
// series takes the place of the series it starts over, so the series table
// stays in record order and the saved set opens with the series read.
TEST_F(DownloadLines, SeriesStartingOverAnEarlierSeriesReplaceIt)
{
    struct Case {
        std::vector<std::string> lines;
        std::vector<int32_t> firstRecords;  // of the series, in the table
        std::vector<int32_t> numbers;       // of the store
    };
    const std::string second = "DATE 24-03-06 TIME 08:30:00 INTERVAL 2S";
    const std::vector<Case> cases = {
        {{kDate, "TD 1", "N0004 T10.000 P1.00", second, "TD 1", "N0004 T11.000 P2.00", "N0005 T11.000 P3.00"},
         {1}, {4, 5}},
        {{kDate, "TD 1", "N0001 T10.000 P1.00", "N0002 T10.000 P1.00", second, "TD 1", "N0002 T11.000 P2.00",
          "N0003 T11.000 P3.00"},
         {1, 2}, {1, 2, 3}},
    };
    kvtest::TempDir dir("dl-over");
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        resetProgramState();
        Session s;
        MeasFileBase = (dir / ("over" + std::to_string(k))).string();
        feedLines(s, cases[k].lines);
        feedLines(s, {"End of data"});
        ASSERT_EQ(s.LineState, lsEnded);
        std::vector<int32_t> firstRecords, numbers;
        for (int32_t i = 1; i <= RefCount; ++i)
            firstRecords.push_back(RefTable[i].FirstRec);
        for (int32_t i = 0; i < MeasCount; ++i)
            numbers.push_back(+MeasRec(i).MeasNo);
        EXPECT_EQ(firstRecords, cases[k].firstRecords);
        EXPECT_EQ(numbers, cases[k].numbers);
        // The last series is the one of the second date line.
        EXPECT_EQ(+RefTable[RefCount].Day, 6);
        EXPECT_DOUBLE_EQ(+MeasRec(MeasCount - 1).Temp, 11.0);

        ASSERT_TRUE(s.Saved);
        FreeMeasStore();
        MeasCount = RefCount = 0;
        RecordsLoaded = RefTableLoaded = false;
        BatchMode = true;
        ASSERT_TRUE(OpenMeasFile());
        EXPECT_EQ(RefCount, int32_t(cases[k].firstRecords.size()));
        EXPECT_EQ(MeasCount, int32_t(cases[k].numbers.size()));
    }
}

TEST_F(DownloadLines, RingMemoryReadOutIsRepairedAndFedOldestFirst)
{
    // The memory is sent from its physical start: 108..110 are the newest,
    // 103..106 the oldest, and 107 is cut in two (head last, tail first).
    struct Case {
        std::vector<std::string> dump;
        std::vector<int32_t> numbers;
        double temp107;
        int second;  // start second of the series
    };
    const std::vector<Case> cases = {
        {{"5.007 P  10.70", "N0108 T15.008 P  10.80", "N0109 T15.009 P  10.90", "N0110 T15.010 P  11.00",
          "N0103 T15.003 P  10.30", "N0104 T15.004 P  10.40", "N0105 T15.005 P  10.50", "N0106 T15.006 P  10.60",
          "N0107 T1"},
         {103, 104, 105, 106, 107, 108, 109, 110}, 15.007, 20},
        // The wrap between two records: nothing to join.
        {{"N 0107 T 15.007 P 10.70", "N 0108 T 15.008 P 10.80", "N 0109 T 15.009 P 10.90",
          "N 0103 T 15.003 P 10.30", "N 0104 T 15.004 P 10.40", "N 0105 T 15.005 P 10.50",
          "N 0106 T 15.006 P 10.60"},
         {103, 104, 105, 106, 107, 108, 109}, 15.007, 20},
    };
    kvtest::TempDir dir("dl-ring");
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        resetProgramState();
        Session s;
        MeasFileBase = (dir / "ring").string();
        std::vector<std::string> lines = {"DATE 24-03-05 TIME 12:00:00 INTERVAL 10S", "STD 7 M0101"};
        lines.insert(lines.end(), cases[k].dump.begin(), cases[k].dump.end());
        feedLines(s, lines);
        EXPECT_TRUE(s.PrefetchMode);
        EXPECT_EQ(MeasCount, 0);  // collected, not parsed yet
        feedLines(s, {"END OF DATA"});
        ASSERT_EQ(s.LineState, lsEnded);
        std::vector<int32_t> numbers;
        for (int32_t i = 0; i <= s.HighestIndex; ++i)
            numbers.push_back(+MeasRec(i).MeasNo);
        EXPECT_EQ(numbers, cases[k].numbers);
        EXPECT_NEAR(+MeasRec(4).Temp, cases[k].temp107, 1e-9);
        EXPECT_FALSE(s.ErrorsSeen);
        // Oldest record 103, two intervals after 101: 12:00:20.
        EXPECT_EQ(+RefTable[1].Sec, cases[k].second);
        EXPECT_EQ(+RefTable[1].MeasNo, 103);
    }
}

// A ring memory's lines are judged as they came: a part of the cut record
// that came damaged makes its rebuilt line damaged, though the repair gives
// it a whole shape, and so does a damaged whole line. The read-out has
// errors, and an automatic one saves nothing.
TEST_F(DownloadLines, RingMemoryLinesThatCameDamagedAreReadErrors)
{
    const std::vector<std::string> newest = {"N0108 T15.008 P  10.80", "N0109 T15.009 P  10.90",
                                             "N0110 T15.010 P  11.00", "N0103 T15.003 P  10.30",
                                             "N0104 T15.004 P  10.40", "N0105 T15.005 P  10.50"};
    struct Case {
        const char* what;
        std::string head, whole106;
    };
    const Case cases[] = {
        {"the head of the cut record", std::string("N0107 T\x11"), "N0106 T15.006 P  10.60"},
        {"a whole record", "N0107 T1", "N0106 T15.006 P  10.6r"},
    };
    kvtest::TempDir dir("dl-ring-damaged");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetProgramState();
        std::filesystem::remove(dir / "ring.KV5");
        Session s;
        MeasFileBase = (dir / "ring").string();
        std::vector<std::string> lines = {"DATE 24-03-05 TIME 12:00:00 INTERVAL 10S", "TD 7 M0101", "5.007 P  10.70"};
        lines.insert(lines.end(), newest.begin(), newest.end());
        lines.push_back(c.whole106);
        lines.push_back(c.head);
        feedLines(s, lines);
        feedLines(s, {"END OF DATA"});
        EXPECT_TRUE(s.ErrorsSeen);
        EXPECT_FALSE(s.Saved);
        EXPECT_FALSE(std::filesystem::exists(dir / "ring.KV5"));
    }
}

TEST_F(DownloadLines, RingMemoryRulesOnCollectedLines)
{
    const std::vector<std::string> whole = {"N0103 T 15.003 P  10.30", "N0104 T 15.004 P  10.40",
                                            "N0105 T 15.005 P  10.50", "N0106 T 15.006 P  10.60"};
    const TPrefetchLayout L = LearnPrefetchLayout(whole);
    EXPECT_EQ(L.PosT, 7);
    EXPECT_EQ(L.PosP, 16);
    EXPECT_EQ(L.Dot1, 11);
    EXPECT_EQ(L.Dot2, 21);
    EXPECT_EQ(L.LineLen, 23);
    EXPECT_TRUE(L.AfterPBlank);

    // Around the cut: 108 is the second line and 106 the line before the
    // last; one character may be lost where the memory wraps.
    struct Case {
        std::string last, first, repaired;
    };
    const Case cases[] = {
        {"N0107 T 15.007 P  10.70", "N0102 T 15.002 P  10.20", "N0102 T 15.002 P  10.20"},  // whole: kept
        {"N01", "07 T 15.007 P  10.70", "N 107 T 15.007 P  10.70"},     // cut inside the number
        {"N0107 ", " 15.007 P  10.70", "N0107 T 15.007 P  10.70"},      // the T lost
        {"N0107 T 15", "007 P  10.70", "N0107 T 15.007 P  10.70"},      // the point lost
        {"N0107 T 1", "5.007 P  10.70", "N0107 T 15.007 P  10.70"},     // T cut: mean of 106 and 108
        {"N0107 T 15.007", "P  10.70", "N0107 T 15.007 P  10.70"},      // the blank before P lost
        {"N0107 T 15.007 ", "  10.70", "N0107 T 15.007 P  10.70"},      // the P lost
        {"N0107 T 15.007 P", " 10.70", "N0107 T 15.007 P  10.70"},      // a blank after P lost
        {"N0107 T 15.007 P  1", "0.70", "N0107 T 15.007 P   10.700"},   // P cut: mean of 106 and 108
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last + "|" + c.first);
        std::vector<std::string> lines = {c.first,
                                          "N0108 T 15.008 P  10.80",
                                          "N0109 T 15.009 P  10.90",
                                          "N0103 T 15.003 P  10.30",
                                          "N0104 T 15.004 P  10.40",
                                          "N0105 T 15.005 P  10.50",
                                          "N0106 T 15.006 P  10.60",
                                          c.last};
        const bool lastWhole = c.last.size() == 23;
        RepairPrefetchCut(lines, L);
        EXPECT_EQ(lines.front(), c.repaired);
        EXPECT_EQ(lines.size(), lastWhole ? 8u : 7u);
    }

    // A column made from its neighbours is written with a decimal point under
    // a comma locale too, as the probe writes it.
    {
        kvtest::NumericLocale de("de_DE.UTF-8");
        if (de.ok()) {
            std::vector<std::string> lines = {"0.70", "N0108 T 15.008 P  10.80", "N0109 T 15.009 P  10.90",
                                              "N0103 T 15.003 P  10.30", "N0104 T 15.004 P  10.40",
                                              "N0105 T 15.005 P  10.50", "N0106 T 15.006 P  10.60",
                                              "N0107 T 15.007 P  1"};
            RepairPrefetchCut(lines, L);
            EXPECT_EQ(lines.front(), "N0107 T 15.007 P   10.700");
        }
    }

    // Five lines or fewer are left alone; no drop in the numbers keeps the order.
    std::vector<std::string> few = {"7 P 1.0", "N0001 T 1.000 P 1.0", "N0"};
    RepairPrefetchCut(few, L);
    EXPECT_EQ(few.size(), 3u);
    const TPrefetchStart st = FindPrefetchStart(whole, L, 101);
    EXPECT_EQ(st.Index, whole.size());
    EXPECT_EQ(st.OldestNo, 101);
}

// Measurement numbers at the ends of the 32-bit range: the number of a line cut
// inside its number field has no neighbour-based value in range and is 0, as
// for an unreadable neighbour (the parser gives it the next number); a series
// start far from the reference line's number is still dated exactly.
TEST_F(DownloadLines, RingMemoryNumbersAtTheEndsOfTheRange)
{
    struct Case {
        std::vector<std::string> lines;
        std::string repaired;
    };
    const Case cases[] = {
        // After 2147483647 (the line before the last).
        {{"T", "N0000000001T1.0P1.0", "N0000000002T1.0P1.0", "", "N2147483647", ""}, "N        0 T"},
        // Before -2147483648 (the second line).
        {{"T", "N-2147483648T1.0P1.0", "N-2147483647T1.0P1.0", "x", "y", "z"}, "N         0 T"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[1]);
        std::vector<std::string> lines = c.lines;
        const TPrefetchLayout layout = LearnPrefetchLayout(lines);
        RepairPrefetchCut(lines, layout);
        ASSERT_EQ(lines.size(), c.lines.size() - 1);
        EXPECT_EQ(lines.front(), c.repaired);
        FindPrefetchStart(lines, layout, 101);
    }

    // The oldest record 2000000001 lies 3000000000 one-second intervals after
    // the reference number -999999999: 2119-03-30 17:20:00.
    kvtest::TempDir dir("dl-range");
    resetProgramState();
    Session s;
    MeasFileBase = (dir / "range").string();
    feedText(s, "DA 24-03-05M 12:00:00INTV 1S\nS 7M-999999999\nN2000000003T1.0P1.0\nN2000000001T1.0P1.1\n");
    s.StopReadout();
    ASSERT_EQ(s.LineState, lsEnded);
    ASSERT_GE(s.SeriesCount, 1);
    const TRefRecord& r = RefTable[1];
    EXPECT_EQ(std::vector<int>({r.Year, r.Month, r.Day, r.Hour, r.Min, r.Sec}),
              std::vector<int>({19, 3, 30, 17, 20, 0}));
}

TEST_F(DownloadLines, RestartTimerRunsOnlyWhileWaitingForTheDump)
{
    // Armed by the start of a normal read-out: 1 s for a date line.
    PumpClock clock;
    // A link on a port that opens nothing: every wake-up gives up at its
    // first attempt and says so on the terminal's debug log.
    TQrObjComm link;
    link.SetPort(99);  // mapped to nothing
    TestTerminal terminal;
    auto wakes = [&] {
        return std::count_if(terminal.Log.begin(), terminal.Log.end(),
                             [](const std::string& l) { return l.rfind("Number of wake attempts:", 0) == 0; });
    };
    auto make = [&](auto setup) {
        resetProgramState();
        auto s = std::make_unique<TDownloadSession>();
        s->Silent = true;
        s->SetLink(&link);
        s->SetTerminal(&terminal);
        setup(*s);
        s->FormShow();
        return s;
    };

    auto s = make([](TDownloadSession&) {});
    EXPECT_TRUE(s->TimerOn());
    clock.advance(999);
    s->Timer1Timer();
    EXPECT_EQ(wakes(), 0);
    clock.advance(1);
    s->Timer1Timer();
    EXPECT_EQ(wakes(), 1);
    EXPECT_TRUE(s->TimerOn());  // 2 s after a restart
    EXPECT_TRUE(s->Reading);
    clock.advance(1999);
    s->Timer1Timer();
    EXPECT_EQ(wakes(), 1);
    clock.advance(1);
    s->Timer1Timer();
    EXPECT_EQ(wakes(), 2);
    feedLines(*s, {kDate});  // an accepted date line stops it
    EXPECT_FALSE(s->TimerOn());

    // Never armed for a text import, a communication-unit download or a log.
    for (auto setup : std::vector<std::function<void(TDownloadSession&)>>{
             [](TDownloadSession& d) { d.FileImport = true; },
             [](TDownloadSession& d) { d.Lx350Mode = true; },
             [](TDownloadSession& d) { d.LogMode = true; }}) {
        auto t = make(setup);
        EXPECT_FALSE(t->TimerOn());
        clock.advance(60000);
        t->Timer1Timer();
    }
    EXPECT_EQ(wakes(), 2);

    // Stopped by Cancel, Stop and the closing of the dialog.
    for (int way = 0; way < 3; ++way) {
        auto t = make([](TDownloadSession&) {});
        if (way == 0)
            t->CancelBtnClick();
        else if (way == 1)
            t->StopBtnClick();
        else
            t->FormClose();
        EXPECT_FALSE(t->TimerOn());
        clock.advance(60000);
        t->Timer1Timer();
    }
    EXPECT_EQ(wakes(), 2);
}

TEST_F(DownloadLines, ReceivedLineHasALimit)
{
    Session s;
    // A stream at the wrong speed: no line end for a long time.
    feedText(s, std::string(200000, char(0xF3)));
    EXPECT_EQ(s.CurrentLine.size(), MaxDownloadLineLength);
    feedLines(s, {"", kDate, "STD 33", "N0001 S35.000 T10.000 P1.00"});
    EXPECT_EQ(+MeasRec(0).MeasNo, 1);
    EXPECT_EQ(+MeasHeader.InstrumentNo, 33);
}

TEST_F(DownloadLines, StoreAndSeriesLimitsStopTheReadOutAndKeepWhatWasRead)
{
    kvtest::TempDir dir("dl-limits");
    {
        // One more record than the store holds.
        Session s(false);
        MeasFileBase = (dir / "full").string();
        scripted().push("ok");  // the store is full
        scripted().push((dir / "full.KV5").string());
        std::string dump = std::string(kDate) + "\r\nSTD 5\r\n";
        char line[64];
        for (int n = 1; n <= MaxMeasCount + 1; ++n) {
            std::snprintf(line, sizeof line, "N%06d S35.000 T10.000 P1.00\r\n", n);
            dump += line;
        }
        feedText(s, dump);
        EXPECT_EQ(s.LineState, lsEnded);
        EXPECT_TRUE(s.Saved);
        EXPECT_EQ(MeasCount, MaxMeasCount);
        EXPECT_EQ(+MeasRec(MaxMeasCount - 1).MeasNo, MaxMeasCount);
        EXPECT_TRUE(wasShown(DownloadStoreFullText));
        EXPECT_EQ(std::filesystem::file_size(dir / "full.KV5"), std::uintmax_t(52) * (MaxMeasCount + 1));
    }
    {
        resetProgramState();
        Session s;  // silent: no message, the set is kept under the caller's name
        MeasFileBase = (dir / "series").string();
        std::string dump;
        char line[96];
        for (int k = 1; k <= MaxRefCount + 1; ++k) {
            std::snprintf(line, sizeof line, "DATE 24-03-05 TIME 12:00:00 INTERVAL 1S\r\nSTD 5\r\nN%05d S35.000 T10.000 P1.00\r\n", k);
            dump += line;
        }
        feedText(s, dump);
        EXPECT_EQ(s.LineState, lsEnded);
        EXPECT_EQ(RefCount, MaxRefCount);
        EXPECT_EQ(MeasCount, MaxRefCount);
        EXPECT_TRUE(shown().empty());
        EXPECT_EQ(std::filesystem::file_size(dir / "series.RF2"), std::uintmax_t(72) * MaxRefCount);
    }
}
