// The Drift page of the calibration dialog without its window: typing into
// the grid (differences, ratios, the cursor rules), the fits of both groups
// against reference values computed independently with numpy, the drift file
// and its name, and the six coefficients written into the simulated probe
// and read back from it.
#include <cmath>

#include "fit_oracle.h"
#include "sim/simulator.h"
#include "support/temp_dir.h"
#include "terminal/calib/drift/drift_page.h"
#include "terminal/comm/download_harness.h"
#include "terminal/data/helpers.h"

using namespace kvdata;
using namespace kvcomm;

using caltest::expected;
using namespace dltest;

namespace {

// The series of the reference script: measured temperature at each step of
// the group, then the readings of the three levels.
const double kLowTemps[] = {20.01, 15.02, 10.03, 5.01, 0.52};
const double kLowLevels[3][5] = {
    {1234, 1200, 1170, 1142, 1118}, {2000, 1950, 1905, 1866, 1830}, {5400, 5290, 5190, 5101, 5020}};
const double kHighTemps[] = {20.01, 24.05, 28.02, 31.97, 36.04};
const double kHighLevels[3][5] = {
    {1234, 1262, 1287, 1315, 1340}, {2000, 2041, 2085, 2124, 2166}, {5400, 5480, 5561, 5652, 5733}};

std::string text(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Types a series into the grid of the page's current group, cell by cell, as
// the user does: each cell committed when the cursor leaves it.
void typeSeries(TDriftPage& page, const double* temps, const double (*levels)[5])
{
    for (int j = 0; j < 5; ++j) {
        page.SetCell(2 * j + 1, 1, text(temps[j]));
        page.CommitCell(2 * j + 1, 1);
        for (int i = 0; i < 3; ++i) {
            page.SetCell(2 * j + 1, i + 2, text(levels[i][j]));
            page.CommitCell(2 * j + 1, i + 2);
        }
    }
}

void expectFit(TDriftFit& fit, const std::string& name)
{
    ASSERT_TRUE(fit.HasCoefficients()) << name;
    for (int i = 1; i <= 3; ++i) {
        const double want = expected(name + std::to_string(i));
        EXPECT_NEAR(fit.C.Get(i), want, std::fabs(want) * 1e-9) << name << i;
    }
}

class DriftPage : public DownloadTest {
protected:
    void SetUp() override
    {
        DownloadTest::SetUp();
        ResetDriftTemps();
    }
    void TearDown() override
    {
        ResetDriftTemps();
        DownloadTest::TearDown();
    }
};

class DriftFits : public DriftPage {
protected:
    void SetUp() override
    {
        DriftPage::SetUp();
        if (caltest::oracle().empty())
            GTEST_SKIP() << "python3 with numpy is needed for the reference values";
    }
};

} // namespace

// Typing a reading shows its difference from the 20-degree reading; the
// ratio columns divide each level's last difference by that of the first and
// the third level.
TEST_F(DriftPage, TypingShowsDifferencesAndRatios)
{
    TDriftPage page;
    page.SetCell(1, 2, "1234");
    page.CommitCell(1, 2);
    page.SetCell(3, 2, "1200");
    page.CommitCell(3, 2);
    EXPECT_EQ(page.Cell(2, 2), "34");
    EXPECT_EQ(page.Value(2, 0), 1234);
    EXPECT_EQ(page.Value(2, -1), 1200);  // Low group: step 1 is 15 degrees
    EXPECT_EQ(page.Cell(4, 2), "");       // nothing read there yet

    // A temperature keeps two decimals, with either decimal character.
    page.SetCell(3, 1, "15,5");
    page.CommitCell(3, 1);
    EXPECT_EQ(page.Value(1, -1), 15.5);
    EXPECT_EQ(page.Cell(3, 1), "15.50");
    page.SetCell(1, 1, "0");
    page.CommitCell(1, 1);
    EXPECT_EQ(page.Cell(1, 1), "");  // a zero shows as nothing

    typeSeries(page, kLowTemps, kLowLevels);
    // Last differences 116, 170, 380.
    EXPECT_EQ(page.Cell(8, 2), "116");
    EXPECT_EQ(page.Cell(8, 4), "380");
    EXPECT_EQ(page.Cell(10, 2), "1.00");
    EXPECT_EQ(page.Cell(10, 3), "1.47");  // 170 / 116
    EXPECT_EQ(page.Cell(11, 2), "0.31");  // 116 / 380
    EXPECT_EQ(page.Cell(11, 4), "1.00");

    // A changed 20-degree reading recomputes every difference of its row.
    page.SetCell(1, 2, "1300");
    page.CommitCell(1, 2);
    EXPECT_EQ(page.Cell(2, 2), "100");
    EXPECT_EQ(page.Cell(8, 2), "182");

    // The High group keeps the 20-degree column and shows its own steps.
    page.SetGroup(+1);
    EXPECT_EQ(page.Cell(1, 2), "1300");
    EXPECT_EQ(page.Cell(3, 2), "");
    EXPECT_EQ(page.Cell(10, 2), "");  // no last difference: no ratio
    EXPECT_EQ(page.StepHeader(1), "24 deg C");
    EXPECT_EQ(page.MaxDriftLabels(), (std::array<std::string, 3>{"HA", "HB", "HC"}));
    page.SetGroup(-1);
    EXPECT_EQ(page.Cell(3, 2), "1200");
    EXPECT_EQ(page.StepHeader(4), "0.5 deg C");
}

// The cursor never rests on a difference or ratio column: moving right skips
// them and wraps to the next row, moving left steps back over them.
TEST_F(DriftPage, CursorSkipsDifferencesAndRatios)
{
    struct Case {
        TDriftCell from, target, want;
    };
    const Case cases[] = {
        {{1, 1}, {2, 1}, {3, 1}},   // right onto a difference
        {{9, 2}, {10, 2}, {1, 3}},  // right from the last value: next row
        {{9, 4}, {10, 4}, {1, 1}},  // from the last row: back to row 1
        {{5, 3}, {4, 3}, {3, 3}},   // left onto a difference
        {{3, 2}, {7, 2}, {7, 2}},   // a value column is taken as it is
        {{1, 2}, {0, 2}, {1, 2}},   // never onto the headings
    };
    for (const auto& c : cases) {
        TDriftPage page;
        page.Remembered = {0, 0};
        page.Current = c.from;
        EXPECT_EQ(page.SelectCell(c.target), c.want) << c.from.Col << "," << c.from.Row << " -> " << c.target.Col;
    }

    // Leaving parks the cursor in row 1, column 11 and remembers the cell;
    // coming back returns to it.
    TDriftPage page;
    page.Remembered = {0, 0};
    page.Current = {5, 3};
    page.SetCell(5, 3, "1905");
    page.LeaveGrid();
    EXPECT_EQ(page.Value(3, -2), 1905);  // committed on the way out
    EXPECT_EQ(page.Current, (TDriftCell{11, 1}));
    page.EnterGrid();
    EXPECT_EQ(page.Current, (TDriftCell{5, 3}));
    EXPECT_EQ(page.Remembered.Col, 0);
}

// Both groups fitted from the typed grid: the maximum drift by a quadratic
// regression over the five steps, the distribution through the three levels.
TEST_F(DriftFits, FitsOfBothGroups)
{
    TDriftPage page;
    typeSeries(page, kLowTemps, kLowLevels);
    page.SetGroup(+1);
    typeSeries(page, kHighTemps, kHighLevels);

    for (const char* group : {"low", "high"}) {
        page.SetGroup(std::string(group) == "low" ? -1 : +1);
        const std::string g = std::string("drift_") + group;
        expectFit(page.Fit(TDriftPage::MaxDriftLevel1), g + "_max1_");
        expectFit(page.Fit(TDriftPage::MaxDriftLevel3), g + "_max3_");
        expectFit(page.Fit(TDriftPage::DistributionLevel1), g + "_dist1_");
        expectFit(page.Fit(TDriftPage::DistributionLevel3), g + "_dist3_");
        EXPECT_NEAR(page.Fit(TDriftPage::MaxDriftLevel1).R2, expected(g + "_max1_r2"), 1e-12);
        EXPECT_EQ(page.Fit(TDriftPage::DistributionLevel1).R2, 0);  // never set by the distribution
        // The coefficient fields show the fits as coefficient texts.
        const auto fields = page.FieldTexts(TDriftPage::MaxDriftLevel3);
        EXPECT_NEAR(std::stod(fields[0]), expected(g + "_max3_1"), std::fabs(expected(g + "_max3_1")) * 1e-9);
    }

    // With three valid steps the maximum-drift fit of level 1 and its fields
    // are empty; Write then refuses and names what is missing.
    page.SetGroup(-1);
    page.SetCell(7, 2, "");
    page.CommitCell(7, 2);
    page.SetCell(9, 2, "");
    page.CommitCell(9, 2);
    EXPECT_FALSE(page.Fit(TDriftPage::MaxDriftLevel1).HasCoefficients());
    EXPECT_EQ(page.FieldTexts(TDriftPage::MaxDriftLevel1), (std::array<std::string, 3>{}));
    std::string why;
    EXPECT_TRUE(page.WriteValues(&why).empty());
    EXPECT_NE(why.find("LA, LB, LC"), std::string::npos) << why;
    // Level 3 is still complete: choosing "Low reading" writes it.
    page.HighReading = false;
    EXPECT_EQ(page.WriteValues(&why).size(), 6u);
}

// The drift file: five lines, ";"-separated, zeros as empty fields; read back
// it gives the same table; its name carries the instrument number.
TEST_F(DriftPage, FileRoundTripAndName)
{
    TDriftPage page;
    page.SetCell(1, 1, "20.01");
    page.CommitCell(1, 1);
    page.SetCell(3, 1, "15.02");
    page.CommitCell(3, 1);
    for (int i = 0; i < 3; ++i) {
        page.SetCell(1, i + 2, text(kLowLevels[i][0]));
        page.CommitCell(1, i + 2);
    }
    page.SetCell(3, 2, "1200");
    page.CommitCell(3, 2);
    page.Levels = {50, 80, 220};
    const std::string want = ";0.5;5.0;10.0;15.0;20.0;24.0;28.0;32.0;36.0\r\n"
                             ";;;;15.02;20.01;;;;\r\n"
                             "50;;;;1200;1234;;;;\r\n"
                             "80;;;;;2000;;;;\r\n"
                             "220;;;;;5400;;;;\r\n";
    EXPECT_EQ(page.FileText(), want);

    kvtest::TempDir dir;
    const std::string path = (dir.path() / TDriftPage::DefaultFileName("1234", EncodeDate(2024, 1, 31) + EncodeTime(14, 25, 0, 0)))
                                 .string();
    EXPECT_EQ(path.substr(path.size() - 34), "InstDrift_1234_20240131_142500.txt");
    EXPECT_EQ(TDriftPage::InstrumentFromFileName(path), "1234");
    EXPECT_EQ(TDriftPage::InstrumentFromFileName("/x/InstDrift_0_1.txt"), "");
    EXPECT_EQ(TDriftPage::InstrumentFromFileName("/x/InstDrift_12a_1.txt"), "");

    // Another program's temperatures and a comma decimal character are read.
    TDriftPage back;
    back.LoadText(";0,5;5;10;15;20;24;28;32;36\r\n" + want.substr(want.find("\r\n") + 2));
    EXPECT_EQ(back.FileText(), want);
    for (int row = 1; row <= 4; ++row)
        for (int k = -4; k <= 4; ++k)
            EXPECT_EQ(back.Value(row, k), page.Value(row, k)) << row << "," << k;
    EXPECT_EQ(back.Cell(2, 2), "34");
    EXPECT_EQ(back.Cell(0, 3), "80");
}

// The six coefficients of the chosen level written through the probe's
// back-up menu: Z1..Z3 then LA..LC for the Low group, read back from the
// probe; the High group writes H1..H3 and HA..HC and leaves the others.
TEST_F(DriftFits, WritesTheCoefficientsIntoTheProbe)
{
    kvsim::Simulator sim;
    sim.start("kv500_drift", kvsim::Setup{kvsim::Transport::Pty, "", {}});
    sim.mapTo(9);
    PumpClock clock;
    TQrObjComm link;
    ASSERT_TRUE(openSerial(link, 9));
    ReceiveLoop loop{link, nullptr};
    clock.pumpFn = [&](int wait) { loop.poll(wait); };
    TInstrumentDialogue dialogue{link, loop.terminal};
    TCoefficientDialogue coef{dialogue};

    TDriftPage page;
    typeSeries(page, kLowTemps, kLowLevels);
    page.SetGroup(+1);
    typeSeries(page, kHighTemps, kHighLevels);

    struct Case {
        int dir;
        bool highReading;
        std::vector<std::string> names;
        std::string dist;
        std::string max;
    };
    const Case cases[] = {
        {-1, true, {"Z1", "Z2", "Z3", "LA", "LB", "LC"}, "drift_low_dist1_", "drift_low_max1_"},
        {+1, false, {"H1", "H2", "H3", "HA", "HB", "HC"}, "drift_high_dist3_", "drift_high_max3_"},
    };
    for (const auto& c : cases) {
        page.SetGroup(c.dir);
        page.HighReading = c.highReading;
        EXPECT_EQ(page.WriteNames(), c.names);
        const TWriteOutcome o = page.Write(coef);
        EXPECT_TRUE(o.Complete()) << DescribeOutcome(o);
        EXPECT_EQ(sim.get("saved"), "yes");
        for (int i = 0; i < 6; ++i) {
            const std::string got = sim.get(c.names[static_cast<std::size_t>(i)]);
            const double want = expected((i < 3 ? c.dist : c.max) + std::to_string(i % 3 + 1));
            EXPECT_EQ(got.size(), 17u) << got;  // "+1.2345678901E-03"
            EXPECT_NEAR(std::stod(got), want, std::fabs(want) * 1e-10) << c.names[static_cast<std::size_t>(i)];
        }
    }
    // The Low coefficients stayed as the first write left them.
    EXPECT_NEAR(std::stod(sim.get("LA")), expected("drift_low_max1_1"), 1e-6);
    link.Close();
}

// A missing fit refuses the write before anything goes to the instrument.
TEST_F(DriftPage, WriteRefusesWithoutAllSixValues)
{
    kvsim::Simulator sim;
    sim.start("kv500_drift", kvsim::Setup{kvsim::Transport::Pty, "", {}});
    sim.mapTo(9);
    PumpClock clock;
    TQrObjComm link;
    ASSERT_TRUE(openSerial(link, 9));
    ReceiveLoop loop{link, nullptr};
    clock.pumpFn = [&](int wait) { loop.poll(wait); };
    TInstrumentDialogue dialogue{link, loop.terminal};
    TCoefficientDialogue coef{dialogue};

    TDriftPage page;  // an empty table: no fit at all
    const TWriteOutcome o = page.Write(coef);
    EXPECT_FALSE(o.Refused.empty());
    EXPECT_NE(o.Refused.find("Nothing was written."), std::string::npos) << o.Refused;
    EXPECT_EQ(sim.received(), "");
    EXPECT_EQ(sim.get("Z1"), "+0.0000000000E+00");
    link.Close();
}
