#include "shell/main_window.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <functional>

#include "lock/usb_lock.h"
#include "shell/main_window_texts.h"
#include "shell/password_store.h"
#include "support/fake_change_notifications.h"
#include "support/fake_platform.h"
#include "support/window_driver.h"
#include "ui/notified_timer.h"

namespace marvesk::shell {
namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;
using testing::Click;
using testing::Find;
using testing::Showing;

class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() {
    platform_.registry.PutText(kSettingsRoot, kSettingsKeyPath, kPasswordHashValue,
                               HashPassword("Bramix", HashCost::Minimum));
  }

  // Another program changes the value, and the system says so.
  void SetLockValue(std::uint32_t start) {
    platform_.registry.PutDword(lock::kLockRoot, lock::kLockKeyPath, lock::kLockValueName, start);
    changes_.Notify();
  }

  // Builds the main window and gives the right password.
  void Start() {
    form_ = std::make_unique<Form1>(platform_.Services(), passwords_, changes_);
    testing::WhenModalShown([](QWidget* dialog) {
      QTest::keyClicks(Find<QLineEdit>(dialog, "txtPassword"), "Bramix");
      Click(Find<QPushButton>(dialog, "cmdOK"));
    });
    ASSERT_TRUE(form_->Load());
  }

  template <typename Control>
  Control* Get(const char* name) {
    return Find<Control>(form_.get(), name);
  }

  // Waits for the poll to have read a value: Label1 holds what it read, and the display was set
  // in the same tick.
  void WaitForPoll(const QString& read) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return Get<QLabel>("Label1")->text() == read; }, 2000))
        << "Label1 holds " << Get<QLabel>("Label1")->text().toStdString();
  }

  struct Display {
    QString status;
    bool lockShown, unlockShown, lockEnabled, unlockEnabled;
    bool operator==(const Display&) const = default;
  };
  Display Shown() {
    return {Get<QLabel>("Label4")->text(), Showing(Get<QLabel>("imgLock")), Showing(Get<QLabel>("imgUnLock")),
            Get<QPushButton>("cmdLock")->isEnabled(), Get<QPushButton>("cmdUnLock")->isEnabled()};
  }

  testing::FakePlatform platform_;
  testing::FakeChangeNotifications changes_;
  PasswordStore passwords_{platform_.registry};
  std::unique_ptr<Form1> form_;

 public:
  using Shown_ = Display;
};

void PrintTo(const MainWindowTest::Shown_& d, std::ostream* out) {
  *out << d.status.toStdString() << " lock:" << d.lockShown << " unlock:" << d.unlockShown
       << " cmdLock:" << d.lockEnabled << " cmdUnLock:" << d.unlockEnabled;
}

TEST_F(MainWindowTest, StartsFromTheValueInTheRegistry) {
  struct Case {
    std::optional<std::uint32_t> start;
    const char* read;
    Display display;
  } const cases[] = {
      {3, "3", {"Unlocked", false, true, true, false}},
      {4, "4", {"Locked", true, false, false, true}},
      {2, "2", {"Unlocked", false, false, true, true}},
      {std::nullopt, "", {"Unlocked", false, false, true, true}},
  };
  for (const auto& c : cases) {
    platform_ = {};
    platform_.registry.PutText(kSettingsRoot, kSettingsKeyPath, kPasswordHashValue,
                               HashPassword("Bramix", HashCost::Minimum));
    if (c.start) SetLockValue(*c.start);
    Start();
    WaitForPoll(c.read);
    EXPECT_EQ(Shown(), c.display) << "Start = " << c.read;
    if (c.display.lockShown) {
      EXPECT_EQ(Get<QLabel>("imgLock")->toolTip(), "Locked");
    }
    if (c.display.unlockShown) {
      EXPECT_EQ(Get<QLabel>("imgUnLock")->toolTip(), "Unlocked");
    }
    form_.reset();
  }
}

