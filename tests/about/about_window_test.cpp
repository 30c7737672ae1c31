// Form2 on the offscreen platform, driven as a user would, on fake platform services.

#include "about/about_window.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <memory>

#include "shell/main_window.h"
#include "shell/password_store.h"
#include "support/fake_change_notifications.h"
#include "support/fake_platform.h"
#include "support/window_driver.h"
#include "ui/look.h"

namespace marvesk::about {
namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;
using testing::Click;
using testing::Find;
using testing::WhenModalShown;

// The control of an indexed array.
template <typename Control>
Control* FindIndexed(const QObject* window, const char* name, int index) {
  for (auto* control : window->findChildren<Control*>(QString::fromLatin1(name))) {
    if (control->property("index").toInt() == index) return control;
  }
  ADD_FAILURE() << "no control " << name << "(" << index << ")";
  return nullptr;
}

class AboutWindow : public ::testing::Test {
 protected:
  void SetUp() override { platform.files.programFolder = "C:\\Apps\\Marvesk"; }

  platform::WindowHandle Handle() const { return static_cast<platform::WindowHandle>(window->winId()); }

  testing::FakePlatform platform;
  std::unique_ptr<Form2> window = std::make_unique<Form2>(platform.Services());
};

TEST_F(AboutWindow, ShowsTheCreditsAndButtonsWithTheirTextsAndTooltips) {
  EXPECT_EQ(window->windowTitle(), "About Marvesk");
  EXPECT_TRUE(window->isModal());
  EXPECT_FALSE(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(window->minimumSize(), window->maximumSize());

  QString banner;
  for (int index = 0; index < 3; ++index) {
    const auto* piece = FindIndexed<QLabel>(window.get(), "Label5", index);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->font().pointSizeF(), 18);
    EXPECT_TRUE(piece->font().bold());
    banner += piece->text();
  }
  EXPECT_EQ(banner, "Marvesk");
  // The padlocks stand between the pieces of the name.
  const auto x = [&](const char* name, int index = -1) {
    return index < 0 ? Find<QWidget>(window.get(), name)->x() : FindIndexed<QWidget>(window.get(), name, index)->x();
  };
  EXPECT_LT(x("Label5", 0), x("Image2"));
  EXPECT_LT(x("Image2"), x("Label5", 1));
  EXPECT_LT(x("Label5", 1), x("Image1"));
  EXPECT_LT(x("Image1"), x("Label5", 2));
  EXPECT_EQ(Find<QLabel>(window.get(), "Image2")->pixmap().size(), QSize(52, 72));
  EXPECT_EQ(Find<QLabel>(window.get(), "Image1")->pixmap().size(), QSize(50, 73));

  auto* frame = Find<QGroupBox>(window.get(), "Frame1");
  EXPECT_EQ(frame->title(), "About");
  EXPECT_EQ(frame->font().pointSizeF(), 9.75);
  testing::ExpectCaptionDrawnBold(frame);

  struct Credit {
    const char* caption;
    const char* value;
    const char* valueName;
    int valueIndex;
  };
  const Credit credits[] = {
      {"Programmer", "Odile Varnecke", "Label3", -1},
      {"Tester", "Tomas Reinholt", "Label1", 2},
      {"Version", "6.0", "Label1", 4},
      {"Official Web", "https://marvesk.example.org", "link", 6},
      {"Release", "01 September 2013", "Label1", 8},
  };
  const int captionIndex[] = {0, 1, 3, 5, 7};
  for (int row = 0; row < 5; ++row) {
    SCOPED_TRACE(credits[row].caption);
    auto* caption = FindIndexed<QLabel>(frame, "Label1", captionIndex[row]);
    auto* value = credits[row].valueIndex < 0 ? Find<QLabel>(frame, credits[row].valueName)
                                              : FindIndexed<QLabel>(frame, credits[row].valueName, credits[row].valueIndex);
    ASSERT_TRUE(caption && value);
    EXPECT_EQ(caption->text(), credits[row].caption);
    EXPECT_EQ(value->text(), credits[row].value);
    EXPECT_EQ(value->y(), caption->y());
    EXPECT_TRUE(caption->font().bold() && value->font().bold());
    EXPECT_EQ(value->font().pointSizeF(), 8.25);
  }
  for (int index = 0; index < 4; ++index) EXPECT_EQ(FindIndexed<QLabel>(frame, "Label2", index)->text(), ":");
  EXPECT_EQ(Find<QLabel>(frame, "Label4")->text(), ":");

  auto* link = FindIndexed<QLabel>(frame, "link", 6);
  EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
  EXPECT_EQ(link->toolTip(), "Visit Me");
  EXPECT_TRUE(link->cursor() == ui::HandCursor());

  struct Button {
    const char* name;
    const char* caption;
    const char* tooltip;
  };
  const Button buttons[] = {{"Command2", "&Contact Me", "Contact Developer"},
                            {"cmdVisitMe", "&Visit Me", "Visit Our Site"},
                            {"Command3", "&F.A.Q", "Read F.A.Q"},
                            {"Command1", "&Close", "Close"}};
  int left = -1;
  for (const auto& expected : buttons) {
    SCOPED_TRACE(expected.name);
    auto* button = Find<QPushButton>(window.get(), expected.name);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), expected.caption);
    EXPECT_EQ(button->toolTip(), expected.tooltip);
    EXPECT_EQ(button->font().pointSizeF(), 8.25);
    EXPECT_TRUE(button->font().bold());
    EXPECT_TRUE(button->cursor() == ui::HandCursor());
    EXPECT_GT(button->x(), left) << "the buttons run left to right in this order";
    left = button->x();
  }
}

