#include "support/fake_registry.h"

#include <cstring>

namespace marvesk::testing {
namespace {

using namespace marvesk::platform;

std::string Folded(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

bool IsRoot(RegKey key) { return key >= kHkeyClassesRoot && key <= kHkeyUsers; }

}  // namespace

bool FakeRegistry::PathOf(RegKey parent, std::string_view subKey, std::string& path) const {
  if (IsRoot(parent)) {
    path = std::to_string(parent);
  } else if (const auto found = handles_.find(parent); found != handles_.end()) {
    path = found->second.path;
  } else {
    return false;
  }
  while (!subKey.empty()) {
    const auto cut = subKey.find('\\');
    const auto part = subKey.substr(0, cut);
    if (!part.empty()) path += "\\" + Folded(part);
    if (cut == std::string_view::npos) break;
    subKey.remove_prefix(cut + 1);
  }
  return true;
}

void FakeRegistry::FailSetsUnder(RegKey root, std::string_view keyPath, Status status) {
  std::string path;
  PathOf(root, keyPath, path);
  keyFailures_[path] = status;
}

Status FakeRegistry::FailureOf(Call call) const {
  const auto failure = failures_.find(call);
  return failure == failures_.end() ? kErrorSuccess : failure->second;
}

void FakeRegistry::Put(RegKey root, std::string_view keyPath, std::string_view valueName, RegType type,
                       std::vector<std::uint8_t> bytes) {
  std::string path;
  PathOf(root, keyPath, path);
  // Every key on the path exists.
  for (auto cut = path.find('\\'); cut != std::string::npos; cut = path.find('\\', cut + 1)) keys_[path.substr(0, cut)];
  keys_[path][Folded(valueName)] = {type, std::move(bytes)};
}

void FakeRegistry::PutText(RegKey root, std::string_view keyPath, std::string_view valueName, std::string_view text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  Put(root, keyPath, valueName, kRegSz, std::move(bytes));
}

void FakeRegistry::PutDword(RegKey root, std::string_view keyPath, std::string_view valueName, std::uint32_t number) {
  const auto bytes = DwordBytes(number);
  Put(root, keyPath, valueName, kRegDword, {bytes.begin(), bytes.end()});
}

std::optional<StoredValue> FakeRegistry::Get(RegKey root, std::string_view keyPath, std::string_view valueName) const {
  std::string path;
  PathOf(root, keyPath, path);
  const auto key = keys_.find(path);
  if (key == keys_.end()) return std::nullopt;
  const auto value = key->second.find(Folded(valueName));
  if (value == key->second.end()) return std::nullopt;
  return value->second;
}

bool FakeRegistry::HasKey(RegKey root, std::string_view keyPath) const {
  std::string path;
  PathOf(root, keyPath, path);
  return keys_.count(path) == 1;
}

Status FakeRegistry::CreateKey(RegKey parent, std::string_view subKey, RegSam access, RegKey& key) {
  std::string path;
  if (!PathOf(parent, subKey, path)) return kErrorInvalidHandle;
  if (!subKey.empty() && subKey.front() == '\\') return kErrorBadPathname;
  if (const Status failure = FailureOf(Call::Create)) return failure;
  if (keys_.count(path) == 0) {
    if (denyWrites_) return kErrorAccessDenied;
    for (auto cut = path.find('\\'); cut != std::string::npos; cut = path.find('\\', cut + 1)) keys_[path.substr(0, cut)];
    keys_[path];
  }
  return OpenKey(parent, subKey, access, key);
}

Status FakeRegistry::OpenKey(RegKey parent, std::string_view subKey, RegSam access, RegKey& key) {
  std::string path;
  if (!PathOf(parent, subKey, path)) return kErrorInvalidHandle;
  if (!subKey.empty() && subKey.front() == '\\') return kErrorBadPathname;
  if (const Status failure = FailureOf(Call::Open)) return failure;
  // A root's own path has no separator and always exists.
  if (path.find('\\') != std::string::npos && keys_.count(path) == 0) return kErrorFileNotFound;
  if (denyWrites_ && (access & kKeyWriteRights) != 0) return kErrorAccessDenied;
  key = nextHandle_;
  nextHandle_ += 4;
  handles_[key] = {path, access};
  return kErrorSuccess;
}

Status FakeRegistry::SetValue(RegKey key, std::string_view valueName, RegType type, std::span<const std::uint8_t> data) {
  const auto handle = handles_.find(key);
  if (handle == handles_.end()) return kErrorInvalidHandle;
  if ((handle->second.access & kKeySetValue) == 0) return kErrorAccessDenied;
  if (const Status failure = FailureOf(Call::Set)) return failure;
  if (const auto failure = keyFailures_.find(handle->second.path); failure != keyFailures_.end()) return failure->second;
  std::vector<std::uint8_t> bytes(data.begin(), data.end());
  if (IsStringType(type) && !bytes.empty() && bytes.back() != 0) bytes.push_back(0);
  keys_[handle->second.path][Folded(valueName)] = {type, std::move(bytes)};
  return kErrorSuccess;
}

Status FakeRegistry::QueryValue(RegKey key, std::string_view valueName, RegType* type, std::uint8_t* data,
                                std::uint32_t* byteCount) {
  const auto handle = handles_.find(key);
  if (handle == handles_.end()) return kErrorInvalidHandle;
  if (data != nullptr && byteCount == nullptr) return kErrorInvalidParameter;
  if ((handle->second.access & kKeyQueryValue) == 0) return kErrorAccessDenied;
  if (const Status failure = FailureOf(Call::Query)) return failure;
  const auto& values = keys_[handle->second.path];
  const auto value = values.find(Folded(valueName));
  if (value == values.end()) return kErrorFileNotFound;
  if (type != nullptr) *type = value->second.type;
  const auto size = static_cast<std::uint32_t>(value->second.bytes.size());
  if (data != nullptr) {
    if (*byteCount < size) {
      *byteCount = size;
      return kErrorMoreData;
    }
    if (size > 0) std::memcpy(data, value->second.bytes.data(), size);
  }
  if (byteCount != nullptr) *byteCount = size;
  return kErrorSuccess;
}

Status FakeRegistry::CloseKey(RegKey key) {
  if (IsRoot(key)) return kErrorSuccess;
  return handles_.erase(key) == 1 ? kErrorSuccess : kErrorInvalidHandle;
}

}  // namespace marvesk::testing
