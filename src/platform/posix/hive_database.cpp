#include "platform/posix/hive_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace marvesk::platform::posix {
namespace {

constexpr int kBusyTimeoutMs = 2000;
constexpr std::size_t kMostCached = 1024;
// Where SQLite keeps the big-endian file change counter, bumped by every commit in rollback mode.
constexpr off_t kChangeCounterOffset = 24;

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

}  // namespace

std::unique_ptr<HiveDatabase> HiveDatabase::Open(const std::string& path, bool writable) {
  auto database = std::unique_ptr<HiveDatabase>(new HiveDatabase());
  database->writable_ = writable;
  const int flags = writable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
  const bool existed = ::access(path.c_str(), F_OK) == 0;
  if (sqlite3_open_v2(path.c_str(), &database->db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    return nullptr;
  }
  sqlite3_busy_timeout(database->db_, kBusyTimeoutMs);
  if (writable) {
    if (!existed) ::chmod(path.c_str(), 0644);
    // A rollback journal, not WAL: readers without write rights need no shared-memory file.
    if (!database->Execute("PRAGMA journal_mode=DELETE;"
                           "PRAGMA synchronous=FULL;"
                           "CREATE TABLE IF NOT EXISTS reg_key("
                           " id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
                           " name BLOB NOT NULL, folded BLOB NOT NULL, UNIQUE(parent, folded));"
                           "CREATE TABLE IF NOT EXISTS reg_value("
                           " key INTEGER NOT NULL, name BLOB NOT NULL, folded BLOB NOT NULL,"
                           " type INTEGER NOT NULL, data BLOB NOT NULL,"
                           " PRIMARY KEY(key, folded)) WITHOUT ROWID;")) {
      return nullptr;
    }
  }
  if (!database->Prepare()) return nullptr;
  // Kept open for the database's whole life: closing any descriptor of the file would drop
  // SQLite's locks on it.
  database->counterFile_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return database;
}

HiveDatabase::~HiveDatabase() {
  for (sqlite3_stmt* statement : {findKey_, insertKey_, selectValue_, upsertValue_}) sqlite3_finalize(statement);
  for (sqlite3_stmt* statement : findPath_) sqlite3_finalize(statement);
  sqlite3_close(db_);
  if (counterFile_ >= 0) ::close(counterFile_);
}

bool HiveDatabase::Execute(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool HiveDatabase::Prepare() {
  const auto prepare = [this](const char* sql, sqlite3_stmt*& statement) {
    return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) == SQLITE_OK;
  };
  return prepare("SELECT id FROM reg_key WHERE parent = ?1 AND folded = ?2", findKey_) &&
         prepare("INSERT INTO reg_key(parent, name, folded) VALUES(?1, ?2, ?3)", insertKey_) &&
         prepare("SELECT type, data FROM reg_value WHERE key = ?1 AND folded = ?2", selectValue_) &&
         prepare("INSERT INTO reg_value(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
                 " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data",
                 upsertValue_);
}

bool HiveDatabase::CacheIsCurrent() {
  std::uint8_t bytes[4];
  const bool read = counterFile_ >= 0 && ::pread(counterFile_, bytes, sizeof bytes, kChangeCounterOffset) == 4;
  const std::uint32_t counter = (std::uint32_t{bytes[0]} << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
  if (!read || !counterKnown_ || counter != changeCounter_ || cachedValues_.size() + cachedKeys_.size() > kMostCached) {
    cachedKeys_.clear();
    cachedValues_.clear();
  }
  counterKnown_ = read;
  changeCounter_ = read ? counter : 0;
  return read;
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
    statement = nullptr;
  }
  return statement;
}

std::int64_t HiveDatabase::FindPath(std::int64_t parent, const std::vector<std::string>& folded) {
  const bool cacheable = CacheIsCurrent();
  auto cacheKey = std::make_pair(parent, JoinedPath(folded));
  if (cacheable) {
    if (const auto found = cachedKeys_.find(cacheKey); found != cachedKeys_.end()) return found->second;
  }
  std::int64_t id = parent;
  for (std::size_t start = 0; start < folded.size() && id >= 0; start += kPathStep) {
    const std::size_t depth = std::min(kPathStep, folded.size() - start);
    sqlite3_stmt* statement = PathStatement(depth);
    if (statement == nullptr) return -1;
    Reset reset(statement);
    sqlite3_bind_int64(statement, 1, id);
    for (std::size_t i = 0; i < depth; ++i) BindBlob(statement, static_cast<int>(i) + 2, folded[start + i]);
    const int step = sqlite3_step(statement);
    if (step == SQLITE_ROW) {
      id = sqlite3_column_int64(statement, 0);
    } else {
      id = step == SQLITE_DONE ? 0 : -1;
      break;
    }
  }
  if (cacheable && id >= 0) cachedKeys_.emplace(std::move(cacheKey), id);
  return id;
}

std::int64_t HiveDatabase::FindKey(std::int64_t parent, std::string_view folded) {
  Reset reset(findKey_);
  sqlite3_bind_int64(findKey_, 1, parent);
  BindBlob(findKey_, 2, folded);
  const int step = sqlite3_step(findKey_);
  if (step == SQLITE_ROW) return sqlite3_column_int64(findKey_, 0);
  return step == SQLITE_DONE ? 0 : -1;
}

std::int64_t HiveDatabase::InsertKey(std::int64_t parent, std::string_view name, std::string_view folded) {
  Reset reset(insertKey_);
  sqlite3_bind_int64(insertKey_, 1, parent);
  BindBlob(insertKey_, 2, name);
  BindBlob(insertKey_, 3, folded);
  if (sqlite3_step(insertKey_) != SQLITE_DONE) return -1;
  return sqlite3_last_insert_rowid(db_);
}

std::int64_t HiveDatabase::CreatePath(std::int64_t parent, const std::vector<std::string_view>& names,
                                      const std::vector<std::string>& folded) {
  if (!Execute("BEGIN IMMEDIATE")) return -1;
  std::int64_t id = parent;
  for (std::size_t i = 0; i < names.size() && id >= 0; ++i) {
    std::int64_t child = FindKey(id, folded[i]);
    if (child == 0) child = InsertKey(id, names[i], folded[i]);
    id = child;
  }
  if (id < 0 || !Execute("COMMIT")) {
    Execute("ROLLBACK");
    return -1;
  }
  return id;
}

HiveDatabase::Read HiveDatabase::SelectValue(std::int64_t key, const std::string& folded, RegType& type,
                                             std::vector<std::uint8_t>& data) {
  const bool cacheable = CacheIsCurrent();
  auto cacheKey = std::make_pair(key, folded);
  if (cacheable) {
    if (const auto found = cachedValues_.find(cacheKey); found != cachedValues_.end()) {
      type = found->second.type;
      data = found->second.data;
      return found->second.read;
    }
  }
  CachedValue value;
  {
    Reset reset(selectValue_);
    sqlite3_bind_int64(selectValue_, 1, key);
    BindBlob(selectValue_, 2, folded);
    const int step = sqlite3_step(selectValue_);
    if (step == SQLITE_ROW) {
      value.read = Read::Found;
      value.type = static_cast<RegType>(sqlite3_column_int64(selectValue_, 0));
      const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(selectValue_, 1));
      value.data.assign(bytes, bytes + sqlite3_column_bytes(selectValue_, 1));
    } else {
      value.read = step == SQLITE_DONE ? Read::Missing : Read::Failed;
    }
  }
  type = value.type;
  data = value.data;
  const Read read = value.read;
  if (cacheable && read != Read::Failed) cachedValues_.emplace(std::move(cacheKey), std::move(value));
  return read;
}

bool HiveDatabase::UpsertValue(std::int64_t key, std::string_view name, std::string_view folded, RegType type,
                               std::span<const std::uint8_t> data) {
  Reset reset(upsertValue_);
  sqlite3_bind_int64(upsertValue_, 1, key);
  BindBlob(upsertValue_, 2, name);
  BindBlob(upsertValue_, 3, folded);
  sqlite3_bind_int64(upsertValue_, 4, type);
  // A zero-length blob, never NULL, for empty data.
  sqlite3_bind_blob64(upsertValue_, 5, data.empty() ? "" : static_cast<const void*>(data.data()), data.size(),
                      SQLITE_STATIC);
  return sqlite3_step(upsertValue_) == SQLITE_DONE;
}

}  // namespace marvesk::platform::posix
