// Means, ranges and the deepest record of a selection, the sizing of the
// depth sections, and the standard-temperature crossings of a cast.
#include "cast_fixture.h"

#include <cmath>

using namespace kvdata;

using namespace casttest;

namespace {

class SelStats : public CastTest {
protected:
    // A short first series, then four records at indexes 2..5 whose
    // greatest depth (8 m) comes twice.
    void twoSeries()
    {
        addSeries(at({1, 2}));
        addSeries({
            {2, 12, 34, 40, 1495, 90},
            {8, 10, 35, 41, 1490, 100},
            {8, 9, 35.5, 42, 1488, 80},
            {4, 11, 34.5, 43, 1492, 110},
        }, 50);
    }
};

TEST_F(SelStats, MeansRangesAndDeepestOfTheSelection)
{
    twoSeries();
    int averagesShown = 0, headersShown = 0;
    OnSelectionAveragesChanged = [&] { ++averagesShown; };
    OnShowSeriesHeader = [&] { ++headersShown; };
    StdTempCrossingsValid = true;
    selectSeries(2);
    ASSERT_EQ(SelFirst, 2);
    ASSERT_EQ(SelLast, 5);

    EXPECT_EQ(SelDeepestIndex, 3);  // the first of the two deepest records
    EXPECT_DOUBLE_EQ(SelMeans[smiSal], 34.75);
    EXPECT_DOUBLE_EQ(SelMeans[smiCond], 41.5);
    EXPECT_DOUBLE_EQ(SelMeans[smiTemp], 10.5);
    EXPECT_DOUBLE_EQ(SelMeans[smiDepth], 5.5);
    EXPECT_DOUBLE_EQ(SelMeans[smiSoundVel], 1491.25);
    EXPECT_DOUBLE_EQ(SelMeans[smiOxSat], 95);
    double oxConc = 0, sigma = 0, sigmaMin = 1e9, sigmaMax = -1e9;
    for (int i = 2; i <= 5; ++i) {
        const TMeasRecord& r = MeasRec(i);
        oxConc += SeriesOxygenSolubility(r.Press, 760, r.Temp, r.Sal) * OxRec(i).OxSat / 100 / 4;
        const double s = SeriesSigma(r.Press, r.Temp, r.Sal);
        sigma += s / 4;
        sigmaMin = std::min(sigmaMin, s);
        sigmaMax = std::max(sigmaMax, s);
    }
    EXPECT_NEAR(SelMeans[smiOxConc], oxConc, 1e-9);
    EXPECT_NEAR(SelMeans[smiSigma], sigma, 1e-9);
    EXPECT_EQ(SelMeans[smiOpt1], 0);  // no optional channels in this set

    const TAxisRanges& a = AxisRanges;
    const struct {
        const char* name;
        double lo, hi, wantLo, wantHi;
    } ranges[] = {
        {"salinity", a.SalMin, a.SalMax, 34, 35.5},
        {"conductivity", a.CondMin, a.CondMax, 40, 43},
        {"temperature", a.TempMin, a.TempMax, 9, 12},
        {"depth", a.DepthMin, a.DepthMax, 2, 8},
        {"sound velocity", a.SoundVelMin, a.SoundVelMax, 1488, 1495},
        {"oxygen", a.OxSatMin, a.OxSatMax, 80, 110},
        {"sigma", a.SigmaMin, a.SigmaMax, sigmaMin, sigmaMax},
    };
    for (const auto& r : ranges) {
        SCOPED_TRACE(r.name);
        EXPECT_DOUBLE_EQ(r.lo, r.wantLo);
        EXPECT_DOUBLE_EQ(r.hi, r.wantHi);
    }
    EXPECT_EQ(averagesShown, 1);
    EXPECT_EQ(headersShown, 1);
    EXPECT_FALSE(StdTempCrossingsValid);
    EXPECT_EQ(ParamDescriptors[piConductivity].Width, 6);
}

// Missing values (-999, NaN) take no part in a mean or a range. With the
// marker counted, this cast's temperature and salinity means would read
// -136.71 and -112.46; its valid values average 7.000 and 35.300.
TEST_F(SelStats, MissingValuesStayOutOfMeansAndRanges)
{
    const double NaN = std::nan("");
    addSeries({
        {1, 7, 35.3, -999, 1480, 90},
        {2, -999, -999, -999, 1481, -999},
        {3, 7, 35.3, -999, 1482, 100},
        {4, 7, 35.3, -999, NaN, 95},
        {5, 7, 35.3, -999, 1484, 95},
        {-999, 7, 35.3, -999, 1490, 95},  // no pressure: no depth
        {7, 7, 35.3, -999, 1486, 95},
    });
    selectSeries(1);

    // Expected values: the mean of the valid values; the oxygen solubility
    // (9.628889 mg/l) and the EOS-80 sigma-t at 7 deg C and 35.3 from a
    // Python script of the formulas.
    const struct {
        const char* name;
        double mean, want;
    } means[] = {
        {"temperature", SelMeans[smiTemp], 7.0},
        {"salinity", SelMeans[smiSal], 35.3},
        {"sound velocity", SelMeans[smiSoundVel], (1480 + 1481 + 1482 + 1484 + 1490 + 1486) / 6.0},
        {"saturation", SelMeans[smiOxSat], 95.0},
        {"concentration", SelMeans[smiOxConc], 9.147445},
        {"sigma", SelMeans[smiSigma], 27.655494},
        {"depth", SelMeans[smiDepth], (1 + 2 + 3 + 4 + 5 + 7) / 6.0},
        {"conductivity, never measured", SelMeans[smiCond], MissingValue},
    };
    for (const auto& m : means)
        EXPECT_NEAR(m.mean, m.want, 1e-6) << m.name;

    const TAxisRanges& a = AxisRanges;
    const struct {
        const char* name;
        double lo, hi, wantLo, wantHi;
    } ranges[] = {
        {"temperature", a.TempMin, a.TempMax, 7, 7},
        {"salinity", a.SalMin, a.SalMax, 35.3, 35.3},
        {"sound velocity", a.SoundVelMin, a.SoundVelMax, 1480, 1490},
        {"saturation", a.OxSatMin, a.OxSatMax, 90, 100},
        {"depth", a.DepthMin, a.DepthMax, 1, 7},
        {"sigma", a.SigmaMin, a.SigmaMax, 27.655494, 27.655494},
    };
    for (const auto& r : ranges) {
        EXPECT_NEAR(r.lo, r.wantLo, 1e-6) << r.name;
        EXPECT_NEAR(r.hi, r.wantHi, 1e-6) << r.name;
    }
    EXPECT_EQ(SelDeepestIndex, 6);
}

// A crossing needs the temperatures on both sides of it: a missing one next
// to a warm record is no crossing of every colder standard temperature.
TEST_F(SelStats, MissingTemperatureCrossesNothing)
{
    addSeries({{1, 12.5}, {2, 12.4}, {3, -999}, {4, 12.3}, {5, 11.5}});
    selectSeries(1);
    FindStdTempCrossings();
    ASSERT_EQ(StdTempCrossingCount, 1);
    EXPECT_EQ(StdTempCrossings[0].TempNo, 9);  // 12 degrees, between 12.3 and 11.5
    EXPECT_EQ(StdTempCrossings[0].Index, 4);
}

TEST_F(SelStats, OneRecordSelectionAndManualScaling)
{
    twoSeries();
    SelFirst = SelLast = 4;
    ComputeSelectionStats();
    EXPECT_EQ(SelDeepestIndex, 4);
    EXPECT_DOUBLE_EQ(SelMeans[smiTemp], 9);
    EXPECT_DOUBLE_EQ(AxisRanges.TempMin, 9);
    EXPECT_DOUBLE_EQ(AxisRanges.TempMax, 9);
    EXPECT_DOUBLE_EQ(AxisRanges.DepthMin, AxisRanges.DepthMax);

    // The user's ranges stay; means and the deepest record follow the selection.
    ManualScaling = true;
    AxisRanges = TAxisRanges{};
    AxisRanges.TempMin = -2;
    AxisRanges.TempMax = 30;
    AxisRanges.SigmaMax = 28;
    SelFirst = 2;
    SelLast = 5;
    ComputeSelectionStats();
    EXPECT_EQ(SelDeepestIndex, 3);
    EXPECT_DOUBLE_EQ(SelMeans[smiTemp], 10.5);
    EXPECT_EQ(AxisRanges.TempMin, -2);
    EXPECT_EQ(AxisRanges.TempMax, 30);
    EXPECT_EQ(AxisRanges.SigmaMax, 28);
    EXPECT_EQ(AxisRanges.SalMax, 0);
}

TEST_F(SelStats, WithoutDensityTheSigmaRangeIsZeroToThirty)
{
    setSensors(smTemp | smDepth);
    ASSERT_FALSE(HasDensity);
    addSeries(at({1, 2, 3}));
    selectSeries(1);
    EXPECT_EQ(AxisRanges.SigmaMin, 0);
    EXPECT_EQ(AxisRanges.SigmaMax, 30);
    EXPECT_EQ(SelMeans[smiSigma], 0);
    EXPECT_EQ(SelMeans[smiOxSat], 0);
}

TEST_F(SelStats, WideConductivityColumnForLargeValues)
{
    addSeries({{1, 10, 35, 999}, {2, 10, 35, 1000.5}});
    selectSeries(1);
    EXPECT_EQ(ParamDescriptors[piConductivity].Width, 10);
    addSeries({{1, 10, 35, 42}});
    selectSeries(2);
    EXPECT_EQ(ParamDescriptors[piConductivity].Width, 6);
}

TEST_F(SelStats, DepthSectionRowsFollowTheDeepestDepth)
{
    struct Case {
        const char* name;
        double bottom;
        bool active2, active3;
        std::array<int32_t, 3> rows;
    };
    const Case cases[] = {
        {"all three sections", 120, true, true, {50, 45, 7}},
        {"second section off: 0.1 m to the bottom", 120, false, true, {1200, 0, 0}},
        {"third section off", 120, true, false, {50, 115, 0}},
        {"cast ends above the third section", 40, true, true, {50, 35, 0}},
        {"cast ends above the second section", 4, true, true, {40, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        DepthSections[1].Active = c.active2;
        DepthSections[2].Active = c.active3;
        std::vector<double> p;
        for (double d = 0; d < c.bottom; d += 1)
            p.push_back(d);
        p.push_back(c.bottom);
        addSeries(at(p));
        selectSeries(1);
        EXPECT_EQ(SectRows, c.rows);
    }
}

TEST_F(SelStats, StandardTemperatureCrossings)
{
    // Down to 50 m with an inversion: 10 degrees is crossed at 20 m, again at
    // 21 and 22 m (within 3 m: not kept), at 40 m (kept) and right after it
    // at 50 m (the next record: not kept). The last record comes back up.
    addSeries({
        {1, 12.5}, {10, 11.5}, {20, 9.5}, {21, 10.5}, {22, 9.8},
        {30, 9.6}, {40, 10.2}, {50, 8.5}, {5, 13.5},
    });
    selectSeries(1);
    ASSERT_EQ(SelDeepestIndex, 7);
    FindStdTempCrossings();
    ASSERT_TRUE(StdTempCrossingsValid);
    // Standard temperature j is 21 - j degrees; the uncrossed 8 .. 1 degrees
    // at the end are dropped.
    std::vector<std::pair<int, int>> got;
    for (int n = 0; n < StdTempCrossingCount; ++n)
        got.push_back({StdTempCrossings[n].TempNo, StdTempCrossings[n].Index});
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{9, 1}, {10, 2}, {11, 2}, {11, 6}, {12, 7}}));

