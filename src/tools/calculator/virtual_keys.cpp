#include "tools/calculator/virtual_keys.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace marvesk::tools::calculator {
namespace {

struct KeyEntry {
  int qtKey;
  bool keypad;
  int virtualKey;
};

constexpr int kVkBack = 0x08, kVkEscape = 0x1B, kVkDelete = 0x2E, kVk0 = 0x30, kVkNumpad0 = 0x60,
              kVkMultiply = 0x6A, kVkAdd = 0x6B, kVkSubtract = 0x6D, kVkDecimal = 0x6E, kVkDivide = 0x6F;

constexpr KeyEntry kKeys[] = {
    {Qt::Key_Backspace, false, kVkBack},
    {Qt::Key_Delete, false, kVkDelete},
    {Qt::Key_Escape, false, kVkEscape},
    {Qt::Key_0, false, kVk0 + 0},
    {Qt::Key_1, false, kVk0 + 1},
    {Qt::Key_2, false, kVk0 + 2},
    {Qt::Key_3, false, kVk0 + 3},
    {Qt::Key_4, false, kVk0 + 4},
    {Qt::Key_5, false, kVk0 + 5},
    {Qt::Key_6, false, kVk0 + 6},
    {Qt::Key_7, false, kVk0 + 7},
    {Qt::Key_8, false, kVk0 + 8},
    {Qt::Key_9, false, kVk0 + 9},
    {Qt::Key_0, true, kVkNumpad0 + 0},
    {Qt::Key_1, true, kVkNumpad0 + 1},
    {Qt::Key_2, true, kVkNumpad0 + 2},
    {Qt::Key_3, true, kVkNumpad0 + 3},
    {Qt::Key_4, true, kVkNumpad0 + 4},
    {Qt::Key_5, true, kVkNumpad0 + 5},
    {Qt::Key_6, true, kVkNumpad0 + 6},
    {Qt::Key_7, true, kVkNumpad0 + 7},
    {Qt::Key_8, true, kVkNumpad0 + 8},
    {Qt::Key_9, true, kVkNumpad0 + 9},
    {Qt::Key_Asterisk, true, kVkMultiply},
    {Qt::Key_Plus, true, kVkAdd},
    {Qt::Key_Minus, true, kVkSubtract},
    {Qt::Key_Period, true, kVkDecimal},
    {Qt::Key_Comma, true, kVkDecimal},  // the keypad's point on layouts with a decimal comma
    {Qt::Key_Slash, true, kVkDivide},
    {Qt::Key_Delete, true, kVkDelete},  // the keypad's Del with Num Lock off
};

// The digit row is scan codes 2 to 11 ("1" to "9", then "0") on Windows and in Linux's input
// layer; X11 and Wayland key codes add 8.
int DigitRowKey(quint32 nativeScanCode, QStringView platformName) {
  quint32 code = 0;
  if (platformName == u"windows") {
    code = nativeScanCode;
  } else if ((platformName == u"xcb" || platformName == u"wayland") && nativeScanCode >= 8) {
    code = nativeScanCode - 8;
  }
  if (code < 2 || code > 11) return 0;
  return kVk0 + static_cast<int>((code - 1) % 10);
}

}  // namespace

int VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode, QStringView platformName) {
  const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
  for (const auto& entry : kKeys) {
    if (entry.qtKey == qtKey && entry.keypad == keypad) return entry.virtualKey;
  }
  return keypad ? 0 : DigitRowKey(nativeScanCode, platformName);
}

int VirtualKeyOf(const QKeyEvent& event) {
  return VirtualKeyOf(event.key(), event.modifiers(), event.nativeScanCode(), QGuiApplication::platformName());
}

}  // namespace marvesk::tools::calculator
