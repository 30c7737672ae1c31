#include "tools/launcher/tool_windows.h"

#include <QApplication>

#include "tools/autorun/autorun_killer_window.h"
#include "tools/tasks/task_manager_window.h"

namespace marvesk::tools::launcher {

ToolWindows::ToolWindows(const ui::Services& services) : services_(services) {}

ToolWindows::~ToolWindows() = default;

// Each tool's window comes with its own change; until then its button opens nothing.
void ToolWindows::OpenAutorunKiller() {
  // A fresh window each time: nothing of it outlives its closing.
  autorun::frmAuto window(services_, QApplication::activeWindow());
  window.exec();
}

void ToolWindows::OpenTaskManager() {
  // A fresh window each time: it takes its snapshot as it opens.
  tasks::frmTask window(services_, QApplication::activeWindow());
  window.exec();
}

void ToolWindows::OpenCalculator() {}

void ToolWindows::OpenFileExplorer() {}

}  // namespace marvesk::tools::launcher
