// The GSW functions of the extension library against published check values,
// the check values shipped with python3-gsw, and python3-gsw itself.
#include <gtest/gtest.h>

#include "extension/import/teos10/chain.h"
#include "extension/import/teos10/gsw.h"
#include "support/temp_dir.h"

#include <array>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using Args = std::vector<double>;

const std::map<std::string, std::function<double(const Args&)>>& functions()
{
    static const std::map<std::string, std::function<double(const Args&)>> table = {
        {"gsw_sp_from_c", [](const Args& a) { return gsw_sp_from_c(a[0], a[1], a[2]); }},
        {"gsw_hill_ratio_at_sp2", [](const Args& a) { return gsw_hill_ratio_at_sp2(a[0]); }},
        {"gsw_sa_from_sp", [](const Args& a) { return gsw_sa_from_sp(a[0], a[1], a[2], a[3]); }},
        {"gsw_sa_from_sp_baltic", [](const Args& a) { return gsw_sa_from_sp_baltic(a[0], a[1], a[2]); }},
        {"gsw_saar", [](const Args& a) { return gsw_saar(a[0], a[1], a[2]); }},
        {"gsw_sr_from_sp", [](const Args& a) { return gsw_sr_from_sp(a[0]); }},
        {"gsw_ct_from_t", [](const Args& a) { return gsw_ct_from_t(a[0], a[1], a[2]); }},
        {"gsw_ct_from_pt", [](const Args& a) { return gsw_ct_from_pt(a[0], a[1]); }},
        {"gsw_pt0_from_t", [](const Args& a) { return gsw_pt0_from_t(a[0], a[1], a[2]); }},
        {"gsw_rho_t_exact", [](const Args& a) { return gsw_rho_t_exact(a[0], a[1], a[2]); }},
        {"gsw_sound_speed_t_exact", [](const Args& a) { return gsw_sound_speed_t_exact(a[0], a[1], a[2]); }},
        {"gsw_o2sol_sp_pt", [](const Args& a) { return gsw_o2sol_sp_pt(a[0], a[1]); }},
        {"gsw_z_from_p", [](const Args& a) { return gsw_z_from_p(a[0], a[1], a[2], a[3]); }},
        {"gsw_grav", [](const Args& a) { return gsw_grav(a[0], a[1]); }},
    };
    return table;
}

struct Case {
    std::string name;
    Args args;
};

std::string describe(const Case& c)
{
    std::ostringstream s;
    s.precision(17);
    s << c.name << "(";
    for (size_t i = 0; i < c.args.size(); ++i)
        s << (i ? ", " : "") << c.args[i];
    s << ")";
    return s.str();
}

double call(const Case& c) { return functions().at(c.name)(c.args); }

// Runs the reference script with Debian's own interpreter; false (with the
// reason) when python3-gsw is not there.
bool runReference(const std::vector<std::string>& args, std::string& why)
{
    const std::string python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) {
        why = "no " + python;
        return false;
    }
    std::vector<std::string> argv = {python,
                                      (kvtest::sourceDir() / "tests/extension/import/teos10_reference.py").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, python.c_str(), nullptr, nullptr, raw.data(), environ) != 0) {
        why = "cannot start " + python;
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
        why = "python3-gsw or its check values are not installed";
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the reference script failed");
    return true;
}

// Values python3-gsw gives for the cases (NaN where it has none).
bool reference(const std::vector<Case>& cases, std::vector<double>& values, std::string& why)
{
    kvtest::TempDir dir("teos10");
    {
        std::ofstream in(dir / "in.txt");
        in.precision(17);
        for (const Case& c : cases) {
            in << c.name;
            for (double a : c.args)
                in << ' ' << a;
            in << '\n';
        }
    }
    if (!runReference({"eval", (dir / "in.txt").string(), (dir / "out.txt").string()}, why))
        return false;
    std::ifstream out(dir / "out.txt");
    std::string line;
    values.clear();
    while (std::getline(out, line))
        if (!line.empty())
            values.push_back(std::strtod(line.c_str(), nullptr));
    if (values.size() != cases.size())
        throw std::runtime_error("the reference script gave too few values");
    return true;
}

