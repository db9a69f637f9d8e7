// The seawater equations against their published check values, the fallbacks
// that replace arithmetic errors, a cross-check of the salinity against the
// TEOS-10 reference implementation, and depth by every depth mode on a store
// holding real casts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "platform/prompt.h"
#include "support/temp_dir.h"
#include "terminal/data/globals.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"

using namespace kvdata;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Computation modes and the open set are program-wide: every test starts
// from a clean state and leaves one.
class Seawater : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousPrompt_ = &platform::prompt();
        reset();
    }
    void TearDown() override
    {
        reset();
        platform::setPrompt(previousPrompt_);
    }
    static void reset()
    {
        DepthMode = 0;
        DensityMode = 0;
        OxygenUnit = 0;
        FreeMeasStore();
        MeasCount = 0;
        RefCount = 0;
        RefTableLoaded = false;
        CurSeries = SelSeries = 0;
        SelUpCast = false;
        HasSalOrCond = true;
        DepthTable.clear();
        DepthTablesValid = false;
    }
    platform::Prompt* previousPrompt_ = nullptr;
};

TEST_F(Seawater, PublishedCheckValues)
{
    struct Case {
        const char* what;
        double value, expected, tolerance;
    } cases[] = {
        {"salinity R=1.888091 T=40 p=10000", Salinity(10000, 1.888091 * 42.914, 40), 40.0000, 5e-5},
        {"salinity of standard seawater", Salinity(0, 42.914, 15), 35.0, 1e-6},
        {"conductivity of standard seawater", Conductivity(0, 35, 15), 42.914, 1e-6},
        {"sound velocity S40 T40 p10000", SoundVelocity(10000, 40, 40), 1731.995, 5e-4},
        {"sound velocity S35 T0 p0", SoundVelocity(0, 0, 35), 1449.14, 5e-3},
        {"EOS-80 density S35 T5 p0", Sigma80(0, 5, 35) + 1000, 1027.67547, 5e-6},
        {"EOS-80 one-atmosphere S35 T5", SigmaT80(5, 35) + 1000, 1027.67547, 5e-6},
        {"EOS-80 density S35 T25 p10000", Sigma80(10000, 25, 35) + 1000, 1062.53817, 5e-6},
        {"depth at 30 deg, 10000 dbar", UnescoDepth(30, 10000), 9712.653, 5e-4},
        {"gravity at the equator", Gravity(0, 0), 9.780318, 1e-12},
        {"gravity at the default latitude", Gravity(DefaultLatitude, 0), 9.80665, 5e-7},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.value, c.expected, c.tolerance) << c.what;
}

TEST_F(Seawater, ArithmeticErrorsGiveTheirFallbacks)
{
    struct Case {
        const char* what;
        double value, expected;
    } cases[] = {
        {"salinity below 0.01 mS/cm", Salinity(0, 0.005, 15), 0.0},
        {"conductivity of salinity 0", Conductivity(0, 0, 15), 0.0},
        {"salinity at a non-finite temperature", Salinity(0, 30, NaN), 99.0},
        {"salinity of an infinite conductivity", Salinity(0, Inf, 15), 99.0},
        {"conductivity at a non-finite temperature", Conductivity(0, 35, NaN), 99.0},
        {"conductivity of an infinite salinity", Conductivity(0, Inf, 15), 99.0},
        {"oxygen at a temperature of -273.15", OxygenSolubility(0, 760, -273.15, 35), 10.0},
        {"depth at an infinite latitude", UnescoDepth(Inf, 100), 100.0},
        {"depth that overflows", UnescoDepth(30, 1e300), 1e300},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value, c.expected) << c.what;

    // Sound velocity has no fallback of its own: a negative salinity is not
    // a number, which its callers test for. The one-atmosphere density of a
    // negative salinity is missing.
    EXPECT_TRUE(std::isnan(SoundVelocity(0, 10, -1)));
    EXPECT_EQ(SigmaT80(10, -1), MissingValue);
    EXPECT_TRUE(std::isfinite(Sigma80(0, 10, -1)));  // takes |S^3|
}

