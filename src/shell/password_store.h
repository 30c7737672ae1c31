#pragma once
// The start-up password, kept as a salted Argon2id hash (libsodium's password-hash string) in
// the REG_SZ value PasswordHash under HKEY_LOCAL_MACHINE\SOFTWARE\Marvesk. Without that value the
// password is the product's default; the clear text is stored nowhere.

#include <string>
#include <string_view>

#include "platform/registry.h"

namespace marvesk::shell {

inline constexpr platform::RegKey kSettingsRoot = platform::kHkeyLocalMachine;
inline constexpr std::string_view kSettingsKeyPath = "SOFTWARE\\Marvesk";
inline constexpr std::string_view kPasswordHashValue = "PasswordHash";

// The hash of the default password.
extern const std::string_view kDefaultPasswordHash;

enum class HashCost { Interactive, Minimum };

// A new password-hash string with a fresh salt. Minimum is for trials where speed matters more
// than strength.
std::string HashPassword(std::string_view password, HashCost cost = HashCost::Interactive);

enum class SetPasswordResult { Set, NotPermitted, Failed };

class PasswordStore {
 public:
  explicit PasswordStore(platform::Registry& registry);

  // True when typed is the password. The setting is read with a read-only mask, so that every
  // user can start the program; a setting that cannot be read or is no valid hash refuses all.
  bool Verify(std::string_view typed);

  // Whether this process may change the setting (the registry's administrator may).
  bool MaySet();

  SetPasswordResult Set(std::string_view password);

 private:
  platform::Registry& registry_;
};

}  // namespace marvesk::shell
