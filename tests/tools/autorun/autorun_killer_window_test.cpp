#include "tools/autorun/autorun_killer_window.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "support/fake_platform.h"
#include "support/window_driver.h"
#include "ui/drive_combo_box.h"
#include "ui/look.h"

namespace marvesk::tools::autorun {
namespace {

using platform::MessageAnswer;
using platform::MessageIcon;
using testing::Click;
using testing::Find;

constexpr auto kDirectory = platform::kFileAttributeDirectory;

// Three drives, the process working on the second.
class AutorunKillerWindowTest : public ::testing::Test {
 protected:
  AutorunKillerWindowTest() {
    platform_.drives.drives = {{'c', "c:", "C"}, {'d', "d: [STICK]", "STICK"}, {'e', "e: [BACKUP]", "BACKUP"}};
    platform_.drives.currentFolder = "D:\\work\\today";
  }

  frmAuto& Window() {
    if (!window_) {
      window_ = std::make_unique<frmAuto>(platform_.Services());
      window_->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    return *window_;
  }

  QString Label1() { return Find<QLabel>(&Window(), "Label1")->text(); }

  testing::FakePlatform platform_;
  std::unique_ptr<frmAuto> window_;
};

TEST_F(AutorunKillerWindowTest, LooksAsDrawn) {
  auto& window = Window();
  EXPECT_EQ(window.windowTitle(), "Autorun Killer");
  EXPECT_EQ(window.size(), QSize(ui::Twips(5895) - ui::kFrameWidth, ui::Twips(3840) - ui::kFrameHeight));
  EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "fixed size";
  EXPECT_FALSE(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(window.palette().color(QPalette::Window), QColor(Qt::white));

  auto* image = Find<QLabel>(&window, "Image1");
  EXPECT_EQ(image->size(), QSize(ui::Twips(675), ui::Twips(705)));
  EXPECT_TRUE(image->hasScaledContents());
  EXPECT_FALSE(image->pixmap().isNull());

  auto* title = Find<QLabel>(&window, "Label4");
  EXPECT_EQ(title->text(), "Erasers Folders Autorun.inf");
  EXPECT_EQ(title->font().pointSizeF(), 18.0);
  EXPECT_TRUE(title->font().bold());
  EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(Qt::red));

  EXPECT_EQ(Find<QGroupBox>(&window, "Frame1")->title(), "Select Drive All There Autorun.inf");
  auto* drives = Find<QComboBox>(&window, "Drive1");
  EXPECT_EQ(drives->parentWidget(), Find<QGroupBox>(&window, "Frame1"));

  auto* deleteButton = Find<QPushButton>(&window, "cmdHapus");
  EXPECT_EQ(deleteButton->text(), "&Delete Autorun.inf");
  EXPECT_EQ(deleteButton->toolTip(), "Delete Now");
  EXPECT_EQ(deleteButton->size(), QSize(ui::Twips(2775), ui::Twips(975)));
  EXPECT_EQ(deleteButton->font().pointSizeF(), 12.0);
  auto* close = Find<QPushButton>(&window, "Command1");
  EXPECT_EQ(close->text(), "&Close");
  EXPECT_EQ(close->toolTip(), "Close");

  EXPECT_EQ(Find<QLabel>(&window, "Label2")->text(),
            "Windows Operating System does not allow to delete Autorun.inf folder because in it there are the names "
            "of the folders that lead users are not permitted to remove manually, namely: con, aux, and nul.xxxxxxx.");
  EXPECT_TRUE(Find<QLabel>(&window, "Label2")->alignment() & Qt::AlignHCenter);
  EXPECT_EQ(Find<QLabel>(&window, "Label3")->text(), "For more information, go here:");
  for (const char* name : {"Label5", "Label6"}) {
    auto* link = Find<QLabel>(&window, name);
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue)) << name;
    EXPECT_TRUE(link->font().bold()) << name;
    EXPECT_EQ(link->cursor().bitmap().cacheKey(), ui::HandCursor().bitmap().cacheKey()) << name;
    EXPECT_TRUE(testing::Showing(link)) << name;
  }
  EXPECT_EQ(deleteButton->cursor().bitmap().cacheKey(), ui::HandCursor().bitmap().cacheKey());
  EXPECT_EQ(close->cursor().bitmap().cacheKey(), ui::HandCursor().bitmap().cacheKey());
}

TEST_F(AutorunKillerWindowTest, TheHiddenLabelFollowsTheDriveListFromTheCurrentDrive) {
  auto* drives = Find<QComboBox>(&Window(), "Drive1");
  ASSERT_EQ(drives->count(), 3);
  EXPECT_EQ(drives->itemText(2), "e: [BACKUP]");
  EXPECT_EQ(drives->currentText(), "d: [STICK]") << "the drive of the process's current folder";
  EXPECT_EQ(Label1(), "d:");

  drives->setCurrentIndex(2);
  EXPECT_EQ(Label1(), "e:");
  drives->setCurrentIndex(0);
  EXPECT_EQ(Label1(), "c:");
  EXPECT_FALSE(testing::Showing(Find<QLabel>(&Window(), "Label1")));
}

TEST_F(AutorunKillerWindowTest, DeleteRemovesOnTheDriveJustPickedAndWaitsBusy) {
  platform_.files.entries["e:\\autorun.inf"] = {kDirectory, {}};
  platform_.commands.waitsBeforeEnd = 3;
  bool busyWhileRunning = false;
  bool closedWhileRunning = true;
  platform_.commands.onEnd = [&](const std::string&) {
    busyWhileRunning = !Window().isEnabled() && QApplication::overrideCursor() != nullptr &&
                       QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    Window().close();
    closedWhileRunning = !Window().isVisible();
    platform_.files.entries.erase("e:\\autorun.inf");
  };
  platform_.messageBoxes.Answer(MessageAnswer::Ok);
  platform_.messageBoxes.Answer(MessageAnswer::Ok);

  Find<QComboBox>(&Window(), "Drive1")->setCurrentIndex(2);
  Click(Find<QPushButton>(&Window(), "cmdHapus"));

  ASSERT_EQ(platform_.commands.calls.size(), 1u);
  EXPECT_EQ(platform_.commands.calls[0].commandLine, "cmd /c rd /s /q \\\\.\\e:\\autorun.inf");
  EXPECT_EQ(platform_.commands.calls[0].showCommand, 2);
  EXPECT_TRUE(busyWhileRunning);
  EXPECT_FALSE(closedWhileRunning) << "the window stays until the delete is over";
  EXPECT_EQ(platform_.messageBoxes.Last().text, "Autorun.inf folder has been deleted");
  EXPECT_TRUE(Window().isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(Window().isVisible());
}

TEST_F(AutorunKillerWindowTest, AnotherVolumeUnderThePickedLetterIsNotTouched) {
  Find<QComboBox>(&Window(), "Drive1")->setCurrentIndex(2);
  // "e: [BACKUP]" was picked; then another volume, with its own autorun.inf, took e:.
  platform_.drives.drives[2] = {'e', "e: [OTHER]", "OTHER"};
  platform_.files.entries["e:\\autorun.inf"] = {kDirectory, {}};
  platform_.messageBoxes.Answer(MessageAnswer::Ok);

  Click(Find<QPushButton>(&Window(), "cmdHapus"));

  EXPECT_TRUE(platform_.commands.calls.empty());
  EXPECT_EQ(platform_.messageBoxes.Last().text, "Autorun.inf folder not found");
}

TEST_F(AutorunKillerWindowTest, TheDriveListShowsTheDrivesAsTheyAreEachTimeItDropsDown) {
  auto* drives = Find<ui::DriveComboBox>(&Window(), "Drive1");
  ASSERT_EQ(drives->currentText(), "d: [STICK]");
  const auto drawn = [&] {
    drives->showPopup();
    QStringList texts;
    for (int i = 0; i < drives->count(); ++i) texts << drives->itemText(i);
    drives->hidePopup();
    return texts;
  };
  // A stick arrives: the pick stays.
  platform_.drives.drives.push_back({'f', "f: [NEW]", "NEW"});
  EXPECT_EQ(drawn(), (QStringList{"c:", "d: [STICK]", "e: [BACKUP]", "f: [NEW]"}));
  EXPECT_EQ(drives->currentText(), "d: [STICK]");

  // Another volume takes d: from the one picked: the list shows it, and the gone pick stays the
  // pick, dimmed, out of the list.
  platform_.drives.drives[1] = {'d', "d: [OTHER]", "OTHER"};
  EXPECT_EQ(drawn(), (QStringList{"c:", "d: [OTHER]", "e: [BACKUP]", "f: [NEW]"}));
  EXPECT_EQ(drives->currentIndex(), -1);
  EXPECT_EQ(drives->placeholderText(), "d: [STICK]");
  EXPECT_EQ(Label1(), "d:");
  platform_.files.entries["d:\\autorun.inf"] = {kDirectory, {}};
  platform_.messageBoxes.Answer(MessageAnswer::Ok);
  Click(Find<QPushButton>(&Window(), "cmdHapus"));
  EXPECT_TRUE(platform_.commands.calls.empty()) << "STICK is gone: OTHER is not touched";
  EXPECT_EQ(platform_.messageBoxes.Last().text, "Autorun.inf folder not found");

  // Picked from the list, the new d: is a choice of its own.
  drives->setCurrentIndex(1);
  EXPECT_EQ(Label1(), "d:");
  EXPECT_EQ(drawn(), (QStringList{"c:", "d: [OTHER]", "e: [BACKUP]", "f: [NEW]"}));
  EXPECT_EQ(drives->currentText(), "d: [OTHER]");
  platform_.messageBoxes.Answer(MessageAnswer::Cancel);
  Click(Find<QPushButton>(&Window(), "cmdHapus"));
  EXPECT_EQ(platform_.messageBoxes.Last().title, "Confirmation");
}

TEST_F(AutorunKillerWindowTest, AFolderLeftBehindIsReportedAsNotDeleted) {
  platform_.files.entries["d:\\autorun.inf"] = {kDirectory, {}};
  platform_.messageBoxes.Answer(MessageAnswer::Ok);
  platform_.messageBoxes.Answer(MessageAnswer::Ok);

  Click(Find<QPushButton>(&Window(), "cmdHapus"));

  EXPECT_EQ(platform_.commands.calls.size(), 1u);
  EXPECT_EQ(platform_.messageBoxes.Last().text, "Autorun.inf folder could not be deleted");
  EXPECT_EQ(platform_.messageBoxes.Last().icon, MessageIcon::Stop);
}

TEST_F(AutorunKillerWindowTest, ADriveEntryWithoutLetterAndColonStartsNothing) {
  platform_.drives.drives = {{'n', "\\\\server\\share", "SHARE"}};
  platform_.files.entries["\\\\\\autorun.inf"] = {kDirectory, {}};
  platform_.messageBoxes.Answer(MessageAnswer::Ok);

  Click(Find<QPushButton>(&Window(), "cmdHapus"));

  EXPECT_EQ(Label1(), "\\\\");
  EXPECT_TRUE(platform_.commands.calls.empty());
  EXPECT_EQ(platform_.messageBoxes.Last().text, "Autorun.inf folder not found");
}

TEST_F(AutorunKillerWindowTest, TheLinksOpenTheirArticles) {
  QTest::mouseClick(Find<QLabel>(&Window(), "Label5"), Qt::LeftButton);
  QTest::mouseClick(Find<QLabel>(&Window(), "Label6"), Qt::LeftButton);
  QTest::mouseClick(Find<QLabel>(&Window(), "Label3"), Qt::LeftButton);

  ASSERT_EQ(platform_.shell.calls.size(), 2u);
  const char* addresses[] = {"https://support.microsoft.com/kb/120716", "https://support.microsoft.com/kb/279868"};
  for (int i = 0; i < 2; ++i) {
    const auto& call = platform_.shell.calls[static_cast<std::size_t>(i)];
    EXPECT_EQ(call.owner, 0u);
    EXPECT_EQ(call.verb, "open");
    EXPECT_EQ(call.file, addresses[i]);
    EXPECT_EQ(call.parameters, "");
    EXPECT_EQ(call.directory, "");
    EXPECT_EQ(call.showCommand, 1);
  }
  EXPECT_EQ(Find<QLabel>(&Window(), "Label5")->text(), addresses[0]);
  EXPECT_EQ(Find<QLabel>(&Window(), "Label6")->text(), addresses[1]);
}

TEST_F(AutorunKillerWindowTest, CloseClosesTheWindow) {
  Click(Find<QPushButton>(&Window(), "Command1"));
  EXPECT_FALSE(Window().isVisible());
  EXPECT_EQ(Window().result(), QDialog::Rejected);
}

}  // namespace
}  // namespace marvesk::tools::autorun
