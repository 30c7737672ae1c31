#include "shell/password_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <functional>

#include "shell/main_window.h"
#include "shell/password_store.h"
#include "support/fake_change_notifications.h"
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
  testing::FakeChangeNotifications changes_;
  PasswordStore passwords_{platform_.registry};
  Form1 form_{platform_.Services(), passwords_, changes_};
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

TEST_F(PasswordGateTest, SettingThatCannotBeUsedRefusesEveryPasswordWithItsOwnMessage) {
  using Call = testing::FakeRegistry::Call;
  const auto text = [](std::string hash) {
    std::vector<std::uint8_t> bytes(hash.begin(), hash.end());
    bytes.push_back(0);
    return bytes;
  };
  const std::string salted = "$i2S9iV9wDCTdsljx3YWJ5w$5ElBv/Zw9LQXHjudPzfnsaqxZzXUfTW9AYzmNGHgDfU";
  struct Case {
    const char* name;
    std::function<void(testing::FakeRegistry&)> setUp;
    bool opens;  // Bramix opens the program
  } const cases[] = {
      {"damaged", [](auto& r) { r.FailWith(Call::Open, platform::kErrorRegistryCorrupt); }, false},
      {"unreadable", [](auto& r) { r.FailWith(Call::Open, platform::kErrorAccessDenied); }, false},
      {"wrong type", [](auto& r) { r.PutDword(kSettingsRoot, kSettingsKeyPath, kPasswordHashValue, 7); }, false},
      {"over-costly",
       [&](auto& r) {
         r.Put(kSettingsRoot, kSettingsKeyPath, kPasswordHashValue, platform::kRegSz,
               text("$argon2id$v=19$m=65536,t=4000000000,p=1" + salted));
       },
       false},
      {"missing", [](auto&) {}, true},  // last: it opens the main window
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform_.registry = {};
    c.setUp(platform_.registry);
    platform_.messageBoxes.Forget();
    if (!c.opens) platform_.messageBoxes.Answer(MessageAnswer::Ok);
    const bool loaded = LoadWith([&](QWidget* dialog) {
      auto* box = Find<QLineEdit>(dialog, "txtPassword");
      box->clear();
      QTest::keyClicks(box, "Bramix");
      Click(Find<QPushButton>(dialog, "cmdOK"));
      if (c.opens) return;
      EXPECT_TRUE(dialog->isVisible());
      EXPECT_EQ(dialog->focusWidget(), box);
      Click(Find<QPushButton>(dialog, "cmdCancel"));
    });
    EXPECT_EQ(loaded, c.opens);
    if (c.opens) {
      EXPECT_TRUE(platform_.messageBoxes.Shown().empty());
      continue;
    }
    ASSERT_EQ(platform_.messageBoxes.Shown().size(), 1u);
    const auto& shown = platform_.messageBoxes.Last();
    EXPECT_EQ(shown.text, "The password setting cannot be read. Ask the administrator of this computer.");
    EXPECT_EQ(shown.title, "Attention !");
    EXPECT_EQ(shown.icon, platform::MessageIcon::Stop);
    EXPECT_EQ(shown.buttons, platform::MessageButtons::Ok);
  }
}

TEST_F(PasswordGateTest, ChecksBesideTheWindowWhichStaysResponsiveAndClearsTheBoxOnceAccepted) {
  platform_.registry.PutText(kSettingsRoot, kSettingsKeyPath, kPasswordHashValue,
                             HashPassword("Bramix", HashCost::Interactive));
  struct Seen {
    bool eventsRan = false, cursorBusy = false, okDisabled = false, cancelDisabled = false, boxDisabled = false;
    bool stayedAfterEscape = false;
  } seen;
  QString left = "not looked at";
  const bool loaded = LoadWith([&](QWidget* dialog) {
    auto* box = Find<QLineEdit>(dialog, "txtPassword");
    QTest::keyClicks(box, "Bramix");
    // Runs at the first turn of the event loop after the click: while the hash is computed.
    QTimer::singleShot(0, dialog, [&] {
      seen.eventsRan = true;
      seen.cursorBusy = QApplication::overrideCursor() != nullptr &&
                        QApplication::overrideCursor()->shape() == Qt::WaitCursor;
      seen.okDisabled = !Find<QPushButton>(dialog, "cmdOK")->isEnabled();
      seen.cancelDisabled = !Find<QPushButton>(dialog, "cmdCancel")->isEnabled();
      seen.boxDisabled = !box->isEnabled();
      static_cast<QDialog*>(dialog)->reject();  // Escape meanwhile
      seen.stayedAfterEscape = dialog->isVisible();
    });
    Click(Find<QPushButton>(dialog, "cmdOK"));
    left = box->text();
  });
  EXPECT_TRUE(loaded);
  EXPECT_TRUE(seen.eventsRan) << "the window took events while the password was checked";
  EXPECT_TRUE(seen.cursorBusy);
  EXPECT_TRUE(seen.okDisabled);
  EXPECT_TRUE(seen.cancelDisabled);
  EXPECT_TRUE(seen.boxDisabled);
  EXPECT_TRUE(seen.stayedAfterEscape);
  EXPECT_EQ(left, "") << "the accepted password is cleared from the box";
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(PasswordGateTest, PasswordSetOnTheConsoleOpensTheGateAsTyped) {
  const char* utf8 = "p\xC3\xA4ssw\xC3\xB6rd \xE2\x82\xAC";  // as a UTF-8 terminal gives it
  ASSERT_EQ(passwords_.Set(utf8), 0);
  const bool loaded = LoadWith([&](QWidget* dialog) {
    auto* box = Find<QLineEdit>(dialog, "txtPassword");
    for (const QChar character : QString::fromUtf8(utf8)) {  // a key each, as a keyboard layout sends them
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
      QApplication::sendEvent(box, &press);
    }
    Click(Find<QPushButton>(dialog, "cmdOK"));
  });
  EXPECT_TRUE(loaded);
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
