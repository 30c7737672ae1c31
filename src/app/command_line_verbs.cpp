#include "app/command_line_verbs.h"

#include "shell/password_store.h"
#include "shell/set_password_command.h"

namespace marvesk::app {

int RunCommandLineVerb(std::span<const std::string_view> arguments, platform::Registry& registry,
                       platform::Console& console, const lock::RefusalSources& refusalSources,
                       lock::CommandLineProgram program) {
  if (lock::ParseCommandLine(arguments) == lock::CommandLineAction::SetPassword) {
    shell::PasswordStore passwords(registry);
    return shell::RunSetPassword(passwords, console);
  }
  return lock::RunCommandLine(arguments, registry, console, refusalSources, program);
}

}  // namespace marvesk::app
