#pragma once
// The window's hidden file list: never shown, never enabled; it holds the listing the rows are
// built from and tells when its folder is changed.

#include <QWidget>

#include "tools/explorer/file_list.h"

namespace marvesk::tools::explorer {

class FileListBox final : public QWidget {
  Q_OBJECT

 public:
  FileListBox(platform::Files& files, QWidget* parent);

  FileList& List() { return list_; }
  const FileList& List() const { return list_; }

  // Points the list at a folder, reads it, then emits PathChange.
  void SetPath(std::string folder);

 signals:
  void PathChange();

 private:
  FileList list_;
};

}  // namespace marvesk::tools::explorer
