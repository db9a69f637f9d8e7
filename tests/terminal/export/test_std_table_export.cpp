// The standard table export command: a two-series set exported in each of
// the three table kinds as Standard and MSDOS files, against the text that
// expected_text.py computes from the set's bytes; one file per series; the
// selected series alone; declining a question writes nothing; a cast with
// missing values and a negative salinity.
#include "export_fixture.h"
#include "list_export_fixture.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "terminal/data/helpers.h"
#include "terminal/export/std_table_export.h"

using namespace kvdata;

using namespace listtest;
namespace fs = std::filesystem;

namespace {

class StdTableExport : public ListExportTest {
protected:
    void SetUp() override
    {
        ListExportTest::SetUp();
        StdDepths = DefaultStdDepths();
        StdTemps = DefaultStdTemps();
        DepthSections = {TDepthSection{0, 1, true}, TDepthSection{5, 2, true}, TDepthSection{10, 5, true}};
        AvgInStdDepthSect = true;
        ShowDypSectSnitt = false;
        make({"stdpair"});
        ASSERT_TRUE(open("STDPAIR"));
        SelectionValid = true;  // as the open command leaves it
        UpdateSensorFlags("");
        asTheViewsShowIt();
        selectSeries(2);
    }

    std::string expected(const char* kind, int type) const
    {
        return fstest::expectedText({"stdexport", dir.str(), "STDPAIR", kind, std::to_string(type), ";"});
    }

    static TListExportChoices choices(int contents, int mode,
                                      const std::string& sep = ";")
    {
        TListExportChoices c;
        c.Contents = contents;
        c.Sep = sep;
        c.Mode = mode;
        return c;
    }
};

struct KindCase {
    int kind;
    const char* name;  // of the fixture script
};
const KindCase kKinds[] = {{stkStdDepths, "std_depths"}, {stkStdTemps, "std_temps"}, {stkDepthSections, "depth_sections"}};

// Every series into one file: the header block of each series (file,
// instrument, series number, integration, air pressure in hPa) before its
// table in Standard files, the tables alone in MSDOS files; the selection
// the user had is back afterwards.
TEST_F(StdTableExport, BothSeriesInOneFileMatchTheTextComputedFromTheFormulas)
{
    const int32_t first = SelFirst, last = SelLast;
    for (const KindCase& k : kKinds)
        for (int type : {1, 2}) {
            SCOPED_TRACE(std::string(k.name) + " type " + std::to_string(type));
            const std::string file = std::string("out_") + k.name + (type == 1 ? ".txt" : ".prn");
            fstest::scripted().push((dir / file).string());
            ExportStdTable(k.kind, choices(TListExportChoices::AllInOneFile, type == 1 ? lemStandard : lemMsdos));
            EXPECT_EQ(fstest::shown(), std::vector<std::string>{});
            const std::string want = expected(k.name, type);
            ASSERT_FALSE(want.empty());
            EXPECT_EQ(bytes(file), want);
            EXPECT_EQ(SelSeries, 2);
            EXPECT_EQ(SelFirst, first);
            EXPECT_EQ(SelLast, last);
        }
}

// One file per series: each file starts its own header block with the
// set's name; the files are those of the one-file export cut at the hyphens.
TEST_F(StdTableExport, OneFilePerSeriesCarriesItsOwnHeader)
{
    fstest::scripted().push((dir / "tab").string());
    ExportStdTable(stkStdDepths, choices(TListExportChoices::SeriesInSeparateFiles, lemStandard));
    const std::vector<std::string> all = lines(expected("std_depths", 1));
    const auto cut = std::find(all.begin(), all.end(), std::string(19, '-'));
    ASSERT_NE(cut, all.end());
    std::vector<std::string> second = {"From file: " + MeasFileBase};
    second.insert(second.end(), cut + 1, all.end());
    EXPECT_EQ(lines(bytes("tab" + SeriesSuffix(1) + ".txt")), std::vector<std::string>(all.begin(), cut));
    EXPECT_EQ(lines(bytes("tab" + SeriesSuffix(2) + ".txt")), second);
    EXPECT_FALSE(exists("tab.txt"));
}

// The selected series only, from the tables as the user's selection left
// them; a name without extension takes the type's.
TEST_F(StdTableExport, SelectedSeriesOnly)
{
    fstest::scripted().push((dir / "sel").string());
    ExportStdTable(stkStdTemps, choices(TListExportChoices::SelectedMeasurements, lemMsdos, "\t"));
    const std::vector<std::string> all = lines(expected("std_temps", 2));
    const auto cut = std::find(all.begin(), all.end(), std::string(19, '-'));
    ASSERT_NE(cut, all.end());
    std::vector<std::string> want(cut + 1, all.end());
    for (std::string& l : want)
        std::replace(l.begin(), l.end(), ';', '\t');
    EXPECT_EQ(lines(bytes("sel.prn")), want);
}

// Answering No to the replace question, or to the question about the
// per-series files, leaves the files as they were.
TEST_F(StdTableExport, DecliningTheQuestionsWritesNothing)
{
    kvtest::writeFileBytes(dir / "old.txt", "old");
    kvtest::writeFileBytes(dir / ("old" + SeriesSuffix(2) + ".txt"), "old 2");
    const auto before = fstest::snapshot(dir.path());

    fstest::scripted().push((dir / "old.txt").string());
    fstest::scripted().push("no");
    ExportStdTable(stkStdDepths, choices(TListExportChoices::AllInOneFile, lemStandard));
    fstest::scripted().push((dir / "old.txt").string());
    fstest::scripted().push("no");
    ExportStdTable(stkDepthSections, choices(TListExportChoices::SeriesInSeparateFiles, lemStandard));

    ASSERT_EQ(fstest::shown().size(), 2u);
    EXPECT_EQ(fstest::shown()[0], (dir / "old.txt").string() + "\rThis file already exists.\rDo you want to replace it?");
    EXPECT_EQ(fstest::shown()[1], "Overwrite existing export files?");
    EXPECT_EQ(fstest::snapshot(dir.path()), before);
}

// A cast with a negative salinity near the surface and a temperature missing
// lower down, exported as MSDOS tables (one line per row, every column in
// its place): a value interpolated from the marker, and a sigma-t derived
// from it or from a negative salinity (which has none), is the marker in
// each of the three tables; nothing reads NaN. The values by hand from the
// records (0.5 dbar 15.2 degC -0.5, 1.5 dbar 14.8 degC -0.3, 2.5 dbar 14.6
// degC 34.9, 3.5 dbar no temperature 35.02, 4.5 dbar 14.2 degC 35.12).
class StdTableGaps : public exporttest::ExportTest {
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        if (IsSkipped())
            return;
        StdDepths = DefaultStdDepths();
        StdTemps = DefaultStdTemps();
        DepthSections = {TDepthSection{0, 1, true}, TDepthSection{5, 2, true}, TDepthSection{10, 5, true}};
        AvgInStdDepthSect = true;
        ShowDypSectSnitt = false;
        scenario("missing");
        openSeries("STDMISS");
        asTheViewsShowIt();
    }
};

