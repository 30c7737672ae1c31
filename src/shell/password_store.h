#pragma once
// The start-up password, kept as a salted Argon2id hash (libsodium's password-hash string) in
// the REG_SZ value PasswordHash under HKEY_LOCAL_MACHINE\SOFTWARE\Marvesk. Without that value the
// password is the product's default; the clear text is stored nowhere.

#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"
#include "platform/status.h"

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

// What a typed password is against the setting. Unreadable when the setting exists but cannot be
// read or is no hash the program accepts: then every password is refused.
enum class PasswordCheck { Right, Wrong, Unreadable };

// The stored setting: the hash to check against (the default one when the key or the value is
// missing), or nothing when it cannot be read.
using PasswordSetting = std::optional<std::string>;

// True for an Argon2id hash string with p = 1, 1 <= t <= 10 and m at most 256 MiB, so that no
// setting can make a check hang or exhaust the machine.
bool IsAcceptableHash(std::string_view hash);

// Checks typed against a setting read before; safe to call from any thread. An unacceptable hash
// is refused at once, without hashing.
PasswordCheck CheckPassword(const PasswordSetting& setting, std::string_view typed);

// Overwrites a text that held a password, so that no copy is left in memory once it is freed.
void WipeText(std::string& text);

class PasswordStore {
 public:
  explicit PasswordStore(platform::Registry& registry);

  // The setting, read with a read-only mask so that every user can start the program.
  PasswordSetting ReadSetting();

  // ReadSetting and CheckPassword in one.
  PasswordCheck Verify(std::string_view typed);

  // Whether this process may store the setting: 0, or the registry's status (5 when the right to
  // change the key is missing). Creates nothing.
  platform::Status MaySet();

  // Stores the hash of password. The status of the step that failed, 0 when stored.
  platform::Status Set(std::string_view password);

 private:
  platform::Registry& registry_;
};

}  // namespace marvesk::shell
