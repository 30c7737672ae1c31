#include "platform/posix/registry_hive.h"

#include "platform/posix/folder_walk.h"
#include "platform/posix/hive_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <iostream>
#include <string_view>
#include <vector>

namespace marvesk::platform::posix {
namespace {

const char* FileNameOf(RegKey root) {
  switch (root) {
    case kHkeyClassesRoot: return "HKEY_CLASSES_ROOT.sqlite";
    case kHkeyCurrentUser: return "HKEY_CURRENT_USER.sqlite";
    case kHkeyLocalMachine: return "HKEY_LOCAL_MACHINE.sqlite";
    case kHkeyUsers: return "HKEY_USERS.sqlite";
    default: return nullptr;
  }
}

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// The components of a key path. Doubled and trailing separators are ignored, as Windows does;
// a leading one makes the path bad.
bool SplitKeyPath(std::string_view path, std::vector<std::string_view>& parts) {
  if (!path.empty() && path.front() == '\\') return false;
  while (!path.empty()) {
    const auto cut = path.find('\\');
    const auto part = path.substr(0, cut);
    if (!part.empty()) parts.push_back(part);
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  return true;
}

// Whether a user who is not root could make the missing folder: the nearest folder above it
// that exists lets them add to it.
bool MayMake(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1) {
    const auto cut = path.rfind('/');
    path = cut == 0 ? std::string("/") : path.substr(0, cut);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
      return S_ISDIR(info.st_mode) && ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    }
  }
  return false;
}

}  // namespace

std::string RegistryHive::ConfiguredFolder() {
  const char* moved = std::getenv(kFolderVariable);
  return moved != nullptr && *moved != '\0' ? std::string(moved) : std::string(kSystemFolder);
}

RegistryHive::RegistryHive(std::string folder) : folder_(AbsoluteFolder(std::move(folder))) {
  const uid_t user = ::geteuid();
  // Nothing is made here: the first write makes what is missing, once the way there passed.
  const FolderWalk walk(folder_, user == 0, FolderWalk::Missing::Fail);
  struct stat info {};
  if (!walk.Fault().empty()) {
    Refuse(walk.Fault());
  } else if (walk.Opened() && ::fstat(walk.Fd(), &info) == 0) {
    administrator_ = user == 0 || info.st_uid == user;
  } else {
    administrator_ = user == 0 || (walk.Error() == ENOENT && MayMake(folder_));
  }
}

void RegistryHive::Refuse(const std::string& fault) {
  refusal_ = "The registry folder " + folder_ + " is not used: " + fault +
             ", and root keeps its registry only where no other user can change it.";
  std::cerr << "marvesk: " << refusal_ << '\n';
}

Status RegistryHive::MakeFolder() {
  if (folderMade_) return kErrorSuccess;
  const FolderWalk walk(folder_, ::geteuid() == 0, FolderWalk::Missing::Create);
  if (!walk.Fault().empty()) {
    Refuse(walk.Fault());
    return kErrorRegistryIoFailed;
  }
  if (!walk.Opened()) return walk.Error() == EACCES || walk.Error() == EPERM ? kErrorAccessDenied : kErrorRegistryIoFailed;
  folderMade_ = true;
  return kErrorSuccess;
}

RegistryHive::~RegistryHive() = default;

HiveDatabase* RegistryHive::DatabaseOf(RegKey root) {
  if (!refusal_.empty()) return nullptr;
  if (const auto found = databases_.find(root); found != databases_.end()) return found->second.get();
  const char* fileName = FileNameOf(root);
  if (fileName == nullptr) return nullptr;
  auto database = std::make_unique<HiveDatabase>(folder_, fileName, administrator_);
  return databases_.emplace(root, std::move(database)).first->second.get();
}

bool RegistryHive::Resolve(RegKey handle, OpenedKey& opened) const {
  if (FileNameOf(handle) != nullptr) {
    opened = {handle, 0, administrator_ ? RegSam{0xF003F} : kKeyRead};
    return true;
  }
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return false;
  opened = found->second;
  return true;
}

RegKey RegistryHive::AddHandle(const OpenedKey& opened) {
  const RegKey handle = nextHandle_;
  nextHandle_ += 4;
  handles_.emplace(handle, opened);
  return handle;
}

