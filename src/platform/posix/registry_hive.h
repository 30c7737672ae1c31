#pragma once
// The registry on Linux: one SQLite database per root key in a hive folder. Key and value names
// compare without regard to ASCII case and keep the case they were created with; values keep
// their type and bytes. Only the hive's administrator (root, or the owner of the hive folder)
// may open a key for writing; everyone who can read the folder may read. As root, the hive is
// used only in a folder that no other user can change (see Refusal).

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/registry.h"

namespace marvesk::platform::posix {

class HiveDatabase;

class RegistryHive final : public Registry {
 public:
  // Environment variable that moves the hive folder away from the system one.
  static constexpr const char* kFolderVariable = "MARVESK_HIVE_DIR";
  static constexpr const char* kSystemFolder = "/var/lib/marvesk/registry";

  // The system folder, or the one the environment names.
  static std::string ConfiguredFolder();

  // Opens nothing and makes nothing yet; as root, checks the way to the folder.
  explicit RegistryHive(std::string folder);
  ~RegistryHive() override;
  RegistryHive(const RegistryHive&) = delete;
  RegistryHive& operator=(const RegistryHive&) = delete;

  bool IsAdministrator() const { return administrator_; }
  const std::string& Folder() const { return folder_; }
  // Why the hive is not used at all (every call then fails with 1016), or empty.
  const std::string& Refusal() const { return refusal_; }

  Status CreateKey(RegKey parent, std::string_view subKey, RegSam access, RegKey& key) override;
  Status OpenKey(RegKey parent, std::string_view subKey, RegSam access, RegKey& key) override;
  Status SetValue(RegKey key, std::string_view valueName, RegType type,
                  std::span<const std::uint8_t> data) override;
  Status QueryValue(RegKey key, std::string_view valueName, RegType* type, std::uint8_t* data,
                    std::uint32_t* byteCount) override;
  Status CloseKey(RegKey key) override;

 private:
  struct OpenedKey {
    RegKey root = 0;
    std::int64_t id = 0;  // 0 is the root itself
    RegSam access = 0;
  };

  void Refuse(const std::string& fault);
  // Makes the folder and any missing folder above it, before the first write.
  Status MakeFolder();
  // The database of a root key, or nothing when the hive is refused.
  HiveDatabase* DatabaseOf(RegKey root);
  bool Resolve(RegKey handle, OpenedKey& opened) const;
  RegKey AddHandle(const OpenedKey& opened);

  std::string folder_;
  bool administrator_ = false;
  bool folderMade_ = false;
  std::string refusal_;
  std::unordered_map<RegKey, std::unique_ptr<HiveDatabase>> databases_;
  std::unordered_map<RegKey, OpenedKey> handles_;
  RegKey nextHandle_ = 0x100;
};

}  // namespace marvesk::platform::posix
