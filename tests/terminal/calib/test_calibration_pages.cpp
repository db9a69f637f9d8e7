// The Temperature and Conductivity pages of the calibration dialog without
// their window: the point tables and their commit rules, every fitting branch
// against reference values computed independently with numpy, the test pads,
// the printout lines and the values written into the instrument.
#include <cmath>
#include <functional>

#include "fit_oracle.h"
#include "silent_terminal.h"
#include "terminal/calib/coefficient_text.h"
#include "terminal/calib/raw_data/cal_raw_logic.h"
#include "terminal/comm/qr_obj_comm.h"
#include "terminal/data/helpers.h"
#include "terminal/export/list_export_fixture.h"

using namespace kvdata;
using namespace kvcomm;

using caltest::expected;

namespace {

// The example points of the conductivity page's test data.
const char* kN[] = {"15085", "24777", "37543", "42728"};
const char* kC[] = {"17.9668", "29.5970", "44.9440", "51.1524"};
const char* kR[] = {"2626.567", "2109.377", "1708.155", "1393.826", "1143.358", "944.386", "781.113", "651.309"};
const char* kT[] = {"-0.00910", "4.99300", "9.99630", "14.99960", "20.00340", "24.92620", "29.94090", "34.94690"};

struct Point {
    int row;
    const char* x;
    const char* y;
};

// Types the points into their rows and commits them as the grid does when
// the user leaves it: every cell, then the current one with the fit.
void enter(TRawPage& page, const std::vector<Point>& points)
{
    for (const auto& p : points) {
        if (p.row > page.Table.RowCount())
            page.SetRowCount(p.row);
        page.Table.SetCell(1, p.row, p.x);
        page.Table.SetCell(2, p.row, p.y);
    }
    page.CommitAll();
    page.CommitCurrent(true);
}

std::vector<Point> conductivityPoints(int count)
{
    std::vector<Point> p;
    for (int i = 0; i < count; ++i)
        p.push_back({i + 1, kN[i], kC[i]});
    return p;
}

std::vector<Point> thermistorPoints(std::initializer_list<int> indexes)
{
    std::vector<Point> p;
    int row = 0;
    for (int i : indexes)
        p.push_back({++row, kR[i], kT[i]});
    return p;
}

void expectRelative(long double got, double want, double tolerance, const std::string& what)
{
    EXPECT_NEAR(static_cast<double>(got), want, std::fabs(want) * tolerance) << what;
}

class CalibrationPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ExactFitPoints = {};
        KelvinOffset = 273.15;
        if (caltest::oracle().empty())
            GTEST_SKIP() << "python3 with numpy is needed for the reference values";
    }
    void TearDown() override { KelvinOffset = 273.15; }
};

class PointTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        ExactFitPoints = {};  // as at program start, whatever ran before
        KelvinOffset = 273.15;
    }
};

} // namespace

// ---------------------------------------------------------------- tables

TEST_F(PointTables, CommitReadsEitherDecimalCharacterAndWritesFixedPoint)
{
    struct Case {
        const char* locale;
        const char* typed;
        const char* shown;  // "" for an empty cell (NaN)
    };
    const Case cases[] = {
        {"C", "12,5", "12.50000"},   {"C", "12.5", "12.50000"},  {"C", " -3 ", "-3.00000"},
        {"C", "1e-2", "0.01000"},    {"C", "abc", ""},           {"C", "", ""},
        {"C", "1,234.5", ""},        {"C", "1e999", ""},
        {listtest::CommaLocale, "12.5", "12.50000"}, {listtest::CommaLocale, "12,5", "12.50000"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.locale) + " '" + k.typed + "'");
        listtest::LocaleScope locale(k.locale);
        if (!locale.ok())
            GTEST_SKIP() << k.locale << " is not installed";
        TThermistorPage t;
        t.Table.SetCell(2, 1, k.typed);
        t.CommitCell(2, 1, false);
        EXPECT_EQ(t.Table.Cell(2, 1), k.shown);
        EXPECT_EQ(IsNaN(t.Table.Y.Get(1)), std::string(k.shown).empty());
    }
    // The conductivity table: 1 decimal for N, 6 for C.
    TConductivityPage c;
    c.Table.SetCell(1, 2, "15085,44");
    c.Table.SetCell(2, 2, "17,9668");
    c.CommitAll();
    EXPECT_EQ(c.Table.Cell(1, 2), "15085.4");
    EXPECT_EQ(c.Table.Cell(2, 2), "17.966800");
}

