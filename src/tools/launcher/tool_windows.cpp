#include "tools/launcher/tool_windows.h"

#include <QApplication>

#include "tools/autorun/autorun_killer_window.h"
#include "tools/calculator/calculator_window.h"
#include "tools/explorer/file_explorer_window.h"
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

// One window object for the whole run: the calculator's state survives its closing.
void ToolWindows::OpenCalculator() {
  if (!calculator_) calculator_ = std::make_unique<calculator::frmCalculator>(services_);
  calculator_->ShowModal();
}

// One window object for the whole run: a drive change's state survives its closing.
void ToolWindows::OpenFileExplorer() {
  if (!fileExplorer_) fileExplorer_ = std::make_unique<explorer::frmBrowse>(services_);
  fileExplorer_->ShowModal();
}

}  // namespace marvesk::tools::launcher
