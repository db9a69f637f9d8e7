// The bulk level export and the section (iso-line) export: the files worked
// out from their rules, the commands with their questions, and the station
// dialogs' rules.
#include "export_fixture.h"

#include "terminal/export/bulk_levels.h"
#include "terminal/export/section_export.h"

using namespace kvdata;

using namespace exporttest;

TEST_F(ExportTest, BulkLevelsOfEverySeriesOfEveryFile)
{
    scenario("bulk");
    kvtest::writeFileBytes(dir / "src" / "notes.txt", "not a set");
    int closed = 0;
    TBulkExportHost host;
    host.CloseSeriesFile = [&] { ++closed; };
    // A file chosen in the source folder names the folder; ".txt" is added.
    answer({(dir / "src" / "B2.KV5").string(), (dir / "levels").string()});
    BulkExportCommand(host);
    EXPECT_EQ(bytes("levels.txt"), expected("bulk.txt"));
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(fstest::shown().empty());

    // No to the replace question writes nothing.
    answer({(dir / "src" / "B2.KV5").string(), (dir / "levels.txt").string(), "no"});
    kvtest::writeFileBytes(dir / "levels.txt", "old");
    BulkExportCommand(host);
    EXPECT_EQ(bytes("levels.txt"), "old");

    // A set that cannot be read ends the export: reported, no file written.
    fstest::resetPrompt();
    kvtest::writeFileBytes(dir / "src" / "B0.KV5", "short");
    EXPECT_FALSE(BulkExportSelected({(dir / "src" / "B0.KV5").string(), (dir / "src" / "B1.KV5").string()},
                                    (dir / "broken.txt").string()));
    EXPECT_FALSE(exists("broken.txt"));
    const std::vector<std::string> messages = fstest::shown();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().rfind("Export error:", 0), 0u) << messages.back();
}

TEST_F(ExportTest, BulkOxygenConcentrationOnlyFromRecordsWithTemperatureAndSalinity)
{
    // A salinity-conductivity probe with an oxygen sensor, ml/l: a record
    // without temperature (first series) or salinity (second) has no
    // concentration, so the levels beside it get a blank oxygen column.
    scenario("bulkox");
    OxygenUnit = 1;
    ASSERT_TRUE(BulkExportSelected({base("BOX") + ".KV5"}, (dir / "levels.txt").string()));
    EXPECT_EQ(bytes("levels.txt"), expected("bulkox.txt"));
}

TEST_F(ExportTest, BulkLevelLineLeavesOutWhatANeighbourLacks)
{
    TLevelValues upper{10.0, 35.0, -999, -999, 2.0, 1.0};
    TLevelValues lower{8.0, -999, -999, -999, -999, 3.0};
    // Temperature interpolated; salinity and turbidity lack the lower value.
    EXPECT_EQ(LevelLine(2, upper, lower), "    2.0    9.0000" + std::string(40, ' '));
    upper.S = -999;
    EXPECT_EQ(LevelLine(2, upper, lower), "");
    EXPECT_EQ(InterpolateLevel(20.0, 10.0, 2.0, 1.0, 3.0), 15.0);
}

namespace {

class Section : public ExportTest {
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        if (IsSkipped())
            return;
        scenario("section");
        SelUpCast = false;
    }

    // Two stations at X 0 and 10 with depths 50 and 80; borders 0/40 and 10/90.
    TSurferDlgLogic stations() const
    {
        TSurferDlgLogic d;
        d.Members = {TMyMember{base("ST1"), 0, 101, 105, 0, 4, 50, false, 1},
                     TMyMember{base("ST2"), 10, 501, 504, 0, 3, 80, false, 1}};
        d.CommonMask = (smSal | smCond | smTemp | smDepth | smSoundVel) & (smSal | smCond | smTemp | smDepth |
                                                                          smSoundVel | smOxygen);
        d.EditLeftX = "0";
        d.EditLeftD = "40";
        d.EditRightX = "10";
        d.EditRightD = "90";
        return d;
    }
};

} // namespace

TEST_F(Section, DataSummaryAndBlankingFiles)
{
    TSurferDlgLogic d = stations();
    const std::string out = base("SECT");
    TSectionFiles files = SectionFiles(d, out);
    EXPECT_EQ(files.Dat, expected("sect.DAT"));
    EXPECT_EQ(files.Drf, expected("sect.DRF"));
    EXPECT_EQ(files.Bln, expected("sect.BLN"));

    SelUpCast = true;  // rows from the deepest record upwards
    EXPECT_EQ(SectionFiles(d, out).Dat, expected("sect_up.DAT"));

    // An empty right-border X takes the greatest station X.
    d.EditRightX = "";
    EXPECT_EQ(listtest::lines(BlankingFile(d)).at(4), "10 -90");
    d.EditLeftX = "left";
    EXPECT_EQ(listtest::lines(BlankingFile(d)).at(1), "0 -40");
}

// A record missing a value of its row (temperature, sound velocity,
// pressure, or a sigma-t that a negative salinity does not have) is left out
// of the data file, down-cast and up-cast alike, and the records after it
// are judged against the last row written.
TEST_F(ExportTest, SectionLeavesOutRecordsWithAMissingValue)
{
    scenario("missing");
    TSurferDlgLogic d;
    d.Members = {TMyMember{base("ST3"), 20, 601, 611, 0, 10, 10, false, 1}};
    d.CommonMask = smSal | smCond | smTemp | smDepth | smSoundVel;
    for (bool up : {false, true}) {
        SelUpCast = up;
        EXPECT_EQ(SectionFiles(d, base("SECT3")).Dat, expected(up ? "sect3_up.DAT" : "sect3.DAT")) << up;
    }
}

