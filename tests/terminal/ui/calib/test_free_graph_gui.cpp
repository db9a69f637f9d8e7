// The graph window over a thermistor (Steinhart-Hart) fit and a conductivity
// fit of the calibration pages: its series, labels, title and axis labels,
// and the window rendered offscreen (set KV_SCREENSHOT_DIR to keep the PNGs).
#include <gtest/gtest.h>

#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <qcustomplot.h>

#include <filesystem>

#include "terminal/calib/conductivity/conductivity_page.h"
#include "terminal/calib/thermistor/thermistor_page.h"
#include "terminal/data/helpers.h"
#include "terminal/ui/calib/free_graph_dlg.h"

using namespace kvdata;

using namespace kvui;

namespace {

// Eight resistance and temperature pairs for the Steinhart-Hart test, then four pairs for the
// conductivity test; each is kept as text and parsed with std::stod where a test needs the number.
const char* kR[] = {"2626.567", "2109.377", "1708.155", "1393.826", "1143.358", "944.386", "781.113", "651.309"};
const char* kT[] = {"-0.00910", "4.99300", "9.99630", "14.99960", "20.00340", "24.92620", "29.94090", "34.94690"};
const char* kN[] = {"15085", "24777", "37543", "42728"};
const char* kC[] = {"17.9668", "29.5970", "44.9440", "51.1524"};

void fill(TRawPage& page, const char* const* x, const char* const* y, int n)
{
    // The row count only grows: a page that already has more rows than n keeps them, and only rows
    // 1 to n are written.
    page.SetRowCount(std::max(n, page.Table.RowCount()));
    for (int r = 1; r <= n; ++r) {
        // Table rows and columns count from 1, so row r takes item r - 1; column 1 holds x and
        // column 2 holds y.
        page.Table.SetCell(1, r, x[r - 1]);
        page.Table.SetCell(2, r, y[r - 1]);
    }
    page.CommitAll();
    page.CommitCurrent(true);
}

// A residual as the points' labels show it: four decimals, trailing zeros off.
std::string residual(double v)
{
    // Zeros come off the end, then a lone point: "2.0000" becomes "2.", then "2", and a negative
    // value that rounds to zero ends as "-0".
    std::string s = FormatFixed(v, 4);
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

// As the calibration pages use the window: the green curve and the blue
// points on, the other two off, all empty.
void prepare(TdlgFreeGraph& g, const std::string& legend)
{
    // Every series is emptied first, so points from an earlier preparation of the same window do
    // not stay.
    for (auto* s : g.Series)
        s->Clear();
    // Only series 1 and 3 stay active, which is why the legend later counts two items.
    g.Series[0]->SetActive(false);
    g.Series[2]->SetActive(false);
    g.Series[1]->SetTitle(legend);
    g.Series[3]->SetTitle(legend);
}

void save(TdlgFreeGraph& g, const char* name)
{
    const char* dir = std::getenv("KV_SCREENSHOT_DIR");
    // Without the variable, or with it empty, nothing is written and the test passes the same way.
    if (!dir || !*dir)
        return;
    g.grab().save(QString::fromStdString((std::filesystem::path(dir) / name).string()));
}

class FreeGraph : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts from the same KelvinOffset, whatever an earlier test left in this
        // global.
        KelvinOffset = 273.15;
        graph.show();
        // The fixture stops here if the window is never exposed, so later grabs and axis ranges
        // come from a drawn window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&graph));
    }
    TdlgFreeGraph graph{nullptr};
};

} // namespace

TEST_F(FreeGraph, ItsLookWhenCreated)
{
    EXPECT_EQ(graph.windowTitle(), "Graph view");
    EXPECT_EQ(graph.Title(), "Conductivity\r\n.");
    EXPECT_EQ(graph.grFreeGraph->graphCount(), 4);
    EXPECT_FALSE(graph.Series[0]->Marks());
    EXPECT_TRUE(graph.Series[3]->Marks());
    EXPECT_EQ(graph.grFreeGraph->graph(0)->pen().color(), QColor(Qt::red));
    EXPECT_EQ(graph.grFreeGraph->graph(2)->scatterStyle().brush().color(), QColor(Qt::yellow));
    EXPECT_EQ(graph.grFreeGraph->graph(3)->scatterStyle().shape(), QCPScatterStyle::ssSquare);
    EXPECT_TRUE(graph.OKBtn->isDefault());
    // Cancel hides the window; it is shown again so that OK is also checked on a visible window.
    QTest::mouseClick(graph.CancelBtn, Qt::LeftButton);
    EXPECT_FALSE(graph.isVisible());
    graph.show();
    QTest::mouseClick(graph.OKBtn, Qt::LeftButton);
    EXPECT_FALSE(graph.isVisible());
}

