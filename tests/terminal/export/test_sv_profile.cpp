// The sound velocity profile export: every block and line format of one
// cast against files worked out from the format rules, the cast choices, the
// S01 datagram, the output dialog and the ASVP header dialog, and the command
// writing to a file and to an auxiliary port on a pseudo-terminal; a cast
// with missing values.
#include "export_fixture.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <fcntl.h>
#include <pty.h>
#include <thread>
#include <unistd.h>

#include "platform/memory_link.h"
#include "platform/serial.h"
#include "terminal/comm/qr_obj_comm.h"
#include "terminal/export/sv_profile_export.h"
#include "support/wait.h"

using namespace kvdata;
using namespace kvcomm;

using namespace exporttest;

namespace {

std::string joined(const std::vector<std::string>& pieces)
{
    std::string s;
    for (const auto& p : pieces)
        s += p;
    return s;
}

TDateTime at(int y, int mo, int d, int h, int mi) { return EncodeDate(y, mo, d) + EncodeTime(h, mi, 0, 0); }

TSonarLineContext lineContext()
{
    TSonarLineContext c;
    c.SourceID = 3;
    c.DestID = 7;
    c.LocalTime = EncodeDate(2024, 3, 7) + EncodeTime(8, 5, 9, 0);
    return c;
}

TAsvpHeader asvpHeader() { return TAsvpHeader{59.5, -5.25, 100, at(2024, 3, 7, 12, 0), at(2024, 3, 8, 0, 30)}; }

// A pseudo-terminal mapped to a COM number; the test reads the far end.
struct PtyPort {
    int master = -1;
    int number;
    explicit PtyPort(int com) : number(com)
    {
        int slave = -1;
        char name[256];
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            ::close(slave);
            ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
            platform::mapSerialPort(com, name);
        }
    }
    ~PtyPort()
    {
        platform::mapSerialPort(number, "");
        closeMaster();
    }
    void closeMaster()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    // What arrived, read until `bytes` are there (or the wait is given up).
    std::string read(size_t bytes)
    {
        std::string out;
        kvtest::waitUntil([&] { return out.size() >= bytes; },
                          [&] {
                              char buf[512];
                              const ssize_t n = ::read(master, buf, sizeof buf);
                              if (n > 0)
                                  out.append(buf, size_t(n));
                              else
                                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
                          });
        // Anything more would follow at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        char buf[512];
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
            out.append(buf, size_t(n));
        return out;
    }
};

// A raw serial link on a COM number: no translation of what is written.
void rawLink(TQrObjComm& link, int com)
{
    link.SetPort(static_cast<uint8_t>(com));
    link.SetBaud(9600);
    link.SetParity('n');
    link.SetWlen(8);
    link.SetXonXoff(false);
}

class SvProfile : public ExportTest {
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        if (IsSkipped())
            return;
        scenario("profile");
        openSeries("PROF");
    }

    TProfileHeader header() const
    {
        TProfileHeader h = ProfileHeaderOfSelection(SelFirst, SelLast);
        h.LineContext = lineContext();
        h.Asvp = asvpHeader();
        return h;
    }

    std::string text(int fmt, const TProfileHeader& h, bool allSel = false, bool upCast = false) const
    {
        const auto points = BuildProfilePoints(SelFirst, SelLast, allSel, upCast, SelDeepestIndex);
        return joined(ProfileTextPieces(fmt, points, h));
    }

    // The export's host with the choices of the output dialog.
    TSonarProfileHost host(int fmt, bool toPort)
    {
        TSonarProfileHost h;
        h.Dialog = &dialog;
        h.ShowOutputDialog = [fmt, toPort](TFileCommDlgLogic& d) {
            d.ItemIndex = fmt;
            d.ComboBox1Change();
            return toPort;
        };
        h.StoreBlockFormat = [this](int f) { stored = f; };
        h.LineContext = lineContext();
        return h;
    }

    TFileCommDlgLogic dialog;
    int stored = -1;
};

} // namespace

