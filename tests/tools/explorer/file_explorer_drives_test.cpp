#include <gtest/gtest.h>

#include <QTest>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <functional>

#include "explorer_window_fixture.h"
#include "support/mount_info_fixture.h"
#include "tools/explorer/properties_model.h"

namespace marvesk::tools::explorer {
namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;
using Strings = std::vector<std::string>;
using testing::Click;

// What the window showed while the files of a folder were being read.
struct WhileReading {
  StatusLabels labels;
  int rows = -1;
  bool listShowing = false;
};

class ExplorerDrivesTest : public ExplorerWindowTest {
 protected:
  ExplorerDrivesTest() {
    c_.Write("root.txt", "x");
    c_.Write("sub/inner.txt", "xy");
    e_.Write("disc.dat", std::string(1536, 'x'));
  }

  // Notes what the window shows each time files are read.
  void WatchReading() {
    files_.afterListing = [this](std::string_view) {
      seen_.push_back({Labels(), Get<QTreeView>("PropertiesList")->model()->rowCount(), ListShowing()});
    };
  }

  void ExpectNotReadyMessages(std::size_t count) {
    ASSERT_EQ(platform_.messageBoxes.Shown().size(), count);
    for (const auto& shown : platform_.messageBoxes.Shown()) {
      EXPECT_EQ(shown.text, "E:\\ Is not accessible.\r\n\r\nThe device is not ready");  // named, label and all
      EXPECT_EQ(shown.title, "Trovix Copy & Delete");
      EXPECT_EQ(shown.icon, MessageIcon::Stop);
      EXPECT_EQ(shown.buttons, MessageButtons::RetryCancel);
    }
  }

  std::vector<WhileReading> seen_;
};

const StatusLabels kBusy{" Counting items...", " Determing sorts of files...", " Calculating directory size..."};

TEST_F(ExplorerDrivesTest, AFolderChangeShowsItsBusyTextsOverAnEmptyList) {
  Open();
  WatchReading();
  EnterFolder("sub");
  ASSERT_EQ(seen_.size(), 1u);  // the folder's files are read once
  EXPECT_EQ(seen_[0].labels.fileNum, kBusy.fileNum);
  EXPECT_EQ(seen_[0].labels.fileSort, kBusy.fileSort);
  EXPECT_EQ(seen_[0].labels.dirSize, kBusy.dirSize);
  EXPECT_EQ(seen_[0].rows, 0);  // the old rows went first
  EXPECT_TRUE(seen_[0].listShowing);
  EXPECT_EQ(Paths(), Strings{"C:\\sub\\inner.txt"});
}

TEST_F(ExplorerDrivesTest, ADriveChangeEmptiesTheListThenFillsItOnce) {
  Open();
  WatchReading();
  int fills = 0;
  const auto* rows = Get<QTreeView>("PropertiesList")->model();
  QObject::connect(rows, &QAbstractItemModel::modelReset, [&] { fills += rows->rowCount() > 0 ? 1 : 0; });

  PickDrive("e: [DVD]");
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].labels, kBusy);
  EXPECT_EQ(seen_[0].rows, 0);
  EXPECT_EQ(fills, 1);
  EXPECT_EQ(Get<FolderListBox>("Dir1")->Path(), "E:\\");
  EXPECT_EQ(Paths(), Strings{"E:\\disc.dat"});
  EXPECT_EQ(Labels(), (StatusLabels{" 1 item(s) in directory.", " All of ''DAT'' sort.", " 1.5 KBytes in directory"}));
}

