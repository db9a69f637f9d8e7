// The measurement list's texts: every row and the average line of fixture
// sets compared with the texts a small script computes from the set's files
// and the published equations; the series marks and the rows of the
// "only selected series" view; the columns' widths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "support/command_output.h"
#include "terminal/data/file_set_fixture.h"
#include "terminal/data/seawater.h"
#include "terminal/data/sel_stats.h"
#include "terminal/data/selection.h"
#include "terminal/ui/core/views/list_rows.h"
#include "terminal/ui/core/views/series_loaded.h"

using namespace kvdata;

using namespace kvui;

namespace {

std::vector<std::string> split(const std::string& line, char sep)
{
    std::vector<std::string> out;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, sep))
        out.push_back(cell);
    if (!line.empty() && line.back() == sep)
        out.emplace_back();
    return out;
}

std::vector<std::string> scriptLines(const std::string& args)
{
    const std::string cmd = std::string(fstest::Python) + " '" +
                            (kvtest::sourceDir() / "tests/terminal/ui/fixtures/list_rows.py").string() + "' " + args;
    std::vector<std::string> lines;
    int status = 0;
    std::istringstream in(kvtest::commandOutput(cmd, &status));
    if (status != 0)
        ADD_FAILURE() << cmd;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

class ListRows : public fstest::FileSetTest {
protected:
    void SetUp() override
    {
        fstest::FileSetTest::SetUp();
        make({"full", "rinko", "oddities", "listwide"});
        DensityMode = 2;
        CalcDensity = false;
        OxygenUnit = 0;
        DepthMode = 0;
    }
    void TearDown() override
    {
        SelectionValid = false;
        UseGpsPos = false;
        DepthMode = 0;
        OxygenUnit = 0;
        fstest::FileSetTest::TearDown();
    }

    // Opens a set as the main window does and selects a whole series.
    void openSet(const std::string& name, int32_t series)
    {
        ASSERT_TRUE(open(name));
        TakeSetSettings();
        SetViewDescriptors();
        BuildColumnTitles();
        SelSeries = CurSeries = series;
        NySerie(false);
        SelInterval = RefTable[series].Interval;
        SelectionValid = true;
        ComputeSelectionStats();
    }
};

TEST_F(ListRows, RowsAndAveragesReadAsComputedFromTheFiles)
{
    struct Case {
        const char* set;
        int depthMode, oxUnit;
        bool gps;
        int series;
    };
    for (const Case c : {Case{"FULL", 0, 0, true, 1}, Case{"FULL", 1, 1, false, 2}, Case{"RINKO", 0, 1, false, 2},
                         Case{"ODD", 1, 0, true, 1}, Case{"WIDE", 0, 0, false, 1}}) {
        SCOPED_TRACE(std::string(c.set) + " depth mode " + std::to_string(c.depthMode) + " unit " +
                     std::to_string(c.oxUnit));
        DepthMode = static_cast<TDepthMode>(c.depthMode);
        OxygenUnit = static_cast<TOxygenUnit>(c.oxUnit);
        UseGpsPos = c.gps;
        openSet(c.set, c.series);
        const std::vector<std::string> expected =
            scriptLines(base(c.set) + " " + std::to_string(c.depthMode) + " " + std::to_string(c.oxUnit) + " " +
                        (c.gps ? "1 " : "0 ") + std::to_string(SelFirst) + " " + std::to_string(SelLast));
        ASSERT_EQ(expected.size(), static_cast<size_t>(MeasCount) + 1);

        ListRowWriter rows(0, false);
        for (int32_t i = 0; i < MeasCount; ++i) {
            const ListRow row = rows.Next();
            ASSERT_TRUE(row.Drawn);
            EXPECT_EQ(row.Cells.size(), static_cast<size_t>(ColumnCount));
            std::string line = row.Mark ? "*" : "";
            for (const std::string& cell : row.Cells)
                line += "\t" + cell;
            EXPECT_EQ(line, expected[static_cast<size_t>(i)]) << "row " << i;
        }
        // The averages stand under the value columns, from salinity to depth.
        const std::vector<std::string> avg = AverageCells();
        std::vector<std::string> want = split(expected.back(), '\t');
        want.erase(want.begin());
        ASSERT_GE(avg.size(), 2u);
        EXPECT_TRUE(avg[0].empty() && avg[1].empty());
        EXPECT_EQ(std::vector<std::string>(avg.begin() + 2, avg.end()), want);
    }
    // Painting moves the series cursor; it comes back to the selected series.
    EXPECT_EQ(CurSeries, SelSeries);
}

// A value that cannot be computed reads as the set's marker: the EOS-80
// sigma-t of a slightly negative salinity (a sensor in fresh water), the
// concentration of a missing saturation. Neither is NaN, in a row or in the
// average line, which stands over the values that could be computed.
TEST_F(ListRows, ValuesThatCannotBeComputedReadAsTheMarker)
{
    DensityMode = 1;
    openSet("FULL", 1);
    ASSERT_LT(SelFirst + 1, SelLast);
    MeasRec(SelFirst).Sal = -0.3;
    OxRec(SelFirst + 1).OxSat = -999;
    ComputeSelectionStats();
    const auto column = [](const char* title) {
        const auto at = std::find(ColumnTitles, ColumnTitles + ColumnCount, std::string(title));
        EXPECT_NE(at, ColumnTitles + ColumnCount) << title;
        return static_cast<size_t>(at - ColumnTitles);
    };
    const size_t sigma = column("Sig T"), conc = column("mg/l");
    EXPECT_EQ(ListCells(SelFirst, 1)[sigma], "-999.000");
    EXPECT_EQ(ListCells(SelFirst + 1, 1)[conc], "-999.00");
    const std::vector<std::string> avg = AverageCells();
    for (const size_t k : {sigma, conc})
        EXPECT_EQ(avg[k].find_first_not_of("0123456789."), std::string::npos) << avg[k];
}

TEST_F(ListRows, SeriesMarksAndTheOnlySelectedSeriesView)
{
    openSet("FULL", 2);
    // A list scrolled into the middle of a series starts with its number and no mark.
    {
        ListRowWriter rows(2, false);
        const ListRow first = rows.Next();
        EXPECT_FALSE(first.Mark);
        EXPECT_EQ(first.Cells[0], "1");
        rows.Next();
        rows.Next();
        const ListRow second = rows.Next();  // record 5, the first of series 2
        EXPECT_TRUE(second.Mark);
        EXPECT_EQ(second.Cells[0], "2");
    }
    // Only the selected series: other rows are blank; the records of the
    // series outside a trimmed selection are drawn inactive.
    SelFirst = SelLast = 6;
    ListRowWriter rows(0, true);
    std::vector<ListRow> all;
    for (int i = 0; i < MeasCount; ++i)
        all.push_back(rows.Next());
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(all[static_cast<size_t>(i)].Drawn) << i;
        EXPECT_FALSE(all[static_cast<size_t>(i)].Mark) << i;
    }
    EXPECT_TRUE(all[5].Drawn && all[5].Mark && all[5].Inactive);
    EXPECT_TRUE(all[6].Drawn && !all[6].Mark && !all[6].Inactive);
    EXPECT_TRUE(all[7].Drawn && all[7].Inactive);

    // The scroll range: the selected records, or the whole selected series.
    EXPECT_EQ(ListScrollRange(false).First, 6);
    EXPECT_EQ(ListScrollRange(false).Last, 6);
    EXPECT_EQ(ListScrollRange(true).First, 5);
    EXPECT_EQ(ListScrollRange(true).Last, 7);
    SelectionValid = false;
    EXPECT_LT(ListScrollRange(false).Last, ListScrollRange(false).First);
    EXPECT_TRUE(AverageCells().empty());
}