// python3-gsw turns the GSW error value into NaN.
bool agrees(double got, double want, double relative)
{
    if (std::isnan(want))
        return std::isnan(got) || got == GSW_INVALID_VALUE;
    return std::fabs(got - want) <= relative * std::max(1.0, std::fabs(want));
}

void expectReference(const std::vector<Case>& cases)
{
    std::vector<double> want;
    std::string why;
    if (!reference(cases, want, why))
        GTEST_SKIP() << why;
    int failures = 0;
    for (size_t i = 0; i < cases.size() && failures < 20; ++i) {
        const double got = call(cases[i]);
        if (!agrees(got, want[i], 1e-13)) {
            ++failures;
            ADD_FAILURE() << describe(cases[i]) << " = " << got << ", python3-gsw gives " << want[i];
        }
    }
}

TEST(Teos10, PublishedCheckValues)
{
    struct Row {
        Case c;
        double expected, tolerance;
    };
    const double t68 = 1.00024;  // ITS-90 temperature of an IPTS-68 value: t68 / 1.00024
    const std::vector<Row> rows = {
        // PSS-78: conductivity ratio 1 at 15 degC (IPTS-68) and the surface is SP 35;
        // UNESCO (1983): R = 1.888091 at 40 degC and 10000 dbar gives 40.0000.
        {{"gsw_sp_from_c", {42.914, 15 / t68, 0}}, 35.0, 1e-6},
        {{"gsw_sp_from_c", {1.888091 * 42.914, 40 / t68, 10000}}, 40.0, 5e-5},
        // Garcia and Gordon (1992): 274.610 umol/kg at 10 degC, S 35.
        {{"gsw_o2sol_sp_pt", {35, 10 / t68}}, 274.610, 5e-4},
        // Pure water (IAPWS 2009 supplementary release, table 6): 0 degC and
        // 40 degC at 101325 Pa, 0 degC at 100 MPa (sea pressure 9989.8675 dbar).
        {{"gsw_rho_t_exact", {0, 0, 0}}, 999.843071, 5e-7},
        {{"gsw_sound_speed_t_exact", {0, 0, 0}}, 1402.40099, 5e-6},
        {{"gsw_rho_t_exact", {0, 0, 9989.8675}}, 1045.27793, 5e-6},
        {{"gsw_sound_speed_t_exact", {0, 0, 9989.8675}}, 1575.43089, 5e-6},
        {{"gsw_rho_t_exact", {0, 40, 0}}, 992.216354, 5e-7},
        {{"gsw_sound_speed_t_exact", {0, 40, 0}}, 1528.91242, 5e-6},
        // Reference Salinity of SP 35 is the standard ocean salinity.
        {{"gsw_sr_from_sp", {35}}, 35.16504, 1e-12},
        // Potential temperature at the surface is the temperature itself.
        {{"gsw_pt0_from_t", {35.16504, 12.5, 0}}, 12.5, 1e-12},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(call(r.c), r.expected, r.tolerance) << describe(r.c);
}

TEST(Teos10, OutsideTheDomainGivesTheErrorValue)
{
    const double nan = std::nan(""), inf = INFINITY;
    const std::vector<Case> invalid = {
        {"gsw_sa_from_sp", {35, 100, 10, -86.000001}},  // south of the atlas
        {"gsw_sa_from_sp", {35, 100, 10, 90.000001}},
        {"gsw_sa_from_sp", {35, 100, nan, 0}},
        {"gsw_sa_from_sp", {35, 100, inf, 0}},
        {"gsw_sa_from_sp", {35, nan, 200, 0}},
        {"gsw_saar", {100, 200, -89}},
        {"gsw_saar", {100, nan, 0}},
        {"gsw_sp_from_c", {-1, 10, 0}},    // negative conductivity ratio
        {"gsw_sp_from_c", {1e-9, 10, 0}},  // the low-salinity form goes below 0
        {"gsw_sa_from_sp_baltic", {7, 0, 0}},
    };
    for (const Case& c : invalid)
        EXPECT_EQ(call(c), GSW_INVALID_VALUE) << describe(c);

    // The edges of the atlas are inside it; where it has no data (land,
    // Antarctica) the anomaly is 0 and Absolute Salinity is Reference Salinity.
    EXPECT_LT(gsw_sa_from_sp(35, 100, 200, 90), GSW_ERROR_LIMIT);
    EXPECT_EQ(gsw_saar(100, 10, -86), 0.0);
    EXPECT_EQ(gsw_sa_from_sp(35, 100, 10, -86), gsw_sr_from_sp(35));
    EXPECT_EQ(gsw_sa_from_sp(35, 100, 20, 10), gsw_sr_from_sp(35));  // central Africa
    // Zero conductivity is fresh water, not an error.
    EXPECT_GE(gsw_sp_from_c(0, 10, 0), 0.0);
    EXPECT_LT(gsw_sp_from_c(0, 10, 0), 1e-12);
}

TEST(Teos10, OfficialCheckValues)
{
    kvtest::TempDir dir("teos10");
    std::string why;
    if (!runReference({"check", (dir / "cv.txt").string()}, why))
        GTEST_SKIP() << why;
    std::ifstream in(dir / "cv.txt");
    std::string line;
    std::map<std::string, int> checked;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        Case c;
        double expected = 0, tolerance = 0, a = 0;
        s >> c.name >> expected >> tolerance;
        while (s >> a)
            c.args.push_back(a);
        EXPECT_LT(std::fabs(call(c) - expected), tolerance) << describe(c) << " should be " << expected;
        ++checked[c.name];
    }
    // Every function of the chain has check values: the Baltic cast among them.
    for (const char* name : {"gsw_sp_from_c", "gsw_sa_from_sp", "gsw_sr_from_sp", "gsw_ct_from_t", "gsw_pt0_from_t",
                             "gsw_rho_t_exact", "gsw_sound_speed_t_exact", "gsw_o2sol_sp_pt", "gsw_z_from_p",
                             "gsw_grav"})
        EXPECT_GT(checked[name], 0) << name;
}