// A row counts when both cells are numbers (and, for temperature, the
// resistance is above 0); the buttons follow the count.
TEST_F(PointTables, ValidRowsSwitchTheButtons)
{
    TThermistorPage t;
    enter(t, {{1, "2626.567", "0"}, {2, "0", "5"}, {3, "-10", "10"}, {4, "1393.826", "15"}});
    EXPECT_EQ(t.TempCount(), 2);
    EXPECT_FALSE(t.CalcEnabled);
    enter(t, {{2, "2109.377", "5"}});
    EXPECT_EQ(t.TempCount(), 3);
    EXPECT_TRUE(t.CalcEnabled);
    EXPECT_TRUE(t.WriteEnabled);  // the commit ran the fit
    // Deleting a cell's text makes it empty and switches everything off.
    t.Table.SetCell(2, 4, "");
    t.SelectCell(2, 4);
    t.CommitCurrent(true);
    EXPECT_EQ(t.TempCount(), 2);
    EXPECT_FALSE(t.CalcEnabled);
    EXPECT_FALSE(t.WriteEnabled);

    TConductivityPage c;  // "a+bx" needs three rows, negative factors count
    enter(c, {{1, "-5", "1"}, {2, "0", "2"}, {3, "7", "x"}});
    EXPECT_EQ(c.CondCount(), 2);
    EXPECT_FALSE(c.CalcEnabled);
}

TEST_F(PointTables, RowsComeAndGoEmptyAndMoveWithTheirValues)
{
    TConductivityPage c;
    enter(c, {{1, "1", "10"}, {2, "2", "20"}, {3, "3", "30"}, {4, "4", "40"}, {5, "5", "50"}});
    ASSERT_EQ(c.CondCount(), 5);
    int cleared = 0;
    c.GraphCleared = [&] { ++cleared; };

    c.SetRowCount(4);  // the down arrow drops row 5 with its values
    EXPECT_EQ(c.Table.RowCount(), 4);
    EXPECT_EQ(c.CondCount(), 4);
    c.SetRowCount(5);  // and the up arrow brings back an empty row
    EXPECT_EQ(c.Table.Cell(0, 5), "5");
    EXPECT_EQ(c.Table.Cell(1, 5), "");
    EXPECT_TRUE(IsNaN(c.Table.X.Get(5)));
    EXPECT_EQ(c.CondCount(), 4);
    EXPECT_EQ(cleared, 2);
    c.SetRowCount(2);  // at least three rows
    EXPECT_EQ(c.Table.RowCount(), 3);

    // Dragging row 3 to the top: rows renumbered, values follow, same line.
    TConductivityPage m;
    enter(m, {{1, "1", "10.5"}, {2, "2", "20"}, {3, "3", "31"}});
    const TCoefficients before = m.Coef;
    m.MoveRow(3, 1);
    EXPECT_EQ(m.Table.Cell(0, 1), "1");
    EXPECT_EQ(m.Table.Cell(1, 1), "3.0");
    EXPECT_EQ(m.Table.X.Get(1), 3.0);
    EXPECT_EQ(m.Table.Y.Get(2), 10.5);
    EXPECT_NEAR(static_cast<double>(m.Coef[1]), static_cast<double>(before[1]), 1e-12);
}

// ---------------------------------------------------------------- conductivity fits

