#pragma once
// The four tool windows the Tools window opens, each modally. The Calculator and the File
// Explorer keep state in their window objects from one opening to the next, so those objects
// live as long as this holder, which the main window keeps for the whole run.

#include <memory>

#include "ui/services.h"

namespace marvesk::tools::calculator {
class frmCalculator;
}

namespace marvesk::tools::explorer {
class frmBrowse;
}

namespace marvesk::tools::launcher {

class ToolWindows {
 public:
  explicit ToolWindows(const ui::Services& services);
  virtual ~ToolWindows();
  ToolWindows(const ToolWindows&) = delete;
  ToolWindows& operator=(const ToolWindows&) = delete;

  // Each returns when its window has been closed. Virtual so that a test of the Tools window can
  // see which one a button asks for.
  virtual void OpenAutorunKiller();
  virtual void OpenTaskManager();
  virtual void OpenCalculator();
  virtual void OpenFileExplorer();

 private:
  ui::Services services_;
  std::unique_ptr<calculator::frmCalculator> calculator_;  // made on first use, kept for the run
  std::unique_ptr<explorer::frmBrowse> fileExplorer_;      // likewise
};

}  // namespace marvesk::tools::launcher
