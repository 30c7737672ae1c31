#pragma once
// The File Explorer's list of the files of one folder: the folder's files in name order, without
// those that carry an attribute whose switch is off, with one current entry. Each file's length
// and time come with the listing, read once per reading of the folder.

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

namespace marvesk::tools::explorer {

class FileList {
 public:
  using Entries = std::vector<platform::FolderEntry>;

  explicit FileList(platform::Files& files);

  // Points the list at a folder and reads it. A folder that cannot be read lists nothing; the
  // answer is the listing's status.
  platform::Status SetPath(std::string folder);
  // The switches of hidden and of system files (on: such files are listed); the folder is read
  // again.
  platform::Status SetSwitches(bool hidden, bool system);
  // Both switches and the folder at once, read once.
  platform::Status Reset(std::string folder, bool hidden, bool system);

  const std::string& Path() const { return path_; }
  bool Hidden() const { return hidden_; }
  bool System() const { return system_; }
  platform::Status ReadStatus() const { return readStatus_; }

  std::size_t ListCount() const { return entries_->size(); }
  const platform::FolderEntry& Entry(std::size_t index) const { return (*entries_)[index]; }
  // The current entry, or -1 for none.
  int ListIndex() const { return listIndex_; }
  void SetListIndex(int index);
  // The current entry, or nullptr for none.
  const platform::FolderEntry* Current() const;

  // The entries as read, to be held beyond the next reading.
  std::shared_ptr<const Entries> Snapshot() const { return entries_; }

 private:
  platform::Status Read();

  platform::Files& files_;
  std::string path_;
  bool hidden_ = true;
  bool system_ = true;
  platform::Status readStatus_ = platform::kErrorSuccess;
  std::shared_ptr<const Entries> entries_;
  int listIndex_ = -1;
};

}  // namespace marvesk::tools::explorer
