// The page geometry and list texts of the printouts without a printer: the
// margin steps of the page-setup dialog, margins raised to the printer's
// unprintable border and kept on the sheet, the page rectangle of both
// orientations, the header block's height, the fitting of columns with a
// shrinking font, and the series and position lines of the printed list.
#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <vector>

#include "terminal/data/cast_fixture.h"
#include "terminal/ui/core/print/print_layout.h"

using namespace kvdata;

using namespace kvui;

namespace {

// An A4 sheet at 10 pixels per millimetre with a border that cannot be
// printed of 4 mm left, 5 mm top, 6 mm right and 7 mm bottom.
TPageMetrics a4()
{
    TPageMetrics m;
    m.PxPerMmX = m.PxPerMmY = 10;
    m.PaperWidthMm = 210;
    m.PaperHeightMm = 297;
    m.UnprintLeft = 4, m.UnprintTop = 5, m.UnprintRight = 6, m.UnprintBottom = 7;
    m.PageWidth = (210 - 4 - 6) * 10;   // 2000
    m.PageHeight = (297 - 5 - 7) * 10;  // 2850
    return m;
}

// A font whose every character is as wide as its point size.
class FakeMeasure : public TTextMeasure {
public:
    explicit FakeMeasure(int size) : size_(size) {}
    void SetPointSize(int s) override { size_ = s; }
    int PointSize() const override { return size_; }
    int TextWidth(const std::string& t) override { return static_cast<int>(t.size()) * size_; }

private:
    int size_;
};

} // namespace