TEST_F(CalibrationPages, ConductivityFitsInEveryBranch)
{
    // "a+bx+cx^2+dx^3", four points: the cubic through them.
    TConductivityPage c;
    c.SetFormula(0);
    enter(c, conductivityPoints(4));
    for (int i = 0; i < 4; ++i)
        expectRelative(c.Coef[std::size_t(i)], expected("cond_f0_exact_" + std::to_string(i + 1)), 1e-9, "f0 " + std::to_string(i));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ExactFitPoints[12 + std::size_t(i)], std::stod(kN[i]));
        EXPECT_EQ(ExactFitPoints[16 + std::size_t(i)], std::stod(kC[i]));
        EXPECT_NEAR(c.Model(std::stod(kN[i])), std::stod(kC[i]), 1e-9);
    }
    EXPECT_TRUE(c.WriteEnabled);
    // A fifth point switches to the regression, which reports its P.
    enter(c, {{5, "30000", "35.7"}});
    EXPECT_FALSE(c.P.empty());

    // "a+bx+cx^2", four points: the quadratic regression.
    TConductivityPage q;
    q.SetFormula(1);
    enter(q, conductivityPoints(4));
    for (int i = 0; i < 3; ++i)
        expectRelative(q.Coef[std::size_t(i)], expected("cond_f1_regr_" + std::to_string(i + 1)), 1e-7, "f1 " + std::to_string(i));
    EXPECT_EQ(q.Coef[3], 0);
    EXPECT_NEAR(std::stod(q.OneMinusR2), expected("cond_f1_regr_1mr2"), expected("cond_f1_regr_1mr2") * 1e-6);

    // Three valid rows 2, 5 and 6: the quadratic through them, in row order.
    TConductivityPage e;
    e.SetFormula(1);
    e.SetRowCount(6);
    enter(e, {{2, kN[0], kC[0]}, {5, kN[1], kC[1]}, {6, kN[2], kC[2]}});
    for (int i = 0; i < 3; ++i) {
        expectRelative(e.Coef[std::size_t(i)], expected("cond_f1_exact_" + std::to_string(i + 1)), 1e-9, "exact " + std::to_string(i));
        EXPECT_EQ(ExactFitPoints[12 + std::size_t(i)], std::stod(kN[i]));
        EXPECT_EQ(ExactFitPoints[16 + std::size_t(i)], std::stod(kC[i]));
    }
    EXPECT_EQ(e.OneMinusR2, "");

    // "a+bx": the straight-line regression, also through exactly three rows.
    TConductivityPage l;
    enter(l, conductivityPoints(4));
    EXPECT_EQ(l.Formula, 3);
    expectRelative(l.Coef[0], expected("cond_f3_regr_1"), 1e-8, "f3 a");
    expectRelative(l.Coef[1], expected("cond_f3_regr_2"), 1e-9, "f3 b");
    EXPECT_EQ(l.Coef[2], 0);
    EXPECT_NEAR(std::stod(l.OneMinusR2), expected("cond_f3_regr_1mr2"), expected("cond_f3_regr_1mr2") * 1e-6);

    // "1/(a+bx^2.5+c/x)": minimised from the start values.
    TConductivityPage m;
    m.SetFormula(2);
    m.RevealResults();
    enter(m, conductivityPoints(4));
    EXPECT_LE(m.ExitCode, 1);
    EXPECT_EQ(m.BHint, "");
    double sse = 0;
    for (int i = 0; i < 4; ++i) {
        const double fit = m.Model(std::stod(kN[i]));
        EXPECT_NEAR(fit, expected("cond_f2_min_fit", std::size_t(i)), 1e-7) << i;
        sse += (fit - std::stod(kC[i])) * (fit - std::stod(kC[i]));
    }
    EXPECT_LE(sse, expected("cond_f2_min_sse") * 1.001);
    for (int i = 0; i < 3; ++i)
        expectRelative(m.Coef[std::size_t(i)], expected("cond_f2_min_" + std::to_string(i + 1)), 1e-6, "f2 " + std::to_string(i));
    EXPECT_GT(std::stoi(m.Ifn), 0);
    EXPECT_EQ(m.Iexit, std::to_string(m.ExitCode));
}

// ---------------------------------------------------------------- thermistor fits

