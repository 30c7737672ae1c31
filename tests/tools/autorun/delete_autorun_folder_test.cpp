// The Autorun Killer's delete on Linux, over the real backends and drives that are temporary
// folders.

#include "tools/autorun/delete_autorun_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "platform/posix/posix_commands.h"
#include "platform/posix/posix_drives.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/unremovable_entry.h"
#include "support/scripted_message_boxes.h"
#include "support/temp_folder.h"
#include "tools/autorun/watched_commands.h"

namespace marvesk::tools::autorun {
namespace {

namespace fs = std::filesystem;
using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

constexpr char kRemoveOnC[] = "cmd /c rd /s /q \\\\.\\c:\\autorun.inf";

// Counts what the flow asks of the window while it waits; the wait must be over before the
// last message comes.
class CountingFeedback final : public WaitFeedback {
 public:
  explicit CountingFeedback(const testing::ScriptedMessageBoxes& boxes) : boxes_(boxes) {}
  void KeepResponsive() override { ++keepResponsive; }
  void WaitOver() override {
    ++waitOver;
    messagesBeforeWaitOver = boxes_.Shown().size();
  }
  int keepResponsive = 0;
  int waitOver = 0;
  std::size_t messagesBeforeWaitOver = 0;

 private:
  const testing::ScriptedMessageBoxes& boxes_;
};

// Drive c: is a folder of the test's own, d: one whose medium is missing; "outside" is on no drive.
class DeleteAutorunFolderTest : public ::testing::Test {
 protected:
  DeleteAutorunFolderTest()
      : c_(folder_.MakeFolder("c")),
        d_(folder_.MakeFolder("d")),
        outside_(folder_.MakeFolder("outside")),
        table_({{'c', c_.string(), "", true, "8:1:30:300"}, {'d', d_.string(), "GONE", false, "8:17:31:301"}}),
        files_(table_),
        drives_(table_),
        realCommands_(table_),
        commands_(realCommands_),
        feedback_(boxes_) {}

  // The drive as the window's list named it when it was picked.
  DeleteOutcome Delete(std::string_view selectedDrive, platform::MessageBoxes* boxes = nullptr) {
    std::string volume;
    for (const auto& drive : drives_.List()) {
      if (!selectedDrive.empty() && drive.letter == (selectedDrive[0] | 0x20)) volume = drive.identity;
    }
    return DeleteAutorunFolder({drives_, files_, commands_, boxes != nullptr ? *boxes : boxes_}, selectedDrive, volume,
                               feedback_);
  }

  void ExpectOnlyMessage(std::string_view text, std::string_view title, MessageIcon icon) {
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Last().text, text);
    EXPECT_EQ(boxes_.Last().title, title);
    EXPECT_EQ(boxes_.Last().icon, icon);
    EXPECT_EQ(boxes_.Last().buttons, MessageButtons::Ok);
  }

  testing::TempFolder folder_;
  fs::path c_, d_, outside_;
  platform::posix::FixedDriveTable table_;
  platform::posix::PosixFiles files_;
  platform::posix::PosixDrives drives_;
  platform::posix::PosixCommands realCommands_;
  testing::WatchedCommands commands_;
  testing::ScriptedMessageBoxes boxes_;
  CountingFeedback feedback_;
};

TEST_F(DeleteAutorunFolderTest, ConfirmedDeleteRemovesTheFolderWithReservedNamesAndSaysSo) {
  for (const char* reserved : {"con", "aux", "nul"}) folder_.Write("c/autorun.inf/" + std::string(reserved) + "/x.exe", "x");
  folder_.Write("c/autorun.inf/autorun.inf", "[autorun]");
  folder_.Write("c/keep.txt", "x");
  commands_.extraWaits = 3;
  boxes_.Answer(MessageAnswer::Ok);
  boxes_.Answer(MessageAnswer::Ok);

  EXPECT_EQ(Delete("c:"), DeleteOutcome::Deleted);

  EXPECT_FALSE(fs::exists(c_ / "autorun.inf"));
  EXPECT_TRUE(fs::exists(c_ / "keep.txt"));
  EXPECT_EQ(commands_.starts, std::vector<std::string>{kRemoveOnC});
  EXPECT_EQ(commands_.showCommands, std::vector<int>{2}) << "its window opens minimised";
  EXPECT_EQ(commands_.releases, 1);
  EXPECT_GE(feedback_.keepResponsive, 3) << "the window lives between the waits";
  EXPECT_EQ(feedback_.waitOver, 1);
  EXPECT_EQ(feedback_.messagesBeforeWaitOver, 1u) << "the result comes after the wait";

  ASSERT_EQ(boxes_.Shown().size(), 2u);
  const auto& confirmation = boxes_.Shown()[0];
  EXPECT_EQ(confirmation.text,
            "Are you sure you want to delete Autorun.inf folder?\r\n\r\n"
            "Attention : All Folders Autorun.inf and its contents will be deleted");
  EXPECT_EQ(confirmation.title, "Confirmation");
  EXPECT_EQ(confirmation.icon, MessageIcon::Question);
  EXPECT_EQ(confirmation.buttons, MessageButtons::OkCancel);
  EXPECT_EQ(boxes_.Last().text, "Autorun.inf folder has been deleted");
  EXPECT_EQ(boxes_.Last().title, "Information");
  EXPECT_EQ(boxes_.Last().icon, MessageIcon::Information);
  EXPECT_EQ(boxes_.Last().buttons, MessageButtons::Ok);
}

// Runs a change of the machine while the confirmation stands open.
class ChangeWhileConfirming final : public platform::MessageBoxes {
 public:
  ChangeWhileConfirming(platform::MessageBoxes& boxes, std::function<void()> change)
      : boxes_(boxes), change_(std::move(change)) {}
  MessageAnswer Show(std::string_view text, std::string_view title, MessageIcon icon, MessageButtons buttons) override {
    if (title == kConfirmTitle) change_();
    return boxes_.Show(text, title, icon, buttons);
  }
  void Beep() override {}