TEST_F(MainWindowTest, ValueThatIsNoNumberLeavesTheDisplayAsItWas) {
  platform_.registry.PutText(lock::kLockRoot, lock::kLockKeyPath, lock::kLockValueName, "locked");
  Start();
  WaitForPoll("locked");
  EXPECT_EQ(Shown(), (Display{"Unlocked", false, false, true, true}));
  platform_.registry.PutText(lock::kLockRoot, lock::kLockKeyPath, lock::kLockValueName, "4");
  changes_.Notify();
  WaitForPoll("4");
  EXPECT_EQ(Shown(), (Display{"Locked", true, false, false, true})) << "a text holding a number counts";
}

TEST_F(MainWindowTest, LockThenUnlockWriteTheValueAndShowOneSide) {
  SetLockValue(3);
  Start();
  WaitForPoll("3");

  platform_.messageBoxes.Answer(MessageAnswer::Ok);
  Click(Get<QPushButton>("cmdLock"));
  const auto stored = platform_.registry.Get(lock::kLockRoot, lock::kLockKeyPath, lock::kLockValueName);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->type, platform::kRegDword);
  EXPECT_EQ(stored->bytes, (std::vector<std::uint8_t>{4, 0, 0, 0}));
  EXPECT_EQ(platform_.registry.Get(lock::kLockRoot, lock::kUasLockKeyPath, lock::kLockValueName)->bytes,
            (std::vector<std::uint8_t>{4, 0, 0, 0}));
  EXPECT_EQ(platform_.messageBoxes.Last().text, " USB Port has been locked by Marvesk");
  EXPECT_EQ(platform_.messageBoxes.Last().title, "Locked");
  EXPECT_EQ(platform_.messageBoxes.Last().icon, MessageIcon::Warning);
  EXPECT_EQ(platform_.messageBoxes.Last().buttons, MessageButtons::Ok);
  WaitForPoll("4");
  EXPECT_EQ(Shown(), (Display{"Locked", true, false, false, true}));

  platform_.messageBoxes.Answer(MessageAnswer::Ok);
  Click(Get<QPushButton>("cmdUnLock"));
  EXPECT_EQ(platform_.registry.Get(lock::kLockRoot, lock::kLockKeyPath, lock::kLockValueName)->bytes,
            (std::vector<std::uint8_t>{3, 0, 0, 0}));
  EXPECT_EQ(platform_.registry.Get(lock::kLockRoot, lock::kUasLockKeyPath, lock::kLockValueName)->bytes,
            (std::vector<std::uint8_t>{3, 0, 0, 0}));
  EXPECT_EQ(platform_.messageBoxes.Last().text, " USB Port has been unlocked by Marvesk");
  EXPECT_EQ(platform_.messageBoxes.Last().title, "Unlocked");
  WaitForPoll("3");
  EXPECT_EQ(Shown(), (Display{"Unlocked", false, true, true, false}));
}

