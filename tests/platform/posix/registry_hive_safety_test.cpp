// The hive against other processes and a hostile file system: another user doing whatever it
// can with the file it may open (locks, transactions, journal-mode changes), other writers, a
// replaced file, damaged files, files that cannot be read, FIFOs, links, and folders other users
// may change.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/file.h>

#include "platform/posix/hive_image.h"
#include "platform/posix/registry_hive.h"
#include "support/temp_folder.h"

namespace marvesk::platform::posix {
namespace {

using testing::TempFolder;

constexpr const char* kPath = "SYSTEM\\CurrentControlSet\\Services\\USBSTOR";
constexpr const char* kFile = "HKEY_LOCAL_MACHINE.sqlite";
constexpr uid_t kNobody = 65534;

Status WriteDword(Registry& registry, const std::string& path, const std::string& name, std::uint32_t number) {
  RegKey key = 0;
  const Status created = registry.CreateKey(kHkeyLocalMachine, path, 0x3F, key);
  if (created != kErrorSuccess) return created;
  const Status written = registry.SetValue(key, name, kRegDword, DwordBytes(number));
  registry.CloseKey(key);
  return written;
}

// The status of opening the key read-only and reading the value; number holds the value.
Status ReadDword(Registry& registry, const std::string& path, const std::string& name, std::uint32_t& number) {
  RegKey key = 0;
  const Status opened = registry.OpenKey(kHkeyLocalMachine, path, kKeyQueryValue, key);
  if (opened != kErrorSuccess) return opened;
  std::uint32_t size = sizeof number;
  const Status read = registry.QueryValue(key, name, nullptr, reinterpret_cast<std::uint8_t*>(&number), &size);
  registry.CloseKey(key);
  return read;
}

std::int64_t ReadNumber(Registry& registry, const std::string& path = kPath, const std::string& name = "Start") {
  std::uint32_t number = 0;
  return ReadDword(registry, path, name, number) == kErrorSuccess ? number : -1;
}

// Another program's connection to the file, as the sqlite3 shell would hold it.
class Outside {
 public:
  explicit Outside(const std::string& path, int flags = SQLITE_OPEN_READWRITE) {
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) ADD_FAILURE() << "cannot open " << path;
    sqlite3_busy_timeout(db_, 5000);
  }
  ~Outside() { sqlite3_close(db_); }
  Outside(const Outside&) = delete;
  Outside& operator=(const Outside&) = delete;