TEST_F(SvProfile, EveryFormatOfTheDownCast)
{
    ASSERT_EQ(SelFirst, 0);
    ASSERT_EQ(SelLast, 10);
    ASSERT_EQ(SelDeepestIndex, 6);
    const TProfileHeader h = header();
    for (int fmt = 0; fmt < ProfileFormatCount; ++fmt)
        EXPECT_EQ(text(fmt, h), expected("prof_" + std::to_string(fmt) + ".txt")) << ProfileFormatName(fmt);
}

TEST_F(SvProfile, CastChoicesAndHeaderVariants)
{
    TProfileHeader h = header();
    EXPECT_EQ(text(sbfAsvpSis, h, false, true), expected("prof_2_up.txt"));
    EXPECT_EQ(text(sbfSsp, h, true), expected("prof_3_all.txt"));

    h.KvHeading = false;
    EXPECT_EQ(text(sbfDct, h), expected("prof_0_plain.txt"));
    h.AveragesShown = true;
    h.MeanTemp = 14.05;
    h.MeanSal = 35.17;
    EXPECT_EQ(text(sbfUsbl, h), expected("prof_6_averages.txt"));

    // Without a start position and without the header dialog's answer the
    // position is written as 0, never as the missing marker.
    h.Asvp = TAsvpHeader{};
    EXPECT_EQ(text(sbfAsvp, h), expected("prof_1_noheader.txt"));

    // An ASVP entry: the depth with one decimal padded to six characters,
    // then the sound velocity with one (".ASVP") or two (SIS) decimals.
    TProfilePoint p;
    p.Rec = MeasRec(0);
    p.Rec.Press = 12.34;
    p.Rec.SoundVel = 1487.456;
    EXPECT_EQ(ProfileTextPieces(sbfAsvp, {p}, h).at(1), "12.3   1487.5\r\n");
    EXPECT_EQ(ProfileTextPieces(sbfAsvpSis, {p}, h).at(1), "12.3   1487.46\r\n");

    // Sample rates below a minute are in seconds.
    h.Interval = 59;
    h.KvHeading = true;
    EXPECT_NE(text(sbfDct, h).find("\r\nSAMPLE RATE: 59 SECONDS\r\n"), std::string::npos);
    EXPECT_NE(text(sbfUsr, h).find(" SAMPLE RATE: 59 SEC. FILE PATH: "), std::string::npos);
}

TEST_F(SvProfile, DownCastKeepsOnlyDeeperRecordsAndUpCastRunsFromTheSurface)
{
    auto depths = [](const std::vector<TProfilePoint>& pts) {
        std::vector<double> d;
        for (const auto& p : pts)
            d.push_back(double(p.Rec.Press));
        return d;
    };
    EXPECT_EQ(depths(BuildProfilePoints(0, 10, false, false, 6)), (std::vector<double>{0.4, 1.0, 2.0, 3.0, 4.25, 5.5}));
    EXPECT_EQ(depths(BuildProfilePoints(0, 10, false, true, 6)), (std::vector<double>{1.2, 2.5, 4.0, 5.5}));
    EXPECT_EQ(BuildProfilePoints(0, 10, true, true, 6).size(), 11u);
    // The measured pressure stays beside the depth.
    EXPECT_EQ(BuildProfilePoints(3, 3, true, false, 6).at(0).MeasuredPress, 1.5);

    // An S01 datagram needs points with a sound velocity.
    EXPECT_TRUE(ProfileTextPieces(FixedProfileFormatCount + slfKongsbergS01, BuildProfilePoints(4, 4, true, false, 4),
                                  header())
                    .empty());
}

