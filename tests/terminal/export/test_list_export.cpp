// The measurement list text: fixture sets in both layouts
// under the C locale and a decimal-comma locale with both fixed date-time
// formats; the series and position lines; number texts; missing values;
// the list export command with its files, questions and the selection it
// restores.
#include "export_fixture.h"
#include "list_export_fixture.h"

#include <cmath>
#include <limits>

#include "terminal/data/helpers.h"

using namespace kvdata;

using namespace listtest;
namespace fs = std::filesystem;

namespace {

class ListExport : public ListExportTest {};

// The fixture sets in both layouts, under the C locale and a decimal-comma
// locale, with both fixed date-time formats, against the text computed from
// the sets' bytes and the published seawater equations (sigma-t, oxygen
// solubility, RINKO compensation, depths) by expected_text.py.
TEST_F(ListExport, FixtureSetsMatchTheTextComputedFromTheFormulas)
{
    const struct Case {
        const char* scenario;  // of the fixture script
        const char* set;       // base name it writes
        int mode;
        const char* locale;
        int exportLocale;
        int series;  // -1: the whole set; n: series n as the selection
        bool markCast, useGps, includePositions, calcDensity;
    } cases[] = {
        {"full", "FULL", lemStandard, "C.UTF-8", 1, -1, false, true, true, false},
        {"full", "FULL", lemStandard, "C.UTF-8", 1, -1, false, false, false, false},
        {"full", "FULL", lemStandard, CommaLocale, 2, 1, true, true, true, false},
        {"full", "FULL", lemStandard, CommaLocale, 2, 2, true, false, true, false},
        {"full", "FULL", lemMsdos, "C.UTF-8", 1, -1, false, true, false, false},
        {"full", "FULL", lemMsdos, CommaLocale, 2, -1, false, false, false, false},
        {"rinko", "RINKO", lemStandard, CommaLocale, 1, -1, false, false, false, false},
        {"rinko", "RINKO", lemMsdos, "C.UTF-8", 1, -1, false, false, false, false},
        {"plain=0x0C", "P0C", lemStandard, "C.UTF-8", 2, -1, false, false, false, true},
        {"plain=0x09", "P09", lemStandard, CommaLocale, 1, -1, false, false, false, false},
    };
    make({"full", "rinko", "plain=0x0C", "plain=0x09"});
    for (const Case& c : cases) {
        const std::string name = std::string(c.set) + (c.mode == lemMsdos ? " MSDOS " : " Standard ") + c.locale +
                                 " format " + std::to_string(c.exportLocale) + " series " + std::to_string(c.series);
        SCOPED_TRACE(name);
        LocaleScope locale(c.locale);
        ASSERT_TRUE(locale.ok()) << "locale " << c.locale << " is not installed";
        ExportDateTimeFormat = c.exportLocale;
        CalcDensity = c.calcDensity;
        UseGpsPos = c.useGps;
        ASSERT_TRUE(open(c.set));
        asTheViewsShowIt();
        int32_t first = 0, last = MeasCount - 1;
        if (c.series > 0) {
            selectSeries(c.series);
            UpdateSensorFlags("");
            asTheViewsShowIt();
            first = SelFirstNumber;
            last = SelFirstNumber + SelCount - 1;
        }
        const fs::path out = dir / "list.txt";
        WriteListExport(out.string(), c.mode, first, last, ";", c.series, c.markCast, c.includePositions);
        const std::string expected = fstest::expectedText(
            {"list", dir.str(), c.set, std::to_string(c.mode), ";", c.locale == CommaLocale ? "," : ".",
             std::to_string(c.exportLocale), std::to_string(c.series), c.markCast ? "1" : "0",
             c.includePositions ? "1" : "0", c.useGps ? "1" : "0", c.calcDensity ? "1" : "0"});
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(kvtest::readFileBytes(out), expected);
    }
}

// A set with one series in the store: its series table entry and sensors.
class SeriesLines : public ListExportTest {
protected:
    void SetUp() override
    {
        ListExportTest::SetUp();
        MeasHeader.SensorMask = smSal | smCond | smTemp | smDepth;
        RefTableLoaded = true;
        RefCount = 1;
        RefTable[1] = DefaultRefRecord();
        RefTable[1].FirstRec = 1;
        RefTable[1].MeasNo = 1;
        RefTable[1].Interval = 5;
        UpdateSensorFlags("");
    }
    static std::string seriesRow()
    {
        std::ostringstream s;
        WriteSeriesRow(s, 1, ";");
        return s.str();
    }
    static std::string positionRows(const std::string& sep = ";")
    {
        std::ostringstream s;
        WritePositionRows(s, 1, sep);
        return s.str();
    }
};

TEST_F(SeriesLines, SeriesRowShowsWhatTheProbeAndSetSupply)
{
    const struct Case {
        uint8_t model;
        int16_t integration;
        bool airPressure;
        TSensorMask mask;
        double seriesSal, chartDatum;
        const char* row;
    } cases[] = {
        // Integration only for probes that report it.
        {0, 4, false, smSal | smTemp | smDepth, 35, 0, "1;5;;;\r\n"},
        {5, -2, false, smSal | smTemp | smDepth, 35, 0, "1;5;;;\r\n"},
        {5, -1, false, smSal | smTemp | smDepth, 35, 0, "1;5;Burst;;\r\n"},
        {5, 0, false, smSal | smTemp | smDepth, 35, 0, "1;5;no;;\r\n"},
        {5, 12, false, smSal | smTemp | smDepth, 35, 0, "1;5;12;;\r\n"},
        // 760 mmHg is 1013.25 hPa.
        {0, 0, true, smSal | smTemp | smDepth, 35, 1.5, "1;5;;1013.25;\r\n"},
        // Density without a salinity sensor: the series salinity (35 for a
        // missing one) with the per-mille sign, then a chart datum that is set.
        {0, 0, false, smTemp | smDepth, -999, 0, "1;5;;;35.00\x89;\r\n"},
        {0, 0, false, smTemp | smDepth, 30.5, 1.5, "1;5;;;30.50\x89;1.500\r\n"},
    };
    CalcDensity = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        MeasHeader.ProbeModel = c.model;
        MeasHeader.HeaderFlags = c.airPressure ? 1 : 0;
        MeasHeader.SensorMask = c.mask;
        UpdateSensorFlags("");
        RefTable[1].Integration = c.integration;
        RefTable[1].SeriesSal = c.seriesSal;
        RefTable[1].ChartDatum = c.chartDatum;
        EXPECT_EQ(seriesRow(), c.row);
    }

