#pragma once
// The calculator's numbers as text: how an entry is read and how a result is written.

#include <string>
#include <string_view>

namespace marvesk::tools::calculator {

// What the display holds after a failed operation.
inline constexpr std::string_view kErrorText = "ERROR";

// The longest leading decimal number of text (sign, digits with at most one point, exponent);
// 0 when the text does not begin with one. Beyond the range of a double it reads as an infinity,
// below it as the nearest double (possibly 0).
double ParseValue(std::string_view text);

// The general number format: 15 significant digits, no trailing zeros, plain decimals from 0.0001
// up to 1E15 and exponent notation (1E-05, 1E+15) outside. A value that is no finite number is
// written as the error text.
std::string FormatGeneral(double value);

}  // namespace marvesk::tools::calculator