// Salinity(Conductivity(S)) gives S back wherever some conductivity has
// salinity S: the Newton iteration on the salinity polynomial did not always
// converge in fresh water. Below the salinity of 0.01 mS/cm (Salinity reads
// less as 0) the result is 0.01, the nearest conductivity.
TEST_F(Seawater, ConductivityInvertsSalinity)
{
    for (double T : {-2.5, 0.0, 5.0, 10.0, 15.0, 20.0, 25.0, 30.0, 35.0, 40.0})
        for (double p : {0.0, 1000.0, 6000.0, 11000.0}) {
            const double lowest = Salinity(p, 0.01, T);
            for (double S : {0.01, 0.0105, 0.011, 0.0125, 0.015, 0.02, 0.03, 0.05, 0.1, 0.3, 0.5, 1.0, 2.0, 5.0,
                             10.0, 20.0, 25.0, 30.0, 35.0, 38.0, 42.0}) {
                const double C = Conductivity(p, S, T);
                if (S >= lowest)
                    EXPECT_NEAR(Salinity(p, C, T), S, 1e-9) << "S " << S << " T " << T << " p " << p;
                else
                    EXPECT_EQ(C, 0.01) << "S " << S << " T " << T << " p " << p;
            }
        }
}

// Conductivity against values computed apart from the program: python3-gsw's
// C_from_SP(S, T / 1.00024, p) (it takes ITS-90 temperatures) from salinity 2
// up, and below 2, where gsw adds a low-salinity correction, the bisection of
// fixtures/seawater_ref.py. The fresh water that gave 69.11, 1.7e6 and 61.42
// mS/cm has no conductivity of its own: the lowest one Salinity reads.
TEST_F(Seawater, ConductivityMatchesReferenceValues)
{
    const struct {
        double S, T, p, C;
    } cases[] = {
        {35, 15, 0, 42.914000083145865},   {2, 0, 0, 2.025939455269811},
        {10, 25, 500, 17.09855194024724},  {20, -2.5, 0, 16.119563264315598},
        {34.5, 2, 4000, 31.982720667743845}, {35, 30, 11000, 61.48676931797487},
        {42, 40, 0, 81.27872239419766},    {42, -2.5, 11000, 35.62686002885349},
        {38, 10, 6000, 43.347416379437185},
        {0.011, 0, 0, 0.016029143408332888}, {0.02, 30, 0, 0.02472337774140788},
        {0.05, 40, 0, 0.11864744964398023},  {0.015, 25, 0, 0.012550934241342434},
        {0.012, 15, 11000, 0.012394956512812546}, {0.5, 40, 11000, 1.4006170219766343},
        {1.0, -2.5, 0, 0.967567799864287},
        {0.010, 30, 0, 0.01},  {0.010, 40, 0, 0.01},  {0.011, 25, 0, 0.01},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Conductivity(c.p, c.S, c.T), c.C, 1e-9) << "S " << c.S << " T " << c.T << " p " << c.p;
}

