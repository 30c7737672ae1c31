// Marvesk: locks and unlocks USB mass storage behind a start-up password.

#include <QApplication>
#include <string>
#include <string_view>
#include <vector>

#include "app/backends.h"
#include "app/command_line_verbs.h"
#include "lock/lock_command_line.h"
#include "shell/main_window.h"
#include "shell/password_store.h"
#include "ui/look.h"
#include "ui/qt_message_boxes.h"

int main(int argc, char* argv[]) {
  using namespace marvesk;

  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  // A run with rights its caller does not hold is checked before anything reads the environment.
  if (const std::string refusal = lock::RefusalOfRun(arguments, app::ThisRunOrigin()); !refusal.empty()) {
    app::ComplainBeforeStart(refusal);
    return 2;
  }
  if (const lock::CommandLineAction action = lock::ParseCommandLine(arguments); action != lock::CommandLineAction::OpenWindow) {
    app::Backends backends;
    return app::RunCommandLineVerb(arguments, backends.Registry(), backends.Console(), [&backends, action] {
      return action == lock::CommandLineAction::Lock ? backends.LockGaps() : backends.LockHolders();
    });
  }

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Marvesk"));
  QApplication::setApplicationVersion(QStringLiteral("6.0"));
  ui::InstallFontSubstitutes();

  app::Backends backends;
  ui::QtMessageBoxes messageBoxes;
  shell::PasswordStore passwords(backends.Registry());
  shell::Form1 mainWindow(backends.Services(messageBoxes), passwords, backends.ChangeNotifications());
  QObject::connect(&mainWindow, &shell::Form1::QuitConfirmed, &application, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  // Only the main window's own question ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  if (!mainWindow.Load()) return 0;
  return QApplication::exec();
}
