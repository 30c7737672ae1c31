#pragma once
// An in-memory registry that behaves as Windows' does, and can also hold what the real one
// never stores (a REG_SZ without its terminating null) and refuse writes as to a user without
// administrator rights.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace marvesk::testing {

struct StoredValue {
  platform::RegType type = platform::kRegNone;
  std::vector<std::uint8_t> bytes;
};

class FakeRegistry final : public platform::Registry {
 public:
  // Stores a value with exactly these bytes, creating its key.
  void Put(platform::RegKey root, std::string_view keyPath, std::string_view valueName, platform::RegType type,
           std::vector<std::uint8_t> bytes);
  void PutText(platform::RegKey root, std::string_view keyPath, std::string_view valueName, std::string_view text);
  void PutDword(platform::RegKey root, std::string_view keyPath, std::string_view valueName, std::uint32_t number);

  std::optional<StoredValue> Get(platform::RegKey root, std::string_view keyPath, std::string_view valueName) const;
  bool HasKey(platform::RegKey root, std::string_view keyPath) const;

  // Opens and creates that ask for a write right fail with access denied.
  void DenyWrites(bool deny) { denyWrites_ = deny; }

  // Every call of that kind fails with status (0 lets them succeed again), as a damaged or
  // unreadable store does. A failing open fails the open inside a create too.
  enum class Call { Create, Open, Set, Query };
  void FailWith(Call call, platform::Status status) { failures_[call] = status; }
  // Only writes of values into that key fail, as a system value that refuses its change does.
  void FailSetsUnder(platform::RegKey root, std::string_view keyPath, platform::Status status);

  int OpenHandles() const { return static_cast<int>(handles_.size()); }

  platform::Status CreateKey(platform::RegKey parent, std::string_view subKey, platform::RegSam access,
                             platform::RegKey& key) override;
  platform::Status OpenKey(platform::RegKey parent, std::string_view subKey, platform::RegSam access,
                           platform::RegKey& key) override;
  platform::Status SetValue(platform::RegKey key, std::string_view valueName, platform::RegType type,
                            std::span<const std::uint8_t> data) override;
  platform::Status QueryValue(platform::RegKey key, std::string_view valueName, platform::RegType* type,
                              std::uint8_t* data, std::uint32_t* byteCount) override;
  platform::Status CloseKey(platform::RegKey key) override;

 private:
  struct Handle {
    std::string path;  // folded: root number, then "\" and each key name
    platform::RegSam access = 0;
  };
  bool PathOf(platform::RegKey parent, std::string_view subKey, std::string& path) const;
  platform::Status FailureOf(Call call) const;

  std::map<std::string, std::map<std::string, StoredValue>> keys_;  // folded path -> folded name -> value
  std::map<platform::RegKey, Handle> handles_;
  platform::RegKey nextHandle_ = 0x1000;
  bool denyWrites_ = false;
  std::map<Call, platform::Status> failures_;
  std::map<std::string, platform::Status> keyFailures_;  // folded path -> status of its writes
};

}  // namespace marvesk::testing
