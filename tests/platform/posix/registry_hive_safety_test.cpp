// The hive against other processes and a hostile file system: readers that hold a transaction,
// other writers, outside changes of journal mode, a replaced file, files that cannot be read,
// links, and a folder other users may change.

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

#include "platform/posix/hive_database.h"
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

// What the measurement did: any user who can read the hive keeps a read transaction open
// (sqlite3 -readonly HIVE, BEGIN; SELECT ...) while the administrator locks.
TEST(HiveSafety, AReaderHoldingATransactionNeverHoldsOffTheWrite) {
  for (const bool otherUser : {false, true}) {
    if (otherUser && ::geteuid() != 0) {
      std::printf("only root can hold the transaction as another user; that row is skipped\n");
      continue;
    }
    SCOPED_TRACE(otherUser ? "reader is another user" : "reader is the administrator's own user");
    MadeHive made;
    Child reader([&](Child& self) {
      if (otherUser && !BecomeNobody()) return 100;
      Outside held(made.File(), SQLITE_OPEN_READONLY);
      held.Exec("BEGIN");
      if (held.Number("SELECT count(*) FROM reg_value") != 1) return 1;
      self.Ready();
      self.Hold();
      // Still inside its transaction, it sees what was there when it began.
      return held.Number("SELECT data = x'03000000' FROM reg_value WHERE folded = x'7374617274'") == 1 ? 0 : 2;
    });
    ASSERT_TRUE(reader.WaitReady());

    RegistryHive administrator(made.Folder());
    EXPECT_EQ(WriteDword(administrator, kPath, "Start", 4), kErrorSuccess);
    EXPECT_EQ(WriteDword(administrator, "SOFTWARE\\Marvesk", "Other", 1), kErrorSuccess) << "a new key too";
    EXPECT_EQ(ReadNumber(administrator), 4);
    EXPECT_EQ(reader.Finish(), 0);
    EXPECT_EQ(Outside(made.File(), SQLITE_OPEN_READONLY).Number("SELECT count(*) FROM reg_value"), 2);
  }
}

