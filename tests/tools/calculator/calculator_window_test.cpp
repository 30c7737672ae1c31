/*
 * Drives the calculator's modal Qt window on a fake platform. It checks the layout, fonts and
 * colours against the designed grid, then presses buttons by click, by key event at the window
 * handle and by typed character, and reads lblDisplay and the fake's beep count. Each session goes
 * through WhileOpen, whose steps run inside the WhenModalShown callback once ShowModal has put the
 * window up; the session ends with a click on cs, which lets ShowModal return. The lifetime test
 * opens the calculator twice through the launcher's ToolWindows to show that one window object and
 * its engine outlive a close.
 */
#include "tools/calculator/calculator_window.h"

#include <gtest/gtest.h>

#include <QBitmap>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <functional>
#include <map>
#include <vector>

#include "support/fake_platform.h"
#include "support/window_driver.h"
#include "tools/launcher/tool_windows.h"
#include "ui/look.h"

namespace marvesk::tools::calculator {
namespace {

using marvesk::testing::Click;
using marvesk::testing::Find;
using marvesk::testing::WhenModalShown;

// The cmdCalc array of a window, by index.
std::map<int, QPushButton*> KeypadOf(const QWidget* window) {
  // Keys each cmdCalc button by its "index" property; buttons sharing an index would collapse into
  // one entry, and the size check of 23 in IsDrawnAsDesigned would then fail.
  std::map<int, QPushButton*> buttons;
  for (auto* button : window->findChildren<QPushButton*>(QStringLiteral("cmdCalc"))) {
    buttons[button->property("index").toInt()] = button;
  }
  return buttons;
}

QString DisplayOf(const QWidget* window) { return Find<QLabel>(window, "lblDisplay")->text(); }

class CalculatorWindow : public ::testing::Test {
 protected:
  // map::at throws for an index with no button, so a missing button fails the test instead of
  // yielding a null pointer.
  QPushButton* Button(int index) { return KeypadOf(&window).at(index); }
  QString Display() const { return DisplayOf(&window); }

  // Opens the window as the Tools window does, runs steps while it is up, then closes it.
  void WhileOpen(const std::function<void()>& steps) {
    // ran proves the callback fired at all; without it, a window that never became modal would
    // pass with no steps run. The click on cs has to come last, because it closes the window and
    // lets ShowModal return, after which isVisible must be false.
    bool ran = false;
    WhenModalShown([&](QWidget* modal) {
      EXPECT_EQ(modal, &window);
      steps();
      ran = true;
      Click(Find<QPushButton>(&window, "cs"));
    });
    window.ShowModal();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(window.isVisible());
  }

  // Keys arrive as the platform sends them: at the window, for whichever control has the focus.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Sending to the QWindow handle rather than to a widget leaves it to the window's own key
    // handling to decide which button the key reaches, whatever control holds the focus.
    QTest::keyClick(window.windowHandle(), key, modifiers);
  }
  void Type(char character) { QTest::keyClick(window.windowHandle(), character); }

