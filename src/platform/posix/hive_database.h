#pragma once
// One root key's hive: a SQLite database image in one file, sealed with its length and BLAKE2b
// digest (hive_image.h), written only by the hive's administrator and replaced whole at every
// change: the new image goes to a temporary name, is synced, and is renamed over the file.
//
// No one reads the administrator's database: every process, the administrator's too, reads the
// file whole, checks the seal and opens the image in memory (sqlite3_deserialize), read-only
// unless it administers the hive. So a reader takes no lock, keeps no journal and opens nothing
// the administrator writes; whatever another user does with the file (locks, FIFOs or links
// where they may make them, outside SQLite connections) neither delays nor fails a write, nor
// stalls a read. A crash leaves the old file or the new one, never a part; a file changed by
// anyone else reads as damaged (1015). Administrators' processes take turns through a lock file
// that only they may open.
//
// What was read is kept while the file at the path is the same one (device, inode, size, change
// times). A read with nothing changed makes no system call: every administrator's write moves a
// counter in a small file beside the hive (".HKEY_LOCAL_MACHINE.sqlite.changes", one page that
// only the administrator writes, mapped into every reader's memory), and changes made outside
// Marvesk are caught by an inotify watch on the folder, looked at once per clock tick. Without
// the counter file the watch is looked at on every read.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/hive_watch.h"
#include "platform/registry.h"

struct sqlite3;
struct sqlite3_stmt;

namespace marvesk::platform::posix {

class HiveDatabase {
 public:
  // How long a write waits for another administrator's write.
  static constexpr std::chrono::milliseconds kWriteWait{3000};
  // The largest hive file read or written: it is read whole, within milliseconds.
  static constexpr std::size_t kMostBytes = std::size_t{8} << 20;

  // Nothing is opened yet. writable: the administrator's, who writes (and makes) the file.
  HiveDatabase(std::string folder, std::string fileName, bool writable);
  ~HiveDatabase();
  HiveDatabase(const HiveDatabase&) = delete;
  HiveDatabase& operator=(const HiveDatabase&) = delete;

  bool Writable() const { return writable_; }

  // Every call answers a Windows status: 0; 2 for a hive that does not exist yet; 1015 for a
  // file that is not a sound hive (damaged, changed outside Marvesk, cut, empty, foreign); 5 for
  // one the process may not read; 170 when another administrator's write outlasted the wait;
  // 1016 for any other failure (a link, a FIFO or a folder in its place).

  // The id of the key at the end of a path of folded names below parent (0 is the root), or 0
  // when it is missing.
  Status FindPath(std::int64_t parent, const std::vector<std::string>& folded, std::int64_t& id);

  // Creates every missing key on the path in one change and gives the last key's id.
  Status CreatePath(std::int64_t parent, const std::vector<std::string_view>& names,
                    const std::vector<std::string>& folded, std::int64_t& id);

  // 0 with the value, or 2 when the key has no such value.
  Status SelectValue(std::int64_t key, const std::string& folded, RegType& type, std::vector<std::uint8_t>& data);

  // 1018 when the key is no longer in the hive (it was replaced under the handle).
  Status UpsertValue(std::int64_t key, std::string_view name, std::string_view folded, RegType type,
                     std::span<const std::uint8_t> data);

 private:
  struct CachedValue {
    Status status = 0;
    RegType type = kRegNone;
    std::vector<std::uint8_t> data;
  };
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
  };

  // The connection holds the file now at the path; the status of reading it.
  Status Ready();
  // Nothing changed since the last look, as far as the counter and the watch tell.
  bool Quiet();
  // Maps the counter file when it is another one than the one mapped; create: the
  // administrator's, before moving it.
  void MapChanges(bool create);
  void UnmapChanges();
  // haveTurn: this process holds the administrators' turn.
  Status Look(bool haveTurn = false);
  Status Load();
  // Opens an image (from sqlite3_malloc64, taken over) in memory.
  Status Open(unsigned char* image, std::size_t length, std::size_t capacity);
  Status CreateEmpty();
  Status Prepare();
  void Disconnect();
  void Forget();
  Status Failed(int code) const;
  // Runs change in one transaction under the administrators' lock and publishes the result.
  Status Write(const std::function<Status()>& change);
  Status Publish();
  // A hive file from before images were sealed, taken over once by the administrator.
  Status TakeOverFormer();
  std::string LockPath() const;
  sqlite3_stmt* PathStatement(std::size_t depth);
  std::int64_t FindKey(std::int64_t parent, std::string_view folded, Status& status);

  static constexpr std::size_t kPathStep = 8;

  std::string folder_;
  std::string fileName_;
  std::string path_;
  bool writable_ = false;
  HiveWatch watch_;
  sqlite3* db_ = nullptr;

  std::uint64_t* changes_ = nullptr;  // the counter, mapped; writable for the administrator
  bool changesWritable_ = false;
  dev_t changesDevice_ = 0;
  ino_t changesInode_ = 0;
  std::uint64_t seenChanges_ = 0;
  timespec lastWatchLook_{};

  bool looked_ = false;      // status_ and identity_ tell what the path held at the last look
  bool present_ = false;     // a file was there
  bool former_ = false;      // it was a hive from before images were sealed
  Status status_ = 0;
  Identity identity_;

  sqlite3_stmt* findPath_[kPathStep] = {};
  sqlite3_stmt* findKey_ = nullptr;
  sqlite3_stmt* keyExists_ = nullptr;
  sqlite3_stmt* insertKey_ = nullptr;
  sqlite3_stmt* selectValue_ = nullptr;
  sqlite3_stmt* upsertValue_ = nullptr;

  std::map<std::pair<std::int64_t, std::string>, std::int64_t> cachedKeys_;
  std::map<std::pair<std::int64_t, std::string>, CachedValue> cachedValues_;
};

}  // namespace marvesk::platform::posix
