// The standard table export of a two-series set: the three tables in one
// file, flat (MSDOS) and one file per series, and the selected series alone,
// against files worked out from the table rules; the selection afterwards.
#include "export_fixture.h"

#include "terminal/calib/export/std_table_export.h"

using namespace exporttest;

namespace {

// Two series are opened from the "stdtable" scenario, with standard depths, temperatures and depth
// sections set by the test rather than loaded.
class StdTableExport : public ExportTest {
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        if (IsSkipped())
            return;
        for (int k = 0; k < StdDepthCount; ++k)
            StdDepths[size_t(k)] = kDepths[k];
        // The standard temperatures fall by 1 from 20.
        for (int k = 0; k < StdTempCount; ++k)
            StdTemps[size_t(k)] = 20.0 - k;
        DepthSections = {TDepthSection{0, 1, true}, TDepthSection{6, 2, true}, TDepthSection{50, 10, false}};
        AvgInStdDepthSect = false;
        ShowDypSectSnitt = false;
        SelUpCast = false;
        scenario("stdtable");
        openSeries("STD");
    }
    void TearDown() override
    {
        // LoadStdTables is called before the base teardown, after SetUp overwrote the shared
        // depth, temperature and section tables.
        LoadStdTables();
        ExportTest::TearDown();
    }

    void run(int kind, int contents, int mode, const std::string& file)
    {
        TListExportChoices c;
        c.Contents = contents;
        c.Mode = mode;
        c.Sep = ";";
        // The queued answer is the path the export's file prompt receives.
        answer({(dir / file).string()});
        ExportStdTable(kind, c);
    }

    // There are 33 depths, and the initializer must not exceed StdDepthCount.
    static constexpr int32_t kDepths[StdDepthCount] = {1,   2,   3,   5,   7,   10,  15,  20,  25,  30,  40,
                                                       50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 225,
                                                       250, 275, 300, 325, 350, 375, 400, 425, 450, 475, 500};
};

} // namespace

TEST_F(StdTableExport, EveryKindInEveryLayout)
{
    for (int kind : {stkStdDepths, stkStdTemps, stkDepthSections}) {
        const std::string k = std::to_string(kind);
        SCOPED_TRACE("kind " + k);
        // A name without an extension gets ".txt" in the standard layout and ".prn" in the MSDOS
        // layout.
        run(kind, TListExportChoices::AllInOneFile, lemStandard, "all" + k);
        EXPECT_EQ(bytes("all" + k + ".txt"), expected("std" + k + ".txt"));
        run(kind, TListExportChoices::AllInOneFile, lemMsdos, "all" + k);
        EXPECT_EQ(bytes("all" + k + ".prn"), expected("std" + k + ".prn"));
        // One file per series inserts "_Ser01" and "_Ser02" before the extension, and the named
        // file itself is not written.
        run(kind, TListExportChoices::SeriesInSeparateFiles, lemStandard, "apart" + k + ".txt");
        EXPECT_EQ(bytes("apart" + k + "_Ser01.txt"), expected("std" + k + "_Ser01.txt"));
        EXPECT_EQ(bytes("apart" + k + "_Ser02.txt"), expected("std" + k + "_Ser02.txt"));
        EXPECT_FALSE(exists("apart" + k + ".txt"));
        run(kind, TListExportChoices::SelectedMeasurements, lemStandard, "sel" + k);
        EXPECT_EQ(bytes("sel" + k + ".txt"), expected("std" + k + "_selected.txt"));

        // The selection is the one before the export.
        EXPECT_EQ(SelSeries, 1);
        // The selection covers the first series from row 0 to row 6, and the export leaves it
        // unchanged.
        EXPECT_EQ(SelFirst, 0);
        EXPECT_EQ(SelLast, 6);
    }
    // None of the exports shows a message.
    EXPECT_TRUE(fstest::shown().empty());
}

TEST_F(StdTableExport, ExistingFilesAreReplacedOnlyWhenTheUserAgrees)
{
    kvtest::writeFileBytes(dir / "t_Ser02.txt", "old");
    TListExportChoices c;
    c.Contents = TListExportChoices::SeriesInSeparateFiles;
    // Answering "no" writes nothing, not even the series file that did not exist yet.
    answer({(dir / "t.txt").string(), "no"});
    ExportStdTable(stkStdDepths, c);
    EXPECT_EQ(fstest::shown(), std::vector<std::string>{"Overwrite existing export files?"});
    EXPECT_EQ(bytes("t_Ser02.txt"), "old");
    EXPECT_FALSE(exists("t_Ser01.txt"));

    answer({(dir / "t.txt").string(), "yes"});
    ExportStdTable(stkStdDepths, c);
    EXPECT_EQ(bytes("t_Ser02.txt"), expected("std1_Ser02.txt"));

    fstest::resetPrompt();
    kvtest::writeFileBytes(dir / "one.txt", "old");
    c.Contents = TListExportChoices::AllInOneFile;
    answer({(dir / "one.txt").string(), "no"});
    ExportStdTable(stkStdTemps, c);
    // A single file is asked about by its full path, with "\r" separating the lines.
    EXPECT_EQ(fstest::shown(), std::vector<std::string>{(dir / "one.txt").string() +
                                                        "\rThis file already exists.\rDo you want to replace it?"});
    EXPECT_EQ(bytes("one.txt"), "old");

    // Without an open set nothing is asked or written.
    RecordsLoaded = false;
    fstest::resetPrompt();
    // Without records loaded, the export neither prompts for a name nor writes.
    ExportStdTable(stkStdTemps, c);
    EXPECT_TRUE(fstest::scripted().asked.empty());
}
