// The emulated registry shared with other processes, through the routines the main window uses:
//  1. the administrator's write (SetRegValue, as Lock does) beside the bare durable replacement of
//     a file of the same size, with no other process, and under each
//     thing another user (nobody, when run as root) can do with the hive file: a read transaction
//     held open as `sqlite3 -readonly HIVE` with `BEGIN; SELECT ...` does, POSIX read locks on
//     every byte and a shared flock, and a journal-mode switch with an exclusive transaction;
//  2. two writer processes of N writes each (10,000 unless given) and one process of another user polling the
//     lock value (GetRegValue) every millisecond: writes lost, reads that came back empty.
//   build/release/bench/hive_contention_bench [N]
// Prints figures; asserts nothing.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lock/usb_lock.h"
#include "platform/posix/registry_hive.h"
#include "registry/mod_reg.h"

namespace {

using namespace marvesk;
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

std::filesystem::path FreshFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "marvesk-bench-XXXXXX").string();
  const std::filesystem::path folder = ::mkdtemp(pattern.data());
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
  return folder;
}

bool Write(platform::Registry& registry, std::string_view name, std::int32_t number) {
  modReg::RegValue value = number;
  return modReg::SetRegValue(registry, lock::kLockRoot, lock::kLockKeyPath, name, value, modReg::kTypeDword);
}

// As the status poll reads, with a read-only mask.
bool ReadsSomething(platform::Registry& registry, std::string_view name = lock::kLockValueName) {
  return !modReg::IsEmpty(modReg::GetRegValueReadOnly(registry, lock::kLockRoot, lock::kLockKeyPath, name));
}

pid_t Fork(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) _exit(body());
  return child;
}

int Wait(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void PrintLatencies(const char* what, std::vector<double> samples, int failed) {
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double share) { return samples[static_cast<std::size_t>(share * (samples.size() - 1))]; };
  std::printf("%-50s median %7.2f ms  p99 %7.2f ms  worst %7.2f ms  failed %d of %zu\n", what, at(0.5), at(0.99),
              samples.back(), failed, samples.size());
}

// The administrator's writes, one after another as Lock and Unlock make them.
void MeasureWrites(const std::filesystem::path& folder, const char* what) {
  platform::posix::RegistryHive administrator(folder.string());
  std::vector<double> samples;
  int failed = 0;
  for (int i = 0; i < 200; ++i) {
    const auto start = Clock::now();
    if (!Write(administrator, lock::kLockValueName, 3 + (i & 1))) ++failed;
    samples.push_back(Milliseconds(Clock::now() - start));
  }
  PrintLatencies(what, samples, failed);
}

// What another user does to the hive file while the administrator writes; false when it could
// not even start.
struct Attack {
  const char* what;
  bool (*start)(const std::string& file);
};

bool HoldReadTransaction(const std::string& file) {
  sqlite3* db = nullptr;
  return sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
         sqlite3_exec(db, "BEGIN; SELECT count(*) FROM reg_value;", nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool LockEveryByte(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct flock whole {};
  whole.l_type = F_RDLCK;
  whole.l_whence = SEEK_SET;
  const int other = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  return fd >= 0 && ::fcntl(fd, F_SETLK, &whole) == 0 && ::flock(other, LOCK_SH) == 0;
}

bool SwitchJournalMode(const std::string& file) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA journal_mode=DELETE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr);
  return HoldReadTransaction(file);
}

// The floor under every durable write on this disk: a file of the hive's size written, synced,
// renamed over another and its folder synced, with nothing else.
void BareReplacements(const std::filesystem::path& folder, std::size_t size) {
  const std::string bytes(size, '\x5a');
  const int at = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::vector<double> samples;
  for (int i = 0; i < 200 && at >= 0; ++i) {
    const auto start = Clock::now();
    const int fd = ::openat(at, "bare.new", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    (void)!::write(fd, bytes.data(), bytes.size());
    ::fsync(fd);
    ::renameat(at, "bare.new", at, "bare");
    ::close(fd);
    ::fsync(at);
    samples.push_back(Milliseconds(Clock::now() - start));
  }
  if (at >= 0) ::close(at);
  ::unlink((folder / "bare").c_str());
  PrintLatencies("bare write, sync, rename, sync of the folder", samples, 0);
}

void WritesUnderAttacks() {
  const auto folder = FreshFolder();
  {
    platform::posix::RegistryHive administrator(folder.string());
    Write(administrator, lock::kLockValueName, 4);
  }
  const std::string file = (folder / "HKEY_LOCAL_MACHINE.sqlite").string();
  BareReplacements(folder, std::filesystem::file_size(file));
  MeasureWrites(folder, "write, no other process");
  for (const Attack& attack : {Attack{"write, another user holding a read transaction", HoldReadTransaction},
                               Attack{"write, another user locking every byte", LockEveryByte},
                               Attack{"write, another user switching journal mode", SwitchJournalMode}}) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    const pid_t attacker = Fork([&] {
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 1;
      if (!attack.start(file)) return 2;
      char c = 0;
      (void)!::write(ready[1], "r", 1);
      (void)!::read(release[0], &c, 1);
      return 0;
    });
    ::close(ready[1]);
    char c = 0;
    if (::read(ready[0], &c, 1) == 1) {
      MeasureWrites(folder, attack.what);
    } else {
      std::printf("%s: the attack could not start\n", attack.what);
    }
    (void)!::write(release[1], "g", 1);
    Wait(attacker);
    for (int fd : {ready[0], release[0], release[1]}) ::close(fd);
  }
  std::filesystem::remove_all(folder);
}

