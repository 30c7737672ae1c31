#pragma once
// The file system, with paths in drive form ("C:\folder\name.txt").

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace marvesk::platform {

inline constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;
inline constexpr std::uint32_t kFileAttributeReadOnly = 0x01;
inline constexpr std::uint32_t kFileAttributeHidden = 0x02;
inline constexpr std::uint32_t kFileAttributeSystem = 0x04;
inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;
inline constexpr std::uint32_t kFileAttributeArchive = 0x20;
inline constexpr std::uint32_t kFileAttributeNormal = 0x80;

// FILETIME: 100-nanosecond intervals since 1601-01-01 00:00 UTC.
using FileTime = std::uint64_t;

struct FileFacts {
  std::uint64_t length = 0;
  FileTime lastWriteTime = 0;
};

struct FolderEntry {
  std::string name;
  std::uint32_t attributes = 0;
  FileFacts facts;
};

class Files {
 public:
  virtual ~Files() = default;

  // GetFileAttributesA: the attribute bits, or kInvalidFileAttributes.
  virtual std::uint32_t GetAttributes(std::string_view path) = 0;

  // A file's length and last-write time.
  virtual Status GetFacts(std::string_view path, FileFacts& facts) = 0;

  // The entries of a folder (files and sub-folders, without "." and ".."), in name order.
  virtual Status ListFolder(std::string_view folder, std::vector<FolderEntry>& entries) = 0;

  // The names of a folder's sub-folders, in name order. A backend may answer it more cheaply
  // than a whole listing, which it otherwise is.
  virtual Status ListSubfolders(std::string_view folder, std::vector<std::string>& names) {
    names.clear();
    std::vector<FolderEntry> entries;
    const Status status = ListFolder(folder, entries);
    for (auto& entry : entries) {
      if ((entry.attributes & kFileAttributeDirectory) != 0) names.push_back(std::move(entry.name));
    }
    return status;
  }

  // A directory search on the exact path that matches only normal files (read-only and archive
  // count; hidden and system files and folders do not): the file's name, or "" when none.
  virtual std::string FindNormalFile(std::string_view path) = 0;

  // The folder that holds the program's executable, without a trailing separator except at a
  // drive root ("C:\").
  virtual std::string ProgramFolder() = 0;
};

}  // namespace marvesk::platform