    LocaleScope comma(CommaLocale);
    ASSERT_TRUE(comma.ok()) << "locale " << CommaLocale << " is not installed";
    MeasHeader.HeaderFlags = 1;
    RefTable[1].SeriesSal = 30.5;
    EXPECT_EQ(seriesRow(), "1;5;;1013,25;30,50\x89;1,500\r\n");
}

TEST_F(SeriesLines, PositionRowsNeedAStartPositionAndMeetAcrossTheDateLine)
{
    // No start position: nothing, whatever the end position.
    RefTable[1].EndLat = 60;
    RefTable[1].EndLon = 5;
    EXPECT_EQ(positionRows(), "");

    // A start position alone.
    RefTable[1].StartLat = 60.5;
    RefTable[1].StartLon = -0.25;
    RefTable[1].EndLat = RefTable[1].EndLon = -999;
    EXPECT_EQ(positionRows(), "1;Start:;60\xB0 30.0000' N;0\xB0 15.0000' W;60; 30.0000; N;0; 15.0000; W;"
                              "60.50000;N;0.25000;W\r\n");

    // From 179 E to 179 W the mid point lies on the date line, not at 0.
    RefTable[1].StartLat = -10;
    RefTable[1].StartLon = 179;
    RefTable[1].EndLat = -11;
    RefTable[1].EndLon = -179;
    const std::vector<std::string> l = lines(positionRows());
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], "1;Start:;10\xB0 0.0000' S;179\xB0 0.0000' E;10; 0.0000; S;179; 0.0000; E;10.00000;S;179.00000;E");
    EXPECT_EQ(l[1], "1;Mid:;10\xB0 30.0000' S;180\xB0 0.0000' E;10; 30.0000; S;180; 0.0000; E;10.50000;S;180.00000;E");
    EXPECT_EQ(l[2], "1;End:;11\xB0 0.0000' S;179\xB0 0.0000' W;11; 0.0000; S;179; 0.0000; W;11.00000;S;179.00000;W");

    // With a decimal comma the texts and decimal degrees carry it too; a tab
    // delimiter splits the marks.
    LocaleScope comma(CommaLocale);
    ASSERT_TRUE(comma.ok()) << "locale " << CommaLocale << " is not installed";
    EXPECT_EQ(lines(positionRows("\t"))[1],
              "1\tMid:\t10\xB0 30,0000' S\t180\xB0 0,0000' E\t10\t 30,0000\t S\t180\t 0,0000\t E\t10,50000\tS\t"
              "180,00000\tE");
}

