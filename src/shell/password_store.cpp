#include "shell/password_store.h"

#include <sodium.h>

#include <charconv>
#include <optional>
#include <vector>

namespace marvesk::shell {

const std::string_view kDefaultPasswordHash =
    "$argon2id$v=19$m=65536,t=2,p=1$i2S9iV9wDCTdsljx3YWJ5w$5ElBv/Zw9LQXHjudPzfnsaqxZzXUfTW9AYzmNGHgDfU";

namespace {

using platform::Status;

// No hash the program accepts asks for more memory than this, so a damaged setting cannot make
// the check exhaust the machine.
constexpr std::size_t kMostMemoryKiB = 1024 * 1024;
constexpr std::uint32_t kLongestSetting = 4096;

// Opens a key and closes it again whatever way the holder leaves.
class KeyHolder {
 public:
  explicit KeyHolder(platform::Registry& registry) : registry_(registry) {}
  ~KeyHolder() {
    if (open_) registry_.CloseKey(key_);
  }
  KeyHolder(const KeyHolder&) = delete;
  KeyHolder& operator=(const KeyHolder&) = delete;

  Status Open(platform::RegSam access) { return Track(registry_.OpenKey(kSettingsRoot, kSettingsKeyPath, access, key_)); }
  Status Create(platform::RegSam access) { return Track(registry_.CreateKey(kSettingsRoot, kSettingsKeyPath, access, key_)); }
  platform::RegKey Key() const { return key_; }

 private:
  Status Track(Status status) {
    open_ = status == platform::kErrorSuccess;
    return status;
  }
  platform::Registry& registry_;
  platform::RegKey key_ = 0;
  bool open_ = false;
};

bool EnsureSodium() { return sodium_init() >= 0; }

// The stored hash; the default when the key or the value is missing; nothing when unreadable.
std::optional<std::string> StoredHash(platform::Registry& registry) {
  KeyHolder settings(registry);
  const Status opened = settings.Open(platform::kKeyQueryValue);
  if (opened == platform::kErrorFileNotFound) return std::string(kDefaultPasswordHash);
  if (opened != platform::kErrorSuccess) return std::nullopt;

  platform::RegType type = platform::kRegNone;
  std::uint32_t size = 0;
  const Status sized = registry.QueryValue(settings.Key(), kPasswordHashValue, &type, nullptr, &size);
  if (sized == platform::kErrorFileNotFound) return std::string(kDefaultPasswordHash);
  if (sized != platform::kErrorSuccess || type != platform::kRegSz || size > kLongestSetting) return std::nullopt;

  std::vector<std::uint8_t> data(size);
  if (registry.QueryValue(settings.Key(), kPasswordHashValue, &type, data.data(), &size) != platform::kErrorSuccess ||
      type != platform::kRegSz) {
    return std::nullopt;
  }
  std::string hash(data.begin(), data.begin() + size);
  while (!hash.empty() && hash.back() == '\0') hash.pop_back();
  return hash;
}

// The m= figure of a hash string, in KiB.
std::optional<std::size_t> MemoryOf(std::string_view hash) {
  const auto at = hash.find("$m=");
  if (at == std::string_view::npos) return std::nullopt;
  const char* begin = hash.data() + at + 3;
  std::size_t kib = 0;
  const auto [end, error] = std::from_chars(begin, hash.data() + hash.size(), kib);
  if (error != std::errc() || end == begin) return std::nullopt;
  return kib;
}

bool IsAcceptableHash(const std::string& hash) {
  if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  if (hash.find('\0') != std::string::npos) return false;
  const auto memory = MemoryOf(hash);
  return memory && *memory <= kMostMemoryKiB;
}

}  // namespace

std::string HashPassword(std::string_view password, HashCost cost) {
  if (!EnsureSodium()) return {};
  const bool cheap = cost == HashCost::Minimum;
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(),
                        cheap ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        cheap ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return {};
  }
  return hash;
}

PasswordStore::PasswordStore(platform::Registry& registry) : registry_(registry) {}

bool PasswordStore::Verify(std::string_view typed) {
  if (!EnsureSodium()) return false;
  const auto hash = StoredHash(registry_);
  if (!hash || !IsAcceptableHash(*hash)) return false;
  return crypto_pwhash_str_verify(hash->c_str(), typed.data(), typed.size()) == 0;
}

bool PasswordStore::MaySet() {
  KeyHolder settings(registry_);
  return settings.Create(platform::kKeyQueryValue | platform::kKeySetValue) == platform::kErrorSuccess;
}

SetPasswordResult PasswordStore::Set(std::string_view password) {
  KeyHolder settings(registry_);
  const Status created = settings.Create(platform::kKeyQueryValue | platform::kKeySetValue);
  if (created == platform::kErrorAccessDenied) return SetPasswordResult::NotPermitted;
  if (created != platform::kErrorSuccess) return SetPasswordResult::Failed;
  const std::string hash = HashPassword(password);
  if (hash.empty()) return SetPasswordResult::Failed;
  // Stored with its terminating null, as a REG_SZ should be.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(hash.c_str());
  const Status written = registry_.SetValue(settings.Key(), kPasswordHashValue, platform::kRegSz, {bytes, hash.size() + 1});
  if (written == platform::kErrorAccessDenied) return SetPasswordResult::NotPermitted;
  return written == platform::kErrorSuccess ? SetPasswordResult::Set : SetPasswordResult::Failed;
}

}  // namespace marvesk::shell