// A section whose stations have no record with every value of a row: that is
// said, and none of the three files is written.
TEST_F(ExportTest, SectionWithoutARowSaysSoAndWritesNoFile)
{
    scenario("missing");
    SelUpCast = false;
    TSurferDlgLogic d;
    d.Members = {TMyMember{base("PNONE"), 20, 801, 804, 0, 3, 10, false, 1}};
    d.CommonMask = smSal | smCond | smTemp | smDepth | smSoundVel;
    answer({base("NONE") + ".dat"});
    SurferOKBtnClick(d);
    for (const char* ext : {".DAT", ".DRF", ".BLN"})
        EXPECT_FALSE(exists(std::string("NONE") + ext)) << ext;
    EXPECT_EQ(fstest::shown(), std::vector<std::string>{"No sound velocity data in file!"});
    EXPECT_TRUE(MeasFileBase.empty());
}

TEST_F(Section, OkWritesTheThreeFilesAndLeavesTheSetClosed)
{
    SelUpCast = false;
    ASSERT_TRUE(open("ST1"));
    answer({base("SECT") + ".dat"});
    SurferOKBtnClick(stations());
    EXPECT_EQ(bytes("SECT.DAT"), expected("sect.DAT"));
    EXPECT_EQ(bytes("SECT.DRF"), expected("sect.DRF"));
    EXPECT_EQ(bytes("SECT.BLN"), expected("sect.BLN"));
    EXPECT_FALSE(RecordsLoaded);
    EXPECT_TRUE(MeasFileBase.empty());

    // A station whose set is gone: reported, no file replaced.
    TSurferDlgLogic d = stations();
    d.Members[1].FileBase = base("GONE");
    answer({base("SECT"), "yes"});
    SurferOKBtnClick(d);
    EXPECT_EQ(bytes("SECT.DAT"), expected("sect.DAT"));
    const std::vector<std::string> messages = fstest::shown();
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find("GONE.KV5"), std::string::npos);
}

TEST_F(Section, StationDialogs)
{
    int selections = 0;
    TSectionHost host;
    std::vector<std::string> files;
    host.ChooseSetFile = [&](const std::string&) -> std::optional<std::string> {
        if (files.empty())
            return std::nullopt;
        std::string f = files.front();
        files.erase(files.begin());
        return f;
    };
    host.ShowSelectDialog = [&](bool cancelHidden) {
        ++selections;
        EXPECT_TRUE(cancelHidden) << "a new file must get a selection";
        SelSeries = CurSeries = 1;
        NySerie(false);
        return true;
    };

    TSurferDlgLogic list;
    TSurferSelDlgLogic sel;
    sel.FormCreate();
    list.FormShow(sel);

    // Auto before a file is chosen: depth 0, locked.
    sel.CheckAuto = true;
    sel.CheckAutoClick();
    EXPECT_EQ(sel.EditDepth, "0");
    EXPECT_FALSE(sel.EditDepthEnabled);

    // A missing set is refused with a warning.
    files = {base("NONE.KV5")};
    sel.LoadClick(host);
    EXPECT_TRUE(sel.FileBase.empty());
    ASSERT_EQ(fstest::shown().size(), 1u);
    EXPECT_EQ(fstest::shown()[0], base("NONE") + ".KV5\rThis file cannot be found.\rMake sure that you have "
                                                 "specified the correct path and filename");

    // The first station: its file read, its series selected, Auto depth 12.5 -> 13.
    files = {base("ST1.KV5")};
    sel.LoadClick(host);
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(sel.EditFile, "ST1");
    EXPECT_EQ(sel.EditFirst, "101");
    EXPECT_EQ(sel.EditLast, "105");
    EXPECT_EQ(sel.EditDepth, "13");
    list.AddPrepare(sel);
    sel.EditX = "5";
    list.AddAccept(sel);
    ASSERT_EQ(list.Members.size(), 1u);
    EXPECT_EQ(list.Members[0].LastIndex, 4);
    EXPECT_EQ(list.EditRightX, "5");
    EXPECT_EQ(list.EditRightD, "13");
    EXPECT_EQ(list.RowText(0), "1\x0B" "5\x0B\tST1\t101\x0B" "105\x0B" "13\x0B");

    // The second station: X proposed one further on; oxygen is not common.
    list.AddPrepare(sel);
    EXPECT_EQ(sel.EditX, "6");
    files = {base("ST2.KV5")};
    sel.CheckAuto = false;
    sel.CheckAutoClick();
    EXPECT_TRUE(sel.EditDepthEnabled);
    sel.EditDepth = "80";
    sel.LoadClick(host);
    list.AddAccept(sel);
    ASSERT_EQ(list.Members.size(), 2u);
    EXPECT_EQ(list.ColumnSet() & smOxygen, 0);
    EXPECT_EQ(list.EditRightD, "80");

    // Editing the first row reads its own set again and leaves the border alone.
    list.EditPrepare(0, sel);
    EXPECT_EQ(MeasFileBase, base("ST1"));
    EXPECT_EQ(SelFirst, 0);
    EXPECT_EQ(SelLast, 4);
    EXPECT_EQ(sel.EditX, "5");
    sel.EditX = "2";
    sel.EditDepth = "oops";  // stops there: the depth keeps 0
    list.EditAccept(0, sel);
    EXPECT_EQ(list.Members[0].X, 2);
    EXPECT_EQ(list.Members[0].Depth, 0);
    EXPECT_EQ(list.EditRightX, "6");

    // Choosing the set in memory goes straight to the selection.
    host.ShowSelectDialog = [&](bool cancelHidden) {
        ++selections;
        EXPECT_FALSE(cancelHidden);
        return true;
    };
    files = {base("ST1.KV5")};
    const int before = selections;
    sel.LoadClick(host);
    EXPECT_EQ(selections, before + 1);
}
