#pragma once
// Text of calibration coefficients as they are shown, stored in the
// calibration files and written into the instrument: exponent notation with 11
// significant digits, at least two exponent digits, "." as decimal character
// whatever the locale, and "+" before a leading digit
// (0.001391255 -> "+1.3912550000E-03").
#include <string>

std::string FormatCoefficient(long double x);

// True for a coefficient without value: the no-value marker (-999; any value
// of -900 or less counts) or a value that is not finite.
bool NoCoefficientValue(long double x);

// Empty for a coefficient without value (NoCoefficientValue), else
// FormatCoefficient.
std::string CoefficientText(long double x);
