// The bathy XML and tide data exports: each command against the file worked
// out from the format rules, the bathy file read back by a real XML parser,
// and the checks of the observer and position dialogs.
#include "export_fixture.h"

#include <cstdio>

#include "support/command_output.h"
#include "terminal/export/bathy_export.h"
#include "terminal/export/export_file.h"
#include "terminal/export/tide_export.h"

using namespace kvdata;

using namespace exporttest;

namespace {

const char kSensorMessage[] =
    "Only valid for instruments with Salinity,\rTemperature and Sound Velocity measurements included.";

// The observer of a bathy file as python3's XML parser reads it.
std::string parsedObserver(const std::string& file)
{
    const std::string cmd = std::string(fstest::Python) +
                            " -c 'import sys, xml.etree.ElementTree as E; "
                            "r = E.parse(sys.argv[1]).getroot(); "
                            "sys.stdout.buffer.write(r.find(\"BATHYPROFILE/OBSERVER\").text.encode(\"utf-8\"))' '" +
                            file + "' 2>&1";
    return kvtest::commandOutput(cmd);
}

} // namespace

TEST_F(ExportTest, BathyFileIsWellFormedWithEveryTextEscaped)
{
    scenario("bathy");
    openSeries("BATHY");
    const std::string observer = "Ann <&> \"B\xC3\xB8\" & co";
    TBathyHost host;
    host.Now = [] { return EncodeDate(2024, 5, 1) + EncodeTime(14, 3, 7, 0); };
    int shown = 0;
    host.ShowObserverDialog = [&](TAskObserverDlgLogic& d) {
        ++shown;
        EXPECT_EQ(d.Lat, "60.50");
        EXPECT_EQ(d.NS, "N");
        EXPECT_EQ(d.Long, "5.25");
        EXPECT_EQ(d.EW, "W");
        EXPECT_EQ(d.Observer, "");
        d.Observer = observer;
        d.Lat = "59,5";  // a decimal comma, written back with a point
        d.NS = "s";      // a lower-case hemisphere letter
        d.Long = "5,25";
        d.EW = "w";
        return d.OKBtnClick() == TAskObserverDlgLogic::fNone;
    };
    answer({(dir / "bathy").string()});
    ExportLybinBathy(host);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(bytes("bathy.xml"), expected("bathy.xml"));
    EXPECT_EQ(parsedObserver((dir / "bathy.xml").string()), " " + observer + " ");

    // Cancel in the observer dialog leaves an existing file as it was.
    host.ShowObserverDialog = [](TAskObserverDlgLogic&) { return false; };
    answer({(dir / "bathy.xml").string(), "yes"});
    ExportLybinBathy(host);
    EXPECT_EQ(bytes("bathy.xml"), expected("bathy.xml"));

    // The last selected record ends the file when it comes before the deepest.
    int32_t first = 0, last = 0;
    SelLast = 1;
    DownCastRecordRange(first, last);
    EXPECT_EQ(last, 1);
    SelFirst = 3;  // all up-cast: the first record alone
    DownCastRecordRange(first, last);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 3);
}

TEST_F(ExportTest, BathyNeedsSoundVelocityAndSalinity)
{
    scenario("tide");
    openSeries("TIDE");
    TBathyHost host;
    host.ShowObserverDialog = [](TAskObserverDlgLogic&) { return true; };
    ExportLybinBathy(host);
    EXPECT_EQ(fstest::shown(), std::vector<std::string>{kSensorMessage});
    EXPECT_TRUE(fstest::scripted().asked.size() == 1) << "no file is asked for";

    TAskObserverDlgLogic d;
    d.Prefill(false, 0, 0);
    EXPECT_EQ(d.Lat + d.NS + d.Long + d.EW, "0.00N0.00E");
    const struct {
        const char *lat, *lon;
        TAskObserverDlgLogic::TField failed;
    } cases[] = {
        {"", "1", TAskObserverDlgLogic::fLat},
        {"12a", "1", TAskObserverDlgLogic::fLat},
        {"12", "", TAskObserverDlgLogic::fLong},
        {" 12.345 ", "-0,5", TAskObserverDlgLogic::fNone},
    };
    for (const auto& c : cases) {
        d.Lat = c.lat;
        d.Long = c.lon;
        EXPECT_EQ(d.OKBtnClick(), c.failed) << c.lat << " " << c.lon;
    }
    EXPECT_EQ(d.Lat, "12.35");  // 12.345 is held a little above the half
    EXPECT_EQ(d.Long, "-0.50");
    EXPECT_EQ(XmlEscaped("a\tb\x01'<"), "a b &apos;&lt;");
}

// A down-cast without one record holding all four values has no level: that
// is said once the file is chosen, before the observer is asked for, and no
// file is written.
TEST_F(ExportTest, BathyWithoutALevelSaysSoAndWritesNoFile)
{
    scenario("missing");
    openSeries("PNONE");
    TBathyHost host;
    host.ShowObserverDialog = [](TAskObserverDlgLogic&) {
        ADD_FAILURE() << "no observer is asked for a file without levels";
        return true;
    };
    answer({(dir / "none").string()});
    ExportLybinBathy(host);
    EXPECT_FALSE(exists("none.xml"));
    EXPECT_EQ(fstest::shown(), std::vector<std::string>{"No sound velocity data in file!"});
}