  bool Exec(const std::string& sql) {
    char* error = nullptr;
    const bool done = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    if (!done) ADD_FAILURE() << sql << ": " << (error != nullptr ? error : "?");
    sqlite3_free(error);
    return done;
  }
  // The first column of the first row, or -1.
  std::int64_t Number(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    std::int64_t number = -1;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      number = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    return number;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The first byte of the only REG_DWORD the outside writes; values here stay below 256.
std::string SetStartSql(int number) {
  char sql[96];
  std::snprintf(sql, sizeof sql, "UPDATE reg_value SET data = x'%02x000000' WHERE folded = x'7374617274'", number);
  return sql;
}

// A child process that tells the parent when it is ready and then waits to be let go.
class Child {
 public:
  using Body = std::function<int(Child&)>;
  explicit Child(const Body& body) {
    if (::pipe(up_) != 0 || ::pipe(down_) != 0) ADD_FAILURE() << "no pipe";
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) _exit(body(*this));
  }
  ~Child() {
    if (pid_ > 0) Finish();
    for (int fd : {up_[0], up_[1], down_[0], down_[1]}) ::close(fd);
  }
  // In the child.
  void Ready() { (void)!::write(up_[1], "r", 1); }
  void Hold() {
    char c = 0;
    (void)!::read(down_[0], &c, 1);
  }
  // In the parent.
  void Go() { (void)!::write(down_[1], "g", 1); }
  bool WaitReady() {
    char c = 0;
    return ::read(up_[0], &c, 1) == 1;
  }
  int Finish() {
    (void)!::write(down_[1], "g", 1);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int up_[2] = {-1, -1};
  int down_[2] = {-1, -1};
};

// A change made outside Marvesk reaches a process that read the hive before within a clock tick;
// this waits for it, up to a generous bound.
bool Eventually(const std::function<bool()>& condition) {
  for (int attempt = 0; attempt < 5000; ++attempt) {
    if (condition()) return true;
    ::usleep(1000);
  }
  return condition();
}

bool BecomeNobody() { return ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0; }

// Runs body as a user who is not root: as nobody in a child when this is root, else here.
int AsNonRoot(const std::function<int()>& body) {
  if (::geteuid() != 0) return body();
  Child child([&](Child&) { return BecomeNobody() ? body() : 100; });
  return child.Finish();
}

// A hive folder of its own with Start = 3 written and every connection closed again.
class MadeHive {
 public:
  MadeHive() {
    ::chmod(folder_.Path().c_str(), 0755);
    RegistryHive hive(Folder());
    EXPECT_EQ(WriteDword(hive, kPath, "Start", 3), kErrorSuccess);
  }
  std::string Folder() const { return folder_.Path().string(); }
  std::string File() const { return folder_ / kFile; }
  const TempFolder& Temp() const { return folder_; }

 private:
  TempFolder folder_;
};

// Every lock another user can take on the hive file it may read: POSIX byte locks over every
// byte (SQLite's lock bytes among them), a whole-file flock, and a read transaction held open by
// an SQLite connection, which also tries to switch the journal mode. None of it may delay or
// fail the administrator's writes, and readers go on reading.
TEST(HiveSafety, NothingAnotherUserDoesWithTheFileHoldsOffAWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  MadeHive made;
  Child attacker([&](Child& self) {
    if (!BecomeNobody()) return 100;
    const int fd = ::open(made.File().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    struct flock whole {};
    whole.l_type = F_RDLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;  // every byte, past the end too
    if (::fcntl(fd, F_SETLK, &whole) != 0) return 2;
    // SQLite's own lock bytes (pending, reserved, shared range) and the -shm write lock's offset.
    const int other = ::open(made.File().c_str(), O_RDONLY | O_CLOEXEC);
    for (const off_t at : {off_t{120}, off_t{0x40000000}, off_t{0x40000001}, off_t{0x40000002}}) {
      struct flock one {};
      one.l_type = F_RDLCK;
      one.l_whence = SEEK_SET;
      one.l_start = at;
      one.l_len = at == 0x40000002 ? 510 : 1;
      ::fcntl(other, F_OFD_SETLK, &one);
    }
    if (::flock(other, LOCK_SH) != 0) return 3;
    Outside held(made.File(), SQLITE_OPEN_READONLY);
    if (!held.Exec("BEGIN") || held.Number("SELECT count(*) FROM reg_value") != 1) return 4;
    {
      // May not write the folder or the file: the switches fail, and change nothing.
      sqlite3* db = nullptr;
      sqlite3_open_v2(made.File().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
      sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA journal_mode=DELETE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
      self.Ready();
      self.Hold();
      sqlite3_close(db);
    }
    return 0;
  });
  ASSERT_TRUE(attacker.WaitReady());

  RegistryHive administrator(made.Folder());
  for (std::uint32_t number : {4u, 3u, 4u}) {
    ASSERT_EQ(WriteDword(administrator, kPath, "Start", number), kErrorSuccess);
    EXPECT_EQ(ReadNumber(administrator), number);
  }
  EXPECT_EQ(WriteDword(administrator, "SOFTWARE\\Marvesk", "Other", 1), kErrorSuccess) << "a new key too";
  EXPECT_EQ(AsNonRoot([&] {
              RegistryHive reader(made.Folder());
              return ReadNumber(reader) == 4 && ReadNumber(reader, "SOFTWARE\\Marvesk", "Other") == 1 ? 0 : 1;
            }),
            0)
      << "another user reads the new values while the locks are held";
  EXPECT_EQ(attacker.Finish(), 0);
}

// Administrators' processes take turns; a write waits for another one within a bound, and reads
// never wait at all.
TEST(HiveSafety, AWriteWaitsItsTurnWithinABoundAndReadsGoOn) {
  MadeHive made;
  const std::string turn = made.Folder() + "/.HKEY_LOCAL_MACHINE.sqlite.lock";
  const auto holdTurn = [&](bool letGo) {
    return [&, letGo](Child& self) {
      // As another administrator's write holds it: byte 0 of the lock file.
      const int fd = ::open(turn.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      struct flock byte {};
      byte.l_type = F_WRLCK;
      byte.l_whence = SEEK_SET;
      byte.l_len = 1;
      if (fd < 0 || ::fcntl(fd, F_OFD_SETLKW, &byte) != 0) return 1;
      self.Ready();
      self.Hold();
      if (letGo) ::usleep(300 * 1000);
      return 0;
    };
  };
  {
    Child writer(holdTurn(true));
    ASSERT_TRUE(writer.WaitReady());
    RegistryHive administrator(made.Folder());
    EXPECT_EQ(ReadNumber(administrator), 3) << "a read is not held up by a write";
    writer.Go();
    EXPECT_EQ(WriteDword(administrator, kPath, "Start", 4), kErrorSuccess) << "the write waits for the other";
    EXPECT_EQ(ReadNumber(administrator), 4);
    EXPECT_EQ(writer.Finish(), 0);
  }
  Child stuck(holdTurn(false));
  ASSERT_TRUE(stuck.WaitReady());
  RegistryHive administrator(made.Folder());
  EXPECT_EQ(WriteDword(administrator, kPath, "Start", 3), kErrorBusy) << "a writer that never lets go";
  EXPECT_EQ(ReadNumber(administrator), 4);
}

TEST(HiveSafety, TwoWritersLoseNothing) {
  MadeHive made;
  constexpr int kEach = 150;
  const auto writes = [&](char who) {
    return [&made, who](Child&) {
      RegistryHive hive(made.Folder());
      int failed = 0;
      for (int i = 0; i < kEach; ++i) {
        if (WriteDword(hive, kPath, std::string(1, who) + std::to_string(i), i) != kErrorSuccess) ++failed;
        if (WriteDword(hive, kPath, "Start", 3 + (i & 1)) != kErrorSuccess) ++failed;
      }
      return std::min(failed, 99);
    };
  };
  Child first(writes('A'));
  Child second(writes('B'));
  EXPECT_EQ(first.Finish(), 0);
  EXPECT_EQ(second.Finish(), 0);
  RegistryHive hive(made.Folder());
  for (const char who : {'A', 'B'}) {
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(ReadNumber(hive, kPath, std::string(1, who) + std::to_string(i)), i);
  }
}

// A change made to the file outside Marvesk, even through SQLite and even by root, breaks the
// seal: every reader, the administrator too, then reads the hive as damaged, and the
// administrator does not write over it.
TEST(HiveSafety, AFileChangedOutsideMarveskReadsAsDamaged) {
  MadeHive made;
  RegistryHive reader(made.Folder());
  ASSERT_EQ(ReadNumber(reader), 3);
  {
    Outside outside(made.File());
    outside.Exec(SetStartSql(4));
  }
  std::uint32_t number = 0;
  EXPECT_TRUE(Eventually([&] { return ReadDword(reader, kPath, "Start", number) == kErrorRegistryCorrupt; }))
      << "a reader that read it before";
  RegistryHive administrator(made.Folder());
  EXPECT_EQ(ReadDword(administrator, kPath, "Start", number), kErrorRegistryCorrupt);
  EXPECT_EQ(WriteDword(administrator, kPath, "Start", 3), kErrorRegistryCorrupt);
}

// A value type is a 32-bit number: a stored type beyond that, even in a sealed hive, reads as
// damage, never cut down to another type.
TEST(HiveSafety, AValueTypeBeyondThirtyTwoBitsIsDamageNotCutDown) {
  for (const std::int64_t type : {std::int64_t{0xFFFFFFFF}, std::int64_t{0x100000004}, std::int64_t{-1}}) {
    SCOPED_TRACE(type);
    MadeHive made;
    std::string bytes;
    {
      std::ifstream in(made.File(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The image alone, changed with SQLite as a file of its own, then sealed as the administrator would.
    const std::string image = made.Temp().Write("image", bytes.substr(0, bytes.size() - kHiveSealBytes));
    Outside(image).Exec("UPDATE reg_value SET type = " + std::to_string(type));
    std::ifstream in(image, std::ios::binary);
    std::string changed(std::istreambuf_iterator<char>(in), {});
    const auto seal = HiveSeal({reinterpret_cast<const std::uint8_t*>(changed.data()), changed.size()});
    changed.append(reinterpret_cast<const char*>(seal.data()), seal.size());
    std::filesystem::remove(made.File());
    made.Temp().Write(kFile, changed);

    RegistryHive reader(made.Folder());
    RegKey key = 0;
    ASSERT_EQ(reader.OpenKey(kHkeyLocalMachine, kPath, kKeyQueryValue, key), kErrorSuccess);
    RegType read = 0;
    std::uint32_t size = 0;
    EXPECT_EQ(reader.QueryValue(key, "Start", &read, nullptr, &size),
              type == 0xFFFFFFFF ? kErrorSuccess : kErrorRegistryCorrupt);
    if (type == 0xFFFFFFFF) {
      EXPECT_EQ(read, 0xFFFFFFFFu);
    }
  }
}

// An outside connection that holds the file locked exclusively changes nothing for a reader.
TEST(HiveSafety, AReadNeverWaitsForALockOnTheFile) {
  MadeHive made;
  Outside outside(made.File());
  outside.Exec("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE");
  RegistryHive reader(made.Folder());
  EXPECT_EQ(ReadNumber(reader), 3);
  RegistryHive administrator(made.Folder());
  EXPECT_EQ(WriteDword(administrator, kPath, "Start", 4), kErrorSuccess);
  EXPECT_EQ(ReadNumber(reader), 4);
  outside.Exec("ROLLBACK");
}

TEST(HiveSafety, AFileReplacedUnderTheSameNameIsReopened) {
  MadeHive made;
  RegistryHive hive(made.Folder());
  ASSERT_EQ(ReadNumber(hive), 3);

  TempFolder elsewhere;
  {
    RegistryHive replacement(elsewhere.Path().string());
    ASSERT_EQ(WriteDword(replacement, "SOFTWARE\\Only\\There", "Start", 1), kErrorSuccess);
    ASSERT_EQ(WriteDword(replacement, kPath, "Start", 7), kErrorSuccess);
  }
  ASSERT_EQ(std::rename((elsewhere / kFile).c_str(), made.File().c_str()), 0);

  EXPECT_TRUE(Eventually([&] { return ReadNumber(hive) == 7; }));
  EXPECT_EQ(ReadNumber(hive, "SOFTWARE\\Only\\There"), 1);
  ASSERT_EQ(WriteDword(hive, kPath, "Start", 5), kErrorSuccess);
  EXPECT_EQ(Outside(made.File(), SQLITE_OPEN_READONLY).Number("SELECT count(*) FROM reg_value WHERE data = x'05000000'"), 1)
      << "the write went into the file now under the name";
}

// A database that exists but cannot be read is never "not found": only a hive not made yet is.
TEST(HiveSafety, ADatabaseThatCannotBeReadSaysWhy) {
  const struct {
    const char* name;
    std::function<void(const MadeHive&)> make;
    Status administrator;  // opening the key as the hive's administrator, who then writes
    Status reader;         // opening it as a user who is not root
    bool readerIsAnotherUser;  // the row needs a reader who does not own the folder
  } rows[] = {
      {"damaged", [](const MadeHive& made) { made.Temp().Write(kFile, std::string(8192, 'x')); },
       kErrorRegistryCorrupt, kErrorRegistryCorrupt, false},
      {"another program's database",
       [](const MadeHive& made) {
         std::filesystem::remove(made.File());
         Outside(made.File(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE).Exec("CREATE TABLE notes(text)");
         ::chmod(made.File().c_str(), 0644);
       },
       kErrorRegistryCorrupt, kErrorRegistryCorrupt, false},
      {"a folder in its place",
       [](const MadeHive& made) {
         std::filesystem::remove(made.File());
         std::filesystem::create_directory(made.File());
       },
       kErrorRegistryIoFailed, kErrorRegistryIoFailed, false},
      {"unreadable", [](const MadeHive& made) { ::chmod(made.File().c_str(), 0); },
       ::geteuid() == 0 ? kErrorSuccess : kErrorAccessDenied, kErrorAccessDenied, false},
      {"in a folder the reader may not enter", [](const MadeHive& made) { ::chmod(made.Folder().c_str(), 0); },
       kErrorSuccess, kErrorAccessDenied, false},
      {"an empty file", [](const MadeHive& made) { made.Temp().Write(kFile, ""); }, kErrorRegistryCorrupt,
       kErrorRegistryCorrupt, false},
      {"a FIFO in its place",
       [](const MadeHive& made) {
         std::filesystem::remove(made.File());
         ::mkfifo(made.File().c_str(), 0644);
       },
       kErrorRegistryIoFailed, kErrorRegistryIoFailed, false},
      {"FIFOs and a stale log where SQLite would look",
       [](const MadeHive& made) {
         ::mkfifo((made.File() + "-shm").c_str(), 0644);
         ::mkfifo((made.File() + "-journal").c_str(), 0644);
         made.Temp().Write(std::string(kFile) + "-wal", std::string(32, '\x37'));
       },
       kErrorSuccess, kErrorSuccess, false},
      {"a hive from before images were sealed, taken over by the administrator",
       [](const MadeHive& made) {
         std::filesystem::remove(made.File());
         Outside former(made.File(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
         former.Exec("PRAGMA journal_mode=WAL");
         former.Exec("CREATE TABLE reg_key(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name BLOB NOT NULL,"
                     " folded BLOB NOT NULL, UNIQUE(parent, folded));"
                     "CREATE TABLE reg_value(key INTEGER NOT NULL, name BLOB NOT NULL, folded BLOB NOT NULL,"
                     " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, folded)) WITHOUT ROWID;"
                     "INSERT INTO reg_key VALUES(1, 0, 'SYSTEM', 'system');");
         ::chmod(made.File().c_str(), 0644);
       },
       kErrorFileNotFound, kErrorRegistryCorrupt, false},
      {"not made yet", [](const MadeHive& made) { std::filesystem::remove(made.File()); }, kErrorFileNotFound,
       kErrorFileNotFound, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.readerIsAnotherUser && ::geteuid() != 0) {
      std::printf("only root can read as another user; the row \"%s\" is skipped\n", row.name);
      continue;
    }
    MadeHive made;
    row.make(made);
    EXPECT_EQ(AsNonRoot([&] {
                RegistryHive reader(made.Folder());
                RegKey key = 0;
                const Status status = reader.OpenKey(kHkeyLocalMachine, kPath, kKeyQueryValue, key);
                return status == row.reader ? 0 : 1 + status % 250;
              }),
              0)
        << "expected " << row.reader;
    ::chmod(made.Folder().c_str(), 0755);
    // The administrator repairs what a reader may not, and writes unless the file is no hive.
    RegistryHive administrator(made.Folder());
    RegKey key = 0;
    EXPECT_EQ(administrator.OpenKey(kHkeyLocalMachine, kPath, kKeyQueryValue, key), row.administrator);
    const bool writable = row.administrator == kErrorSuccess || row.administrator == kErrorFileNotFound;
    EXPECT_EQ(WriteDword(administrator, kPath, "Start", 4), writable ? kErrorSuccess : row.administrator);
    if (writable) {
      EXPECT_EQ(ReadNumber(administrator), 4);
    }
  }
}

// Nothing is written through a link in place of the hive, its temporary name or its lock.
TEST(HiveSafety, LinksAreNotFollowed) {
  for (const std::string& name : {std::string(kFile), "." + std::string(kFile) + ".new", "." + std::string(kFile) + ".lock",
                                 "." + std::string(kFile) + ".changes"}) {
    SCOPED_TRACE("link as " + name);
    TempFolder folder;
    TempFolder other;
    const std::string victim = other.Write("victim", "left alone");
    ASSERT_EQ(::symlink(victim.c_str(), (folder / name).c_str()), 0);
    {
      RegistryHive hive(folder.Path().string());
      const Status written = WriteDword(hive, kPath, "Start", 4);
      if (name.front() != '.' || name.ends_with(".lock")) {
        EXPECT_EQ(written, kErrorRegistryIoFailed);
      } else {
        EXPECT_EQ(written, kErrorSuccess) << "a link at the temporary name is thrown away, at the counter's ignored";
      }
    }
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "left alone");
  }
}

// The change counter beside the hive is trusted only when the administrator made it: one of
// another user's (as if planted before the folder was closed) is ignored, one too short to map
// is not mapped by a reader (the administrator makes its own a page long); reads then look at the
// folder's watch every time.
TEST(HiveSafety, AChangeCounterTheAdministratorDidNotMakeIsIgnored) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  for (const bool short_ : {false, true}) {
    SCOPED_TRACE(short_ ? "too short" : "another user's");
    MadeHive made;
    const std::string counter = made.Folder() + "/." + kFile + ".changes";
    std::filesystem::remove(counter);
    made.Temp().Write("." + std::string(kFile) + ".changes", std::string(short_ ? 7 : 4096, '\0'));
    if (!short_) {
      ASSERT_EQ(::chown(counter.c_str(), kNobody, kNobody), 0);
    }
    RegistryHive reader(made.Folder());
    ASSERT_EQ(ReadNumber(reader), 3);
    RegistryHive administrator(made.Folder());
    for (std::uint32_t number : {4u, 3u, 4u}) {
      ASSERT_EQ(WriteDword(administrator, kPath, "Start", number), kErrorSuccess);
      EXPECT_EQ(ReadNumber(reader), number) << "seen at once";
    }
    if (!short_) {
      std::ifstream in(counter, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(4096, '\0')) << "left as it was";
    }
  }
}

// As root, the way to the hive is walked name by name without following links; every folder on
// it must be root's and closed to others. The refusal names the folder and why, and nothing is
// made or written before the check.
TEST(HiveSafety, RootRefusesAFolderOtherUsersMayChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "the rule is root's";
  struct Row {
    const char* name;
    // Makes the case below parent and gives the hive folder and the folder at fault.
    std::function<std::pair<std::string, std::string>(const TempFolder&)> make;
    const char* why;  // nullptr: accepted
  };
  const auto folder = [](const TempFolder& parent, const char* name, uid_t owner, mode_t mode) {
    const std::string path = parent.MakeFolder(name);
    ::chmod(path.c_str(), mode);
    ::chown(path.c_str(), owner, owner);
    return path;
  };
  const Row rows[] = {
      {"root's, written by root alone", [&](const TempFolder& p) { return std::pair{folder(p, "hive", 0, 0755), std::string()}; },
       nullptr},
      {"another user's",
       [&](const TempFolder& p) { const auto f = folder(p, "hive", kNobody, 0755); return std::pair{f, f}; },
       "belongs to user nobody"},
      {"writable by its group",
       [&](const TempFolder& p) { const auto f = folder(p, "hive", 0, 0775); return std::pair{f, f}; },
       "may be changed by others"},
      {"writable by others, even sticky",
       [&](const TempFolder& p) { const auto f = folder(p, "hive", 0, 01777); return std::pair{f, f}; },
       "may be changed by others"},
      {"in a folder others may write",
       [&](const TempFolder& p) {
         const auto above = folder(p, "above", 0, 0777);
         return std::pair{folder(p, "above/hive", 0, 0755), above};
       },
       "may be changed by others"},
      {"in a sticky folder others may write",
       [&](const TempFolder& p) {
         folder(p, "above", 0, 01777);
         return std::pair{folder(p, "above/hive", 0, 0755), std::string()};
       },
       nullptr},
      {"a link to root's folder",
       [&](const TempFolder& p) {
         folder(p, "real", 0, 0755);
         ::symlink("real", (p / "hive").c_str());
         return std::pair{p / "hive", p / "hive"};
       },
       "is a link"},
      {"through a link in a folder another user owns",
       [&](const TempFolder& p) {
         const auto theirs = folder(p, "theirs", kNobody, 0755);
         folder(p, "real/hive", 0, 0755);
         ::symlink((p / "real").c_str(), (theirs + "/x").c_str());
         return std::pair{theirs + "/x/hive", theirs};
       },
       "belongs to user nobody"},
      {"a file on the way",
       [&](const TempFolder& p) {
         const auto file = p.Write("file", "");
         return std::pair{file + "/hive", file};
       },
       "is not a folder"},
      {"missing, below a folder another user owns",
       [&](const TempFolder& p) {
         const auto theirs = folder(p, "theirs", kNobody, 0755);
         return std::pair{theirs + "/new/hive", theirs};
       },
       "belongs to user nobody"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempFolder parent;
    ::chmod(parent.Path().c_str(), 0755);
    const auto [hiveFolder, atFault] = row.make(parent);
    RegistryHive hive(hiveFolder);
    EXPECT_EQ(hive.Refusal().empty(), row.why == nullptr) << hive.Refusal();
    if (row.why == nullptr) {
      EXPECT_EQ(WriteDword(hive, kPath, "Start", 4), kErrorSuccess);
      continue;
    }
    EXPECT_NE(hive.Refusal().find(atFault + " " + row.why), std::string::npos) << hive.Refusal();
    EXPECT_EQ(WriteDword(hive, kPath, "Start", 4), kErrorRegistryIoFailed);
    std::uint32_t number = 0;
    EXPECT_EQ(ReadDword(hive, kPath, "Start", number), kErrorRegistryIoFailed);
    EXPECT_FALSE(std::filesystem::exists(hiveFolder + "/" + kFile));
    EXPECT_FALSE(std::filesystem::exists(parent / "theirs/new")) << "nothing is made before the check";
    EXPECT_FALSE(std::filesystem::exists(parent / "real/hive/" + kFile));
  }
}

}  // namespace
}  // namespace marvesk::platform::posix