TEST(Teos10, AgreesWithPythonGswOnRandomOceanValues)
{
    std::mt19937_64 random(20240601);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    std::vector<Case> cases;
    for (int i = 0; i < 4000; ++i) {
        const double sp = uniform(0, 42), sa = uniform(0, 42), t = uniform(-2, 40), p = uniform(0, 10000);
        const double lon = uniform(-180, 360), lat = uniform(-86, 90), c = uniform(0, 70);
        cases.push_back({"gsw_sp_from_c", {c, t, p}});
        cases.push_back({"gsw_sa_from_sp", {sp, p, lon, lat}});
        cases.push_back({"gsw_saar", {p, lon, lat}});
        cases.push_back({"gsw_sr_from_sp", {sp}});
        cases.push_back({"gsw_ct_from_t", {sa, t, p}});
        cases.push_back({"gsw_ct_from_pt", {sa, t}});
        cases.push_back({"gsw_pt0_from_t", {sa, t, p}});
        cases.push_back({"gsw_rho_t_exact", {sa, t, p}});
        cases.push_back({"gsw_sound_speed_t_exact", {sa, t, p}});
        cases.push_back({"gsw_o2sol_sp_pt", {sp, t}});
        cases.push_back({"gsw_z_from_p", {p, lat, 0, 0}});
        cases.push_back({"gsw_grav", {lat, p}});
        cases.push_back({"gsw_hill_ratio_at_sp2", {t}});
    }
    expectReference(cases);
}

