// What the emulated registry adds to Windows' behaviour: files on disk, other processes, and
// the administrator rule.

#include "platform/posix/registry_hive.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace marvesk::platform::posix {
namespace {

using testing::TempFolder;

constexpr const char* kPath = "SYSTEM\\CurrentControlSet\\Services\\USBSTOR";

Status WriteDword(Registry& registry, const char* path, const char* name, std::uint32_t number) {
  RegKey key = 0;
  const Status created = registry.CreateKey(kHkeyLocalMachine, path, 0x3F, key);
  if (created != kErrorSuccess) return created;
  const Status written = registry.SetValue(key, name, kRegDword, DwordBytes(number));
  registry.CloseKey(key);
  return written;
}

// The value's number, or -1 when the key cannot be opened read-only or the value read.
std::int64_t ReadDword(Registry& registry, const char* path, const char* name) {
  RegKey key = 0;
  if (registry.OpenKey(kHkeyLocalMachine, path, kKeyQueryValue, key) != kErrorSuccess) return -1;
  std::uint32_t number = 0;
  std::uint32_t size = sizeof number;
  const Status read = registry.QueryValue(key, name, nullptr, reinterpret_cast<std::uint8_t*>(&number), &size);
  registry.CloseKey(key);
  return read == kErrorSuccess ? number : -1;
}

// Runs body in a child process and gives its exit code.
int InChild(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(RegistryHive, KeepsValuesInOneDatabasePerRootKey) {
  TempFolder folder;
  {
    RegistryHive hive(folder.Path().string());
    ASSERT_EQ(WriteDword(hive, kPath, "Start", 4), kErrorSuccess);
  }
  EXPECT_TRUE(std::filesystem::exists(folder / "HKEY_LOCAL_MACHINE.sqlite"));
  RegistryHive reopened(folder.Path().string());
  EXPECT_EQ(ReadDword(reopened, kPath, "Start"), 4);
}

TEST(RegistryHive, NamesKeepTheCaseTheyWereCreatedWith) {
  TempFolder folder;
  RegistryHive hive(folder.Path().string());
  ASSERT_EQ(WriteDword(hive, "SOFTWARE\\MixedCase", "Start", 3), kErrorSuccess);
  ASSERT_EQ(WriteDword(hive, "software\\MIXEDCASE", "START", 4), kErrorSuccess);
  EXPECT_EQ(ReadDword(hive, "Software\\mixedcase", "start"), 4);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((folder / "HKEY_LOCAL_MACHINE.sqlite").c_str(), &db), SQLITE_OK);
  std::vector<std::string> names;
  sqlite3_exec(
      db, "SELECT CAST(name AS TEXT) FROM reg_key UNION ALL SELECT CAST(name AS TEXT) FROM reg_value",
      [](void* out, int, char** row, char**) {
        static_cast<std::vector<std::string>*>(out)->push_back(row[0]);
        return 0;
      },
      &names, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(names, (std::vector<std::string>{"SOFTWARE", "MixedCase", "Start"}));
}

TEST(RegistryHive, AnotherProcessesWriteIsSeenByTheNextRead) {
  TempFolder folder;
  RegistryHive hive(folder.Path().string());
  ASSERT_EQ(WriteDword(hive, kPath, "Start", 3), kErrorSuccess);
  ASSERT_EQ(ReadDword(hive, kPath, "Start"), 3);
  const int exit = InChild([&] {
    RegistryHive other(folder.Path().string());
    return WriteDword(other, kPath, "Start", 4) == kErrorSuccess ? 0 : 1;
  });
  ASSERT_EQ(exit, 0);
  EXPECT_EQ(ReadDword(hive, kPath, "Start"), 4);
}

TEST(RegistryHive, WriterKilledMidWayLeavesOnlyWholeValues) {
  TempFolder folder;
  const pid_t writer = fork();
  if (writer == 0) {
    RegistryHive hive(folder.Path().string());
    for (std::uint32_t round = 0;; ++round) {
      RegKey key = 0;
      hive.CreateKey(kHkeyLocalMachine, "SOFTWARE\\Round" + std::to_string(round % 50), 0x3F, key);
      // Every byte of a value carries the same number, so a torn write would show.
      const std::vector<std::uint8_t> bytes(4096, static_cast<std::uint8_t>(round));
      hive.SetValue(key, "Data", kRegBinary, bytes);
      hive.CloseKey(key);
    }
  }
  usleep(300 * 1000);
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);

  RegistryHive hive(folder.Path().string());
  int checked = 0;
  for (int round = 0; round < 50; ++round) {
    RegKey key = 0;
    if (hive.OpenKey(kHkeyLocalMachine, "SOFTWARE\\Round" + std::to_string(round), kKeyQueryValue, key) != 0) continue;
    std::vector<std::uint8_t> data(8192);
    std::uint32_t size = static_cast<std::uint32_t>(data.size());
    if (hive.QueryValue(key, "Data", nullptr, data.data(), &size) == kErrorSuccess) {
      ASSERT_EQ(size, 4096u);
      for (std::uint32_t i = 1; i < size; ++i) ASSERT_EQ(data[i], data[0]) << "torn value in round " << round;
      ++checked;
    }
    hive.CloseKey(key);
  }
  EXPECT_GT(checked, 0);
}

// The administrator rule needs a second user; the suite runs as root in CI, so the checks run in
// a child that gives up root for the "nobody" account.
class HiveAsOtherUser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    chmod(folder_.Path().c_str(), 0755);
    RegistryHive owner(folder_.Path().string());
    ASSERT_TRUE(owner.IsAdministrator());
    ASSERT_EQ(WriteDword(owner, kPath, "Start", 4), kErrorSuccess);
  }

  // Runs checks as user nobody; each check failing gives its own exit code.
  int AsNobody(const std::function<int(RegistryHive&)>& checks) {
    return InChild([&] {
      if (setgid(65534) != 0 || setuid(65534) != 0) return 100;
      RegistryHive hive(folder_.Path().string());
      return checks(hive);
    });
  }

  TempFolder folder_;
};