TEST_F(StdTableGaps, MarkerInAndMarkerOutNeverANumberOrNaN)
{
    // Fields of a flat line: file, series, start date and time, then the
    // first column (depth, or temperature for the standard temperatures).
    enum { first = 4 };
    const struct {
        int kind;
        const char* row;  // the first column's text
        int field;        // counted from the first column
        const char* text;
    } cases[] = {
        {stkStdDepths, "1", 1, "-0.40"},      {stkStdDepths, "1", 3, "15.000"},
        {stkStdDepths, "1", 6, "-999.000"},   // sigma-t of a negative salinity
        {stkStdDepths, "3", 1, "34.96"},      {stkStdDepths, "3", 3, "-999.000"},
        {stkStdDepths, "3", 6, "-999.000"},
        {stkDepthSections, "1.00", 6, "-999.000"}, {stkDepthSections, "4.00", 1, "35.07"},
        {stkDepthSections, "4.00", 3, "-999.000"}, {stkDepthSections, "4.00", 6, "-999.000"},
        {stkStdTemps, "15.00", 1, "1.00"},    {stkStdTemps, "15.00", 2, "-0.40"},
        {stkStdTemps, "15.00", 6, "-999.000"},
    };
    std::map<int, std::vector<std::string>> files;
    for (int kind : {stkStdDepths, stkDepthSections, stkStdTemps}) {
        const std::string name = "gaps" + std::to_string(kind) + ".prn";
        answer({(dir / name).string()});
        TListExportChoices c;
        c.Contents = TListExportChoices::AllInOneFile;
        c.Sep = ";";
        c.Mode = lemMsdos;
        ExportStdTable(kind, c);
        const std::string text = bytes(name);
        std::string lower = text;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
        EXPECT_EQ(lower.find("nan"), std::string::npos) << text;
        EXPECT_EQ(lower.find("inf"), std::string::npos) << text;
        files[kind] = lines(text);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " row " + c.row);
        const std::vector<std::string>& rows = files[c.kind];
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const std::string& l) {
            const std::vector<std::string> f = fields(l, ';');
            return f.size() > first && f[first] == c.row;
        });
        ASSERT_NE(row, rows.end());
        const std::vector<std::string> f = fields(*row, ';');
        ASSERT_GT(f.size(), size_t(first + c.field));
        EXPECT_EQ(f[size_t(first + c.field)], c.text);
    }
}

} // namespace
