#pragma once
// The classic folder list: the folders on the way from the drive's root to the current folder,
// opened, then the current folder's sub-folders, closed, each indented one step further. A
// double-click (or Enter) on a folder makes it the current folder.

#include <QListWidget>
#include <string>

#include "platform/files.h"

namespace marvesk::tools::explorer {

class FolderListBox final : public QListWidget {
  Q_OBJECT

 public:
  FolderListBox(platform::Files& files, QWidget* parent);

  const std::string& Path() const { return path_; }

  // Makes folder (drive form) the current folder and emits Change when that moves the list. A
  // folder that is not there, or whose drive is not ready, leaves the list where it was and
  // answers the failure; a folder that cannot be read is shown without sub-folders.
  platform::Status SetPath(const std::string& folder);

  // The full path of one of the list's entries.
  std::string PathOfRow(int row) const;

 signals:
  // The current folder changed.
  void Change();
  // A folder was selected with a single click.
  void Click();
  // A folder could not be entered because its drive is not ready (or no longer the same volume).
  void NotReady(const std::string& folder);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Enter(QListWidgetItem* item);

  platform::Files& files_;
  std::string path_;
};

}  // namespace marvesk::tools::explorer
