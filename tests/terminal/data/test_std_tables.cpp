// The standard tables as text: one fixture cast in both layouts with three
// delimiters against the text computed from the published equations, the
// fixed fields of layout 2, invalid rows and uncrossed temperatures, and the
// column titles.
#include "cast_fixture.h"

#include <algorithm>
#include <sstream>

#include "file_set_fixture.h"
#include "support/temp_dir.h"
#include "terminal/data/meas_file.h"

using namespace kvdata;

using namespace casttest;

namespace {

class StdTables : public CastTest {
protected:
    // 2.4 m to 13 m: temperature from 14.2 to 8.6 degrees, everything else
    // changing too, so every column shows its own interpolation.
    void fixtureCast()
    {
        addSeries({
            {2.4, 14.2, 33.10, 40.10, 1502.30, 98.5f},
            {4.0, 13.6, 33.40, 40.00, 1500.90, 97.0f},
            {6.0, 12.1, 33.90, 39.20, 1497.10, 95.5f},
            {8.0, 10.9, 34.30, 38.60, 1493.80, 92.0f},
            {10.0, 10.2, 34.60, 38.10, 1491.90, 90.5f},
            {12.0, 9.4, 34.80, 37.50, 1489.60, 88.0f},
            {13.0, 8.6, 34.90, 36.90, 1487.20, 86.5f},
        });
        RefTable[1].StartLat = 60.5;
        RefTable[1].StartLon = -5.25;
        RefTable[1].AirPress = 755;
        DepthSections = {TDepthSection{0, 1, true}, TDepthSection{5, 2, true},
                         TDepthSection{10, 5, true}};
        AvgInStdDepthSect = true;
        selectSeries(1);
        RebuildDepthSections();
    }

    static std::string write(int kind, const std::string& delim, int layout)
    {
        std::ostringstream out;
        switch (kind) {
        case tkStdDepths: WriteStdDepthTable(out, delim, layout); break;
        case tkDepthSect: WriteDepthSectTable(out, delim, layout); break;
        default: WriteStdTempTable(out, delim, layout); break;
        }
        return out.str();
    }

    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> v;
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = text.find("\r\n", at);
            EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
            if (end == std::string::npos)
                break;
            v.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return v;
    }

    static size_t fields(const std::string& line, char delim)
    {
        return static_cast<size_t>(std::count(line.begin(), line.end(), delim)) + 1;
    }
};

// The cast of fixtureCast as a set written by the fixture script, read as
// the program reads it; each table in both layouts against the text that
// expected_text.py computes from the set's bytes with the published
// equations (interpolation, sigma-t, oxygen solubility, gravity, the
// depth-weighted means). The delimiter only separates the fields, so the
// tab and bar tables are the semicolon text with another delimiter.
TEST_F(StdTables, TablesMatchTheTextComputedFromTheFormulas)
{
    kvtest::TempDir dir("stdcast");
    fstest::makeSets(dir.path(), {"stdcast"});
    MeasFileBase = (dir / "STDCAST").string();
    ASSERT_TRUE(OpenMeasFile());
    setSensors(static_cast<TSensorMask>(MeasHeader.SensorMask));
    DepthSections = {TDepthSection{0, 1, true}, TDepthSection{5, 2, true}, TDepthSection{10, 5, true}};
    AvgInStdDepthSect = true;
    selectSeries(1);
    RebuildDepthSections();

    const struct {
        int kind;
        const char* name;
    } kinds[] = {{tkStdDepths, "std_depths"}, {tkDepthSect, "depth_sections"}, {tkStdTemps, "std_temps"}};
    for (const auto& k : kinds)
        for (int layout : {1, 2}) {
            SCOPED_TRACE(std::string(k.name) + " layout " + std::to_string(layout));
            const std::string expected =
                fstest::expectedText({"table", dir.str(), "STDCAST", k.name, std::to_string(layout), ";"});
            ASSERT_FALSE(expected.empty());
            for (const char* delim : {";", "\t", "|"}) {
                std::string want = expected;
                std::replace(want.begin(), want.end(), ';', delim[0]);
                EXPECT_EQ(write(k.kind, delim, layout), want) << "delimiter " << int(delim[0]);
            }
        }
}

