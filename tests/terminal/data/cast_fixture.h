#pragma once
// Casts built directly in the store for the selection, statistics and
// standard-table tests: each record is given by its pressure (the depth in
// depth mode 0 with no chart datum), temperature, salinity, conductivity,
// sound velocity and oxygen saturation; each series gets its entry in the
// series table. The program-wide state is reset around every test.
#include <gtest/gtest.h>

#include <vector>

#include "terminal/data/globals.h"
#include "terminal/data/meas_obj.h"
#include "terminal/data/meas_store.h"
#include "terminal/data/qr_registry.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/selection.h"
#include "terminal/data/sensor_mask.h"
#include "terminal/data/series_table.h"
#include "terminal/data/std_depths.h"
#include "terminal/data/std_tables.h"

namespace casttest {

struct Sample {
    double press;
    double temp = 10;
    double sal = 35;
    double cond = 42;
    double sv = 1490;
    float ox = 95;
};

// The sensors of a full probe with oxygen.
constexpr kvdata::TSensorMask FullMask = kvdata::smSal | kvdata::smCond | kvdata::smTemp | kvdata::smDepth | kvdata::smSoundVel | kvdata::smOxygen;

struct Start {
    int year = 24, month = 3, day = 5, hour = 13, min = 7, sec = 9;
};

class CastTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        using namespace kvdata;
        FreeMeasStore();
        MeasCount = 0;
        RefCount = 0;
        MeasHeader = NewMeasFileHeader();
        MeasFileBase = "/data/casts/CAST1";
        DepthMode = 0;
        DensityMode = 1;
        OxygenUnit = 0;
        UseGpsPos = false;
        CalcDensity = false;
        ManualScaling = false;
        AxisRanges = TAxisRanges{};
        SelSeries = CurSeries = 1;
        SelFirst = SelLast = SelFirstNumber = SelCount = SelRecordCount = SelDeepestIndex = 0;
        SelInterval = 1;
        SelUpCast = false;
        MinDepthSuggestion = 0.2;
        StdDepths = DefaultStdDepths();
        StdTemps = DefaultStdTemps();
        DepthSections = DefaultDepthSections();
        AvgInStdDepthSect = ShowDypSectSnitt = false;
        StdDypAvgMax = 0;
        StdDypAvgTime = 30;
        ExportDateTimeFormat = 1;
        OnSelectionAveragesChanged = nullptr;
        OnShowSeriesHeader = nullptr;
        StdTempCrossingsValid = false;
        StdTempCrossingCount = 0;
        ClearDepthTables();
        setSensors(FullMask);
        RecordsLoaded = RefTableLoaded = SetShown = SelectionValid = true;
        TqrRegistry reg;
        reg.deleteKey("\\Software\\QRX\\RaVezed");
    }
    void TearDown() override
    {
        using namespace kvdata;
        FreeMeasStore();
        MeasCount = 0;
        RefCount = 0;
        ClearDepthTables();
        RecordsLoaded = RefTableLoaded = SelectionValid = false;
    }

    // The sensors of the set, with the depth descriptor named as the view
    // refresh names it for the depth mode.
    static void setSensors(kvdata::TSensorMask mask)
    {
        using namespace kvdata;
        ParamDescriptors[piDepth].Name = ParamDescriptors[piDepth].ShortName = DepthDescriptorName();
        ParamDescriptors[piDepth].UnitText = DepthMode == 0 ? "db" : "m";
        MeasHeader.SensorMask = mask;
        UpdateSensorFlags("");
        BuildColumnTitles();
    }

    // Appends a series; its measurement numbers run on from firstNo.
    static void addSeries(const std::vector<Sample>& samples, int32_t firstNo = 1,
                          int16_t interval = 1, Start start = {})
    {
        using namespace kvdata;
        const int32_t firstRec = MeasCount + 1;
        for (size_t n = 0; n < samples.size(); ++n) {
            const Sample& s = samples[n];
            TMeasRecord r = EmptyMeasRecord();
            r.Year = uint8_t(start.year);
            r.Month = uint8_t(start.month);
            r.Day = uint8_t(start.day);
            r.Hour = uint8_t(start.hour);
            r.Min = uint8_t(start.min);
            r.Sec = uint8_t(start.sec);
            r.Interval = n == 0 ? interval : 0;
            r.MeasNo = firstNo + int32_t(n);
            r.Press = s.press;
            r.Temp = s.temp;
            r.Sal = s.sal;
            r.Cond = s.cond;
            r.SoundVel = s.sv;
            TOxRecord ox{s.ox};
            ASSERT_TRUE(AppendMeasRecord(r, &ox));
        }
        ++RefCount;
        TRefRecord& ref = RefTable[RefCount];
        ref = DefaultRefRecord();
        ref.FirstRec = firstRec;
        ref.MeasNo = firstNo;
        ref.Year = uint8_t(start.year);
        ref.Month = uint8_t(start.month);
        ref.Day = uint8_t(start.day);
        ref.Hour = uint8_t(start.hour);
        ref.Min = uint8_t(start.min);
        ref.Sec = uint8_t(start.sec);
        ref.Interval = interval;
    }

    // Samples at the given pressures, the other values at their defaults.
    static std::vector<Sample> at(const std::vector<double>& pressures)
    {
        std::vector<Sample> v;
        for (double p : pressures)
            v.push_back(Sample{p});
        return v;
    }

    // Selects series s whole (no masking), as a download does, and computes
    // what the views need.
    static void selectSeries(int32_t s, bool upCast = false)
    {
        using namespace kvdata;
        SelSeries = CurSeries = s;
        NySerie(false);
        SelInterval = RefTable[s].Interval;
        SelUpCast = upCast;
        ComputeSelectionStats();
    }

    // Depths of a row list.
    static std::vector<double> depths(const std::vector<kvdata::TStdDypItem>& rows)
    {
        std::vector<double> d;
        for (const kvdata::TStdDypItem& r : rows)
            d.push_back(r.RowDepth);
        return d;
    }
};

} // namespace casttest
