#include "platform/posix/hive_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

namespace marvesk::platform::posix {
namespace {

constexpr std::size_t kMostCached = 1024;
// The log is cut back to 1 MiB when it starts afresh, and emptied when the last connection closes.
constexpr const char* kSetUp =
    "PRAGMA synchronous=FULL;"
    "PRAGMA journal_size_limit=1048576;"
    "CREATE TABLE IF NOT EXISTS reg_key("
    " id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
    " name BLOB NOT NULL, folded BLOB NOT NULL, UNIQUE(parent, folded));"
    "CREATE TABLE IF NOT EXISTS reg_value("
    " key INTEGER NOT NULL, name BLOB NOT NULL, folded BLOB NOT NULL,"
    " type INTEGER NOT NULL, data BLOB NOT NULL,"
    " PRIMARY KEY(key, folded)) WITHOUT ROWID;";

// Leaves a statement ready for its next use, whatever way the caller returns.
struct Reset {
  explicit Reset(sqlite3_stmt* s) : statement(s) {}
  ~Reset() { sqlite3_reset(statement); }
  sqlite3_stmt* statement;
};

void BindBlob(sqlite3_stmt* statement, int index, std::string_view bytes) {
  sqlite3_bind_blob64(statement, index, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_STATIC);
}

std::string JoinedPath(const std::vector<std::string>& folded) {
  std::string joined;
  for (const auto& part : folded) joined.append(part).push_back('\\');
  return joined;
}

Status FromErrno(int error) {
  if (error == ENOENT) return kErrorFileNotFound;
  return error == EACCES || error == EPERM ? kErrorAccessDenied : kErrorRegistryIoFailed;
}

}  // namespace

HiveDatabase::HiveDatabase(std::string path, bool writable) : path_(std::move(path)), writable_(writable) {}

HiveDatabase::~HiveDatabase() { Disconnect(); }

Status HiveDatabase::Failed(int code) const {
  switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return kErrorBusy;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
      return kErrorRegistryCorrupt;
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return kErrorAccessDenied;
    case SQLITE_NOMEM:
      return kErrorNotEnoughMemory;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR: {
      const int error = db_ != nullptr ? sqlite3_system_errno(db_) : 0;
      return error == EACCES || error == EPERM ? kErrorAccessDenied : kErrorRegistryIoFailed;
    }
    default:
      // A reader that would have to repair the file (a hot journal, a log without its index) may
      // not, and lands here too.
      return kErrorRegistryIoFailed;
  }
}

int HiveDatabase::WaitWhileBusy(void* self, int attempt) {
  auto& database = *static_cast<HiveDatabase*>(self);
  const auto now = std::chrono::steady_clock::now();
  if (attempt == 0) database.busySince_ = now;
  if (now - database.busySince_ >= database.wait_) return 0;
  // Short naps: another writer holds the lock for a few milliseconds, and a waiter that
  // sleeps long would keep missing the moment it is free.
  ::usleep(attempt < 100 ? 100 : 500);
  return 1;
}

