#pragma once
// One root key's SQLite database: its keys and values, with the statements prepared once.
// What it reads is remembered for as long as the file's change counter shows that nobody has
// committed since, so the status poll's repeated reads cost one small file read each.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

struct sqlite3;
struct sqlite3_stmt;

namespace marvesk::platform::posix {

class HiveDatabase {
 public:
  // Nothing when the file cannot be opened (or, writable, created) as a hive.
  static std::unique_ptr<HiveDatabase> Open(const std::string& path, bool writable);
  ~HiveDatabase();
  HiveDatabase(const HiveDatabase&) = delete;
  HiveDatabase& operator=(const HiveDatabase&) = delete;

  bool Writable() const { return writable_; }

  // The id of the key at the end of a path of folded names below parent (0 is the root):
  // 0 when it is missing, -1 when the database failed.
  std::int64_t FindPath(std::int64_t parent, const std::vector<std::string>& folded);

  // Creates every missing key on the path in one transaction; the last key's id, or -1.
  std::int64_t CreatePath(std::int64_t parent, const std::vector<std::string_view>& names,
                          const std::vector<std::string>& folded);

  enum class Read { Found, Missing, Failed };
  Read SelectValue(std::int64_t key, const std::string& folded, RegType& type, std::vector<std::uint8_t>& data);

  bool UpsertValue(std::int64_t key, std::string_view name, std::string_view folded, RegType type,
                   std::span<const std::uint8_t> data);

 private:
  struct CachedValue {
    Read read = Read::Missing;
    RegType type = kRegNone;
    std::vector<std::uint8_t> data;
  };

  HiveDatabase() = default;
  bool Prepare();
  bool Execute(const char* sql);
  sqlite3_stmt* PathStatement(std::size_t depth);
  std::int64_t FindKey(std::int64_t parent, std::string_view folded);
  std::int64_t InsertKey(std::int64_t parent, std::string_view name, std::string_view folded);
  // True when what is cached may be used (and may be added to); clears it when a commit happened.
  bool CacheIsCurrent();

  static constexpr std::size_t kPathStep = 8;

  sqlite3* db_ = nullptr;
  int counterFile_ = -1;
  bool writable_ = false;
  sqlite3_stmt* findPath_[kPathStep] = {};
  sqlite3_stmt* findKey_ = nullptr;
  sqlite3_stmt* insertKey_ = nullptr;
  sqlite3_stmt* selectValue_ = nullptr;
  sqlite3_stmt* upsertValue_ = nullptr;

  std::uint32_t changeCounter_ = 0;
  bool counterKnown_ = false;
  std::map<std::pair<std::int64_t, std::string>, std::int64_t> cachedKeys_;
  std::map<std::pair<std::int64_t, std::string>, CachedValue> cachedValues_;
};

}  // namespace marvesk::platform::posix