TEST_F(ExplorerDrivesTest, ANotReadyDriveAsksUntilCancelThenGoesBack) {
  table_.SetReady('e', false);
  Open();
  EnterFolder("sub");
  platform_.messageBoxes.Answer(MessageAnswer::Retry);  // still no medium: asked again
  platform_.messageBoxes.Answer(MessageAnswer::Cancel);
  PickDrive("e: [DVD]");

  ExpectNotReadyMessages(2);
  // Back on the folder list's drive, whose change points the folders at its current folder.
  EXPECT_EQ(Get<QComboBox>("Drive1")->currentText(), "c:");
  EXPECT_EQ(Get<FolderListBox>("Dir1")->Path(), "C:\\");
  EXPECT_EQ(Paths(), Strings{"C:\\root.txt"});
  EXPECT_EQ(Labels(), (StatusLabels{" 1 item(s) in directory.", " All of ''TXT'' sort.", " 1 Bytes in directory"}));
  EXPECT_TRUE(ListShowing());
}

// e: [DVD] is shown; then the disc goes and another volume takes e:. Entering a folder, the
// filter and Run all find e: not ready and never reach the other volume's files; Cancel leaves
// for the drive of the process's current folder with the drive list read again.
TEST_F(ExplorerDrivesTest, AnotherVolumeUnderTheLetterIsNeverListedEnteredOrOpened) {
  e_.Write("folder/on-disc.txt", "x");
  testing::TempFolder other;
  other.Write("folder/on-other.txt", "x");
  other.Write("other.txt", "x");
  const platform::posix::MountedVolume otherVolume{'e', other.Path().string(), "OTHER", true, "11:0:21:202"};
  const auto swapVolume = [&] { table_.Replace('e', otherVolume); };
  const auto backToDisc = [&] {
    table_.Replace('e', platform::posix::MountedVolume{'e', e_.Path().string(), "DVD", true, "11:0:21:201"});
  };
  struct Case {
    const char* action;
    std::function<void()> act;
  } const cases[] = {
      {"enter", [&] { EnterFolder("folder"); }},
      {"filter", [&] { PickFilter(1); }},
      {"run", [&] {
         SelectRow(0);
         Click(Get<QPushButton>("cmdRemove"));
       }},
  };
  for (const auto& c : cases) {
    backToDisc();
    Open();
    PickDrive("e: [DVD]");
    ASSERT_EQ(Paths(), Strings{"E:\\disc.dat"}) << c.action;
    swapVolume();
    platform_.messageBoxes.Forget();
    const int listings = files_.listings;
    platform_.messageBoxes.Answer(MessageAnswer::Retry);  // still the other volume: asked again
    platform_.messageBoxes.Answer(MessageAnswer::Cancel);

    c.act();

    ExpectNotReadyMessages(2);
    EXPECT_TRUE(platform_.shell.calls.empty()) << c.action;
    EXPECT_EQ(Get<FolderListBox>("Dir1")->Path(), "C:\\") << c.action;
    EXPECT_EQ(Paths(), Strings{"C:\\root.txt"}) << c.action;
    EXPECT_EQ(files_.listings, listings + 1) << c.action << ": only c: was listed";
    // The list now names the volume that is there, and picking it is a choice of its own.
    PickDrive("e: [OTHER]");
    EXPECT_EQ(Paths(), Strings{"E:\\other.txt"}) << c.action;
  }
}

TEST_F(ExplorerDrivesTest, AVolumeMountedWhileTheWindowIsOpenIsThereToPick) {
  testing::TempFolder stick;
  stick.Write("new.txt", "x");
  Open();
  table_.Replace('f', platform::posix::MountedVolume{'f', stick.Path().string(), "NEW", true, "8:33:40:400"});
  auto* drives = Get<QComboBox>("Drive1");
  drives->showPopup();
  drives->hidePopup();
  EXPECT_EQ(drives->currentText(), "c:") << "reading the drives again changes no pick";
  EXPECT_EQ(Paths(), Strings{"C:\\root.txt"});
  PickDrive("f: [NEW]");
  EXPECT_EQ(Paths(), Strings{"F:\\new.txt"});
}