// Left-axis labels: thousands grouped, at most five decimals, no trailing zeros.
TEST_F(FreeGraph, LeftAxisLabels)
{
    struct Case {
        QLocale locale;
        double value;
        const char* text;
    };
    const QLocale us(QLocale::English, QLocale::UnitedStates), de(QLocale::German, QLocale::Germany);
    // 0.000012 reads "0.00001" because of the five-decimal limit, and 1e-17 reads "0"; the German
    // locale swaps the group and decimal signs.
    const Case cases[] = {{us, 12345.678, "12,345.678"}, {us, 0.000012, "0.00001"}, {us, -2.5, "-2.5"},
                          {us, 40, "40"},                {us, 1e-17, "0"},          {de, 12345.678, "12.345,678"},
                          {de, 0.5, "0,5"}};
    // The default locale is restored after the loop, so later tests do not run under German.
    const QLocale saved;
    for (const auto& k : cases) {
        QLocale::setDefault(k.locale);
        EXPECT_EQ(GroupedNumberText(k.value), k.text) << k.value;
    }
    QLocale::setDefault(saved);
}

TEST_F(FreeGraph, SteinhartHartFitWithItsPoints)
{
    TThermistorPage t;
    fill(t, kR, kT, 8);
    ASSERT_TRUE(t.WriteEnabled);

    prepare(graph, "8 punkt");
    TFreeGraphSeries& curve = *graph.Series[1];
    TFreeGraphSeries& points = *graph.Series[3];
    double ssq = 0;
    // ssq adds up each squared residual and goes into the title with six decimals.
    for (int i = 0; i < 8; ++i) {
        const double R = std::stod(kR[i]), T = std::stod(kT[i]);
        points.AddXY(R, T, residual(t.Model(R) - T));
        ssq += (t.Model(R) - T) * (t.Model(R) - T);
    }
    // R runs from 400 to 3600 inclusive, which gives 3201 points and spans the data from 651.309
    // to 2626.567.
    for (int R = 400; R <= 3600; ++R)
        curve.AddXY(R, t.Model(R));
    graph.SetTitle("Temperature. ssq=" + FormatFixed(ssq, 6));
    graph.Redraw();

    EXPECT_EQ(curve.Count(), 3201);
    EXPECT_EQ(points.Count(), 8);
    // The first temperature is -0.00910, so Model(R) - T becomes Model(R) + 0.0091.
    EXPECT_EQ(points.Labels()[0], residual(t.Model(2626.567) + 0.0091));
    EXPECT_EQ(graph.grFreeGraph->legend->itemCount(), 2);
    EXPECT_FALSE(graph.Series[0]->Active());
    // The curve runs through the points' range.
    EXPECT_LT(graph.grFreeGraph->xAxis->range().lower, 651.309);
    EXPECT_GT(graph.grFreeGraph->yAxis->range().upper, 34.9469);
    EXPECT_NEAR(t.Model(1143.358), 20.0034, 0.05);
    save(graph, "free_graph_steinhart_hart.png");
}

TEST_F(FreeGraph, ConductivityFitWithItsPoints)
{
    TConductivityPage c;
    c.SetFormula(0);
    fill(c, kN, kC, 4);
    prepare(graph, "4 punkt");
    TFreeGraphSeries& curve = *graph.Series[1];
    TFreeGraphSeries& points = *graph.Series[3];
    for (int i = 0; i < 4; ++i) {
        const double N = std::stod(kN[i]), C = std::stod(kC[i]);
        points.AddXY(N, C, residual(c.Model(N) - C));
    }
    // i from 0 to 6554 gives 6555 points with N from 0 to 65540, which covers the data from 15085
    // to 42728.
    for (int i = 0; i <= 6554; ++i)
        curve.AddXY(i * 10.0, c.Model(i * 10.0));
    graph.SetTitle("Conductivity. ssq=0");
    graph.Redraw();

    EXPECT_EQ(curve.Count(), 6555);
    // The cubic runs through its four points: every residual reads 0.
    for (const auto& l : points.Labels())
        EXPECT_TRUE(l == "0" || l == "-0") << l;
    EXPECT_EQ(graph.Title(), "Conductivity. ssq=0");
    save(graph, "free_graph_conductivity.png");

    // Emptied, nothing is left: points, labels and curve.
    for (auto* s : graph.Series)
        s->Clear();
    EXPECT_EQ(points.Count(), 0);
    EXPECT_TRUE(points.Labels().empty());
    // The plot's item count falls to zero, so clearing also removes the residual labels drawn on
    // the plot.
    EXPECT_EQ(graph.grFreeGraph->itemCount(), 0);
}
