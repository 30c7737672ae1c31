#include "tools/launcher/tool_windows.h"

namespace marvesk::tools::launcher {

ToolWindows::ToolWindows(const ui::Services& services) : services_(services) {}

ToolWindows::~ToolWindows() = default;

// Each tool's window comes with its own change; until then its button opens nothing.
void ToolWindows::OpenAutorunKiller() {}

void ToolWindows::OpenTaskManager() {}

void ToolWindows::OpenCalculator() {}

void ToolWindows::OpenFileExplorer() {}

}  // namespace marvesk::tools::launcher