TEST_F(StdTables, LayoutTwoKeepsTwelveFieldsWithoutConductivityAndOxygen)
{
    setSensors(smSal | smTemp | smDepth | smSoundVel);
    fixtureCast();
    for (int kind : {tkStdDepths, tkDepthSect, tkStdTemps}) {
        SCOPED_TRACE(kind);
        const std::vector<std::string> l = lines(write(kind, ";", 2));
        ASSERT_GE(l.size(), 2u);
        EXPECT_EQ(fields(l[0], ';'), 12u);
        EXPECT_NE(l[0].back(), ';');
        for (size_t n = 1; n < l.size(); ++n) {
            const std::string& row = l[n];
            SCOPED_TRACE(row);
            ASSERT_EQ(row.back(), ';');
            if (fields(row, ';') == 6)
                continue;  // an invalid row: the line prefix and its depth
            EXPECT_EQ(fields(row, ';'), 13u);  // twelve fields, each ended by the delimiter
            // Conductivity and the two oxygen fields are empty.
            std::vector<std::string> f;
            std::stringstream ss(row);
            for (std::string x; std::getline(ss, x, ';');)
                f.push_back(x);
            const bool temps = kind == tkStdTemps;
            EXPECT_EQ(f[temps ? 7 : 6], "");
            EXPECT_EQ(f[8], "");
            EXPECT_EQ(f[9], "");
            EXPECT_NE(f[10], "");
        }
    }
    EXPECT_EQ(lines(write(tkStdDepths, ";", 2))[0],
              "FileName;Ser;StartDate;StartTime;Press;Sal.;Cond.;Temp;%O2;mg/l;Sig T;SounVel");
    EXPECT_EQ(lines(write(tkStdTemps, ";", 2))[0],
              "FileName;Ser;StartDate;StartTime;Temp;Press;Sal.;Cond.;%O2;mg/l;Sig T;SounVel");
}

TEST_F(StdTables, RowsWithoutValues)
{
    fixtureCast();
    // Standard depths above the cast's first record: the depth alone.
    const std::vector<std::string> l1 = lines(write(tkStdDepths, ";", 1));
    ASSERT_GE(l1.size(), 6u);
    EXPECT_EQ(l1[3], "1;");
    EXPECT_EQ(l1[4], "2;");
    EXPECT_EQ(lines(write(tkStdDepths, ";", 2))[1], "/data/casts/CAST1;1;05.Mar-2024;13:07:09;1;");

    // A standard temperature between crossed ones that the cast never
    // reaches: an empty line in both layouts.
    StdTemps[7] = 25;  // 13 degrees becomes 25
    StdTempCrossingsValid = false;
    for (int layout : {1, 2}) {
        const std::vector<std::string> l = lines(write(tkStdTemps, ";", layout));
        const size_t header = layout == 1 ? 3 : 1;
        const std::string prefix = layout == 1 ? "" : "/data/casts/CAST1;1;05.Mar-2024;13:07:09;";
        ASSERT_GT(l.size(), header + 2);
        EXPECT_EQ(l[header].substr(0, prefix.size() + 6), prefix + "14.00;");
        EXPECT_EQ(l[header + 1], "");
        EXPECT_EQ(l[header + 2].substr(0, prefix.size() + 6), prefix + "12.00;");
    }
}