TEST_F(CalibrationPages, ThermistorFitsInEveryBranch)
{
    for (bool old : {false, true}) {
        SCOPED_TRACE(old ? "old Kelvin constant" : "273.15");
        const std::string tag = old ? "old_" : "";

        // Three points, three coefficients: the exact curve.
        TThermistorPage e;
        e.SetOldKelvin(old);
        enter(e, thermistorPoints({1, 4, 7}));
        for (int i = 0; i < 3; ++i)
            expectRelative(e.Coef[std::size_t(i)], expected("temp_" + tag + "exact3_" + std::to_string(i + 1)), 1e-10,
                           "exact " + std::to_string(i));
        EXPECT_EQ(e.Coef[3], NoCoefficient);
        for (int i : {1, 4, 7})
            EXPECT_NEAR(e.Model(std::stod(kR[i])), std::stod(kT[i]), 1e-9);

        // Four coefficients with LSQFIT over eight points: the cubic regression in ln R.
        TThermistorPage r;
        r.SetOldKelvin(old);
        r.SetFourCoefficients(true);
        r.SetLsqfit(true);
        enter(r, thermistorPoints({0, 1, 2, 3, 4, 5, 6, 7}));
        for (int i = 0; i < 4; ++i)
            expectRelative(r.Coef[std::size_t(i)], expected("temp_" + tag + "regr4_" + std::to_string(i + 1)), 1e-6,
                           "regression " + std::to_string(i));

        // The minimiser, three and four coefficients: the point at -0.0091 °C
        // takes no part; the fitted temperatures are those of the optimum to
        // the minimiser's accuracy (the four-coefficient optimum is flat).
        for (int count : {3, 4}) {
            SCOPED_TRACE(count);
            TThermistorPage m;
            m.SetOldKelvin(old);
            m.SetFourCoefficients(count == 4);
            enter(m, thermistorPoints({0, 1, 2, 3, 4, 5, 6, 7}));
            const std::string key = "temp_" + tag + "min" + std::to_string(count) + "_";
            EXPECT_LE(m.ExitCode, 1);
            double sse = 0;
            for (int i = 1; i < 8; ++i) {
                const double fit = m.Model(std::stod(kR[i]));
                EXPECT_NEAR(fit, expected(key + "fit", std::size_t(i)), count == 3 ? 1e-5 : 3e-4) << i;
                sse += (fit - std::stod(kT[i])) * (fit - std::stod(kT[i]));
            }
            EXPECT_LE(sse, expected(key + "sse") * 1.001);
        }
    }
}

TEST_F(PointTables, ThermistorFitsWithoutAnswer)
{
    // Three rows and four coefficients: no coefficients, the buttons off.
    TThermistorPage t;
    enter(t, thermistorPoints({1, 4, 7}));
    EXPECT_TRUE(t.WriteEnabled);
    t.SetFourCoefficients(true);
    EXPECT_EQ(t.Coef, (TCoefficients{NoCoefficient, NoCoefficient, NoCoefficient, NoCoefficient}));
    EXPECT_FALSE(t.CalcEnabled);
    EXPECT_FALSE(t.WriteEnabled);
    EXPECT_EQ(CoefficientText(t.Coef[0]), "");
    // Four rows with LSQFIT: the regression needs more than four.
    enter(t, {{4, kR[2], kT[2]}});
    t.SetLsqfit(true);
    EXPECT_TRUE(t.Lsqfit);
    EXPECT_EQ(t.Coef[0], NoCoefficient);
    // LSQFIT goes with the fourth coefficient.
    t.SetFourCoefficients(false);
    EXPECT_FALSE(t.Lsqfit);
    t.SetLsqfit(true);
    EXPECT_FALSE(t.Lsqfit);
}

// ---------------------------------------------------------------- test pads and printouts

namespace {

using caltest::SilentTerminal;

struct Dialog {
    Dialog()
    {
        d.InstrumentNumber = "1234";
        d.PrintJob.Print = [this](const std::vector<std::string>& lines) { printed.push_back(lines); };
    }
    TQrObjComm link;
    SilentTerminal terminal;
    TCalRawLogic d{link, terminal};
    std::vector<std::vector<std::string>> printed;
};

} // namespace

