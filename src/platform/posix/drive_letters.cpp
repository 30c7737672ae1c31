#include "platform/posix/drive_letters.h"

#include <algorithm>
#include <charconv>

namespace marvesk::platform::posix {
namespace {

constexpr std::string_view kRemovableParents[] = {"/media/", "/run/media/", "/mnt/"};

// mountinfo writes blanks, tabs, newlines and backslashes as octal escapes.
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

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  while (!line.empty()) {
    const auto start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const auto end = line.find(' ');
    fields.push_back(line.substr(0, end));
    if (end == std::string_view::npos) break;
    line.remove_prefix(end);
  }
  return fields;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::vector<MountRecord> ParseMountInfo(std::string_view text) {
  std::vector<MountRecord> mounts;
  while (!text.empty()) {
    const auto cut = text.find('\n');
    const auto line = text.substr(0, cut);
    text.remove_prefix(cut == std::string_view::npos ? text.size() : cut + 1);
    // id parent major:minor root mount-point options [optional fields...] - type source options
    const auto fields = Fields(line);
    if (fields.size() < 5) continue;
    MountRecord mount;
    const auto colon = fields[2].find(':');
    if (!ParseNumber(fields[0], mount.mountId) || colon == std::string_view::npos ||
        !ParseNumber(fields[2].substr(0, colon), mount.major) || !ParseNumber(fields[2].substr(colon + 1), mount.minor)) {
      continue;
    }
    mount.mountPoint = Unescape(fields[4]);
    const auto dash = std::find(fields.begin() + 5, fields.end(), std::string_view("-"));
    if (std::distance(dash, fields.end()) >= 3) {
      mount.source = Unescape(*(dash + 2));
    }
    mounts.push_back(std::move(mount));
  }
  return mounts;
}

bool IsRemovableMountPoint(std::string_view mountPoint) {
  return std::any_of(std::begin(kRemovableParents), std::end(kRemovableParents), [&](std::string_view parent) {
    return mountPoint.size() > parent.size() && mountPoint.substr(0, parent.size()) == parent;
  });
}

bool SameVolume(const MountRecord& a, const MountRecord& b) {
  return a.mountId == b.mountId && a.major == b.major && a.minor == b.minor &&
         (a.uniqueId == 0 || b.uniqueId == 0 || a.uniqueId == b.uniqueId);
}

void DriveLetters::Update(const std::vector<MountRecord>& mounts) {
  // The volumes a user sees: of several mounts on one mount point, the last one covers the others.
  std::vector<const MountRecord*> visible;
  for (const auto& mount : mounts) {
    if (!IsRemovableMountPoint(mount.mountPoint)) continue;
    const auto covered = std::find_if(visible.begin(), visible.end(),
                                      [&](const MountRecord* seen) { return seen->mountPoint == mount.mountPoint; });
    if (covered != visible.end()) visible.erase(covered);
    visible.push_back(&mount);
  }

  std::vector<LetteredVolume> kept;
  std::vector<const MountRecord*> arrived;
  for (const MountRecord* mount : visible) {
    const auto known = std::find_if(volumes_.begin(), volumes_.end(),
                                    [&](const LetteredVolume& volume) { return SameVolume(volume.mount, *mount); });
    if (known != volumes_.end()) {
      kept.push_back({known->letter, *mount});  // a moved mount keeps its letter at its new place
    } else {
      arrived.push_back(mount);
    }
  }
  for (const MountRecord* mount : arrived) {
    char letter = 'd';
    while (letter <= 'z' && std::any_of(kept.begin(), kept.end(), [&](const LetteredVolume& v) { return v.letter == letter; })) {
      ++letter;
    }
    if (letter > 'z') break;  // no letter left: the volume has no drive
    kept.push_back({letter, *mount});
  }
  std::sort(kept.begin(), kept.end(), [](const LetteredVolume& a, const LetteredVolume& b) { return a.letter < b.letter; });
  volumes_ = std::move(kept);
}

}  // namespace marvesk::platform::posix
