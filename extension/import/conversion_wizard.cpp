#include "extension/import/conversion_wizard.h"

#include "extension/import/vyt_text.h"
#include "platform/text.h"

#include <stdexcept>

namespace vyt {

namespace {

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

bool has(const Wizard& w, const char* field) { return w.table && index(*w.table, field) >= 0; }

// Salinity in every row and complete T and P: density and sound can be added.
bool completeSet(const Data& t) { return canSal(t) && complete(t, "T") && complete(t, "P"); }

bool oxygenAdded(const Wizard& w)
{
    const Choices& c = w.choices;
    return (c.oxUnits != 0 && has(w, "OX")) || (c.oxrUnits != 0 && has(w, "OxR"));
}

bool oxygenWithModel(const Wizard& w, int model)
{
    const Choices& c = w.choices;
    return (c.oxUnits != 0 && has(w, "OX") && c.oxGsw == model) ||
           (c.oxrUnits != 0 && has(w, "OxR") && c.oxrGsw == model);
}

bool oxygenField(const std::string& f) { return f == "OX" || f == "OxR"; }

} // namespace

std::vector<std::string> wizardPages(const Data& table)
{
    std::vector<std::string> pages;
    for (const std::string& f : table.fields)
        if (f != "COUNT" && f != "DATE" && f != "TIME")
            pages.push_back(f);
    if (completeSet(table))
        pages.push_back(kWaterPage);
    return pages;
}

// ---- field pages -----------------------------------------------------------------

std::u16string pageTitle(const Wizard& w)
{
    if (w.onSupportingPage())
        return u"Review supporting values and calculation conventions";
    const std::string f = w.field();
    std::u16string title;
    if (f == kWaterPage)
        title = u"Derived seawater properties";
    else if (f == "C")
        title = u"C - Conductivity (mS/cm)";
    else if (f == "S")
        title = u"S - Practical Salinity (PSS-78)";
    else if (f == "T")
        title = u"T - Temperature (Celsius)";
    else if (f == "P")
        title = u"P - Sea pressure (dbar)";
    else
        title = fieldLabel(f);
    return wide("Step " + std::to_string(w.page + 1) + " of " + std::to_string(w.pages.size()) + ": ",
                CodePage::Utf8) +
           title;
}

std::vector<std::u16string> mainOptions(const std::string& f)
{
    if (f == kWaterPage)
        return {u"Do not add sound velocity",
                u"Sound velocity - original VYT / UNESCO-family",
                u"Sound velocity - TEOS-10 exact Gibbs",
                u"Sound velocity - Mackenzie 1981",
                u"Sound velocity - Del Grosso 1974",
                u"Sound velocity - NPL / Leroy 2008"};
    if (f == "C")
        return {u"Keep conductivity C (mS/cm)", u"C to S - original VYT PSS-78",
                u"C to SP - GSW PSS-78 with modified Hill below SP=2", u"C to SP and SA - GSW PSS-78 / TEOS-10"};
    if (f == "S")
        return {u"Keep Practical Salinity S (PSS-78)",
                u"Keep SP and add Absolute Salinity SA / Conservative Temperature CT"};
    if (f == "T")
        return {u"Keep temperature in Celsius", u"Add Fahrenheit (original Celsius * 9/5 + 32)"};
    if (f == "P")
        return {u"Keep pressure P (dbar; no depth calculation)",
                u"Depth - VYT fixed position, EOS-80 density",
                u"Depth - UNESCO 1983, pressure and latitude",
                u"Depth - VYT-style profiling, EOS-80 endpoint layers",
                u"Depth - GSW reference ocean (pressure and latitude)",
                u"Depth - TEOS-10 profile integration (trapezoid layers)"};
    if (oxygenField(f))
        return {u"Keep oxygen saturation (%)",      u"Add oxygen in mg/L",        u"Add oxygen in mL/L",
                u"Add oxygen in mg/L and mL/L",     u"Add oxygen in micromol/L",  u"Add oxygen in micromol/kg",
                u"Add all four concentration units"};
    if (f == "Par")
        return {u"Keep PAR", u"Convert to micromol photons/(m2*s)"};
    return {u"Keep original values"};
}

std::u16string pageNote(const std::string& f)
{
    if (f == kWaterPage)
        return u"Mackenzie and NPL use the selected depth method, or UNESCO depth if pressure is kept. Model validity "
               u"limits are checked for every row.";
    if (f == "C")
        return u"Requires C, T and P in each row. SP is Practical Salinity; SA is Absolute Salinity in g/kg. The input "
               u"temperature scale is selected on the T/conditions page.";
    if (f == "S")
        return u"S is a derived Practical Salinity value, not conductivity. SA has a different meaning and unit; it is "
               u"added as a separate column. See the MEVO CTD recommendation in the guide.";
    if (f == "T")
        return u"A reported temperature is already calibrated. Kelvin constant / Steinhart-Hart changes require the "
               u"original resistance and calibration coefficients; they are not applied again here.";
    if (f == "P")
        return u"Pressure must already be sea pressure in dbar. Latitude/position is reviewed before conversion. "
               u"Profile methods require one continuous cast and use its selected traversal direction.";
    if (oxygenField(f))
        return u"Input is reported percent saturation. Unit conversion does not replace the sensor's pressure "
               u"compensation, calibration or response correction.";
    if (f == "Par")
        return u"1 microeinstein = 1 micromole of photons. Select the area unit; a typical reading does not establish "
               u"its unit.";
    if (f == "OT")
        return u"FTU is retained. No universal FTU-to-NTU/FNU conversion exists; changing the label requires the "
               u"sensor's optical-method speci"
               u"fication.";
    if (f == "OF")
        return u"Reported fluorescence is retained without scaling. Recalibration requires sensor-specific raw data "
               u"and coefficients.";
    return u"This field is retained without an additional model conversion.";
}

FieldInput fieldInput(const Wizard& w)
{
    const Choices& c = w.choices;
    const std::string f = w.field();
    FieldInput in;
    if (f == kWaterPage)
        in.main = c.addSound ? c.soundMethod + 1 : 0;
    else if (f == "C")
        in.main = c.salinityMethod;
    else if (f == "S")
        in.main = c.addSaCt ? 1 : 0;
    else if (f == "T")
        in.main = c.addFahrenheit ? 1 : 0;
    else if (f == "P")
        in.main = c.depthMethod;
    else if (f == "OX")
        in.main = c.oxUnits;
    else if (f == "OxR")
        in.main = c.oxrUnits;
    else if (f == "Par")
        in.main = c.parConvert;
    const auto kept = c.keep.find(f);
    in.keep = kept == c.keep.end() || kept->second;
    in.scale = c.temperatureScale;
    in.density = c.densityMethod;
    in.traversal = c.upcast;
    in.oxygenModel = f == "OxR" ? c.oxrGsw : c.oxGsw;
    in.parUnit = c.parUnit;
    in.useCalculatedSalinity = c.useCalculatedSalinity;
    return in;
}

FieldControls fieldControls(const std::string& f, int main)
{
    FieldControls k;
    k.calculatedSalinityEnabled = f == "C" && main > 0;
    k.traversalShown = f == "P" && (main == 3 || main == 5);
    k.parUnitShown = f == "Par" && main != 0;
    k.oxygenModelEnabled = oxygenField(f) && main > 0;
    return k;
}

void rememberField(Wizard& w, const FieldInput& in, bool validate)
{
    if (w.onSupportingPage())
        return;
    Choices& c = w.choices;
    const std::string f = w.field();
    const int s = in.main;
    if (f != kWaterPage)
        c.keep[f] = in.keep;
    if (f == kWaterPage) {
        c.addSound = s > 0;
        c.soundMethod = s > 0 ? s - 1 : 0;
        c.densityMethod = in.density;
        c.temperatureScale = in.scale;
    } else if (f == "T") {
        c.temperatureScale = in.scale;
        c.addFahrenheit = s == 1;
    } else if (f == "C") {
        c.salinityMethod = s;
        c.keepC = in.keep;
        if (s > 0) {
            c.useCalculatedSalinity = in.useCalculatedSalinity;
            if (validate && !(w.table && complete(*w.table, "C") && complete(*w.table, "T") &&
                              complete(*w.table, "P")))
                fail("C to S requires C/T/P in every row");
        } else {
            c.useCalculatedSalinity = false;
        }
    } else if (f == "S") {
        c.addSaCt = s > 0;
    } else if (f == "P") {
        c.depthMethod = s;
        c.keepP = in.keep;
        c.upcast = in.traversal;
    } else if (f == "Par") {
        c.parConvert = s;
        c.keepPar = in.keep;
        c.parUnit = in.parUnit;
        if (validate && s == 1 && in.parUnit == 0)
            fail("Select the source PAR area unit");
    } else if (f == "OX") {
        c.oxUnits = s;
        c.oxGsw = s > 0 ? in.oxygenModel : 0;
    } else if (f == "OxR") {
        c.oxrUnits = s;
        c.oxrGsw = s > 0 ? in.oxygenModel : 0;
    }
}

// ---- supporting page ---------------------------------------------------------------

bool needsPosition(const Wizard& w)
{
    const Choices& c = w.choices;
    return c.depthMethod != 0 || c.addSaCt || c.atlas || c.salinityMethod == 3 || c.densityMethod == 3 ||
           (c.addSound && (c.soundMethod == 1 || c.soundMethod == 2 || c.soundMethod == 4)) || oxygenWithModel(w, 1);
}

SupportingPage supportingPage(const Wizard& w)
{
    const Choices& c = w.choices;
    SupportingPage p;
    int row = 85;
    const bool densityNeeded = c.depthMethod == 1 || c.depthMethod == 3 || c.depthMethod == 5;
    if (w.table && (densityNeeded || oxygenAdded(w) || gswRequired(c))) {
        if (!complete(*w.table, "T")) {
            p.missingTemperature = true;
            p.missingTemperatureY = row;
            row += 36;
        }
        if (!canSal(*w.table)) {
            p.missingSalinity = true;
            p.missingSalinityY = row;
            row += 36;
        }
        if (oxygenWithModel(w, 0) && !(c.airPressure > 0)) {
            p.airPressure = true;
            p.airPressureY = row;
            row += 36;
        }
    }
    p.scaleY = row;
    if (gswRequired(c)) {
        p.composition = true;
        p.compositionLabelY = row + 67;
        p.compositionListY = row + 91;
        row += 132;
    } else {
        row += 67;
    }
    if (needsPosition(w)) {
        p.position = true;
        p.positionY = row;
        row += 92;
    }
    p.summaryY = row + 4;
    std::string density = "not added (requires complete S/T/P or C/T/P)", sound = "not added";
    if (w.table && completeSet(*w.table)) {
        density = densityName[c.densityMethod];
        sound = c.addSound ? soundName[c.soundMethod] : "not added";
    }
    p.summary = wide(std::string("Depth: ") + depthName[c.depthMethod] + "\r\nDensity: " + density + "\r\nSound: " + sound,
                     CodePage::Utf8);
    return p;
}

ConditionInput conditionInput(const Wizard& w)
{
    ConditionInput in;
    in.scale = w.choices.temperatureScale;
    in.composition = w.choices.atlas ? 1 : 0;
    in.useGps = w.choices.useGps;
    in.position = w.positionText;
    in.missingTemperature = w.missingTemperatureText;
    in.missingSalinity = w.missingSalinityText;
    in.airPressure = w.airPressureText;
    return in;
}

double inputNumber(const std::string& text)
{
    std::string t = platform::trim(text, platform::kBlanksAndLineEnds);
    for (char& ch : t)
        if (ch == ',')
            ch = '.';
    return number(t);
}

void rememberConditions(Wizard& w, const ConditionInput& in, bool validate)
{
    Choices& c = w.choices;
    // The page as it was built: which of its controls exist.
    const SupportingPage page = supportingPage(w);
    c.temperatureScale = in.scale;
    if (page.composition)
        c.atlas = in.composition == 1;
    if (page.position) {
        c.useGps = in.useGps;
        w.positionText = in.position;
        if (validate && c.useGps) {
            std::string text = in.position;
            const auto [latitude, longitude] = gpsPair(text);
            c.latitude = latitude;
            c.longitude = longitude;
        }
    }
    if (page.missingTemperature)
        w.missingTemperatureText = in.missingTemperature;
    if (page.missingSalinity)
        w.missingSalinityText = in.missingSalinity;
    if (page.airPressure)
        w.airPressureText = in.airPressure;
    if (!validate)
        return;
    if (page.missingTemperature) {
        const double v = inputNumber(in.missingTemperature);
        if (v < -5 || v > 50)
            fail("Temperature must be -5..50 C");
        c.missingTemperature = v;
        c.hasMissingTemperature = true;
    }
    if (page.missingSalinity) {
        const double v = inputNumber(in.missingSalinity);
        if (v < 0 || v > 60)
            fail("SP must be 0..60");
        c.missingSalinity = v;
        c.hasMissingSalinity = true;
    }
    if (page.airPressure) {
        c.airPressure = inputNumber(in.airPressure);
        if (c.airPressure < 500 || c.airPressure > 1200)
            fail("Atmospheric pressure must be 500..1200 hPa");
    }
    if ((gswRequired(c) || c.salinityMethod > 1 || (c.addSound && c.soundMethod != 0)) && c.temperatureScale == 0)
        fail("Select ITS-90 or IPTS-68 for the chosen modern method; the guide explains the difference");
    if (c.atlas && !c.useGps)
        fail("The geographic atlas requires the actual GPS position; alternatively choose Reference Composition");
}

// ---- commands ------------------------------------------------------------------------

void next(Wizard& w, const FieldInput& in)
{
    if (w.onSupportingPage())
        return;
    rememberField(w, in, true);
    ++w.page;
}

void back(Wizard& w, const FieldInput& in)
{
    if (w.page == 0 || w.onSupportingPage())
        return;
    rememberField(w, in, false);
    --w.page;
}

void back(Wizard& w, const ConditionInput& in)
{
    if (w.page == 0 || !w.onSupportingPage())
        return;
    rememberConditions(w, in, false);
    --w.page;
}

void convert(Wizard& w, const ConditionInput& in)
{
    if (!w.onSupportingPage())
        return;
    rememberConditions(w, in, true);
    w.closed = true;
    w.accepted = true;
}

void cancel(Wizard& w)
{
    w.closed = true;
    w.accepted = false;
}

std::u16string guideTopic(const Wizard& w)
{
    if (w.onSupportingPage())
        return u"TEOS-10 and other choices";
    const std::string f = w.field();
    if (f == "C" || f == "S")
        return u"Conductivity and salinity";
    if (f == "T")
        return u"Temperature";
    if (f == "P")
        return u"Depth: modes and fjords";
    if (f == kWaterPage)
        return u"Sound velocity";
    if (f == "OX" || f == "OxR")
        return u"Oxygen: saturation and units";
    if (f == "Par")
        return u"PAR and light units";
    if (f == "OF")
        return u"Fluorescence";
    if (f == "OT")
        return u"Turbidity: FTU, NTU and FNU";
    return u"Conversions and formulas";
}

} // namespace vyt
