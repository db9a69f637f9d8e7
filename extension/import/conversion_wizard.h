#pragma once
// The conversion wizard's logic: one page per sensor field and a last page of
// supporting values. The pages fill a vyt::Choices; the window
// (VYTImportChoices) builds the page's controls from what this says and hands
// back what the user set in them. Every check made when the user moves on is
// here; a failed check is a std::runtime_error with the user's message.
#include "extension/import/choices.h"
#include "extension/import/vyt_data.h"

#include <optional>
#include <string>
#include <vector>

namespace vyt {

// The pseudo-field of the derived seawater properties page.
inline constexpr const char* kWaterPage = "__WATER";

struct Wizard {
    const Data* table = nullptr;      // the table being converted (read only)
    Choices choices;
    std::vector<std::string> pages;   // field names that get a page; the supporting page follows
    std::size_t page = 0;             // pages.size() on the supporting page
    bool closed = false;
    bool accepted = false;
    // Texts kept across page changes.
    std::string positionText;
    std::string missingTemperatureText;
    std::string missingSalinityText;
    std::string airPressureText;

    bool onSupportingPage() const { return page >= pages.size(); }
    // The current field page's field ("" on the supporting page).
    std::string field() const { return onSupportingPage() ? std::string() : pages[page]; }
};

// The field pages of a table: every field but COUNT, DATE and TIME, in table
// order, then the derived seawater page when salinity is available in every
// row and T and P are complete.
std::vector<std::string> wizardPages(const Data& table);

// ---- field pages -----------------------------------------------------------------

// What the controls of a field page hold.
struct FieldInput {
    int main = 0;                        // main list (102)
    bool keep = true;                    // keep-original check box (120)
    int scale = 0;                       // temperature scale (131): "T" and the derived page
    int density = 0;                     // density output (135): derived page
    int traversal = 0;                   // profile traversal (141): "P"
    int oxygenModel = 0;                 // oxygen solubility model (134): "OX", "OxR"
    int parUnit = 0;                     // source area unit (124): "Par"
    bool useCalculatedSalinity = false;  // (132): "C"
};

// "Step 2 of 5: C - Conductivity (mS/cm)".
std::u16string pageTitle(const Wizard& w);
std::vector<std::u16string> mainOptions(const std::string& field);
std::u16string pageNote(const std::string& field);
// The page's controls as the choices set them.
FieldInput fieldInput(const Wizard& w);

// Which dependent controls a selection of the main list shows or enables.
struct FieldControls {
    bool calculatedSalinityEnabled = false;  // "C": a conversion is chosen
    bool traversalShown = false;             // "P": a profile depth method
    bool parUnitShown = false;               // "Par": converting
    bool oxygenModelEnabled = false;         // "OX", "OxR": units are added
};
FieldControls fieldControls(const std::string& field, int main);

// Copies a field page's controls into the choices; with `validate` (moving
// forward) its checks may stop the move.
void rememberField(Wizard& w, const FieldInput& in, bool validate);

// ---- supporting page ---------------------------------------------------------------

// The supporting page's rows (client pixels) and contents.
struct SupportingPage {
    bool missingTemperature = false;  // fields 110, 111, 112 shown
    bool missingSalinity = false;
    bool airPressure = false;
    int missingTemperatureY = 0, missingSalinityY = 0, airPressureY = 0;
    int scaleY = 0;                   // label 138; its list 24 below
    bool composition = false;         // label 145 and list 144
    int compositionLabelY = 0, compositionListY = 0;
    bool position = false;            // check box 121, label 126, field 122, Paste 128, map button 129
    int positionY = 0;                // check box; label 30 below, field and Paste 54 below
    int summaryY = 0;
    std::u16string summary;           // lines separated by CR LF
};
SupportingPage supportingPage(const Wizard& w);

// What the controls of the supporting page hold; texts of fields not shown
// are ignored.
struct ConditionInput {
    int scale = 0;
    int composition = 0;  // list 144
    bool useGps = false;  // check box 121
    std::string position;
    std::string missingTemperature;
    std::string missingSalinity;
    std::string airPressure;
};
ConditionInput conditionInput(const Wizard& w);

bool needsPosition(const Wizard& w);

// Copies the supporting page into the choices; with `validate` (Convert) its
// checks may stop the conversion.
void rememberConditions(Wizard& w, const ConditionInput& in, bool validate);

// A typed number: trimmed, "," read as ".".
double inputNumber(const std::string& text);

// The quick guide's topic for the current page, and for the density guide.
std::u16string guideTopic(const Wizard& w);
inline constexpr const char16_t* kDensityGuideTopic = u"Density and Sigma T";

// ---- commands ------------------------------------------------------------------------

// Next on a field page (checked); Back from any page after the first (not
// checked); Convert on the supporting page (checked; closes and accepts);
// Cancel and the close box (closes without accepting).
void next(Wizard& w, const FieldInput& in);
void back(Wizard& w, const FieldInput& in);
void back(Wizard& w, const ConditionInput& in);
void convert(Wizard& w, const ConditionInput& in);
void cancel(Wizard& w);

} // namespace vyt