TEST_F(SvProfile, OutputDialogAndAsvpHeaderDialog)
{
    TFileCommDlgLogic d;
    ASSERT_EQ(d.Items.size(), 8u);
    d.FormShow(true);
    EXPECT_EQ(d.ContentItem0, "Up-cast");
    EXPECT_EQ(d.FixedCount, 8);
    ASSERT_EQ(d.Items.size(), 18u);
    EXPECT_EQ(d.Items[8], "Binary Atlas Krupp (.txt)");
    EXPECT_EQ(d.Items[15], "Kongsberg.S01 (.txt)");
    d.FormShow(false);  // the list grows once
    EXPECT_EQ(d.Items.size(), 18u);
    EXPECT_EQ(d.ContentItem0, "Down-cast");
    d.ItemIndex = sbfSsp;
    d.ComboBox1Change();
    EXPECT_EQ(d.Content, 1);
    d.SetPort(true, true, "UDP");
    EXPECT_EQ(d.PortCaption, "UDP");
    d.SetPort(false, false, "COM2");
    EXPECT_EQ(d.PortCaption, "Comm port");
    EXPECT_FALSE(d.PortEnabled);
    TFileCommDlgLogic restored;
    restored.RestoreFormat(sbfSsp);
    EXPECT_EQ(restored.ItemIndex, sbfSsp);
    EXPECT_EQ(restored.Content, 1);
    restored.RestoreFormat(12);
    EXPECT_EQ(restored.ItemIndex, sbfSsp);
    EXPECT_EQ(ProfileFormatFilter(6), "Sonardyne USBL (.pro)|*.pro");
    EXPECT_EQ(ProfileFormatTitle(8), "Binary Atlas Krupp (.txt) to file");

    TdlgASVPLogic a;
    a.Prefill(true, -33.8765, 151.2093, at(2024, 3, 7, 8, 0));
    EXPECT_EQ(a.Lat, "33.876500");
    EXPECT_EQ(a.NS, "S");
    EXPECT_EQ(a.Long, "151.209300");
    EXPECT_EQ(a.EW, "E");
    EXPECT_EQ(a.Radii, "0");
    EXPECT_EQ(a.DateTo - a.DateFrom, 0.5);

    const struct {
        const char *lat, *lon, *radii;
        TdlgASVPLogic::TField failed;
        const char* message;
    } cases[] = {
        {"59,5", "5.25", "100.4", TdlgASVPLogic::fNone, nullptr},
        {"", "", "", TdlgASVPLogic::fNone, nullptr},
        {"59..5", "5", "1", TdlgASVPLogic::fLat, "Invalid data in latitude."},
        {"59", "east", "1", TdlgASVPLogic::fLong, "Invalid data in longitude."},
        {"59", "5", "x", TdlgASVPLogic::fRadii, "Invalid data in radii."},
    };
    for (const auto& c : cases) {
        fstest::resetPrompt();
        a.Lat = c.lat;
        a.Long = c.lon;
        a.Radii = c.radii;
        EXPECT_EQ(a.OKBtnClick(), c.failed) << c.lat;
        if (c.message)
            EXPECT_EQ(fstest::shown(), std::vector<std::string>{c.message});
        else
            EXPECT_TRUE(fstest::shown().empty());
    }
    a.Lat = "59,5";
    a.NS = "s";
    a.Long = "5";
    a.EW = "w";
    a.Radii = "100.4";
    ASSERT_EQ(a.OKBtnClick(), TdlgASVPLogic::fNone);
    EXPECT_EQ(a.Lat, "59.500000");
    EXPECT_EQ(a.Radii, "100");
    TAsvpHeader r = a.Result();
    EXPECT_EQ(r.Lat, -59.5);
    EXPECT_EQ(r.Lon, -5.0);
    EXPECT_EQ(r.Radius, 100);
    EXPECT_EQ(r.ValidFrom, 0);  // validity switched off
    a.ValidFromTo = true;
    a.DateFrom = at(2024, 3, 8, 0, 0);
    a.TimeFrom = at(2000, 1, 1, 6, 30);
    a.DateTo = at(2024, 3, 8, 0, 0);
    a.TimeTo = at(1999, 5, 5, 6, 0);
    fstest::resetPrompt();
    EXPECT_EQ(a.OKBtnClick(), TdlgASVPLogic::fDateFrom);
    EXPECT_EQ(fstest::shown(), std::vector<std::string>{"Valid-to is before Valid-from."});
    a.TimeTo = at(1999, 5, 5, 18, 0);
    ASSERT_EQ(a.OKBtnClick(), TdlgASVPLogic::fNone);
    r = a.Result();
    EXPECT_EQ(r.ValidFrom, at(2024, 3, 8, 6, 30));
    EXPECT_EQ(r.ValidTo, at(2024, 3, 8, 18, 0));

    TdlgASVPLogic none;
    none.Prefill(false, 0, 0, at(2024, 3, 7, 8, 0));
    EXPECT_EQ(none.Lat, "");
    EXPECT_EQ(none.NS, "");
    EXPECT_EQ(none.CancelResult().Lat, -999);
}

