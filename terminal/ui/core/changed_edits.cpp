/*
 * Turns edit text into numbers and yields a value only when the user changed the edit from the
 * text shown for the stored value.
 */
#include "terminal/ui/core/changed_edits.h"

#include "platform/text.h"
#include "terminal/data/helpers.h"

using namespace kvdata;

namespace kvui {

std::optional<double> NumberText(const std::string& text)
{
    double v = 0;
    if (!TryStrToFloat(LocalizeDecimalSeparator(platform::trimControls(text)), v))
        return std::nullopt;
    return v;
}

std::optional<double> ChangedNumber(const std::string& text, const std::string& shown)
{
    // value_or folds both empty cases, an unchanged text and a changed text that is no number,
    // into one nullopt.
    return ChangedValue(text, shown, NumberText).value_or(std::nullopt);
}

} // namespace kvui