Status HiveDatabase::Connect() {
  // The file is checked again after opening: one replaced in between is opened once more.
  for (int attempt = 0; attempt < 3; ++attempt) {
    struct stat before {};
    if (::lstat(path_.c_str(), &before) != 0) {
      if (errno != ENOENT) return FromErrno(errno);
      if (!writable_) return kErrorFileNotFound;
      // Made here rather than by SQLite: readable by everyone whatever the umask, and never
      // through a link.
      const int made = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (made < 0 && errno != EEXIST) return FromErrno(errno);
      if (made >= 0) {
        ::fchmod(made, 0644);
        ::close(made);
      }
      continue;
    }
    // A link, a folder or a device is not a hive; as root, neither is a file another user may
    // change.
    if (!S_ISREG(before.st_mode)) return kErrorRegistryIoFailed;
    if (::geteuid() == 0 && (before.st_uid != 0 || (before.st_mode & 022) != 0)) return kErrorRegistryIoFailed;

    // NOFOLLOW refuses a link for the database; SQLite opens its journal, log and index with
    // O_NOFOLLOW in any case.
    const int flags =
        (writable_ ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX;
    const int opened = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
    Status status = opened == SQLITE_OK ? Configure() : Failed(opened);
    if (status == kErrorSuccess) status = Prepare();
    struct stat after {};
    if (status == kErrorSuccess && ::lstat(path_.c_str(), &after) == 0 && after.st_dev == before.st_dev &&
        after.st_ino == before.st_ino) {
      device_ = before.st_dev;
      inode_ = before.st_ino;
      versionKnown_ = false;
      Forget();
      return kErrorSuccess;
    }
    Disconnect();
    if (status != kErrorSuccess) return status;
  }
  return kErrorBusy;
}

Status HiveDatabase::Configure() {
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_handler(db_, &HiveDatabase::WaitWhileBusy, this);
  // The log and its index stay when the last connection closes, so that a reader who may not
  // create them can still read.
  int persist = 1;
  sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  if (!writable_) return kErrorSuccess;
  const int mode = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  // A rollback-mode reader may hold off the switch; it is tried again at the next opening.
  if (mode != SQLITE_OK && Failed(mode) != kErrorBusy) return Failed(mode);
  // Another program's database is not taken over.
  sqlite3_stmt* tables = nullptr;
  int code = sqlite3_prepare_v2(db_,
                                "SELECT count(*), count(*) FILTER (WHERE name IN ('reg_key', 'reg_value'))"
                                " FROM sqlite_schema WHERE type = 'table'",
                                -1, &tables, nullptr);
  if (code == SQLITE_OK) code = sqlite3_step(tables);
  const bool foreign =
      code == SQLITE_ROW && sqlite3_column_int64(tables, 0) > 0 && sqlite3_column_int64(tables, 1) != 2;
  sqlite3_finalize(tables);
  if (code != SQLITE_ROW) return Failed(code);
  if (foreign) return kErrorRegistryCorrupt;
  const int setUp = sqlite3_exec(db_, kSetUp, nullptr, nullptr, nullptr);
  return setUp == SQLITE_OK ? kErrorSuccess : Failed(setUp);
}

Status HiveDatabase::Prepare() {
  int code = SQLITE_OK;
  const auto prepare = [&](const char* sql, sqlite3_stmt*& statement) {
    code = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    return code == SQLITE_OK;
  };
  if (prepare("PRAGMA data_version", dataVersion_) && prepare("BEGIN IMMEDIATE", begin_) &&
      prepare("COMMIT", commit_) && prepare("ROLLBACK", rollback_) &&
      prepare("SELECT id FROM reg_key WHERE parent = ?1 AND folded = ?2", findKey_) &&
      prepare("SELECT 1 FROM reg_key WHERE id = ?1", keyExists_) &&
      prepare("INSERT INTO reg_key(parent, name, folded) VALUES(?1, ?2, ?3)", insertKey_) &&
      prepare("SELECT type, data FROM reg_value WHERE key = ?1 AND folded = ?2", selectValue_) &&
      prepare("INSERT INTO reg_value(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
              " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data",
              upsertValue_)) {
    return kErrorSuccess;
  }
  if ((code & 0xFF) != SQLITE_ERROR) return Failed(code);
  // Tables missing: a database with nothing in it yet is a hive still to be made, anything else
  // is not a hive.
  sqlite3_stmt* count = nullptr;
  Status status = kErrorRegistryCorrupt;
  if (sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_schema", -1, &count, nullptr) == SQLITE_OK) {
    const int step = sqlite3_step(count);
    if (step != SQLITE_ROW) {
      status = Failed(step);
    } else if (sqlite3_column_int64(count, 0) == 0) {
      status = kErrorFileNotFound;
    }
  }
  sqlite3_finalize(count);
  return status;
}

void HiveDatabase::Disconnect() {
  for (sqlite3_stmt*& statement : {std::ref(findKey_), std::ref(keyExists_), std::ref(insertKey_),
                                   std::ref(selectValue_), std::ref(upsertValue_), std::ref(dataVersion_),
                                   std::ref(begin_), std::ref(commit_), std::ref(rollback_)}) {
    sqlite3_finalize(statement);
    statement = nullptr;
  }
  for (sqlite3_stmt*& statement : findPath_) {
    sqlite3_finalize(statement);
    statement = nullptr;
  }
  sqlite3_close(db_);
  db_ = nullptr;
  Forget();
}

void HiveDatabase::Forget() {
  cachedKeys_.clear();
  cachedValues_.clear();
}

Status HiveDatabase::Ready(std::chrono::milliseconds wait) {
  wait_ = wait;
  if (db_ != nullptr) {
    struct stat now {};
    if (::lstat(path_.c_str(), &now) != 0 || now.st_dev != device_ || now.st_ino != inode_) Disconnect();
  }
  if (db_ == nullptr) {
    if (const Status connected = Connect(); connected != kErrorSuccess) return connected;
  }
  return CheckDataVersion();
}

Status HiveDatabase::CheckDataVersion() {
  Reset reset(dataVersion_);
  const int step = sqlite3_step(dataVersion_);
  if (step != SQLITE_ROW) return Failed(step);
  const std::int64_t version = sqlite3_column_int64(dataVersion_, 0);
  if (!versionKnown_ || version != lastVersion_ || cachedValues_.size() + cachedKeys_.size() > kMostCached) {
    Forget();
  }
  lastVersion_ = version;
  versionKnown_ = true;
  return kErrorSuccess;
}

Status HiveDatabase::Begin() {
  Reset reset(begin_);
  const int step = sqlite3_step(begin_);
  return step == SQLITE_DONE ? kErrorSuccess : Failed(step);
}

Status HiveDatabase::Commit() {
  Status status = kErrorSuccess;
  {
    Reset reset(commit_);
    const int step = sqlite3_step(commit_);
    if (step != SQLITE_DONE) status = Failed(step);
  }
  if (sqlite3_get_autocommit(db_) == 0) {
    Reset reset(rollback_);
    sqlite3_step(rollback_);
  }
  // This connection's own commits leave data_version as it was.
  Forget();
  if (status == kErrorSuccess) {
    // Copies the log into the database file without taking the write lock or waiting for
    // anyone, so the next writer is not held up; a reader still in the log only postpones
    // this. Once the log is all copied back, readers read the file alone and the next writer
    // starts the log afresh; the last connection to close empties it.
    wait_ = std::chrono::milliseconds(0);
    sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  }
  return status;
}

sqlite3_stmt* HiveDatabase::PathStatement(std::size_t depth) {
  sqlite3_stmt*& statement = findPath_[depth - 1];
  if (statement != nullptr) return statement;
  // One join per name, each an index lookup on (parent, folded).
  std::string sql = "SELECT k" + std::to_string(depth) + ".id FROM reg_key k1";
  for (std::size_t i = 2; i <= depth; ++i) {
    const auto n = std::to_string(i);
    sql += " JOIN reg_key k" + n + " ON k" + n + ".parent = k" + std::to_string(i - 1) + ".id";
  }
  sql += " WHERE k1.parent = ?1";
  for (std::size_t i = 1; i <= depth; ++i) sql += " AND k" + std::to_string(i) + ".folded = ?" + std::to_string(i + 1);
  if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    statement = nullptr;
  }
  return statement;
}