TEST_F(MainWindowTest, LockAndUnlockReportWhatTheWriteDid) {
  using Call = testing::FakeRegistry::Call;
  const Display locked{"Locked", true, false, false, true};
  const Display unlocked{"Unlocked", false, true, true, false};
  struct Case {
    const char* name;
    std::function<void(testing::FakeRegistry&)> refuse;
    const char* button;
    std::uint32_t before, after;
    testing::ShownMessage message;
  } const cases[] = {
      {"lock", [](auto&) {}, "cmdLock", 3, 4,
       {" USB Port has been locked by Marvesk", "Locked", MessageIcon::Warning, MessageButtons::Ok}},
      {"unlock", [](auto&) {}, "cmdUnLock", 4, 3,
       {" USB Port has been unlocked by Marvesk", "Unlocked", MessageIcon::Warning, MessageButtons::Ok}},
      {"lock without rights", [](auto& r) { r.DenyWrites(true); }, "cmdLock", 3, 3,
       {"USB Port could not be locked.\r\n\r\nMarvesk needs administrator rights to change it.", "Attention",
        MessageIcon::Stop, MessageButtons::Ok}},
      {"unlock without rights", [](auto& r) { r.DenyWrites(true); }, "cmdUnLock", 4, 4,
       {"USB Port could not be unlocked.\r\n\r\nMarvesk needs administrator rights to change it.", "Attention",
        MessageIcon::Stop, MessageButtons::Ok}},
      {"lock refused", [](auto& r) { r.FailWith(Call::Set, 1016); }, "cmdLock", 3, 3,
       {"USB Port could not be locked.\r\n\r\nThe system refused the change (error 1016).", "Attention",
        MessageIcon::Stop, MessageButtons::Ok}},
      {"unlock refused", [](auto& r) { r.FailWith(Call::Set, 1016); }, "cmdUnLock", 4, 4,
       {"USB Port could not be unlocked.\r\n\r\nThe system refused the change (error 1016).", "Attention",
        MessageIcon::Stop, MessageButtons::Ok}},
      // USBSTOR took the lock, the UAS driver did not: no success, and the display follows USBSTOR.
      {"lock refused for uas only", [](auto& r) { r.FailSetsUnder(lock::kLockRoot, lock::kUasLockKeyPath, 1260); },
       "cmdLock", 3, 4,
       {"USB Port could not be locked.\r\n\r\nThe system refused the change (error 1260).", "Attention",
        MessageIcon::Stop, MessageButtons::Ok}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform_.registry = {};
    SetLockValue(c.before);
    Start();
    WaitForPoll(QString::number(c.before));
    c.refuse(platform_.registry);

    platform_.messageBoxes.Forget();
    platform_.messageBoxes.Answer(MessageAnswer::Ok);
    Click(Get<QPushButton>(c.button));
    ASSERT_EQ(platform_.messageBoxes.Shown().size(), 1u);
    const auto& shown = platform_.messageBoxes.Last();
    EXPECT_EQ(shown.text, c.message.text);
    EXPECT_EQ(shown.title, c.message.title);
    EXPECT_EQ(shown.icon, c.message.icon);
    EXPECT_EQ(shown.buttons, c.message.buttons);
    EXPECT_EQ(platform_.registry.Get(lock::kLockRoot, lock::kLockKeyPath, lock::kLockValueName)->bytes,
              (std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.after), 0, 0, 0}));
    // Right after the click: a failed write shows the state the registry holds, never the one asked for.
    const Display expected = c.after == 4 ? locked : unlocked;
    const Display clicked = Shown();
    EXPECT_EQ(clicked.lockShown, expected.lockShown);
    EXPECT_EQ(clicked.unlockShown, expected.unlockShown);
    EXPECT_EQ(clicked.lockEnabled, expected.lockEnabled);
    EXPECT_EQ(clicked.unlockEnabled, expected.unlockEnabled);
    WaitForPoll(QString::number(c.after));
    EXPECT_EQ(Shown(), expected);
    form_.reset();
  }
}

TEST_F(MainWindowTest, PollShowsTheStateToAUserWhoMayNotChangeIt) {
  SetLockValue(4);
  platform_.registry.DenyWrites(true);
  Start();
  WaitForPoll("4");
  EXPECT_EQ(Shown(), (Display{"Locked", true, false, false, true}));
  SetLockValue(3);
  WaitForPoll("3");
  EXPECT_EQ(Shown(), (Display{"Unlocked", false, true, true, false}));
}