TEST_F(HiveAsOtherUser, ReadsWithAReadOnlyMask) {
  EXPECT_EQ(AsNobody([](RegistryHive& hive) {
              if (hive.IsAdministrator()) return 1;
              return ReadDword(hive, kPath, "Start") == 4 ? 0 : 2;
            }),
            0);
}

TEST_F(HiveAsOtherUser, IsRefusedEveryWriteRight) {
  EXPECT_EQ(AsNobody([](RegistryHive& hive) {
              RegKey key = 0;
              for (RegSam mask : {RegSam{0x3F}, kKeySetValue, kKeyCreateSubKey, kKeyCreateLink}) {
                if (hive.OpenKey(kHkeyLocalMachine, kPath, mask, key) != kErrorAccessDenied) return 1;
                if (hive.CreateKey(kHkeyLocalMachine, kPath, mask, key) != kErrorAccessDenied) return 2;
              }
              if (hive.CreateKey(kHkeyLocalMachine, "SOFTWARE\\New", kKeyQueryValue, key) != kErrorAccessDenied) return 3;
              if (hive.OpenKey(kHkeyLocalMachine, "SOFTWARE\\Missing", 0x3F, key) != kErrorFileNotFound) return 4;
              return 0;
            }),
            0);
  RegistryHive owner(folder_.Path().string());
  EXPECT_EQ(ReadDword(owner, kPath, "Start"), 4);
}

// Reached directly or through a link (a user's home may be one: only root's walk refuses links).
TEST_F(HiveAsOtherUser, OwnsAFolderOfItsOwn) {
  TempFolder own;
  chown(own.Path().c_str(), 65534, 65534);
  TempFolder links;
  chmod(links.Path().c_str(), 0755);
  ASSERT_EQ(symlink(own.Path().c_str(), (links / "home").c_str()), 0);
  for (const std::string& path : {own.Path().string(), links / "home"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(InChild([&] {
                if (setgid(65534) != 0 || setuid(65534) != 0) return 100;
                RegistryHive hive(path);
                if (!hive.IsAdministrator()) return 1;
                if (WriteDword(hive, kPath, "Start", 3) != kErrorSuccess) return 2;
                return ReadDword(hive, kPath, "Start") == 3 ? 0 : 3;
              }),
              0);
  }
}

TEST(RegistryHive, SystemFolderIsTheDefaultAndTheEnvironmentMovesIt) {
  unsetenv(RegistryHive::kFolderVariable);
  EXPECT_EQ(RegistryHive::ConfiguredFolder(), RegistryHive::kSystemFolder);
  setenv(RegistryHive::kFolderVariable, "/tmp/elsewhere", 1);
  EXPECT_EQ(RegistryHive::ConfiguredFolder(), "/tmp/elsewhere");
  unsetenv(RegistryHive::kFolderVariable);
}

TEST(RegistryHive, MissingFolderIsCreatedReadableByAll) {
  TempFolder folder;
  const auto nested = folder.Path() / "a" / "b";
  RegistryHive hive(nested.string());
  EXPECT_EQ(ReadDword(hive, kPath, "Start"), -1);
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "a")) << "reading makes nothing";
  ASSERT_EQ(WriteDword(hive, kPath, "Start", 3), kErrorSuccess);
  struct stat info {};
  ASSERT_EQ(stat(nested.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  ASSERT_EQ(stat((nested / "HKEY_LOCAL_MACHINE.sqlite").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(RegistryHive, UnknownRootKeyIsAnInvalidHandle) {
  TempFolder folder;
  RegistryHive hive(folder.Path().string());
  RegKey key = 0;
  EXPECT_EQ(hive.OpenKey(0x80000010u, "SOFTWARE", kKeyQueryValue, key), kErrorInvalidHandle);
  EXPECT_EQ(hive.CreateKey(0x1234u, "SOFTWARE", 0x3F, key), kErrorInvalidHandle);
}

}  // namespace
}  // namespace marvesk::platform::posix