TEST_F(PointTables, ThermistorTestPadAndPrintout)
{
    Dialog g;
    TThermistorPage& t = g.d.Temperature;
    t.TestR = "2109.377";
    t.TestPad();
    EXPECT_EQ(t.TestT, "Error");  // no coefficients yet
    enter(t, thermistorPoints({1, 4, 7}));
    t.TestPad();
    EXPECT_NEAR(std::stod(t.TestT), 4.993, 1e-9);  // the curve runs through its points
    EXPECT_EQ(t.TestT.size(), std::string("4.9930000000").size());
    for (const char* bad : {"0", "-5", "abc", ""}) {
        t.TestR = bad;
        t.TestPad();
        EXPECT_EQ(t.TestT, "Error") << bad;
    }

    // Two presses of Calc+Print, then another page: one printout.
    t.TestR = "2109,377";
    EXPECT_TRUE(g.d.PrintTemperature());
    t.TestR = "1143.358";
    EXPECT_TRUE(g.d.PrintTemperature());
    t.TestR = "0";
    EXPECT_FALSE(g.d.PrintTemperature());  // "Error" prints nothing
    EXPECT_TRUE(g.printed.empty());
    g.d.PageChange(TCalRawLogic::ConductivityPage);
    ASSERT_EQ(g.printed.size(), 1u);
    const std::vector<std::string> want = {
        "Temperature calibration from RAW data.",
        "",
        "Instrument number:1234",
        "",
        "R1 = 2109.4  T1=  4.99",
        "R2 = 1143.4  T2= 20.00",
        "R3 =  651.3  T3= 34.95",
        "A = " + FormatCoefficient(t.Coef[0]),
        "B = " + FormatCoefficient(t.Coef[1]),
        "C = " + FormatCoefficient(t.Coef[2]),
        "",
        "R = 2109.4  T =  4.99",
        "R = 1143.4  T = 20.00",
    };
    EXPECT_EQ(g.printed[0], want);
    EXPECT_EQ(g.printed[0][7].substr(0, 8), "A = +1.5");
    g.d.PageChange(TCalRawLogic::TemperaturePage);
    EXPECT_EQ(g.printed.size(), 1u);  // nothing more was printed
}

TEST_F(PointTables, ConductivityTestPadAndPrintout)
{
    Dialog g;
    TConductivityPage& c = g.d.Conductivity;
    enter(c, conductivityPoints(4));
    ASSERT_EQ(c.Formula, 3);
    const long double a = c.Coef[0], b = c.Coef[1];
    c.TestN = "30000";
    c.TestPad();
    EXPECT_EQ(c.TestC, FormatFixed(static_cast<double>(a + b * 30000), 10));
    for (const char* bad : {"0", "-1", "x"}) {
        c.TestN = bad;
        c.TestPad();
        EXPECT_EQ(c.TestC, "Error") << bad;
    }

    // Before any exact fit the points print as zeros; three presses and the
    // close print one page.
    for (const char* n : {"30000", "15085", "42728"}) {
        c.TestN = n;
        EXPECT_TRUE(g.d.PrintConductivity());
    }
    g.d.FormClose();
    ASSERT_EQ(g.printed.size(), 1u);
    const auto& p = g.printed[0];
    ASSERT_EQ(p.size(), 16u);
    EXPECT_EQ(p[0], "Conductivity calibration from RAW data.");
    EXPECT_EQ(p[2], "Instrument number:1234");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p[4 + std::size_t(i)], "N" + std::to_string(i + 1) + " =    0.0  C" + std::to_string(i + 1) +
                                              "= 0.0000000000");
    EXPECT_EQ(p[8], "G = " + FormatCoefficient(a));
    EXPECT_EQ(p[9], "H = " + FormatCoefficient(b));
    EXPECT_EQ(p[10], "I = +0.0000000000E+00");
    EXPECT_EQ(p[11], "J = +0.0000000000E+00");
    EXPECT_EQ(p[12], "");
    EXPECT_EQ(p[13], "N = 30000.0  C = " + FormatFixed(static_cast<double>(a + b * 30000), 10));
    EXPECT_EQ(p[15].substr(0, 17), "N = 42728.0  C = ");
    EXPECT_TRUE(g.d.Dialogue.ClosingFlag);
    EXPECT_TRUE(g.d.Dialogue.AbortInstSerial);
}

