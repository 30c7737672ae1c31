// The shell's "open" through ShellExecuteA, under Wine: a batch file stands in for a document
// and records the folder it was started in.

#include "platform/win32/win32_shell.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/temp_folder.h"

namespace marvesk::platform::win32 {
namespace {

namespace fs = std::filesystem;

class Win32ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    documents_ = temp_.MakeFolder("documents");
    workFolder_ = temp_.MakeFolder("work");
    record_ = temp_ / "record.txt";
    // Writes its current folder, then makes the record appear whole.
    std::ofstream(documents_ + "\\record.bat") << "@echo off\r\n"
                                               << "cd > \"" << record_ << ".part\"\r\n"
                                               << "move /y \"" << record_ << ".part\" \"" << record_ << "\" > nul\r\n";
  }

  std::string WaitForRecord() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(record_) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(record_);
    std::string folder;
    std::getline(in, folder);
    if (!folder.empty() && folder.back() == '\r') folder.pop_back();
    return folder;
  }

  testing::TempFolder temp_;
  std::string documents_, workFolder_, record_;
  Win32Shell shell_;
};

TEST_F(Win32ShellTest, OpensADocumentInTheFolderAskedFor) {
  const auto result = shell_.Execute(0, "open", documents_ + "\\record.bat", "", workFolder_, kSwShowMinimized);
  ASSERT_GT(result, 32);
  EXPECT_TRUE(fs::equivalent(WaitForRecord(), workFolder_));
}

TEST_F(Win32ShellTest, RefusesWhatCannotBeOpened) {
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {
      {"a missing file", documents_ + "\\missing.txt"},
      {"a missing folder on the way", documents_ + "\\gone\\record.bat"},
      // Read up to its null, the name would be the batch file.
      {"a null inside the name", documents_ + "\\record.bat" + std::string(1, '\0') + ".txt"},
  };
  for (const auto& refused : cases) {
    SCOPED_TRACE(refused.what);
    EXPECT_LE(shell_.Execute(0, "open", refused.file, "", "", kSwShowNormal), 32);
  }
}

}  // namespace
}  // namespace marvesk::platform::win32
