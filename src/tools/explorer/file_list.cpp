/*
 * Holds one folder's file listing and a current index: SetPath, SetSwitches and Reset each store
 * their input and call Read once. Read lists the folder, always drops folders, drops hidden or
 * system files when their switch is off, and swaps in a new shared vector, so an earlier Snapshot
 * keeps the old entries.
 */
#include "tools/explorer/file_list.h"

#include <algorithm>

namespace marvesk::tools::explorer {

FileList::FileList(platform::Files& files) : files_(files), entries_(std::make_shared<const Entries>()) {}

platform::Status FileList::SetPath(std::string folder) {
  path_ = std::move(folder);
  return Read();
}

platform::Status FileList::SetSwitches(bool hidden, bool system) {
  hidden_ = hidden;
  system_ = system;
  return Read();
}

platform::Status FileList::Reset(std::string folder, bool hidden, bool system) {
  path_ = std::move(folder);
  hidden_ = hidden;
  system_ = system;
  return Read();
}

void FileList::SetListIndex(int index) {
  // Out of range gives -1: with 3 entries, both 3 and -2 leave no current entry.
  listIndex_ = index >= 0 && static_cast<std::size_t>(index) < entries_->size() ? index : -1;
}

const platform::FolderEntry* FileList::Current() const {
  return listIndex_ < 0 ? nullptr : &(*entries_)[static_cast<std::size_t>(listIndex_)];
}

platform::Status FileList::Read() {
  Entries entries;
  readStatus_ = files_.ListFolder(path_, entries);
  // A failed read lists nothing but keeps its status for ReadStatus.
  if (readStatus_ != platform::kErrorSuccess) entries.clear();
  std::uint32_t leftOut = platform::kFileAttributeDirectory;
  if (!hidden_) leftOut |= platform::kFileAttributeHidden;
  if (!system_) leftOut |= platform::kFileAttributeSystem;
  std::erase_if(entries, [leftOut](const platform::FolderEntry& entry) { return (entry.attributes & leftOut) != 0; });
  entries.shrink_to_fit();
  entries_ = std::make_shared<const Entries>(std::move(entries));
  // Any read leaves no entry current.
  listIndex_ = -1;
  return readStatus_;
}

}  // namespace marvesk::tools::explorer
