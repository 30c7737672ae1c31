#include "shell/password_store.h"

#include <sodium.h>

#include <charconv>
#include <vector>

namespace marvesk::shell {

const std::string_view kDefaultPasswordHash =
    "$argon2id$v=19$m=65536,t=2,p=1$i2S9iV9wDCTdsljx3YWJ5w$5ElBv/Zw9LQXHjudPzfnsaqxZzXUfTW9AYzmNGHgDfU";

namespace {

using platform::Status;

// The dearest hash the program agrees to check: a few seconds at worst (t = 10 over 256 MiB), and
// no more memory than a small machine can spare, so a setting can slow the gate but never hang it.
constexpr std::uint64_t kMostPasses = 10;
constexpr std::uint64_t kMostMemoryKiB = 256 * 1024;
constexpr std::uint64_t kLeastMemoryKiB = 8;
constexpr std::uint32_t kLongestSetting = 4096;
constexpr std::size_t kShortestSalt = 11;  // 8 bytes in unpadded base64
constexpr std::size_t kShortestHash = 22;  // 16 bytes

// Opens a key and closes it again whatever way the holder leaves.
class KeyHolder {
 public:
  explicit KeyHolder(platform::Registry& registry) : registry_(registry) {}
  ~KeyHolder() {
    if (open_) registry_.CloseKey(key_);
  }
  KeyHolder(const KeyHolder&) = delete;
  KeyHolder& operator=(const KeyHolder&) = delete;

  Status Open(std::string_view path, platform::RegSam access) {
    return Track(registry_.OpenKey(kSettingsRoot, path, access, key_));
  }
  Status Create(platform::RegSam access) {
    return Track(registry_.CreateKey(kSettingsRoot, kSettingsKeyPath, access, key_));
  }
  platform::RegKey Key() const { return key_; }

 private:
  Status Track(Status status) {
    if (open_) registry_.CloseKey(key_);
    open_ = status == platform::kErrorSuccess;
    return status;
  }
  platform::Registry& registry_;
  platform::RegKey key_ = 0;
  bool open_ = false;
};

bool EnsureSodium() { return sodium_init() >= 0; }

// Takes a decimal number off the front of text.
bool TakeNumber(std::string_view& text, std::uint64_t& number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return true;
}

bool TakeText(std::string_view& text, std::string_view expected) {
  if (!text.starts_with(expected)) return false;
  text.remove_prefix(expected.size());
  return true;
}

bool IsBase64(std::string_view text) {
  for (const char c : text) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter && c != '+' && c != '/') return false;
  }
  return true;
}

}  // namespace

bool IsAcceptableHash(std::string_view hash) {
  const std::string_view whole = hash;
  if (hash.size() >= crypto_pwhash_STRBYTES) return false;
  std::uint64_t memory = 0, passes = 0, lanes = 0;
  if (!TakeText(hash, "$argon2id$v=19$m=") || !TakeNumber(hash, memory) || !TakeText(hash, ",t=") ||
      !TakeNumber(hash, passes) || !TakeText(hash, ",p=") || !TakeNumber(hash, lanes) || !TakeText(hash, "$")) {
    return false;
  }
  if (lanes != 1 || passes < 1 || passes > kMostPasses || memory < kLeastMemoryKiB || memory > kMostMemoryKiB) {
    return false;
  }
  const auto cut = hash.find('$');
  if (cut == std::string_view::npos) return false;
  const auto salt = hash.substr(0, cut);
  const auto digest = hash.substr(cut + 1);
  if (salt.size() < kShortestSalt || digest.size() < kShortestHash || !IsBase64(salt) || !IsBase64(digest)) {
    return false;
  }
  // libsodium has the last word on its own text (it refuses "m=065536", for one): a text it
  // cannot decode would fail every password as "wrong" instead of saying it cannot be read.
  return EnsureSodium() && crypto_pwhash_str_needs_rehash(std::string(whole).c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != -1;
}

PasswordCheck CheckPassword(const PasswordSetting& setting, std::string_view typed) {
  if (!setting || !IsAcceptableHash(*setting) || !EnsureSodium()) return PasswordCheck::Unreadable;
  return crypto_pwhash_str_verify(setting->c_str(), typed.data(), typed.size()) == 0 ? PasswordCheck::Right
                                                                                     : PasswordCheck::Wrong;
}

void WipeText(std::string& text) {
  if (!text.empty()) sodium_memzero(text.data(), text.size());
  text.clear();
}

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

PasswordSetting PasswordStore::ReadSetting() {
  // Only a missing key or value means "never set"; any other failure may hide a password an
  // administrator set, so it is no reason to fall back to the default.
  KeyHolder settings(registry_);
  const Status opened = settings.Open(kSettingsKeyPath, platform::kKeyQueryValue);
  if (opened == platform::kErrorFileNotFound) return std::string(kDefaultPasswordHash);
  if (opened != platform::kErrorSuccess) return std::nullopt;

  platform::RegType type = platform::kRegNone;
  std::uint32_t size = 0;
  const Status sized = registry_.QueryValue(settings.Key(), kPasswordHashValue, &type, nullptr, &size);
  if (sized == platform::kErrorFileNotFound) return std::string(kDefaultPasswordHash);
  if (sized != platform::kErrorSuccess || type != platform::kRegSz || size > kLongestSetting) return std::nullopt;

  std::vector<std::uint8_t> data(size);
  if (registry_.QueryValue(settings.Key(), kPasswordHashValue, &type, data.data(), &size) != platform::kErrorSuccess ||
      type != platform::kRegSz) {
    return std::nullopt;
  }
  std::string hash(data.begin(), data.begin() + size);
  if (!hash.empty() && hash.back() == '\0') hash.pop_back();
  return hash;
}

PasswordCheck PasswordStore::Verify(std::string_view typed) { return CheckPassword(ReadSetting(), typed); }

Status PasswordStore::MaySet() {
  // The key itself when it exists, else the nearest key above it that would hold it: asked for
  // the rights a write needs, without creating anything.
  KeyHolder probe(registry_);
  Status status = probe.Open(kSettingsKeyPath, platform::kKeyQueryValue | platform::kKeySetValue);
  for (std::string_view above = kSettingsKeyPath; status == platform::kErrorFileNotFound && !above.empty();) {
    const auto cut = above.rfind('\\');
    above = cut == std::string_view::npos ? std::string_view() : above.substr(0, cut);
    status = probe.Open(above, platform::kKeyCreateSubKey);
  }
  return status;
}

Status PasswordStore::Set(std::string_view password) {
  const std::string hash = HashPassword(password);
  if (hash.empty()) return platform::kErrorNotEnoughMemory;
  KeyHolder settings(registry_);
  const Status created = settings.Create(platform::kKeyQueryValue | platform::kKeySetValue);
  if (created != platform::kErrorSuccess) return created;
  // Stored with its terminating null, as a REG_SZ should be.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(hash.c_str());
  return registry_.SetValue(settings.Key(), kPasswordHashValue, platform::kRegSz, {bytes, hash.size() + 1});
}

}  // namespace marvesk::shell
