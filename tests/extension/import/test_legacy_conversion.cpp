// The conversion with the terminal program's own equations, reached through
// the seawater callback of the host services.
#include "seawater_host.h"

#include "extension/import/models.h"

#include <gtest/gtest.h>

using namespace kvdata;

namespace {

using convtest::column;
using convtest::errorOf;
using convtest::formula;
using convtest::notesAfter;
using convtest::table;

TEST(LegacyConversion, DefaultChoicesAddSoundAndDensityWithoutNotes)
{
    vyt::Data d = table({"S", "T", "P"}, {{"35", "10", "5"}, {"34.5", "8.25", "120"}});
    d.comments = {"RTA370"};
    const vyt::Data before = d;
    vyt::calculate(d, vyt::Choices{}, formula());
    EXPECT_EQ(d.fields, (std::vector<std::string>{"DATE", "TIME", "S", "T", "P", "Sound_velocity_VYT_m_s",
                                                  "Density_anomaly_VYT_kg_m3"}));
    EXPECT_EQ(d.comments, before.comments);
    EXPECT_EQ(column(d, "Sound_velocity_VYT_m_s", 1), vyt::fmt(SoundVelocity(120, 8.25, 34.5)));
    EXPECT_EQ(column(d, "Density_anomaly_VYT_kg_m3", 0), vyt::fmt(Sigma80(5, 10, 35)));

    // Converting the export again adds nothing and fails nowhere.
    vyt::Data again = d;
    vyt::calculate(again, vyt::Choices{}, formula());
    EXPECT_EQ(again.fields, d.fields);
    EXPECT_EQ(tabletest::rows(again), tabletest::rows(d));
}

TEST(LegacyConversion, EveryOptionInOrderWithItsNotes)
{
    vyt::Data d = table({"C", "T", "P", "Par", "OF", "OT"},
                        {{"35.1", "10.2", "3", "12", "0.5", "1.5"}, {"36", "9.5", "20", "", "0.6", "1.6"}});
    d.reconstructed = true;
    vyt::Choices c;
    c.salinityMethod = 1;
    c.keepC = false;
    c.depthMethod = 1;
    c.useGps = true;
    c.latitude = 57.5;
    c.longitude = 3.25;
    c.keepP = false;
    c.parConvert = 1;
    c.parUnit = 1;
    c.keepPar = false;
    c.addFahrenheit = true;
    c.keep = {{"OF", false}, {"T", true}};
    const vyt::Data before = d;
    vyt::calculate(d, c, formula());

    EXPECT_EQ(d.fields, (std::vector<std::string>{"DATE", "TIME", "T", "OT", "T_degF", "S", "Sound_velocity_VYT_m_s",
                                                  "Density_anomaly_VYT_kg_m3", "Depth_m", "Par_umol_m2_s"}));
    EXPECT_EQ(notesAfter(before, d),
              (std::vector<std::string>{
                  "# Temperature: T_degF in degrees Fahrenheit = T (degrees Celsius) * 9/5 + 32. Sensor calculations "
                  "use the original Celsius values.",
                  "# Salinity calculated from C/T/P using the original VYT PSS-78 routine. Conductivity excluded by user",
                  "# Real depth (m): P*10000 / (in-situ density * gravity); VYT fixed-position equation, EOS-80 "
                  "density using S/T/P; latitude=57.5 (GPS supplied by user)",
                  "# GPS position: 57.5, 3.25; Units=decimal degrees; North/East positive; Source=user",
                  "# Original pressure P excluded by user; depth retained in metres",
                  "# PAR source unit: uEinstein/(m2*s); multiplier=1; Output=umol photons/(m2*s)",
                  "# OF: Fluorescence (ug/L), native VYT units; no rescaling",
                  "# OT: Turbidity (FTU), native VYT units; no rescaling",
                  "# Original field excluded by user: OF",
                  "# Full timestamps reconstructed from explicit logger header and interval; not measured per row",
              }));
    const double s = Salinity(20, 36, 9.5);
    EXPECT_EQ(column(d, "S", 1), vyt::fmt(s));
    EXPECT_EQ(column(d, "Depth_m", 1), vyt::fmt(20 * 10000 / ((Sigma80(20, 9.5, s) + 1000) * Gravity(57.5, 20))));
    EXPECT_EQ(column(d, "T_degF", 0), "50.36");
    EXPECT_EQ(column(d, "Par_umol_m2_s", 0), "12");
    EXPECT_EQ(column(d, "Par_umol_m2_s", 1), "");
}

TEST(LegacyConversion, OxygenNeedsSupportingValuesAndAirPressure)
{
    const vyt::Data original = table({"T", "OX"}, {{"10", ""}, {"12.5", "95"}});
    vyt::Choices c;
    c.oxUnits = 3;
    vyt::Data d = original;
    EXPECT_EQ(errorOf([&] { vyt::calculate(d, c, formula()); }), "Missing temperature or salinity for conversion");
    EXPECT_EQ(tabletest::rows(d), tabletest::rows(original));
    EXPECT_EQ(d.fields, original.fields);

    c.missingSalinity = 35;
    c.hasMissingSalinity = true;
    EXPECT_EQ(errorOf([&] { vyt::calculate(d, c, formula()); }), "Air pressure is required for oxygen conversion");

    d.airPressure = 1013.25;  // from the file's AP token
    vyt::calculate(d, c, formula());
    EXPECT_EQ(d.fields, (std::vector<std::string>{"DATE", "TIME", "T", "OX", "OX_mg_L", "OX_mL_L"}));
    EXPECT_EQ(column(d, "OX_mg_L", 0), "");
    EXPECT_EQ(column(d, "OX_mL_L", 0), "");
    const double mg = 95 * vyt::oxygen(35, 12.5, 1013.25) / 100;
    EXPECT_EQ(column(d, "OX_mg_L", 1), vyt::fmt(mg));
    EXPECT_EQ(column(d, "OX_mL_L", 1), vyt::fmt(mg * 22.391 / 31.998));
    EXPECT_EQ(notesAfter(original, d),
              (std::vector<std::string>{
                  "# Oxygen input: OX percent saturation. Air pressure hPa=1013.25",
                  "# User-supplied salinity=35; applied only where measured/calculated salinity is missing",
              }));

    // Rows without an oxygen value need no air pressure.
    vyt::Data empty = table({"T", "OX"}, {{"10", ""}});
    vyt::calculate(empty, c, formula());
    EXPECT_EQ(column(empty, "OX_mg_L", 0), "");
}

TEST(LegacyConversion, Failures)
{
    struct Case {
        vyt::Data data;
        std::function<void(vyt::Choices&)> set;
        std::string message;
    } cases[] = {
        {table({"S", "P"}, {{"35", "1"}}), [](vyt::Choices& c) { c.addFahrenheit = true; },
         "Fahrenheit conversion requires a temperature T column in Celsius"},
        {table({"C", "T", "P"}, {{"35", "10", ""}}), [](vyt::Choices& c) { c.salinityMethod = 1; },
         "Converting C to S requires conductivity, temperature and pressure in every measurement"},
        {table({"S", "T"}, {{"35", "10"}}), [](vyt::Choices& c) { c.depthMethod = 1; },
         "Real depth requires pressure in every measurement"},
        {table({"S", "T", "P"}, {{"35", "10", "1"}}),
         [](vyt::Choices& c) { c.depthMethod = 1, c.useGps = true, c.longitude = 181; },
         "GPS latitude must be -90 to 90 and longitude -180 to 180 degrees"},
        {table({"Par"}, {{"1"}}), [](vyt::Choices& c) { c.parConvert = 1; },
         "Select whether source PAR is per square metre or per square centimetre"},
        {table({"S", "T", "P"}, {{"-1", "10", "1"}}), [](vyt::Choices&) {},
         "Negative salinity cannot be used for CTD calculations"},
        {table({"S", "T", "P"}, {{"35", "51", "1"}}), [](vyt::Choices& c) { c.depthMethod = 1; },
         "Conversion requires temperature -5 to 50 C and salinity 0 to 60"},
        {table({"S", "T", "P", "Depth_m"}, {{"35", "5", "1", "1"}}), [](vyt::Choices& c) { c.depthMethod = 1; },
         "Calculated field already exists: Depth_m. Keep the existing field or start from the original input file."},
    };
    for (auto& k : cases) {
        vyt::Choices c;
        k.set(c);
        const vyt::Data before = k.data;
        EXPECT_EQ(errorOf([&] { vyt::calculate(k.data, c, formula()); }), k.message);
        EXPECT_EQ(k.data.fields, before.fields) << k.message;
        EXPECT_EQ(k.data.comments, before.comments) << k.message;
    }
}

TEST(LegacyConversion, SalinityRoutineFailureIsReportedNotStored)
{
    // The terminal program's salinity routine answers 99 when it fails.
    const vyt::Formula failing = [](int index, double a, double b, double c) {
        return index == VYT_FORMULA_SALINITY ? VYT_SALINITY_FAILED : convtest::terminalFormula(index, a, b, c);
    };
    const std::string message = "Salinity could not be calculated from these C/T/P values";
    vyt::Choices toS;
    toS.salinityMethod = 1;
    vyt::Data d = table({"C", "T", "P"}, {{"35", "10", "1"}});
    EXPECT_EQ(errorOf([&] { vyt::calculate(d, toS, failing); }), message);
    // Salinity taken from C for sound and density fails the same way.
    EXPECT_EQ(errorOf([&] { vyt::calculate(d, vyt::Choices{}, failing); }), message);
    // A measured S is used as it is: the routine's answer is not needed.
    vyt::Data measured = table({"S", "C", "T", "P"}, {{"35", "35", "10", "1"}});
    vyt::calculate(measured, vyt::Choices{}, failing);
    EXPECT_EQ(column(measured, "Density_anomaly_VYT_kg_m3", 0), vyt::fmt(Sigma80(1, 10, 35)));
    EXPECT_EQ(d.fields, (std::vector<std::string>{"DATE", "TIME", "C", "T", "P"}));
}

} // namespace