TEST_F(SvProfile, CommandWritesTheChosenFile)
{
    // SSP takes every selected measurement; the name gets its extension.
    answer({(dir / "cast").string()});
    TSonarProfileHost h = host(sbfSsp, false);
    ExportSonarProfile(h);
    EXPECT_EQ(stored, sbfSsp);
    EXPECT_EQ(bytes("cast.ssp"), expected("prof_3_all.txt"));
    EXPECT_TRUE(fstest::shown().empty());
    EXPECT_FALSE(std::filesystem::exists("temp.tmp")) << "no scratch file in the current folder";

    // No to the replace question leaves the file as it was.
    kvtest::writeFileBytes(dir / "cast.ssp", "old");
    answer({(dir / "cast").string(), "no"});
    ExportSonarProfile(h);
    EXPECT_EQ(bytes("cast.ssp"), "old");

    // ASVP asks for its header; Cancel there still writes, with position 0.
    answer({(dir / "cast.asvp").string()});
    h = host(sbfAsvp, false);
    int asked = 0;
    h.ShowAsvpDialog = [&](TdlgASVPLogic& a) {
        ++asked;
        EXPECT_EQ(a.Lat, "33.876500");  // the series' start position
        return false;
    };
    ExportSonarProfile(h);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(bytes("cast.asvp").substr(0, 60), "( SoundVelocity 1.01 4711 202403070805 -33.876500 151.209300");

    // Without a set there is nothing to export.
    RecordsLoaded = false;
    fstest::resetPrompt();
    ExportSonarProfile(h);
    EXPECT_EQ(fstest::shown(), std::vector<std::string>{"No sound velocity data in file!"});
}

TEST_F(SvProfile, AnEmptyDatagramIsReportedAndNothingIsWritten)
{
    SelFirstNumber = 105;  // the record without a sound velocity
    SelCount = 1;
    answer({(dir / "s01.txt").string()});
    TSonarProfileHost h = host(FixedProfileFormatCount + slfKongsbergS01, false);
    ExportSonarProfile(h);
    EXPECT_FALSE(exists("s01.txt"));
    EXPECT_EQ(fstest::shown(), std::vector<std::string>{"No sound velocity data in file!"});
}

TEST_F(SvProfile, ALineFormatWithoutPointsStillMakesItsFileAndEndsThePortOutput)
{
    // Records at -0.5, -0.2 and 0.0 dbar: no point lies below the surface.
    openSeries("SURF");
    const int reson = FixedProfileFormatCount + slfReson8125s;
    answer({(dir / "surface.txt").string()});
    TSonarProfileHost h = host(reson, false);
    ExportSonarProfile(h);
    ASSERT_TRUE(exists("surface.txt"));
    EXPECT_EQ(bytes("surface.txt"), "");
    EXPECT_TRUE(fstest::shown().empty());

    // At the port only the closing line end goes out.
    PtyPort pty(5);
    ASSERT_GE(pty.master, 0);
    TQrObjComm aux;
    rawLink(aux, 5);
    h = host(reson, true);
    h.AuxComm = &aux;
    h.AuxPortEnabled = true;
    h.CurrentLineFormat = slfKongsbergS01;  // the chosen line format counts, not the live one
    ExportSonarProfile(h);
    EXPECT_EQ(pty.read(2), "\r\n");
    EXPECT_FALSE(aux.IsOpen());
    EXPECT_TRUE(fstest::shown().empty());
}