Status RegistryHive::OpenKey(RegKey parent, std::string_view subKey, RegSam access, RegKey& key) {
  access = KeyRights(access);
  OpenedKey from;
  if (!Resolve(parent, from)) return kErrorInvalidHandle;
  std::vector<std::string_view> parts;
  if (!SplitKeyPath(subKey, parts)) return kErrorBadPathname;

  std::int64_t id = from.id;
  if (!parts.empty()) {
    HiveDatabase* database = DatabaseOf(from.root);
    if (database == nullptr) return kErrorRegistryIoFailed;
    std::vector<std::string> folded;
    folded.reserve(parts.size());
    for (const auto part : parts) folded.push_back(Folded(part));
    if (const Status found = database->FindPath(id, folded, id); found != kErrorSuccess) return found;
    if (id == 0) return kErrorFileNotFound;
  }
  if ((access & kKeyWriteRights) != 0 && !administrator_) return kErrorAccessDenied;
  key = AddHandle({from.root, id, access});
  return kErrorSuccess;
}

Status RegistryHive::CreateKey(RegKey parent, std::string_view subKey, RegSam access, RegKey& key) {
  access = KeyRights(access);
  // An existing key is only opened, with the rights asked for.
  const Status opened = OpenKey(parent, subKey, access, key);
  if (opened != kErrorFileNotFound) return opened;
  if (!administrator_) return kErrorAccessDenied;

  OpenedKey from;
  Resolve(parent, from);
  std::vector<std::string_view> parts;
  SplitKeyPath(subKey, parts);
  HiveDatabase* database = DatabaseOf(from.root);
  if (database == nullptr) return kErrorRegistryIoFailed;
  if (const Status made = MakeFolder(); made != kErrorSuccess) return made;
  std::vector<std::string> folded;
  for (const auto part : parts) folded.push_back(Folded(part));
  std::int64_t id = 0;
  if (const Status created = database->CreatePath(from.id, parts, folded, id); created != kErrorSuccess) return created;
  key = AddHandle({from.root, id, access});
  return kErrorSuccess;
}

Status RegistryHive::SetValue(RegKey key, std::string_view valueName, RegType type,
                              std::span<const std::uint8_t> data) {
  OpenedKey opened;
  if (!Resolve(key, opened)) return kErrorInvalidHandle;
  if ((opened.access & kKeySetValue) == 0) return kErrorAccessDenied;
  HiveDatabase* database = DatabaseOf(opened.root);
  if (database == nullptr) return kErrorRegistryIoFailed;
  if (!database->Writable()) return kErrorAccessDenied;
  if (const Status made = MakeFolder(); made != kErrorSuccess) return made;

  // A text written without its terminating null is stored with one, as RegSetValueExA does.
  std::vector<std::uint8_t> terminated;
  if (IsStringType(type) && !data.empty() && data.back() != 0) {
    terminated.assign(data.begin(), data.end());
    terminated.push_back(0);
    data = terminated;
  }
  return database->UpsertValue(opened.id, valueName, Folded(valueName), type, data);
}

Status RegistryHive::QueryValue(RegKey key, std::string_view valueName, RegType* type, std::uint8_t* data,
                                std::uint32_t* byteCount) {
  OpenedKey opened;
  if (!Resolve(key, opened)) return kErrorInvalidHandle;
  if (data != nullptr && byteCount == nullptr) return kErrorInvalidParameter;
  // Asked for the count alone, Windows answers 0 for a value it cannot find.
  if (data == nullptr && byteCount != nullptr) *byteCount = 0;
  if ((opened.access & kKeyQueryValue) == 0) return kErrorAccessDenied;
  HiveDatabase* database = DatabaseOf(opened.root);
  if (database == nullptr) return kErrorRegistryIoFailed;

  RegType storedType = kRegNone;
  std::vector<std::uint8_t> stored;
  if (const Status read = database->SelectValue(opened.id, Folded(valueName), storedType, stored);
      read != kErrorSuccess) {
    return read;
  }

  if (type != nullptr) *type = storedType;
  const auto size = static_cast<std::uint32_t>(stored.size());
  if (data != nullptr) {
    if (*byteCount < size) {
      *byteCount = size;
      return kErrorMoreData;
    }
    if (size > 0) std::memcpy(data, stored.data(), size);
  }
  if (byteCount != nullptr) *byteCount = size;
  return kErrorSuccess;
}

Status RegistryHive::CloseKey(RegKey key) {
  if (FileNameOf(key) != nullptr) return kErrorSuccess;
  return handles_.erase(key) == 1 ? kErrorSuccess : kErrorInvalidHandle;
}

}  // namespace marvesk::platform::posix