TEST(ListNumbers, FixedWithTenSignificantDigitsAndTheComputersSeparator)
{
    const struct Case {
        double value;
        int decimals;
        const char* c;
        const char* comma;
    } cases[] = {
        {12.0 + 1.0 / 3.0, 3, "12.333", "12,333"},
        {-999, 2, "-999.00", "-999,00"},
        {1490.125, 2, "1490.13", "1490,13"},
        {-0.001, 2, "0.00", "0,00"},  // rounded to zero: no sign
        {123456789.123, 3, "123456789.100", "123456789,100"},
        {1.5e15, 2, "1.5E15", "1,5E15"},
        // A value that could not be computed is written as a missing one.
        {std::numeric_limits<double>::quiet_NaN(), 2, "-999.00", "-999,00"},
        {-std::numeric_limits<double>::infinity(), 3, "-999.000", "-999,000"},
        {std::numeric_limits<double>::infinity(), 1, "-999.0", "-999,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c);
        EXPECT_EQ(ListNumberText(c.value, c.decimals), c.c);
    }
    EXPECT_EQ(DecimalDegText(0, "NS", ";"), "0.00000;S");
    EXPECT_EQ(SplitDegMinMarks("60\xC2\xB0 30.0000' N", "|"), "60| 30.0000| N");
    EXPECT_EQ(SplitDegMinMarks("no marks", "|"), "no marks");

    LocaleScope comma(CommaLocale);
    ASSERT_TRUE(comma.ok()) << "locale " << CommaLocale << " is not installed";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comma);
        EXPECT_EQ(ListNumberText(c.value, c.decimals), c.comma);
    }
}

// Missing values in a set with every derived column: a saturation, an
// optical oxygen value, a temperature or a salinity missing, a negative
// salinity, a pressure missing and a sound velocity that is no number. A
// missing value, and a value derived from one or that cannot be computed (the
// concentrations, sigma-t without a temperature or of a negative salinity,
// the depth), is written as the marker in both layouts: never as a number
// made from the marker, never as NAN. (Sigma-t counts a missing salinity as
// 35, as every density formula does.)
class ListGaps : public exporttest::ExportTest {};

TEST_F(ListGaps, MissingAndUncomputableValuesAreWrittenAsTheMarker)
{
    scenario("missing");
    openSeries("LMISS");
    asTheViewsShowIt();
    for (int mode : {lemStandard, lemMsdos}) {
        SCOPED_TRACE(mode);
        const fs::path out = dir / "list.txt";
        WriteListExport(out.string(), mode, 101, 107, ";", 1, false, false);
        std::vector<std::string> records = lines(bytes("list.txt"));
        const auto titles = std::find_if(records.begin(), records.end(), [](const std::string& l) {
            return l.rfind("Ser;Meas", 0) == 0 || l.rfind("FileName;", 0) == 0;
        });
        ASSERT_NE(titles, records.end());
        records.erase(records.begin(), titles + 1);
        EXPECT_EQ(records, lines(expected(mode == lemStandard ? "lmiss.txt" : "lmiss.prn")));
    }
}

// Three casts down and up again, in the store as a download leaves them.
class ListCommand : public ListExportTest {
protected:
    void SetUp() override
    {
        ListExportTest::SetUp();
        MeasHeader.SensorMask = smSal | smCond | smTemp | smDepth;
        MeasHeader.InstrumentNo = 812;
        MeasFileBase = (dir / "CAST").string();
        for (int s = 0; s < 3; ++s)
            addCast(100 * (s + 1), static_cast<uint8_t>(10 + s));
        RefTableLoaded = RecordsLoaded = SelectionValid = true;
        UpdateSensorFlags("");
        // The user's selection: part of the second cast.
        SelSeries = CurSeries = 2;
        SelFirstNumber = 201;
        SelFirst = FindRecordIndex(201);
        SelCount = SelRecordCount = 3;
        SelLast = SelFirst + 2;
        SelInterval = 2;
        ComputeSelectionStats();
    }