TEST_F(AboutWindow, TabRunsContactMeCloseVisitMeFaq) {
  QStringList order;
  QWidget* control = Find<QPushButton>(window.get(), "Command2");
  for (int step = 0; step < 4; ++step) {
    order << control->objectName();
    do {
      control = control->nextInFocusChain();
    } while (!(control->focusPolicy() & Qt::TabFocus));
  }
  EXPECT_EQ(order, QStringList({"Command2", "Command1", "cmdVisitMe", "Command3"}));
}

TEST_F(AboutWindow, ContactMeShowsTheAddress) {
  platform.messageBoxes.Answer(MessageAnswer::Ok);
  Click(Find<QPushButton>(window.get(), "Command2"));
  EXPECT_EQ(platform.messageBoxes.Last().text, "marvesk.help@example.org");
  EXPECT_EQ(platform.messageBoxes.Last().title, "E-mail me");
  EXPECT_TRUE(platform.shell.calls.empty());
}

TEST_F(AboutWindow, VisitMeAndTheLinkAskAndOpenTheSiteOnlyOnYes) {
  for (const char* control : {"cmdVisitMe", "link"}) {
    for (const auto answer : {MessageAnswer::No, MessageAnswer::Yes}) {
      SCOPED_TRACE(std::string(control) + (answer == MessageAnswer::Yes ? " Yes" : " No"));
      platform.shell.calls.clear();
      platform.messageBoxes.Forget();
      platform.messageBoxes.Answer(answer);
      Click(Find<QWidget>(window.get(), control));
      ASSERT_EQ(platform.messageBoxes.Shown().size(), 1u);
      EXPECT_EQ(platform.messageBoxes.Last().text, "You want visiting our site ?");
      EXPECT_EQ(platform.messageBoxes.Last().title, "Confirmation");
      EXPECT_EQ(platform.messageBoxes.Last().icon, MessageIcon::Question);
      EXPECT_EQ(platform.messageBoxes.Last().buttons, MessageButtons::YesNo);
      if (answer == MessageAnswer::No) {
        EXPECT_TRUE(platform.shell.calls.empty());
        continue;
      }
      ASSERT_EQ(platform.shell.calls.size(), 1u);
      const auto& call = platform.shell.calls.front();
      EXPECT_EQ(call.owner, Handle());
      EXPECT_NE(call.owner, 0u);
      EXPECT_EQ(call.verb, "open");
      EXPECT_EQ(call.file, "https://marvesk.example.org");
      EXPECT_EQ(call.parameters, "");
      EXPECT_EQ(call.directory, "");
      EXPECT_EQ(call.showCommand, 1);
    }
  }
}

