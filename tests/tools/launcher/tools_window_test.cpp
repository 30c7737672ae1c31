// Form3, the Tools window, on the offscreen platform: what each button opens, and how it closes.

#include "tools/launcher/tools_window.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QPushButton>
#include <string>
#include <vector>

#include "shell/main_window.h"
#include "shell/password_store.h"
#include "support/fake_change_notifications.h"
#include "support/fake_platform.h"
#include "support/window_driver.h"
#include "tools/launcher/about_tools_window.h"
#include "tools/launcher/tool_windows.h"
#include "ui/look.h"

namespace marvesk::tools::launcher {
namespace {

using testing::Click;
using testing::Find;
using testing::WhenModalShown;

// Which tool each button asks for, in order.
class RecordingToolWindows final : public ToolWindows {
 public:
  using ToolWindows::ToolWindows;
  void OpenAutorunKiller() override { opened.push_back("Autorun Killer"); }
  void OpenTaskManager() override { opened.push_back("Task Manager"); }
  void OpenCalculator() override { opened.push_back("Calculator"); }
  void OpenFileExplorer() override { opened.push_back("File Explorer"); }
  std::vector<std::string> opened;
};

class ToolsWindow : public ::testing::Test {
 protected:
  testing::FakePlatform platform;
  RecordingToolWindows tools{platform.Services()};
  Form3 window{tools};
};

struct ToolButton {
  const char* name;
  const char* caption;
  const char* tooltip;
  const char* opens;
};

constexpr ToolButton kToolButtons[] = {
    {"Command2", "&Autorun Killer", "Delete Autorun.inf Folder", "Autorun Killer"},
    {"Command3", "&Task Manager", "Task Manager", "Task Manager"},
    {"Command5", "&Calculator", "Classic Calculator", "Calculator"},
    {"Command1", "&File Explorer", "File Explorer", "File Explorer"},
};

TEST_F(ToolsWindow, IsAFixedModalWindowOfTheDrawnSize) {
  EXPECT_EQ(window.objectName(), "Form3");
  EXPECT_EQ(window.windowTitle(), "Tools");
  EXPECT_TRUE(window.isModal());
  EXPECT_FALSE(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  // 4215 x 2400 twips outside, less the border and the caption.
  EXPECT_EQ(window.minimumSize(), QSize(275, 129));
  EXPECT_EQ(window.maximumSize(), QSize(275, 129));
  EXPECT_EQ(window.palette().color(QPalette::Window), QColor(Qt::white));
}

TEST_F(ToolsWindow, ToolButtonsStandTwoByTwoInTheToolsGroup) {
  auto* group = Find<QGroupBox>(&window, "Frame1");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->title(), "Tools");
  EXPECT_EQ(group->font().pointSizeF(), 9.75);
  testing::ExpectCaptionDrawnBold(group);
  for (const auto& expected : kToolButtons) {
    SCOPED_TRACE(expected.name);
    auto* button = Find<QPushButton>(group, expected.name);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), expected.caption);
    EXPECT_EQ(button->toolTip(), expected.tooltip);
    EXPECT_EQ(button->font().pointSizeF(), 8.25);
    EXPECT_TRUE(button->font().bold());
    EXPECT_TRUE(button->cursor() == ui::HandCursor());
  }
  const auto at = [&](const char* name) { return Find<QPushButton>(group, name)->geometry(); };
  EXPECT_EQ(at("Command2").top(), at("Command3").top());
  EXPECT_EQ(at("Command5").top(), at("Command1").top());
  EXPECT_LT(at("Command2").bottom(), at("Command5").top());
  EXPECT_EQ(at("Command2").left(), at("Command5").left());
  EXPECT_EQ(at("Command3").left(), at("Command1").left());
  EXPECT_LT(at("Command2").right(), at("Command3").left());
  EXPECT_TRUE(group->contentsRect().contains(at("Command1")));
}

TEST_F(ToolsWindow, AboutAndCloseStandBelowTheGroup) {
  auto* about = Find<QPushButton>(&window, "Command4");
  auto* close = Find<QPushButton>(&window, "Command9");
  ASSERT_TRUE(about && close);
  EXPECT_EQ(about->text(), "&About");
  EXPECT_EQ(about->toolTip(), "About");
  EXPECT_EQ(close->text(), "&Close");
  EXPECT_EQ(close->toolTip(), "Close");
  for (auto* button : {about, close}) {
    EXPECT_EQ(button->parentWidget(), &window);
    EXPECT_GT(button->y(), Find<QGroupBox>(&window, "Frame1")->geometry().bottom());
    EXPECT_TRUE(button->font().bold());
    EXPECT_TRUE(button->cursor() == ui::HandCursor());
  }
  EXPECT_LT(about->geometry().right(), close->x());
}

TEST_F(ToolsWindow, EachToolButtonOpensItsOwnTool) {
  for (const auto& button : kToolButtons) {
    SCOPED_TRACE(button.name);
    tools.opened.clear();
    Click(Find<QPushButton>(&window, button.name));
    EXPECT_EQ(tools.opened, std::vector<std::string>{button.opens});
  }
}

TEST_F(ToolsWindow, AboutOpensAFreshAboutToolsPageModallyEachTime) {
  testing::ExpectFreshModalEachOpening<Form4>(Find<QPushButton>(&window, "Command4"), "Command1");
  EXPECT_TRUE(tools.opened.empty());
}

TEST_F(ToolsWindow, CloseAndTheCloseBoxEndTheModalWait) {
  testing::ExpectCloseAndCloseBoxEndTheModalWait(window, "Command9");
  EXPECT_TRUE(tools.opened.empty());
}

// The main window's "&Tools" opens a new Tools window each time, modally, and it is gone once
// closed.
TEST(MainWindowTools, OpensAFreshModalToolsWindowEachTime) {
  testing::FakePlatform platform;
  shell::PasswordStore passwords(platform.registry);
  testing::FakeChangeNotifications changes;
  shell::Form1 main(platform.Services(), passwords, changes);
  testing::ExpectFreshModalEachOpening<Form3>(Find<QPushButton>(&main, "Command3"), "Command9");
}

}  // namespace
}  // namespace marvesk::tools::launcher