  marvesk::testing::FakePlatform platform;
  frmCalculator window{platform.Services()};
};

struct DrawnButton {
  int index;
  const char* caption;
  int row;
  int column;
  double points;
};

// Rows and columns count from 1 on a five-column grid: row 1 holds CE, C and Backspace, which sits
// at column 4 and spans column 5. The captions /, -, ., + and = use 12 points, row 1 uses 8.25 and
// the rest use 9.75.
constexpr DrawnButton kDrawn[] = {
    {0, "Backspace", 1, 4, 8.25}, {1, "CE", 1, 1, 8.25}, {2, "C", 1, 2, 8.25}, {3, "7", 2, 1, 9.75},
    {4, "8", 2, 2, 9.75},         {5, "9", 2, 3, 9.75},  {6, "/", 2, 4, 12},   {7, "sqrt", 2, 5, 9.75},
    {8, "4", 3, 1, 9.75},         {9, "5", 3, 2, 9.75},  {10, "6", 3, 3, 9.75}, {11, "X", 3, 4, 9.75},
    {12, "%", 3, 5, 9.75},        {13, "1", 4, 1, 9.75}, {14, "2", 4, 2, 9.75}, {15, "3", 4, 3, 9.75},
    {16, "-", 4, 4, 12},          {17, "1/x", 4, 5, 9.75}, {18, "0", 5, 1, 9.75}, {19, "+/-", 5, 2, 9.75},
    {20, ".", 5, 3, 12},          {21, "+", 5, 4, 12},   {22, "=", 5, 5, 12},
};

TEST_F(CalculatorWindow, IsDrawnAsDesigned) {
  EXPECT_EQ(window.objectName(), "frmCalculator");
  EXPECT_EQ(window.windowTitle(), "Calculator");
  EXPECT_EQ(window.size(), QSize(ui::Twips(5415) - ui::kFrameWidth, ui::Twips(3960) - ui::kFrameHeight));
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

  const auto keypad = KeypadOf(&window);
  ASSERT_EQ(keypad.size(), 23u);
  // at uses operator[], so a cell no button fills, such as (1, 3) or (1, 5), reads as an empty
  // QRect; the grid loop below reads only rows 2 to 5, and every cell there is filled.
  std::map<std::pair<int, int>, QRect> places;  // (row, column) -> geometry
  const auto at = [&places](int row, int column) { return places[std::make_pair(row, column)]; };
  for (const DrawnButton& drawn : kDrawn) {
    SCOPED_TRACE(drawn.caption);
    QPushButton* button = keypad.at(drawn.index);
    EXPECT_EQ(button->text(), drawn.caption);
    EXPECT_EQ(button->font().family(), "Arial");
    EXPECT_TRUE(button->font().bold());
    EXPECT_DOUBLE_EQ(button->font().pointSizeF(), drawn.points);
    // Row 1 is taller (495 against 375) and its widths differ, so widths are checked only for rows
    // 2 to 5: 675 for the three digit columns, 1035 for the operator columns 4 and 5.
    EXPECT_EQ(button->height(), ui::Twips(drawn.row == 1 ? 495 : 375));
    if (drawn.row > 1) {
      EXPECT_EQ(button->width(), ui::Twips(drawn.column <= 3 ? 675 : 1035));
    }
    EXPECT_EQ(button->cursor().bitmap().toImage(), ui::HandCursor().bitmap().toImage());
    places[std::make_pair(drawn.row, drawn.column)] = button->geometry();
  }
  // Columns line up with row 2, each row shares one top, neighbours never overlap, and each row
  // starts below the previous one; for row 2 that is CE's row.
  for (int row = 2; row <= 5; ++row) {
    for (int column = 1; column <= 5; ++column) {
      EXPECT_EQ(at(row, column).x(), at(2, column).x()) << row << "," << column;
      EXPECT_EQ(at(row, column).y(), at(row, 1).y()) << row << "," << column;
      if (column > 1) {
        EXPECT_GT(at(row, column).left(), at(row, column - 1).right());
      }
    }
    EXPECT_GT(at(row, 1).top(), at(row - 1, 1).bottom());
  }
  // Row 1: CE at the left, C in the middle, Backspace over columns 4 and 5.
  const QRect ce = at(1, 1), c = at(1, 2), backspace = at(1, 4);
  EXPECT_EQ(ce.left(), at(2, 1).left());
  EXPECT_EQ(ce.top(), c.top());
  EXPECT_GT(c.left(), ce.right());
  EXPECT_LT(c.right(), backspace.left());
  EXPECT_EQ(backspace.left(), at(2, 4).left());
  EXPECT_EQ(backspace.right(), at(2, 5).right());

  // Shape1 frames row 1 and Shape2 frames the grid of rows 2 to 5, with no overlap between them.
  const QRect shape1 = Find<QWidget>(&window, "Shape1")->geometry();
  const QRect shape2 = Find<QWidget>(&window, "Shape2")->geometry();
  EXPECT_TRUE(shape1.contains(ce.united(backspace)));
  EXPECT_TRUE(shape2.contains(at(2, 1).united(at(5, 5))));
  EXPECT_FALSE(shape1.intersects(shape2));

  auto* display = Find<QLabel>(&window, "lblDisplay");
  EXPECT_EQ(display->text(), "0.");
  EXPECT_LT(display->geometry().bottom(), shape1.top());
  EXPECT_GE(display->width(), shape1.width());
  EXPECT_EQ(display->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_EQ(display->frameShape(), QFrame::Box);
  EXPECT_EQ(display->font().family(), "Arial");
  EXPECT_TRUE(display->font().bold());
  EXPECT_DOUBLE_EQ(display->font().pointSizeF(), 14.25);
  EXPECT_TRUE(display->autoFillBackground());
  EXPECT_EQ(display->palette().color(QPalette::Window), QColor(Qt::black));
  EXPECT_EQ(display->palette().color(QPalette::WindowText), QColor(128, 128, 255));

  auto* cs = Find<QPushButton>(&window, "cs");
  EXPECT_EQ(cs->text(), "&Close");
  EXPECT_EQ(cs->toolTip(), "Close");
  EXPECT_EQ(cs->font().family(), "MS Sans Serif");
  EXPECT_TRUE(cs->font().bold());
  EXPECT_DOUBLE_EQ(cs->font().pointSizeF(), 9.75);
  EXPECT_GT(cs->geometry().top(), shape2.bottom());
  EXPECT_GE(cs->width(), shape2.width());
  EXPECT_LE(cs->geometry().bottom(), window.height());
  EXPECT_EQ(cs->cursor().bitmap().toImage(), ui::HandCursor().bitmap().toImage());

  // Initialize registered the common controls, once.
  ASSERT_EQ(platform.commonControls.records.size(), 1u);
  EXPECT_EQ(platform.commonControls.records[0].size, 8u);
  EXPECT_EQ(platform.commonControls.records[0].classes, 0x200u);
}

TEST_F(CalculatorWindow, ClicksPressTheButtonsAndASecondPointBeeps) {
  WhileOpen([&] {
    for (int index : {13, 20, 9}) Click(Button(index));  // 1 . 5
    EXPECT_EQ(Display(), "1.5");
    EXPECT_EQ(platform.messageBoxes.Beeps(), 0);
    // A second point in one entry leaves the display at 1.5 and beeps once through the fake's
    // message boxes.
    Click(Button(20));
    EXPECT_EQ(Display(), "1.5");
    EXPECT_EQ(platform.messageBoxes.Beeps(), 1);
    for (int index : {21, 14, 22}) Click(Button(index));  // + 2 =
    EXPECT_EQ(Display(), "3.5");
    for (int index : {6, 18, 22}) Click(Button(index));  // / 0 =
    EXPECT_EQ(Display(), "ERROR.");
    Click(Button(1));  // CE
    EXPECT_EQ(Display(), "0.");
  });
}

TEST_F(CalculatorWindow, KeysWorkACalculation) {
  WhileOpen([&] {
    // Main-row 1 and keypad 2 make 12, and keypad * then main-row 3 with a typed = give 12 × 3 =
    // 36.
    Key(Qt::Key_1);
    Key(Qt::Key_2, Qt::KeypadModifier);
    Key(Qt::Key_Asterisk, Qt::KeypadModifier);
    Key(Qt::Key_3);
    Type('=');
    EXPECT_EQ(Display(), "36.");
    Key(Qt::Key_4);
    Key(Qt::Key_Period, Qt::KeypadModifier);
    Key(Qt::Key_Period, Qt::KeypadModifier);
    EXPECT_EQ(platform.messageBoxes.Beeps(), 1);
    // Shift with the main-row 5 still presses 5, as ShiftedEight below does for 8; the two
    // Backspaces then take off the 5 and the point, leaving 4.
    Key(Qt::Key_5, Qt::ShiftModifier);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Display(), "4.");
    // A typed r is 1/x, so 1/4 shows as .25.
    Type('r');
    EXPECT_EQ(Display(), ".25");
    Key(Qt::Key_Escape);
    EXPECT_EQ(Display(), "0.");
  });
}

// One key stroke: each mapped key presses its button once, after the focus has moved to it.
struct Stroke {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  char typed;  // a typed character instead of a key, or 0
  int button;  // -1: none
};

void PrintTo(const Stroke& stroke, std::ostream* out) { *out << stroke.name; }

class CalculatorKeys : public CalculatorWindow, public ::testing::WithParamInterface<Stroke> {};

// Every keypad button records, when clicked, its index and whether it had the focus; a mapped
// stroke must click exactly one button, already focused, and the focus must stay there.
TEST_P(CalculatorKeys, PressTheirButtonOnceWithTheFocusOnIt) {
  const Stroke& stroke = GetParam();
  WhileOpen([&] {
    struct Pressed {
      int index;
      bool hadFocus;
    };
    std::vector<Pressed> pressed;
    // The init-captures copy the structured bindings, since a lambda cannot capture those directly
    // before C++20.
    for (const auto& [index, button] : KeypadOf(&window)) {
      QObject::connect(button, &QPushButton::clicked, &window,
                       [&, index = index, button = button] { pressed.push_back({index, window.focusWidget() == button}); });
    }
    if (stroke.typed != 0) {
      Type(stroke.typed);
    } else {
      Key(stroke.key, stroke.modifiers);
    }
    if (stroke.button < 0) {
      EXPECT_TRUE(pressed.empty());
    } else {
      ASSERT_EQ(pressed.size(), 1u);
      EXPECT_EQ(pressed[0].index, stroke.button);
      EXPECT_TRUE(pressed[0].hadFocus);
      EXPECT_EQ(window.focusWidget(), Button(stroke.button));
    }
    EXPECT_TRUE(window.isVisible());  // Escape included: it is the C key, not a way out
  });
}

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kKeypad = Qt::KeypadModifier;

// The typed main-row symbols *, +, -, . and / press nothing, while their keypad keys press X, +,
// -, . and /. Alt with 5 still presses 5, but Alt with S presses nothing, though a typed s presses
// sqrt. The last argument names each case after stroke.name.
INSTANTIATE_TEST_SUITE_P(
    Strokes, CalculatorKeys,
    ::testing::Values(Stroke{"ShiftedEight", Qt::Key_8, Qt::ShiftModifier, 0, 4},
                      Stroke{"Zero", Qt::Key_0, kNone, 0, 18}, Stroke{"KeypadZero", Qt::Key_0, kKeypad, 0, 18},
                      Stroke{"KeypadSeven", Qt::Key_7, kKeypad, 0, 3},
                      Stroke{"KeypadAsterisk", Qt::Key_Asterisk, kKeypad, 0, 11},
                      Stroke{"KeypadPlus", Qt::Key_Plus, kKeypad, 0, 21},
                      Stroke{"KeypadMinus", Qt::Key_Minus, kKeypad, 0, 16},
                      Stroke{"KeypadSlash", Qt::Key_Slash, kKeypad, 0, 6},
                      Stroke{"KeypadPoint", Qt::Key_Period, kKeypad, 0, 20},
                      Stroke{"Backspace", Qt::Key_Backspace, kNone, 0, 0}, Stroke{"Delete", Qt::Key_Delete, kNone, 0, 1},
                      Stroke{"Escape", Qt::Key_Escape, kNone, 0, 2}, Stroke{"LowerX", {}, kNone, 'x', 11},
                      Stroke{"UpperX", {}, kNone, 'X', 11}, Stroke{"LowerS", {}, kNone, 's', 7},
                      Stroke{"UpperP", {}, kNone, 'P', 12}, Stroke{"LowerR", {}, kNone, 'r', 17},
                      Stroke{"Equals", {}, kNone, '=', 22}, Stroke{"MainAsterisk", {}, kNone, '*', -1},
                      Stroke{"MainPlus", {}, kNone, '+', -1}, Stroke{"MainMinus", {}, kNone, '-', -1},
                      Stroke{"MainPoint", {}, kNone, '.', -1}, Stroke{"MainSlash", {}, kNone, '/', -1},
                      Stroke{"Letter", {}, kNone, 'a', -1}, Stroke{"AltS", Qt::Key_S, Qt::AltModifier, 0, -1},
                      Stroke{"AltFive", Qt::Key_5, Qt::AltModifier, 0, 9}),
    [](const ::testing::TestParamInfo<Stroke>& stroke) { return std::string(stroke.param.name); });

// The Tools window's button, twice: one window object, its engine going on, its display not.
TEST(CalculatorLifetime, ClosingKeepsTheEngineAndReopeningShowsZero) {
  marvesk::testing::FakePlatform platform;
  launcher::ToolWindows tools(platform.Services());

  QWidget* first = nullptr;
  WhenModalShown([&](QWidget* modal) {
    first = modal;
    QTest::keyClick(modal->windowHandle(), Qt::Key_5);
    EXPECT_EQ(DisplayOf(modal), "5.");
    modal->close();  // the title bar's close box
  });
  tools.OpenCalculator();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->objectName(), "frmCalculator");

  // The second opening shows the same window object with the display reset to 0., yet typing 3
  // gives 53., so the 5 entered before the close was still held by the engine.
  WhenModalShown([&](QWidget* modal) {
    EXPECT_EQ(modal, first);
    EXPECT_EQ(DisplayOf(modal), "0.");
    QTest::keyClick(modal->windowHandle(), Qt::Key_3);
    EXPECT_EQ(DisplayOf(modal), "53.");
    Click(Find<QPushButton>(modal, "cs"));
  });
  tools.OpenCalculator();
  EXPECT_EQ(platform.commonControls.records.size(), 1u);  // Initialize ran once
}

}  // namespace
}  // namespace marvesk::tools::calculator
