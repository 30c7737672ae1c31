// The gate's setting read from the real hive on Linux when the hive's bytes were changed outside
// Marvesk: cut anywhere in its last two pages, emptied, or a bit flipped anywhere in the
// password's record. None of it may read as "no password set", which would let the default in.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/posix/registry_hive.h"
#include "shell/password_store.h"
#include "support/temp_folder.h"

namespace marvesk::shell {
namespace {

using platform::posix::RegistryHive;

constexpr const char* kFile = "HKEY_LOCAL_MACHINE.sqlite";
constexpr uid_t kNobody = 65534;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A new file each time: ext4 flushes a file cut or renamed over another to disk at once, which
// would make thousands of cases slow.
void WriteAll(const std::string& path, const std::string& bytes) {
  ::unlink(path.c_str());
  std::ofstream(path, std::ios::binary) << bytes;
}

// What the gate would do with "Bramix" over the hive, read through a registry that has read
// it before, or through a fresh one as a gate does at start.
PasswordCheck GateWithDefault(platform::Registry& hive) {
  PasswordStore store(hive);
  const PasswordSetting setting = store.ReadSetting();
  // A setting that reads is checked; only the default hash would take "Bramix".
  if (setting && *setting == kDefaultPasswordHash) return PasswordCheck::Right;
  return setting ? PasswordCheck::Wrong : PasswordCheck::Unreadable;
}

PasswordCheck GateWithDefault(const std::string& folder) {
  RegistryHive hive(folder);
  return GateWithDefault(hive);
}

// A hive made as --lock then --set-password make it.
class PasswordHive : public ::testing::Test {
 protected:
  void SetUp() override {
    ::chmod(folder_.Path().c_str(), 0755);
    RegistryHive hive(folder_.Path().string());
    platform::RegKey key = 0;
    ASSERT_EQ(hive.CreateKey(platform::kHkeyLocalMachine, "SYSTEM\\CurrentControlSet\\Services\\USBSTOR", 0x3F, key), 0);
    ASSERT_EQ(hive.SetValue(key, "Start", platform::kRegDword, platform::DwordBytes(4)), 0);
    hive.CloseKey(key);
    ASSERT_EQ(hive.CreateKey(platform::kHkeyLocalMachine, std::string(kSettingsKeyPath), 0x3F, key), 0);
    hash_ = HashPassword("Secret", HashCost::Minimum);
    ASSERT_EQ(hive.SetValue(key, kPasswordHashValue, platform::kRegSz,
                            {reinterpret_cast<const std::uint8_t*>(hash_.c_str()), hash_.size() + 1}),
              0);
    hive.CloseKey(key);
    sound_ = ReadAll(File());
    ASSERT_EQ(GateWithDefault(Folder()), PasswordCheck::Wrong);
  }
  std::string Folder() const { return folder_.Path().string(); }
  std::string File() const { return folder_ / kFile; }

  testing::TempFolder folder_;
  std::string hash_;
  std::string sound_;
};

TEST_F(PasswordHive, ACutOrEmptyHiveNeverLetsTheDefaultIn) {
  constexpr std::size_t kTwoPages = 2 * 4096 + 48;
  ASSERT_GT(sound_.size(), kTwoPages);
  std::vector<std::size_t> lengths = {0, 1, 16, 100};
  for (std::size_t length = sound_.size() - kTwoPages; length < sound_.size(); ++length) lengths.push_back(length);
  RegistryHive running(Folder());
  ASSERT_EQ(GateWithDefault(running), PasswordCheck::Wrong);
  for (const std::size_t length : lengths) {
    WriteAll(File(), sound_.substr(0, length));
    ASSERT_EQ(GateWithDefault(Folder()), PasswordCheck::Unreadable) << "cut at " << length << " of " << sound_.size();
    // A gate that read the sound hive before sees the cut too, within a clock tick.
    if (length % 256 == 0) {
      bool seen = false;
      for (int attempt = 0; attempt < 5000 && !seen; ++attempt) {
        seen = GateWithDefault(running) == PasswordCheck::Unreadable;
        if (!seen) ::usleep(1000);
      }
      ASSERT_TRUE(seen) << "cut at " << length << ", read by a running gate";
      WriteAll(File(), sound_);
      seen = false;
      for (int attempt = 0; attempt < 5000 && !seen; ++attempt) {
        seen = GateWithDefault(running) == PasswordCheck::Wrong;
        if (!seen) ::usleep(1000);
      }
      ASSERT_TRUE(seen) << "the sound hive again";
    }
  }
  WriteAll(File(), sound_ + std::string(1, '\0'));
  EXPECT_EQ(GateWithDefault(Folder()), PasswordCheck::Unreadable) << "a byte added";
}

TEST_F(PasswordHive, AFlippedBitInThePasswordsRecordNeverLetsTheDefaultIn) {
  // The record holds the value's name, its folded name, its type and the hash text.
  const auto name = sound_.find("PasswordHash");
  const auto text = sound_.find(hash_);
  ASSERT_NE(name, std::string::npos);
  ASSERT_NE(text, std::string::npos);
  const std::size_t from = std::min(name, text) - 8;
  const std::size_t to = std::max(name + 12, text + hash_.size()) + 8;
  for (std::size_t at = from; at < to; ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string flipped = sound_;
      flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
      WriteAll(File(), flipped);
      ASSERT_EQ(GateWithDefault(Folder()), PasswordCheck::Unreadable) << "byte " << at << " bit " << bit;
    }
  }
}

// FIFOs where SQLite would look for its journal, log and index, and a log left by a killed
// writer: another user's gate reads the setting at once and never blocks on them.
TEST_F(PasswordHive, TheGateNeverWaitsOnWhatLiesBesideTheHive) {
  for (const char* suffix : {"-wal", "-shm", "-journal"}) ::mkfifo((File() + suffix).c_str(), 0666);
  const std::string stale = File() + "-wal.saved";
  WriteAll(stale, std::string(32, '\x37'));
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) _exit(100);
    const auto start = std::chrono::steady_clock::now();
    const PasswordCheck check = GateWithDefault(Folder());
    const auto took = std::chrono::steady_clock::now() - start;
    std::printf("the gate read the setting in %.2f ms\n", std::chrono::duration<double, std::milli>(took).count());
    std::fflush(stdout);
    _exit(check == PasswordCheck::Wrong ? 0 : 1);
  }
  // A gate that blocks never ends: the child is ended after a generous while and counts as failed.
  int status = 0;
  pid_t done = 0;
  for (int waited = 0; waited < 2000 && (done = ::waitpid(child, &status, WNOHANG)) == 0; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (done == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  EXPECT_TRUE(done == child && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the gate blocked or misread";
}

// The password is set by the administrator only; a refused attempt leaves no hive and no folder.
TEST(PasswordOnNoHive, ARefusedAttemptLeavesNoHiveBehind) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  testing::TempFolder folder;
  ::chmod(folder.Path().c_str(), 0755);
  const std::string hiveFolder = folder / "registry";
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(100);
    RegistryHive hive(hiveFolder);
    PasswordStore store(hive);
    _exit(store.MaySet() == platform::kErrorAccessDenied ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  {
    RegistryHive hive(hiveFolder);
    PasswordStore store(hive);
    EXPECT_EQ(store.MaySet(), platform::kErrorSuccess) << "root may";
  }
  EXPECT_FALSE(std::filesystem::exists(hiveFolder)) << "asking made nothing";
}

}  // namespace
}  // namespace marvesk::shell
