#include "platform/posix/drive_table.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace marvesk::platform::posix {
namespace {

constexpr std::string_view kRemovableParents[] = {"/media/", "/run/media/", "/mnt/"};

char Lower(char letter) { return (letter >= 'A' && letter <= 'Z') ? static_cast<char>(letter - 'A' + 'a') : letter; }

// mountinfo writes blanks, tabs, newlines and backslashes in mount points as octal escapes.
std::string Unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const auto digits = field.substr(i + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

bool IsRemovableMountPoint(std::string_view mountPoint) {
  return std::any_of(std::begin(kRemovableParents), std::end(kRemovableParents), [&](std::string_view parent) {
    return mountPoint.size() > parent.size() && mountPoint.substr(0, parent.size()) == parent;
  });
}

bool IsWithin(std::string_view path, std::string_view root) {
  if (root == "/") return !path.empty() && path.front() == '/';
  return path.substr(0, root.size()) == root && (path.size() == root.size() || path[root.size()] == '/');
}

}  // namespace

SystemDriveTable::SystemDriveTable(std::string mountInfoPath) : mountInfoPath_(std::move(mountInfoPath)) {}

std::vector<MountedVolume> SystemDriveTable::Volumes() const {
  std::vector<std::string> mountPoints;
  std::ifstream mountInfo(mountInfoPath_);
  std::string line;
  while (std::getline(mountInfo, line)) {
    // id parent major:minor root mount-point ...
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint;
    if (!(fields >> id >> parent >> device >> root >> mountPoint)) continue;
    mountPoint = Unescape(mountPoint);
    if (IsRemovableMountPoint(mountPoint) &&
        std::find(mountPoints.begin(), mountPoints.end(), mountPoint) == mountPoints.end()) {
      mountPoints.push_back(mountPoint);
    }
  }
  std::sort(mountPoints.begin(), mountPoints.end());

  std::vector<MountedVolume> volumes{{'c', "/", "", true}};
  char letter = 'd';
  for (const auto& mountPoint : mountPoints) {
    if (letter > 'z') break;
    volumes.push_back({letter++, mountPoint, mountPoint.substr(mountPoint.rfind('/') + 1), true});
  }
  return volumes;
}

void FixedDriveTable::SetReady(char letter, bool ready) {
  for (auto& volume : volumes_) {
    if (volume.letter == Lower(letter)) volume.ready = ready;
  }
}

std::optional<MountedVolume> VolumeOf(const DriveTable& table, char letter) {
  for (auto& volume : table.Volumes()) {
    if (volume.letter == Lower(letter)) return volume;
  }
  return std::nullopt;
}

std::optional<std::string> ToPosixPath(const DriveTable& table, std::string_view drivePath) {
  if (drivePath.size() < 2 || drivePath[1] != ':') return std::nullopt;
  const auto volume = VolumeOf(table, drivePath[0]);
  if (!volume) return std::nullopt;

  std::vector<std::string_view> parts;
  std::string_view rest = drivePath.substr(2);
  while (!rest.empty()) {
    const auto cut = rest.find_first_of("\\/");
    const auto part = rest.substr(0, cut);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }

  std::string path = volume->root;
  for (const auto part : parts) {
    if (path.back() != '/') path += '/';
    path += part;
  }
  return path;
}

std::string ToDrivePath(const DriveTable& table, std::string_view posixPath) {
  const MountedVolume* best = nullptr;
  const auto volumes = table.Volumes();
  for (const auto& volume : volumes) {
    if (IsWithin(posixPath, volume.root) && (best == nullptr || volume.root.size() > best->root.size())) {
      best = &volume;
    }
  }
  if (best == nullptr) return {};
  std::string drivePath{static_cast<char>(best->letter - 'a' + 'A'), ':', '\\'};
  std::string_view rest = posixPath.substr(best->root == "/" ? 1 : best->root.size());
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  for (char c : rest) drivePath += c == '/' ? '\\' : c;
  while (drivePath.size() > 3 && drivePath.back() == '\\') drivePath.pop_back();
  return drivePath;
}

}  // namespace marvesk::platform::posix
