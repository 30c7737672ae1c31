#include "platform/posix/posix_files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_folder.h"

namespace marvesk::platform::posix {
namespace {

using testing::TempFolder;

// Drive c: is the test's own folder, so paths are short and nothing outside is touched.
class PosixFilesTest : public ::testing::Test {
 protected:
  PosixFilesTest() : table_({{'c', folder_.Path().string(), "", true, ""}}), files_(table_) {}
  TempFolder folder_;
  FixedDriveTable table_;
  PosixFiles files_;
};

TEST_F(PosixFilesTest, AttributesSayWhatWindowsWould) {
  folder_.Write("plain.txt", "x");
  folder_.Write(".hidden", "x");
  folder_.MakeFolder("folder");
  folder_.MakeFolder(".config");
  const auto readOnly = folder_.Write("locked.txt", "x");
  chmod(readOnly.c_str(), 0444);
  mkfifo((folder_ / "pipe").c_str(), 0644);
  std::filesystem::create_symlink(folder_ / "folder", folder_.Path() / "link");

  struct Case {
    const char* path;
    std::uint32_t attributes;
  } const cases[] = {
      {"C:\\plain.txt", kFileAttributeArchive},
      {"C:\\.hidden", kFileAttributeArchive | kFileAttributeHidden},
      {"C:\\folder", kFileAttributeDirectory},
      {"c:\\.config\\", kFileAttributeDirectory | kFileAttributeHidden},
      {"C:\\locked.txt", kFileAttributeArchive | kFileAttributeReadOnly},
      {"C:\\pipe", kFileAttributeSystem},
      {"C:\\link", kFileAttributeDirectory | 0x400},
      {"C:\\missing", kInvalidFileAttributes},
      {"C:\\plain.txt\\below", kInvalidFileAttributes},
      {"Q:\\plain.txt", kInvalidFileAttributes},
  };
  for (const auto& c : cases) EXPECT_EQ(files_.GetAttributes(c.path), c.attributes) << c.path;
}

TEST_F(PosixFilesTest, FactsGiveLengthAndWindowsTime) {
  const auto file = folder_.Write("a.bin", std::string(1536, 'x'));
  const timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 500}};  // 2023-11-14 22:13:20 UTC
  utimensat(AT_FDCWD, file.c_str(), times, 0);
  FileFacts facts;
  ASSERT_EQ(files_.GetFacts("C:\\a.bin", facts), kErrorSuccess);
  EXPECT_EQ(facts.length, 1536u);
  EXPECT_EQ(facts.lastWriteTime, (1700000000ull + 11644473600ull) * 10000000ull + 5);
  EXPECT_EQ(files_.GetFacts("C:\\gone.bin", facts), kErrorFileNotFound);
}

TEST_F(PosixFilesTest, ListsAFolderInNameOrderWithItsFacts) {
  for (const char* name : {"b.txt", "A.txt", "a.TXT", "_x", "10", "9", ".z"}) folder_.Write(std::string("list/") + name, name);
  folder_.MakeFolder("list/Sub");
  std::vector<FolderEntry> entries;
  ASSERT_EQ(files_.ListFolder("C:\\list", entries), kErrorSuccess);
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{".z", "10", "9", "A.txt", "a.TXT", "b.txt", "Sub", "_x"}));
  EXPECT_EQ(entries[1].facts.length, 2u);
  EXPECT_EQ(entries[6].attributes, kFileAttributeDirectory);
  EXPECT_EQ(files_.ListFolder("C:\\nowhere", entries), kErrorFileNotFound);
  EXPECT_TRUE(entries.empty());
}

