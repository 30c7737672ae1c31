#pragma once
// Folder paths in drive form as the File Explorer walks them, and its one message.

#include <string>
#include <string_view>
#include <vector>

namespace marvesk::tools::explorer {

// The folder with a trailing backslash: "C:\" stays, "C:\folder" becomes "C:\folder\".
std::string FolderPrefixOf(std::string_view folder);

// One folder on the way from the drive's root to a folder.
struct FolderStep {
  std::string name;  // "C:\" for the root, else the folder's own name
  std::string path;  // the folder's full path
};

// "C:\Users\me" gives C:\, Users and me, in that order.
std::vector<FolderStep> FolderChainOf(std::string_view folder);

// The drive letter (small) an entry of the drive list names by its first character; 0 when it
// names none.
char DriveLetterOf(std::string_view entryText);

inline constexpr std::string_view kNotReadyTitle = "Trovix Copy & Delete";

// "E:\ Is not accessible.", a blank line, then "The device is not ready".
std::string NotReadyText(char driveLetter);

}  // namespace marvesk::tools::explorer
