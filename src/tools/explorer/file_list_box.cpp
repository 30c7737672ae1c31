/*
 * Wraps a FileList in a hidden, disabled widget so the window can react, through PathChange, after
 * each SetPath read.
 */
#include "tools/explorer/file_list_box.h"

namespace marvesk::tools::explorer {

FileListBox::FileListBox(platform::Files& files, QWidget* parent) : QWidget(parent), list_(files) {
  setVisible(false);
  setEnabled(false);
}

void FileListBox::SetPath(std::string folder) {
  list_.SetPath(std::move(folder));
  emit PathChange();
}

}  // namespace marvesk::tools::explorer