    // The up-cast runs from the deepest record to the end.
    SelUpCast = true;
    FindStdTempCrossings();
    got.clear();
    for (int n = 0; n < StdTempCrossingCount; ++n)
        got.push_back({StdTempCrossings[n].TempNo, StdTempCrossings[n].Index});
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{8, 8}, {9, 8}, {10, 8}, {11, 8}, {12, 8}}));

    // A temperature that is not crossed after an earlier one was gets a
    // placeholder; one after the last crossing does not.
    SelUpCast = false;
    StdTemps = {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    StdTemps[10] = 30;  // out of order on purpose: never crossed
    FindStdTempCrossings();
    ASSERT_EQ(StdTempCrossingCount, 4);
    EXPECT_EQ(StdTempCrossings[2].TempNo, 11);
    EXPECT_EQ(StdTempCrossings[2].Index, -999);
    EXPECT_EQ(StdTempCrossings[3].TempNo, 12);
}

TEST_F(SelStats, CrossingsNeedLoadedRecords)
{
    addSeries({{1, 12.5}, {10, 8}});
    selectSeries(1);
    RecordsLoaded = false;
    StdTempCrossingCount = 7;
    FindStdTempCrossings();
    EXPECT_FALSE(StdTempCrossingsValid);
    EXPECT_EQ(StdTempCrossingCount, 7);
}

} // namespace
