// Repairs at the end of a download: gap filling, value recovery and the
// names of the optional channels in the set's .INI file.
#include <cmath>

#include "platform/inifile.h"
#include "terminal/comm/download_harness.h"
#include "terminal/data/meas_file.h"

using namespace kvdata;
using namespace kvcomm;

using namespace dltest;

namespace {

// A store of records with these numbers, intervals and temperatures
// (nan: missing), salinity 35 and pressure 10 + index.
void makeStore(const std::vector<int32_t>& numbers, const std::vector<double>& temps,
               const std::vector<int16_t>& intervals = {})
{
    FreeMeasStore();
    MeasCount = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        TMeasRecord r = EmptyMeasRecord();
        r.Year = 24;
        r.Month = 3;
        r.Day = 5;
        r.Hour = 12;
        r.Sec = uint8_t(i);
        r.MeasNo = numbers[i];
        r.Interval = i < intervals.size() ? intervals[i] : 0;
        r.Sal = 35.0;
        r.Temp = i < temps.size() && !std::isnan(temps[i]) ? temps[i] : MissingValue;
        r.Press = 10.0 + double(i);
        TOxRecord ox{float(50 + i)};
        ASSERT_TRUE(AppendMeasRecord(r, HasOxygen ? &ox : nullptr));
        if (HasOptional)
            OptStore().SetRawPair(int32_t(i), {float(i), float(100 + i)});
    }
}

void setMask(TSensorMask m)
{
    MeasHeader.SensorMask = m;
    UpdateSensorFlags("");
}

const double NaN = std::nan("");

} // namespace

class DownloadRepair : public DownloadTest {};

TEST_F(DownloadRepair, FillGapsRenumbersAndFillsMissingNumbers)
{
    setMask(smSal | smTemp | smDepth | smOxygen | smOP);
    makeStore({7, 8, 10, 10, 9}, {1, 2, 3, 4, 5});
    FillGaps();
    ASSERT_EQ(MeasCount, 6);
    std::vector<int32_t> numbers;
    for (int i = 0; i < MeasCount; ++i)
        numbers.push_back(+MeasRec(i).MeasNo);
    EXPECT_EQ(numbers, (std::vector<int32_t>{7, 8, 9, 10, 11, 12}));
    // The filler for 9: the time of record 8, no values, its companions repeated.
    const TMeasRecord& f = MeasRec(2);
    EXPECT_EQ(+f.Sec, 1);
    EXPECT_EQ(+f.Interval, 0);
    EXPECT_DOUBLE_EQ(+f.Temp, MissingValue);
    EXPECT_DOUBLE_EQ(+f.Sal, MissingValue);
    EXPECT_FLOAT_EQ(+OxRec(2).OxSat, 51.0f);
    EXPECT_FLOAT_EQ(+OptStore().GetRawPair(2).Opt2, 101.0f);
    // The second 10 became 11, the 9 became 12, each with its own values.
    EXPECT_DOUBLE_EQ(+MeasRec(4).Temp, 4.0);
    EXPECT_DOUBLE_EQ(+MeasRec(5).Temp, 5.0);
    EXPECT_FLOAT_EQ(+OxRec(5).OxSat, 54.0f);
    EXPECT_FLOAT_EQ(+OptStore().GetRawPair(5).Opt1, 4.0f);

    // Consecutive numbers come back unchanged, byte for byte.
    makeStore({3, 4, 5, 6}, {1, NaN, 3, 4}, {2, 0, 0, 0});
    std::string before(reinterpret_cast<const char*>(RecBlocks[0]), 4 * sizeof(TMeasRecord));
    FillGaps();
    EXPECT_EQ(MeasCount, 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(RecBlocks[0]), 4 * sizeof(TMeasRecord)), before);
}

