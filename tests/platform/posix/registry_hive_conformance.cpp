// The registry conformance table over the emulated hive, in a folder of its own.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/posix/registry_hive.h"
#include "platform/registry_conformance.h"
#include "support/temp_folder.h"

namespace marvesk::testing {
namespace {

constexpr uid_t kNobody = 65534;

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

class EmulatedHive final : public RegistryUnderTest {
 public:
  EmulatedHive() : hive_(folder_.Path().string()) {}

  platform::Registry& Registry() override { return hive_; }

  std::string FreshKeyPath() override { return "Software\\MarveskConformance" + std::to_string(++made_); }

  // Read from the database file, which keeps each name as it was first written.
  std::vector<std::string> StoredNames(platform::RegKey root, const std::string& path, bool values) override {
    const std::string file = root == platform::kHkeyCurrentUser ? "HKEY_CURRENT_USER.sqlite" : "HKEY_LOCAL_MACHINE.sqlite";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((folder_ / file).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      ADD_FAILURE() << "cannot open " << file;
      return {};
    }
    std::vector<std::string> names;
    std::int64_t id = 0;  // the root
    std::string_view rest = path;
    while (!rest.empty() && id >= 0) {
      const auto cut = rest.find('\\');
      const std::string part = Folded(rest.substr(0, cut));
      rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
      if (!part.empty()) id = Query(db, "SELECT id, '' FROM reg_key WHERE parent = ?1 AND folded = ?2", id, part, nullptr);
    }
    if (id >= 0) {
      Query(db, values ? "SELECT 0, CAST(name AS TEXT) FROM reg_value WHERE key = ?1"
                       : "SELECT 0, CAST(name AS TEXT) FROM reg_key WHERE parent = ?1",
            id, {}, &names);
    }
    sqlite3_close(db);
    return names;
  }

  bool Holds(std::string_view) override { return true; }

  std::string WhyNoStandardUser() override {
    return ::geteuid() == 0 ? std::string() : std::string("only root can act as a second user");
  }

  // In a child that has given up root for "nobody", whom the hive's folder does not belong to.
  void AsStandardUser(const std::function<void(platform::Registry&)>& check) override {
    ::chmod(folder_.Path().c_str(), 0755);
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(100);
      platform::posix::RegistryHive asUser(folder_.Path().string());
      if (asUser.IsAdministrator()) {
        ADD_FAILURE() << "nobody administers the hive";
      } else {
        check(asUser);
      }
      std::fflush(stdout);
      _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the standard user's checks failed (above)";
  }

 private:
  // Runs a query of (number, text) rows: the last row's number, or -1 when there is no row; the
  // texts go to names when it is given.
  static std::int64_t Query(sqlite3* db, const char* sql, std::int64_t id, const std::string& folded,
                            std::vector<std::string>* names) {
    std::int64_t number = -1;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return number;
    sqlite3_bind_int64(statement, 1, id);
    if (!folded.empty()) sqlite3_bind_blob(statement, 2, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      number = sqlite3_column_int64(statement, 0);
      if (names != nullptr) names->emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
    }
    sqlite3_finalize(statement);
    return number;
  }

  TempFolder folder_;
  platform::posix::RegistryHive hive_;
  int made_ = 0;
};

}  // namespace

std::unique_ptr<RegistryUnderTest> MakeRegistryUnderTest() { return std::make_unique<EmulatedHive>(); }

}  // namespace marvesk::testing
