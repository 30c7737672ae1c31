#include "platform/posix/hive_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/posix/hive_image.h"

namespace marvesk::platform::posix {
namespace {

constexpr std::size_t kMostCached = 1024;
constexpr const char* kSchema =
    "CREATE TABLE reg_key("
    " id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
    " name BLOB NOT NULL, folded BLOB NOT NULL, UNIQUE(parent, folded));"
    "CREATE TABLE reg_value("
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
  switch (error) {
    case ENOENT: return kErrorFileNotFound;
    case EACCES:
    case EPERM: return kErrorAccessDenied;
    case ENOMEM: return kErrorNotEnoughMemory;
    default: return kErrorRegistryIoFailed;
  }
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = ::write(fd, bytes, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// One byte of the lock file, locked for this open file (an OFD lock, so threads and forks of one
// process wait for each other too); false when another open file holds it.
bool LockByte(int fd, short type, off_t byte) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = byte;
  range.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &range) == 0;
}

bool OthersWait(int fd) {
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 1;
  range.l_len = 1;
  return ::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
}

// The administrators' turn: byte 0 of a lock file that only the hive's administrator may open,
// so no one else can hold it. A process waiting for it shows so with a read lock on byte 1, and a
// process that did not wait lets it go first, so two busy writers alternate instead of one
// starving the other past the bound.
Status TakeTurn(const std::string& path, int& fd) {
  fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return FromErrno(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return kErrorRegistryIoFailed;
  const auto until = std::chrono::steady_clock::now() + HiveDatabase::kWriteWait;
  bool waiting = false;
  for (int attempt = 0;; ++attempt) {
    if (waiting || !OthersWait(fd)) {
      if (LockByte(fd, F_WRLCK, 0)) {
        if (waiting) LockByte(fd, F_UNLCK, 1);
        return kErrorSuccess;
      }
      if (errno != EAGAIN && errno != EACCES && errno != EINTR) return FromErrno(errno);
    }
    if (!waiting) waiting = LockByte(fd, F_RDLCK, 1);
    if (std::chrono::steady_clock::now() >= until) return kErrorBusy;
    // Short naps: another write holds the turn for a few milliseconds.
    ::usleep(attempt < 100 ? 100 : 500);
  }
}

// A connection to an empty database in memory that may grow.
sqlite3* BlankImage() {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
          SQLITE_OK ||
      sqlite3_deserialize(db, "main", nullptr, 0, 0, SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) !=
          SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

}  // namespace

HiveDatabase::HiveDatabase(std::string folder, std::string fileName, bool writable)
    : folder_(std::move(folder)),
      fileName_(std::move(fileName)),
      path_(folder_ + "/" + fileName_),
      writable_(writable),
      watch_(folder_) {}

HiveDatabase::~HiveDatabase() {
  Disconnect();
  UnmapChanges();
}

std::string HiveDatabase::LockPath() const { return folder_ + "/." + fileName_ + ".lock"; }

Status HiveDatabase::Failed(int code) const {
  switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return kErrorBusy;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
    case SQLITE_ERROR:  // a table or column missing: not our hive
      return kErrorRegistryCorrupt;
    case SQLITE_NOMEM:
    case SQLITE_FULL:
    case SQLITE_TOOBIG:
      return kErrorNotEnoughMemory;
    default:
      return kErrorRegistryIoFailed;
  }
}

Status HiveDatabase::Ready() {
  if (looked_ && Quiet()) return status_;
  return Look();
}

bool HiveDatabase::Quiet() {
  if (changes_ == nullptr) return !watch_.Changed();
  if (__atomic_load_n(changes_, __ATOMIC_ACQUIRE) != seenChanges_) return false;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  if (SameTime(now, lastWatchLook_)) return true;
  lastWatchLook_ = now;
  return !watch_.Changed();
}

void HiveDatabase::MapChanges(bool create) {
  const std::string path = folder_ + "/." + fileName_ + ".changes";
  struct stat info {};
  const bool writable = writable_ && create;
  if (changes_ != nullptr && (changesWritable_ || !writable) &&
      ::fstatat(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == changesDevice_ &&
      info.st_ino == changesInode_) {
    return;
  }
  UnmapChanges();
  const Fd file(::open(path.c_str(), (writable ? O_RDWR | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  // Mapped only when no other user could cut it (which would take this reader down): root's, or
  // this user's own, and closed to group and others.
  const bool trusted = (info.st_uid == 0 || info.st_uid == ::geteuid()) && (info.st_mode & 022) == 0;
  if (!trusted || (writable && info.st_uid != ::geteuid())) return;
  constexpr off_t kPage = 4096;
  if (writable && info.st_size < kPage && (::ftruncate(file.Get(), kPage) != 0 || ::fchmod(file.Get(), 0644) != 0)) {
    return;
  }
  if (!writable && info.st_size < kPage) return;
  void* mapped = ::mmap(nullptr, kPage, PROT_READ | (writable ? PROT_WRITE : 0), MAP_SHARED, file.Get(), 0);
  if (mapped == MAP_FAILED) return;
  changes_ = static_cast<std::uint64_t*>(mapped);
  changesWritable_ = writable;
  changesDevice_ = info.st_dev;
  changesInode_ = info.st_ino;
}

void HiveDatabase::UnmapChanges() {
  if (changes_ != nullptr) ::munmap(changes_, 4096);
  changes_ = nullptr;
  changesWritable_ = false;
}

Status HiveDatabase::Look(bool haveTurn) {
  // The counter is read before the file: a write that moves it afterwards is looked at again.
  MapChanges(false);
  if (changes_ != nullptr) seenChanges_ = __atomic_load_n(changes_, __ATOMIC_ACQUIRE);
  struct stat now {};
  if (::fstatat(AT_FDCWD, path_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    const int error = errno;
    Disconnect();
    looked_ = true;
    present_ = false;
    status_ = FromErrno(error);
    return status_;
  }
  if (looked_ && present_ && now.st_dev == identity_.device && now.st_ino == identity_.inode &&
      now.st_size == identity_.size && SameTime(now.st_mtim, identity_.modified) &&
      SameTime(now.st_ctim, identity_.changed)) {
    return status_;
  }
  status_ = Load();
  looked_ = true;
  if (former_ && writable_ && !haveTurn) {
    int lockFd = -1;
    const Status turn = TakeTurn(LockPath(), lockFd);
    const Fd lock(lockFd);
    status_ = turn == kErrorSuccess ? TakeOverFormer() : turn;
  } else if (former_ && writable_) {
    status_ = TakeOverFormer();
  }
  return status_;
}

Status HiveDatabase::Load() {
  Disconnect();
  present_ = false;
  former_ = false;
  // Never through a link, and never waiting: a FIFO opens at once and is turned away below.
  const Fd file(::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.Get() < 0) return errno == ELOOP ? kErrorRegistryIoFailed : FromErrno(errno);
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) return FromErrno(errno);
  present_ = true;
  identity_ = {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
  // A link, a folder, a FIFO or a device is not a hive; as root, neither is a file another user
  // may change.
  if (!S_ISREG(info.st_mode)) return kErrorRegistryIoFailed;
  if (::geteuid() == 0 && (info.st_uid != 0 || (info.st_mode & 022) != 0)) return kErrorRegistryIoFailed;
  const auto size = static_cast<std::size_t>(info.st_size);
  if (size > kMostBytes) return kErrorRegistryCorrupt;
  if (size < kHiveSealBytes) return kErrorRegistryCorrupt;

  auto* bytes = static_cast<unsigned char*>(sqlite3_malloc64(size));
  if (bytes == nullptr) return kErrorNotEnoughMemory;
  std::size_t got = 0;
  while (got < size) {
    const ssize_t read = ::pread(file.Get(), bytes + got, size - got, static_cast<off_t>(got));
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) break;
    got += static_cast<std::size_t>(read);
  }
  const std::span<const std::uint8_t> whole(bytes, got);
  const auto length = got == size ? SealedImageLength(whole) : std::nullopt;
  if (!length || !IsRollbackDatabase(whole.first(*length))) {
    former_ = !length && IsWalDatabase(whole);
    sqlite3_free(bytes);
    return got == size ? kErrorRegistryCorrupt : kErrorRegistryIoFailed;
  }
  return Open(bytes, *length, size);
}

Status HiveDatabase::Open(unsigned char* image, std::size_t length, std::size_t capacity) {
  Disconnect();
  sqlite3* db = nullptr;
  int code = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code == SQLITE_OK) {
    const unsigned flags = SQLITE_DESERIALIZE_FREEONCLOSE |
                           (writable_ ? SQLITE_DESERIALIZE_RESIZEABLE : SQLITE_DESERIALIZE_READONLY);
    code = sqlite3_deserialize(db, "main", image, static_cast<sqlite3_int64>(length),
                               static_cast<sqlite3_int64>(capacity), flags);
    image = nullptr;  // sqlite3_deserialize frees it when it fails
  }
  sqlite3_free(image);
  if (code != SQLITE_OK) {
    sqlite3_close(db);
    return Failed(code);
  }
  db_ = db;
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  return Prepare();
}

Status HiveDatabase::CreateEmpty() {
  // The new hive's first change is made in an empty image.
  Disconnect();
  db_ = BlankImage();
  if (db_ == nullptr) return kErrorNotEnoughMemory;
  sqlite3_extended_result_codes(db_, 1);
  const int code = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) {
    Disconnect();
    return Failed(code);
  }
  return Prepare();
}

Status HiveDatabase::Prepare() {
  int code = SQLITE_OK;
  const auto prepare = [&](const char* sql, sqlite3_stmt*& statement) {
    if (statement != nullptr) return true;
    code = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    return code == SQLITE_OK;
  };
  if (prepare("SELECT id FROM reg_key WHERE parent = ?1 AND folded = ?2", findKey_) &&
      prepare("SELECT 1 FROM reg_key WHERE id = ?1", keyExists_) &&
      prepare("INSERT INTO reg_key(parent, name, folded) VALUES(?1, ?2, ?3)", insertKey_) &&
      prepare("SELECT type, data FROM reg_value WHERE key = ?1 AND folded = ?2", selectValue_) &&
      prepare("INSERT INTO reg_value(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
              " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data",
              upsertValue_)) {
    return kErrorSuccess;
  }
  // Tables missing: another program's database, or none at all.
  const Status status = Failed(code);
  Disconnect();
  return status;
}

void HiveDatabase::Disconnect() {
  for (sqlite3_stmt** statement : {&findKey_, &keyExists_, &insertKey_, &selectValue_, &upsertValue_}) {
    sqlite3_finalize(*statement);
    *statement = nullptr;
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

Status HiveDatabase::Write(const std::function<Status()>& change) {
  if (!writable_) return kErrorAccessDenied;
  int lockFd = -1;
  const Status turn = TakeTurn(LockPath(), lockFd);
  const Fd lock(lockFd);
  if (turn != kErrorSuccess) return turn;
  // With the turn held only this process replaces the file: what is at the path now is current.
  watch_.Changed();
  Status status = Look(true);
  if (status == kErrorFileNotFound) status = CreateEmpty();
  if (status != kErrorSuccess) return status;
  Forget();

  if (const int begun = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr); begun != SQLITE_OK) return Failed(begun);
  status = change();
  if (status == kErrorSuccess) {
    const int committed = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (committed != SQLITE_OK) status = Failed(committed);
  }
  if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  if (status == kErrorSuccess) status = Publish();
  if (status != kErrorSuccess) {
    // What is in memory may hold the change that did not reach the file: read the file again.
    Disconnect();
    looked_ = false;
  }
  return status;
}

Status HiveDatabase::Publish() {
  sqlite3_int64 size = 0;
  const unsigned char* image = sqlite3_serialize(db_, "main", &size, SQLITE_SERIALIZE_NOCOPY);
  if (image == nullptr || size <= 0) return kErrorRegistryIoFailed;
  const std::span<const std::uint8_t> bytes(image, static_cast<std::size_t>(size));
  if (bytes.size() + kHiveSealBytes > kMostBytes) return kErrorNotEnoughMemory;
  const auto seal = HiveSeal(bytes);

  const Fd folder(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() < 0) return FromErrno(errno);
  // A name only administrators write; what a crash left there is thrown away.
  const std::string temporary = "." + fileName_ + ".new";
  ::unlinkat(folder.Get(), temporary.c_str(), 0);
  const Fd file(::openat(folder.Get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (file.Get() < 0) return FromErrno(errno);
  int error = 0;
  if (::fchmod(file.Get(), 0644) != 0 || !WriteAll(file.Get(), bytes.data(), bytes.size()) ||
      !WriteAll(file.Get(), seal.data(), seal.size()) || ::fsync(file.Get()) != 0) {
    error = errno != 0 ? errno : EIO;
  }
  if (error == 0 && ::renameat(folder.Get(), temporary.c_str(), folder.Get(), fileName_.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlinkat(folder.Get(), temporary.c_str(), 0);
    return error == ENOSPC ? kErrorNotEnoughMemory : FromErrno(error);
  }
  // The rename itself is on disk once the folder is.
  ::fsync(folder.Get());
  // Tells every reader's next read to look; this process already holds what it wrote.
  MapChanges(true);
  if (changesWritable_) seenChanges_ = __atomic_add_fetch(changes_, 1, __ATOMIC_RELEASE);
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) {
    looked_ = false;
    return kErrorSuccess;
  }
  identity_ = {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
  present_ = true;
  former_ = false;
  looked_ = true;
  status_ = kErrorSuccess;
  return kErrorSuccess;
}

Status HiveDatabase::TakeOverFormer() {
  former_ = false;
  // The former hive kept its log beside it; SQLite reads the two together.
  sqlite3* former = nullptr;
  int code = sqlite3_open_v2(path_.c_str(), &former, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (code == SQLITE_OK) sqlite3_busy_timeout(former, static_cast<int>(kWriteWait.count()));
  sqlite3_stmt* check = nullptr;
  if (code == SQLITE_OK) code = sqlite3_prepare_v2(former, "PRAGMA quick_check", -1, &check, nullptr);
  if (code == SQLITE_OK) {
    code = sqlite3_step(check);
    const auto* answer = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    code = code == SQLITE_ROW && answer != nullptr && std::strcmp(answer, "ok") == 0 ? SQLITE_OK : SQLITE_CORRUPT;
  }
  sqlite3_finalize(check);
  sqlite3* copy = code == SQLITE_OK ? BlankImage() : nullptr;
  if (code == SQLITE_OK && copy == nullptr) code = SQLITE_NOMEM;
  if (code == SQLITE_OK) {
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", former, "main");
    code = backup == nullptr ? sqlite3_errcode(copy) : sqlite3_backup_step(backup, -1);
    if (code == SQLITE_DONE) code = SQLITE_OK;
    sqlite3_backup_finish(backup);
  }
  sqlite3_close(former);
  sqlite3_int64 size = 0;
  const unsigned char* copied = code == SQLITE_OK ? sqlite3_serialize(copy, "main", &size, SQLITE_SERIALIZE_NOCOPY) : nullptr;
  auto* image = copied != nullptr && size >= 100 ? static_cast<unsigned char*>(sqlite3_malloc64(size)) : nullptr;
  if (image != nullptr) std::memcpy(image, copied, static_cast<std::size_t>(size));
  sqlite3_close(copy);
  if (code != SQLITE_OK) return Failed(code);
  if (image == nullptr) return kErrorNotEnoughMemory;
  // Copied page by page, the image still says WAL; in memory it is a rollback database.
  image[18] = 1;
  image[19] = 1;
  Status status = Open(image, static_cast<std::size_t>(size), static_cast<std::size_t>(size));
  if (status == kErrorSuccess) status = Publish();
  if (status != kErrorSuccess) {
    Disconnect();
    looked_ = false;
    return status;
  }
  for (const char* suffix : {"-wal", "-shm"}) ::unlink((path_ + suffix).c_str());
  return kErrorSuccess;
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
  if (const Status ready = Ready(); ready != kErrorSuccess) return ready;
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
  if (cachedKeys_.size() + cachedValues_.size() >= kMostCached) Forget();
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
  std::int64_t at = parent;
  const Status status = Write([&] {
    Status made = kErrorSuccess;
    at = parent;
    for (std::size_t i = 0; i < names.size() && made == kErrorSuccess; ++i) {
      std::int64_t child = FindKey(at, folded[i], made);
      if (made == kErrorSuccess && child == 0) {
        Reset reset(insertKey_);
        sqlite3_bind_int64(insertKey_, 1, at);
        BindBlob(insertKey_, 2, names[i]);
        BindBlob(insertKey_, 3, folded[i]);
        const int step = sqlite3_step(insertKey_);
        if (step == SQLITE_DONE) {
          child = sqlite3_last_insert_rowid(db_);
        } else {
          made = Failed(step);
        }
      }
      at = child;
    }
    return made;
  });
  if (status == kErrorSuccess) id = at;
  return status;
}

Status HiveDatabase::SelectValue(std::int64_t key, const std::string& folded, RegType& type,
                                 std::vector<std::uint8_t>& data) {
  if (const Status ready = Ready(); ready != kErrorSuccess) return ready;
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
      // A type that is no 32-bit number, or data that is not bytes, was not written by a registry.
      const sqlite3_int64 stored = sqlite3_column_int64(selectValue_, 0);
      if (sqlite3_column_type(selectValue_, 0) != SQLITE_INTEGER || stored < 0 ||
          stored > std::numeric_limits<RegType>::max() || sqlite3_column_type(selectValue_, 1) != SQLITE_BLOB) {
        return kErrorRegistryCorrupt;
      }
      value.type = static_cast<RegType>(stored);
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
  if (cachedKeys_.size() + cachedValues_.size() >= kMostCached) Forget();
  cachedValues_.emplace(std::move(cacheKey), std::move(value));
  return status;
}

Status HiveDatabase::UpsertValue(std::int64_t key, std::string_view name, std::string_view folded, RegType type,
                                 std::span<const std::uint8_t> data) {
  return Write([&] {
    if (key != 0) {
      Reset reset(keyExists_);
      sqlite3_bind_int64(keyExists_, 1, key);
      const int step = sqlite3_step(keyExists_);
      if (step == SQLITE_DONE) return kErrorKeyDeleted;
      if (step != SQLITE_ROW) return Failed(step);
    }
    Reset reset(upsertValue_);
    sqlite3_bind_int64(upsertValue_, 1, key);
    BindBlob(upsertValue_, 2, name);
    BindBlob(upsertValue_, 3, folded);
    sqlite3_bind_int64(upsertValue_, 4, type);
    // A zero-length blob, never NULL, for empty data.
    sqlite3_bind_blob64(upsertValue_, 5, data.empty() ? "" : static_cast<const void*>(data.data()), data.size(),
                        SQLITE_STATIC);
    const int step = sqlite3_step(upsertValue_);
    return step == SQLITE_DONE ? kErrorSuccess : Failed(step);
  });
}

}  // namespace marvesk::platform::posix
