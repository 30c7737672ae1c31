/*
 * Checks the two lookups from keyboard input to keypad buttons: KeyDownButton takes a virtual key
 * code and KeyPressButton a typed character, and each returns an optional index into kKeypad.
 * Every case names both the expected index and the caption stored at it, so a case fails when the
 * mapping is wrong and also when the order of kKeypad changes. Digits and the keypad's operators
 * arrive by key-down, while sqrt, %, 1/x, X and = arrive by typed character, in either case of
 * letter.
 */
#include "tools/calculator/calculator_keypad.h"

#include <gtest/gtest.h>

#include <string>

namespace marvesk::tools::calculator {
namespace {

// Gives the caption of the looked-up button from kKeypad, or "(none)" for an empty result; the two
// checks record a failure when the index lies outside 0 to kKeypadButtons - 1.
std::string CaptionOf(std::optional<int> button) {
  if (!button) return "(none)";
  EXPECT_GE(*button, 0);
  EXPECT_LT(*button, kKeypadButtons);
  return std::string(kKeypad[static_cast<std::size_t>(*button)].caption);
}

struct KeyDownCase {
  int virtualKey;
  int button;  // -1: none
  const char* caption;
};

class KeyDownTable : public ::testing::TestWithParam<KeyDownCase> {};

TEST_P(KeyDownTable, MapsTheVirtualKey) {
  const auto button = KeyDownButton(GetParam().virtualKey);
  EXPECT_EQ(button.value_or(-1), GetParam().button) << "key " << GetParam().virtualKey;
  EXPECT_EQ(CaptionOf(button), GetParam().caption);
}

// Main-row and keypad digits share one button: 48 and 96 both give 18, captioned 0. Delete (46)
// reaches CE and Escape (27) reaches C, and the keypad codes 106, 107, 109, 110 and 111 give X, +,
// -, . and /.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDownTable,
    ::testing::Values(KeyDownCase{8, 0, "Backspace"}, KeyDownCase{46, 1, "CE"}, KeyDownCase{27, 2, "C"},
                      KeyDownCase{48, 18, "0"}, KeyDownCase{96, 18, "0"}, KeyDownCase{49, 13, "1"},
                      KeyDownCase{97, 13, "1"}, KeyDownCase{50, 14, "2"}, KeyDownCase{98, 14, "2"},
                      KeyDownCase{51, 15, "3"}, KeyDownCase{99, 15, "3"}, KeyDownCase{52, 8, "4"},
                      KeyDownCase{100, 8, "4"}, KeyDownCase{53, 9, "5"}, KeyDownCase{101, 9, "5"},
                      KeyDownCase{54, 10, "6"}, KeyDownCase{102, 10, "6"}, KeyDownCase{55, 3, "7"},
                      KeyDownCase{103, 3, "7"}, KeyDownCase{56, 4, "8"}, KeyDownCase{104, 4, "8"},
                      KeyDownCase{57, 5, "9"}, KeyDownCase{105, 5, "9"}, KeyDownCase{110, 20, "."},
                      KeyDownCase{107, 21, "+"}, KeyDownCase{109, 16, "-"}, KeyDownCase{106, 11, "X"},
                      KeyDownCase{111, 6, "/"},
                      // Enter, the letter keys and the main keys' point, plus, minus and slash do nothing.
                      KeyDownCase{13, -1, "(none)"}, KeyDownCase{88, -1, "(none)"}, KeyDownCase{83, -1, "(none)"},
                      KeyDownCase{187, -1, "(none)"}, KeyDownCase{189, -1, "(none)"}, KeyDownCase{190, -1, "(none)"},
                      KeyDownCase{191, -1, "(none)"}, KeyDownCase{108, -1, "(none)"}, KeyDownCase{0, -1, "(none)"}));

struct KeyPressCase {
  char32_t character;
  int button;
  const char* caption;
};

class KeyPressTable : public ::testing::TestWithParam<KeyPressCase> {};

TEST_P(KeyPressTable, MapsTheTypedCharacter) {
  const auto button = KeyPressButton(GetParam().character);
  EXPECT_EQ(button.value_or(-1), GetParam().button) << "character " << static_cast<unsigned>(GetParam().character);
  EXPECT_EQ(CaptionOf(button), GetParam().caption);
}

// Lower-case c does nothing although Escape reaches C, and the multiplication sign U+00D7 does not
// stand in for X.
INSTANTIATE_TEST_SUITE_P(
    Characters, KeyPressTable,
    ::testing::Values(KeyPressCase{U'S', 7, "sqrt"}, KeyPressCase{U's', 7, "sqrt"}, KeyPressCase{U'P', 12, "%"},
                      KeyPressCase{U'p', 12, "%"}, KeyPressCase{U'R', 17, "1/x"}, KeyPressCase{U'r', 17, "1/x"},
                      KeyPressCase{U'X', 11, "X"}, KeyPressCase{U'x', 11, "X"}, KeyPressCase{U'=', 22, "="},
                      // Digits come by key-down only; the symbols of the main keys do nothing.
                      KeyPressCase{U'8', -1, "(none)"}, KeyPressCase{U'*', -1, "(none)"},
                      KeyPressCase{U'+', -1, "(none)"}, KeyPressCase{U'-', -1, "(none)"},
                      KeyPressCase{U'/', -1, "(none)"}, KeyPressCase{U'.', -1, "(none)"},
                      KeyPressCase{U'%', -1, "(none)"}, KeyPressCase{U'\r', -1, "(none)"},
                      KeyPressCase{U'c', -1, "(none)"}, KeyPressCase{U'\u00D7', -1, "(none)"}));

}  // namespace
}  // namespace marvesk::tools::calculator