TEST(HiveSafety, AWriteWaitsItsTurnWithinABoundAndReadsGoOn) {
  MadeHive made;
  {
    Child writer([&](Child& self) {
      Outside other(made.File());
      other.Exec("BEGIN IMMEDIATE");
      self.Ready();
      self.Hold();
      ::usleep(300 * 1000);
      other.Exec(SetStartSql(7) + "; COMMIT");
      return 0;
    });
    ASSERT_TRUE(writer.WaitReady());
    RegistryHive administrator(made.Folder());
    EXPECT_EQ(ReadNumber(administrator), 3) << "a read is not held up by another writer";
    writer.Go();
    EXPECT_EQ(WriteDword(administrator, kPath, "Start", 4), kErrorSuccess) << "the write waits for the other";
    EXPECT_EQ(ReadNumber(administrator), 4) << "and comes after it";
    EXPECT_EQ(writer.Finish(), 0);
  }
  Child stuck([&](Child& self) {
    Outside other(made.File());
    other.Exec("BEGIN IMMEDIATE");
    self.Ready();
    self.Hold();
    return 0;
  });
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

// The hive's own connection does not follow another program's switch of journal mode: it has
// to see every commit in each mode, and the commits after a switch to WAL.
TEST(HiveSafety, TheCacheSeesEveryCommitWhateverTheJournalMode) {
  for (const char* mode : {"DELETE", "TRUNCATE", "PERSIST", "WAL"}) {
    SCOPED_TRACE(mode);
    MadeHive made;
    Outside outside(made.File());
    outside.Exec(std::string("PRAGMA journal_mode=") + mode);
    HiveDatabase reader(made.File(), false);
    std::int64_t key = 0;
    ASSERT_EQ(reader.FindPath(0, {"system", "currentcontrolset", "services", "usbstor"}, key), kErrorSuccess);
    ASSERT_GT(key, 0);
    const auto start = [&] {
      RegType type = 0;
      std::vector<std::uint8_t> data;
      return reader.SelectValue(key, "start", type, data) == kErrorSuccess && !data.empty() ? int{data[0]} : -1;
    };
    EXPECT_EQ(start(), 3);
    for (int number : {4, 5}) {
      outside.Exec(SetStartSql(number));
      EXPECT_EQ(start(), number);
    }
    outside.Exec("PRAGMA journal_mode=WAL");
    for (int number : {6, 7}) {
      outside.Exec(SetStartSql(number));
      EXPECT_EQ(start(), number) << "after the switch to WAL";
    }
  }
}

TEST(HiveSafety, AReadThatFindsTheDatabaseBusyAnswersAtOnce) {
  MadeHive made;
  Outside outside(made.File());
  outside.Exec("PRAGMA journal_mode=DELETE");
  HiveDatabase reader(made.File(), false);
  std::int64_t key = 0;
  ASSERT_EQ(reader.FindPath(0, {"system"}, key), kErrorSuccess);
  outside.Exec("BEGIN EXCLUSIVE; " + SetStartSql(4));
  EXPECT_EQ(reader.FindPath(0, {"software"}, key), kErrorBusy);
  outside.Exec("COMMIT");
  EXPECT_EQ(reader.FindPath(0, {"system"}, key), kErrorSuccess);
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

  EXPECT_EQ(ReadNumber(hive), 7);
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
      {"a hot journal left by a crashed writer",
       [](const MadeHive& made) {
         Outside(made.File()).Exec("PRAGMA journal_mode=DELETE");
         const std::string journal = made.File() + "-journal";
         {
           Outside writer(made.File());
           // Unsynced, the journal carries its header from the start, as one cut off mid-commit does.
           writer.Exec("PRAGMA synchronous=OFF; BEGIN IMMEDIATE; " + SetStartSql(9));
           std::filesystem::copy_file(journal, journal + ".saved");
           writer.Exec("ROLLBACK");
         }
         std::filesystem::rename(journal + ".saved", journal);
       },
       kErrorSuccess, kErrorRegistryIoFailed, true},
      {"its log removed by another program",
       [](const MadeHive& made) {
         std::filesystem::remove(made.File() + "-wal");
         std::filesystem::remove(made.File() + "-shm");
       },
       kErrorSuccess, kErrorRegistryIoFailed, true},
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

// Nothing is written through a link in place of the database, its log or its index.
TEST(HiveSafety, LinksAreNotFollowed) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    SCOPED_TRACE(std::string("link as ") + kFile + suffix);
    TempFolder folder;
    TempFolder other;
    const std::string victim = other.Write("victim", "left alone");
    ASSERT_EQ(::symlink(victim.c_str(), (folder / (std::string(kFile) + suffix)).c_str()), 0);
    {
      // Without its log the hive may still work in rollback mode; without the database it may not.
      RegistryHive hive(folder.Path().string());
      const Status written = WriteDword(hive, kPath, "Start", 4);
      if (*suffix == '\0') {
        EXPECT_EQ(written, kErrorRegistryIoFailed);
      }
    }
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "left alone");
  }
}

TEST(HiveSafety, RootRefusesAFolderOtherUsersMayChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "the rule is root's";
  const struct {
    const char* name;
    uid_t owner;
    mode_t mode;
    mode_t parentMode;
    bool refused;
  } rows[] = {
      {"root's, written by root alone", 0, 0755, 0755, false},
      {"another user's", kNobody, 0755, 0755, true},
      {"writable by its group", 0, 0775, 0755, true},
      {"writable by others", 0, 0757, 0755, true},
      {"in a folder others may write", 0, 0755, 0777, true},
      {"in a sticky folder others may write", 0, 0755, 01777, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempFolder parent;
    const std::string folder = parent.MakeFolder("hive");
    ASSERT_EQ(::chmod(parent.Path().c_str(), row.parentMode), 0);
    ASSERT_EQ(::chmod(folder.c_str(), row.mode), 0);
    ASSERT_EQ(::chown(folder.c_str(), row.owner, row.owner), 0);
    RegistryHive hive(folder);
    EXPECT_EQ(hive.Refusal().empty(), !row.refused) << hive.Refusal();
    if (!row.refused) continue;
    EXPECT_NE(hive.Refusal().find(folder), std::string::npos) << hive.Refusal();
    EXPECT_EQ(WriteDword(hive, kPath, "Start", 4), kErrorRegistryIoFailed);
    std::uint32_t number = 0;
    EXPECT_EQ(ReadDword(hive, kPath, "Start", number), kErrorRegistryIoFailed);
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + kFile));
  }
}

}  // namespace
}  // namespace marvesk::platform::posix
