/*
 * Turns a coefficient into its text: scientific notation with 10 fraction digits, an upper-case
 * exponent letter, and "+" before a leading digit. A coefficient without value gives empty text.
 */
#include "terminal/calib/coefficient_text.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "platform/text.h"

std::string FormatCoefficient(long double x)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 10);
    std::string text(buf, res.ptr);
    for (char& ch : text)
        ch = platform::upperAscii(ch);
    // For example, 0.001391255 becomes "1.3912550000e-03", then "1.3912550000E-03", then
    // "+1.3912550000E-03". A negative value keeps its "-" and gets no "+".
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0])))
        text.insert(text.begin(), '+');
    return text;
}

bool NoCoefficientValue(long double x) { return !std::isfinite(x) || x <= -900.0L; }

std::string CoefficientText(long double x)
{
    if (NoCoefficientValue(x))
        return {};
    return FormatCoefficient(x);
}