// The formula decides which fields show and what the instrument gets.
TEST_F(PointTables, FormulasChooseFieldsAndWrittenValues)
{
    TConductivityPage c;
    enter(c, conductivityPoints(3));
    struct Case {
        int formula;
        bool c3, d3;
        int zeros;  // trailing values written as 0
    };
    for (const Case k : {Case{3, false, false, 2}, Case{1, true, false, 1}, Case{2, true, false, 1},
                         Case{0, true, true, 0}}) {
        SCOPED_TRACE(k.formula);
        c.SetFormula(k.formula);
        EXPECT_EQ(c.C3Shown(), k.c3);
        EXPECT_EQ(c.D3Shown(), k.d3);
        const auto v = c.WriteValues();
        ASSERT_EQ(v.size(), 4u);
        for (int i = 0; i < 4; ++i)
            if (i >= 4 - k.zeros)
                EXPECT_EQ(v[std::size_t(i)], 0) << i;
            else
                EXPECT_EQ(v[std::size_t(i)], c.Coef[std::size_t(i)]) << i;
    }
    // Three rows are too few for formula 0: its start values stay.
    EXPECT_EQ(c.Coef, (TCoefficients{0, 0, 0, 0}));
    EXPECT_FALSE(c.CalcEnabled);
    c.SetFormula(7);
    EXPECT_EQ(c.Formula, 0);

    // The result fields show only once revealed, each with its formulas.
    EXPECT_FALSE(c.PShown());
    c.RevealResults();
    EXPECT_TRUE(c.PShown());
    EXPECT_FALSE(c.IfnShown());
    c.SetFormula(2);
    EXPECT_FALSE(c.PShown());
    EXPECT_TRUE(c.IfnShown());
}

TEST_F(PointTables, WriteRefusesCoefficientsWithoutValue)
{
    Dialog g;
    TConductivityPage& c = g.d.Conductivity;
    c.SetFormula(0);
    enter(c, {{1, "100", "1"}, {2, "100", "2"}, {3, "200", "3"}, {4, "300", "4"}});
    EXPECT_EQ(c.Coef[0], NoCoefficient);  // two equal factors: no cubic through them
    // A failed fit: the page says why, and Write is refused for that reason.
    EXPECT_EQ(c.FitFailure, "The fit failed: no curve passes through the points (two of them have the same factor?).");
    EXPECT_TRUE(c.WriteEnabled);  // the record can still be saved
    EXPECT_FALSE(c.WriteAllowed());
    EXPECT_EQ(DescribeOutcome(g.d.WriteConductivity()), c.FitFailure);
    EXPECT_FALSE(g.link.IsOpen());  // nothing was tried

    TThermistorPage& t = g.d.Temperature;
    EXPECT_EQ(DescribeOutcome(g.d.WriteTemperature(false)),
              "The coefficient A1 has no value (-9.9900000000E+02). Nothing was written.");
    // The nominal coefficients, whatever the page holds.
    t.SetFourCoefficients(true);
    std::vector<std::string> texts;
    for (long double v : t.WriteValues(true))
        texts.push_back(FormatCoefficient(v));
    EXPECT_EQ(t.WriteNames(), (std::vector<std::string>{"A1", "B1", "C1", "D1"}));
    EXPECT_EQ(texts, (std::vector<std::string>{"+1.3912550000E-03", "+2.7215060000E-04", "+1.5986080000E-07",
                                               "+1.5986080000E-07"}));
}

namespace {

// A 10 kOhm thermistor: its resistances at 5 to 30 °C from the Steinhart-Hart
// coefficients 1.129148E-3, 2.34125E-4, 8.76741E-8 (worked out in Python).
// The minimiser's start values suit a thermistor of about 2 kOhm; from them
// it finds no way down and stops where it began.
const std::vector<Point> kTenKilohm = {{1, "25394.618", "5"},  {2, "19902.889", "10"}, {3, "15713.418", "15"},
                                       {4, "12493.150", "20"}, {5, "9999.854", "25"},  {6, "8055.938", "30"}};

} // namespace

