#pragma once
// Edits that show a stored number, often with fewer decimals than it holds:
// OK takes such an edit only when the user changed its text, so a value left
// as it was shown keeps its stored bits. Typing the shown text again is no
// change.
#include <optional>
#include <string>
#include <type_traits>

namespace kvui {

// A number typed with the locale's decimal separator (either one is taken;
// blanks and control characters around it are ignored); none when the text
// is not one.
std::optional<double> NumberText(const std::string& text);

// What `read` makes of an edit the user changed; none while its text is the
// one shown for the stored value (which then stands).
template <class Read>
auto ChangedValue(const std::string& text, const std::string& shown, Read read)
    -> std::optional<std::invoke_result_t<Read&, const std::string&>>
{
    if (text == shown)
        return std::nullopt;
    return read(text);
}

// The number of an edit the user changed: none while its text is the one
// shown (the stored value stands), nor when the text is no number.
std::optional<double> ChangedNumber(const std::string& text, const std::string& shown);

} // namespace kvui
