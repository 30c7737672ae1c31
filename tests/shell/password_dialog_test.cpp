#include "shell/password_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include "shell/main_window.h"
#include "shell/password_store.h"
#include "support/fake_platform.h"
#include "support/window_driver.h"

namespace marvesk::shell {
namespace {

using platform::MessageAnswer;
using testing::Click;
using testing::Find;

class PasswordGateTest : public ::testing::Test {
 protected:
  PasswordGateTest() {
    platform_.registry.PutText(kSettingsRoot, kSettingsKeyPath, kPasswordHashValue,
                               HashPassword("Bramix", HashCost::Minimum));
  }

  // Loads the main window while the action works the dialog; the result of Load.
  bool LoadWith(std::function<void(QWidget* dialog)> action) {
    testing::WhenModalShown([&, action](QWidget* dialog) {
      EXPECT_FALSE(form_.isVisible()) << "the main window shows only after the password";
      action(dialog);
    });
    return form_.Load();
  }

  testing::FakePlatform platform_;
  PasswordStore passwords_{platform_.registry};
  Form1 form_{platform_.Services(), passwords_};
};

TEST_F(PasswordGateTest, WrongPasswordsAreRefusedUntilTheRightOne) {
  for (int box = 0; box < 4; ++box) platform_.messageBoxes.Answer(MessageAnswer::Ok);
  const bool loaded = LoadWith([&](QWidget* dialog) {
    auto* box = Find<QLineEdit>(dialog, "txtPassword");
    for (const char* wrong : {"bramix", "BRAMIX", "Bramix ", ""}) {
      box->clear();
      QTest::keyClicks(box, wrong);
      Click(Find<QPushButton>(dialog, "cmdOK"));
      EXPECT_TRUE(dialog->isVisible()) << wrong;
      EXPECT_EQ(box->text(), wrong) << "the typed text stays";
      EXPECT_EQ(dialog->focusWidget(), box) << wrong;
      const auto& shown = platform_.messageBoxes.Last();
      EXPECT_EQ(shown.text, "You enter the wrong password! Please repeat it again.");
      EXPECT_EQ(shown.title, "Attention !");
      EXPECT_EQ(shown.icon, platform::MessageIcon::Stop);
      EXPECT_EQ(shown.buttons, platform::MessageButtons::Ok);
    }
    box->selectAll();
    QTest::keyClicks(box, "Bramix");
    QTest::keyClick(box, Qt::Key_Return);  // Enter presses OK
  });
  EXPECT_TRUE(loaded);
  EXPECT_TRUE(form_.isVisible());
  EXPECT_EQ(platform_.messageBoxes.Shown().size(), 4u);
  auto* dialog = Find<frmPass>(&form_, "frmPass");
  EXPECT_FALSE(dialog->isVisible()) << "hidden, not gone";
}

TEST_F(PasswordGateTest, CancelEscapeOrClosingEndsWithoutTheQuitQuestion) {
  const std::function<void(QWidget*)> ways[] = {
      [](QWidget* dialog) { Click(Find<QPushButton>(dialog, "cmdCancel")); },
      [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); },
      [](QWidget* dialog) { dialog->close(); },
  };
  for (const auto& way : ways) {
    EXPECT_FALSE(LoadWith(way));
    EXPECT_FALSE(form_.isVisible());
  }
  EXPECT_TRUE(platform_.messageBoxes.Shown().empty());
}

TEST_F(PasswordGateTest, DialogLooksAsDrawn) {
  LoadWith([](QWidget* dialog) {
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog->palette().color(QPalette::Window), QColor(128, 128, 255));
    auto* label = Find<QLabel>(dialog, "lblLabels");
    auto* box = Find<QLineEdit>(dialog, "txtPassword");
    EXPECT_EQ(label->text(), "&Password");
    EXPECT_EQ(label->buddy(), box);
    EXPECT_EQ(dialog->focusWidget(), box);
    EXPECT_EQ(box->echoMode(), QLineEdit::Password);
    EXPECT_EQ(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box), '*');
    auto* ok = Find<QPushButton>(dialog, "cmdOK");
    auto* cancel = Find<QPushButton>(dialog, "cmdCancel");
    EXPECT_EQ(ok->text(), "&OK");
    EXPECT_EQ(ok->toolTip(), "Enter Application");
    EXPECT_EQ(cancel->text(), "&Cancel");
    EXPECT_EQ(cancel->toolTip(), "Cancel & Exit");
    EXPECT_EQ(ok->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(box->nextInFocusChain(), ok);
    Click(cancel);
  });
}

}  // namespace
}  // namespace marvesk::shell
