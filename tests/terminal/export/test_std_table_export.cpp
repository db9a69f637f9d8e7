// The standard table export command: a two-series set exported in each of
// the three table kinds as Standard and MSDOS files, against the text that
// expected_text.py computes from the set's bytes; one file per series; the
// selected series alone; declining a question writes nothing.
#include "list_export_fixture.h"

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

} // namespace
