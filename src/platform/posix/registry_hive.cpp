#include "platform/posix/registry_hive.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace marvesk::platform::posix {
namespace {

constexpr int kBusyTimeoutMs = 2000;

const char* FileNameOf(RegKey root) {
  switch (root) {
    case kHkeyClassesRoot: return "HKEY_CLASSES_ROOT.sqlite";
    case kHkeyCurrentUser: return "HKEY_CURRENT_USER.sqlite";
    case kHkeyLocalMachine: return "HKEY_LOCAL_MACHINE.sqlite";
    case kHkeyUsers: return "HKEY_USERS.sqlite";
    default: return nullptr;
  }
}

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// The components of a key path. Doubled and trailing separators are ignored, as Windows does;
// a leading one makes the path bad.
bool SplitKeyPath(std::string_view path, std::vector<std::string_view>& parts) {
  if (!path.empty() && path.front() == '\\') return false;
  while (!path.empty()) {
    const auto cut = path.find('\\');
    const auto part = path.substr(0, cut);
    if (!part.empty()) parts.push_back(part);
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  return true;
}

bool MakeFolder(const std::string& folder) {
  // Each missing ancestor, readable by everyone so that anyone may read the hive.
  for (std::size_t cut = 1; cut != std::string::npos;) {
    cut = folder.find('/', cut + 1);
    const std::string part = folder.substr(0, cut);
    if (::mkdir(part.c_str(), 0755) == 0) {
      ::chmod(part.c_str(), 0755);  // whatever the umask
    } else if (errno != EEXIST) {
      return false;
    }
  }
  return true;
}

}  // namespace

// One root key's database, with its statements prepared once.
class RegistryHive::Database {
 public:
  static std::unique_ptr<Database> Open(const std::string& path, bool writable) {
    auto database = std::unique_ptr<Database>(new Database());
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
    return database;
  }

  ~Database() {
    for (sqlite3_stmt* statement : {findKey_, insertKey_, selectValue_, upsertValue_}) {
      sqlite3_finalize(statement);
    }
    sqlite3_close(db_);
  }

  bool Writable() const { return writable_; }

  // The child's id, 0 when it is missing, -1 when the database failed.
  std::int64_t FindKey(std::int64_t parent, std::string_view folded) {
    Reset reset(findKey_);
    sqlite3_bind_int64(findKey_, 1, parent);
    BindBlob(findKey_, 2, folded);
    const int step = sqlite3_step(findKey_);
    if (step == SQLITE_ROW) return sqlite3_column_int64(findKey_, 0);
    return step == SQLITE_DONE ? 0 : -1;
  }

  std::int64_t InsertKey(std::int64_t parent, std::string_view name, std::string_view folded) {
    Reset reset(insertKey_);
    sqlite3_bind_int64(insertKey_, 1, parent);
    BindBlob(insertKey_, 2, name);
    BindBlob(insertKey_, 3, folded);
    if (sqlite3_step(insertKey_) != SQLITE_DONE) return -1;
    return sqlite3_last_insert_rowid(db_);
  }

  // SQLITE_ROW with type and data filled, SQLITE_DONE when missing, else the failure.
  int SelectValue(std::int64_t key, std::string_view folded, RegType& type, std::vector<std::uint8_t>& data) {
    Reset reset(selectValue_);
    sqlite3_bind_int64(selectValue_, 1, key);
    BindBlob(selectValue_, 2, folded);
    const int step = sqlite3_step(selectValue_);
    if (step == SQLITE_ROW) {
      type = static_cast<RegType>(sqlite3_column_int64(selectValue_, 0));
      const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(selectValue_, 1));
      const int size = sqlite3_column_bytes(selectValue_, 1);
      data.assign(bytes, bytes + size);
    }
    return step;
  }

  bool UpsertValue(std::int64_t key, std::string_view name, std::string_view folded, RegType type,
                   std::span<const std::uint8_t> data) {
    Reset reset(upsertValue_);
    sqlite3_bind_int64(upsertValue_, 1, key);
    BindBlob(upsertValue_, 2, name);
    BindBlob(upsertValue_, 3, folded);
    sqlite3_bind_int64(upsertValue_, 4, type);
    // A zero-length blob, never NULL, for empty data.
    sqlite3_bind_blob64(upsertValue_, 5, data.empty() ? "" : static_cast<const void*>(data.data()),
                        data.size(), SQLITE_STATIC);
    return sqlite3_step(upsertValue_) == SQLITE_DONE;
  }

