// The conversion wizard's logic: its pages, what each page opens on, what
// each page writes into the choices, the checks made when moving on, and the
// supporting-values page.
#include "extension/import/conversion_wizard.h"
#include "extension/import/vyt_text.h"

#include "table_rows.h"

#include <gtest/gtest.h>

#include "support/error_of.h"

#include <functional>
#include <stdexcept>
#include <string>

namespace {

using kvtest::errorOf;

// Converts the wizard's UTF-16 titles, options and notes to UTF-8 so that they compare directly
// with the narrow string literals in these tests.
std::string utf8(const std::u16string& s) { return vyt::utf8(s); }

// DATE, TIME and the fields; `rows` rows, every cell "1" unless `gaps` names
// the field whose second row is empty.
vyt::Data table(const std::vector<std::string>& fields, const std::string& gap = {})
{
    // The header is DATE and TIME followed by the requested fields in their given order. Extra
    // columns such as COUNT reach the table but may not get a page.
    std::vector<std::string> names = {"DATE", "TIME"};
    names.insert(names.end(), fields.begin(), fields.end());
    tabletest::Rows rows;
    // The table always has exactly two rows. Every field cell holds "10" except the second-row
    // cell of the field named by `gap`, which is empty, so a gap always falls in the last row.
    for (int r = 0; r < 2; ++r) {
        // The rows differ only in time, "12:00:00" and "12:00:01", so each row stays distinct
        // while sharing one date.
        std::vector<std::string> row = {"2021-05-03", "12:00:0" + std::to_string(r)};
        for (const auto& f : fields)
            row.push_back(r == 1 && f == gap ? "" : "10");
        rows.push_back(row);
    }
    // The header and the string rows go to the test helper, which builds the vyt::Data that the
    // wizard reads.
    return tabletest::make(names, rows);
}

// The wizard keeps only a pointer to the table, so the caller's table must outlive the returned
// wizard. Every test declares the table before the wizard for that reason.
vyt::Wizard wizardFor(const vyt::Data& t)
{
    vyt::Wizard w;
    w.table = &t;
    // Pages come from the table's fields. The index one past the last page stands for the
    // supporting-values page, which other tests reach with w.page = w.pages.size().
    w.pages = vyt::wizardPages(t);
    return w;
}

// Moves to the page of `field`.
void goTo(vyt::Wizard& w, const std::string& field)
{
    // The loop stops at the first page whose field matches. A field without a page leaves the
    // index at pages.size(), which is the supporting-values page.
    for (w.page = 0; w.page < w.pages.size() && w.pages[w.page] != field; ++w.page) {
    }
}

TEST(ConversionWizard, PagesFollowTheFieldsAndTheDerivedPageNeedsCompleteData)
{
    // Only fields with a page appear, so COUNT is skipped. __WATER is appended last once a
    // salinity source and complete T and P are present.
    EXPECT_EQ(vyt::wizardPages(table({"COUNT", "C", "T", "P", "OX"})),
              (std::vector<std::string>{"C", "T", "P", "OX", "__WATER"}));
    // Salinity from S alone also serves; a gap in P does not.
    EXPECT_EQ(vyt::wizardPages(table({"S", "T", "P"})), (std::vector<std::string>{"S", "T", "P", "__WATER"}));
    // One empty P cell in the second row is enough to drop the derived __WATER page.
    EXPECT_EQ(vyt::wizardPages(table({"S", "T", "P"}, "P")), (std::vector<std::string>{"S", "T", "P"}));
    EXPECT_TRUE(vyt::wizardPages(table({"COUNT"})).empty());

    // Four field pages plus __WATER give five steps, so zero-based page 1 is shown as "Step 2 of
    // 5".
    const vyt::Data t = table({"C", "T", "P", "Par"});
    vyt::Wizard w = wizardFor(t);
    w.page = 1;
    EXPECT_EQ(utf8(vyt::pageTitle(w)), "Step 2 of 5: T - Temperature (Celsius)");
    w.page = 3;
    EXPECT_EQ(utf8(vyt::pageTitle(w)), "Step 4 of 5: Par - PAR");
    w.page = 4;
    EXPECT_EQ(utf8(vyt::pageTitle(w)), "Step 5 of 5: Derived seawater properties");
    // Index 5 equals pages.size(), so the title switches from a step count to the review page.
    w.page = 5;
    EXPECT_EQ(utf8(vyt::pageTitle(w)), "Review supporting values and calculation conventions");
}

TEST(ConversionWizard, DefaultChoicesOpenEachPageOnItsFirstOptions)
{
    // Every field type gets a page here, so each case below can reach its own page with goTo.
    const vyt::Data t = table({"C", "S", "T", "P", "OX", "Par", "OT"});
    vyt::Wizard w = wizardFor(t);
    struct Case {
        const char* field;
        const char* selected;
    } cases[] = {
        {"__WATER", "Sound velocity - original VYT / UNESCO-family"},
        {"C", "Keep conductivity C (mS/cm)"},
        {"S", "Keep Practical Salinity S (PSS-78)"},
        {"T", "Keep temperature in Celsius"},
        {"P", "Keep pressure P (dbar; no depth calculation)"},
        {"OX", "Keep oxygen saturation (%)"},
        {"Par", "Keep PAR"},
        {"OT", "Keep original values"},
    };
    // One wizard serves every case. This works because fieldInput only reads the stored choices,
    // and nothing is written between cases.
    for (const auto& c : cases) {
        goTo(w, c.field);
        const vyt::FieldInput in = vyt::fieldInput(w);
        // The main value indexes mainOptions for that field, and at() throws if it lands outside
        // the list.
        EXPECT_EQ(utf8(vyt::mainOptions(c.field).at(static_cast<std::size_t>(in.main))), c.selected) << c.field;
        EXPECT_TRUE(in.keep) << c.field;
        EXPECT_EQ(in.scale, 0) << c.field;      // "As recorded"
        EXPECT_EQ(in.density, 0) << c.field;    // EOS-80 in-situ density anomaly
        EXPECT_EQ(in.traversal, 0) << c.field;  // forward
        EXPECT_EQ(in.oxygenModel, 0) << c.field;
    }
    // Fluorescence has its own note, and any field without one falls back to the generic retention
    // note.
    EXPECT_EQ(utf8(vyt::pageNote("OF")),
              "Reported fluorescence is retained without scaling. Recalibration requires sensor-specific raw data and "
              "coefficients.");
    EXPECT_EQ(utf8(vyt::pageNote("X")), "This field is retained without an additional model conversion.");
}

TEST(ConversionWizard, EachPageWritesItsControlsIntoTheChoices)
{
    const vyt::Data t = table({"C", "S", "T", "P", "OX", "OxR", "Par", "OF"});
    struct Case {
        const char* field;
        vyt::FieldInput in;
        std::function<void(vyt::Choices&)> expected;  // applied to the defaults
    } cases[] = {
        {"__WATER", {.main = 3, .scale = 1, .density = 2},
         [](vyt::Choices& c) { c.soundMethod = 2; c.temperatureScale = 1; c.densityMethod = 2; }},
        {"__WATER", {.main = 0, .density = 3}, [](vyt::Choices& c) { c.addSound = false; c.densityMethod = 3; }},
        {"C", {.main = 2, .keep = false, .useCalculatedSalinity = true},
         [](vyt::Choices& c) { c.salinityMethod = 2; c.keepC = false; c.keep["C"] = false; c.useCalculatedSalinity = true; }},
        {"C", {.main = 0, .useCalculatedSalinity = true}, [](vyt::Choices& c) { c.keep["C"] = true; }},
        {"S", {.main = 1}, [](vyt::Choices& c) { c.addSaCt = true; c.keep["S"] = true; }},
        {"T", {.main = 1, .scale = 2},
         [](vyt::Choices& c) { c.addFahrenheit = true; c.temperatureScale = 2; c.keep["T"] = true; }},
        // The traversal is stored even while its list is hidden.
        {"P", {.main = 0, .keep = false, .traversal = 1},
         [](vyt::Choices& c) { c.keepP = false; c.keep["P"] = false; c.upcast = 1; }},
        {"OX", {.main = 6, .oxygenModel = 1}, [](vyt::Choices& c) { c.oxUnits = 6; c.oxGsw = 1; c.keep["OX"] = true; }},
        {"OxR", {.main = 0, .oxygenModel = 1}, [](vyt::Choices& c) { c.keep["OxR"] = true; }},
        {"Par", {.main = 1, .keep = false, .parUnit = 2},
         [](vyt::Choices& c) { c.parConvert = 1; c.keepPar = false; c.keep["Par"] = false; c.parUnit = 2; }},
        {"OF", {.main = 0, .keep = false}, [](vyt::Choices& c) { c.keep["OF"] = false; }},
    };
    // A fresh wizard is made for each case, so every comparison starts from the default Choices,
    // just like `expected`.
    for (const auto& c : cases) {
        vyt::Wizard w = wizardFor(t);
        goTo(w, c.field);
        // The third argument is true in every case.
        vyt::rememberField(w, c.in, true);
        vyt::Choices expected;
        c.expected(expected);
        // Choices must compare equal in full, so any change beyond what the lambda sets fails the
        // case.
        EXPECT_EQ(w.choices, expected) << c.field << " " << c.in.main;
    }
}

TEST(ConversionWizard, MovingOnChecksThePageAndBackDoesNot)
{
    // Salinity from C needs C, T and P in every row.
    const vyt::Data gap = table({"C", "T", "P"}, "T");
    // The gap sits in T, and this table has no salinity field apart from the C conversion.
    vyt::Wizard w = wizardFor(gap);
    // On the C page, main 1 is the C-to-S conversion, which needs complete C, T and P.
    EXPECT_EQ(errorOf([&] { vyt::next(w, {.main = 1}); }), "C to S requires C/T/P in every row");
    // A failed check leaves the wizard on the same page.
    EXPECT_EQ(w.page, 0u);

    // PAR converted without its source unit stays on its page.
    const vyt::Data t = table({"T", "Par"});
    w = wizardFor(t);
    // Main 0 on the T page needs no check, so this moves straight to the Par page.
    vyt::next(w, {.main = 0});
    ASSERT_EQ(w.field(), "Par");
    EXPECT_EQ(errorOf([&] { vyt::next(w, {.main = 1, .parUnit = 0}); }), "Select the source PAR area unit");
    EXPECT_EQ(w.field(), "Par");
    // Back keeps what was set, unchecked; forward again with a unit passes.
    vyt::back(w, {.main = 1, .parUnit = 0});
    EXPECT_EQ(w.page, 0u);
    EXPECT_EQ(w.choices.parConvert, 1);
    // Forward from T uses its stored input, rebuilt with fieldInput, and arrives at Par again.
    vyt::next(w, vyt::fieldInput(w));
    // With no salinity source there is no __WATER page, so passing Par reaches the supporting
    // page.
    vyt::next(w, {.main = 1, .parUnit = 1});
    EXPECT_TRUE(w.onSupportingPage());
}

TEST(ConversionWizard, DependentControlsFollowTheMainList)
{
    EXPECT_TRUE(vyt::fieldControls("C", 1).calculatedSalinityEnabled);
    EXPECT_FALSE(vyt::fieldControls("C", 0).calculatedSalinityEnabled);
    // Of main values 0 to 5 on the P page, only 3 and 5 show the traversal list.
    for (int s = 0; s < 6; ++s)
        EXPECT_EQ(vyt::fieldControls("P", s).traversalShown, s == 3 || s == 5) << s;
    EXPECT_TRUE(vyt::fieldControls("Par", 1).parUnitShown);
    EXPECT_FALSE(vyt::fieldControls("Par", 0).parUnitShown);
    EXPECT_TRUE(vyt::fieldControls("OxR", 4).oxygenModelEnabled);
    EXPECT_FALSE(vyt::fieldControls("OX", 0).oxygenModelEnabled);
    EXPECT_FALSE(vyt::fieldControls("T", 1).traversalShown);
}

TEST(ConversionWizard, SupportingPageRowsFollowWhatIsNeeded)
{
    // Nothing needed: no number fields, the scale at 85, no position.
    const vyt::Data full = table({"S", "T", "P"});
    vyt::Wizard w = wizardFor(full);
    // One past the last field page is the supporting-values page.
    w.page = w.pages.size();
    vyt::SupportingPage p = vyt::supportingPage(w);
    EXPECT_FALSE(p.missingTemperature || p.missingSalinity || p.airPressure || p.composition || p.position);
    EXPECT_EQ(p.scaleY, 85);
    // With no optional rows, the scale sits at the top (85) and the summary follows 67 + 4 below
    // it.
    EXPECT_EQ(p.summaryY, 85 + 67 + 4);
    EXPECT_EQ(vyt::utf8(p.summary), "Depth: Pressure only\r\nDensity: EOS-80 in-situ density anomaly\r\n"
                                    "Sound: Original VYT / UNESCO-family");

    // T with gaps, no salinity, oxygen with the original model and no air
    // pressure, a TEOS-10 choice and a depth method: every row.
    const vyt::Data sparse = table({"T", "P", "OX"}, "T");
    w = wizardFor(sparse);
    w.page = w.pages.size();
    // Oxygen units 1 with the default oxygen model is the original model, which asks for air
    // pressure.
    w.choices.oxUnits = 1;
    // Depth method 5 selects the TEOS-10 hydrostatic trapezoid profile shown in the summary, and
    // it requires a position.
    w.choices.depthMethod = 5;
    p = vyt::supportingPage(w);
    EXPECT_TRUE(p.missingTemperature && p.missingSalinity && p.airPressure && p.composition && p.position);
    EXPECT_EQ(p.missingTemperatureY, 85);
    EXPECT_EQ(p.missingSalinityY, 121);
    EXPECT_EQ(p.airPressureY, 157);
    // Each shown number row adds 36, so three rows push the scale to 85 + 3 × 36 = 193. Later
    // offsets are measured from there.
    EXPECT_EQ(p.scaleY, 193);
    EXPECT_EQ(p.compositionLabelY, 193 + 67);
    EXPECT_EQ(p.compositionListY, 193 + 91);
    EXPECT_EQ(p.positionY, 193 + 132);
    // The summary follows the position row, 92 + 4 below its top.
    EXPECT_EQ(p.summaryY, 193 + 132 + 92 + 4);
    EXPECT_EQ(vyt::utf8(p.summary), "Depth: TEOS-10 hydrostatic profile / trapezoid layers\r\n"
                                    "Density: not added (requires complete S/T/P or C/T/P)\r\nSound: not added");
    // An air pressure from the file takes its field away.
    w.choices.airPressure = 1013;
    EXPECT_FALSE(vyt::supportingPage(w).airPressure);
}

TEST(ConversionWizard, PositionIsAskedForTheMethodsThatUseIt)
{
    const vyt::Data t = table({"S", "T", "P", "OX"});
    struct Case {
        const char* name;
        std::function<void(vyt::Choices&)> set;
        bool needed;
    } cases[] = {
        {"defaults", [](vyt::Choices&) {}, false},
        {"any depth method", [](vyt::Choices& c) { c.depthMethod = 2; }, true},
        {"SA and CT", [](vyt::Choices& c) { c.addSaCt = true; }, true},
        {"salinity with SA", [](vyt::Choices& c) { c.salinityMethod = 3; }, true},
        {"GSW salinity only", [](vyt::Choices& c) { c.salinityMethod = 2; }, false},
        {"TEOS-10 density", [](vyt::Choices& c) { c.densityMethod = 3; }, true},
        {"Mackenzie", [](vyt::Choices& c) { c.soundMethod = 2; }, true},
        {"Del Grosso", [](vyt::Choices& c) { c.soundMethod = 3; }, false},
        {"NPL without sound", [](vyt::Choices& c) { c.soundMethod = 4; c.addSound = false; }, false},
        {"GSW oxygen", [](vyt::Choices& c) { c.oxUnits = 1; c.oxGsw = 1; }, true},
        {"original oxygen", [](vyt::Choices& c) { c.oxUnits = 1; }, false},
    };
    // A fresh wizard is made per case, so only that case's choices differ from the defaults.
    for (const auto& c : cases) {
        vyt::Wizard w = wizardFor(t);
        c.set(w.choices);
        EXPECT_EQ(vyt::needsPosition(w), c.needed) << c.name;
    }
}

TEST(ConversionWizard, ConvertChecksTheSupportingValues)
{
    const vyt::Data sparse = table({"T", "P", "OX"}, "T");
    // With T gaps, no salinity field and original-model oxygen, all three number fields are asked
    // for on the supporting page.
    const auto start = [&] {
        vyt::Wizard w = wizardFor(sparse);
        w.choices.oxUnits = 1;
        w.page = w.pages.size();
        return w;
    };
    const auto input = [](const std::string& t, const std::string& s, const std::string& ap) {
        vyt::ConditionInput in;
        in.missingTemperature = t;
        in.missingSalinity = s;
        in.airPressure = ap;
        return in;
    };
    struct Case {
        vyt::ConditionInput in;
        const char* message;
    } cases[] = {
        {input("", "35", "1013"), "Missing numeric value"},
        {input("50.5", "35", "1013"), "Temperature must be -5..50 C"},
        {input("12", "60,1", "1013"), "SP must be 0..60"},
        {input("12", "35", "499"), "Atmospheric pressure must be 500..1200 hPa"},
        {input("12", "35", "10x"), "Invalid numeric value: 10x"},
    };
    // Each invalid input throws, and the wizard stays unaccepted.
    for (const auto& c : cases) {
        vyt::Wizard w = start();
        // A blank field is reported as missing. Text that does not parse fully, such as "10x", is
        // reported as invalid. Values outside their range get their own message: temperature
        // -5..50, SP 0..60, air pressure 500..1200.
        EXPECT_EQ(errorOf([&] { vyt::convert(w, c.in); }), c.message);
        EXPECT_FALSE(w.accepted);
    }

    // Back with an invalid text keeps it without a message; Convert then
    // reports it. A decimal comma reads as a point.
    vyt::Wizard w = start();
    // Back keeps the raw texts unchecked, including a word where a number belongs.
    vyt::back(w, input("twelve", " 35 ", "1013,25"));
    EXPECT_EQ(w.missingTemperatureText, "twelve");
    w.page = w.pages.size();
    // conditionInput rebuilds the input from the stored texts, so Convert now sees "twelve" and
    // rejects it.
    EXPECT_EQ(errorOf([&] { vyt::convert(w, vyt::conditionInput(w)); }), "Invalid numeric value: twelve");
    // Surrounding spaces are trimmed and commas read as points, so " 12,5 " becomes 12.5.
    vyt::convert(w, input(" 12,5 ", "35", "1013,25"));
    // A successful Convert both closes the wizard and marks it accepted.
    EXPECT_TRUE(w.closed && w.accepted);
    EXPECT_DOUBLE_EQ(w.choices.missingTemperature, 12.5);
    EXPECT_TRUE(w.choices.hasMissingTemperature);
    EXPECT_DOUBLE_EQ(w.choices.missingSalinity, 35);
    EXPECT_DOUBLE_EQ(w.choices.airPressure, 1013.25);
}

TEST(ConversionWizard, ModernMethodsNeedAScaleAndTheAtlasNeedsAPosition)
{
    const vyt::Data t = table({"S", "T", "P"});
    vyt::Wizard w = wizardFor(t);
    w.page = w.pages.size();
    // TEOS-10 sound speed counts as a modern method, which needs an explicit temperature scale.
    w.choices.soundMethod = 1;  // TEOS-10 sound speed
    vyt::ConditionInput in = vyt::conditionInput(w);
    // The scale is still 0 ("As recorded"), which the modern method rejects.
    EXPECT_EQ(errorOf([&] { vyt::convert(w, in); }),
              "Select ITS-90 or IPTS-68 for the chosen modern method; the guide explains the difference");
    in.scale = 1;
    // The scale is now set, so the next check reached is the atlas needing a GPS position.
    in.composition = 1;  // geographic atlas
    EXPECT_EQ(errorOf([&] { vyt::convert(w, in); }),
              "The geographic atlas requires the actual GPS position; alternatively choose Reference Composition");
    in.useGps = true;
    // A single number is not a latitude, longitude pair.
    in.position = "57.3";
    EXPECT_EQ(errorOf([&] { vyt::convert(w, in); }),
              "Paste GPS as latitude, longitude; for example 57.2841605937712, 3.61047298351866. Use decimal points.");
    // The two comma-separated numbers are trimmed, and the first becomes latitude and the second
    // longitude.
    in.position = " 57.28, 3.61 ";
    vyt::convert(w, in);
    EXPECT_TRUE(w.accepted);
    EXPECT_TRUE(w.choices.atlas && w.choices.useGps);
    EXPECT_DOUBLE_EQ(w.choices.latitude, 57.28);
    EXPECT_DOUBLE_EQ(w.choices.longitude, 3.61);
    EXPECT_EQ(w.choices.temperatureScale, 1);

    vyt::Wizard c = wizardFor(t);
    // Cancel closes without accepting, and no input is checked.
    vyt::cancel(c);
    EXPECT_TRUE(c.closed);
    EXPECT_FALSE(c.accepted);
}

} // namespace
