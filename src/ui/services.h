#pragma once
// What every window is handed: the platform, as interfaces. Only app/ knows what stands behind
// them; tests hand in fakes.

#include "platform/commands.h"
#include "platform/common_controls.h"
#include "platform/drives.h"
#include "platform/elevation.h"
#include "platform/files.h"
#include "platform/message_boxes.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/shell.h"

namespace marvesk::ui {

struct Services {
  platform::Registry& registry;
  platform::MessageBoxes& messageBoxes;
  platform::CommonControls& commonControls;
  platform::Files& files;
  platform::Drives& drives;
  platform::Shell& shell;
  platform::Processes& processes;
  platform::Commands& commands;
  platform::Elevation& elevation;
};

}  // namespace marvesk::ui
