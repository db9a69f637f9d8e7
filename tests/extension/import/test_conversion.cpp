// The conversion run: columns, their order and values, the notes, the checks,
// and the user's table left as it was after a failure.
#include "seawater_host.h"

#include "extension/import/models.h"
#include "extension/import/teos10/gsw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

using namespace kvdata;

namespace {

using convtest::column;
using convtest::errorOf;
using convtest::formula;
using convtest::notesAfter;
using convtest::table;

const char* const kScaleAsRecorded =
    "# VYT conversion methods 1.4.7; temperature input=as recorded; historical VYT convention, scale unspecified";
const char* const kScaleIts90 = "# VYT conversion methods 1.4.7; temperature input=ITS-90; legacy equations receive "
                                "T90*1.00024";
const char* const kScaleIpts68 = "# VYT conversion methods 1.4.7; temperature input=IPTS-68; modern equations receive "
                                 "T68/1.00024";
const char* const kSalinityDefault = "# Salinity input=existing S first, otherwise C-derived salinity, otherwise "
                                     "explicitly supplied SP; C-to-SP=original VYT PSS-78";

TEST(Conversion, MeasuredSalinityGivesSigmaTAndSound)
{
    vyt::Data d = table({"S", "T", "P"}, {{"35", "10", "5"}, {"34", "4.5", "300"}});
    vyt::Choices c;
    c.densityMethod = 1;
    const vyt::Data before = d;
    vyt::calculate(d, c, formula());
    EXPECT_EQ(d.fields, (std::vector<std::string>{"DATE", "TIME", "S", "T", "P", "SigmaT_EOS80_kg_m3",
                                                  "Sound_velocity_VYT_m_s"}));
    EXPECT_EQ(column(d, "SigmaT_EOS80_kg_m3", 1), vyt::fmt(Sigma80(0, 4.5, 34)));
    EXPECT_EQ(column(d, "Sound_velocity_VYT_m_s", 1), vyt::fmt(SoundVelocity(300, 4.5, 34)));
    EXPECT_EQ(notesAfter(before, d),
              (std::vector<std::string>{kScaleAsRecorded, kSalinityDefault,
                                        "# Density output: EOS-80 Sigma T (zero sea pressure); sound: Original VYT / "
                                        "UNESCO-family"}));
}

// A table with every kind of field the TEOS-10 run touches.
vyt::Data fullTable()
{
    return table({"C", "T", "P", "OX", "Par", "OF", "OT"}, {{"35.1", "10.2", "3", "95", "0.0012", "0.5", "1.5"},
                                                            {"38.5", "12", "25.5", "", "0.002", "0.6", "1.6"}});
}

vyt::Choices teosChoices()
{
    vyt::Choices c;
    c.temperatureScale = 1;
    c.salinityMethod = 2;
    c.densityMethod = 3;
    c.soundMethod = 1;
    c.depthMethod = 4;
    c.oxUnits = 6;
    c.oxGsw = 1;
    c.addFahrenheit = true;
    c.parConvert = 1;
    c.parUnit = 2;
    c.keepC = false;
    c.keep = {{"OT", false}, {"OF", true}};
    c.useGps = true;
    c.latitude = -60;
    c.longitude = 10;
    c.atlas = true;
    return c;
}

TEST(Conversion, Teos10ChainColumnsOrderValuesAndNotes)
{
    vyt::Data d = fullTable();
    const vyt::Data before = d;
    vyt::calculate(d, teosChoices(), formula());

    EXPECT_EQ(d.fields,
              (std::vector<std::string>{"DATE", "TIME", "T", "P", "OX", "Par", "OF", "CT_TEOS10_degC",
                                        "Density_TEOS10_kg_m3", "Depth_m", "OX_mL_L", "OX_mg_L", "OX_umol_L",
                                        "OX_umol_kg", "Par_umol_m2_s", "S", "SA_TEOS10_g_kg", "Sigma0_TEOS10_kg_m3",
                                        "Sound_velocity_TEOS10_m_s", "T_degF"}));
    EXPECT_EQ(notesAfter(before, d),
              (std::vector<std::string>{
                  kScaleIts90,
                  "# Salinity input=existing S first, otherwise C-derived salinity, otherwise explicitly supplied SP; "
                  "C-to-SP=GSW PSS-78 / modified Hill",
                  "# SA/CT: GSW; SA_from_SP with geographic atlas; rho/sound use exact Gibbs routines; SP retained "
                  "separately",
                  "# Density output: TEOS-10 exact in-situ density and sigma0; sound: TEOS-10 exact Gibbs",
                  "# Depth_m: GSW pressure/latitude reference ocean; sea pressure in dbar; no atmospheric subtraction "
                  "from P",
                  "# Position: latitude=-60; longitude=10; user supplied",
                  "# OX conversion: GSW Garcia-Gordon at one standard atmosphere, SP/potential temperature; "
                  "equilibrium reference 1013.25 hPa; file AP not applied; in-situ TEOS-10 density for per-litre "
                  "units; no additional sensor pressure/response correction; source percent saturation",
                  "# T_degF=original Celsius T*9/5+32; sensor calculations use the stated temperature scale",
                  "# PAR source unit: uEinstein/(cm2*s); multiplier=10000; output umol photons/(m2*s)",
                  "# OF: fluorescence ug/L; no rescaling",
                  "# OT: turbidity FTU; no conversion to NTU/FNU",
                  "# Original field excluded by user: OT",
              }));

    // Row 1 through the GSW functions as the TEOS-10 library defines them (ITS-90 input).
    const double C = 35.1, T = 10.2, P = 3, lat = -60, lon = 10;
    const double sp = gsw_sp_from_c(C, T, P);
    const double sa = gsw_sa_from_sp(sp, P, lon, lat);
    const double pt0 = gsw_pt0_from_t(sa, T, P);
    const double rho = gsw_rho_t_exact(sa, T, P);
    const double o2 = gsw_o2sol_sp_pt(sp, pt0);
    EXPECT_EQ(column(d, "S", 0), vyt::fmt(sp));
    EXPECT_EQ(column(d, "SA_TEOS10_g_kg", 0), vyt::fmt(sa));
    EXPECT_EQ(column(d, "CT_TEOS10_degC", 0), vyt::fmt(gsw_ct_from_t(sa, T, P)));
    EXPECT_EQ(column(d, "Density_TEOS10_kg_m3", 0), vyt::fmt(rho));
    EXPECT_EQ(column(d, "Sigma0_TEOS10_kg_m3", 0), vyt::fmt(gsw_rho_t_exact(sa, pt0, 0) - 1000));
    EXPECT_EQ(column(d, "Sound_velocity_TEOS10_m_s", 0), vyt::fmt(gsw_sound_speed_t_exact(sa, T, P)));
    EXPECT_EQ(column(d, "Depth_m", 0), vyt::fmt(-gsw_z_from_p(P, lat, 0, 0)));
    EXPECT_EQ(column(d, "OX_umol_kg", 0), vyt::fmt(95 * o2 / 100));
    const double mg = 0.95 * o2 * 0.031998 * rho / 1000;
    EXPECT_EQ(column(d, "OX_mg_L", 0), vyt::fmt(mg));
    EXPECT_EQ(column(d, "OX_mL_L", 0), vyt::fmt(mg * 22.391 / 31.998));
    EXPECT_EQ(column(d, "OX_umol_L", 0), vyt::fmt(mg * 1000 / 31.998));
    EXPECT_EQ(column(d, "OX_mg_L", 1), "");
    EXPECT_EQ(column(d, "T_degF", 0), "50.36");
    EXPECT_EQ(column(d, "Par_umol_m2_s", 0), "12");
}

// The same row computed by the reference TEOS-10 implementation of the system
// python, when it is installed.
TEST(Conversion, Teos10ChainAgreesWithTheReferenceImplementation)
{
    const char* script =
        "/usr/bin/python3 -c \"import gsw\n"
        "C,T,P,lat,lon=38.5,12.0,25.5,-60.0,10.0\n"
        "sp=gsw.SP_from_C(C,T,P); sa=gsw.SA_from_SP(sp,P,lon,lat); pt0=gsw.pt0_from_t(sa,T,P)\n"
        "print(repr(float(sp)), repr(float(sa)), repr(float(gsw.CT_from_t(sa,T,P))), repr(float(gsw.rho_t_exact(sa,T,P))),"
        " repr(float(gsw.rho_t_exact(sa,pt0,0)-1000)), repr(float(gsw.sound_speed_t_exact(sa,T,P))),"
        " repr(float(-gsw.z_from_p(P,lat))))\" 2>/dev/null";
    FILE* pipe = popen(script, "r");
    ASSERT_NE(pipe, nullptr);
    char line[512] = {};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    if (!got)
        GTEST_SKIP() << "the system python has no TEOS-10 package";
    std::istringstream in(line);
    double ref[7];
    for (double& r : ref)
        in >> r;
    ASSERT_TRUE(in) << line;

    vyt::Data d = fullTable();
    vyt::calculate(d, teosChoices(), formula());
    const char* names[7] = {"S", "SA_TEOS10_g_kg", "CT_TEOS10_degC", "Density_TEOS10_kg_m3",
                            "Sigma0_TEOS10_kg_m3", "Sound_velocity_TEOS10_m_s", "Depth_m"};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(vyt::number(column(d, names[i], 1)), ref[i], 1e-6 * std::max(1.0, std::fabs(ref[i]))) << names[i];
}

TEST(Conversion, OutputColumnsFollowTheOriginalFieldsInByteOrder)
{
    vyt::Data d = table({"S", "C", "T", "P", "OX", "OxR"}, {{"35", "42.914", "15", "10", "90", "91"}});
    vyt::Choices c;
    c.temperatureScale = 1;
    c.salinityMethod = 3;
    c.densityMethod = 3;
    c.depthMethod = 4;
    c.oxUnits = 1;
    c.oxrUnits = 1;
    c.addSound = false;
    c.airPressure = 1013.25;
    vyt::calculate(d, c, formula());
    EXPECT_EQ(d.fields, (std::vector<std::string>{"DATE", "TIME", "S", "C", "T", "P", "OX", "OxR", "CT_TEOS10_degC",
                                                  "Density_TEOS10_kg_m3", "Depth_m", "OX_mg_L", "OxR_mg_L",
                                                  "SA_TEOS10_g_kg", "S_from_C", "Sigma0_TEOS10_kg_m3"}));
    // The original oxygen model at the file's temperature scale (ITS-90 here).
    EXPECT_EQ(column(d, "OX_mg_L", 0), vyt::fmt(vyt::oxygen(35, 15, 1013.25) * 90 / 100));
}

TEST(Conversion, OlderSigmaMackenzieAndDerivedDepth)
{
    vyt::Data d = table({"S", "T", "P"}, {{"35", "10", "100"}, {"30", "4", "1500"}});
    vyt::Choices c;
    c.temperatureScale = 2;
    c.densityMethod = 2;
    c.soundMethod = 2;
    const vyt::Data before = d;
    vyt::calculate(d, c, formula());
    EXPECT_EQ(d.fields, (std::vector<std::string>{"DATE", "TIME", "S", "T", "P", "Density_anomaly_legacy_kg_m3",
                                                  "Sound_velocity_Mackenzie_m_s"}));
    EXPECT_EQ(column(d, "Density_anomaly_legacy_kg_m3", 1), vyt::fmt(vytmodels::legacySigmaT(30, 4)));
    EXPECT_EQ(column(d, "Sound_velocity_Mackenzie_m_s", 1),
              vyt::fmt(vytmodels::mackenzie(30, 4, vytmodels::unescoDepth(1500, vyt::kDefaultLatitude))));
    EXPECT_EQ(notesAfter(before, d),
              (std::vector<std::string>{
                  kScaleIpts68, kSalinityDefault,
                  "# Density output: Older KV500W S/T density anomaly; sound: Mackenzie 1981 (T68, depth)",
                  "# Position: latitude=45.508368287; longitude=0; default latitude; longitude unused for atlas (not "
                  "selected)",
                  "# Sound-speed depth input: UNESCO 1983 (pressure kept; depth derived internally)",
              }));

    // A row outside the Mackenzie domain fails with its number; the table stays as it was.
    vyt::Data low = table({"S", "T", "P"}, {{"35", "10", "100"}, {"24.9", "10", "100"}});
    const vyt::Data lowBefore = low;
    EXPECT_EQ(errorOf([&] { vyt::calculate(low, c, formula()); }),
              "Measurement 2: Mackenzie requires S 25..40, T68 2..30 C, depth 0..8000 m; choose another sound-speed "
              "method for these rows");
    EXPECT_EQ(low.fields, lowBefore.fields);
    EXPECT_EQ(tabletest::rows(low), tabletest::rows(lowBefore));
    EXPECT_EQ(low.comments, lowBefore.comments);
}

TEST(Conversion, ProfileDepthOverOneCast)
{
    vyt::Data d = table({"COUNT", "S", "T", "P"}, {{"1", "35", "10", "1"},
                                                   {"2", "35", "10", "2"},
                                                   {"3", "35", "10", "3"},
                                                   {"4", "35", "10", "2.5"},
                                                   {"5", "35", "10", "4"}});
    vyt::Choices c;
    c.depthMethod = 3;
    c.addSound = false;
    c.keepP = false;
    c.temperatureScale = 2;
    const vyt::Data before = d;
    vyt::calculate(d, c, formula());
    EXPECT_EQ(d.fields, (std::vector<std::string>{"DATE", "TIME", "COUNT", "S", "T", "Density_anomaly_VYT_kg_m3",
                                                  "Depth_m"}));
    const auto depth = [&](int row) { return vyt::number(column(d, "Depth_m", row)); };
    const auto factor = [](double p) { return 10000 / (Gravity(vyt::kDefaultLatitude, p) * (Sigma80(p, 10, 35) + 1000)); };
    EXPECT_DOUBLE_EQ(depth(0), 1 * factor(1));
    EXPECT_NEAR(depth(3), (depth(1) + depth(2)) / 2, 1e-12);
    EXPECT_NEAR(depth(4), depth(2) + 1 * factor(4), 1e-12);
    EXPECT_EQ(notesAfter(before, d).front(),
              "# Profile depth: one cast; forward/downcast traversal; first positive knot extrapolated to zero; "
              "new-pressure knots and linear interpolation on reversals; endpoint reciprocal-density/gravity "
              "integration (VYT-style normal rule, not every native fallback)");

    vyt::Data restarted = table({"COUNT", "S", "T", "P"}, {{"1", "35", "10", "1"}, {"1", "35", "10", "2"}});
    EXPECT_EQ(errorOf([&] { vyt::calculate(restarted, c, formula()); }),
              "Profile depth requires one continuous cast; split files with restarted COUNT before conversion");
    vyt::Data single = table({"S", "T", "P"}, {{"35", "10", "1"}});
    EXPECT_EQ(errorOf([&] { vyt::calculate(single, c, formula()); }), "Profile depth requires at least two measurements");
}

TEST(Conversion, ExistingColumnsOfAnEarlierExport)
{
    vyt::Data d = table({"S", "T", "P", "Density_anomaly_VYT_kg_m3"}, {{"35", "10", "5", "27.5"}});
    vyt::Choices c;
    c.temperatureScale = 1;
    c.addSound = false;
    vyt::calculate(d, c, formula());
    EXPECT_EQ(d.fields, (std::vector<std::string>{"DATE", "TIME", "S", "T", "P", "Density_anomaly_VYT_kg_m3"}));
    EXPECT_EQ(column(d, "Density_anomaly_VYT_kg_m3", 0), "27.5");

    vyt::Data withDepth = table({"S", "T", "P", "Depth_m"}, {{"35", "10", "5", "4.9"}});
    const vyt::Data before = withDepth;
    c.depthMethod = 2;
    EXPECT_EQ(errorOf([&] { vyt::calculate(withDepth, c, formula()); }),
              "Calculated field already exists: Depth_m. Keep the existing field or start from the original input "
              "file.");
    EXPECT_EQ(withDepth.fields, before.fields);
    EXPECT_EQ(withDepth.comments, before.comments);
}

TEST(Conversion, WithoutPressureTheChainRunsAtZeroPressure)
{
    vyt::Data d = table({"S", "T"}, {{"35", "10"}, {"30", "5"}});
    vyt::Choices c;
    c.densityMethod = 3;
    c.temperatureScale = 1;
    const vyt::Data before = d;
    vyt::calculate(d, c, formula());
    EXPECT_EQ(d.fields, (std::vector<std::string>{"DATE", "TIME", "S", "T", "CT_TEOS10_degC", "SA_TEOS10_g_kg"}));
    EXPECT_EQ(column(d, "CT_TEOS10_degC", 1), vyt::fmt(gsw_ct_from_t(gsw_sr_from_sp(30), 5, 0)));
    EXPECT_EQ(notesAfter(before, d),
              (std::vector<std::string>{
                  kScaleIts90, kSalinityDefault,
                  "# SA/CT: GSW; Reference Composition SA=SR_from_SP (no atlas anomaly); rho/sound use exact Gibbs "
                  "routines; SP retained separately",
                  "# Position: latitude=45.508368287; longitude=0; default latitude; longitude unused for atlas (not "
                  "selected)",
              }));
}

TEST(Conversion, OxygenWithTheOriginalModel)
{
    const vyt::Data original = table({"S", "T", "OX"}, {{"35", "10", ""}, {"35", "10", "300"}, {"34", "9", "50"}});
    vyt::Choices c;
    c.oxUnits = 4;
    c.temperatureScale = 1;
    vyt::Data d = original;
    EXPECT_EQ(errorOf([&] { vyt::calculate(d, c, formula()); }),
              "Measurement 2: VYT oxygen needs atmospheric pressure 500..1200 hPa");
    EXPECT_EQ(d.fields, original.fields);

    d.airPressure = 1000;  // the file's AP when the choices give none
    vyt::calculate(d, c, formula());
    EXPECT_EQ(column(d, "OX_umol_L", 0), "");
    EXPECT_EQ(column(d, "OX_umol_L", 2), vyt::fmt(vyt::oxygen(34, 9, 1000) * 50 / 100 * 1000 / 31.998));
    EXPECT_EQ(d.comments,
              (std::vector<std::string>{
                  kScaleIts90, kSalinityDefault,
                  "# OX conversion: Original VYT T/S and barometric pressure; AP_hPa=1000; EOS-80 in-situ density for "
                  "mass units; no additional sensor pressure/response correction; source percent saturation",
                  "# Oxygen supporting pressure: missing P treated as zero sea pressure for density/potential "
                  "temperature; verify this is appropriate",
              }));

    vyt::Data over = table({"S", "T", "OX"}, {{"35", "10", "300.01"}});
    over.airPressure = 1000;
    EXPECT_EQ(errorOf([&] { vyt::calculate(over, c, formula()); }), "Measurement 1: Oxygen percentage must be 0..300");
}

TEST(Conversion, ChecksBeforeAndDuringTheRun)
{
    const vyt::Data ctp = table({"C", "T", "P"}, {{"35", "10", "5"}});
    struct Case {
        vyt::Data data;
        std::function<void(vyt::Choices&)> set;
        std::string message;
    } cases[] = {
        {ctp, [](vyt::Choices& c) { c.soundMethod = 5; }, "Invalid conversion method"},
        {ctp, [](vyt::Choices& c) { c.temperatureScale = 3; }, "Invalid conversion method"},
        {ctp, [](vyt::Choices& c) { c.oxUnits = -1; }, "Invalid conversion method"},
        {ctp, [](vyt::Choices& c) { c.salinityMethod = 2; },
         "Select the input temperature scale (ITS-90 or IPTS-68) before using a modern calculation method"},
        {ctp, [](vyt::Choices& c) { c.atlas = true, c.temperatureScale = 1; },
         "GSW atlas salinity requires a supplied geographic position"},
        {ctp, [](vyt::Choices& c) { c.useGps = true, c.latitude = 90.5, c.temperatureScale = 1; },
         "Invalid latitude/longitude"},
        {table({"C", "T"}, {{"35", "10"}}), [](vyt::Choices& c) { c.salinityMethod = 2, c.temperatureScale = 1; },
         "C to S requires C/T/P in every measurement"},
        {ctp, [](vyt::Choices& c) { c.useCalculatedSalinity = true; },
         "Using calculated salinity requires a C-to-S conversion"},
        {table({"S", "T"}, {{"35", "10"}}), [](vyt::Choices& c) { c.depthMethod = 2; },
         "Depth requires sea pressure in every measurement"},
        {table({"Par"}, {{"1"}}), [](vyt::Choices& c) { c.parConvert = 1, c.temperatureScale = 1; },
         "Select the PAR source area unit"},
        {table({"S", "T", "P"}, {{"35", "10", "-1"}}), [](vyt::Choices& c) { c.depthMethod = 2; },
         "Measurement 1: Depth conversion needs non-negative sea pressure; check the pressure reference"},
        {table({"S", "T", "P"}, {{"35", "10", "10001"}}), [](vyt::Choices& c) { c.depthMethod = 4; },
         "Measurement 1: GSW depth is limited to 0..10000 dbar in this converter"},
        {table({"S", "T", "P"}, {{"35", "10", "1"}, {"61", "10", "1"}}), [](vyt::Choices& c) { c.densityMethod = 1; },
         "Measurement 2: Supporting T/S outside converter limits"},
        {table({"S", "P", "OX"}, {{"35", "1", "50"}}), [](vyt::Choices& c) { c.oxUnits = 4; },
         "Measurement 1: Missing supporting temperature or Practical Salinity"},
        {table({"S", "T", "P"}, {{"35", "41", "1"}}), [](vyt::Choices& c) { c.addSaCt = true, c.temperatureScale = 1; },
         "Measurement 1: TEOS-10 requires SP 0..42, temperature -2..40 C and sea pressure 0..10000 dbar in this "
         "converter"},
        {table({"S", "T", "P"}, {{"35", "10", "1"}}),
         [](vyt::Choices& c) { c.atlas = true, c.useGps = true, c.latitude = -87, c.temperatureScale = 1; },
         "Measurement 1: Absolute Salinity is outside the supported domain"},
    };
    for (auto& k : cases) {
        vyt::Choices c;
        k.set(c);
        const vyt::Data before = k.data;
        EXPECT_EQ(errorOf([&] { vyt::calculate(k.data, c, formula()); }), k.message);
        EXPECT_EQ(k.data.fields, before.fields) << k.message;
        EXPECT_EQ(tabletest::rows(k.data), tabletest::rows(before)) << k.message;
        EXPECT_EQ(k.data.comments, before.comments) << k.message;
    }
}

// Rows go through the run in blocks; wherever in a row and wherever in a
// block a fault lies, the one reported is that of the first faulty row, as
// when the rows are taken one by one.
TEST(Conversion, TheFirstFaultyRowIsReportedWhereverItsFaultLies)
{
    const std::string early = "TEOS-10 requires SP 0..42, temperature -2..40 C and sea pressure 0..10000 dbar in "
                              "this converter";  // found before the TEOS-10 chain
    const std::string late = "Oxygen percentage must be 0..300";  // found after it
    struct Fault {
        int row;  // counted from 1
        bool early;
    };
    const std::vector<std::vector<Fault>> cases = {
        {{300, false}, {301, true}}, {{300, true}, {301, false}}, {{256, false}, {257, true}},
        {{255, false}, {256, true}}, {{256, true}, {255, false}}, {{1, true}},
        {{600, false}},              {{513, true}, {2, false}},   {{257, false}, {257, true}},
    };
    vyt::Choices c;
    c.temperatureScale = 1;
    c.densityMethod = 3;
    c.oxUnits = 5;
    c.oxGsw = 1;
    for (const auto& faults : cases) {
        std::vector<std::vector<std::string>> rows(600, {"35", "10", "100", "90"});
        for (const Fault& f : faults)
            rows[f.row - 1][f.early ? 1 : 3] = f.early ? "45" : "301";
        const Fault first = *std::min_element(faults.begin(), faults.end(), [](const Fault& a, const Fault& b) {
            return a.row < b.row || (a.row == b.row && a.early);
        });
        vyt::Data d = table({"S", "T", "P", "OX"}, rows);
        const vyt::Data before = d;
        EXPECT_EQ(errorOf([&] { vyt::calculate(d, c, formula()); }),
                  "Measurement " + std::to_string(first.row) + ": " + (first.early ? early : late));
        EXPECT_EQ(d.fields, before.fields);
        EXPECT_EQ(d.comments, before.comments);
    }
}

TEST(Conversion, SalinityRoutineFailureFailsTheRow)
{
    const vyt::Formula failing = [](int index, double a, double b, double c) {
        return index == VYT_FORMULA_SALINITY ? VYT_SALINITY_FAILED : convtest::terminalFormula(index, a, b, c);
    };
    vyt::Data d = table({"C", "T", "P"}, {{"35", "10", "1"}});
    vyt::Choices c;
    c.salinityMethod = 1;
    c.temperatureScale = 1;
    EXPECT_EQ(errorOf([&] { vyt::calculate(d, c, failing); }),
              "Measurement 1: Salinity could not be calculated from these C/T/P values");
    EXPECT_EQ(d.fields, (std::vector<std::string>{"DATE", "TIME", "C", "T", "P"}));
}

} // namespace