 private:
  platform::MessageBoxes& boxes_;
  std::function<void()> change_;
};

TEST_F(DeleteAutorunFolderTest, AnotherVolumeUnderTheLetterIsNeverTouched) {
  folder_.Write("c/autorun.inf/con/x.exe", "x");
  folder_.Write("outside/autorun.inf/precious.txt", "x");
  const platform::posix::MountedVolume other{'c', outside_.string(), "OTHER", true, "8:33:30:302"};
  // Picked, then another volume took the letter: not found, nothing started.
  std::string picked = drives_.List()[0].identity;
  table_.Replace('c', other);
  boxes_.Answer(MessageAnswer::Ok);
  EXPECT_EQ(DeleteAutorunFolder({drives_, files_, commands_, boxes_}, "c:", picked, feedback_), DeleteOutcome::NotFound);
  ExpectOnlyMessage(kNotFoundText, kAttentionTitle, MessageIcon::Stop);
  EXPECT_TRUE(commands_.starts.empty());
  EXPECT_TRUE(fs::exists(outside_ / "autorun.inf" / "precious.txt"));

  // The letter changed volume while the confirmation stood open: OK reaches neither volume.
  boxes_.Forget();
  table_.Replace('c', platform::posix::MountedVolume{'c', c_.string(), "", true, "8:1:30:300"});
  picked = drives_.List()[0].identity;
  ChangeWhileConfirming swapping(boxes_, [&] { table_.Replace('c', other); });
  boxes_.Answer(MessageAnswer::Ok);
  boxes_.Answer(MessageAnswer::Ok);
  EXPECT_EQ(DeleteAutorunFolder({drives_, files_, commands_, swapping}, "c:", picked, feedback_), DeleteOutcome::NotFound);
  EXPECT_EQ(boxes_.Last().text, kNotFoundText);
  EXPECT_TRUE(commands_.starts.empty());
  EXPECT_TRUE(fs::exists(outside_ / "autorun.inf" / "precious.txt"));
  EXPECT_TRUE(fs::exists(c_ / "autorun.inf" / "con" / "x.exe"));
}

TEST_F(DeleteAutorunFolderTest, TheFolderIsFoundAndRemovedWhateverTheCaseOfItsName) {
  folder_.Write("c/AUTORUN.INF/con/x.exe", "x");
  folder_.Write("c/Autorun.inf/nul/y.exe", "x");
  boxes_.Answer(MessageAnswer::Ok);
  boxes_.Answer(MessageAnswer::Ok);
  EXPECT_EQ(Delete("c:"), DeleteOutcome::Deleted);
  EXPECT_TRUE(fs::is_empty(c_));
  EXPECT_EQ(boxes_.Last().text, kDeletedText);
}

TEST_F(DeleteAutorunFolderTest, NoFolderToDeleteSaysNotFoundAndStartsNothing) {
  folder_.Write("c/autorun.inf", "[autorun]\r\nopen=setup.exe\r\n");
  folder_.Write("d/autorun.inf/con/x", "x");
  struct Case {
    const char* drive;
    const char* why;
  } const cases[] = {
      {"c:", "a plain file of that name"},
      {"d:", "the drive's medium is missing"},
      {"q:", "no such drive"},
  };
  for (const auto& c : cases) {
    boxes_.Forget();
    boxes_.Answer(MessageAnswer::Ok);
    EXPECT_EQ(Delete(c.drive), DeleteOutcome::NotFound) << c.why;
    ExpectOnlyMessage("Autorun.inf folder not found", "Attention", MessageIcon::Stop);
  }
  EXPECT_TRUE(commands_.starts.empty());
  EXPECT_TRUE(fs::is_regular_file(c_ / "autorun.inf"));
  EXPECT_TRUE(fs::exists(d_ / "autorun.inf" / "con" / "x"));
}

// Only a drive letter and its colon make a target: anything else in the hidden label starts
// nothing, even where it would lead to a folder that is there.
TEST_F(DeleteAutorunFolderTest, AnythingButALetterAndItsColonStartsNothing) {
  folder_.Write("c/autorun.inf/nul/x", "x");
  for (const char* selection : {"", "c", "c:\\", "c:/", "c:.", " c:", "c: ", "cc:", "1:", "::", "c;", "Label1",
                                "\\\\.\\c:", "c:\\autorun.inf", "c:\" & rd /s /q c:\\"}) {
    boxes_.Forget();
    boxes_.Answer(MessageAnswer::Ok);
    EXPECT_EQ(Delete(selection), DeleteOutcome::NotFound) << '"' << selection << '"';
    ExpectOnlyMessage("Autorun.inf folder not found", "Attention", MessageIcon::Stop);
  }
  EXPECT_TRUE(commands_.starts.empty());
  EXPECT_TRUE(fs::exists(c_ / "autorun.inf" / "nul" / "x"));

  // Either case of the letter is a drive.
  boxes_.Forget();
  boxes_.Answer(MessageAnswer::Cancel);
  EXPECT_EQ(Delete("C:"), DeleteOutcome::Cancelled);
}

TEST_F(DeleteAutorunFolderTest, CancelStartsNothingAndShowsNothingMore) {
  folder_.Write("c/autorun.inf/aux/x", "x");
  boxes_.Answer(MessageAnswer::Cancel);
  EXPECT_EQ(Delete("c:"), DeleteOutcome::Cancelled);
  EXPECT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_EQ(boxes_.Last().title, "Confirmation");
  EXPECT_TRUE(commands_.starts.empty());
  EXPECT_TRUE(fs::exists(c_ / "autorun.inf" / "aux" / "x"));
}

TEST_F(DeleteAutorunFolderTest, ALinkNamedAutorunInfGoesAndTheFolderItLeadsToStaysWhole) {
  folder_.Write("outside/precious/con/data.txt", "keep me");
  fs::create_directory_symlink(outside_ / "precious", c_ / "autorun.inf");
  boxes_.Answer(MessageAnswer::Ok);
  boxes_.Answer(MessageAnswer::Ok);

  EXPECT_EQ(Delete("c:"), DeleteOutcome::Deleted);

  EXPECT_FALSE(fs::exists(fs::symlink_status(c_ / "autorun.inf")));
  EXPECT_TRUE(fs::exists(outside_ / "precious" / "con" / "data.txt"));
  EXPECT_EQ(boxes_.Last().text, "Autorun.inf folder has been deleted");
}

TEST_F(DeleteAutorunFolderTest, AFolderThatCannotBeFullyRemovedIsReportedAsNotDeleted) {
  const auto inUse = folder_.Write("c/autorun.inf/nul/in-use.dll", "x");
  folder_.Write("c/autorun.inf/con/free.txt", "x");
  const testing::UnremovableEntry pinned(inUse);
  if (!pinned.Made()) GTEST_SKIP() << "this file system cannot keep a file from being removed";
  boxes_.Answer(MessageAnswer::Ok);
  boxes_.Answer(MessageAnswer::Ok);

  EXPECT_EQ(Delete("c:"), DeleteOutcome::NotDeleted);

  EXPECT_EQ(commands_.starts, std::vector<std::string>{kRemoveOnC});
  EXPECT_EQ(commands_.releases, 1) << "the command ran to its end";
  EXPECT_TRUE(fs::exists(inUse));
  EXPECT_FALSE(fs::exists(c_ / "autorun.inf" / "con"));
  EXPECT_EQ(boxes_.Last().text, "Autorun.inf folder could not be deleted");
  EXPECT_EQ(boxes_.Last().title, "Attention");
  EXPECT_EQ(boxes_.Last().icon, MessageIcon::Stop);
  EXPECT_EQ(boxes_.Last().buttons, MessageButtons::Ok);
}

TEST_F(DeleteAutorunFolderTest, ACommandThatCannotStartIsReportedAsNotDeleted) {
  folder_.Write("c/autorun.inf/con/x", "x");
  commands_.failStart = true;
  boxes_.Answer(MessageAnswer::Ok);
  boxes_.Answer(MessageAnswer::Ok);

  EXPECT_EQ(Delete("c:"), DeleteOutcome::NotDeleted);

  EXPECT_EQ(commands_.waits, 0) << "nothing runs, nothing to wait for";
  EXPECT_EQ(boxes_.Last().text, "Autorun.inf folder could not be deleted");
  EXPECT_TRUE(fs::exists(c_ / "autorun.inf" / "con" / "x"));
}

TEST_F(DeleteAutorunFolderTest, FolderExistsIsTrueForFoldersOnly) {
  folder_.Write("c/file.txt", "x");
  folder_.MakeFolder("c/folder");
  fs::create_directory_symlink(c_ / "folder", c_ / "folder-link");
  EXPECT_TRUE(FolderExists(files_, "c:\\folder"));
  EXPECT_TRUE(FolderExists(files_, "c:\\folder-link"));
  EXPECT_TRUE(FolderExists(files_, "c:\\"));
  EXPECT_FALSE(FolderExists(files_, "c:\\file.txt"));
  EXPECT_FALSE(FolderExists(files_, "c:\\missing"));
  EXPECT_FALSE(FolderExists(files_, "q:\\folder"));
}

}  // namespace
}  // namespace marvesk::tools::autorun