// A fit that gives no usable coefficients says in words that it failed and
// why; Write stays off (and the logic refuses) until a fit succeeds, while
// the record can still be saved.
TEST_F(PointTables, AFailedFitIsToldAndNeverWritten)
{
    const std::string stuck = "The fit failed: the minimiser found no direction that lowers the error any further "
                              "(exit code 2). The coefficients shown do not fit the points and cannot be written; "
                              "check the points.";
    const std::string nothingAbove0 = "The fit failed: no point has a measured value above 0, and the fit leaves "
                                      "such points out (exit code 2). The coefficients shown do not fit the points "
                                      "and cannot be written; check the points.";
    struct Case {
        const char* name;
        bool conductivity;
        std::function<void(TRawPage&)> fail;  // on a fresh page
        std::string why;
        uint8_t exitCode;
    };
    const Case cases[] = {
        {"a 10 kOhm thermistor", false, [](TRawPage& p) { enter(p, kTenKilohm); }, stuck, 2},
        {"thermistor points at 0 °C and below", false,
         [](TRawPage& p) { enter(p, {{1, "2700", "-1"}, {2, "2650", "-0.5"}, {3, "2600", "0"}, {4, "2550", "-2"}}); },
         nothingAbove0, 2},
        {"three points, two of one resistance", false,
         [](TRawPage& p) { enter(p, {{1, "2000", "5"}, {2, "2000", "6"}, {3, "1000", "20"}}); },
         "The fit failed: no curve passes through the three points (two of them have the same resistance?).", 0},
        {"LSQFIT over four points", false,
         [](TRawPage& p) {
             auto& t = static_cast<TThermistorPage&>(p);
             t.SetFourCoefficients(true);
             enter(t, thermistorPoints({1, 3, 5, 7}));
             t.SetLsqfit(true);
         },
         "The least-squares fit (LSQFIT) of four coefficients needs at least five points.", 0},
        {"conductivity in air (all 0) with the minimised formula", true,
         [](TRawPage& p) {
             auto& c = static_cast<TConductivityPage&>(p);
             c.SetFormula(2);
             enter(c, {{1, kN[0], "0"}, {2, kN[1], "0"}, {3, kN[2], "0"}, {4, kN[3], "0"}});
         },
         nothingAbove0, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Dialog g;
        TRawPage& page = k.conductivity ? static_cast<TRawPage&>(g.d.Conductivity) : g.d.Temperature;
        k.fail(page);
        EXPECT_EQ(page.FitFailure, k.why);
        EXPECT_TRUE(page.WriteEnabled);
        EXPECT_FALSE(page.WriteAllowed());
        const uint8_t exitCode = k.conductivity ? g.d.Conductivity.ExitCode : g.d.Temperature.ExitCode;
        EXPECT_EQ(exitCode, k.exitCode);
        const std::string hint = k.conductivity ? g.d.Conductivity.BHint : g.d.Temperature.BHint;
        EXPECT_EQ(hint, k.exitCode >= 2 ? "iExit = " + std::to_string(k.exitCode) : "");
        const TWriteOutcome o = k.conductivity ? g.d.WriteConductivity() : g.d.WriteTemperature(false);
        EXPECT_EQ(DescribeOutcome(o), k.why);
        EXPECT_FALSE(g.link.IsOpen());  // nothing was tried

        // Points a fit can take: Write is allowed again.
        enter(page, k.conductivity ? conductivityPoints(4) : thermistorPoints({0, 1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(page.FitFailure, "");
        EXPECT_TRUE(page.WriteAllowed());
    }

    // The failed thermistor fit keeps the start values: the test pad gives
    // -40.3071 °C (from those values in Python) for the point measured at 10 °C.
    TThermistorPage t;
    enter(t, kTenKilohm);
    t.TestR = "19902.889";
    t.TestPad();
    EXPECT_NEAR(std::stod(t.TestT), -40.307100, 1e-6) << t.TestT;
}

// The hidden test data: comma decimals committed and shown with ".", both
// pages fitted.
TEST_F(CalibrationPages, ExampleDataFillsAndFitsBothPages)
{
    Dialog g;
    g.d.FillExampleData();
    const TConductivityPage& c = g.d.Conductivity;
    EXPECT_EQ(c.Table.Cell(2, 1), "17.966800");
    EXPECT_EQ(c.Table.Cell(1, 4), "42728.0");
    EXPECT_EQ(c.CondCount(), 4);
    expectRelative(c.Coef[1], expected("cond_f3_regr_2"), 1e-9, "B3");
    const TThermistorPage& t = g.d.Temperature;
    EXPECT_EQ(t.Table.RowCount(), 8);
    EXPECT_EQ(t.Table.Cell(2, 1), "-0.00910");
    EXPECT_EQ(t.TempCount(), 8);
    EXPECT_TRUE(t.WriteEnabled);
    EXPECT_NEAR(t.Model(std::stod(kR[4])), expected("temp_min3_fit", 4), 2e-3);
}