Status HiveDatabase::FindPath(std::int64_t parent, const std::vector<std::string>& folded, std::int64_t& id) {
  if (const Status ready = Ready(kReadWait); ready != kErrorSuccess) return ready;
  auto cacheKey = std::make_pair(parent, JoinedPath(folded));
  if (const auto found = cachedKeys_.find(cacheKey); found != cachedKeys_.end()) {
    id = found->second;
    return kErrorSuccess;
  }
  std::int64_t at = parent;
  for (std::size_t start = 0; start < folded.size(); start += kPathStep) {
    const std::size_t depth = std::min(kPathStep, folded.size() - start);
    sqlite3_stmt* statement = PathStatement(depth);
    if (statement == nullptr) return Failed(sqlite3_errcode(db_));
    Reset reset(statement);
    sqlite3_bind_int64(statement, 1, at);
    for (std::size_t i = 0; i < depth; ++i) BindBlob(statement, static_cast<int>(i) + 2, folded[start + i]);
    const int step = sqlite3_step(statement);
    if (step == SQLITE_DONE) {
      at = 0;
      break;
    }
    if (step != SQLITE_ROW) return Failed(step);
    at = sqlite3_column_int64(statement, 0);
  }
  cachedKeys_.emplace(std::move(cacheKey), at);
  id = at;
  return kErrorSuccess;
}

std::int64_t HiveDatabase::FindKey(std::int64_t parent, std::string_view folded, Status& status) {
  Reset reset(findKey_);
  sqlite3_bind_int64(findKey_, 1, parent);
  BindBlob(findKey_, 2, folded);
  const int step = sqlite3_step(findKey_);
  if (step == SQLITE_ROW) return sqlite3_column_int64(findKey_, 0);
  if (step != SQLITE_DONE) status = Failed(step);
  return 0;
}

