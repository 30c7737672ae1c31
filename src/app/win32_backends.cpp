#include "app/backends.h"
#include "platform/win32/win32_commands.h"
#include "platform/win32/win32_common_controls.h"
#include "platform/win32/win32_console.h"
#include "platform/win32/win32_drives.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_processes.h"
#include "platform/win32/win32_registry.h"
#include "platform/win32/win32_shell.h"

namespace marvesk::app {

using namespace platform::win32;

struct Backends::Parts {
  Win32Registry registry;
  Win32Console console;
  Win32CommonControls commonControls;
  Win32Files files;
  Win32Drives drives;
  Win32Shell shell;
  Win32Processes processes;
  Win32Commands commands;
};

Backends::Backends() : parts_(std::make_unique<Parts>()) {}
Backends::~Backends() = default;

platform::Registry& Backends::Registry() { return parts_->registry; }
platform::Console& Backends::Console() { return parts_->console; }
// The registry is the whole truth on Windows.
std::vector<std::string> Backends::LockHolders() { return {}; }
std::vector<std::string> Backends::LockGaps() { return {}; }

ui::Services Backends::Services(platform::MessageBoxes& messageBoxes) {
  return ui::Services{parts_->registry, messageBoxes, parts_->commonControls, parts_->files, parts_->drives,
                      parts_->shell, parts_->processes, parts_->commands};
}

}  // namespace marvesk::app