// A registry whose writes wait until the test lets them through, as a hive held by another
// program makes a write wait.
class HeldRegistry final : public platform::Registry {
 public:
  explicit HeldRegistry(platform::Registry& inner) : inner_(inner) {}
  void Hold() { held_ = true; }
  void Release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    released_.notify_all();
  }
  int Reads() const { return reads_; }

  platform::Status CreateKey(platform::RegKey parent, std::string_view subKey, platform::RegSam access,
                             platform::RegKey& key) override {
    return inner_.CreateKey(parent, subKey, access, key);
  }
  platform::Status OpenKey(platform::RegKey parent, std::string_view subKey, platform::RegSam access,
                           platform::RegKey& key) override {
    return inner_.OpenKey(parent, subKey, access, key);
  }
  platform::Status SetValue(platform::RegKey key, std::string_view valueName, platform::RegType type,
                            std::span<const std::uint8_t> data) override {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return !held_; });
    return inner_.SetValue(key, valueName, type, data);
  }
  platform::Status QueryValue(platform::RegKey key, std::string_view valueName, platform::RegType* type,
                              std::uint8_t* data, std::uint32_t* byteCount) override {
    ++reads_;
    return inner_.QueryValue(key, valueName, type, data, byteCount);
  }
  platform::Status CloseKey(platform::RegKey key) override { return inner_.CloseKey(key); }

 private:
  platform::Registry& inner_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  std::atomic<int> reads_ = 0;
};

TEST_F(MainWindowTest, LockWaitsOnAHeldRegistryWithABusyCursorNotAFrozenWindow) {
  SetLockValue(3);
  HeldRegistry held(platform_.registry);
  ui::Services services = platform_.Services();
  ui::Services heldServices{held, services.messageBoxes, services.commonControls, services.files,
                            services.drives, services.shell, services.processes, services.commands,
                            services.elevation};
  form_ = std::make_unique<Form1>(heldServices, passwords_, changes_);
  testing::WhenModalShown([](QWidget* dialog) {
    QTest::keyClicks(Find<QLineEdit>(dialog, "txtPassword"), "Bramix");
    Click(Find<QPushButton>(dialog, "cmdOK"));
  });
  ASSERT_TRUE(form_->Load());
  WaitForPoll("3");

  held.Hold();
  bool ticked = false, cursorBusy = false, pollLeftTheRegistryAlone = false;
  int readsWhenHeld = 0;
  const auto ticking = QObject::connect(Get<ui::NotifiedTimer>("Timer1"), &ui::NotifiedTimer::Timer, [&] {
    if (ticked) return;
    ticked = true;
    readsWhenHeld = held.Reads();
  });
  // Runs inside the wait: a change is notified meanwhile (the write's own notification, say),
  // and the poll ticks for it.
  bool notified = false;
  std::function<void()> check = [&] {
    if (!notified) {
      notified = true;
      changes_.Notify();
    }
    if (!ticked) {
      QTimer::singleShot(1, form_.get(), check);
      return;
    }
    QTest::qWait(40);
    cursorBusy = QApplication::overrideCursor() != nullptr && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    // Clicks and keys meanwhile are dropped: neither the quit question nor a second lock comes.
    Click(Get<QPushButton>("cmdExit"));
    QTest::keyClick(form_.get(), Qt::Key_L, Qt::AltModifier);
    pollLeftTheRegistryAlone = held.Reads() == readsWhenHeld;
    held.Release();
  };
  QTimer::singleShot(0, form_.get(), check);
  platform_.messageBoxes.Answer(MessageAnswer::Ok);
  Click(Get<QPushButton>("cmdLock"));
  QObject::disconnect(ticking);

  EXPECT_TRUE(ticked) << "the window's timer ran while the write waited";
  // The tick let go during the write comes after it: the status shows the value written,
  // with no further notification.
  EXPECT_TRUE(cursorBusy);
  EXPECT_TRUE(pollLeftTheRegistryAlone);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  ASSERT_EQ(platform_.messageBoxes.Shown().size(), 1u);
  EXPECT_EQ(platform_.messageBoxes.Last().title, "Locked");
  EXPECT_EQ(platform_.registry.Get(lock::kLockRoot, lock::kLockKeyPath, lock::kLockValueName)->bytes,
            (std::vector<std::uint8_t>{4, 0, 0, 0}));
  WaitForPoll("4");
  EXPECT_EQ(Shown(), (Display{"Locked", true, false, false, true}));
}

