#pragma once
// What the program does when started with an option rather than for its window: the same for
// marvesk and its console twin, marvesk-cli.

#include <span>
#include <string_view>

#include "lock/lock_command_line.h"
#include "platform/console.h"
#include "platform/registry.h"

namespace marvesk::app {

// Runs --set-password, --status, --lock, --unlock, --help or reports an unknown option (or, for
// the console twin, none); gives the process's exit status. The windowed program opens its window
// for an empty command line instead.
int RunCommandLineVerb(std::span<const std::string_view> arguments, platform::Registry& registry,
                       platform::Console& console, const lock::RefusalSources& refusalSources,
                       lock::CommandLineProgram program = lock::CommandLineProgram::Windowed);

}  // namespace marvesk::app