Status HiveDatabase::CreatePath(std::int64_t parent, const std::vector<std::string_view>& names,
                                const std::vector<std::string>& folded, std::int64_t& id) {
  if (const Status ready = Ready(kWriteWait); ready != kErrorSuccess) return ready;
  if (const Status begun = Begin(); begun != kErrorSuccess) return begun;
  Status status = kErrorSuccess;
  std::int64_t at = parent;
  for (std::size_t i = 0; i < names.size() && status == kErrorSuccess; ++i) {
    std::int64_t child = FindKey(at, folded[i], status);
    if (status == kErrorSuccess && child == 0) {
      Reset reset(insertKey_);
      sqlite3_bind_int64(insertKey_, 1, at);
      BindBlob(insertKey_, 2, names[i]);
      BindBlob(insertKey_, 3, folded[i]);
      const int step = sqlite3_step(insertKey_);
      if (step == SQLITE_DONE) {
        child = sqlite3_last_insert_rowid(db_);
      } else {
        status = Failed(step);
      }
    }
    at = child;
  }
  if (status != kErrorSuccess) {
    Reset reset(rollback_);
    sqlite3_step(rollback_);
    return status;
  }
  status = Commit();
  if (status == kErrorSuccess) id = at;
  return status;
}

Status HiveDatabase::SelectValue(std::int64_t key, const std::string& folded, RegType& type,
                                 std::vector<std::uint8_t>& data) {
  if (const Status ready = Ready(kReadWait); ready != kErrorSuccess) return ready;
  auto cacheKey = std::make_pair(key, folded);
  if (const auto found = cachedValues_.find(cacheKey); found != cachedValues_.end()) {
    type = found->second.type;
    data = found->second.data;
    return found->second.status;
  }
  CachedValue value;
  {
    Reset reset(selectValue_);
    sqlite3_bind_int64(selectValue_, 1, key);
    BindBlob(selectValue_, 2, folded);
    const int step = sqlite3_step(selectValue_);
    if (step == SQLITE_ROW) {
      value.type = static_cast<RegType>(sqlite3_column_int64(selectValue_, 0));
      const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(selectValue_, 1));
      value.data.assign(bytes, bytes + sqlite3_column_bytes(selectValue_, 1));
    } else if (step == SQLITE_DONE) {
      value.status = kErrorFileNotFound;
    } else {
      return Failed(step);
    }
  }
  type = value.type;
  data = value.data;
  const Status status = value.status;
  cachedValues_.emplace(std::move(cacheKey), std::move(value));
  return status;
}

Status HiveDatabase::UpsertValue(std::int64_t key, std::string_view name, std::string_view folded, RegType type,
                                 std::span<const std::uint8_t> data) {
  if (const Status ready = Ready(kWriteWait); ready != kErrorSuccess) return ready;
  if (const Status begun = Begin(); begun != kErrorSuccess) return begun;
  Status status = kErrorSuccess;
  if (key != 0) {
    Reset reset(keyExists_);
    sqlite3_bind_int64(keyExists_, 1, key);
    const int step = sqlite3_step(keyExists_);
    if (step == SQLITE_DONE) {
      status = kErrorKeyDeleted;
    } else if (step != SQLITE_ROW) {
      status = Failed(step);
    }
  }
  if (status == kErrorSuccess) {
    Reset reset(upsertValue_);
    sqlite3_bind_int64(upsertValue_, 1, key);
    BindBlob(upsertValue_, 2, name);
    BindBlob(upsertValue_, 3, folded);
    sqlite3_bind_int64(upsertValue_, 4, type);
    // A zero-length blob, never NULL, for empty data.
    sqlite3_bind_blob64(upsertValue_, 5, data.empty() ? "" : static_cast<const void*>(data.data()), data.size(),
                        SQLITE_STATIC);
    const int step = sqlite3_step(upsertValue_);
    if (step != SQLITE_DONE) status = Failed(step);
  }
  if (status != kErrorSuccess) {
    Reset reset(rollback_);
    sqlite3_step(rollback_);
    return status;
  }
  return Commit();
}

}  // namespace marvesk::platform::posix