TEST_F(MainWindowTest, RefusedForRightsAsksTheAdministratorWhileTheDisplayFollowsTheSystem) {
  SetLockValue(3);
  platform_.registry.DenyWrites(true);
  Start();
  WaitForPoll("3");

  // The administrator's run waits on the prompt until the test has looked at the window.
  std::mutex mutex;
  std::condition_variable released;
  bool asked = false, answered = false;
  platform_.elevation.answer = {platform::ElevatedRun::Outcome::Ran, 0, ""};
  platform_.elevation.meanwhile = [&] {
    std::unique_lock lock(mutex);
    asked = true;
    released.wait(lock, [&] { return answered; });
  };
  bool cursorBusy = false;
  std::function<void()> check = [&] {
    {
      std::lock_guard lock(mutex);
      if (!asked) {
        QTimer::singleShot(1, form_.get(), check);
        return;
      }
    }
    cursorBusy = QApplication::overrideCursor() != nullptr && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    // The administrator's run writes the system meanwhile, and the poll shows it.
    SetLockValue(4);
    WaitForPoll("4");
    Click(Get<QPushButton>("cmdExit"));
    std::lock_guard lock(mutex);
    answered = true;
    released.notify_all();
  };
  QTimer::singleShot(0, form_.get(), check);
  platform_.messageBoxes.Answer(MessageAnswer::Ok);
  Click(Get<QPushButton>("cmdLock"));

  EXPECT_TRUE(cursorBusy);
  EXPECT_EQ(platform_.elevation.options, std::vector<std::string>{"--lock"});
  ASSERT_EQ(platform_.messageBoxes.Shown().size(), 1u) << "the click on Exit meanwhile was dropped";
  EXPECT_EQ(platform_.messageBoxes.Last().text, " USB Port has been locked by Marvesk");
  EXPECT_EQ(platform_.messageBoxes.Last().title, "Locked");
  EXPECT_EQ(Shown(), (Display{"Locked", true, false, false, true}));

  // A refused prompt changes nothing and says so.
  platform_.elevation.meanwhile = nullptr;
  platform_.elevation.answer = {platform::ElevatedRun::Outcome::ConsentRefused, 126, ""};
  platform_.messageBoxes.Forget();
  platform_.messageBoxes.Answer(MessageAnswer::Ok);
  Click(Get<QPushButton>("cmdUnLock"));
  ASSERT_EQ(platform_.messageBoxes.Shown().size(), 1u);
  EXPECT_EQ(platform_.messageBoxes.Last().text,
            "USB Port could not be unlocked.\r\n\r\nThe administrator's consent was not given.");
  EXPECT_EQ(platform_.messageBoxes.Last().title, "Attention");
  EXPECT_EQ(platform_.messageBoxes.Last().icon, MessageIcon::Stop);
  EXPECT_EQ(platform_.elevation.options, (std::vector<std::string>{"--lock", "--unlock"}));
  EXPECT_EQ(platform_.registry.Get(lock::kLockRoot, lock::kLockKeyPath, lock::kLockValueName)->bytes,
            (std::vector<std::uint8_t>{4, 0, 0, 0}));
  EXPECT_EQ(Shown(), (Display{"Locked", true, false, false, true}));
}

TEST_F(MainWindowTest, ChangeMadeElsewhereMovesTheWholeDisplay) {
  // The display follows USBSTOR alone, whatever the UAS driver's value says.
  SetLockValue(3);
  platform_.registry.PutDword(lock::kLockRoot, lock::kUasLockKeyPath, lock::kLockValueName, 4);
  Start();
  WaitForPoll("3");
  EXPECT_EQ(Shown(), (Display{"Unlocked", false, true, true, false}));
  SetLockValue(4);
  platform_.registry.PutDword(lock::kLockRoot, lock::kUasLockKeyPath, lock::kLockValueName, 3);
  WaitForPoll("4");
  EXPECT_EQ(Shown(), (Display{"Locked", true, false, false, true}));
  SetLockValue(3);
  WaitForPoll("3");
  EXPECT_EQ(Shown(), (Display{"Unlocked", false, true, true, false}));
}

