#pragma once
// One root key's SQLite database: its keys and values, with the statements prepared once.
//
// The administrator's connection keeps the database in WAL mode, with its -wal and -shm files
// kept (not deleted at close) and readable by everyone. That is what lets a reader never hold
// off the administrator: a WAL reader takes no lock a writer waits for (a writer waits only for
// another writer, and checkpoints that a reader pins are skipped, not waited for), and since
// SQLite 3.22 a reader that may not write the folder reads through the existing -shm file,
// read-only. A rollback journal cannot give this: any reader's SHARED lock keeps the writer from
// the EXCLUSIVE lock its commit needs. After each commit the administrator copies the log back
// into the database file when no reader is still in it, so that the file alone holds every
// committed value.
//
// What it reads is remembered until PRAGMA data_version shows a commit by anyone else, whatever
// the journal mode, or the file at the path is another one (device and inode): then the
// database is opened again.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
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
  // How long one call may wait for the database: a read must never stall the status poll, a
  // write takes its turn behind other writers within a bound.
  static constexpr std::chrono::milliseconds kReadWait{4};
  static constexpr std::chrono::milliseconds kWriteWait{3000};

  // Nothing is opened yet. writable: the administrator's, which creates the file when missing.
  HiveDatabase(std::string path, bool writable);
  ~HiveDatabase();
  HiveDatabase(const HiveDatabase&) = delete;
  HiveDatabase& operator=(const HiveDatabase&) = delete;

  bool Writable() const { return writable_; }

  // Every call answers a Windows status: 0; 2 for a database that does not exist (only a reader
  // sees this); 1015 for a file that is not a sound hive; 5 for one the process may not read;
  // 170 when another process kept it busy longer than the wait; 1016 for any other failure.

  // The id of the key at the end of a path of folded names below parent (0 is the root), or 0
  // when it is missing.
  Status FindPath(std::int64_t parent, const std::vector<std::string>& folded, std::int64_t& id);

  // Creates every missing key on the path in one transaction and gives the last key's id.
  Status CreatePath(std::int64_t parent, const std::vector<std::string_view>& names,
                    const std::vector<std::string>& folded, std::int64_t& id);

  // 0 with the value, or 2 when the key has no such value.
  Status SelectValue(std::int64_t key, const std::string& folded, RegType& type, std::vector<std::uint8_t>& data);

  // 1018 when the key is no longer in the database (it was replaced under the handle).
  Status UpsertValue(std::int64_t key, std::string_view name, std::string_view folded, RegType type,
                     std::span<const std::uint8_t> data);

 private:
  struct CachedValue {
    Status status = 0;
    RegType type = kRegNone;
    std::vector<std::uint8_t> data;
  };

  // Connected to the file now at the path, with what is cached still current.
  Status Ready(std::chrono::milliseconds wait);
  Status Connect();
  Status Configure();
  Status Prepare();
  void Disconnect();
  Status CheckDataVersion();
  void Forget();
  // The status for a failed SQLite call on this connection.
  Status Failed(int code) const;
  Status Begin();
  // Commits, or rolls back when the commit fails; then copies the log back into the file.
  Status Commit();
  sqlite3_stmt* PathStatement(std::size_t depth);
  std::int64_t FindKey(std::int64_t parent, std::string_view folded, Status& status);
  static int WaitWhileBusy(void* self, int attempt);

  static constexpr std::size_t kPathStep = 8;

  std::string path_;
  bool writable_ = false;
  sqlite3* db_ = nullptr;
  dev_t device_ = 0;
  ino_t inode_ = 0;

  std::chrono::milliseconds wait_{kReadWait};
  std::chrono::steady_clock::time_point busySince_;

  sqlite3_stmt* findPath_[kPathStep] = {};
  sqlite3_stmt* findKey_ = nullptr;
  sqlite3_stmt* keyExists_ = nullptr;
  sqlite3_stmt* insertKey_ = nullptr;
  sqlite3_stmt* selectValue_ = nullptr;
  sqlite3_stmt* upsertValue_ = nullptr;
  sqlite3_stmt* dataVersion_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;

  std::int64_t lastVersion_ = 0;
  bool versionKnown_ = false;
  std::map<std::pair<std::int64_t, std::string>, std::int64_t> cachedKeys_;
  std::map<std::pair<std::int64_t, std::string>, CachedValue> cachedValues_;
};

}  // namespace marvesk::platform::posix