TEST_F(AboutWindow, FaqOpensTheDocumentBesideTheProgram) {
  platform.files.entries["C:\\Apps\\Marvesk\\FAQ.txt"].attributes = platform::kFileAttributeArchive;
  Click(Find<QPushButton>(window.get(), "Command3"));
  EXPECT_TRUE(platform.messageBoxes.Shown().empty());
  ASSERT_EQ(platform.shell.calls.size(), 1u);
  EXPECT_EQ(platform.shell.calls.front().file, "C:\\Apps\\Marvesk\\FAQ.txt");
  EXPECT_EQ(platform.shell.calls.front().owner, Handle());
  EXPECT_EQ(platform.shell.calls.front().verb, "open");
  EXPECT_EQ(platform.shell.calls.front().directory, "");
}

TEST_F(AboutWindow, FaqHiddenOrMissingGivesTheErrorAndTheWindowStays) {
  const std::string expected =
      "Sorry, file C:\\Apps\\Marvesk\\FAQ.txt Not found.\r\n"
      "Marvesk can not perform this command.\r\n"
      "Please download again https://marvesk.example.org";
  for (const bool hidden : {true, false}) {
    SCOPED_TRACE(hidden ? "hidden" : "missing");
    platform.files.entries.clear();
    if (hidden) {
      platform.files.entries["C:\\Apps\\Marvesk\\FAQ.txt"].attributes =
          platform::kFileAttributeArchive | platform::kFileAttributeHidden;
    }
    platform.messageBoxes.Forget();
    WhenModalShown([&](QWidget* modal) {
      EXPECT_EQ(modal, window.get());
      platform.messageBoxes.Answer(MessageAnswer::Ok);
      Click(Find<QPushButton>(modal, "Command3"));
      EXPECT_TRUE(modal->isVisible()) << "the window stays open";
      modal->close();
    });
    window->exec();
    ASSERT_EQ(platform.messageBoxes.Shown().size(), 1u);
    EXPECT_EQ(platform.messageBoxes.Last().text, expected);
    EXPECT_EQ(platform.messageBoxes.Last().title, "Error");
    EXPECT_EQ(platform.messageBoxes.Last().icon, MessageIcon::Warning);
    EXPECT_EQ(platform.messageBoxes.Last().buttons, MessageButtons::Ok);
    EXPECT_TRUE(platform.shell.calls.empty());
  }
}

TEST_F(AboutWindow, CloseAndTheCloseBoxEndTheModalWait) {
  testing::ExpectCloseAndCloseBoxEndTheModalWait(*window, "Command1");
}

// The main window's "&About" opens a new About window each time, modally, and it is gone once
// closed.
TEST(MainWindowAbout, OpensAFreshModalAboutWindowEachTime) {
  testing::FakePlatform platform;
  shell::PasswordStore passwords(platform.registry);
  testing::FakeChangeNotifications changes;
  shell::Form1 main(platform.Services(), passwords, changes);
  testing::ExpectFreshModalEachOpening<Form2>(Find<QPushButton>(&main, "Command2"), "Command1", [](QWidget* modal) {
    // Each opening starts from the first control.
    EXPECT_EQ(modal->focusWidget(), Find<QPushButton>(modal, "Command2"));
    Find<QPushButton>(modal, "Command3")->setFocus();
  });
}

}  // namespace
}  // namespace marvesk::about
