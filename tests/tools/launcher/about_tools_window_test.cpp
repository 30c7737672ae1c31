// Form4, the About Tools page.

#include "tools/launcher/about_tools_window.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "support/window_driver.h"
#include "ui/look.h"

namespace marvesk::tools::launcher {
namespace {

using testing::Click;
using testing::Find;
using testing::WhenModalShown;

QLabel* Row(const QObject* window, const char* name, int index) {
  for (auto* label : window->findChildren<QLabel*>(QString::fromLatin1(name))) {
    if (label->property("index").toInt() == index) return label;
  }
  ADD_FAILURE() << "no label " << name << "(" << index << ")";
  return nullptr;
}

TEST(AboutToolsWindow, ShowsTheVersionTheSentenceAndOneLinePerTool) {
  Form4 window;
  EXPECT_EQ(window.objectName(), "Form4");
  EXPECT_EQ(window.windowTitle(), "About Tools");
  EXPECT_TRUE(window.isModal());
  EXPECT_FALSE(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  // 4215 x 3120 twips outside, less the border and the caption.
  EXPECT_EQ(window.minimumSize(), QSize(275, 177));
  EXPECT_EQ(window.maximumSize(), QSize(275, 177));

  auto* group = Find<QGroupBox>(&window, "Frame1");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->title(), "Version 6.0");
  EXPECT_EQ(group->font().pointSizeF(), 9.75);
  testing::ExpectCaptionDrawnBold(group);

  auto* sentence = Find<QLabel>(group, "Label1");
  ASSERT_NE(sentence, nullptr);
  EXPECT_EQ(sentence->text(), "&This tool is made to complement the features of Marvesk");
  EXPECT_EQ(sentence->buddy(), Find<QPushButton>(&window, "Command1")) << "Alt+T moves the focus on";
  EXPECT_FALSE(sentence->font().bold());
  EXPECT_GE(sentence->height(), 2 * sentence->fontMetrics().height()) << "two lines high";

  const char* const lines[][2] = {{"Autorun Killer", "For delete autorun folder"},
                                  {"Task Manager", "Views application running"},
                                  {"File Explorer", "Explore file"},
                                  {"Calculator", "Simple calculator"}};
  int top = sentence->geometry().bottom();
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(lines[row][0]);
    auto* name = Row(group, "toolName", row);
    auto* colon = Row(group, "toolSeparator", row);
    auto* description = Row(group, "toolDescription", row);
    ASSERT_TRUE(name && colon && description);
    EXPECT_EQ(name->text(), lines[row][0]);
    EXPECT_EQ(colon->text(), ":");
    EXPECT_EQ(description->text(), lines[row][1]);
    EXPECT_GT(name->y(), top);
    EXPECT_EQ(colon->y(), name->y());
    EXPECT_EQ(description->y(), name->y());
    EXPECT_LT(name->x(), colon->x());
    EXPECT_LT(colon->x(), description->x());
    EXPECT_EQ(description->font().pointSizeF(), 8.25);
    EXPECT_FALSE(description->font().bold());
    top = name->y();
  }

  auto* close = Find<QPushButton>(&window, "Command1");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->text(), "&Close");
  EXPECT_EQ(close->toolTip(), "Close");
  EXPECT_EQ(close->font().pointSizeF(), 8.25);
  EXPECT_TRUE(close->font().bold());
  EXPECT_TRUE(close->cursor() == ui::HandCursor());
  EXPECT_GT(close->y(), group->geometry().bottom());
  EXPECT_EQ(close->x(), group->x());
  EXPECT_EQ(close->width(), group->width());
}

TEST(AboutToolsWindow, CloseAndTheCloseBoxEndTheModalWait) {
  Form4 window;
  testing::ExpectCloseAndCloseBoxEndTheModalWait(window, "Command1");
}

}  // namespace
}  // namespace marvesk::tools::launcher