// A cast with a temperature missing at 4 m, an oxygen saturation missing at
// 6 m and a slightly negative salinity (a sensor in fresh water) from 6 m
// on, in EOS-80 sigma-t: every cell that cannot be computed from valid
// values is the set's marker, and no table holds NaN.
TEST_F(StdTables, CellsWithoutValidValuesShowTheMarker)
{
    addSeries({
        {2, 10, 35, 40, 1490, 90},
        {4, -999, 35, 40, 1490, 90},
        {6, 9, -0.3, 40, 1490, -999},
        {8, 8, -0.3, 40, 1490, 80},
        {10, 7, 34, 40, 1490, 70},
        {12, 6, 34, 40, 1490, 60},
    });
    DepthSections = {TDepthSection{0, 1, true}, TDepthSection{5, 2, true}, TDepthSection{10, 5, true}};
    selectSeries(1);
    RebuildDepthSections();

    for (int kind : {tkStdDepths, tkDepthSect, tkStdTemps})
        for (int layout : {1, 2}) {
            std::string text = write(kind, ";", layout);
            std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
            EXPECT_EQ(text.find("nan"), std::string::npos) << kind << " layout " << layout << "\n" << text;
            EXPECT_EQ(text.find("inf"), std::string::npos) << kind << " layout " << layout;
        }

    // Layout 1 rows: depth; salinity; conductivity; temperature; saturation;
    // concentration; sigma-t; sound velocity.
    const std::vector<std::string> l = lines(write(tkStdDepths, ";", 1));
    const auto row = [&](const std::string& depth) {
        for (const std::string& line : l)
            if (line.rfind(depth + ";", 0) == 0)
                return line;
        return std::string();
    };
    // 3 m lies between 10 degrees and a missing temperature; 5 m between a
    // missing temperature and 9 degrees, a saturation and a missing one;
    // 7 m has the sigma-t of salinity -0.3, which is not defined. 10 m lies
    // on a record and has every value: sigma-t and oxygen solubility from a
    // Python script of the formulas (7 deg C, salinity 34, 760 mmHg).
    EXPECT_EQ(row("3"), "3;35.00;40.00;-999.000;90.00;-999.00;-999.000;1490.00;");
    EXPECT_EQ(row("5"), "5;17.35;40.00;-999.000;-999.00;-999.00;-999.000;1490.00;");
    EXPECT_EQ(row("7"), "7;-0.30;40.00;8.500;-999.00;-999.00;-999.000;1490.00;");
    EXPECT_EQ(row("10"), "10;34.00;40.00;7.000;70.00;6.80;26.631;1490.00;");
}

TEST_F(StdTables, DepthSectionExtrasFollowTheirSwitches)
{
    fixtureCast();
    AvgInStdDepthSect = false;
    std::vector<std::string> l = lines(write(tkDepthSect, ";", 1));
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(l[0], "Started  : 05.03.2024 - 13:07:09");
    EXPECT_EQ(l[1], "Down-cast selected");
    EXPECT_EQ(l[2], "Press;Sal.;Cond.;Temp;Ox %;mg/l;Sig T;S. vel.;");
    EXPECT_EQ(l[3], "1.00;");
    EXPECT_EQ(fields(l[5], ';'), 9u);

    // A second series goes down and back up: one pass of a yo-yo profile.
    addSeries({{2, 12}, {6, 11}, {10, 10}, {13, 9}, {9, 10}, {4, 11}, {2, 12}}, 8);
    AvgInStdDepthSect = true;
    ShowDypSectSnitt = true;
    ExportDateTimeFormat = 2;
    StdDypAvgTime = 30;
    selectSeries(2);
    RebuildDepthSections();
    l = lines(write(tkDepthSect, ";", 1));
    ASSERT_GE(l.size(), 5u);
    EXPECT_EQ(l[0], "Started  : 03/05/2024 - 01:07:09 PM");
    EXPECT_EQ(l[2], "Reference position not defined.");
    EXPECT_EQ(l[3], "Press;Sal.;Cond.;Temp;Ox %;mg/l;Sig T;S. vel.;Gravity;Av Sig T;Av S. vel.;Date;Time;");
    // The averaged rows carry their window's start.
    const std::string& row = l.back();
    EXPECT_EQ(row.substr(row.size() - 24), ";03/05/2024;01:07:09 PM;");

    // The up-cast shows in the header block.
    SelUpCast = true;
    EXPECT_EQ(lines(write(tkDepthSect, ";", 1))[1], "Up-cast selected");
}

