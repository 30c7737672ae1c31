// Marvesk: locks and unlocks USB mass storage behind a start-up password.

#include <QApplication>
#include <cstring>
#include <iostream>

#include "app/backends.h"
#include "shell/main_window.h"
#include "shell/password_store.h"
#include "shell/set_password_command.h"
#include "ui/look.h"
#include "ui/qt_message_boxes.h"

int main(int argc, char* argv[]) {
  using namespace marvesk;

  if (argc == 2 && std::strcmp(argv[1], "--set-password") == 0) {
    app::Backends backends;
    shell::PasswordStore passwords(backends.Registry());
    return shell::RunSetPassword(passwords, backends.Console());
  }
  if (argc > 1) {
    std::cerr << "usage: marvesk [--set-password]\n";
    return 2;
  }

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Marvesk"));
  QApplication::setApplicationVersion(QStringLiteral("6.0"));
  ui::InstallFontSubstitutes();

  app::Backends backends;
  ui::QtMessageBoxes messageBoxes;
  shell::PasswordStore passwords(backends.Registry());
  shell::Form1 mainWindow(backends.Services(messageBoxes), passwords);
  QObject::connect(&mainWindow, &shell::Form1::QuitConfirmed, &application, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  // Only the main window's own question ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  if (!mainWindow.Load()) return 0;
  return QApplication::exec();
}
