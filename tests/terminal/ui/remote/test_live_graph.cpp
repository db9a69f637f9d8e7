// The live graph of stations without widgets: the stations' CTS files in a
// temporary folder (fixtures/live), a fake clock, and the points, texts and
// axes a pass leaves. The expected points are read off the fixture files; a
// file reads the same whatever its line ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/line_ends.h"
#include "support/temp_dir.h"
#include "terminal/comm/remote/remote_fixture.h"
#include "terminal/comm/remote/tcp_auto_read.h"
#include "terminal/ui/core/remote/live_graph.h"

using namespace kvdata;
using namespace kvcomm;

namespace fs = std::filesystem;
using namespace kvui;
using remotetest::at;

namespace {

class LiveGraph : public ::testing::Test {
protected:
    kvtest::TempDir dir{"live-graph"};
    TQrTCPread c;
    TLiveGraph g;
    TDateTime now = at(2024, 5, 10, 10, 30, 0);

    void SetUp() override
    {
        fs::copy(kvtest::sourceDir() / "tests/terminal/ui/remote/fixtures/live", dir.path());
        c.Now = [this] { return now; };
        g.ReadOut = &c;
    }
    int addStation(const std::string& name, const std::string& prefix, double voltage = -1e100)
    {
        TCPlogStnArrRec s;
        s.StnName = name;
        s.StnPrefix = prefix;
        s.StnFolder = dir.str();  // without its "/"
        s.Voltage = voltage;
        c.Stations.push_back(s);
        return static_cast<int>(c.Stations.size()) - 1;
    }
    static std::vector<std::pair<double, double>> points(const TSerieliste& s)
    {
        std::vector<std::pair<double, double>> out;
        for (std::size_t i = 0; i < s.X.size(); ++i)
            out.emplace_back(s.X[i], s.Y[i]);
        return out;
    }
    void append(const std::string& file, const std::string& text)
    {
        kvtest::writeFileBytes(dir / file, kvtest::readFileBytes(dir / file) + text);
    }
};

// Two seconds count as equal times here (the points are days).
MATCHER_P(SamePoints, expected, "")
{
    if (arg.size() != expected.size())
        return false;
    for (std::size_t i = 0; i < arg.size(); ++i)
        if (std::abs(arg[i].first - expected[i].first) > 1e-8 || arg[i].second != expected[i].second)
            return false;
    return true;
}

} // namespace

TEST(LiveLineTime, FieldsThatAreNoNumberTakeTheirDefaults)
{
    struct Case {
        const char* line;
        bool ok;
        TDateTime t;
    } cases[] = {
        {"2024-05-10 10:20:30 3.4", true, at(2024, 5, 10, 10, 20, 30)},
        {"2024/05/10T10.20.30", true, at(2024, 5, 10, 10, 20, 30)},  // any separator
        {"2024-05-10", true, at(2024, 5, 10)},                         // no time: midnight
        {"abcd-ef-gh 10:20:30", true, at(1900, 1, 1, 10, 20, 30)},
        {"2024-13-10 10:20:30", false, 0},
        {"2024-02-30 10:20:30", false, 0},
        {"2024-05-10 24:00:00", false, 0},
    };
    for (const Case& k : cases) {
        TDateTime t = -1;
        EXPECT_EQ(LiveLineTime(k.line, t), k.ok) << k.line;
        if (k.ok)
            EXPECT_NEAR(t, k.t, 1e-9) << k.line;
    }
}

TEST_F(LiveGraph, LastDayOfTheCtsFilesEachLineOnceAndNewLinesAppended)
{
    const int kaia = addStation("Kaia", "kaia", 12.6);
    // Newest file first: the repeated 23:50 line once, -999 and the
    // impossible date left out, the CURR file not read, the 9:00 line of
    // the day before outside the day shown.
    EXPECT_EQ(g.AddStation(kaia), 4);
    ASSERT_EQ(g.Series.size(), 1u);
    const TSerieliste& s = g.Series[0];
    EXPECT_THAT(points(s), SamePoints(std::vector<std::pair<double, double>>{{at(2024, 5, 9, 11, 0, 0), 2.50},
                                                                             {at(2024, 5, 9, 23, 50, 0), 2.75},
                                                                             {at(2024, 5, 10, 10, 0, 0), 3.10},
                                                                             {at(2024, 5, 10, 10, 20, 0), 3.40}}));
    EXPECT_EQ(s.Name, "Kaia");
    EXPECT_EQ(s.TurbText, "Turb: 3.40 FTU");
    EXPECT_EQ(s.DepthText, "Depth: 6.25 m");  // the newest line that has a depth
    EXPECT_EQ(s.VoltageText, "Voltage: 12.6 V");
    EXPECT_DOUBLE_EQ(g.Axes.Lowest, 2.50);
    EXPECT_DOUBLE_EQ(g.Axes.Highest, 3.40);
    EXPECT_DOUBLE_EQ(g.Axes.BottomMax, now);
    EXPECT_TRUE(g.Axes.BottomAutoMin);

    // Ten minutes on: a new line and a line already shown; only the new one
    // is appended. An hour on, the 11:00 point of the day before drops out.
    append("kaia_20240510_CTS.txt", "2024-05-10 10:20:00 3.40 1.2 7.0\r\n2024-05-10 10:25:00 3.60 1.2 7.5\r\n");
    now = at(2024, 5, 10, 10, 40, 0);
    EXPECT_EQ(g.AddStation(kaia), 5);  // a station already shown is only reloaded
    EXPECT_EQ(g.Series.size(), 1u);
    EXPECT_EQ(s.TurbText, "Turb: 3.60 FTU");
    EXPECT_EQ(s.DepthText, "Depth: 7.50 m");
    now = at(2024, 5, 10, 11, 30, 0);
    EXPECT_EQ(g.RefreshAll(), 4);
    EXPECT_NEAR(s.X.front(), at(2024, 5, 9, 23, 50, 0), 1e-8);
    EXPECT_NEAR(s.X.back(), at(2024, 5, 10, 10, 25, 0), 1e-8);
}