TEST_F(StdTables, ColumnTitles)
{
    fixtureCast();
    const struct {
        int kind;
        const char* want;
    } cases[] = {
        {tkStdDepths, "Press;Sal.;Cond.;Temp;Ox %;mg/l;Sig T;S. vel.;"},
        {tkDepthSect, "Press;Sal.;Cond.;Temp;Ox %;mg/l;Sig T;S. vel.;Gravity;Av Sig T;Av S. vel.;"},
        {tkStdTemps, "Temp;Press;Sal.;Cond.;Ox %;mg/l;Sig T;S. vel.;"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        WriteTableColumnHeader(out, c.kind, ";");
        EXPECT_EQ(out.str(), c.want);
    }
    // The list's position columns never reach the table titles.
    HasPosFile = UseGpsPos = true;
    std::ostringstream out;
    WriteTableColumnHeader(out, tkStdDepths, "\t");
    EXPECT_EQ(out.str(), "Press\tSal.\tCond.\tTemp\tOx %\tmg/l\tSig T\tS. vel.\t");
    HasPosFile = UseGpsPos = false;
}

TEST_F(StdTables, NothingWithoutASelectionAndStreamErrorsAreRaised)
{
    fixtureCast();
    SelectionValid = false;
    for (int kind : {tkStdDepths, tkDepthSect, tkStdTemps})
        EXPECT_EQ(write(kind, ";", 1), "");
    SelectionValid = true;
    std::ostringstream broken;
    broken.setstate(std::ios::badbit);
    EXPECT_THROW(WriteStdDepthTable(broken, ";", 1), std::ios_base::failure);
}

} // namespace

// The computer's long time format from a locale's time formats (t_fmt and
// t_fmt_ampm as the C library's locale definitions give them): hours,
// minutes and seconds in the locale's order, separators and digits, the
// AM/PM mark of a 12-hour time, no zone and no words around the time.
TEST(LongTimeFormat, FromTheLocalesTimeFormat)
{
    const struct {
        const char* timeFormat;
        const char* amPmFormat;
        const char* pattern;
    } cases[] = {
        {"kl. %H.%M %z", "", "%H.%M.%S"},  // no seconds: they follow the minutes
        {"%T", "", "%H:%M:%S"},
        {"%H:%M:%S", "%I:%M:%S %p", "%H:%M:%S"},
        {"%H.%M.%S", "", "%H.%M.%S"},
        {"%k:%M:%S", "", "%k:%M:%S"},
        {"%r", "%I:%M:%S %p", "%I:%M:%S %p"},
        {"%r", "", "%I:%M:%S %p"},
        {"%I:%M:%S %p %Z", "%I:%M:%S %p", "%I:%M:%S %p"},
        {"%Z %I:%M:%S %p", "%I:%M:%S %p", "%I:%M:%S %p"},
        {"%p%I.%M.%S %Z", "", "%p%I.%M.%S"},
        {"%l:%M %p", "", "%l:%M:%S %p"},
        {"%OH:%OM:%OS", "", "%OH:%OM:%OS"},
        {"%OI:%OM %p", "", "%OI:%OM:%OS %p"},
        {"%H\u65f6%M\u5206%S\u79d2 %Z", "", "%H\u65f6%M\u5206%S\u79d2"},
        {"%R", "", "%H:%M:%S"},
        {"", "", "%H:%M:%S"},
        {"%d.%m.%Y", "", "%H:%M:%S"},  // no time in it at all
    };
    for (const auto& c : cases)
        EXPECT_EQ(LongTimePattern(c.timeFormat, c.amPmFormat), c.pattern) << c.timeFormat;
}
