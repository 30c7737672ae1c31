#include "platform/posix/drive_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

#include "platform/posix/windows_names.h"

#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x00004000U
#endif

namespace marvesk::platform::posix {
namespace {

char Lower(char letter) { return (letter >= 'A' && letter <= 'Z') ? static_cast<char>(letter - 'A' + 'a') : letter; }

bool IsWithin(std::string_view path, std::string_view root) {
  if (root == "/") return !path.empty() && path.front() == '/';
  return path.substr(0, root.size()) == root && (path.size() == root.size() || path[root.size()] == '/');
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Small mount IDs are reused as soon as a mount goes; the kernel's 64-bit one never is.
std::uint64_t UniqueMountIdOf(const std::string& mountPoint) {
  struct statx facts {};
  if (::statx(AT_FDCWD, mountPoint.c_str(), AT_NO_AUTOMOUNT | AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC,
              STATX_MNT_ID_UNIQUE, &facts) != 0 ||
      (facts.stx_mask & STATX_MNT_ID_UNIQUE) == 0) {
    return 0;
  }
  return facts.stx_mnt_id;
}

// udev writes blanks and other bytes of a label as \xHH.
std::string UnescapeLabel(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned value = 0;
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
        std::from_chars(name.data() + i + 2, name.data() + i + 4, value, 16).ptr == name.data() + i + 4) {
      out += static_cast<char>(value);
      i += 3;
      continue;
    }
    out += name[i];
  }
  return out;
}

std::optional<MountRecord> ParseIdentity(std::string_view text) {
  // major:minor:mountId:uniqueId
  MountRecord parsed;
  std::uint64_t numbers[4] = {};
  for (int i = 0; i < 4; ++i) {
    const auto cut = text.find(':');
    const auto part = text.substr(0, cut);
    if (std::from_chars(part.data(), part.data() + part.size(), numbers[i]).ptr != part.data() + part.size() || part.empty()) {
      return std::nullopt;
    }
    if ((cut == std::string_view::npos) != (i == 3)) return std::nullopt;
    if (cut != std::string_view::npos) text.remove_prefix(cut + 1);
  }
  parsed.major = static_cast<unsigned>(numbers[0]);
  parsed.minor = static_cast<unsigned>(numbers[1]);
  parsed.mountId = numbers[2];
  parsed.uniqueId = numbers[3];
  return parsed;
}

}  // namespace

std::string IdentityOf(const MountRecord& mount) {
  return std::to_string(mount.major) + ':' + std::to_string(mount.minor) + ':' + std::to_string(mount.mountId) + ':' +
         std::to_string(mount.uniqueId);
}

bool SameIdentity(std::string_view a, std::string_view b) {
  const auto first = ParseIdentity(a);
  const auto second = ParseIdentity(b);
  if (!first || !second) return a == b;
  return SameVolume(*first, *second);
}

std::string LabelOf(const MountRecord& mount, const std::string& labelFolder) {
  DIR* folder = ::opendir(labelFolder.c_str());
  if (folder == nullptr) return {};
  std::string label;
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    struct stat device {};
    if (::fstatat(::dirfd(folder), entry->d_name, &device, 0) == 0 && S_ISBLK(device.st_mode) &&
        major(device.st_rdev) == mount.major && minor(device.st_rdev) == mount.minor) {
      label = UnescapeLabel(entry->d_name);
      break;
    }
  }
  ::closedir(folder);
  return label;
}

SystemDriveTable::SystemDriveTable(std::string mountInfoPath, std::string labelFolder)
    : mountInfoPath_(std::move(mountInfoPath)), labelFolder_(std::move(labelFolder)) {}

std::vector<MountedVolume> SystemDriveTable::Volumes() const {
  auto mounts = ParseMountInfo(ReadAll(mountInfoPath_));
  MountRecord root;
  for (auto& mount : mounts) {
    if (IsRemovableMountPoint(mount.mountPoint)) mount.uniqueId = UniqueMountIdOf(mount.mountPoint);
    if (mount.mountPoint == "/") root = mount;
  }
  const std::lock_guard lock(mutex_);
  letters_.Update(mounts);
  std::vector<MountedVolume> volumes{{'c', "/", "", true, IdentityOf(root)}};
  std::vector<std::pair<std::string, std::string>> labels;
  for (const auto& volume : letters_.Volumes()) {
    std::string identity = IdentityOf(volume.mount);
    const auto known = std::find_if(labels_.begin(), labels_.end(), [&](const auto& seen) { return seen.first == identity; });
    std::string label = known != labels_.end() ? known->second : LabelOf(volume.mount, labelFolder_);
    if (label.empty()) label = volume.mount.mountPoint.substr(volume.mount.mountPoint.rfind('/') + 1);
    labels.emplace_back(identity, label);
    volumes.push_back({volume.letter, volume.mount.mountPoint, std::move(label), true, std::move(identity)});
  }
  labels_ = std::move(labels);
  return volumes;
}

void FixedDriveTable::SetReady(char letter, bool ready) {
  for (auto& volume : volumes_) {
    if (volume.letter == Lower(letter)) volume.ready = ready;
  }
}

void FixedDriveTable::Replace(char letter, std::optional<MountedVolume> volume) {
  std::erase_if(volumes_, [&](const MountedVolume& v) { return v.letter == Lower(letter); });
  if (volume) {
    volume->letter = Lower(letter);
    volumes_.push_back(std::move(*volume));
    std::sort(volumes_.begin(), volumes_.end(), [](const auto& a, const auto& b) { return a.letter < b.letter; });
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

  std::vector<std::string> parts;
  std::string_view rest = drivePath.substr(2);
  while (!rest.empty()) {
    const auto cut = rest.find_first_of("\\/");
    const auto part = rest.substr(0, cut);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(ToLinuxName(part));
    }
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }

  std::string path = volume->root;
  for (const auto& part : parts) {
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
  while (!rest.empty()) {
    const auto cut = rest.find('/');
    const auto name = rest.substr(0, cut);
    if (!name.empty()) {
      if (drivePath.size() > 3) drivePath += '\\';
      drivePath += ToWindowsName(name);
    }
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return drivePath;
}

}  // namespace marvesk::platform::posix
