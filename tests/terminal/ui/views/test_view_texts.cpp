// The texts and menu state of the main window's views, without widgets: the
// short instrument line and the series header for the intervals, integration
// codes, air pressure and positions a series can have; the range text; the
// descriptors by depth mode, oxygen unit and channel kind; what the menus
// offer for each kind of set.
#include <gtest/gtest.h>

#include <filesystem>

#include "terminal/data/file_set_fixture.h"
#include "terminal/data/seawater.h"
#include "terminal/data/selection.h"
#include "terminal/data/std_tables.h"
#include "terminal/ui/core/views/menu_state.h"
#include "terminal/ui/core/views/series_loaded.h"
#include "terminal/ui/core/views/view_texts.h"

using namespace kvdata;

using namespace kvui;

namespace {

class ViewTexts : public fstest::FileSetTest {
protected:
    void SetUp() override
    {
        fstest::FileSetTest::SetUp();
        make({"full", "rinko", "oddities", "plain=0x0C", "plain=0x0D", "plain=0x80C", "plain=0x04", "type5"});
        DepthMode = 0;
        OxygenUnit = 0;
    }
    void TearDown() override
    {
        SelectionValid = false;
        UseGpsPos = false;
        DepthMode = 0;
        OxygenUnit = 0;
        TurbidityUnitNTU = false;
        fstest::FileSetTest::TearDown();
    }
    void openSet(const std::string& name, int32_t series = 1)
    {
        ASSERT_TRUE(open(name));
        TakeSetSettings();
        SetViewDescriptors();
        SelSeries = CurSeries = series;
        NySerie(false);
        SelInterval = RefTable[series].Interval;
        SelectionValid = true;
        UpdateSensorFlags("");
    }
};

TEST_F(ViewTexts, IntervalsIntegrationAndAirPressureOfTheSeries)
{
    // Interval: 59 s and 60 s on both sides of the minute.
    EXPECT_EQ(ShortIntervalText(59), ", Interval: 59sec");
    EXPECT_EQ(ShortIntervalText(60), ", Interval: 1min");
    EXPECT_EQ(ShortIntervalText(150), ", Interval: 2min");
    const std::pair<int, const char*> codes[] = {
        {-2, ""}, {-1, ", Burst mode"}, {0, ", Integration: no"}, {4, ", Integration: 4"}};
    for (const auto& [code, text] : codes)
        EXPECT_EQ(IntegrationText(code), text);
    EXPECT_EQ(AirPressureText(755.5), ", AP1007.25");  // 755.5 mmHg / 0.7500616

    // FULL: a KV508 with integration and air pressure; series 1 is GMT.
    openSet("FULL", 1);
    EXPECT_EQ(ShortInstrumentLine(false), "KV508, Serial No 4711, Integration: 4, AP1007.25");
    EXPECT_EQ(ShortInstrumentLine(true), "KV508, Serial No 4711, Interval: 2sec, Integration: 4, AP1007.25");
    SeriesHeaderTexts h = SeriesHeader();
    EXPECT_EQ(h.FileName, "File name: FULL.KV5");
    EXPECT_EQ(h.RefNum, "KV508, Serial No: 4711, Integration: 4, AP1007.25");
    EXPECT_EQ(h.SerNum, "Measurement series number: 1");
    EXPECT_EQ(h.Interval, "Interval: 2 seconds    Time zone: GMT");
    EXPECT_EQ(h.FromTo, "Data displayed from: 10:00:00 - 17.May-24 (No. 101)   To: 10:00:08 - 17.May-24 (No: 105)");
    EXPECT_EQ(h.TableCast, "Down-cast selected");
    SelInterval = 60;
    EXPECT_EQ(SeriesHeader().Interval, "Interval: 1 minutes    Time zone: GMT");
    SelInterval = 0;
    EXPECT_EQ(SeriesHeader().Interval, "Interval: 0.2 seconds    Time zone: GMT");

    // A set without salinity or conductivity names the series salinity and
    // its chart datum (probe model 0: no integration shown).
    openSet("P0C", 1);
    RefTable[1].ChartDatum = 1.25;
    RefTable[1].SeriesSal = -999;
    EXPECT_EQ(ShortInstrumentLine(false), "KV504, Serial No 4711, Salinity: 35.00\xE2\x80\xB0, Chart Datum: 1.25 dbar");
}

TEST_F(ViewTexts, PositionsOfTheSeriesOnlyWithGpsPositions)
{
    openSet("FULL", 1);
    EXPECT_TRUE(SeriesHeader().StartPos.empty());
    UseGpsPos = true;
    SeriesHeaderTexts h = SeriesHeader();
    EXPECT_EQ(h.PositionRows(), 2);
    EXPECT_EQ(h.StartPos, "Start position: 59\xC2\xB0 54.0000' N  10\xC2\xB0 42.0000' E");
    EXPECT_EQ(h.EndPos, "End position: 59\xC2\xB0 54.6000' N  10\xC2\xB0 42.6000' E");
    EXPECT_EQ(h.MidPos, "Mid. position: 59\xC2\xB0 54.3000' N  10\xC2\xB0 42.3000' E");
    EXPECT_EQ(h.MidPos2, "Mid. position: 59.90500\xC2\xB0 N  10.70500\xC2\xB0 E");
    // Across the date line the middle lies near 180, not near 0.
    RefTable[1].StartLon = 179.5;
    RefTable[1].EndLon = -179.5;
    EXPECT_EQ(SeriesHeader().MidPos2, "Mid. position: 59.90500\xC2\xB0 N  180.00000\xC2\xB0 E");
    // Only a start position: one row, "Position: ".
    RefTable[1].EndLat = RefTable[1].EndLon = -999;
    UpdateSensorFlags("");
    h = SeriesHeader();
    EXPECT_EQ(h.PositionRows(), 1);
    EXPECT_EQ(h.StartPos.rfind("Position: 59", 0), 0u);
}

TEST_F(ViewTexts, RangeTextUsesEnglishMonthsAndMarksInvalidDates)
{
    TDateTime a = 0, b = 0;
    ASSERT_TRUE(TryEncodeDate(2024, 3, 5, a));
    ASSERT_TRUE(TryEncodeDate(1999, 12, 31, b));
    EXPECT_EQ(FormatRangeText(a + 0.25, b + 0.5, 1, 99999),
              "Data displayed from: 06:00:00 - 05.Mar-24 (No. 1)   To: 12:00:00 - 31.Dec-99 (No: 99999)");
    std::string date, time;
    EXPECT_FALSE(RecordDateTexts(24, 13, 5, 7, 0, 5, date, time));
    EXPECT_EQ(date + " " + time, "Invalid 00:00:00");
    EXPECT_TRUE(RecordDateTexts(24, 3, 5, 7, 0, 5, date, time));
    EXPECT_EQ(date + " " + time, "05.Mar-24 07:00:05");
}

TEST_F(ViewTexts, DescriptorsFollowDepthModeOxygenUnitAndChannelKind)
{
    openSet("RINKO", 1);
    struct Case {
        int depthMode, oxUnit;
        const char *depth, *unit, *axis, *ox, *channelOx;
    };
    for (const Case c : {Case{0, 0, "Press", "db", "Decibars", "mg/l", "OSmg/l"},
                         Case{1, 1, "Depth(u)", "m", "Meters", "ml/l", "OSml/l"},
                         Case{2, 2, "Depth(d)", "m", "Meters", "\xC2\xB5mol/kg", "OS\xC2\xB5mol/kg"},
                         Case{3, 3, "Depth(dp)", "m", "Meters", "\xC2\xB5mol/l", "OS\xC2\xB5mol/l"},
                         Case{4, 7, "Depth", "m", "Meters", "mg/l", "OSmg/l"}}) {
        SCOPED_TRACE(c.depth);
        DepthMode = static_cast<TDepthMode>(c.depthMode);
        OxygenUnit = static_cast<TOxygenUnit>(c.oxUnit);
        SetViewDescriptors();
        BuildColumnTitles();
        EXPECT_EQ(VertParam.ShortName, c.depth);
        EXPECT_EQ(VertParam.UnitText, c.unit);
        EXPECT_EQ(VertParam.Decimals, 2);  // probe model 0
        EXPECT_EQ(DepthAxisText(), c.axis);
        EXPECT_EQ(OxParam.UnitText, c.ox);
        EXPECT_EQ(Opt1OxParam.ShortName, c.channelOx);
        EXPECT_EQ(Opt1OxParam.Name, "Opt. OSOx");
        // The list's titles: channel value, its oxygen, ..., the vertical quantity.
        EXPECT_EQ(ColumnTitles[5], "OSOx %");
        EXPECT_EQ(ColumnTitles[6], c.channelOx);
        EXPECT_EQ(ColumnTitles[8], c.depth);
    }
    // A turbidity channel takes the turbidity unit; a set with air pressure
    // as vertical parameter keeps "Press" in mb whatever the depth mode.
    openSet("FULL", 1);
    TurbidityUnitNTU = true;
    SetViewDescriptors();
    EXPECT_EQ(Opt1Param.ShortName, "T (NTU)");
    EXPECT_EQ(VertParam.Decimals, 4);  // probe model 5
    openSet("P80C", 1);
    DepthMode = 1;
    SetViewDescriptors();
    EXPECT_EQ(VertParam.Name, "Pressure");
    EXPECT_EQ(VertParam.UnitText, "mb");
}

TEST_F(ViewTexts, MenusFollowTheSetsSensors)
{
    MenuState m = ComputeMenuState("MEVO Orvane", gkOxygen);
    EXPECT_FALSE(m.SetOpen);
    EXPECT_EQ(m.WindowCaption, "MEVO Orvane");

    openSet("FULL", 1);
    m = ComputeMenuState("MEVO Orvane", gkOptional2);
    EXPECT_EQ(m.WindowCaption, "MEVO Orvane - SCTDOXOTc 508 - " + base("FULL"));
    EXPECT_TRUE(m.SetCommands && m.DepthCommands && m.ComputeSoundV && m.TSVisible);
    EXPECT_EQ(m.ScalingVerticalLabel, "Depth");
    EXPECT_EQ(m.First.Caption, "&Salinity / Temperature");
    EXPECT_EQ(m.SoundVelocity.Caption, "Sound &velocity / sigma T");
    EXPECT_EQ(m.SoundVelocity.TimeHint, "Sound velocity and sigma T / time graph");
    EXPECT_TRUE(m.OxygenVisible && m.Optional1Visible && !m.Optional2Visible);
    EXPECT_EQ(m.GraphKind, gkOptional1);  // no second channel: the first

    // Air pressure as vertical parameter: no depth commands.
    openSet("P80C", 1);
    m = ComputeMenuState("T", gkSoundVelDensity);
    EXPECT_FALSE(m.DepthCommands);
    EXPECT_EQ(m.ScalingVerticalLabel, "Air pressure");
    EXPECT_EQ(m.First.Caption, "&Temperature / Air pressure");
    EXPECT_EQ(m.First.DepthHint, "Temperature and Air pressure/ depth graph");

    // Neither sound velocity nor density: those items go, and so does their graph kind.
    openSet("P04", 1);
    m = ComputeMenuState("T", gkSoundVelDensity);
    EXPECT_FALSE(m.SoundVelocity.Visible);
    EXPECT_EQ(m.GraphKind, gkSalTemp);
    EXPECT_EQ(m.First.Caption, "&Temperature");
    EXPECT_FALSE(m.TSVisible);

    // Salinity only with depth: density as sigma T alone.
    openSet("P0D", 1);
    m = ComputeMenuState("T", gkSalTemp);
    EXPECT_EQ(m.SoundVelocity.Caption, "Si&gma T");
    EXPECT_EQ(m.SoundVelocity.GraphHint, "Sigma T graph");
    SensorCaptions c = ComputeSensorCaptions();
    EXPECT_TRUE(c.ConvertEnabled);
    EXPECT_EQ(c.ConvertItem, "Conv&ert salinity to conductivity");
    EXPECT_EQ(c.AirPressureItem, "&Update barometric pressure...");
}

TEST_F(ViewTexts, OptionalChannelNamesComeFromTheSetsSettings)
{
    openSet("OLD5", 1);  // an upgraded set with a generic optional channel
    EXPECT_EQ(Opt1Param.Name, "Optional");
    EXPECT_EQ(Opt1Param.ShortName, "Opt.");
    kvtest::writeFileBytes(dir / "OLD5.INI", "[Optional]\r\nHeading=Chlorophyll a fluorescence long\r\n"
                                             "ShortHeading=\r\nUnit=ug/l\r\n");
    TakeSetSettings();
    EXPECT_EQ(Opt1Param.Name, "Chlorophyll a fluore");  // cut to 20 characters
    EXPECT_EQ(Opt1Param.ShortName, Opt1Param.Name);  // an empty short name takes the name
    EXPECT_EQ(Opt1Param.UnitText, "ug/l");
    kvtest::writeFileBytes(dir / "OLD5.INI", "[Optional]\r\nShortHeading=\r\n");
    TakeSetSettings();
    EXPECT_EQ(Opt1Param.ShortName, "Opt");  // "Optional" keeps a short name of its own

    // An OS channel that the settings call PAR is no oxygen channel, also
    // when a Windows editor saved them with a byte order mark in front.
    for (const std::string mark : {"", "\xEF\xBB\xBF"}) {
        SCOPED_TRACE(mark.empty() ? "without a byte order mark" : "with a byte order mark");
        std::filesystem::remove(dir / "RINKO.INI");
        openSet("RINKO", 1);
        EXPECT_TRUE(Opt1IsRinko);
        kvtest::writeFileBytes(dir / "RINKO.INI", mark + "[Optional]\r\nIsOx=0\r\n");
        TakeSetSettings();
        EXPECT_FALSE(Opt1IsRinko);
        EXPECT_EQ(Opt1Param.ShortName, "PAR");
    }
}

} // namespace
