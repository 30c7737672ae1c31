#include "tools/calculator/calculator_keypad.h"

namespace marvesk::tools::calculator {
namespace {

struct KeyDownEntry {
  int virtualKey;
  int button;
};

constexpr KeyDownEntry kKeyDown[] = {
    {8, 0},     // Backspace
    {46, 1},    // Delete: CE
    {27, 2},    // Escape: C
    {48, 18},   {49, 13},  {50, 14},  {51, 15},  {52, 8},   // main-row 0 to 4
    {53, 9},    {54, 10},  {55, 3},   {56, 4},   {57, 5},   // main-row 5 to 9
    {96, 18},   {97, 13},  {98, 14},  {99, 15},  {100, 8},  // keypad 0 to 4
    {101, 9},   {102, 10}, {103, 3},  {104, 4},  {105, 5},  // keypad 5 to 9
    {110, 20},  // keypad point
    {107, 21},  // keypad plus
    {109, 16},  // keypad minus
    {106, 11},  // keypad multiply: X
    {111, 6},   // keypad divide
};

struct KeyPressEntry {
  char32_t character;
  int button;
};

constexpr KeyPressEntry kKeyPress[] = {
    {U'S', 7},  {U's', 7},   // sqrt
    {U'P', 12}, {U'p', 12},  // %
    {U'R', 17}, {U'r', 17},  // 1/x
    {U'X', 11}, {U'x', 11},  // X
    {U'=', 22},
};

}  // namespace

std::optional<int> KeyDownButton(int virtualKey) {
  for (const auto& entry : kKeyDown) {
    if (entry.virtualKey == virtualKey) return entry.button;
  }
  return std::nullopt;
}

std::optional<int> KeyPressButton(char32_t character) {
  for (const auto& entry : kKeyPress) {
    if (entry.character == character) return entry.button;
  }
  return std::nullopt;
}

}  // namespace marvesk::tools::calculator