void TwoWritersAndAReader(int each) {
  const auto folder = FreshFolder();
  {
    platform::posix::RegistryHive administrator(folder.string());
    Write(administrator, lock::kLockValueName, 4);
  }
  int stop[2];
  int counts[2];
  if (::pipe(stop) != 0 || ::pipe(counts) != 0) return;
  const pid_t reader = Fork([&] {
    ::close(stop[1]);
    // The status poll of a user who is not the administrator.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 1;
    platform::posix::RegistryHive hive(folder.string());
    long empty = 0;
    std::vector<double> took;
    for (;;) {
      const auto start = Clock::now();
      if (!ReadsSomething(hive)) ++empty;
      took.push_back(Milliseconds(Clock::now() - start));
      struct timeval none {};
      fd_set set;
      FD_ZERO(&set);
      FD_SET(stop[0], &set);
      none.tv_usec = 1000;
      if (::select(stop[0] + 1, &set, nullptr, nullptr, &none) > 0) break;
    }
    std::sort(took.begin(), took.end());
    char line[128];
    const int length = std::snprintf(line, sizeof line, "%zu %ld %.3f %.3f %.2f", took.size(), empty,
                                     took[took.size() / 2], took[took.size() * 99 / 100], took.back());
    (void)!::write(counts[1], line, length);
    return 0;
  });
  const auto start = Clock::now();
  std::vector<pid_t> writers;
  for (const char* name : {"WriterA", "WriterB"}) {
    writers.push_back(Fork([&, name] {
      platform::posix::RegistryHive hive(folder.string());
      int failed = 0;
      for (int i = 1; i <= each; ++i) {
        modReg::RegValue value = std::int32_t{i};
        const platform::Status status = modReg::SetRegValueStatus(hive, lock::kLockRoot, lock::kLockKeyPath, name, value,
                                                                  modReg::kTypeDword);
        if (status != platform::kErrorSuccess) {
          ++failed;
          std::printf("%s: write %d failed with status %d\n", name, i, status);
        }
      }
      return std::min(failed, 255);
    }));
  }
  int failed = 0;
  for (const pid_t writer : writers) failed += Wait(writer);
  const double seconds = Milliseconds(Clock::now() - start) / 1000;
  ::close(stop[1]);
  char line[128] = {};
  (void)!::read(counts[0], line, sizeof line - 1);
  Wait(reader);

  platform::posix::RegistryHive hive(folder.string());
  int lost = failed;
  for (const char* name : {"WriterA", "WriterB"}) {
    const auto last = modReg::GetRegValue(hive, lock::kLockRoot, lock::kLockKeyPath, name);
    if (last != modReg::RegValue(std::int32_t{each})) lost += 1;
  }
  long reads = 0;
  long empty = 0;
  double median = 0;
  double p99 = 0;
  double worst = 0;
  std::sscanf(line, "%ld %ld %lf %lf %lf", &reads, &empty, &median, &p99, &worst);
  std::printf("two writers of %d writes each: %.1f s (%.0f writes/s), writes failed or lost %d\n", each, seconds,
              2 * each / seconds, lost);
  std::printf("polling reader meanwhile: %ld reads, %ld came back empty; read median %.3f ms, p99 %.3f ms, worst %.2f ms\n",
              reads, empty, median, p99, worst);
  std::filesystem::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
  const int each = argc > 1 ? std::atoi(argv[1]) : 10000;
  WritesUnderAttacks();
  TwoWritersAndAReader(each);
  return 0;
}
