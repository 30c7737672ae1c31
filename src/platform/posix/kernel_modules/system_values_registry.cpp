#include "platform/posix/kernel_modules/system_values_registry.h"

#include <cstring>

namespace marvesk::platform::posix {
namespace {

constexpr std::string_view kStartValue = "start";

bool IsRoot(RegKey key) { return key >= kHkeyClassesRoot && key <= kHkeyUsers; }

std::string Folded(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// parent and child joined, lower case, without empty components.
std::string FoldedJoin(const std::string& parent, std::string_view child) {
  std::string joined = parent;
  while (!child.empty()) {
    const auto cut = child.find('\\');
    const auto part = child.substr(0, cut);
    if (!part.empty()) {
      if (!joined.empty()) joined += '\\';
      joined += Folded(part);
    }
    if (cut == std::string_view::npos) break;
    child.remove_prefix(cut + 1);
  }
  return joined;
}

std::optional<KernelModule> ModuleOfKey(RegKey root, const std::string& folded) {
  if (root != kHkeyLocalMachine) return std::nullopt;
  if (folded == "system\\currentcontrolset\\services\\usbstor") return KernelModule::UsbStorage;
  if (folded == "system\\currentcontrolset\\services\\uaspstor") return KernelModule::Uas;
  return std::nullopt;
}

bool IsStart(std::string_view valueName) { return valueName.size() == kStartValue.size() && Folded(valueName) == kStartValue; }

}  // namespace

SystemValuesRegistry::SystemValuesRegistry(Registry& store, KernelModulePolicy& policy, bool administrator)
    : store_(store), policy_(policy), administrator_(administrator) {}

SystemValuesRegistry::~SystemValuesRegistry() {
  for (const auto& [handle, opened] : handles_) {
    if (opened.inner != 0) store_.CloseKey(opened.inner);
  }
}

bool SystemValuesRegistry::Resolve(RegKey handle, Opened& opened) const {
  if (IsRoot(handle)) {
    opened = Opened{};
    opened.root = opened.inner = handle;
    opened.access = administrator_ ? RegSam{0xF003F} : kKeyRead;
    return true;
  }
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return false;
  opened = found->second;
  return true;
}

Status SystemValuesRegistry::Open(RegKey parent, std::string_view subKey, RegSam access, RegKey& key, bool create) {
  Opened from;
  if (!Resolve(parent, from)) return kErrorInvalidHandle;
  if (!subKey.empty() && subKey.front() == '\\') return kErrorBadPathname;
  if (from.deferred) OpenInStore(parent, from);
  Opened child;
  child.root = from.root;
  child.access = KeyRights(access);
  child.path = from.path.empty() ? std::string(subKey) : from.path + "\\" + std::string(subKey);
  child.folded = FoldedJoin(from.folded, subKey);
  child.module = ModuleOfKey(from.root, child.folded);

  const bool reading = (child.access & kKeyWriteRights) == 0;
  if (child.module && reading) {
    // The status poll's path: a driver's service key is always there, as on Windows, and the
    // store is asked only when another value of the key is.
    child.deferred = true;
  } else {
    Status status = kErrorFileNotFound;
    if (from.inner != 0) {
      status = create ? store_.CreateKey(from.inner, subKey, access, child.inner)
                      : store_.OpenKey(from.inner, subKey, access, child.inner);
    }
    if (status != kErrorSuccess) {
      child.inner = 0;
      // A writer of a driver key the store lacks gets it made when it writes another value.
      if (!child.module || status != kErrorFileNotFound) return status;
      if (!administrator_) return kErrorAccessDenied;
    }
  }
  key = nextHandle_;
  nextHandle_ += 4;
  handles_.emplace(key, std::move(child));
  return kErrorSuccess;
}

Status SystemValuesRegistry::OpenInStore(RegKey handle, Opened& opened) {
  const Status status = store_.OpenKey(opened.root, opened.path, opened.access, opened.inner);
  if (status != kErrorSuccess) {
    opened.inner = 0;
    return status;
  }
  opened.deferred = false;
  handles_[handle] = opened;
  return kErrorSuccess;
}

Status SystemValuesRegistry::CreateKey(RegKey parent, std::string_view subKey, RegSam access, RegKey& key) {
  return Open(parent, subKey, access, key, true);
}

Status SystemValuesRegistry::OpenKey(RegKey parent, std::string_view subKey, RegSam access, RegKey& key) {
  return Open(parent, subKey, access, key, false);
}

// The store's handle for a key that the store lacked when it was opened, created now that a value
// of its own is written into it.
Status SystemValuesRegistry::InnerOf(Opened& opened, RegKey handle) {
  if (opened.inner != 0) return kErrorSuccess;
  const Status created = store_.CreateKey(opened.root, opened.path, opened.access, opened.inner);
  if (created != kErrorSuccess) return created;
  handles_[handle].inner = opened.inner;
  return kErrorSuccess;
}

Status SystemValuesRegistry::SetValue(RegKey key, std::string_view valueName, RegType type,
                                      std::span<const std::uint8_t> data) {
  if (IsRoot(key)) return store_.SetValue(key, valueName, type, data);
  Opened opened;
  if (!Resolve(key, opened)) return kErrorInvalidHandle;
  if (opened.module && IsStart(valueName)) {
    if ((opened.access & kKeySetValue) == 0) return kErrorAccessDenied;
    if (type != kRegDword || data.size() != sizeof(std::uint32_t)) return kErrorInvalidParameter;
    const std::uint32_t start = std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 | std::uint32_t{data[2]} << 16 |
                                std::uint32_t{data[3]} << 24;
    return policy_.WriteStart(*opened.module, start);
  }
  if (opened.inner == 0) {
    if ((opened.access & kKeySetValue) == 0) return kErrorAccessDenied;
    if (const Status made = InnerOf(opened, key); made != kErrorSuccess) return made;
  }
  return store_.SetValue(opened.inner, valueName, type, data);
}

Status SystemValuesRegistry::QueryValue(RegKey key, std::string_view valueName, RegType* type, std::uint8_t* data,
                                        std::uint32_t* byteCount) {
  if (IsRoot(key)) return store_.QueryValue(key, valueName, type, data, byteCount);
  Opened opened;
  if (!Resolve(key, opened)) return kErrorInvalidHandle;
  const bool system = opened.module && IsStart(valueName);
  Status inStore = kErrorFileNotFound;
  if (!system && opened.deferred) inStore = OpenInStore(key, opened);
  if (!system && opened.inner != 0) return store_.QueryValue(opened.inner, valueName, type, data, byteCount);

  if (data != nullptr && byteCount == nullptr) return kErrorInvalidParameter;
  if (data == nullptr && byteCount != nullptr) *byteCount = 0;
  if ((opened.access & kKeyQueryValue) == 0) return kErrorAccessDenied;
  if (!system) return inStore;

  std::uint32_t start = 0;
  if (const Status read = policy_.ReadStart(*opened.module, start); read != kErrorSuccess) return read;
  if (type != nullptr) *type = kRegDword;
  constexpr std::uint32_t kSize = sizeof start;
  if (data != nullptr) {
    if (*byteCount < kSize) {
      *byteCount = kSize;
      return kErrorMoreData;
    }
    std::memcpy(data, DwordBytes(start).data(), kSize);
  }
  if (byteCount != nullptr) *byteCount = kSize;
  return kErrorSuccess;
}

Status SystemValuesRegistry::CloseKey(RegKey key) {
  if (IsRoot(key)) return kErrorSuccess;
  const auto found = handles_.find(key);
  if (found == handles_.end()) return kErrorInvalidHandle;
  if (found->second.inner != 0) store_.CloseKey(found->second.inner);
  handles_.erase(found);
  return kErrorSuccess;
}

}  // namespace marvesk::platform::posix
