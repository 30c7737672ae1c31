#pragma once
// Helpers that drive real windows from a test: find controls by name, and act on a modal window
// from inside its own event loop.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <functional>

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

}  // namespace marvesk::testing