TEST_F(PosixFilesTest, ListsSubfoldersInNameOrderAsAWholeListingWould) {
  folder_.MakeFolder("list/b");
  folder_.MakeFolder("list/A");
  folder_.MakeFolder("list/.hidden");
  folder_.Write("list/file.txt", "x");
  mkfifo((folder_ / "list/pipe").c_str(), 0644);
  std::filesystem::create_symlink(folder_ / "list/b", folder_.Path() / "list/link");
  std::filesystem::create_symlink(folder_ / "list/file.txt", folder_.Path() / "list/filelink");
  std::filesystem::create_symlink(folder_ / "nowhere", folder_.Path() / "list/dangling");
  std::vector<std::string> names;
  ASSERT_EQ(files_.ListSubfolders("C:\\list", names), kErrorSuccess);
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "A", "b", "link"}));
  // The same as the folders of a whole listing.
  std::vector<FolderEntry> entries;
  files_.ListFolder("C:\\list", entries);
  std::vector<std::string> folders;
  for (const auto& entry : entries) {
    if (entry.attributes & kFileAttributeDirectory) folders.push_back(entry.name);
  }
  EXPECT_EQ(names, folders);
  EXPECT_EQ(files_.ListSubfolders("C:\\nowhere", names), kErrorFileNotFound);
  EXPECT_TRUE(names.empty());
}

TEST_F(PosixFilesTest, NamesAreLookedUpWithoutRegardToCaseWhereTheExactOneIsMissing) {
  folder_.Write("Stick/AUTORUN.INF/Con/x.txt", "x");
  folder_.Write("Stick/Autorun.inf/y.txt", "xy");
  folder_.Write("Stick/readme.TXT", "abc");
  EXPECT_EQ(files_.GetAttributes("C:\\stick\\autorun.inf"), kFileAttributeDirectory);
  FileFacts facts;
  ASSERT_EQ(files_.GetFacts("C:\\STICK\\README.txt", facts), kErrorSuccess);
  EXPECT_EQ(facts.length, 3u);
  std::vector<FolderEntry> entries;
  // Of several spellings, the first in name order stands for the name.
  ASSERT_EQ(files_.ListFolder("c:\\stick\\autorun.inf\\con", entries), kErrorSuccess);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "x.txt");
  // The exact spelling wins where it is there.
  ASSERT_EQ(files_.ListFolder("C:\\Stick\\Autorun.inf", entries), kErrorSuccess);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "y.txt");
  EXPECT_EQ(files_.GetAttributes("C:\\stick\\autorun.inx"), kInvalidFileAttributes);
  EXPECT_EQ(files_.FindNormalFile("C:\\stick\\readme.txt"), "readme.TXT");
}

TEST_F(PosixFilesTest, NamesWindowsCannotHoldAreListedMappedAndReachedAsListed) {
  folder_.Write("odd/x\\y.txt", "backslash");
  folder_.Write("odd/x/y.txt", "the other file");
  folder_.Write("odd/bs\\dir/inner.txt", "x");
  folder_.Write("odd/a:b?", "12345");
  std::vector<FolderEntry> entries;
  ASSERT_EQ(files_.ListFolder("C:\\odd", entries), kErrorSuccess);
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a\xEF\x80\xBA" "b\xEF\x80\xBF", "bs\xEF\x81\x9C" "dir", "x",
                                             "x\xEF\x81\x9Cy.txt"}));
  // Each listed name leads back to its own entry, never to the one its text would suggest.
  for (const auto& entry : entries) {
    const std::string path = "C:\\odd\\" + entry.name;
    EXPECT_EQ(files_.GetAttributes(path), entry.attributes) << path;
    FileFacts facts;
    ASSERT_EQ(files_.GetFacts(path, facts), kErrorSuccess) << path;
    EXPECT_EQ(facts.length, entry.facts.length) << path;
  }
  EXPECT_EQ(entries[3].facts.length, 9u);
  std::vector<std::string> inside;
  ASSERT_EQ(files_.ListFolder("C:\\odd\\bs\xEF\x81\x9C" "dir", entries), kErrorSuccess);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "inner.txt");
  ASSERT_EQ(files_.ListSubfolders("C:\\odd", inside), kErrorSuccess);
  EXPECT_EQ(inside, (std::vector<std::string>{"bs\xEF\x81\x9C" "dir", "x"}));
}