TEST(PrintLayout, MarginStepsToHalfCentimetresAndNeverBelowTheBorder)
{
    struct Case {
        const char* text;
        bool up;
        double minCm;
        const char* expected;
    } cases[] = {
        {"1.2", true, 0, "1.5"},  {"1.2", false, 0, "0.5"}, {"1.0", true, 0, "1.5"},
        {"1.0", false, 0, "0.5"}, {"1,2", true, 0, "1.5"},  // either decimal sign
        {"1.25", true, 0, "2.0"},                            // 3.5 halves to 4
        {"0.75", true, 0, "1.0"},                            // 2.5 halves to 2
        {"0.2", false, 0.4, "0.4"},                          // raised to the border
        {"abc", true, 0.4, "0.4"},                           // not a number: only raised
        {"", false, 0.6, "0.6"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepMarginText(c.text, c.up, c.minCm), c.expected) << c.text << (c.up ? " up" : " down");
}

// A margin is stored as centimetres with one decimal, or with as many as a
// margin stored by hand holds, so that a new start reads the same margin.
TEST(PrintLayout, MarginTextReadsBackAsTheSameMargin)
{
    // Stored texts, read as the start reads them (x 10), and written back.
    const std::pair<const char*, const char*> stored[] = {
        {"1", "1.0"},         {"2.0", "2.0"},   {"1.5", "1.5"},   {"1.25", "1.25"}, {"1.234", "1.234"},
        {"0.35", "0.35"},     {"1.55", "1.55"}, {"0", "0.0"},     {"0.1", "0.1"},   {"12.3456789", "12.3456789"},
        {"0.42333", "0.42333"},
    };
    const auto number = [](const std::string& t) {
        double v = -1;
        std::from_chars(t.data(), t.data() + t.size(), v);
        return v;
    };
    for (const auto& [text, written] : stored) {
        const double mm = number(text) * 10;
        EXPECT_EQ(MarginText(mm), written) << text;
    }
    // A margin raised to a printer's border of 1/6 inch (4.2333... mm) reads
    // back exactly.
    const double border = 25.4 / 6;
    const std::string text = MarginText(border);
    EXPECT_EQ(number(text) * 10, border) << text;
}

// The names over side-by-side axes: centred over their axes where they fit,
// kept on the page, the font shrunk while two in a row would come closer
// than a blank, and at the smallest size each cut to the room between the
// middles of its axis and its neighbours'. (Every character is as wide as the
// point size; a blank too.)
TEST(PrintLayout, NamesOverSideBySideAxesShrinkThenShortenRatherThanMeet)
{
    struct Case {
        const char* what;
        std::vector<std::vector<TRowName>> rows;
        int left, right;
        int size;                                  // expected point size
        std::vector<std::vector<TPlacedName>> at;  // expected left and width
    } cases[] = {
        {"centred", {{{"Salinity", 100}, {"Temperature", 300}}, {{"Sigma", 200}}}, 0, 1000, 10,
         {{{60, 80}, {245, 110}}, {{175, 50}}}},
        {"kept on the page", {{{"Conductivity", 30}, {"S. vel.", 990}}}, 0, 1000, 10, {{{0, 120}, {930, 70}}}},
        // 100 wide each, 0 apart at 10 points; at 9 points 10 apart, a blank's 9.
        {"shrunk", {{{"ABCDEFGHIJ", 100}, {"KLMNOPQRST", 200}}, {{"x", 150}}}, 0, 1000, 9,
         {{{55, 90}, {155, 90}}, {{146, 9}}}},
        // At 8 points 80 wide, 30 apart: each in its room, 8 kept free between.
        {"cut", {{{"ABCDEFGHIJ", 100}, {"KLMNOPQRST", 130}}}, 70, 160, 8, {{{70, 41}, {119, 41}}}},
        {"moved within its room", {{{"ABCDEFGHIJ", 100}, {"KLMNOPQRST", 130}}}, 0, 1000, 8, {{{31, 80}, {119, 80}}}},
    };
    for (const Case& c : cases) {
        FakeMeasure measure(10);
        const TNameRowsFit fit = FitNameRows(c.rows, c.left, c.right, 8, measure);
        EXPECT_EQ(fit.PointSize, c.size) << c.what;
        ASSERT_EQ(fit.Rows.size(), c.at.size()) << c.what;
        for (std::size_t r = 0; r < c.at.size(); ++r) {
            ASSERT_EQ(fit.Rows[r].size(), c.at[r].size()) << c.what;
            for (std::size_t k = 0; k < c.at[r].size(); ++k) {
                EXPECT_EQ(fit.Rows[r][k].Left, c.at[r][k].Left) << c.what << " row " << r << " name " << k;
                EXPECT_EQ(fit.Rows[r][k].Width, c.at[r][k].Width) << c.what << " row " << r << " name " << k;
            }
        }
    }
}

TEST(PrintLayout, MarginsInsideTheBorderAreRaisedAndTheRectangleFollowsTheSheet)
{
    const TPageMetrics m = a4();
    TMargins margins{0, 20, 15, 3};
    EXPECT_TRUE(BoundMargins(margins, m));
    EXPECT_EQ(margins, (TMargins{4, 20, 15, 7}));  // a margin of 0 prints at the border

    // Portrait: offsets from the printable area's origin.
    const TPageRect p = PageRectOf(margins, m, false);
    EXPECT_EQ(p.Left, 0);
    EXPECT_EQ(p.Right, 2000 - 140);
    EXPECT_EQ(p.Top, 100);
    EXPECT_EQ(p.Bottom, 2850);

    // Landscape: the right margin is at the top of the turned page, the left
    // one at its bottom, top and bottom margins at its left and right.
    const TPageRect l = PageRectOf(margins, m, true);
    EXPECT_EQ(l.Top, 140);
    EXPECT_EQ(l.Bottom, 2000 - 0);
    EXPECT_EQ(l.Left, 100);
    EXPECT_EQ(l.Right, 2850 - 0);
}

TEST(PrintLayout, HugeMarginsLeaveAPageBetweenThem)
{
    const TPageMetrics m = a4();
    TMargins margins{500, 500, 400, 400};
    BoundMargins(margins, m);
    for (bool landscape : {false, true}) {
        const TPageRect r = PageRectOf(margins, m, landscape);
        EXPECT_GT(r.Width(), 0) << landscape;
        EXPECT_GT(r.Height(), 0) << landscape;
        EXPECT_GE(r.Left, 0);
        EXPECT_GE(r.Top, 0);
    }
    EXPECT_DOUBLE_EQ(margins[meLeft], 0.4 * 210);
    EXPECT_DOUBLE_EQ(margins[meTop], 0.4 * 297);
}

TEST(PrintLayout, HeaderBlockGrowsWithThePositionsShown)
{
    EXPECT_EQ(HeaderBlockLines(false, false, true), 4);
    EXPECT_EQ(HeaderBlockLines(true, false, true), 5);
    EXPECT_EQ(HeaderBlockLines(true, false, false), 5);
    EXPECT_EQ(HeaderBlockLines(true, true, true), 6);
    EXPECT_EQ(HeaderBlockLines(true, true, false), 8);
}

TEST(PrintLayout, ColumnsSpreadOverThePageAndShrinkTheFontWhenTheyDoNotFit)
{
    // Three list columns of 4 digits with short titles: at 12 points each is
    // (4 + 1) x 12 = 60 wide, a letter more after the first does not matter.
    {
        FakeMeasure m(12);
        const TColumnFit f = FitColumns({"No", "Sal", "T"}, {4, 4, 4}, true, 300, m);
        EXPECT_EQ(f.PointSize, 12);
        EXPECT_EQ(f.Gap, (300 - 180) / 2);
        EXPECT_EQ(f.Edges, (std::vector<int>{60, 120 + 60, 180 + 120}));
    }
    // The spare width between columns is at most 120 pixels.
    {
        FakeMeasure m(12);
        const TColumnFit f = FitColumns({"No", "Sal"}, {4, 4}, true, 5000, m);
        EXPECT_EQ(f.Gap, 120);
        EXPECT_EQ(f.Edges, (std::vector<int>{60, 240}));
    }
    // Tables take digits x width of "0" and the title plus a letter: four
    // titles of 9 characters need 9 + 3 x 10 = 39 characters; 400 pixels
    // hold them at 10 points (390) but not at 11 (429).
    {
        FakeMeasure m(12);
        const TColumnFit f = FitColumns({"Temperatu", "Salinity1", "Conductiv", "Oxygen123"}, {2, 2, 2, 2}, false,
                                        400, m);
        EXPECT_EQ(f.PointSize, 10);
        EXPECT_EQ(f.Gap, (400 - 390) / 3);
    }
    // Values wider than their fields: a column holds its widest value and,
    // after the first, one "0" more; the first column only the value.
    // "-999.000" (8 characters) in a field of 4 digits takes 9 x 12.
    {
        FakeMeasure m(12);
        const TColumnFit f =
            FitColumns({"No", "Sal", "T"}, {4, 4, 4}, true, 300, m, {{"-00000"}, {"-000.000", "00.000"}, {"0.0"}});
        EXPECT_EQ(f.PointSize, 12);
        EXPECT_EQ(f.Edges, (std::vector<int>{72, 72 + 108 + f.Gap, 72 + 108 + 60 + 2 * f.Gap}));
        EXPECT_EQ(f.Gap, (300 - 240) / 2);
    }
    // Far too many columns: 1 point, and they overlap instead of shrinking on.
    {
        FakeMeasure m(12);
        const TColumnFit f = FitColumns(std::vector<std::string>(40, "Column"), std::vector<int>(40, 8), true, 100, m);
        EXPECT_EQ(f.PointSize, 1);
        EXPECT_EQ(f.Gap, 0);
        EXPECT_EQ(f.Edges.back(), 9 + 39 * 9);
    }
}

namespace {
class PrintListLines : public casttest::CastTest {};
} // namespace

TEST_F(PrintListLines, SeriesLinesNameStartIntervalAndIntegration)
{
    addSeries(at({1, 2}), 1, 30, {24, 3, 5, 13, 7, 9});
    addSeries(at({1, 2}), 101, 120, {24, 11, 6, 8, 0, 5});
    addSeries(at({1, 2}), 201, 59);
    addSeries(at({1, 2}), 301, 90);
    RefTable[2].TimeZone = 0;
    RefTable[1].Integration = -2;
    RefTable[2].Integration = -1;
    RefTable[3].Integration = 0;
    RefTable[4].Integration = 16;
    EXPECT_EQ(ListSeriesStartLine(1), "Start of meas series no. 1. Date: 05.Mar-24 Time: 13:07:09");
    EXPECT_EQ(ListSeriesStartLine(2), "Start of meas series no. 2. Date: 06.Nov-24 Time: 08:00:05 GMT");
    EXPECT_EQ(ListSeriesIntervalLine(1), "Interval: 30sec");
    EXPECT_EQ(ListSeriesIntervalLine(2), "Interval: 2min, Burst mode");
    EXPECT_EQ(ListSeriesIntervalLine(3), "Interval: 59sec, Integration No");
    EXPECT_EQ(ListSeriesIntervalLine(4), "Interval: 1min, Integration: 16");  // 90 s: whole minutes
    EXPECT_EQ(ListSeriesStartLine(5), "");
}

TEST_F(PrintListLines, SeriesSalinityAndChartDatumWithoutSalinitySensors)
{
    setSensors(smTemp | smDepth);
    addSeries(at({1, 2}), 1, 10);
    RefTable[1].Integration = -2;
    RefTable[1].SeriesSal = 33.5;
    RefTable[1].ChartDatum = 1.25;
    EXPECT_EQ(ListSeriesIntervalLine(1), "Interval: 10sec, Salinity: 33.50\xE2\x80\xB0, Chart Datum: 1.250 dbar")
        << "salinity with its decimals and unit";
}

// Each series' own position lines, worded as the main window's labels:
// start and end, a start alone, none; none at all with positions off. A
// longitude that is not a number (-999) counts as no position.
TEST_F(PrintListLines, PositionLinesAreTheSeriesOwn)
{
    for (int s = 0; s < 4; ++s)
        addSeries(at({1, 2}), 1 + 100 * s, 10);
    RefTable[1].StartLat = 60.5, RefTable[1].StartLon = -5.25;
    RefTable[1].EndLat = -0.5, RefTable[1].EndLon = 179.75;
    RefTable[2].StartLat = 10.125, RefTable[2].StartLon = 105.5;
    RefTable[4].StartLat = 59.5, RefTable[4].StartLon = -999;
    UseGpsPos = true;
    const std::vector<std::vector<std::string>> want{
        {"Start position: 60\xC2\xB0 30.0000' N  5\xC2\xB0 15.0000' W",
         "End position: 0\xC2\xB0 30.0000' S  179\xC2\xB0 45.0000' E"},
        {"Position: 10\xC2\xB0 7.5000' N  105\xC2\xB0 30.0000' E"},
        {},
        {},
    };
    for (int s = 1; s <= 4; ++s)
        EXPECT_EQ(ListSeriesPositionLines(s), want[s - 1]) << s;
    EXPECT_TRUE(ListSeriesPositionLines(5).empty());
    UseGpsPos = false;
    EXPECT_TRUE(ListSeriesPositionLines(1).empty());
}
