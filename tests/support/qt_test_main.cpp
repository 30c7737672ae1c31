// The main of every window test: a QApplication on the offscreen platform, then GoogleTest.

#include <gtest/gtest.h>

#include <QApplication>

#include "ui/look.h"

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  marvesk::ui::InstallFontSubstitutes();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