  bool Execute(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

 private:
  // Leaves a statement ready for its next use, whatever way the caller returns.
  struct Reset {
    explicit Reset(sqlite3_stmt* s) : statement(s) {}
    ~Reset() {
      sqlite3_reset(statement);
      sqlite3_clear_bindings(statement);
    }
    sqlite3_stmt* statement;
  };

  static void BindBlob(sqlite3_stmt* statement, int index, std::string_view bytes) {
    sqlite3_bind_blob64(statement, index, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_STATIC);
  }

  bool Prepare() {
    return PrepareOne("SELECT id FROM reg_key WHERE parent = ?1 AND folded = ?2", findKey_) &&
           PrepareOne("INSERT INTO reg_key(parent, name, folded) VALUES(?1, ?2, ?3)", insertKey_) &&
           PrepareOne("SELECT type, data FROM reg_value WHERE key = ?1 AND folded = ?2", selectValue_) &&
           PrepareOne("INSERT INTO reg_value(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
                      " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data",
                      upsertValue_);
  }

  bool PrepareOne(const char* sql, sqlite3_stmt*& statement) {
    return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) == SQLITE_OK;
  }

  sqlite3* db_ = nullptr;
  bool writable_ = false;
  sqlite3_stmt* findKey_ = nullptr;
  sqlite3_stmt* insertKey_ = nullptr;
  sqlite3_stmt* selectValue_ = nullptr;
  sqlite3_stmt* upsertValue_ = nullptr;
};

std::string RegistryHive::ConfiguredFolder() {
  const char* moved = std::getenv(kFolderVariable);
  return moved != nullptr && *moved != '\0' ? std::string(moved) : std::string(kSystemFolder);
}

RegistryHive::RegistryHive(std::string folder) : folder_(std::move(folder)) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  MakeFolder(folder_);
  struct stat info {};
  const uid_t user = ::geteuid();
  administrator_ = user == 0 || (::stat(folder_.c_str(), &info) == 0 && info.st_uid == user);
}

RegistryHive::~RegistryHive() = default;

RegistryHive::Database* RegistryHive::DatabaseOf(RegKey root) {
  if (const auto found = databases_.find(root); found != databases_.end()) return found->second.get();
  const char* fileName = FileNameOf(root);
  if (fileName == nullptr) return nullptr;
  const std::string path = folder_ + "/" + fileName;
  std::unique_ptr<Database> database;
  if (administrator_) database = Database::Open(path, true);
  // A missing database is opened again at the next call: an administrator may create it meanwhile.
  if (!database && ::access(path.c_str(), R_OK) == 0) database = Database::Open(path, false);
  if (!database) return nullptr;
  return databases_.emplace(root, std::move(database)).first->second.get();
}

bool RegistryHive::Resolve(RegKey handle, OpenedKey& opened) const {
  if (FileNameOf(handle) != nullptr) {
    opened = {handle, 0, administrator_ ? RegSam{0xF003F} : kKeyRead};
    return true;
  }
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return false;
  opened = found->second;
  return true;
}

RegKey RegistryHive::AddHandle(const OpenedKey& opened) {
  const RegKey handle = nextHandle_;
  nextHandle_ += 4;
  handles_.emplace(handle, opened);
  return handle;
}

Status RegistryHive::OpenKey(RegKey parent, std::string_view subKey, RegSam access, RegKey& key) {
  OpenedKey from;
  if (!Resolve(parent, from)) return kErrorInvalidHandle;
  std::vector<std::string_view> parts;
  if (!SplitKeyPath(subKey, parts)) return kErrorBadPathname;

  std::int64_t id = from.id;
  if (!parts.empty()) {
    Database* database = DatabaseOf(from.root);
    if (database == nullptr) return kErrorFileNotFound;
    for (const auto part : parts) {
      id = database->FindKey(id, Folded(part));
      if (id < 0) return kErrorRegistryIoFailed;
      if (id == 0) return kErrorFileNotFound;
    }
  }
  if ((access & kKeyWriteRights) != 0 && !administrator_) return kErrorAccessDenied;
  key = AddHandle({from.root, id, access});
  return kErrorSuccess;
}