TEST_F(LiveGraph, StationWithoutDataShowsAPlaceholderUntilDataCome)
{
    const int none = addStation("Nord", "nord");
    c.Stations[static_cast<std::size_t>(none)].Voltage = 0;
    EXPECT_EQ(g.AddStation(none), 0);
    const TSerieliste& s = g.Series[0];
    EXPECT_THAT(points(s), SamePoints(std::vector<std::pair<double, double>>{{now, 0}}));
    EXPECT_EQ(s.TurbText, "Turb: No data");
    EXPECT_EQ(s.DepthText, "Depth: No data");
    EXPECT_EQ(s.VoltageText, "Voltage: No data");
    // Nothing spans two minutes: the bottom axis shows the two up to now.
    EXPECT_FALSE(g.Axes.BottomAutoMin);
    EXPECT_NEAR(g.Axes.BottomMin, now - 2.0 / 1440, 1e-9);
    EXPECT_DOUBLE_EQ(g.Axes.Lowest, 0);
    EXPECT_DOUBLE_EQ(g.Axes.Highest, 0);

    // Data come, in a file with the columns in another order: the
    // placeholder goes first.
    kvtest::writeFileBytes(dir / "nord_20240510_CTS.txt",
                           "#Date - Time - Press - Turb\r\n2024-05-10 10:29:00 4.0 1.25\r\n");
    now = at(2024, 5, 10, 10, 30, 30);
    EXPECT_EQ(g.RefreshAll(), 1);
    EXPECT_THAT(points(s), SamePoints(std::vector<std::pair<double, double>>{{at(2024, 5, 10, 10, 29, 0), 1.25}}));
    EXPECT_EQ(s.DepthText, "Depth: 4.00 m");
    EXPECT_FALSE(g.Axes.BottomAutoMin);  // 90 s of data
}

TEST_F(LiveGraph, TenStationsAtMostAndClearingEmptiesTheGraph)
{
    for (int i = 0; i < 11; ++i)
        addStation("S" + std::to_string(i), i == 3 ? "boyen" : "s" + std::to_string(i));
    for (int i = 0; i < 10; ++i)
        g.AddStation(i);
    EXPECT_EQ(g.AddStation(10), 0);
    ASSERT_EQ(g.Series.size(), 10u);
    EXPECT_EQ(g.Series[3].Name, "S3");
    EXPECT_EQ(g.Series[3].Y, (std::vector<double>{1.25, 1.75}));
    // Placeholders (0) and Boyen's points make up the left axis.
    EXPECT_DOUBLE_EQ(g.Axes.Lowest, 0);
    EXPECT_DOUBLE_EQ(g.Axes.Highest, 1.75);
    EXPECT_TRUE(g.Axes.BottomAutoMin);
    EXPECT_NEAR(g.Axes.BottomMin, at(2024, 5, 10, 10, 10, 0), 1e-8);
    g.ClearStations();
    EXPECT_TRUE(g.Series.empty());
    EXPECT_EQ(g.AddStation(10), 0);
    EXPECT_EQ(g.Series.size(), 1u);
    EXPECT_EQ(g.AddStation(99), 0);  // no such station
    EXPECT_EQ(g.Series.size(), 1u);
}

TEST_F(LiveGraph, CtsFileInEveryLineEndFormGivesTheSamePointsAndTexts)
{
    const std::string text = "#Q61 station Vest\r\n#Date - Time - Turb - Fluor - Press\r\n"
                             "2024-05-10 10:00:00 3.10 1.2 6.25\r\n2024-05-10 10:20:00 3.40 1.2 -999\r\n";
    int run = 0;
    for (const kvtest::LineEndForm& form : kvtest::lineEndForms(text)) {
        SCOPED_TRACE(form.name);
        const std::string prefix = "vest" + std::to_string(run++);
        kvtest::writeFileBytes(dir / (prefix + "_20240510_CTS.txt"), form.text);
        g.ClearStations();
        EXPECT_EQ(g.AddStation(addStation("Vest " + prefix, prefix)), 2);
        ASSERT_EQ(g.Series.size(), 1u);
        const TSerieliste& s = g.Series[0];
        EXPECT_THAT(points(s), SamePoints(std::vector<std::pair<double, double>>{{at(2024, 5, 10, 10, 0, 0), 3.10},
                                                                                 {at(2024, 5, 10, 10, 20, 0), 3.40}}));
        EXPECT_EQ(s.TurbText, "Turb: 3.40 FTU");
        EXPECT_EQ(s.DepthText, "Depth: 6.25 m");
    }
}
