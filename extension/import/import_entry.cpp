/*
 * Runs one import from file to data window: the file is parsed, saved choices are looked up by the
 * table's layout signature, the user may reuse them, the wizard runs, the table is converted, the
 * choices are saved and the result is shown. The user can stop at the question, in the wizard or
 * during conversion; each of these returns before anything is saved or shown. prepareWizard starts
 * fresh choices on the first page and reused ones past the last page.
 */
#include "extension/import/import_entry.h"

#include "extension/import/preset.h"
#include "platform/prompt.h"

#include <stdexcept>

namespace vyt {

namespace {

std::string afterLastSeparator(const std::string& path)
{
    const std::size_t at = path.find_last_of("/\\");
    // Without a separator the whole path is returned.
    return at == std::string::npos ? path : path.substr(at + 1);
}

// The PAR source unit a comment names (the later comment wins); 0 when none.
int parUnitOf(const Data& table)
{
    // Comments are scanned in order and each match overwrites, so the last mention decides: 1 for
    // per m2, 2 for per cm2.
    int unit = 0;
    for (const std::string& c : table.comments) {
        if (c.find("PAR source unit: uEinstein/(m2*s)") != std::string::npos)
            unit = 1;
        else if (c.find("PAR source unit: uEinstein/(cm2*s)") != std::string::npos)
            unit = 2;
    }
    return unit;
}

} // namespace

Wizard prepareWizard(const Data& table, const Choices* reused)
{
    Wizard w;
    w.table = &table;
    if (reused) {
        // The position and the values typed for missing data are asked again.
        w.choices = *reused;
        w.choices.latitude = kDefaultLatitude;
        w.choices.longitude = 0;
        w.choices.missingTemperature = 0;
        w.choices.missingSalinity = 0;
        w.choices.hasMissingTemperature = false;
        w.choices.hasMissingSalinity = false;
    }
    // Air pressure always comes from the table, even over reused choices.
    w.choices.airPressure = table.airPressure;
    // The unit is replaced only when a comment names one; otherwise the default or reused unit
    // stays.
    if (const int unit = parUnitOf(table))
        w.choices.parUnit = unit;
    w.pages = wizardPages(table);
    if (w.pages.empty())
        throw std::runtime_error("No sensor fields found");
    // Reused choices put the page at the page count, one past the last page; fresh ones start at
    // page 0.
    w.page = reused ? w.pages.size() : 0;
    return w;
}

void importFile(const std::string& path, intptr_t owner, ImportWindows& windows, const Formula& formula)
{
    Data table;
    table.source = path;
    if (!parseConversion(readFile(path), table))
        throw std::runtime_error(kUnsupportedConvertInput);

    const std::string signature = vytpreset::signature(table);
    vytpreset::Record saved;
    const bool found = vytpreset::load(signature, saved);
    bool reuse = false;
    if (found) {
        platform::Message question;
        question.caption = "MEVO OV - Previous conversion";
        question.icon = platform::Icon::Question;
        question.buttons = platform::Buttons::YesNoCancel;
        question.text = "This file has the same instrument type and column layout as a previous conversion.\r\n\r\n"
                        "Last used: " + saved.lastUsed + " (local time)\r\nPrevious file: " +
                        afterLastSeparator(saved.previousFile) +
                        "\r\n\r\nUse the same column and conversion choices?\r\n\r\nYes: reuse the choices.\r\n"
                        "No: go through each column with Next.\r\nCancel: stop this conversion.\r\n\r\n"
                        "GPS and any missing temperature, salinity or air pressure will be requested again when "
                        "needed.";
        const platform::Answer answer = platform::prompt().ask(question);
        // Cancel, or any answer other than Yes or No, ends the import before the wizard.
        if (answer != platform::Answer::Yes && answer != platform::Answer::No)
            return;
        reuse = answer == platform::Answer::Yes;
    }

    Wizard wizard = prepareWizard(table, reuse ? &saved.choices : nullptr);
    windows.runWizard(wizard, owner);
    // A wizard closed without accepting ends the import with nothing converted or saved.
    if (!wizard.accepted)
        return;
    try {
        windows.convert(table, wizard.choices, formula, owner);
    } catch (const Cancelled&) {
        return;  // nothing converted, nothing saved
    }

    vytpreset::Record record;
    record.signature = signature;
    record.lastUsed = vytpreset::nowText();
    record.previousFile = table.source;
    record.choices = wizard.choices;
    // A failed save only informs the user; the converted table is still shown.
    if (!vytpreset::save(record))
        platform::inform("Conversion succeeded, but these choices could not be saved for next time.",
                         "MEVO OV - Convert");

    // The source is copied first because the order of argument evaluation is unspecified, and the
    // move into makeView could empty table.source before it is read.
    const std::string source = table.source;
    windows.showData(makeView(std::move(table), source, true), owner);
}

} // namespace vyt