TEST_F(MainWindowTest, ReadMeExplainsTheLockWithOneEmptyLine) {
  Start();
  platform_.messageBoxes.Answer(MessageAnswer::Ok);
  Click(Get<QPushButton>("Command1"));
  const auto& shown = platform_.messageBoxes.Last();
  EXPECT_EQ(shown.title, "About the protection");
  EXPECT_EQ(shown.icon, MessageIcon::Information);
  EXPECT_EQ(shown.buttons, MessageButtons::Ok);
  EXPECT_EQ(shown.text, texts::kReadMeText);
  const auto gap = shown.text.find("while you set this option.\r\n\r\nNote : This tool will allow you");
  EXPECT_NE(gap, std::string::npos);
  EXPECT_EQ(shown.text.substr(0, 32), "This will only prevent usage of ");
  EXPECT_EQ(shown.text.substr(shown.text.size() - 45), "USB-based device that is not a portable disk.");
}

TEST_F(MainWindowTest, EveryCloseAsksBeforeQuitting) {
  Start();
  QSignalSpy quit(form_.get(), &Form1::QuitConfirmed);

  platform_.messageBoxes.Answer(MessageAnswer::No);
  Click(Get<QPushButton>("cmdExit"));
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(quit.count(), 0);
  EXPECT_EQ(platform_.messageBoxes.Last().text, "Are you sure you want to quit ?");
  EXPECT_EQ(platform_.messageBoxes.Last().title, "Exit");
  EXPECT_EQ(platform_.messageBoxes.Last().icon, MessageIcon::None);
  EXPECT_EQ(platform_.messageBoxes.Last().buttons, MessageButtons::YesNo);

  platform_.messageBoxes.Answer(MessageAnswer::No);
  form_->close();  // the close box, Alt+F4, or a close from another program
  EXPECT_TRUE(form_->isVisible());

  platform_.messageBoxes.Answer(MessageAnswer::Yes);
  form_->close();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(quit.count(), 1);
  // Quitting closes every window once more; the question is not asked again.
  QCloseEvent again;
  QApplication::sendEvent(form_.get(), &again);
  EXPECT_TRUE(again.isAccepted());
}

TEST_F(MainWindowTest, FollowsNotifiedChangesBehindThePasswordDialogAndModalWindows) {
  SetLockValue(4);
  form_ = std::make_unique<Form1>(platform_.Services(), passwords_, changes_);
  bool sawStateBehindDialog = false, followedBehindDialog = false;
  bool visibleBehindDialog = true;
  testing::WhenModalShown([&](QWidget* dialog) {
    sawStateBehindDialog = QTest::qWaitFor([&] { return Get<QLabel>("Label4")->text() == "Locked"; }, 2000);
    SetLockValue(3);
    followedBehindDialog = QTest::qWaitFor([&] { return Get<QLabel>("Label4")->text() == "Unlocked"; }, 2000);
    visibleBehindDialog = form_->isVisible();
    QTest::keyClicks(Find<QLineEdit>(dialog, "txtPassword"), "Bramix");
    Click(Find<QPushButton>(dialog, "cmdOK"));
  });
  EXPECT_FALSE(form_->isVisible());
  ASSERT_TRUE(form_->Load());
  EXPECT_TRUE(sawStateBehindDialog);
  EXPECT_TRUE(followedBehindDialog);
  EXPECT_FALSE(visibleBehindDialog);
  EXPECT_TRUE(form_->isVisible());

  bool followedBehindAbout = false;
  testing::WhenModalShown([&](QWidget* about) {
    SetLockValue(4);
    followedBehindAbout = QTest::qWaitFor([&] { return Get<QLabel>("Label4")->text() == "Locked"; }, 2000);
    about->close();
  });
  Click(Get<QPushButton>("Command2"));
  EXPECT_TRUE(followedBehindAbout);
  EXPECT_EQ(Shown(), (Display{"Locked", true, false, false, true}));
}