TEST_F(SvProfile, TheSameBytesReachTheAuxiliaryPort)
{
    PtyPort pty(5);
    ASSERT_GE(pty.master, 0);
    TQrObjComm inst, aux;
    rawLink(aux, 5);
    rawLink(inst, 6);

    TSonarProfileHost h = host(sbfDct, true);
    h.InstComm = &inst;
    h.AuxComm = &aux;
    h.AuxPortEnabled = true;
    h.CurrentLineFormat = slfMevoEcho;
    ExportSonarProfile(h);
    // A block format is followed by an empty line unless the live format is S01.
    const std::string dct = expected("prof_0.txt") + "\r\n";
    EXPECT_EQ(pty.read(dct.size()), dct);
    EXPECT_FALSE(aux.IsOpen()) << "the port is closed again";
    EXPECT_TRUE(fstest::shown().empty());

    // The S01 datagram goes out alone.
    h = host(FixedProfileFormatCount + slfKongsbergS01, true);
    h.InstComm = &inst;
    h.AuxComm = &aux;
    h.AuxPortEnabled = true;
    ExportSonarProfile(h);
    const std::string s01 = expected("prof_15.txt");
    EXPECT_EQ(pty.read(s01.size()), s01);

    // The instrument link on the same port makes way and comes back.
    rawLink(inst, 5);
    ASSERT_TRUE(inst.Open());
    h = host(FixedProfileFormatCount + slfMevoEcho, true);
    h.InstComm = &inst;
    h.AuxComm = &aux;
    h.AuxPortEnabled = true;
    ExportSonarProfile(h);
    const std::string echo = expected("prof_13.txt") + "\r\n";
    EXPECT_EQ(pty.read(echo.size()), echo);
    EXPECT_TRUE(inst.IsOpen());
    EXPECT_FALSE(aux.IsOpen());
    inst.Close();
}

TEST_F(SvProfile, AFailedPortWriteIsReported)
{
    // A receiver that takes a few bytes and no more: the port is open, the
    // write cannot finish. (A far end that hangs up closes the link itself.)
    platform::addMemoryLink("sv-stalled", 8);
    platform::mapSerialPort(7, "mem:sv-stalled");
    TQrObjComm aux;
    rawLink(aux, 7);
    ASSERT_TRUE(aux.Open());

    TSonarProfileHost h = host(sbfDct, true);
    h.AuxComm = &aux;
    h.AuxPortEnabled = true;
    ExportSonarProfile(h);
    EXPECT_EQ(fstest::shown(),
              std::vector<std::string>{"The sound velocity profile could not be sent to the auxiliary port."});
    EXPECT_TRUE(aux.IsOpen()) << "a port open before stays open";
    aux.Close();
    platform::mapSerialPort(7, "");
    platform::removeMemoryLink("sv-stalled");
}

namespace {

// A cast with gaps: a temperature, a salinity, a sound velocity or a
// pressure missing (-999 or no number) here and there, down and up.
class SvProfileGaps : public ExportTest {
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        if (IsSkipped())
            return;
        scenario("missing");
        openSeries("PMISS");
    }

    TProfileHeader header() const
    {
        TProfileHeader h = ProfileHeaderOfSelection(SelFirst, SelLast);
        h.LineContext = lineContext();
        h.Asvp = asvpHeader();
        return h;
    }

    std::string text(int fmt, const TProfileHeader& h, bool allSel, bool upCast) const
    {
        const auto points = BuildProfilePoints(SelFirst, SelLast, allSel, upCast, SelDeepestIndex);
        return joined(ProfileTextPieces(fmt, points, h));
    }
};

} // namespace

