#pragma once
// The calculator's keypad: the cmdCalc buttons by index, and the two keyboard tables that map a
// key to one of them (by Windows virtual-key code on key-down, by typed character on key-press).

#include <array>
#include <optional>
#include <string_view>

namespace marvesk::tools::calculator {

// Where a button sits: rows from the top, columns from the left. In row 1, CE is at the left,
// C in the middle and Backspace at the right, as wide as columns 4 and 5 together.
struct KeypadButton {
  std::string_view caption;
  int row;
  int column;
  double points;  // Arial bold
};

inline constexpr int kKeypadButtons = 23;

inline constexpr std::array<KeypadButton, kKeypadButtons> kKeypad{{
    {"Backspace", 1, 4, 8.25}, {"CE", 1, 1, 8.25}, {"C", 1, 2, 8.25},  //
    {"7", 2, 1, 9.75},         {"8", 2, 2, 9.75},  {"9", 2, 3, 9.75},  //
    {"/", 2, 4, 12},           {"sqrt", 2, 5, 9.75},                   //
    {"4", 3, 1, 9.75},         {"5", 3, 2, 9.75},  {"6", 3, 3, 9.75},  //
    {"X", 3, 4, 9.75},         {"%", 3, 5, 9.75},                      //
    {"1", 4, 1, 9.75},         {"2", 4, 2, 9.75},  {"3", 4, 3, 9.75},  //
    {"-", 4, 4, 12},           {"1/x", 4, 5, 9.75},                    //
    {"0", 5, 1, 9.75},         {"+/-", 5, 2, 9.75}, {".", 5, 3, 12},   //
    {"+", 5, 4, 12},           {"=", 5, 5, 12},
}};

// Key-down: the button of a Windows virtual-key code (the shift state plays no part).
std::optional<int> KeyDownButton(int virtualKey);

// Key-press: the button of a typed character, compared exactly.
std::optional<int> KeyPressButton(char32_t character);

}  // namespace marvesk::tools::calculator
