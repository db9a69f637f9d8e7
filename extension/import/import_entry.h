#pragma once
// The convert command's import: a logger text or CSV file is read, offered the
// choices saved for its layout, taken through the conversion wizard,
// converted, and shown in the data window. The source file is never written.
// The windows come from the library's forms through ImportWindows, so that
// tests drive the whole road with their own.
#include "extension/import/conversion_wizard.h"
#include "extension/import/convert.h"
#include "extension/import/data_view.h"

#include <cstdint>
#include <string>

namespace vyt {

class ImportWindows {
public:
    virtual ~ImportWindows() = default;
    // Runs the wizard modally over `owner` until it is closed.
    virtual void runWizard(Wizard& wizard, intptr_t owner) = 0;
    // Converts the table, with progress and Cancel when it takes long
    // (Cancelled when the user stopped it; the table is then unchanged).
    virtual void convert(Data& table, const Choices& choices, const Formula& formula, intptr_t owner) = 0;
    // Shows the converted table modally over `owner` until the window closes.
    virtual void showData(View view, intptr_t owner) = 0;
};

inline constexpr const char* kUnsupportedConvertInput =
    "Unsupported Convert input. Use a FIELDS/Full logger file or a CTD/STD file with Date/Time and Interval header.";

// The wizard's starting state for a parsed table: the default choices, or the
// saved ones (with the position and missing values reset), the table's air
// pressure, the PAR unit its comments name, its pages, and the first page.
Wizard prepareWizard(const Data& table, const Choices* reused);

// The whole import of `path` (native path bytes). Every failure is a
// std::runtime_error with the user's message, which the entry point shows.
void importFile(const std::string& path, intptr_t owner, ImportWindows& windows, const Formula& formula);

} // namespace vyt