TEST_F(PosixFilesTest, EntriesWhoseFactsCannotBeReadAreListedWithoutLength) {
  folder_.Write("links/target.txt", std::string(100, 'x'));
  std::filesystem::create_symlink("a/target/whose/text/is/long", folder_.Path() / "links/dangling");
  std::filesystem::create_symlink("target.txt", folder_.Path() / "links/good");
  std::vector<FolderEntry> entries;
  ASSERT_EQ(files_.ListFolder("C:\\links", entries), kErrorSuccess);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "dangling");
  EXPECT_EQ(entries[0].facts.length, 0u) << "a link that leads nowhere has no length";
  EXPECT_EQ(entries[1].facts.length, 100u) << "a link that leads to a file has the file's";

  // Read but not search permission: the names are there, their facts are not. The
  // administrator may search any folder, so as root the listing is read as nobody.
  folder_.Write("closed/one.txt", "1");
  folder_.MakeFolder("closed/sub");
  ::chmod(folder_.Path().c_str(), 0755);
  ::chmod((folder_ / "closed").c_str(), 0644);
  const auto listClosed = [this](std::vector<FolderEntry>& listed) { return files_.ListFolder("C:\\closed", listed); };
  bool asExpected = false;
  if (::geteuid() != 0) {
    asExpected = listClosed(entries) == kErrorSuccess && entries.size() == 2;
  } else {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      std::vector<FolderEntry> listed;
      const bool ok = listClosed(listed) == kErrorSuccess && listed.size() == 2 && listed[0].name == "one.txt" &&
                      listed[0].attributes == kFileAttributeArchive && listed[0].facts.length == 0 &&
                      listed[0].facts.lastWriteTime == 0 && listed[1].name == "sub" &&
                      listed[1].attributes == kFileAttributeDirectory;
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    asExpected = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    entries.clear();
  }
  ::chmod((folder_ / "closed").c_str(), 0755);
  EXPECT_TRUE(asExpected) << "both entries listed, one.txt without length or time";
  if (!entries.empty()) {
    EXPECT_EQ(entries[0].name, "one.txt");
    EXPECT_EQ(entries[0].facts.length, 0u);
    EXPECT_EQ(entries[1].attributes, kFileAttributeDirectory);
  }
}

TEST_F(PosixFilesTest, FindsOnlyNormalFiles) {
  folder_.Write("FAQ.txt", "x");
  folder_.Write(".FAQ.txt", "x");
  folder_.MakeFolder("Folder.txt");
  const auto readOnly = folder_.Write("ro.txt", "x");
  chmod(readOnly.c_str(), 0444);
  EXPECT_EQ(files_.FindNormalFile("C:\\FAQ.txt"), "FAQ.txt");
  EXPECT_EQ(files_.FindNormalFile("C:\\ro.txt"), "ro.txt");
  EXPECT_EQ(files_.FindNormalFile("C:\\.FAQ.txt"), "");
  EXPECT_EQ(files_.FindNormalFile("C:\\Folder.txt"), "");
  EXPECT_EQ(files_.FindNormalFile("C:\\missing.txt"), "");
}

TEST(PosixFiles, ProgramFolderIsTheExecutablesFolderInDriveForm) {
  TempFolder folder;
  const auto program = folder.Write("bin/marvesk", "");
  std::filesystem::create_symlink(program, folder.Path() / "exe");
  const FixedDriveTable table({{'c', "/", "", true, ""}, {'d', folder.Path().string(), "", true, ""}});
  EXPECT_EQ(PosixFiles(table, (folder / "exe")).ProgramFolder(), "D:\\bin");
  EXPECT_EQ(PosixFiles(table, "/marvesk").ProgramFolder(), "C:\\");

  // The real one holds this very test program.
  const SystemDriveTable system;
  PosixFiles real(system);
  const auto folderOfTest = real.ProgramFolder();
  EXPECT_EQ(folderOfTest.substr(0, 3), "C:\\");
  EXPECT_NE(folderOfTest.back(), '\\');
  EXPECT_EQ(real.FindNormalFile(folderOfTest + "\\posix_files_test"), "posix_files_test");
}

}  // namespace
}  // namespace marvesk::platform::posix
