#include "ui/qt_message_boxes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "support/window_driver.h"

namespace marvesk::ui {
namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

// Ctrl+C copies the whole box, as Windows' own message box does, on every system: a reason the
// user wants to pass on can be pasted whole.
TEST(QtMessageBoxes, CtrlCCopiesTitleTextAndButtons) {
  QGuiApplication::clipboard()->clear();
  QString copied;
  testing::WhenModalShown([&](QWidget* box) {
    box->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(box));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    copied = QGuiApplication::clipboard()->text();
    QTest::keyClick(box, Qt::Key_Escape);
  });
  QtMessageBoxes boxes;
  const MessageAnswer answer = boxes.Show("USB Port could not be locked.\r\n\r\nThe administrator's consent was not given.",
                                          "Attention", MessageIcon::Stop, MessageButtons::Ok);
  EXPECT_EQ(answer, MessageAnswer::Ok);
  EXPECT_EQ(copied.toStdString(),
            "---------------------------\nAttention\n---------------------------\n"
            "USB Port could not be locked.\n\nThe administrator's consent was not given.\n"
            "---------------------------\nOK   \n---------------------------\n");
}

}  // namespace
}  // namespace marvesk::ui
