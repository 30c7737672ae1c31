#include "tools/explorer/file_list.h"

#include <gtest/gtest.h>

#include <map>

namespace marvesk::tools::explorer {
namespace {

using platform::FolderEntry;

// Folders given whole: each lists what the test put in it, or fails with its status.
class ListedFiles final : public platform::Files {
 public:
  struct Folder {
    platform::Status status = platform::kErrorSuccess;
    std::vector<FolderEntry> entries;
  };
  std::uint32_t GetAttributes(std::string_view) override { return platform::kInvalidFileAttributes; }
  platform::Status GetFacts(std::string_view, platform::FileFacts&) override { return platform::kErrorFileNotFound; }
  platform::Status ListFolder(std::string_view folder, std::vector<FolderEntry>& entries) override {
    ++listings;
    const auto found = folders.find(std::string(folder));
    if (found == folders.end()) return platform::kErrorPathNotFound;
    entries = found->second.entries;
    return found->second.status;
  }
  std::string FindNormalFile(std::string_view) override { return {}; }
  std::string ProgramFolder() override { return "C:\\"; }

  std::map<std::string, Folder> folders;
  int listings = 0;
};

constexpr auto kArchive = platform::kFileAttributeArchive;
constexpr auto kHidden = platform::kFileAttributeHidden;
constexpr auto kSystem = platform::kFileAttributeSystem;

std::vector<std::string> NamesOf(const FileList& list) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < list.ListCount(); ++i) names.push_back(list.Entry(i).name);
  return names;
}

class FileListTest : public ::testing::Test {
 protected:
  FileListTest() {
    files_.folders["C:\\mixed"].entries = {
        {".hidden", kArchive | kHidden, {10, 1}}, {".pipe", kSystem | kHidden, {}}, {"a.txt", kArchive, {20, 2}},
        {"pipe", kSystem, {}},  {"sub", platform::kFileAttributeDirectory, {}},
    };
    files_.folders["C:\\refused"].status = platform::kErrorAccessDenied;
  }
  ListedFiles files_;
  FileList list_{files_};
};

TEST_F(FileListTest, SwitchesLeaveOutWhatTheyTurnOff) {
  struct Case {
    bool hidden, system;
    std::vector<std::string> names;
  } const cases[] = {
      {true, true, {".hidden", ".pipe", "a.txt", "pipe"}},
      {false, true, {"a.txt", "pipe"}},
      {false, false, {"a.txt"}},
      {true, false, {".hidden", "a.txt"}},
  };
  ASSERT_EQ(list_.SetPath("C:\\mixed"), platform::kErrorSuccess);
  for (const auto& c : cases) {
    list_.SetSwitches(c.hidden, c.system);
    EXPECT_EQ(NamesOf(list_), c.names) << c.hidden << c.system;
  }
  EXPECT_EQ(files_.listings, 5);  // every change of switch reads the folder again, once
}

TEST_F(FileListTest, CurrentEntryAndLengthsComeWithTheListing) {
  list_.Reset("C:\\mixed", false, false);
  EXPECT_EQ(list_.ListIndex(), -1);
  EXPECT_EQ(list_.Current(), nullptr);
  list_.SetListIndex(0);
  ASSERT_NE(list_.Current(), nullptr);
  EXPECT_EQ(list_.Current()->name, "a.txt");
  EXPECT_EQ(list_.Current()->facts.length, 20u);
  list_.SetListIndex(1);  // past the end: none
  EXPECT_EQ(list_.ListIndex(), -1);

  // Rows built from one reading keep it while the list reads again.
  const auto held = list_.Snapshot();
  list_.SetSwitches(true, true);
  EXPECT_EQ(held->size(), 1u);
  EXPECT_EQ(list_.ListCount(), 4u);
  EXPECT_EQ(list_.ListIndex(), -1);
}

TEST_F(FileListTest, AFolderThatCannotBeReadListsNothing) {
  list_.SetPath("C:\\mixed");
  EXPECT_EQ(list_.SetPath("C:\\refused"), platform::kErrorAccessDenied);
  EXPECT_EQ(list_.ListCount(), 0u);
  EXPECT_EQ(list_.ReadStatus(), platform::kErrorAccessDenied);
  EXPECT_EQ(list_.Path(), "C:\\refused");
  EXPECT_EQ(list_.SetPath("C:\\gone"), platform::kErrorPathNotFound);
  EXPECT_EQ(list_.ListCount(), 0u);
}

}  // namespace
}  // namespace marvesk::tools::explorer