TEST_F(ListRows, ColumnsAreAsWideAsTheirTitlesAndFields)
{
    openSet("FULL", 1);
    // One character a pixel: width = max(title + 3 blanks, field width + 1 digits).
    const std::vector<int> widths = ListColumnWidths([](const std::string& t) { return static_cast<int>(t.size()); });
    ASSERT_EQ(widths.size(), static_cast<size_t>(ColumnCount));
    EXPECT_EQ(ColumnTitles[0], "Ser");
    EXPECT_EQ(widths[0], 6);  // "Ser   " beats 3 + 1 digits
    EXPECT_EQ(ColumnTitles[2], "Sal.");
    EXPECT_EQ(widths[2], 7);  // field width 6 + 1 beats "Sal.   "
}

TEST_F(ListRows, WidestTextsAreThoseOfTheWidestValuesShown)
{
    // One character a pixel. The widest texts of each column are as long as
    // the longest cell the script writes for the records, except where a
    // salinity is too long for its field (ODD's 123456.789, shown as "-  ",
    // and so its density): there the column leaves room for the longest
    // value that still fits, 6 + 2 characters.
    struct Case {
        const char* set;
        bool gps;
        int series;
    };
    for (const Case c : {Case{"WIDE", false, 1}, Case{"FULL", true, 2}, Case{"ODD", true, 1}}) {
        SCOPED_TRACE(c.set);
        UseGpsPos = c.gps;
        openSet(c.set, c.series);
        std::vector<std::string> lines =
            scriptLines(base(c.set) + " 0 0 " + (c.gps ? "1 " : "0 ") + std::to_string(SelFirst) + " " +
                        std::to_string(SelLast));
        ASSERT_EQ(lines.size(), static_cast<size_t>(MeasCount) + 1);
        lines.pop_back();  // the averages
        std::vector<size_t> longest(static_cast<size_t>(ColumnCount), 0);
        for (const std::string& line : lines) {
            const std::vector<std::string> cells = split(line, '\t');
            for (size_t k = 1; k < cells.size(); ++k)
                longest[k - 1] = std::max(longest[k - 1], cells[k].size());
        }
        if (std::string(c.set) == "ODD")
            for (size_t k = 0; k < longest.size(); ++k)
                if (ColumnTitles[k] == "Sal." || ColumnTitles[k] == "Sig T")
                    longest[k] = 8;
        const TColumnTexts widest = ListWidestTexts(0, MeasCount - 1, false);
        ASSERT_EQ(widest.size(), static_cast<size_t>(ColumnCount));
        for (size_t k = 0; k < widest.size(); ++k) {
            size_t n = 0;
            for (const std::string& t : widest[k]) {
                n = std::max(n, t.size());
                EXPECT_EQ(t.find_first_of("123456789"), std::string::npos) << t;  // digits read as 0
            }
            EXPECT_EQ(n, longest[k]) << ColumnTitles[k];
        }
        // A missing fix does not hide the southern latitude of its sign (ODD's -0.5).
        if (std::string(c.set) == "ODD") {
            const auto& lat = widest[static_cast<size_t>(ColumnCount) - 2];
            EXPECT_NE(std::find(lat.begin(), lat.end(), "0\xC2\xB0 00.0000' S"), lat.end());
        }
        // Each column holds its widest text and one digit more.
        const std::vector<int> widths =
            ListColumnWidths([](const std::string& t) { return static_cast<int>(t.size()); }, widest);
        for (size_t k = 0; k < widths.size(); ++k)
            EXPECT_GE(static_cast<size_t>(widths[k]), longest[k] + 1) << ColumnTitles[k];
    }
}

} // namespace