TEST_F(DownloadRepair, RecoveredValuesAndTheirLines)
{
    struct Case {
        std::vector<int32_t> numbers;
        std::vector<double> temps;
        std::vector<int16_t> intervals;
        std::vector<double> repaired;
        std::vector<std::string> lines;
    };
    const std::string t = "Recovering temperature in measurement nr. ";
    const std::vector<Case> cases = {
        {{1, 2, 3}, {10, NaN, 12}, {}, {10, 11, 12}, {t + "2"}},
        {{1, 2, 3, 4}, {10, NaN, NaN, 13}, {}, {10, 10, 11.5, 13}, {t + "2", t + "3"}},
        {{1, 2, 3}, {10, NaN, 12}, {5, 0, 5}, {10, 10, 12}, {t + "2"}},  // the next record starts a series
        {{1, 2, 3}, {10, 11, NaN}, {}, {10, 11, 11}, {t + "3"}},          // at the end: the value before
        {{1, 3, 4}, {10, NaN, 16}, {}, {10, 12, 16}, {t + "3"}},          // one step of the slope
        // A leading gap takes the next good value; nothing is made from zeros.
        {{1, 2, 3}, {NaN, NaN, 10}, {}, {10, 10, 10}, {t + "1", t + "2"}},
        // No good value at all: the column stays missing.
        {{1, 2, 3}, {NaN, NaN, NaN}, {}, {MissingValue, MissingValue, MissingValue}, {}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const auto& c = cases[k];
        SCOPED_TRACE(k);
        ErrList.Clear();
        setMask(smSal | smTemp | smDepth);
        makeStore(c.numbers, c.temps, c.intervals);
        RepairRecords();
        std::vector<double> temps;
        for (int i = 0; i < MeasCount; ++i)
            temps.push_back(+MeasRec(i).Temp);
        EXPECT_EQ(temps, c.repaired);
        EXPECT_EQ(ErrList.Lines, c.lines);
    }
}

TEST_F(DownloadRepair, QuantitiesWithoutSensorsStayMissingAndSoundVelocityIsComputed)
{
    // Conductivity only: salinity is not listed when it is recovered.
    setMask(smCond | smTemp | smDepth | smSoundVel);
    makeStore({1, 2, 3}, {10, 11, 12});
    for (int i = 0; i < 3; ++i) {
        MeasRec(i).Sal = MissingValue;
        MeasRec(i).Cond = 40.0 + i;
        MeasRec(i).SoundVel = 1490.0;
    }
    MeasRec(1).Cond = MissingValue;
    MeasRec(1).SoundVel = MissingValue;
    MeasRec(2).Sal = 35.0;  // salinity known from record 2 on
    RepairRecords();
    EXPECT_DOUBLE_EQ(+MeasRec(1).Cond, 41.0);
    // Salinity: a leading gap takes the first good value.
    EXPECT_DOUBLE_EQ(+MeasRec(0).Sal, 35.0);
    EXPECT_DOUBLE_EQ(+MeasRec(1).Sal, 35.0);
    EXPECT_DOUBLE_EQ(+MeasRec(1).SoundVel, DerivedSoundVelocity(+MeasRec(1).Press, 11.0, 35.0));
    EXPECT_EQ(ErrList.Lines, (std::vector<std::string>{"Recovering conductivity in measurement nr. 2",
                                                       "Recovering sound velocity in measurement nr. 2"}));

    // Oxygen and the optional channels are repaired only where the set has them.
    ErrList.Clear();
    setMask(smSal | smTemp | smDepth | smOxygen | smOP);
    makeStore({1, 2, 3}, {10, 11, 12});
    OxRec(1).OxSat = float(MissingValue);
    OptStore().SetRawPair(1, {OptEmpty, OptEmpty});
    RepairRecords();
    EXPECT_FLOAT_EQ(+OxRec(1).OxSat, 51.0f);
    EXPECT_FLOAT_EQ(+OptStore().GetRawPair(1).Opt1, 1.0f);
    EXPECT_FLOAT_EQ(+OptStore().GetRawPair(1).Opt2, OptEmpty);  // no second channel
    EXPECT_EQ(ErrList.Lines, (std::vector<std::string>{"Recovering oxygen in measurement nr. 2",
                                                       "Recovering optional1 in measurement nr. 2"}));
}

TEST_F(DownloadRepair, OptionalChannelNamesGoToTheSetsIniFile)
{
    kvtest::TempDir dir("dl-ini");
    MeasFileBase = (dir / "CAST").string();
    kvtest::writeFileBytes(dir / "CAST.INI", "; kept\r\n[Other]\r\nKey=1\r\n");
    setMask(smSal | smTemp | smDepth | smOP);

    TOptChannelNames ch1{"Fluorescense of the deep layer", "F (\xC2\xB5g/l) deep water layer", "\xC2\xB5g/l per cubic m",
                         false};
    TOptChannelNames ch2{"Turbidity", "T (FTU)", "FTU", true};
    ASSERT_TRUE(WriteOptionalChannelNames(ch1, ch2));
    EXPECT_EQ(Opt1Custom.Name, "Fluorescense of the ");
    EXPECT_EQ(Opt1Custom.ShortName, "F (\xC2\xB5g/l) deep water ");  // characters, not bytes
    EXPECT_EQ(Opt1Custom.UnitText, "\xC2\xB5g/l per cub");
    EXPECT_EQ(Opt2Custom.Name, "Turbidity");

    platform::IniFile ini((dir / "CAST.INI").string());
    EXPECT_EQ(ini.ReadString("Optional", "Heading", ""), "Fluorescense of the");  // trimmed on reading
    EXPECT_EQ(ini.ReadString("Optional", "Unit", ""), "\xC2\xB5g/l per cub");
    EXPECT_FALSE(ini.ReadBool("Optional", "IsOx", true));
    EXPECT_EQ(ini.ReadString("Optional2", "ShortHeading", ""), "T (FTU)");
    EXPECT_TRUE(ini.ReadBool("Optional2", "IsOx", false));
    EXPECT_EQ(ini.ReadInteger("Other", "Key", 0), 1);
    const std::string bytes = kvtest::readFileBytes(dir / "CAST.INI");
    EXPECT_EQ(bytes.rfind("; kept\r\n", 0), 0u);
    EXPECT_NE(bytes.find("Unit=\xB5g/l per cub\r\n"), std::string::npos);  // Windows-1252 on disk

    // A folder that cannot take the file: false with a reason.
    MeasFileBase = (dir / "missing-folder" / "CAST").string();
    std::string why;
    EXPECT_FALSE(WriteOptionalChannelNames(ch1, ch2, &why));
    EXPECT_FALSE(why.empty());
}
