#include "tools/calculator/calc_engine.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace marvesk::tools::calculator {
namespace {

// Buttons by caption, separated by blanks; a run of digits is typed digit by digit.
struct PressCase {
  std::string presses;
  std::string display;
  int beeps = 0;
};

std::ostream& operator<<(std::ostream& out, const PressCase& c) {
  return out << '"' << (c.presses.size() > 60 ? c.presses.substr(0, 60) + "..." : c.presses) << '"';
}

std::string Digits(char digit, std::size_t count) { return std::string(count, digit); }

const std::string kErrorShown = "ERROR.";
const std::string kLargeTyped = "1" + Digits('0', 308);            // 1E+308
const std::string kTinyTyped = "0 . " + Digits('0', 299) + "1";     // 1E-300
const std::string kDenormalTyped = "0 . " + Digits('0', 323) + "5";  // about 4.9E-324

const std::vector<PressCase> kCases = {
    // The documented edge cases, on a fresh engine.
    {"", "0."},
    {"123", "123."},
    {"123 . 4", "123.4"},
    {"1 . 5 .", "1.5", 1},
    {"005", "05."},
    {"0 . 5", ".5"},
    {". 5", ".5"},
    {"2 + 3 =", "5."},
    {"2 + 3 = = =", "11."},
    {"2 X =", "4."},
    {"5 + 3 X 2 =", "6."},
    {"2 + 3 = 7 =", "8."},
    {"200 + 10 %", "20."},
    {"200 + 10 % =", "220."},
    {"50 %", "0."},
    {"8 / 0 =", kErrorShown},
    {"8 / 0 = C 5 =", kErrorShown},
    {"8 / 0 = + 4 =", "4."},
    {"8 / 2 = C 5 =", kErrorShown},
    {"1/x", kErrorShown},
    {"4 +/- sqrt", kErrorShown},
    {"9 sqrt", "3."},
    {"9 sqrt 1", "31."},
    {"5 + 9 sqrt =", "6."},
    {"12 + 34 Backspace =", "6."},
    {"0 . 05 Backspace Backspace", ".0"},
    {"12 +/-", "-12."},
    {"123 +/- +/-", "123."},
    {"5 +/- +/-", "5."},
    {"0 +/-", "-0."},
    {"1 / 3 =", ".333333333333333"},
    {"1 / 3 = X 3 =", ".999999999999999"},
    {Digits('9', 15) + " + 1 =", "1E+15."},
    {"007 =", "7."},

    // Entry and display.
    {".", "0."},
    {". .", "0.", 1},
    {"1 . 5 . 5", "1.55", 1},
    {"0 . 00", ".00"},
    {"+/-", "0."},
    {"5 +/- Backspace", "-."},
    {"123 Backspace Backspace Backspace", "0."},
    {"Backspace", "0."},
    {"12 CE 3", "3."},
    {"5 + 3 = . 5", ".5"},
    {"2 + 3 = 4", "4."},
    {"- 5 =", "-5."},
    {"0 . 1 + 0 . 2 =", ".3"},
    {"2 sqrt", "1.4142135623731"},
    {"5 M", "5."},
    {"5 + 3 C =", "0."},

    // Long entries: no length limit while typing, the general format once computed.
    {"12345678901234567890123456789012345678901234567890", "12345678901234567890123456789012345678901234567890."},
    {"12345678901234567890 =", "1.23456789012346E+19"},
    {"123456789012345 =", "123456789012345."},
    {"1000000 X 1000000000 =", "1E+15."},
    {"0 . 00001 =", "1E-05."},
    {"0 . 0001 =", ".0001"},
    {Digits('9', 308), Digits('9', 308) + "."},

    // Repeated "=" after each operator repeats the last operation on the last result.
    {"10 - 3 = = =", "1."},
    {"2 X 3 = = =", "54."},
    {"100 / 2 = = =", "12.5"},
    {"2 X = =", "8."},
    {"5 - =", "0."},
    {"9 / =", "1."},

    // Percent and reciprocal chains.
    {"200 + 10 % %", "40."},
    {"50 X 10 % =", "250."},
    {"8 1/x 1/x", "8."},
    {"3 1/x", ".333333333333333"},
    {"3 1/x X 3 =", ".999999999999999"},
    {"2 + 4 1/x =", ".5"},
    {"4 1/x 5", ".255"},

    // Every failure shows the error, and the next press of any button clears it.
    {"8 / 0 = 5", "5."},
    {"8 / 0 = =", kErrorShown},
    {"8 / 0 = CE =", kErrorShown},
    {"8 / 0 = M", "0."},
    {"1/x 7", "7."},
    {"1/x +/-", "0."},
    {"1/x .", "0."},
    {"4 +/- sqrt 2", "2."},
    {"4 +/- sqrt Backspace", "0."},
    {"4 +/- sqrt + 3 =", "3."},

    // Beyond the range of a double: the error, never a text without a value; and recovery.
    {kLargeTyped + " X 10 =", kErrorShown},
    {kLargeTyped + " X 10 = =", kErrorShown},
    {kLargeTyped + " X 10 = 7", "7."},
    {kLargeTyped + " X 10 = + 4 =", "4."},
    {kLargeTyped + " X 10 = C 2 + 3 =", "5."},
    {kLargeTyped + " X 1 =", "1E+308."},
    {kLargeTyped + " + " + kLargeTyped + " %", kErrorShown},
    {kLargeTyped + " + " + kLargeTyped + " % =", "1E+308."},
    {kDenormalTyped + " 1/x", kErrorShown},
    {kDenormalTyped + " 1/x 3", "3."},
    {"2 + " + kDenormalTyped + " 1/x =", "2."},  // the failed 1/x left the first operand alone
    {Digits('9', 309), kErrorShown},
    {Digits('9', 309) + "5", "5."},
    {Digits('9', 309) + " + 1 =", "1."},
    {"17976931348623157" + Digits('0', 292) + " =", kErrorShown},
    {"17976931348623" + Digits('0', 295) + " =", "1.7976931348623E+308"},
    // A result too small for a double is no error: it becomes 0.
    {kTinyTyped + " X =", "0."},
    {kTinyTyped + " =", "1E-300."},
};

std::vector<std::string> Captions(const std::string& presses) {
  std::vector<std::string> captions;
  std::istringstream words(presses);
  std::string word;
  while (words >> word) {
    if (word.find_first_not_of("0123456789") == std::string::npos) {
      for (char digit : word) captions.emplace_back(1, digit);
    } else {
      captions.push_back(word);
    }
  }
  return captions;
}

class CalcEnginePresses : public ::testing::TestWithParam<PressCase> {};

TEST_P(CalcEnginePresses, ShowTheExpectedDisplay) {
  CalcEngine engine;
  int beeps = 0;
  for (const std::string& caption : Captions(GetParam().presses)) beeps += engine.Press(caption) ? 1 : 0;
  EXPECT_EQ(engine.DisplayText(), GetParam().display);
  EXPECT_EQ(beeps, GetParam().beeps);
}

INSTANTIATE_TEST_SUITE_P(Sequences, CalcEnginePresses, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace marvesk::tools::calculator
