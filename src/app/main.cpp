// Marvesk: locks and unlocks USB mass storage behind a start-up password.

#include <QApplication>
#include <string_view>
#include <vector>

#include "app/backends.h"
#include "lock/lock_command_line.h"
#include "shell/main_window.h"
#include "shell/password_store.h"
#include "shell/set_password_command.h"
#include "ui/look.h"
#include "ui/qt_message_boxes.h"

int main(int argc, char* argv[]) {
  using namespace marvesk;

  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const lock::CommandLineAction action = lock::ParseCommandLine(arguments);
  if (action == lock::CommandLineAction::SetPassword) {
    app::Backends backends;
    shell::PasswordStore passwords(backends.Registry());
    return shell::RunSetPassword(passwords, backends.Console());
  }
  if (action != lock::CommandLineAction::OpenWindow) {
    app::Backends backends;
    return lock::RunCommandLine(arguments, backends.Registry(), backends.Console(),
                                [&backends, action] {
                                  return action == lock::CommandLineAction::Lock ? backends.LockGaps()
                                                                                 : backends.LockHolders();
                                });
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