// A point missing a value that a format writes is left out of that format
// (the receiving program would take the marker as a value); a record without
// a pressure is no point at all, and does not end the up-cast. A ".pro"
// header mean without any value to it (missing, or one that could not be
// computed) is left out too.
TEST_F(SvProfileGaps, WhatIsMissingIsLeftOut)
{
    ASSERT_EQ(SelDeepestIndex, 7);
    TProfileHeader h = header();
    const struct {
        int fmt;
        bool allSel, upCast;
    } cases[] = {
        {sbfDct, false, false},  {sbfAsvp, false, false}, {sbfAsvpSis, false, true}, {sbfSsp, false, false},
        {sbfSsp, true, false},   {sbfUsr, false, false},  {sbfTide, false, true},    {sbfUsbl, false, false},
        {sbfCdt, false, false},  {sbfCdt, false, true},
        {FixedProfileFormatCount + slfReson8125s, false, false},
        {FixedProfileFormatCount + slfReson8125l, false, true},
        {FixedProfileFormatCount + slfMevoNmea, false, false},
        {FixedProfileFormatCount + slfKongsbergS01, false, false},
        {FixedProfileFormatCount + slfMiniSvs3, false, false},
    };
    for (const auto& c : cases) {
        const std::string name = "pmiss_" + std::to_string(c.fmt) + (c.allSel ? "_all" : "") +
                                 (c.upCast ? "_up" : "") + ".txt";
        EXPECT_EQ(text(c.fmt, h, c.allSel, c.upCast), expected(name)) << name;
    }

    h.AveragesShown = true;
    const struct {
        double temp, sal;
        const char* cast;
    } means[] = {
        {std::nan(""), 35.3, "Cast: 1, AvS 35.30ppt\r\n"},
        {7.0, MissingValue, "Cast: 1, AvT 7.00deg C\r\n"},
        {-std::numeric_limits<double>::infinity(), std::nan(""), "Cast: 1\r\n"},
    };
    for (const auto& m : means) {
        h.MeanTemp = m.temp;
        h.MeanSal = m.sal;
        EXPECT_EQ(ProfileTextPieces(sbfUsbl, {}, h).at(4), m.cast) << m.cast;
    }
}

// The ".pro" header's averages are the means of the values there are, from
// the selection's statistics.
TEST_F(SvProfileGaps, ProHeaderAveragesAreTheMeansOfTheValuesThereAre)
{
    TProfileHeader h = header();
    h.AveragesShown = true;
    EXPECT_EQ(text(sbfUsbl, h, false, false), expected("pmiss_6_averages.txt"));
}

// A selection in which no point has what a format writes (every record lacks
// its temperature and sound velocity): each format with a header says so and
// writes no file, as the S01 datagram always has; the tide file, which needs
// only the depths, is still written.
TEST_F(SvProfileGaps, AFormatWithNoPointToWriteSaysSoAndWritesNoFile)
{
    openSeries("PNONE");
    TFileCommDlgLogic dialog;
    auto host = [&](int fmt) {
        TSonarProfileHost h;
        h.Dialog = &dialog;
        h.ShowOutputDialog = [fmt](TFileCommDlgLogic& d) {
            d.ItemIndex = fmt;
            d.Content = 0;
            d.ComboBox1Change();
            return false;
        };
        h.ShowAsvpDialog = [](TdlgASVPLogic&) {
            ADD_FAILURE() << "no header is asked for a profile without points";
            return false;
        };
        h.LineContext = lineContext();
        return h;
    };
    for (const int fmt : {int(sbfDct), int(sbfAsvp), int(sbfAsvpSis), int(sbfSsp), int(sbfUsr), int(sbfUsbl),
                          int(sbfCdt), FixedProfileFormatCount + slfKongsbergS01}) {
        SCOPED_TRACE(ProfileFormatName(fmt));
        fstest::resetPrompt();
        const std::string name = "none_" + std::to_string(fmt) + ".txt";
        answer({(dir / name).string()});
        TSonarProfileHost h = host(fmt);
        ExportSonarProfile(h);
        EXPECT_FALSE(exists(name));
        EXPECT_EQ(fstest::shown(), std::vector<std::string>{"No sound velocity data in file!"});
    }

    fstest::resetPrompt();
    answer({(dir / "none.tide").string()});
    TSonarProfileHost h = host(sbfTide);
    ExportSonarProfile(h);
    EXPECT_EQ(bytes("none.tide"), expected("pnone_5.txt"));
    EXPECT_TRUE(fstest::shown().empty());
}