    static void addCast(int32_t firstNo, uint8_t hour)
    {
        const double press[] = {1, 5, 10, 6, 2};
        const int32_t firstRec = MeasCount + 1;
        for (int k = 0; k < 5; ++k) {
            TMeasRecord r = EmptyMeasRecord();
            r.Year = 24;
            r.Month = 5;
            r.Day = 17;
            r.Hour = hour;
            r.Min = 0;
            r.Sec = static_cast<uint8_t>(2 * k);
            r.Interval = k == 0 ? 2 : 0;
            r.MeasNo = firstNo + k;
            r.Sal = 35;
            r.Cond = 42.914;
            r.Temp = 15 - k;
            r.Press = press[k];
            ASSERT_TRUE(AppendMeasRecord(r));
        }
        ++RefCount;
        RefTable[RefCount] = DefaultRefRecord();
        RefTable[RefCount].FirstRec = firstRec;
        RefTable[RefCount].MeasNo = firstNo;
        RefTable[RefCount].Interval = 2;
    }

    struct Selection {
        int32_t series, cur, first, last, firstNumber, count, recordCount, interval;
        bool operator==(const Selection&) const = default;
    };
    static Selection selection()
    {
        return {SelSeries, CurSeries, SelFirst, SelLast, SelFirstNumber, SelCount, SelRecordCount, SelInterval};
    }

    std::string text(const std::string& file) const { return kvtest::readFileBytes(dir / file); }
};

