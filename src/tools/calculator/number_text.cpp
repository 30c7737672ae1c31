#include "tools/calculator/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace marvesk::tools::calculator {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The power of ten of a number's first significant digit, roughly, clamped far beyond the range
// of a double. Used only to tell an overflow from an underflow, which lie hundreds of powers apart.
long DecimalMagnitude(std::string_view mantissa, std::string_view exponent) {
  constexpr long kFar = 1'000'000;
  long exponentValue = 0;
  bool negativeExponent = false;
  for (char c : exponent) {
    if (c == '-') negativeExponent = true;
    if (IsDigit(c) && exponentValue < kFar) exponentValue = exponentValue * 10 + (c - '0');
  }
  if (negativeExponent) exponentValue = -exponentValue;

  long position = 0;  // digits of the whole part from the first significant one
  long leadingFractionZeros = 0;
  bool significant = false;
  bool inFraction = false;
  for (char c : mantissa) {
    if (c == '.') {
      inFraction = true;
    } else if (!inFraction) {
      if (c != '0') significant = true;
      if (significant && position < kFar) ++position;
    } else if (!significant) {
      if (c != '0') break;
      if (leadingFractionZeros < kFar) ++leadingFractionZeros;
    }
  }
  return (position > 0 ? position - 1 : -(leadingFractionZeros + 1)) + exponentValue;
}

}  // namespace

double ParseValue(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  const std::size_t mantissaStart = i;
  std::size_t digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (IsDigit(text[i])) {
      ++digits;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return 0;
  const std::size_t mantissaEnd = i;

  std::size_t end = mantissaEnd;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t exponentDigits = j;
    while (j < text.size() && IsDigit(text[j])) ++j;
    if (j > exponentDigits) end = j;  // an "E" without digits is not part of the number
  }

  const std::string_view number = text.substr(mantissaStart, end - mantissaStart);
  double value = 0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    const std::string_view mantissa = number.substr(0, mantissaEnd - mantissaStart);
    const std::string_view exponent = number.substr(mantissa.size());
    value = DecimalMagnitude(mantissa, exponent) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -value : value;
}

std::string FormatGeneral(double value) {
  if (!std::isfinite(value)) return std::string(kErrorText);
  if (value == 0) return "0";  // also for -0
  // %.15g exactly: correctly rounded, exponent form below 1E-4 and from 1E15 on.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  std::string text(buffer, result.ptr);
  for (char& c : text) {
    if (c == 'e') c = 'E';
  }
  return text;
}

}  // namespace marvesk::tools::calculator
