#pragma once
// frmAuto, the Autorun Killer: removes a folder named autorun.inf, with everything in it, from
// the root of the drive the user picks, and links to two knowledge-base articles about it.

#include <QDialog>
#include <string>

#include "ui/drive_combo_box.h"
#include "ui/services.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace marvesk::tools::autorun {

inline constexpr char kArticle120716[] = "https://support.microsoft.com/kb/120716";
inline constexpr char kArticle279868[] = "https://support.microsoft.com/kb/279868";

class frmAuto final : public QDialog {
  Q_OBJECT

 public:
  frmAuto(const ui::Services& services, QWidget* owner = nullptr);

  // FolderExists: the path (drive form) exists and is a folder.
  bool FolderExists(const std::string& path);

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void FillDriveList();
  void UpdateDrive();
  void Drive1_Change();
  void cmdHapus_Click();
  void Label5_Click();
  void Label6_Click();
  void Command1_Click();
  void OpenArticle(const char* address);

  ui::Services services_;
  std::string selectedVolume_;  // the volume of the drive Label1 holds, as the list named it
  bool deleting_ = false;  // the delete is under way: the window stays until it is over

  QLabel* Image1 = nullptr;
  QLabel* Label4 = nullptr;
  QGroupBox* Frame1 = nullptr;
  ui::DriveComboBox* Drive1 = nullptr;
  QPushButton* cmdHapus = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label6 = nullptr;
  QPushButton* Command1 = nullptr;
};

}  // namespace marvesk::tools::autorun
