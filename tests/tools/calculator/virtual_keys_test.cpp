#include "tools/calculator/virtual_keys.h"

#include <gtest/gtest.h>

namespace marvesk::tools::calculator {
namespace {

struct KeyCase {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  quint32 scanCode;
  const char16_t* platform;
  int virtualKey;
};

class VirtualKeyOfKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(VirtualKeyOfKey, IsWhatWindowsWouldReport) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(VirtualKeyOf(c.key, c.modifiers, c.scanCode, QStringView(c.platform)), c.virtualKey)
      << "key 0x" << std::hex << c.key << " modifiers 0x" << c.modifiers.toInt() << " scan " << std::dec << c.scanCode;
}

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kKeypad = Qt::KeypadModifier;

INSTANTIATE_TEST_SUITE_P(
    Keys, VirtualKeyOfKey,
    ::testing::Values(
        // By Qt's key code, wherever the scan code is unknown.
        KeyCase{Qt::Key_0, kNone, 0, u"offscreen", 48}, KeyCase{Qt::Key_8, kNone, 0, u"offscreen", 56},
        KeyCase{Qt::Key_8, kShift, 0, u"offscreen", 56}, KeyCase{Qt::Key_9, kNone, 0, u"offscreen", 57},
        KeyCase{Qt::Key_0, kKeypad, 0, u"offscreen", 96}, KeyCase{Qt::Key_8, kKeypad, 0, u"offscreen", 104},
        KeyCase{Qt::Key_9, kKeypad | kShift, 0, u"offscreen", 105},
        KeyCase{Qt::Key_Asterisk, kKeypad, 0, u"offscreen", 106}, KeyCase{Qt::Key_Plus, kKeypad, 0, u"offscreen", 107},
        KeyCase{Qt::Key_Minus, kKeypad, 0, u"offscreen", 109}, KeyCase{Qt::Key_Period, kKeypad, 0, u"offscreen", 110},
        KeyCase{Qt::Key_Comma, kKeypad, 0, u"offscreen", 110}, KeyCase{Qt::Key_Slash, kKeypad, 0, u"offscreen", 111},
        KeyCase{Qt::Key_Backspace, kNone, 0, u"offscreen", 8}, KeyCase{Qt::Key_Delete, kNone, 0, u"offscreen", 46},
        KeyCase{Qt::Key_Delete, kKeypad, 0, u"offscreen", 46}, KeyCase{Qt::Key_Escape, kShift, 0, u"offscreen", 27},
        // Keys the calculator has no use for.
        KeyCase{Qt::Key_Asterisk, kShift, 0, u"offscreen", 0}, KeyCase{Qt::Key_Plus, kNone, 0, u"offscreen", 0},
        KeyCase{Qt::Key_Period, kNone, 0, u"offscreen", 0}, KeyCase{Qt::Key_Enter, kKeypad, 0, u"offscreen", 0},
        KeyCase{Qt::Key_X, kNone, 0, u"offscreen", 0}, KeyCase{Qt::Key_Up, kKeypad, 0, u"offscreen", 0},
        // A shifted digit key reports its symbol; its position still makes it the digit key.
        KeyCase{Qt::Key_Asterisk, kShift, 17, u"xcb", 56}, KeyCase{Qt::Key_Asterisk, kShift, 17, u"wayland", 56},
        KeyCase{Qt::Key_ParenRight, kShift, 19, u"xcb", 48}, KeyCase{Qt::Key_Exclam, kShift, 10, u"xcb", 49},
        KeyCase{Qt::Key_Asterisk, kShift, 9, u"windows", 56}, KeyCase{Qt::Key_ParenRight, kShift, 11, u"windows", 48},
        KeyCase{Qt::Key_Ampersand, kNone, 10, u"xcb", 49},  // a layout whose digits need Shift
        KeyCase{Qt::Key_Asterisk, kKeypad, 63, u"xcb", 106}, KeyCase{Qt::Key_Minus, kNone, 20, u"xcb", 0},
        KeyCase{Qt::Key_Q, kNone, 24, u"xcb", 0}, KeyCase{Qt::Key_Asterisk, kShift, 17, u"cocoa", 0}));

}  // namespace
}  // namespace marvesk::tools::calculator