TEST_F(ExplorerDrivesTest, RetryReadsTheDriveAgain) {
  struct Case {
    const char* failure;
    bool driveNotReady;    // the drive says so
    bool listingNotReady;  // the listing of its folder says so
    bool filesOnly;        // only once the folder list has moved there
  } const cases[] = {{"drive", true, false, false}, {"listing", false, true, false}, {"files", false, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    platform_.messageBoxes.Forget();
    table_.SetReady('e', !c.driveNotReady);
    files_.refusal = platform::kErrorNotReady;
    files_.refuseFilesOnly = c.filesOnly;
    if (c.listingNotReady) files_.refused = {"E:\\"};
    Open();
    messageBoxes_.beforeAnswer = [&] {  // the medium is in by the time Retry is pressed
      table_.SetReady('e', true);
      files_.refused.clear();
    };
    platform_.messageBoxes.Answer(MessageAnswer::Retry);
    PickDrive("e: [DVD]");
    ExpectNotReadyMessages(1);
    EXPECT_EQ(Get<QComboBox>("Drive1")->currentText(), "e: [DVD]");
    EXPECT_EQ(Paths(), Strings{"E:\\disc.dat"});
    EXPECT_EQ(Labels().dirSize, " 1.5 KBytes in directory");
    messageBoxes_.beforeAnswer = nullptr;
  }
}

TEST_F(ExplorerDrivesTest, ASilentFailureNeverBlocksLaterFills) {
  files_.refusal = platform::kErrorPathNotFound;  // neither there nor not ready
  files_.refused = {"E:\\"};
  Open();
  PickDrive("e: [DVD]");
  EXPECT_TRUE(platform_.messageBoxes.Shown().empty());
  EXPECT_EQ(Get<QComboBox>("Drive1")->currentText(), "e: [DVD]");  // the drive list keeps the new drive
  EXPECT_EQ(Get<FolderListBox>("Dir1")->Path(), "C:\\");
  EXPECT_EQ(Paths(), Strings{"C:\\root.txt"});

  EnterFolderByKey("sub");  // no click in the folder list on the way
  EXPECT_EQ(Paths(), Strings{"C:\\sub\\inner.txt"});
  EXPECT_EQ(Labels().fileNum, " 1 item(s) in directory.");
}

TEST_F(ExplorerDrivesTest, AFolderThatCannotBeReadShowsAnEmptyList) {
  c_.MakeFolder("locked/inside");
  files_.refused = {"C:\\locked"};
  Open();
  EnterFolder("locked");
  EXPECT_EQ(Get<FolderListBox>("Dir1")->Path(), "C:\\locked");
  EXPECT_EQ(Get<FolderListBox>("Dir1")->count(), 2);  // the way there, no sub-folders
  EXPECT_TRUE(Paths().empty());
  EXPECT_TRUE(ListShowing());
  EXPECT_EQ(Labels(), (StatusLabels{" 0 item(s) in directory.", " No files were found.", " 0 Bytes in directory."}));
}

TEST_F(ExplorerDrivesTest, AFolderRemovedBeforeItIsEnteredIsDroppedFromTheList) {
  c_.MakeFolder("gone");
  Open();
  std::filesystem::remove(c_.Path() / "gone");
  EnterFolder("gone");
  EXPECT_EQ(Get<FolderListBox>("Dir1")->Path(), "C:\\");
  EXPECT_TRUE(Get<FolderListBox>("Dir1")->findItems("gone", Qt::MatchExactly).isEmpty());
  EXPECT_EQ(Paths(), Strings{"C:\\root.txt"});
  EXPECT_TRUE(ListShowing());
}

TEST_F(ExplorerDrivesTest, AFileDeletedDuringAFillShowsAsListed) {
  c_.Write("three/a.txt", std::string(1000, 'x'));
  c_.Write("three/b.txt", std::string(24, 'x'));
  c_.Write("three/c.txt", "");
  Open();
  files_.afterListing = [this](std::string_view folder) {
    if (folder == "C:\\three") std::filesystem::remove(c_.Path() / "three/b.txt");
  };
  files_.factReads = 0;
  EnterFolder("three");
  // Lengths and times come with the listing: nothing is read again, so the rows, the count and
  // the total all tell of the three files listed.
  EXPECT_EQ(Paths(), (Strings{"C:\\three\\a.txt", "C:\\three\\b.txt", "C:\\three\\c.txt"}));
  EXPECT_EQ(Row(1)[1], "24 Bytes");
  EXPECT_EQ(Labels(), (StatusLabels{" 3 item(s) in directory.", " All of ''TXT'' sort.", " 1 KBytes in directory"}));
  EXPECT_TRUE(ListShowing());
  EXPECT_EQ(files_.factReads, 0);

  files_.afterListing = nullptr;
  PickFilter(0);  // read again: b.txt is gone from rows and labels alike
  EXPECT_EQ(Paths(), (Strings{"C:\\three\\a.txt", "C:\\three\\c.txt"}));
  EXPECT_EQ(Labels().fileNum, " 2 item(s) in directory.");
}

// The File Explorer over the Linux drive table, its mounts given step by step.
class ExplorerRemountTest : public ::testing::Test {
 protected:
  ExplorerRemountTest()
      : files_(mounts_, c_ / "prog/marvesk"),
        drives_(mounts_),
        window_(ui::Services{platform_.registry, platform_.messageBoxes, platform_.commonControls, files_, drives_,
                             platform_.shell, platform_.processes, platform_.commands, platform_.elevation}) {}

  QComboBox* Drives() { return testing::Find<QComboBox>(&window_, "Drive1"); }

  std::vector<std::string> Drawn() { return testing::EntriesAsDropped(Drives()); }

  void Pick(const QString& text) { testing::PickEntry(Drives(), text); }

  Strings Paths() {
    Strings paths;
    const auto* rows = testing::Find<QTreeView>(&window_, "PropertiesList")->model();
    for (int row = 0; row < rows->rowCount(); ++row) paths.push_back(rows->index(row, 0).data().toString().toStdString());
    return paths;
  }

  testing::TempFolder c_;
  testing::MountInfoFixture mounts_{c_.Path().string()};
  platform::posix::PosixFiles files_;
  platform::posix::PosixDrives drives_;
  testing::FakePlatform platform_;
  frmBrowse window_;
};

// f: [STICK2] is shown; both sticks go and come back in the other order. Each time it drops
// down, the drive list shows what is mounted, each volume once; the files stay those of the pick
// until another drive is picked, and each stick's drive then lists its own files.
TEST_F(ExplorerRemountTest, TheDriveListShowsWhatIsMountedAfterEachStep) {
  const auto steps = testing::SticksMountedAgainInTheOtherOrder();
  std::ofstream(mounts_.RootOf("STICK1") + "/one.txt") << "1";
  std::ofstream(mounts_.RootOf("STICK2") + "/two.txt") << "2";
  mounts_.Mount(steps[0].mounts);
  window_.Load();
  window_.show();
  EXPECT_EQ(Drawn(), steps[0].listed);
  Pick("f: [STICK2]");
  ASSERT_EQ(Paths(), Strings{"F:\\two.txt"});

  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    mounts_.Mount(step.mounts);
    EXPECT_EQ(Drawn(), step.listed);
    const bool stick2Mounted = step.listed.back() == "f: [STICK2]";
    EXPECT_EQ(Drives()->currentText(), stick2Mounted ? "f: [STICK2]" : "");
    EXPECT_EQ(Drives()->placeholderText(), stick2Mounted ? "" : "f: [STICK2]") << "the gone pick, dimmed";
    EXPECT_EQ(Paths(), Strings{"F:\\two.txt"});
    EXPECT_TRUE(platform_.messageBoxes.Shown().empty());
  }

  Pick("e: [STICK2]");
  EXPECT_EQ(Paths(), Strings{"E:\\two.txt"});
  Pick("f: [STICK1]");
  EXPECT_EQ(Paths(), Strings{"F:\\one.txt"});
  EXPECT_EQ(Drawn(), steps.back().listed);
  EXPECT_EQ(Drives()->currentText(), "f: [STICK1]");
}

}  // namespace
}  // namespace marvesk::tools::explorer