// Every timer the window or one of its objects keeps running.
std::vector<QAbstractEventDispatcher::TimerInfo> RunningTimers(QObject* window) {
  auto* dispatcher = QAbstractEventDispatcher::instance();
  std::vector<QAbstractEventDispatcher::TimerInfo> running;
  QList<QObject*> objects = window->findChildren<QObject*>();
  objects.append(window);
  for (QObject* object : objects) {
    for (const auto& timer : dispatcher->registeredTimers(object)) running.push_back(timer);
  }
  return running;
}

TEST_F(MainWindowTest, NothingWakesTheIdleWindow) {
  SetLockValue(3);
  Start();
  WaitForPoll("3");
  EXPECT_TRUE(QTest::qWaitFor([&] { return RunningTimers(form_.get()).empty(); }, 2000))
      << RunningTimers(form_.get()).size() << " timers still run, the first every "
      << (RunningTimers(form_.get()).empty() ? 0 : RunningTimers(form_.get()).front().interval) << " ms";
  // A value changed without the system saying so stays unread until it does.
  platform_.registry.PutDword(lock::kLockRoot, lock::kLockKeyPath, lock::kLockValueName, 4);
  QCoreApplication::processEvents();
  EXPECT_EQ(Get<QLabel>("Label1")->text(), "3");
  changes_.Notify();
  WaitForPoll("4");
}

TEST_F(MainWindowTest, SafetyTickReadsWhatTheSystemDoesNotNotify) {
  changes_.safetyTickMs = 5;
  SetLockValue(3);
  Start();
  WaitForPoll("3");
  platform_.registry.PutDword(lock::kLockRoot, lock::kLockKeyPath, lock::kLockValueName, 4);
  WaitForPoll("4");
  EXPECT_EQ(Shown(), (Display{"Locked", true, false, false, true}));
}

TEST_F(MainWindowTest, ControlsCarryTheirTextsTooltipsAndTabOrder) {
  Start();
  EXPECT_EQ(form_->windowTitle(), "Marvesk 6.0");
  EXPECT_TRUE(form_->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(form_->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(form_->minimumSize(), form_->maximumSize());
  struct Button {
    const char* name;
    const char* text;
    const char* tooltip;
    double points;
  } const buttons[] = {
      {"cmdLock", "&Lock USB Ports", "Lock USB Ports", 12},
      {"cmdUnLock", "&Unlock USB Ports", "Unlock USB Ports", 12},
      {"Command1", "&Read Me", "Read Me", 8.25},
      {"cmdExit", "&Exit", "Exit Application", 8.25},
      {"Command3", "&Tools", "Tools by Marvesk", 8.25},
      {"Command2", "&About", "About Marvesk", 8.25},
  };
  QWidget* previous = nullptr;
  for (const auto& b : buttons) {
    auto* button = Get<QPushButton>(b.name);
    EXPECT_EQ(button->text(), b.text);
    EXPECT_EQ(button->toolTip(), b.tooltip);
    EXPECT_EQ(button->font().pointSizeF(), b.points) << b.name;
    EXPECT_TRUE(button->font().bold()) << b.name;
    EXPECT_EQ(button->cursor().shape(), Qt::BitmapCursor) << b.name;
    if (previous != nullptr) {
      QWidget* next = previous->nextInFocusChain();
      while (qobject_cast<QPushButton*>(next) == nullptr) next = next->nextInFocusChain();
      EXPECT_EQ(next, button) << "after " << previous->objectName().toStdString();
    }
    previous = button;
  }
  EXPECT_EQ(Get<QLabel>("Label3")->text(), "Current Status");
  EXPECT_EQ(Get<QLabel>("Label2")->text(), "This button contains additional tools of this application");
  EXPECT_FALSE(Showing(Get<QLabel>("Label1")));
  EXPECT_EQ(Get<QLabel>("imgLock")->pixmap().size(), QSize(52, 72));
  EXPECT_EQ(Get<QLabel>("imgUnLock")->pixmap().size(), QSize(50, 73));
}

}  // namespace
}  // namespace marvesk::shell