TEST(Teos10, AgreesWithPythonGswAtTheAtlasEdges)
{
    const std::vector<Case> cases = {
        // The Isthmus of Panama: either side of its line, on it, the box edges.
        {"gsw_saar", {1000, 275, 12}},
        {"gsw_saar", {1000, 275, 8}},
        {"gsw_saar", {3000, 284.5, 7.2}},
        {"gsw_saar", {3000, 287.8, 6.48}},
        {"gsw_saar", {2000, 276.5, 9.6}},
        {"gsw_saar", {500, 260, 15}},
        {"gsw_saar", {500, 291.999, 10}},
        {"gsw_saar", {500, 292, 10}},
        {"gsw_saar", {500, 280, 3.4}},
        {"gsw_saar", {500, 265, 19.55}},
        // Nodes, latitude limits, longitude wrapping, pressure beyond the deepest
        // level and above the surface.
        {"gsw_saar", {101, 200, 2}},
        {"gsw_saar", {0, 0, 0}},
        {"gsw_saar", {100, 200, 90}},
        {"gsw_saar", {100, 200, -86}},
        {"gsw_saar", {100, 360, -30}},
        {"gsw_saar", {100, -360, -30}},
        {"gsw_saar", {100, 720.5, -30}},
        {"gsw_saar", {100, -0.5, -30}},
        {"gsw_saar", {12000, 200, 0}},
        {"gsw_saar", {-5, 200, 0}},
        // The Baltic Sea, its edges and a wrapped longitude.
        {"gsw_sa_from_sp", {7, 10, 20, 60}},
        {"gsw_sa_from_sp", {7, 10, -340, 60}},
        {"gsw_sa_from_sp", {7, 10, 12.7, 50.5}},
        {"gsw_sa_from_sp", {7, 10, 35.1, 59.9}},
        {"gsw_sa_from_sp", {7, 10, 8.9, 60}},
        {"gsw_sa_from_sp", {7, 10, 20, 69.5}},
        {"gsw_sa_from_sp_baltic", {7, 20, 60}},
        // Low salinity (the Hill et al. extension) and the error cases.
        {"gsw_sp_from_c", {1.5, 10, 0}},
        {"gsw_sp_from_c", {0.01, 0, 100}},
        {"gsw_sp_from_c", {1e-9, 10, 0}},
        {"gsw_sp_from_c", {-1, 10, 0}},
        {"gsw_sa_from_sp", {35, 100, 10, -88}},
    };
    expectReference(cases);
}

// Bit for bit, NaN equal to NaN.
bool same(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// The conversion computes its TEOS-10 columns in one pass per row, two rows
// side by side; each value must be the very double the GSW function gives on
// its own, over the converter's domain and well beyond it.
TEST(Teos10, OnePassGivesTheDoublesOfTheFunctionsOneByOne)
{
    std::mt19937_64 random(77);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    std::vector<std::array<double, 3>> samples = {{0, 0, 0},       {35.16504, 0, 0}, {0, -2, 10000}, {42, 40, 0},
                                                  {35, 25, -5},    {120, 60, 15000}, {1e-12, 1, 1},  {35, -10, 3}};
    for (int i = 0; i < 200000; ++i)
        samples.push_back({uniform(0, 42), uniform(-2, 40), uniform(0, 10000)});
    for (int i = 0; i < 20000; ++i)
        samples.push_back({uniform(0, 200), uniform(-30, 120), uniform(-100, 20000)});
    samples.push_back({33, 12, 400});  // an odd count: the last row is not one of a pair
    // The same rows as arrays, many rows to a call, as the conversion hands them over.
    std::vector<double> saColumn, spColumn, tColumn, pColumn;
    for (const auto& [sa, t, p] : samples) {
        saColumn.push_back(sa);
        spColumn.push_back(sa / 1.004715);
        tColumn.push_back(t);
        pColumn.push_back(p);
    }
    std::vector<teos10::Quantities> rows(samples.size());
    teos10::quantities(saColumn.data(), spColumn.data(), tColumn.data(), pColumn.data(), samples.size(),
                       teos10::kAllQuantities, rows.data());
    int failures = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto& [sa, t, p] = samples[i];
        const double sp = spColumn[i];
        const double pt0 = gsw_pt0_from_t(sa, t, p);
        const teos10::Quantities& all = rows[i];
        const double expected[5] = {gsw_ct_from_t(sa, t, p), gsw_rho_t_exact(sa, t, p),
                                    gsw_rho_t_exact(sa, pt0, 0) - 1000, gsw_sound_speed_t_exact(sa, t, p),
                                    gsw_o2sol_sp_pt(sp, pt0)};
        const double got[5] = {all.ct, all.rho, all.sigma0, all.soundSpeed, all.o2sol};
        // Without the sound speed the pass builds only the surface coefficients
        // (here one row at a time).
        const teos10::Quantities surface =
            teos10::quantities(sa, sp, t, p, teos10::kDensity | teos10::kSigma0 | teos10::kOxygen);
        const double gotSurface[5] = {surface.ct, surface.rho, surface.sigma0, 0, surface.o2sol};
        const char* const names[5] = {"CT", "rho", "sigma0", "sound speed", "O2 solubility"};
        for (int k = 0; k < 5 && failures < 20; ++k) {
            if (!same(got[k], expected[k]) || (k != 3 && !same(gotSurface[k], expected[k]))) {
                ++failures;
                ADD_FAILURE() << names[k] << " at SA " << sa << ", t " << t << ", p " << p << ": " << got[k] << " / "
                              << gotSurface[k] << ", one by one " << expected[k];
            }
        }
    }
    EXPECT_EQ(teos10::quantities(35, 35, 10, 100, teos10::kDensity).soundSpeed, 0.0);
}

