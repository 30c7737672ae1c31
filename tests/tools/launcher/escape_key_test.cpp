// Escape in every window that has no Cancel button: it closes none of them, whichever control
// has the focus; only the Close button (and the close box, tested with each window) does. In
// the Calculator it is the "C" key.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <functional>
#include <vector>

#include "about/about_window.h"
#include "support/fake_platform.h"
#include "support/window_driver.h"
#include "tools/launcher/about_tools_window.h"
#include "tools/launcher/tool_windows.h"
#include "tools/launcher/tools_window.h"

namespace marvesk::tools::launcher {
namespace {

using testing::Click;
using testing::Find;
using testing::WhenModalShown;

// The controls the focus can rest on, in the window's own order.
std::vector<QWidget*> FocusableControls(QWidget* window) {
  std::vector<QWidget*> controls;
  for (auto* child : window->findChildren<QWidget*>()) {
    if (child->isVisibleTo(window) && child->isEnabled() && child->focusPolicy() != Qt::NoFocus &&
        !child->isWindow()) {
      controls.push_back(child);
    }
  }
  return controls;
}

TEST(EscapeKey, ClosesNoWindowWithoutACancelButton) {
  testing::FakePlatform platform;
  ToolWindows tools(platform.Services());
  const struct {
    const char* window;
    const char* closeButton;
    std::function<void()> open;  // runs the window modally, as the program opens it
  } cases[] = {
      {"Form3", "Command9", [&] { Form3(tools).exec(); }},
      {"Form4", "Command1", [] { Form4().exec(); }},
      {"frmAuto", "Command1", [&] { tools.OpenAutorunKiller(); }},
      {"frmTask", "Button3", [&] { tools.OpenTaskManager(); }},
      {"frmBrowse", "Button1", [&] { tools.OpenFileExplorer(); }},
      {"frmCalculator", "cs", [&] { tools.OpenCalculator(); }},
      {"Form2", "Command1", [&] { about::Form2(platform.Services()).exec(); }},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.window);
    int escapes = 0;
    bool closed = false;
    WhenModalShown([&](QWidget* modal) {
      EXPECT_EQ(modal->objectName(), each.window);
      const auto controls = FocusableControls(modal);
      EXPECT_FALSE(controls.empty());
      for (auto* control : controls) {
        control->setFocus(Qt::OtherFocusReason);
        // Keys arrive as the platform sends them: at the window, for the control with the focus.
        QTest::keyClick(modal->windowHandle(), Qt::Key_Escape);
        ++escapes;
        EXPECT_TRUE(modal->isVisible()) << "Escape with the focus on " << control->objectName().toStdString();
        if (!modal->isVisible()) return;
      }
      Click(Find<QPushButton>(modal, each.closeButton));
      closed = !modal->isVisible();
    });
    each.open();
    EXPECT_GT(escapes, 0);
    EXPECT_TRUE(closed) << "the Close button closes it";
  }
}

TEST(EscapeKey, IsTheCalculatorsCKey) {
  testing::FakePlatform platform;
  ToolWindows tools(platform.Services());
  QString shown;
  WhenModalShown([&](QWidget* modal) {
    QTest::keyClick(modal->windowHandle(), '7');
    QTest::keyClick(modal->windowHandle(), Qt::Key_Escape);
    shown = Find<QLabel>(modal, "lblDisplay")->text();
    Click(Find<QPushButton>(modal, "cs"));
  });
  tools.OpenCalculator();
  EXPECT_EQ(shown, "0.");
}

}  // namespace
}  // namespace marvesk::tools::launcher
