// Standard-depth and depth-section rows of down- and up-casts, the averaged
// passes of a yo-yo profile, the depth-weighted means, and the reference
// lists in the settings.
#include "cast_fixture.h"

#include <cmath>

#include "platform/registry_ini.h"

using namespace kvdata;

using namespace casttest;

namespace {

class StdDepthTables : public CastTest {
protected:
    // Samples at the pressures with temperature 20 - p / 2 and sound velocity 1500 - p.
    static std::vector<Sample> linear(const std::vector<double>& pressures)
    {
        std::vector<Sample> v;
        for (double p : pressures)
            v.push_back(Sample{p, 20 - p / 2, 35, 42, 1500 - p});
        return v;
    }

    static void expectDepths(const std::vector<TStdDypItem>& rows, const std::vector<double>& want,
                             const std::vector<bool>& valid)
    {
        ASSERT_EQ(rows.size(), want.size());
        for (size_t n = 0; n < rows.size(); ++n) {
            SCOPED_TRACE(n);
            EXPECT_NEAR(rows[n].RowDepth, want[n], 1e-9);
            EXPECT_NEAR(rows[n].Rec.Press, want[n], 1e-9);
            EXPECT_EQ(rows[n].Valid, valid[n]);
        }
    }

    static std::vector<double> grid(double from, double to, double step)
    {
        std::vector<double> g;
        for (int n = 0; from + n * step <= to + 1e-9; ++n)
            g.push_back(from + n * step);
        return g;
    }
};

TEST_F(StdDepthTables, DownCastFromBelowTheFirstDepthToAboveTheLast)
{
    std::vector<double> p;
    for (double d = 2.4; d < 48; d += 1)
        p.push_back(d);
    p.push_back(48);
    addSeries(linear(p));
    selectSeries(1);
    BuildStdDepthTable();
    expectDepths(StdDepthRows, {1, 2, 3, 5, 7, 10, 15, 20, 25, 30, 40},
                 {false, false, true, true, true, true, true, true, true, true, true});
    for (const TStdDypItem& r : StdDepthRows) {
        if (!r.Valid)
            continue;
        SCOPED_TRACE(r.RowDepth);
        EXPECT_NEAR(r.Rec.Temp, 20 - r.RowDepth / 2, 1e-9);
        EXPECT_NEAR(r.Rec.SoundVel, 1500 - r.RowDepth, 1e-9);
        EXPECT_NEAR(r.OxSat, 95, 1e-6);
        EXPECT_DOUBLE_EQ(r.RowGravity, SeriesGravity(r.RowDepth));
    }
    // The invalid rows above the cast do not count in the depth-weighted mean.
    EXPECT_NEAR(StdDepthRows[2].MeanSoundVel, 1497, 1e-9);
}

TEST_F(StdDepthTables, ShallowerRecordInsideADownCastIsIgnored)
{
    addSeries({{1, 1}, {4, 4}, {6, 6}, {3, 100}, {5, 100}, {8, 12}});
    selectSeries(1);
    BuildStdDepthTable();
    expectDepths(StdDepthRows, {1, 2, 3, 5, 7}, {true, true, true, true, true});
    // 7 m lies between the 6 m and the 8 m record; the 3 m and 5 m records
    // on the way back up are not used.
    EXPECT_NEAR(StdDepthRows[4].Rec.Temp, 9, 1e-9);
}

TEST_F(StdDepthTables, UpCastRunsFromTheDeepestRecordAndIsListedShallowFirst)
{
    addSeries(linear({1, 10, 22, 18, 12, 6, 2.5}));
    selectSeries(1, true);
    ASSERT_EQ(SelDeepestIndex, 2);
    BuildStdDepthTable();
    expectDepths(StdDepthRows, {1, 2, 3, 5, 7, 10, 15, 20},
                 {false, false, true, true, true, true, true, true});
    for (size_t n = 2; n < StdDepthRows.size(); ++n)
        EXPECT_NEAR(StdDepthRows[n].Rec.Temp, 20 - StdDepthRows[n].RowDepth / 2, 1e-9);

    // A cast that never rises above its deepest standard depth has no rows.
    SetUp();
    addSeries(linear({1, 3, 2.5}));
    selectSeries(1, true);
    BuildStdDepthTable();
    EXPECT_TRUE(StdDepthRows.empty());
}

TEST_F(StdDepthTables, DepthWeightedMeansFromTheSurface)
{
    std::vector<double> p;
    for (int d = 0; d <= 12; ++d)
        p.push_back(d);
    addSeries(linear(p));
    selectSeries(1);
    BuildStdDepthTable();
    ASSERT_GE(StdDepthRows.size(), 6u);
    const double sv[] = {1499, 1498.5, 1498, (1499 + 1498 + 1497 + 2 * 1495) / 5.0};
    for (int n = 0; n < 4; ++n)
        EXPECT_NEAR(StdDepthRows[n].MeanSoundVel, sv[n], 1e-9);
    const double s1 = SeriesSigma(1, 19.5, 35), s2 = SeriesSigma(2, 19, 35);
    EXPECT_NEAR(StdDepthRows[0].MeanSigma, s1, 1e-9);
    EXPECT_NEAR(StdDepthRows[1].MeanSigma, (s1 + s2) / 2, 1e-9);
}

// A value between a measured one and a missing one is missing, not a
// number made from the marker (the temperature at 3 m would read -494.500);
// the depth-weighted means run over the layers that have a value.
TEST_F(StdDepthTables, MissingValuesAreMissingInRowsAndStayOutOfMeans)
{
    std::vector<Sample> v;
    for (double p = 0.5; p < 12; p += 1)
        v.push_back(Sample{p, 10, 35, 42, 1500 - p});
    v[3].temp = v[3].sv = -999;  // 3.5 m
    addSeries(v);
    selectSeries(1);
    BuildStdDepthTable();
    ASSERT_GE(StdDepthRows.size(), 6u);
    expectDepths({StdDepthRows.begin(), StdDepthRows.begin() + 6}, {1, 2, 3, 5, 7, 10},
                 std::vector<bool>(6, true));
    const struct {
        double temp, sv, meanSv;
    } want[] = {
        {10, 1499, 1499},
        {10, 1498, 1498.5},
        {MissingValue, MissingValue, 1498.5},          // its own layer has no value
        {10, 1495, (1499 + 1498 + 2 * 1495) / 4.0},   // over the 3 m of layers that have one
    };
    for (size_t n = 0; n < std::size(want); ++n) {
        SCOPED_TRACE(n);
        EXPECT_NEAR(StdDepthRows[n].Rec.Temp, want[n].temp, 1e-9);
        EXPECT_NEAR(StdDepthRows[n].Rec.SoundVel, want[n].sv, 1e-9);
        EXPECT_NEAR(StdDepthRows[n].MeanSoundVel, want[n].meanSv, 1e-9);
    }
}

// A record without pressure has no depth: it is no neighbour of a row and
// no turning point of the cast, down or up.
TEST_F(StdDepthTables, RecordWithoutDepthIsLeftOut)
{
    for (bool upCast : {false, true}) {
        SCOPED_TRACE(upCast ? "up-cast" : "down-cast");
        SetUp();
        std::vector<Sample> v = linear({0.5, 1.5, 2.5, 3.5, 4.5, 6, 3.8, 2.2, 0.8});
        v.insert(v.begin() + (upCast ? 7 : 0), Sample{-999, 10, 35, 42, 1500});
        addSeries(v);
        selectSeries(1, upCast);
        RebuildDepthSections();
        for (const auto* rows : {&StdDepthRows, &DepthSectRows}) {
            ASSERT_FALSE(rows->empty());
            for (const TStdDypItem& r : *rows) {
                SCOPED_TRACE(r.RowDepth);
                EXPECT_GT(r.RowDepth, 0);
                if (r.Valid)
                    EXPECT_NEAR(r.Rec.Temp, 20 - r.RowDepth / 2, 1e-9);
            }
        }
    }
}

TEST_F(StdDepthTables, CorruptDepthCannotRunTheTablesOn)
{
    addSeries(linear({1, 5, 1e300}));
    selectSeries(1);
    RebuildDepthSections();
    EXPECT_EQ(StdDepthRows.size(), size_t(StdDepthCount));
    EXPECT_EQ(StdDepthRows.back().RowDepth, 500);
    EXPECT_EQ(DepthSectRows.size(), size_t(MaxSectionRows));
    SelUpCast = true;
    RebuildDepthSections();
    EXPECT_LE(DepthSectRows.size(), size_t(MaxSectionRows));
}

TEST_F(StdDepthTables, SectionGridDownward)
{
    struct Case {
        const char* name;
        double bottom;
        bool active2;
        std::vector<double> want;
    };
    std::vector<double> all = grid(0.1, 4.9, 0.1);
    for (double d : grid(5, 50, 1))
        all.push_back(d);
    all.push_back(60);
    const Case cases[] = {
        {"three sections", 62, true, all},
        {"second section off", 3.05, false, grid(0.1, 3.0, 0.1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        DepthSections[1].Active = c.active2;
        std::vector<double> p = grid(0, std::floor(c.bottom), 1);
        p.push_back(c.bottom);
        addSeries(linear(p));
        selectSeries(1);
        BuildDepthSectTable();
        expectDepths(DepthSectRows, c.want, std::vector<bool>(c.want.size(), true));
        EXPECT_TRUE(DepthSectPasses.empty());
    }
}

TEST_F(StdDepthTables, SectionGridUpward)
{
    std::vector<double> p{1, 6, 12.3};
    for (double d = 11; d > 0.5; d -= 2)
        p.push_back(d);
    p.push_back(0.45);
    addSeries(linear(p));
    selectSeries(1, true);
    BuildDepthSectTable();
    std::vector<double> want = grid(0.1, 4.9, 0.1);
    for (double d : grid(5, 12, 1))
        want.push_back(d);
    std::vector<bool> valid(want.size(), true);
    for (int n = 0; n < 4; ++n)
        valid[n] = false;  // above the shallowest record of the up-cast
    expectDepths(DepthSectRows, want, valid);
    for (const TStdDypItem& r : DepthSectRows) {
        if (r.Valid) {
            EXPECT_NEAR(r.Rec.Temp, 20 - r.RowDepth / 2, 1e-9);
        }
    }
}

// Three descents from 2 m to 20 m and back, one metre a second; the
// temperature is 10, 11 and 12 degrees in the three passes.
class MultiplePasses : public StdDepthTables {
protected:
    void SetUp() override
    {
        StdDepthTables::SetUp();
        std::vector<Sample> v;
        for (int t = 0; t <= 108; ++t) {
            const int inPass = t % 36;
            const double depth = inPass <= 18 ? 2 + inPass : 38 - inPass;
            v.push_back(Sample{depth, 10.0 + std::min(t / 36, 2)});
        }
        addSeries(v);
        DepthSections = {TDepthSection{0, 5, true}, TDepthSection{5, 5, false},
                         TDepthSection{50, 10, false}};
        ShowDypSectSnitt = true;
        selectSeries(1);
    }

    static std::vector<double> temps()
    {
        std::vector<double> t;
        for (const TStdDypItem& r : DepthSectRows)
            t.push_back(double(r.Rec.Temp));  // a packed field: copied, not bound
        return t;
    }
};

TEST_F(MultiplePasses, OneWindowAveragesAllPasses)
{
    StdDypAvgTime = 30;
    BuildDepthSectTable();
    ASSERT_EQ(DepthSectPasses.size(), 1u);
    expectDepths(DepthSectRows, {5, 10, 15}, {true, true, true});
    for (double t : temps())
        EXPECT_NEAR(t, 11, 1e-9);
    // The averaged rows carry the window's start: the first record's time.
    const TMeasRecord& r = DepthSectRows[0].Rec;
    EXPECT_EQ(std::vector<int>({r.Year, r.Month, r.Day, r.Hour, r.Min, r.Sec}),
              std::vector<int>({24, 3, 5, 13, 7, 9}));
}

TEST_F(MultiplePasses, SelectionEndingAtTheBottomDropsTheLastPass)
{
    SelLast = 90;  // the bottom of the third descent
    ComputeSelectionStats();
    BuildDepthSectTable();
    expectDepths(DepthSectRows, {5, 10, 15}, {true, true, true});
    for (double t : temps())
        EXPECT_NEAR(t, 10.5, 1e-9);
}

TEST_F(MultiplePasses, LaterWindowsAverageEveryPassSoFar)
{
    StdDypAvgTime = 1;  // the third pass starts after the first minute
    BuildDepthSectTable();
    ASSERT_EQ(DepthSectPasses.size(), 2u);
    expectDepths(DepthSectRows, {5, 5, 10, 10, 15, 15}, std::vector<bool>(6, true));
    EXPECT_EQ(temps(), (std::vector<double>{10.5, 11, 10.5, 11, 10.5, 11}));
    EXPECT_EQ(DepthSectRows[1].Rec.Min, 8);
    EXPECT_EQ(DepthSectRows[1].Rec.Sec, 9);

    StdDypAvgMax = 10;
    BuildDepthSectTable();
    expectDepths(DepthSectRows, {5, 5, 10, 10}, std::vector<bool>(4, true));
}

TEST_F(MultiplePasses, PositionsWithoutValuesKeepTheirDepth)
{
    // A grid starting at 0.5 m: the rows above the passes' 2 m tops never
    // get a value and stay invalid rows at their own depths.
    DepthSections[0].Intv = 0.5;
    BuildDepthSectTable();
    ASSERT_GE(DepthSectRows.size(), 4u);
    expectDepths({DepthSectRows.begin(), DepthSectRows.begin() + 4}, {0.5, 1, 1.5, 2},
                 {false, false, false, true});
}

TEST_F(MultiplePasses, MissingValueStaysOutOfTheAverage)
{
    // The first pass has no temperature at 10 m: the averaged 10 m row is
    // the mean of the other two passes, 11 and 12 degrees.
    MeasRec(8).Temp = -999;
    BuildDepthSectTable();
    expectDepths(DepthSectRows, {5, 10, 15}, {true, true, true});
    EXPECT_EQ(temps(), (std::vector<double>{11, 11.5, 11}));
}

class StdListSettings : public CastTest {
protected:
    static TqrRegistry key(const char* section)
    {
        TqrRegistry reg;
        EXPECT_TRUE(reg.openKey(std::string("\\Software\\QRX\\RaVezed\\") + section, true));
        return reg;
    }
    // The settings store the main window reads them through.
    static platform::RegistryIniFile store() { return platform::RegistryIniFile("Software\\QRX\\RaVezed"); }
};

TEST_F(StdListSettings, StoredListsAreReadAndRepaired)
{
    {
        TqrRegistry d = key("KV500StdDepth");
        for (int n = 1; n <= 5; ++n)
            d.writeInteger(std::to_string(n), n * 10);
        d.writeInteger("7", 5);  // after the gap: not read
        TqrRegistry t = key("KV500StdTemp");
        t.writeString("1", "5");
        t.writeString("2", "3,5");
        t.writeString("3", "-999");
        TqrRegistry s = key("KV500StdDepthSect");
        s.writeInteger("Min2", 10);
        s.writeString("Intv1", "0,5");
        s.writeString("Intv2", "0");
        s.writeString("Intv3", "x");
        s.writeInteger("Active2", 0);
        TqrRegistry w = key("Settings");
        w.writeInteger("StdDypAvgTime", 0);
        w.writeInteger("ShowDypSectSnitt", 1);
    }
    LoadStdTables(store());
    LoadStdTableSwitches(store());

    // Depths 6 .. 12 are raised above the stored 50 m until a default (60 m)
    // already lies above.
    const std::array<int32_t, 33> depths{10,  20,  30,  40,  50,  51,  52,  53,  54,  55,  56,
                                         57,  60,  70,  80,  90,  100, 125, 150, 175, 200, 225,
                                         250, 275, 300, 325, 350, 375, 400, 425, 450, 475, 500};
    EXPECT_EQ(StdDepths, depths);
    // Temperatures from entry 3 on are lowered below their predecessors.
    std::array<double, 20> temps{5, 3.5};
    for (int n = 2; n < 20; ++n)
        temps[n] = 3.5 - (n - 1);
    EXPECT_EQ(StdTemps, temps);
    EXPECT_EQ(DepthSections[0].Intv, 0.5);
    EXPECT_EQ(DepthSections[1].Min, 10);
    EXPECT_EQ(DepthSections[1].Intv, 1);  // 0 is not an increment: the default stays
    EXPECT_FALSE(DepthSections[1].Active);
    EXPECT_EQ(DepthSections[2].Min, 50);
    EXPECT_EQ(DepthSections[2].Intv, 10);
    EXPECT_TRUE(DepthSections[2].Active);
    EXPECT_EQ(StdDypAvgTime, 1);
    EXPECT_TRUE(ShowDypSectSnitt);
}

TEST_F(StdListSettings, DialogsStoreSortedAndRepairedValues)
{
    struct Cell {
        const char* text;
        double stored, want;
    };
    const Cell temps[] = {
        {"12,5", 3, 12.5}, {" 7 ", 3, 7}, {"abc", 3, 3}, {"12.5xxxxxxxx", 3, 3}, {"1,5,", 3, 3},
        {"-1.25", 3, -1.25},
    };
    for (const Cell& c : temps)
        EXPECT_EQ(StdTempCellValue(c.text, c.stored), c.want) << c.text;
    EXPECT_EQ(StdDepthCellValue("15", 3), 15);
    EXPECT_EQ(StdDepthCellValue("1.5", 3), 3);
    EXPECT_EQ(StdDepthCellValue("", 3), 3);

    std::array<double, 20> t = DefaultStdTemps();
    t[19] = StdTempCellValue("12,5", t[19]);
    SaveStdTemps(t);
    EXPECT_EQ(StdTemps[8], 12.5);
    std::array<int32_t, 33> d = DefaultStdDepths();
    d[0] = 600;
    SaveStdDepths(d);
    EXPECT_EQ(StdDepths.back(), 600);
    SaveDepthSections({TDepthSection{0, 0.3, true}, TDepthSection{10, 2, true},
                       TDepthSection{8, 5, false}});
    EXPECT_EQ(DepthSections[2].Min, 11);

    TqrRegistry reg = key("KV500StdTemp");
    EXPECT_EQ(reg.ReadStringDef("9", ""), "12.50");
    reg = key("KV500StdDepth");
    EXPECT_EQ(reg.ReadIntegerDef("33", 0), 600);
    reg = key("KV500StdDepthSect");
    EXPECT_EQ(reg.ReadIntegerDef("Min3", 0), 11);
    EXPECT_EQ(reg.ReadStringDef("Intv1", ""), "0.3");
    EXPECT_FALSE(reg.ReadBoolDef("Active3", true));

    // What was stored is what the next start reads.
    DepthSections = DefaultDepthSections();
    StdTemps = DefaultStdTemps();
    LoadStdTables(store());
    EXPECT_EQ(DepthSections[2].Min, 11);
    EXPECT_EQ(DepthSections[1].Intv, 2);
    EXPECT_EQ(StdTemps[8], 12.5);
    EXPECT_EQ(StdDepths.back(), 600);
}

} // namespace
