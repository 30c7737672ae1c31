#include "support/window_driver.h"

#include <QElapsedTimer>
#include <QTimer>
#include <memory>

namespace marvesk::testing {
namespace {

void PollForModal(std::shared_ptr<std::function<void(QWidget*)>> action, std::shared_ptr<QElapsedTimer> clock,
                  int timeoutMs) {
  if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal->isVisible()) {
    (*action)(modal);
    return;
  }
  if (clock->elapsed() > timeoutMs) {
    ADD_FAILURE() << "no modal window was shown";
    return;
  }
  QTimer::singleShot(1, [=] { PollForModal(action, clock, timeoutMs); });
}

}  // namespace

void WhenModalShown(std::function<void(QWidget* modal)> action, int timeoutMs) {
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  auto shared = std::make_shared<std::function<void(QWidget*)>>(std::move(action));
  QTimer::singleShot(0, [=] { PollForModal(shared, clock, timeoutMs); });
}

void ExpectCloseAndCloseBoxEndTheModalWait(QDialog& window, const char* closeButton) {
  for (const bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : closeButton);
    WhenModalShown([&](QWidget* modal) {
      if (closeBox) {
        modal->close();
      } else {
        Click(Find<QWidget>(modal, closeButton));
      }
    });
    window.exec();
    EXPECT_FALSE(window.isVisible());
  }
}

void Click(QWidget* button) {
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace marvesk::testing