Status RegistryHive::CreateKey(RegKey parent, std::string_view subKey, RegSam access, RegKey& key) {
  // An existing key is only opened, with the rights asked for.
  const Status opened = OpenKey(parent, subKey, access, key);
  if (opened != kErrorFileNotFound) return opened;
  if (!administrator_) return kErrorAccessDenied;

  OpenedKey from;
  Resolve(parent, from);
  std::vector<std::string_view> parts;
  SplitKeyPath(subKey, parts);
  Database* database = DatabaseOf(from.root);
  if (database == nullptr) return kErrorAccessDenied;
  if (!database->Writable()) return kErrorAccessDenied;

  if (!database->Execute("BEGIN IMMEDIATE")) return kErrorRegistryIoFailed;
  std::int64_t id = from.id;
  for (const auto part : parts) {
    const std::string folded = Folded(part);
    std::int64_t child = database->FindKey(id, folded);
    if (child == 0) child = database->InsertKey(id, part, folded);
    if (child < 0) {
      database->Execute("ROLLBACK");
      return kErrorRegistryIoFailed;
    }
    id = child;
  }
  if (!database->Execute("COMMIT")) {
    database->Execute("ROLLBACK");
    return kErrorRegistryIoFailed;
  }
  key = AddHandle({from.root, id, access});
  return kErrorSuccess;
}

Status RegistryHive::SetValue(RegKey key, std::string_view valueName, RegType type,
                              std::span<const std::uint8_t> data) {
  OpenedKey opened;
  if (!Resolve(key, opened)) return kErrorInvalidHandle;
  if ((opened.access & kKeySetValue) == 0) return kErrorAccessDenied;
  Database* database = DatabaseOf(opened.root);
  if (database == nullptr || !database->Writable()) return kErrorAccessDenied;

  // A text written without its terminating null is stored with one, as RegSetValueExA does.
  std::vector<std::uint8_t> terminated;
  if (IsStringType(type) && !data.empty() && data.back() != 0) {
    terminated.assign(data.begin(), data.end());
    terminated.push_back(0);
    data = terminated;
  }
  if (!database->UpsertValue(opened.id, valueName, Folded(valueName), type, data)) return kErrorRegistryIoFailed;
  return kErrorSuccess;
}

Status RegistryHive::QueryValue(RegKey key, std::string_view valueName, RegType* type, std::uint8_t* data,
                                std::uint32_t* byteCount) {
  OpenedKey opened;
  if (!Resolve(key, opened)) return kErrorInvalidHandle;
  if (data != nullptr && byteCount == nullptr) return kErrorInvalidParameter;
  if ((opened.access & kKeyQueryValue) == 0) return kErrorAccessDenied;
  Database* database = DatabaseOf(opened.root);
  if (database == nullptr) return kErrorFileNotFound;

  RegType storedType = kRegNone;
  std::vector<std::uint8_t> stored;
  const int step = database->SelectValue(opened.id, Folded(valueName), storedType, stored);
  if (step == SQLITE_DONE) return kErrorFileNotFound;
  if (step != SQLITE_ROW) return kErrorRegistryIoFailed;

  if (type != nullptr) *type = storedType;
  const auto size = static_cast<std::uint32_t>(stored.size());
  if (data != nullptr) {
    if (*byteCount < size) {
      *byteCount = size;
      return kErrorMoreData;
    }
    if (size > 0) std::memcpy(data, stored.data(), size);
  }
  if (byteCount != nullptr) *byteCount = size;
  return kErrorSuccess;
}

Status RegistryHive::CloseKey(RegKey key) {
  if (FileNameOf(key) != nullptr) return kErrorSuccess;
  return handles_.erase(key) == 1 ? kErrorSuccess : kErrorInvalidHandle;
}

}  // namespace marvesk::platform::posix