// Absolute Salinity at one position for many pressures: the atlas, the Baltic
// Sea, the Isthmus of Panama, cells without data and positions outside the
// atlas give what gsw_sa_from_sp gives.
TEST(Teos10, AbsoluteSalinityAtOnePositionIsTheFunctionsValue)
{
    std::mt19937_64 random(78);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    const double nan = std::nan("");
    std::vector<std::pair<double, double>> positions = {
        {20, 60},     {12.7, 50.5},  {35.1, 59.9}, {-340, 60},  {275, 12},   {284.5, 7.2},  {276.5, 9.6},
        {260, 15},    {292, 10},     {200, 90},    {200, -86},  {10, -86.5}, {10, 90.5},    {20, 10},
        {720.5, -30}, {-0.5, -30},   {nan, 0},     {0, nan},    {INFINITY, 0}, {150, -40},  {330, 45},
    };
    for (int i = 0; i < 300; ++i)
        positions.push_back({uniform(-400, 400), uniform(-90, 92)});
    int failures = 0;
    for (const auto& [lon, lat] : positions) {
        const teos10::AbsoluteSalinityAt at(lon, lat);
        std::vector<std::pair<double, double>> rows = {{35, 0}, {35, 6131}, {35, 7000}, {35, -5}, {35, nan},
                                                       {nan, 100}, {0, 50}, {1e16, 10}, {7, 2025}};
        for (int i = 0; i < 200; ++i)
            rows.push_back({uniform(0, 42), uniform(0, 10000)});
        for (const auto& [sp, p] : rows)
            if (!same(at(sp, p), gsw_sa_from_sp(sp, p, lon, lat)) && ++failures < 20)
                ADD_FAILURE() << "SP " << sp << ", p " << p << " at " << lon << ", " << lat << ": " << at(sp, p)
                              << ", gsw_sa_from_sp " << gsw_sa_from_sp(sp, p, lon, lat);
    }
}

#ifdef KV_EXTENSION_LIBRARY_BUILT
// Only where the shared library is built (not in the sanitizer build).
TEST(Teos10, ExportedFromTheExtensionLibraryUnderTheirOwnNames)
{
    const auto path = kvtest::binaryDir() / "bin" / "libVYT_Import151.so";
    void* library = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : {"gsw_sp_from_c", "gsw_sa_from_sp", "gsw_sr_from_sp", "gsw_ct_from_t", "gsw_rho_t_exact",
                             "gsw_pt0_from_t", "gsw_sound_speed_t_exact", "gsw_o2sol_sp_pt", "gsw_z_from_p", "gsw_grav"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    auto sr = reinterpret_cast<double (*)(double)>(dlsym(library, "gsw_sr_from_sp"));
    ASSERT_NE(sr, nullptr);
    EXPECT_DOUBLE_EQ(sr(35), 35.16504);
}
#endif

} // namespace