TEST_F(ListCommand, OneFilePerSeriesAsksOnceAndRestoresTheSelection)
{
    const Selection before = selection();
    kvtest::writeFileBytes(dir / "out_Ser03.txt", "old");
    int refreshed = 0;
    ExportViews.RefreshViews = [&] { ++refreshed; };
    fstest::scripted().push((dir / "out.txt").string());
    fstest::scripted().push("yes");
    ExportListToText({TListExportChoices::SeriesInSeparateFiles, ";", lemStandard, false, true});

    ASSERT_EQ(fstest::shown(), std::vector<std::string>{"Overwrite existing export files?"});
    EXPECT_TRUE(fstest::scripted().messages[0].beep);
    for (int s = 1; s <= 3; ++s) {
        SCOPED_TRACE(s);
        const std::vector<std::string> l = lines(text("out" + SeriesSuffix(s) + ".txt"));
        // Header: file, series titles, that series only, column titles.
        ASSERT_EQ(l.size(), 4u + 5u);
        EXPECT_EQ(l[0], "From file: CAST    ;Instrument no.:;812");
        EXPECT_EQ(l[2], std::to_string(s) + ";2;;;");
        EXPECT_EQ(l[3], "Ser;Meas;Sal.;Cond.;Temp;Sig T;Press;Date;Time;Dc/Uc");
        // Down to the deepest record, then up.
        const char* marks = "11122";
        for (int k = 0; k < 5; ++k) {
            const std::vector<std::string> f = fields(l[4 + k], ';');
            ASSERT_EQ(f.size(), 10u) << l[4 + k];
            EXPECT_EQ(f[0], std::to_string(s));
            EXPECT_EQ(f[1], std::to_string(100 * s + k));
            EXPECT_EQ(f[9], std::string(1, marks[k]));
        }
    }
    EXPECT_EQ(selection(), before);
    EXPECT_EQ(refreshed, 1);
    // The temporary files are gone.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

TEST_F(ListCommand, AnsweringNoWritesNothingAndTheSelectionStays)
{
    const Selection before = selection();
    kvtest::writeFileBytes(dir / "out_Ser02.txt", "old");
    kvtest::writeFileBytes(dir / "one.txt", "old");
    fstest::scripted().push((dir / "out.txt").string());
    fstest::scripted().push("no");
    ExportListToText({TListExportChoices::SeriesInSeparateFiles, ";", lemStandard, false, false});
    fstest::scripted().push((dir / "one.txt").string());
    fstest::scripted().push("no");
    ExportListToText({TListExportChoices::AllInOneFile, ";", lemStandard, false, false});

    EXPECT_EQ(fstest::shown(), (std::vector<std::string>{
                                   "Overwrite existing export files?",
                                   (dir / "one.txt").string() + "\rThis file already exists.\rDo you want to replace it?"}));
    EXPECT_FALSE(fs::exists(dir / "out_Ser01.txt"));
    EXPECT_EQ(text("out_Ser02.txt"), "old");
    EXPECT_EQ(text("one.txt"), "old");
    EXPECT_EQ(selection(), before);

    // Cancelling the file choice writes nothing either.
    fstest::scripted().push("cancel");
    ExportListToText({TListExportChoices::AllInOneFile, ";", lemStandard, false, false});
    EXPECT_EQ(selection(), before);
}

TEST_F(ListCommand, SelectionAndNamesWithoutExtension)
{
    // The selection (part of cast 2) in MSDOS layout; a name without a dot
    // gets ".prn".
    fstest::scripted().push((dir / "result").string());
    ExportListToText({TListExportChoices::SelectedMeasurements, "\t", lemMsdos, false, true});
    const std::vector<std::string> l = lines(text("result.prn"));
    ASSERT_EQ(l.size(), 1u + 3u);
    EXPECT_EQ(l[0], "FileName\tSer\tMeas \tSal. \tCond. \tTemp \t %O2 \tmg/l\tSigma T\tSounVel\tPress  \tYYYY\tMM\tDD"
                    "\tHH\tMM\tSS");
    // MSDOS fields: no cast mark, zeros for what the set lacks, the date as integers.
    EXPECT_EQ(l[1], (dir / "CAST").string() + "\t2\t201\t35.00\t14.000\t0.00\t0.00\t26.188\t0.00\t5.00\t2024\t5\t17\t11\t0\t2");

    // A whole set under a name without a dot in a folder with dots.
    fs::create_directories(dir / "a.b");
    fstest::scripted().push((dir / "a.b" / "all").string());
    ExportListToText({TListExportChoices::AllInOneFile, ";", lemStandard, false, true});
    const std::vector<std::string> all = lines(text("a.b/all.txt"));
    ASSERT_EQ(all.size(), 6u + 15u);
    // The whole set has no cast column, whatever the choice says.
    EXPECT_EQ(all[5], "Ser;Meas;Sal.;Cond.;Temp;Sig T;Press;Date;Time");
}

TEST_F(ListCommand, RecordsWithoutTimeAndOutsideTheTableAreMarked)
{
    // A record without time, one with an impossible date, and a series start
    // the series table does not know.
    TMeasRecord r = MeasRec(1);
    r.Year = NoTimeYear;
    MeasRec(1) = r;
    r = MeasRec(2);
    r.Month = 0;
    MeasRec(2) = r;
    r = MeasRec(10);
    r.MeasNo = 299;
    MeasRec(10) = r;
    WriteListExport((dir / "marks.txt").string(), lemStandard, 0, MeasCount - 1, ";", -1, false);
    const std::vector<std::string> l = lines(text("marks.txt"));
    ASSERT_EQ(l.size(), 6u + 15u);
    EXPECT_EQ(l[6], "1;100;35.00;42.91;15.000;25.973;1.00;17.05.2024;10:00:00");
    EXPECT_EQ(l[7], "1;101;35.00;42.91;14.000;26.188;5.00;-;-");
    EXPECT_EQ(l[8], "1;102;35.00;42.91;13.000;26.394;10.00;-;-");
    EXPECT_EQ(fields(l[6 + 10], ';')[0], "-1");
    EXPECT_EQ(fields(l[6 + 11], ';')[0], "-1");
}

TEST_F(ListCommand, AWriteErrorIsReportedAndLeavesTheSelection)
{
    const Selection before = selection();
    fstest::scripted().push((dir / "missing" / "out.txt").string());
    ExportListToText({TListExportChoices::AllInOneFile, ";", lemStandard, false, false});
    const std::vector<std::string> m = fstest::shown();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_NE(m[0].find((dir / "missing" / "out.txt").string()), std::string::npos) << m[0];
    EXPECT_EQ(fstest::scripted().messages[0].icon, platform::Icon::Error);
    EXPECT_EQ(selection(), before);
}

TEST(ExportDelimiterChoice, SemicolonTabOrTheFirstCharacterOfOther)
{
    EXPECT_EQ(ExportDelimiter(0, "x"), ";");
    EXPECT_EQ(ExportDelimiter(1, "x"), "\t");
    EXPECT_EQ(ExportDelimiter(2, "#!"), "#");
    EXPECT_EQ(ExportDelimiter(2, "\xC2\xA7x"), "\xC2\xA7");
    EXPECT_EQ(ExportDelimiter(2, ""), "|");
}

} // namespace
