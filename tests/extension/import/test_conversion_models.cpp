// The seawater equations of the conversion: domain guard, oxygen solubility,
// the older sigma-t and UNESCO depth, three sound-speed equations with their
// domains, and the profile depth integration.
#include "extension/import/models.h"

#include "terminal/data/seawater.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

using namespace kvdata;

namespace {

std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(ConversionModels, DomainGuard)
{
    EXPECT_EQ(vytmodels::valid(1e10, "X"), 1e10);
    EXPECT_EQ(vytmodels::valid(-1e10, "X"), -1e10);
    for (double bad : {1.0000001e10, -1.0000001e10, 9e15, std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), std::nan("")})
        EXPECT_EQ(errorOf([&] { vytmodels::valid(bad, "TEOS-10 density"); }),
                  "TEOS-10 density is outside the supported domain")
            << bad;
}

TEST(ConversionModels, OxygenSolubility)
{
    EXPECT_NEAR(vyt::oxygen(0, 10, 1013.25), 11.288, 0.0005);
    EXPECT_NEAR(vyt::oxygen(35, 10, 1013.25), 9.024, 0.0005);
    EXPECT_NEAR(vyt::oxygen(35, 10, 500), 4.399, 0.0005);

    const auto original = vytmodels::oxygenOriginal(50, 35, 10, 1013.25, 1027);
    EXPECT_DOUBLE_EQ(original.mgL, vyt::oxygen(35, 10, 1013.25) / 2);
    EXPECT_DOUBLE_EQ(original.mLL, original.mgL * 22.391 / 31.998);
    EXPECT_DOUBLE_EQ(original.umolL, original.mgL * 1000 / 31.998);
    EXPECT_DOUBLE_EQ(original.umolKg, original.mgL * 22.391 * 1000 / (1.027 * 716.467218));
    const auto gsw = vytmodels::oxygenGsw(80, 250, 1025);
    EXPECT_DOUBLE_EQ(gsw.umolKg, 200);
    EXPECT_DOUBLE_EQ(gsw.mgL, 0.8 * 250 * 0.031998 * 1.025);
}

TEST(ConversionModels, OlderSigmaTAndUnescoDepthMatchTheTerminalProgram)
{
    // Check value of the UNESCO 1983 depth formula.
    EXPECT_NEAR(vytmodels::unescoDepth(10000, 30), 9712.653, 0.0005);
    EXPECT_NEAR(vytmodels::unescoDepth(500, -45), vytmodels::unescoDepth(500, 45), 1e-12);
    // The older sigma-t is the terminal program's Knudsen-Ekman density.
    DensityMode = 0;
    for (double s : {0.0, 20.0, 35.0, 40.0})
        for (double t : {-2.0, 5.0, 18.5, 30.0})
            EXPECT_NEAR(vytmodels::legacySigmaT(s, t), SigmaByMode(0, t, s), 1e-9) << s << " " << t;
}

TEST(ConversionModels, SoundSpeedDomains)
{
    const std::string mackenzie =
        "Mackenzie requires S 25..40, T68 2..30 C, depth 0..8000 m; choose another sound-speed method for these rows";
    const std::string delGrosso =
        "Del Grosso requires S 30..40, T68 0..30 C, pressure 0..9806.65 dbar; choose another method for these rows";
    const std::string npl = "NPL requires S 0..42, temperature -2..40 C and depth 0..11000 m in this converter";
    struct Case {
        std::function<double()> f;
        std::string error;  // empty: inside the domain
    } cases[] = {
        {[] { return vytmodels::mackenzie(24.9, 10, 100); }, mackenzie},
        {[] { return vytmodels::mackenzie(25, 10, 100); }, ""},
        {[] { return vytmodels::mackenzie(40, 2, 8000); }, ""},
        {[] { return vytmodels::mackenzie(35, 30.01, 100); }, mackenzie},
        {[] { return vytmodels::mackenzie(35, 10, 8000.5); }, mackenzie},
        {[] { return vytmodels::mackenzie(35, 10, std::nan("")); }, mackenzie},
        {[] { return vytmodels::delGrosso(35, 10, 9806); }, ""},
        {[] { return vytmodels::delGrosso(35, 10, 9807); }, delGrosso},
        {[] { return vytmodels::delGrosso(29.9, 10, 0); }, delGrosso},
        {[] { return vytmodels::delGrosso(35, -0.1, 0); }, delGrosso},
        {[] { return vytmodels::npl(42, -2, 11000, 60); }, ""},
        {[] { return vytmodels::npl(42.1, 10, 0, 60); }, npl},
        {[] { return vytmodels::npl(35, 40.1, 0, 60); }, npl},
        {[] { return vytmodels::npl(35, 10, -1, 60); }, npl},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(errorOf([&] { cases[i].f(); }), cases[i].error.empty() ? "(no error)" : cases[i].error)
            << "case " << i;

    // Check values of the published equations.
    EXPECT_NEAR(vytmodels::mackenzie(35, 25, 1000), 1550.744, 0.0005);
    EXPECT_NEAR(vytmodels::delGrosso(35, 0, 0), 1449.083, 0.0005);
    EXPECT_NEAR(vytmodels::npl(35, 0, 0, 45), 1402.5 + 1.33 * 35, 1e-9);
    // The NPL equation uses the absolute latitude.
    EXPECT_DOUBLE_EQ(vytmodels::npl(35, 10, 5000, -60), vytmodels::npl(35, 10, 5000, 60));
    EXPECT_NE(vytmodels::npl(35, 10, 5000, 60), vytmodels::npl(35, 10, 5000, 45));
}

TEST(ConversionModels, ProfileIntegration)
{
    const std::vector<double> p = {1, 2, 3, 2.5, 4};
    const std::vector<double> f = {1.0, 1.1, 1.2, 1.3, 1.4};
    struct Case {
        bool trapezoid;
        std::vector<double> depth;
    } cases[] = {
        // Endpoint layers: the row at 2.5 lies between the knots at 2 and 3;
        // the row at 4 integrates on from the knot at 3 with its own factor.
        {false, {1.0, 2.1, 3.3, 2.7, 4.7}},
        // Trapezoid layers: the reversal leaves the remembered factor at 1.2.
        {true, {1.0, 2.05, 3.2, 2.625, 4.5}},
    };
    for (const auto& c : cases) {
        const auto depth = vytmodels::integrateProfile(p, f, false, c.trapezoid);
        ASSERT_EQ(depth.size(), c.depth.size());
        for (std::size_t i = 0; i < depth.size(); ++i)
            EXPECT_NEAR(depth[i], c.depth[i], 1e-12) << "row " << i << (c.trapezoid ? " trapezoid" : " endpoint");
    }

    // Upward traversal starts at the last row; a first visited row at zero
    // pressure stays at depth 0 and lays no knot.
    const auto up = vytmodels::integrateProfile({4, 2, 0}, {1.5, 1.25, 9}, true, false);
    EXPECT_EQ(up, (std::vector<double>{2.5 + 2 * 1.5, 2.5, 0}));
    // A reversal above the first knot scales that knot's depth.
    const auto shallow = vytmodels::integrateProfile({2, 3, 0.5}, {1.5, 1.5, 7}, false, false);
    EXPECT_DOUBLE_EQ(shallow[2], 0.5 * 3.0 / 2);
}

} // namespace
