#include "tools/calculator/number_text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace marvesk::tools::calculator {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct ParseCase {
  std::string text;
  double value;
};

class ParseValueOf : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseValueOf, ReadsTheLeadingNumber) {
  const double value = ParseValue(GetParam().text);
  EXPECT_EQ(value, GetParam().value) << GetParam().text;
  EXPECT_EQ(std::signbit(value), std::signbit(GetParam().value)) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseValueOf,
    ::testing::Values(
        ParseCase{"", 0}, ParseCase{"ERROR", 0}, ParseCase{"-", 0}, ParseCase{".", 0}, ParseCase{"-.", 0},
        ParseCase{" 5", 0}, ParseCase{"e5", 0}, ParseCase{"--5", 0}, ParseCase{"+-5", 0}, ParseCase{"0", 0},
        ParseCase{"-0", -0.0}, ParseCase{"123", 123}, ParseCase{"+5", 5}, ParseCase{"-5", -5},
        ParseCase{"00012", 12}, ParseCase{".5", 0.5}, ParseCase{"-.5", -0.5}, ParseCase{"12.", 12},
        ParseCase{"12.5.3", 12.5}, ParseCase{"2x", 2}, ParseCase{"0.1", 0.1}, ParseCase{"1E+15", 1e15},
        ParseCase{"1e3", 1000}, ParseCase{"1E-05", 1e-5}, ParseCase{"1.5e+3x", 1500}, ParseCase{"1E", 1},
        ParseCase{"1E+", 1}, ParseCase{"1E-", 1}, ParseCase{"1E+15.", 1e15}, ParseCase{"1.79769313486231E+308", 1.79769313486231e308},
        ParseCase{"4.94065645841247E-324", 4.94065645841247e-324},
        // Beyond the range of a double: an infinity above it, the nearest double (0) below it.
        ParseCase{"1e400", kInfinity}, ParseCase{"-1e400", -kInfinity}, ParseCase{"1.79769313486232E+308", kInfinity},
        ParseCase{std::string(309, '9'), kInfinity}, ParseCase{"0.0001e400", kInfinity},
        ParseCase{"1000000e303", kInfinity}, ParseCase{"1e99999999999999999999", kInfinity},
        ParseCase{"1e-400", 0}, ParseCase{"-1e-400", -0.0}, ParseCase{"100e-400", 0},
        ParseCase{"1e-99999999999999999999", 0}, ParseCase{"0e99999", 0},
        ParseCase{"0." + std::string(400, '0') + "1", 0}));

struct FormatCase {
  double value;
  std::string text;
};

class FormatGeneralOf : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatGeneralOf, WritesTheGeneralFormat) { EXPECT_EQ(FormatGeneral(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Values, FormatGeneralOf,
    ::testing::Values(
        FormatCase{0, "0"}, FormatCase{-0.0, "0"}, FormatCase{1, "1"}, FormatCase{-1, "-1"}, FormatCase{100, "100"},
        FormatCase{0.5, "0.5"}, FormatCase{-0.5, "-0.5"}, FormatCase{0.1, "0.1"}, FormatCase{1234.5, "1234.5"},
        FormatCase{1.0 / 3, "0.333333333333333"}, FormatCase{2.0 / 3, "0.666666666666667"},
        FormatCase{0.1 + 0.2, "0.3"}, FormatCase{99999.99999999999, "100000"},
        FormatCase{123456789012345, "123456789012345"}, FormatCase{1e14, "100000000000000"},
        FormatCase{1e15, "1E+15"}, FormatCase{1125899906842624.0, "1.12589990684262E+15"},
        FormatCase{999999999999999.9, "1E+15"}, FormatCase{-1e15, "-1E+15"}, FormatCase{1e100, "1E+100"},
        FormatCase{0.0001, "0.0001"}, FormatCase{0.000123, "0.000123"}, FormatCase{0.00001, "1E-05"},
        FormatCase{1.5e-7, "1.5E-07"}, FormatCase{-2.5e-300, "-2.5E-300"},
        FormatCase{DBL_MAX, "1.79769313486232E+308"}, FormatCase{std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        FormatCase{kInfinity, "ERROR"}, FormatCase{-kInfinity, "ERROR"},
        FormatCase{std::numeric_limits<double>::quiet_NaN(), "ERROR"}));

// The C library's %.15g is the general format with 15 significant digits; only the case of the
// exponent letter and the sign of zero differ.
std::string PrintfGeneral(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  std::string text(buffer);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text == "-0" ? "0" : text;
}

int SignificantDigits(const std::string& text) {
  const std::string mantissa = text.substr(0, text.find('E'));
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string::npos) return 0;
  int digits = 0;
  for (std::size_t i = first; i < mantissa.size(); ++i) digits += std::isdigit(static_cast<unsigned char>(mantissa[i])) ? 1 : 0;
  return digits;
}

void CheckFormat(double value) {
  const std::string text = FormatGeneral(value);
  ASSERT_EQ(text, PrintfGeneral(value)) << "for " << value;
  EXPECT_LE(SignificantDigits(text), 15) << text;
  const double shown = ParseValue(text);
  if (!std::isfinite(shown)) return;  // rounded up past the largest double
  // Within half a unit of the 15th digit (and the rounding of the text back to a double).
  const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(shown))) - 14);
  EXPECT_LE(std::fabs(shown - value), unit * 0.5000001 + std::fabs(value) * DBL_EPSILON) << text << " for " << value;
}

TEST(FormatGeneralProperty, RoundsEveryDoubleLikeTheCLibrary) {
  std::mt19937_64 random(20130901);
  std::uniform_int_distribution<std::uint64_t> bits;
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-8, 18);  // around both notation boundaries
  std::uniform_int_distribution<int> digit(0, 9);
  for (int i = 0; i < 100000; ++i) {
    double value = 0;
    const std::uint64_t pattern = bits(random);
    if (i % 3 == 0) {
      std::memcpy(&value, &pattern, sizeof value);
      if (!std::isfinite(value)) continue;
    } else if (i % 3 == 1) {
      value = mantissa(random) * std::pow(10.0, exponent(random));
    } else {
      // The double nearest a decimal tie at the 16th digit, where wrong rounding shows first.
      std::string tie = std::to_string(1 + digit(random) % 9) + ".";
      for (int d = 0; d < 14; ++d) tie += static_cast<char>('0' + digit(random));
      value = ParseValue(tie + "5E" + std::to_string(exponent(random)));
    }
    if (pattern & 1) value = -value;
    CheckFormat(value);
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace marvesk::tools::calculator
