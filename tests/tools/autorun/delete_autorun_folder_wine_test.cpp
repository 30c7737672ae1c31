// The Autorun Killer's delete over the Windows backends, with the real interpreter. Windows
// removes the folder; Wine's interpreter ends without removing it (it does not take the
// device-namespace path), and the delete must then say so instead of claiming success.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/win32/win32_commands.h"
#include "platform/win32/win32_drives.h"
#include "platform/win32/win32_files.h"
#include "support/scripted_message_boxes.h"
#include "tools/autorun/delete_autorun_folder.h"
#include "tools/autorun/watched_commands.h"

namespace marvesk::tools::autorun {
namespace {

using platform::MessageAnswer;
using platform::MessageIcon;

bool UnderWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

// C:\autorun.inf with sub-folders con, aux and nul (made through the "\\?\" form, as the
// names are reserved) and a file in each; removed again at the end whatever the test left.
class AutorunFolderOnC {
 public:
  AutorunFolderOnC() {
    CreateDirectoryA(kRoot, nullptr);
    for (const char* reserved : {"con", "aux", "nul"}) {
      const std::string folder = std::string(kRoot) + "\\" + reserved;
      CreateDirectoryA(folder.c_str(), nullptr);
      const HANDLE file = CreateFileA((folder + "\\setup.exe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
  }
  ~AutorunFolderOnC() {
    for (const char* reserved : {"con", "aux", "nul"}) {
      const std::string folder = std::string(kRoot) + "\\" + reserved;
      DeleteFileA((folder + "\\setup.exe").c_str());
      RemoveDirectoryA(folder.c_str());
    }
    RemoveDirectoryA(kRoot);
  }
  static constexpr char kRoot[] = "\\\\?\\C:\\autorun.inf";
};

class DeleteAutorunFolderWineTest : public ::testing::Test {
 protected:
  DeleteOutcome Delete(std::string_view selectedDrive) {
    NoWaitFeedback feedback;
    std::string volume;
    for (const auto& drive : drives_.List()) {
      if (!selectedDrive.empty() && drive.letter == (selectedDrive[0] | 0x20)) volume = drive.identity;
    }
    return DeleteAutorunFolder({drives_, files_, commands_, boxes_}, selectedDrive, volume, feedback);
  }

  platform::win32::Win32Files files_;
  platform::win32::Win32Drives drives_;
  platform::win32::Win32Commands realCommands_;
  testing::WatchedCommands commands_{realCommands_};
  testing::ScriptedMessageBoxes boxes_;
};

TEST_F(DeleteAutorunFolderWineTest, TheResultFollowsWhatTheInterpreterReallyDid) {
  AutorunFolderOnC autorun;
  if (!FolderExists(files_, "c:\\autorun.inf")) GTEST_SKIP() << "no right to make a folder at the root of C:";
  boxes_.Answer(MessageAnswer::Ok);
  boxes_.Answer(MessageAnswer::Ok);

  const DeleteOutcome outcome = Delete("c:");

  EXPECT_EQ(commands_.starts, std::vector<std::string>{"cmd /c rd /s /q \\\\.\\c:\\autorun.inf"});
  EXPECT_EQ(commands_.showCommands, std::vector<int>{SW_SHOWMINIMIZED});
  EXPECT_EQ(commands_.endsSeen, 1) << "the delete waited for the interpreter to end";
  EXPECT_EQ(commands_.releases, 1);
  const bool stillThere = FolderExists(files_, "c:\\autorun.inf");
  if (UnderWine()) {
    EXPECT_TRUE(stillThere) << "Wine's interpreter is known to leave the folder";
  }
  if (stillThere) {
    EXPECT_EQ(outcome, DeleteOutcome::NotDeleted);
    EXPECT_EQ(boxes_.Last().text, "Autorun.inf folder could not be deleted");
    EXPECT_EQ(boxes_.Last().title, "Attention");
    EXPECT_EQ(boxes_.Last().icon, MessageIcon::Stop);
  } else {
    EXPECT_EQ(outcome, DeleteOutcome::Deleted);
    EXPECT_EQ(boxes_.Last().text, "Autorun.inf folder has been deleted");
  }
}

TEST_F(DeleteAutorunFolderWineTest, AFileNamedAutorunInfIsNotFoundAndStartsNothing) {
  const HANDLE file =
      CreateFileA("C:\\autorun.inf", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A standard user may make folders at the root of the system drive, but not files.
  if (file == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no right to make a file at the root of C:";
  CloseHandle(file);
  boxes_.Answer(MessageAnswer::Ok);

  EXPECT_EQ(Delete("c:"), DeleteOutcome::NotFound);

  EXPECT_TRUE(commands_.starts.empty());
  EXPECT_EQ(boxes_.Last().text, "Autorun.inf folder not found");
  EXPECT_NE(GetFileAttributesA("C:\\autorun.inf"), INVALID_FILE_ATTRIBUTES);
  DeleteFileA("C:\\autorun.inf");
}

}  // namespace
}  // namespace marvesk::tools::autorun