TEST_F(ExportTest, TideFileWithThePositionInDegreesMinutesAndSeconds)
{
    scenario("tide");
    openSeries("TIDE");
    TTideHost host;
    host.ShowPositionDialog = [](TTideExportDlgLogic& d) {
        EXPECT_EQ(d.Lat + "/" + d.LatMin + "/" + d.LatSek, "0/0/0.0");  // no start position
        d.Lat = "-5";
        d.LatMin = "7";
        d.LatSek = "30";
        d.Long = "123";
        d.LongMin = "4";
        d.LongSek = "5,5";
        d.Dens = "1.0250";
        return d.OKBtnClick() == TTideExportDlgLogic::fNone;
    };
    const std::string name = (dir / "tide").string();
    answer({name});
    ExportTideData(host);
    EXPECT_EQ(bytes("tide.td1"), expected("tide.td1"));
    EXPECT_TRUE(fstest::shown().empty());

    // Times in GMT are labelled so; an all up-cast selection writes one record.
    RefTable[1].TimeZone = 0;
    TTideExportDlgLogic d;
    d.Prefill(true, -5.125, 123.0681);
    d.Dens = "1.025\r\n";  // a line break is no part of the density's text
    EXPECT_EQ(d.LatText(), "-05:07:30.0");
    EXPECT_EQ(d.LonText(), "123:04:05.2");
    const std::vector<std::string> text = listtest::lines(TideDataText(2, 2, d, name + ".td1"));
    ASSERT_EQ(text.size(), 8u);
    EXPECT_EQ(text[1], "* Created on (GMT): Thu Mar 07 08:25:09 2024");
    EXPECT_EQ(text[2].substr(text[2].find(", SG:")), ", SG: 1.025");
    EXPECT_EQ(text[6], "    1    7");
    EXPECT_EQ(text[7], "20240307 082509 123:04:05.2 -05:07:30.0       13      0     13");

    // The series' start position fills the dialog, which takes it as it is:
    // 11.35 deg is 11 deg 21 min, 136.45 deg 136 deg 27 min, not 26 min and
    // 60.0 s.
    RefTable[1].StartLat = -11.35;
    RefTable[1].StartLon = -136.45;
    HasStartPos = true;
    host.ShowPositionDialog = [](TTideExportDlgLogic& d) {
        EXPECT_EQ(d.Lat + "/" + d.LatMin + "/" + d.LatSek, "-11/21/0.0");
        EXPECT_EQ(d.Long + "/" + d.LongMin + "/" + d.LongSek, "-136/27/0.0");
        d.Dens = "1.0250";
        return d.OKBtnClick() == TTideExportDlgLogic::fNone;
    };
    answer({name + "2"});
    ExportTideData(host);
    const std::vector<std::string> prefilled = listtest::lines(bytes("tide2.td1"));
    ASSERT_GT(prefilled.size(), 7u);
    EXPECT_EQ(prefilled[7].substr(16, 25), "-136:27:00.0 -11:21:00.0 ");
    EXPECT_TRUE(fstest::shown().empty());

    // No set: the message, nothing asked.
    RecordsLoaded = false;
    fstest::resetPrompt();
    ExportTideData(host);
    EXPECT_EQ(fstest::shown(), std::vector<std::string>{kSensorMessage});
}

TEST_F(ExportTest, TidePositionChecks)
{
    const char* lat = "Invalid data in latitude.";
    const char* lon = "Invalid data in longitude.";
    const struct {
        const char *deg, *min, *sec, *ldeg, *lmin, *lsec;
        TTideExportDlgLogic::TField failed;
        const char* message;
    } cases[] = {
        {"-5", "7", "59,94", "10", "30", "75", TTideExportDlgLogic::fLongSek, lon},  // longitude seconds too
        {"-5", "7", "59.95", "10", "30", "0", TTideExportDlgLogic::fLatSek, lat},    // rounds to 60.0
        {"-5", "7", "-0.1", "10", "30", "0", TTideExportDlgLogic::fLatSek, lat},
        {"-5", "7", "x", "10", "30", "0", TTideExportDlgLogic::fLatSek, lat},
        {"91", "0", "0", "10", "30", "0", TTideExportDlgLogic::fLat, lat},
        {"4.5", "0", "0", "10", "30", "0", TTideExportDlgLogic::fLat, lat},
        {"-90", "60", "0", "10", "30", "0", TTideExportDlgLogic::fLatMin, lat},
        {"90", "59", "0", "-181", "30", "0", TTideExportDlgLogic::fLong, lon},
        {"90", "59", "0", "-180", "-1", "0", TTideExportDlgLogic::fLongMin, lon},
        {"0", "0", "0", "180", "59", "59.94", TTideExportDlgLogic::fNone, nullptr},
    };
    for (const auto& c : cases) {
        fstest::resetPrompt();
        TTideExportDlgLogic d;
        d.Lat = c.deg;
        d.LatMin = c.min;
        d.LatSek = c.sec;
        d.Long = c.ldeg;
        d.LongMin = c.lmin;
        d.LongSek = c.lsec;
        EXPECT_EQ(d.OKBtnClick(), c.failed) << c.sec << " " << c.lsec;
        if (c.message)
            EXPECT_EQ(fstest::shown(), std::vector<std::string>{c.message});
        else
            EXPECT_EQ(d.LongSek, "59.9");
    }
    TTideExportDlgLogic d;
    d.Lat = "0";
    d.LatMin = "0";
    d.LatSek = "59,94";
    d.Long = d.LongMin = "0";
    d.LongSek = "75";
    d.OKBtnClick();
    EXPECT_EQ(d.LatSek, "59.9");  // rewritten with one decimal
    EXPECT_EQ(d.LongSek, "75.0");
}
