#include "tools/explorer/explorer_paths.h"

namespace marvesk::tools::explorer {

std::string FolderPrefixOf(std::string_view folder) {
  std::string prefix(folder);
  if (prefix.size() != 3) prefix += '\\';
  return prefix;
}

std::vector<FolderStep> FolderChainOf(std::string_view folder) {
  std::vector<FolderStep> chain;
  if (folder.size() < 2) return chain;
  std::string path(folder.substr(0, 2));
  path += '\\';
  chain.push_back({path, path});
  std::string_view rest = folder.substr(2);
  while (!rest.empty()) {
    const auto cut = rest.find('\\');
    const auto name = rest.substr(0, cut);
    if (!name.empty()) {
      if (path.size() != 3) path += '\\';
      path += name;
      chain.push_back({std::string(name), path});
    }
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return chain;
}

char DriveLetterOf(std::string_view entryText) {
  if (entryText.empty()) return 0;
  const char first = entryText.front();
  if (first >= 'a' && first <= 'z') return first;
  if (first >= 'A' && first <= 'Z') return static_cast<char>(first - 'A' + 'a');
  return 0;
}

std::string NotReadyText(char driveLetter) {
  const char capital = driveLetter >= 'a' && driveLetter <= 'z' ? static_cast<char>(driveLetter - 'a' + 'A') : driveLetter;
  return std::string{capital, ':', '\\'} + " Is not accessible.\r\n\r\nThe device is not ready";
}

}  // namespace marvesk::tools::explorer
