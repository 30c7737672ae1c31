#pragma once
// Helpers that drive real windows from a test: find controls by name, and act on a modal window
// from inside its own event loop.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QGroupBox;

namespace marvesk::testing {

// The child of that name; fails the test when there is none.
template <typename Control>
Control* Find(const QObject* window, const char* name) {
  auto* control = window->findChild<Control*>(QString::fromLatin1(name));
  EXPECT_NE(control, nullptr) << "no control named " << name;
  return control;
}

// Runs action on the next modal window as soon as it is shown (from inside its exec()). The
// action should close it. Gives up after timeoutMs so a test never hangs.
void WhenModalShown(std::function<void(QWidget* modal)> action, int timeoutMs = 5000);

// Visible as the user would see it once the window is shown (parents may still be hidden).
inline bool Showing(const QWidget* widget) { return !widget->isHidden(); }

// Clicks a push button with the mouse, as a user would.
void Click(QWidget* button);

// A drive list's entries as it drops down (a drive list reads the drives afresh then).
std::vector<std::string> EntriesAsDropped(QComboBox* list);

// Picks the entry with that text; fails the test when there is none.
void PickEntry(QComboBox* list, const QString& text);

// Clicks opener twice; each time a new window of type Window must come up as the modal window
// (alsoCheck looks at it further), close through its closeButton, and be destroyed.
template <typename Window>
void ExpectFreshModalEachOpening(QWidget* opener, const char* closeButton,
                                 const std::function<void(QWidget* modal)>& alsoCheck = {}) {
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    bool shown = false;
    bool destroyed = false;
    WhenModalShown([&](QWidget* modal) {
      shown = true;
      EXPECT_NE(dynamic_cast<Window*>(modal), nullptr);
      const QString className = QString::fromLatin1(Window::staticMetaObject.className());
      EXPECT_EQ(modal->objectName(), className.mid(className.lastIndexOf(u':') + 1));
      EXPECT_TRUE(modal->isModal());
      EXPECT_EQ(QApplication::activeModalWidget(), modal);
      if (alsoCheck) alsoCheck(modal);
      QObject::connect(modal, &QObject::destroyed, [&] { destroyed = true; });
      Click(Find<QWidget>(modal, closeButton));
    });
    Click(opener);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(destroyed);
  }
}

// Checks that the frame's caption is drawn in the frame's own font, bold, as its style paints it
// on this platform: the caption takes clearly more ink than it does once the font is made regular.
void ExpectCaptionDrawnBold(QGroupBox* frame);

// Runs the window modally twice, ended once by its closeButton and once by the close box: each
// ends the modal wait and hides the window.
void ExpectCloseAndCloseBoxEndTheModalWait(QDialog& window, const char* closeButton);

}  // namespace marvesk::testing
