#pragma once
// The program's command line: --status, --lock and --unlock for administrators who script many
// machines, --help, and which of those (or the window, or --set-password) was asked for.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/registry.h"

namespace marvesk::lock {

enum class CommandLineAction { OpenWindow, SetPassword, Status, Lock, Unlock, Help, Unknown };

// What the arguments after the program's name ask for. More than one is Unknown.
CommandLineAction ParseCommandLine(std::span<const std::string_view> arguments);

// Which program the command line is of, as its usage and messages name it: the windowed one,
// which opens its window without an option, or its console twin for scripts, which opens none.
enum class CommandLineProgram { Windowed, ConsoleTwin };

// What else, outside the registry, keeps a value from changing: one line each (on Linux, the
// modprobe files that block a driver on an unlock; on a lock, why it cannot take effect). Asked
// only after a refused change.
using RefusalSources = std::function<std::vector<std::string>()>;

// How this run came by its rights, as far as it concerns what it may take from its caller.
struct RunOrigin {
  // Started with rights its caller does not hold: by pkexec (PKEXEC_UID), or set-user-ID.
  bool elevatedByCaller = false;
  // The names of Marvesk's own environment settings (MARVESK_...) present in this run.
  std::vector<std::string> settings;
};

// Why a run given rights by its caller must not go on, or "" when it may. Such a run is this
// program's own lock command, asked for by the window: it takes exactly --lock or --unlock,
// and no setting from the caller's environment (a moved registry would let the caller choose
// what root writes). Any other run may go on.
std::string RefusalOfRun(std::span<const std::string_view> arguments, const RunOrigin& origin);

// Runs what the arguments ask for when it is --status, --lock, --unlock, --help or an unknown
// option (not the window, not --set-password), or no option at all for the console twin; gives the
// process's exit status:
//   --status  prints "locked", "unlocked" or "unknown USBSTOR=... UASPStor=..."; 0 when both
//             values could be read (a missing one included), 2 when they could not.
//   --lock, --unlock  write both values, read the state back and print it; 0 only when it is the
//             state asked for, else 1 and the reason on the error stream.
//   --help    0; an unknown option, or none, 2.
int RunCommandLine(std::span<const std::string_view> arguments, platform::Registry& registry,
                   platform::Console& console, const RefusalSources& refusalSources = {},
                   CommandLineProgram program = CommandLineProgram::Windowed);

}  // namespace marvesk::lock
