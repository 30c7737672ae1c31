#include "platform/win32/win32_files.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace marvesk::platform::win32 {
namespace {

using testing::TempFolder;

void SetAttributes(const std::string& path, DWORD attributes) {
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes)) << path << ": " << GetLastError();
}

class Win32FilesTest : public ::testing::Test {
 protected:
  TempFolder folder_;
  Win32Files files_;
};

TEST_F(Win32FilesTest, AttributesOfFilesFoldersAndMissingPaths) {
  const auto plain = folder_.Write("plain.txt", "x");
  const auto hidden = folder_.Write("hidden.txt", "x");
  const auto readOnly = folder_.Write("read-only.txt", "x");
  const auto sub = folder_.MakeFolder("sub");
  SetAttributes(hidden, FILE_ATTRIBUTE_HIDDEN);
  SetAttributes(readOnly, FILE_ATTRIBUTE_READONLY);

  EXPECT_EQ(files_.GetAttributes(plain) & (kFileAttributeHidden | kFileAttributeDirectory), 0u);
  EXPECT_NE(files_.GetAttributes(hidden) & kFileAttributeHidden, 0u);
  EXPECT_NE(files_.GetAttributes(readOnly) & kFileAttributeReadOnly, 0u);
  EXPECT_NE(files_.GetAttributes(sub) & kFileAttributeDirectory, 0u);
  EXPECT_EQ(files_.GetAttributes(folder_ / "missing.txt"), kInvalidFileAttributes);
  EXPECT_EQ(files_.GetAttributes(folder_ / "missing\\deeper.txt"), kInvalidFileAttributes);
  SetAttributes(readOnly, FILE_ATTRIBUTE_NORMAL);  // so that the folder can be removed
}

TEST_F(Win32FilesTest, FactsGiveLengthAndLastWriteTime) {
  const auto path = folder_.Write("five.txt", "12345");
  const HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const FileTime written = 132'000'000'000'000'000ull;  // 2019-04-18
  const FILETIME time{static_cast<DWORD>(written), static_cast<DWORD>(written >> 32)};
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
  CloseHandle(file);

  FileFacts facts;
  ASSERT_EQ(files_.GetFacts(path, facts), kErrorSuccess);
  EXPECT_EQ(facts.length, 5u);
  EXPECT_EQ(facts.lastWriteTime, written);
  EXPECT_EQ(files_.GetFacts(folder_ / "missing.txt", facts), kErrorFileNotFound);
  EXPECT_EQ(files_.GetFacts(folder_ / "missing\\deeper.txt", facts), kErrorPathNotFound);
}

TEST_F(Win32FilesTest, FolderListIsInNameOrderWithoutDots) {
  for (const char* name : {"beta.txt", "Alpha.txt", "alpha2.txt", "10.txt", "9.txt"}) folder_.Write(name, "abc");
  folder_.MakeFolder("Gamma");
  std::vector<FolderEntry> entries;
  ASSERT_EQ(files_.ListFolder(folder_.Path().string(), entries), kErrorSuccess);
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"10.txt", "9.txt", "Alpha.txt", "alpha2.txt", "beta.txt", "Gamma"}));
  EXPECT_EQ(entries[4].facts.length, 3u);
  EXPECT_EQ(entries[4].attributes & kFileAttributeDirectory, 0u);
  EXPECT_NE(entries[5].attributes & kFileAttributeDirectory, 0u);

  ASSERT_EQ(files_.ListFolder(folder_.Path().string() + "\\", entries), kErrorSuccess) << "a trailing backslash";
  EXPECT_EQ(entries.size(), 6u);
  ASSERT_EQ(files_.ListFolder(folder_.MakeFolder("empty"), entries), kErrorSuccess);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(files_.ListFolder(folder_ / "missing", entries), kErrorPathNotFound);
  EXPECT_TRUE(entries.empty());
}

TEST_F(Win32FilesTest, FindNormalFileMatchesOnlyNormalFiles) {
  folder_.Write("FAQ.txt", "x");
  const auto readOnly = folder_.Write("read-only.txt", "x");
  SetAttributes(readOnly, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  SetAttributes(folder_.Write("hidden.txt", "x"), FILE_ATTRIBUTE_HIDDEN);
  SetAttributes(folder_.Write("system.txt", "x"), FILE_ATTRIBUTE_SYSTEM);
  folder_.MakeFolder("folder");

  EXPECT_EQ(files_.FindNormalFile(folder_ / "faq.TXT"), "FAQ.txt") << "the name as the folder holds it";
  EXPECT_EQ(files_.FindNormalFile(readOnly), "read-only.txt");
  for (const char* name : {"hidden.txt", "system.txt", "folder", "missing.txt", "*.txt", "FAQ.tx?"}) {
    EXPECT_EQ(files_.FindNormalFile(folder_ / name), "") << name;
  }
  EXPECT_EQ(files_.FindNormalFile(""), "");
  SetAttributes(readOnly, FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Win32FilesTest, ProgramFolderHoldsThisProgram) {
  const std::string folder = files_.ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '\\');
  EXPECT_EQ(files_.FindNormalFile(folder + "\\win32_platform_test.exe"), "win32_platform_test.exe");
}

TEST(FolderOfExecutable, KeepsTheBackslashOnlyAtADriveRoot) {
  EXPECT_EQ(FolderOfExecutable("C:\\Program Files\\Marvesk\\marvesk.exe"), "C:\\Program Files\\Marvesk");
  EXPECT_EQ(FolderOfExecutable("C:\\marvesk.exe"), "C:\\");
  EXPECT_EQ(FolderOfExecutable("\\\\server\\share\\marvesk.exe"), "\\\\server\\share");
  EXPECT_EQ(FolderOfExecutable("marvesk.exe"), "");
}

}  // namespace
}  // namespace marvesk::platform::win32