// Salinity against the reference implementation, run with the system's own
// interpreter: gsw takes ITS-90 temperatures, this program IPTS-68 ones.
TEST_F(Seawater, SalinityMatchesTeos10Reference)
{
    const char* python = "/usr/bin/python3";
    if (std::system((std::string(python) + " -c 'import gsw' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "python3-gsw is not installed";

    struct Point {
        double C, T, p;
    };
    std::vector<Point> grid;
    for (double T : {-1.5, 0.0, 4.0, 12.0, 20.0, 28.0, 35.0})
        for (double p : {0.0, 250.0, 2000.0, 7500.0})
            for (double C : {4.0, 12.0, 25.0, 38.0, 50.0, 64.0})
                grid.push_back({C, T, p});

    kvtest::TempDir dir("kv-gsw");
    {
        std::ofstream in(dir / "grid.txt");
        in.precision(17);
        for (const auto& g : grid)
            in << g.C << ' ' << g.T << ' ' << g.p << '\n';
    }
    const std::string script =
        "import gsw,sys\n"
        "for line in open(sys.argv[1]):\n"
        "    C,T,p=map(float,line.split())\n"
        "    print(repr(float(gsw.SP_from_C(C,T/1.00024,p))))\n";
    {
        std::ofstream(dir / "ref.py") << script;
    }
    const std::string cmd = std::string(python) + " " + (dir / "ref.py").string() + " " +
                            (dir / "grid.txt").string() + " > " + (dir / "out.txt").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream out(dir / "out.txt");
    int compared = 0;
    for (const auto& g : grid) {
        double reference = 0;
        ASSERT_TRUE(out >> reference);
        if (reference < 2.0)
            continue;  // below 2 the reference adds a low-salinity correction
        EXPECT_NEAR(Salinity(g.p, g.C, g.T), reference, 1e-8)
            << "C " << g.C << " T " << g.T << " p " << g.p;
        ++compared;
    }
    EXPECT_GT(compared, static_cast<int>(grid.size()) / 2);
}

TEST_F(Seawater, DensityFollowsTheDensityMode)
{
    const double p = 500, T = 8, S = 34.5;
    DensityMode = 1;
    EXPECT_DOUBLE_EQ(SigmaByMode(p, T, S), SigmaT80(T, S));
    DensityMode = 2;
    EXPECT_DOUBLE_EQ(SigmaByMode(p, T, S), Sigma80(p, T, S));
    // A missing salinity counts as 35.
    EXPECT_DOUBLE_EQ(SigmaByMode(p, T, -999), Sigma80(p, T, 35));
    // Knudsen-Ekman sigma-t agrees with the EOS-80 one to a few hundredths.
    DensityMode = 0;
    EXPECT_NEAR(SigmaByMode(p, T, S), SigmaT80(T, S), 0.03);
    EXPECT_NEAR(SigmaByMode(0, 0, 35), 28.13, 0.01);

    // Without a salinity or conductivity sensor the series salinity applies.
    DensityMode = 2;
    RefCount = 1;
    RefTable[1] = DefaultRefRecord();
    RefTable[1].SeriesSal = 20;
    RefTableLoaded = true;
    CurSeries = 1;
    HasSalOrCond = false;
    EXPECT_DOUBLE_EQ(SeriesSigma(p, T, 35), Sigma80(p, T, 20));
    CurSeries = 2;  // outside the table: 35
    EXPECT_DOUBLE_EQ(SeriesSigma(p, T, 0), Sigma80(p, T, 35));
    HasSalOrCond = true;
    EXPECT_DOUBLE_EQ(SeriesSigma(p, T, 30), Sigma80(p, T, 30));
}

TEST_F(Seawater, OxygenSolubilityInEachUnit)
{
    // Air-saturated fresh water at 20 deg C and one atmosphere: 9.09 mg/l.
    OxygenUnit = 0;
    const double mgl = OxygenSolubility(0, 760, 20, 0);
    EXPECT_NEAR(mgl, 9.09, 0.01);
    EXPECT_NEAR(OxygenSolubility(0, 760, 10, 0), 11.288, 0.005);
    // Salt lowers it.
    EXPECT_LT(OxygenSolubility(0, 760, 10, 35), OxygenSolubility(0, 760, 10, 0) * 0.85);
    // Lower air pressure, less oxygen.
    EXPECT_LT(OxygenSolubility(0, 700, 20, 0), mgl);

    struct Case {
        TOxygenUnit unit;
        double factor;
    } cases[] = {
        {1, 22.391 / 31.998},
        {3, 1000 / 31.998},
        {7, 1.0},  // an unknown unit gives mg/l
    };
    for (const auto& c : cases) {
        OxygenUnit = c.unit;
        EXPECT_NEAR(OxygenSolubility(0, 760, 20, 0), mgl * c.factor, 1e-9) << int(c.unit);
    }
    // umol/kg always uses the in-situ EOS-80 density, whatever the density mode.
    OxygenUnit = 0;
    const double c35 = OxygenSolubility(1000, 760, 5, 35);
    OxygenUnit = 2;
    DensityMode = 1;
    EXPECT_NEAR(OxygenSolubility(1000, 760, 5, 35),
                c35 * 22.391 * 1000 / ((1 + Sigma80(1000, 5, 35) / 1000) * 716.467218), 1e-9);

    // Without a salinity or conductivity sensor 34.5 is used.
    OxygenUnit = 0;
    HasSalOrCond = false;
    EXPECT_DOUBLE_EQ(SeriesOxygenSolubility(0, 760, 10, 0), OxygenSolubility(0, 760, 10, 34.5));
}

// ---- depth ---------------------------------------------------------------

TMeasRecord rec(double p, double T = 10, double S = 35, int16_t interval = 0)
{
    TMeasRecord r = EmptyMeasRecord();
    r.Press = p;
    r.Temp = T;
    r.Sal = S;
    r.Interval = interval;
    return r;
}

void addSeries(const std::vector<double>& pressures, double lat, double datum = 0)
{
    ++RefCount;
    TRefRecord& r = RefTable[RefCount];
    r = DefaultRefRecord();
    r.FirstRec = MeasCount + 1;
    r.Interval = 1;
    r.StartLat = lat;
    r.ChartDatum = datum;
    for (size_t i = 0; i < pressures.size(); ++i)
        ASSERT_TRUE(AppendMeasRecord(rec(pressures[i], 10, 35, i == 0 ? 1 : 0)));
    RefTableLoaded = true;
}

// The integration step factor of a record: 10 / (rho g) with the density and
// gravity of that record at the series latitude.
double factor(double p, double lat)
{
    return 10.0 / ((1 + SigmaByMode(p, 10, 35) / 1000) * Gravity(lat, p));
}

TEST_F(Seawater, DepthModesOnePointEach)
{
    addSeries({10, 10000}, 30, 2.5);
    CurSeries = SelSeries = 1;

    DepthMode = 0;
    EXPECT_DOUBLE_EQ(SeriesDepth(10, 10, 35), 12.5);  // pressure plus chart datum
    EXPECT_DOUBLE_EQ(Depth(10, 10, 35), 12.5);

    DepthMode = 1;
    RefTable[1].ChartDatum = 0;
    EXPECT_NEAR(RecordDepth(1), 9712.653, 5e-4);  // the series latitude, 30 deg
    RefTable[1].StartLat = -999;
    RefTable[1].EndLat = 60;  // depth mode 1 does not read the end position
    EXPECT_DOUBLE_EQ(RecordDepth(1), UnescoDepth(DefaultLatitude, 10000));
    RefTableLoaded = false;
    EXPECT_DOUBLE_EQ(RecordDepth(1), UnescoDepth(DefaultLatitude, 10000));
    RefTableLoaded = true;

    DepthMode = 2;
    DensityMode = 2;
    // Gravity falls back to the end position when there is no start position.
    EXPECT_NEAR(SeriesDepth(1000, 10, 35),
                10.0 * 1000 / ((1 + Sigma80(1000, 10, 35) / 1000) * Gravity(60, 1000)), 1e-9);
    EXPECT_EQ(DensityMode, 2);
    // An unusable density gives the pressure.
    EXPECT_DOUBLE_EQ(SeriesDepth(1000, NaN, 35), 1000.0);

    DepthMode = 9;
    EXPECT_DOUBLE_EQ(SeriesDepth(77, 10, 35), 77.0);
}

TEST_F(Seawater, DepthTablesIntegrateEachCast)
{
    // Series 1: from the surface down, back up a little, deeper again, and
    // nearly up. Series 2 at another latitude, recorded from the bottom up.
    addSeries({0, 10, 20, 15, 25, 5}, 10);
    addSeries({30, 20, 10, 0}, 70);
    DensityMode = 2;
    DepthMode = 3;
    SelSeries = 2;
    UpdateDepthTables();

    ASSERT_TRUE(DepthTablesValid);
    ASSERT_EQ(DepthTable.size(), 10u);
    EXPECT_EQ(CurSeries, 2);
    EXPECT_TRUE(CastTable.empty());
    EXPECT_EQ(DensityMode, 2);

    const double d0 = 10 * factor(10, 10);
    const double d1 = d0 + 10 * factor(20, 10);
    const double d2 = d1 + 5 * factor(25, 10);
    const double expected1[] = {0, d0, d1, d0 + (d1 - d0) * 0.5, d2, 5 * d0 / 10};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(RecordDepth(i), expected1[i], 1e-9) << "record " << i;

    // Down-cast walk of series 2: its first record is the deepest point, the
    // others are interpolated towards the surface.
    const double top = 30 * factor(30, 70);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(RecordDepth(6 + i), (30 - 10 * i) * top / 30, 1e-9) << "record " << 6 + i;

    // With the up-cast selected the integration starts at each series' end.
    SelUpCast = true;
    UpdateDepthTables();
    const double u0 = 10 * factor(10, 70);
    const double u1 = u0 + 10 * factor(20, 70);
    const double u2 = u1 + 10 * factor(30, 70);
    const double expected2[] = {u2, u1, u0, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(RecordDepth(6 + i), expected2[i], 1e-9) << "up-cast record " << 6 + i;
    // Series 1 walked backwards: 5 first, then 25 is deeper, the rest interpolated.
    const double b0 = 5 * factor(5, 10);
    const double b1 = b0 + 20 * factor(25, 10);
    EXPECT_NEAR(RecordDepth(5), b0, 1e-9);
    EXPECT_NEAR(RecordDepth(4), b1, 1e-9);
    EXPECT_NEAR(RecordDepth(3), b0 + (b1 - b0) * 10 / 20, 1e-9);

    // Outside depth mode 3 the tables are not used; beyond them the record
    // is computed on its own.
    DepthMode = 0;
    UpdateDepthTables();
    EXPECT_FALSE(DepthTablesValid);
    CurSeries = 1;
    EXPECT_DOUBLE_EQ(RecordDepth(4), 25.0);
    DepthMode = 3;
    UpdateDepthTables();
    ASSERT_TRUE(AppendMeasRecord(rec(40)));
    CurSeries = 2;
    EXPECT_DOUBLE_EQ(RecordDepth(10), SeriesDepth(40, 10, 35));
    EXPECT_EQ(RecordDepth(11), MissingValue);  // not in the store
}

// A derived value of a missing input, or one the formula has no value for
// (the one-atmosphere density of a negative salinity), is missing: never a
// number made from the marker, never NaN.
TEST_F(Seawater, ValuesThatCannotBeComputedAreMissing)
{
    struct Case {
        const char* what;
        double value;
    };
    const auto sigma = [](TDensityMode m, double p, double T, double S) {
        DensityMode = m;
        return SigmaByMode(p, T, S);
    };
    const auto solubility = [](TOxygenUnit u, double p, double Pair, double T, double S) {
        OxygenUnit = u;
        return OxygenSolubility(p, Pair, T, S);
    };
    const Case cases[] = {
        {"sigma-t of salinity -0.3", sigma(1, 0, 10, -0.3)},
        {"sigma-t of salinity -0.5", sigma(1, 0, 10, -0.5)},
        {"Knudsen sigma-t without temperature", sigma(0, 0, -999, 35)},
        {"sigma-t without temperature", sigma(1, 0, -999, 35)},
        {"in-situ density without temperature", sigma(2, 10, NaN, 35)},
        {"in-situ density without pressure", sigma(2, -999, 10, 35)},
        {"solubility without temperature", solubility(0, 0, 760, -999, 35)},
        {"solubility without salinity", solubility(0, 0, 760, 10, -999)},
        {"solubility without air pressure", solubility(1, 0, -999, 10, 35)},
        {"solubility per kg without pressure", solubility(2, -999, 760, 10, 35)},
        {"concentration of a missing saturation", OxygenConcentration(8.0, -999)},
        {"concentration of a NaN channel", OxygenConcentration(8.0, NaN)},
        {"concentration without solubility", OxygenConcentration(-999, 95)},
        {"concentration below the marker's limit (450 umol/kg x -899 %)", OxygenConcentration(450, -899)},
        {"depth of a missing pressure", DepthFromPressure(0, -999, 10, 35)},
        {"depth of a missing pressure under a chart datum of 200", DepthFromPressure(200, -999, 10, 35)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, MissingValue) << c.what;

    // Computable edges keep their values: fresh water's sigma-t at 10 deg C
    // (EOS-80 pure-water polynomial), a concentration from its parts.
    EXPECT_NEAR(sigma(1, 0, 10, 0), -0.2979185, 1e-6);
    EXPECT_DOUBLE_EQ(OxygenConcentration(8.0, 50), 4.0);

    // In the hydrostatic depth modes a density that cannot be computed
    // counts as an arithmetic error: the depth is the pressure.
    DepthMode = 2;
    EXPECT_DOUBLE_EQ(DepthFromPressure(0, 100, -999, 35), 100.0);
    DensityMode = 1;
    EXPECT_DOUBLE_EQ(DepthFromPressure(0, 100, 10, -0.3), 100.0);

    // A record without pressure has no depth in the integrated tables either,
    // and the cast's integration goes on past it.
    DensityMode = 2;
    DepthMode = 3;
    addSeries({10, -999, 20}, 30);
    SelSeries = 1;
    UpdateDepthTables();
    EXPECT_EQ(RecordDepth(1), MissingValue);
    const double d0 = 10 * 10.0 / ((1 + Sigma80(10, 10, 35) / 1000) * Gravity(30, 10));
    EXPECT_NEAR(RecordDepth(2), d0 + 10 * 10.0 / ((1 + Sigma80(20, 10, 35) / 1000) * Gravity(30, 20)), 1e-9);
}

TEST_F(Seawater, DepthErrorsShowOncePerOperation)
{
    platform::ScriptedPrompt prompt({"ok", "ok", "ok"});
    platform::setPrompt(&prompt);
    addSeries({10, NaN, NaN, NaN}, 30);
    CurSeries = SelSeries = 1;

    {
        DepthErrorScope scope;
        for (int i = 0; i < MeasCount; ++i)
            RecordDepth(i);
        EXPECT_TRUE(prompt.asked.empty());  // nothing until the operation ends
    }
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0], "Error in Depth(s,c,t,p)");
    EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Error);

    // Without a scope the error shows at once.
    prompt.clear();
    prompt.push("ok");
    EXPECT_EQ(DepthFromPressure(0, NaN, 10, 35), MissingValue);
    EXPECT_EQ(prompt.asked.size(), 1u);

    // A table entry that is not a number.
    prompt.clear();
    prompt.push("ok");
    DepthMode = 3;
    UpdateDepthTables();
    DepthTable[2] = NaN;
    {
        DepthErrorScope outer;
        DepthErrorScope inner;
        EXPECT_EQ(RecordDepth(2), 0.0);
        EXPECT_EQ(RecordDepth(2), 0.0);
    }
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0], "Error in Depth(Array[2])");
}

} // namespace
