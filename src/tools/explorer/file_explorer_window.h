#pragma once
// frmBrowse, the File Explorer: a drive, a folder, and the files of that folder with their size,
// type and time, three status labels, a filter for hidden and system files, and "&Run" to open
// the selected file through the shell. One object lives for the whole run; each opening starts
// its controls afresh.

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "tools/explorer/volume_checked_files.h"
#include "ui/drive_combo_box.h"
#include "ui/services.h"

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTreeView;

namespace marvesk::tools::explorer {

class FileListBox;
class FolderListBox;
class PropertiesModel;

class frmBrowse final : public QDialog {
  Q_OBJECT

 public:
  // Initialize: builds the controls.
  explicit frmBrowse(const ui::Services& services, QWidget* parent = nullptr);
  ~frmBrowse() override;

  // Load: the controls back at their first values, on the process's current folder, filled.
  void Load();
  // Load, then the window modally; returns when it has been closed.
  void ShowModal();

  // The size, type and total texts of the file list's current entry and of the whole list.
  void FileSize();
  void FileExt();
  void CapsOff();
  void CapsOn();
  void Total_Size();

 private:
  void BuildControls();
  void ResetControls();
  void FillFileList();
  void OpenSelectedFile();
  platform::Status PointFolderListAt(char driveLetter, const std::string& volume);
  void ReturnToFolderListDrive();
  void FillDriveList(char select);
  // Runs an action on the window's drive; while its volume is not ready, asks Retry or Cancel.
  // Cancel leaves the drive for the one of the process's current folder: false.
  bool WhileNotReady(const std::function<platform::Status()>& action);
  void LeaveGoneDrive();
  std::string DecimalSeparator() const;

  void Drive1_Change();
  void Dir1_Change();
  void Dir1_Click();
  void Dir1_NotReady(const std::string& folder);
  void File1_PathChange();
  void Combo1_Click(int index);
  void PropertiesList_DblClick();
  void cmdRemove_Click();
  void Button1_Click();

  ui::Services services_;
  VolumeCheckedFiles files_;                  // what the lists read, on the window's volume only

  // Window state.
  std::string FolderPrefix;
  int CurrentItem = -1;  // the row being filled
  std::string SizeText;
  std::string ExtText;
  bool DriveChanging = false;
  std::string decimalSeparator_ = ".";  // the locale's, taken at each fill

  QFrame* Frame1 = nullptr;
  ui::DriveComboBox* Drive1 = nullptr;
  FolderListBox* Dir1 = nullptr;
  QComboBox* Combo1 = nullptr;
  QTreeView* PropertiesList = nullptr;
  PropertiesModel* rows_ = nullptr;
  FileListBox* File1 = nullptr;
  QLabel* lblFileSort = nullptr;
  QLabel* lblDirSize = nullptr;
  QLabel* lblFileNum = nullptr;
  QPushButton* cmdRemove = nullptr;
  QPushButton* Button1 = nullptr;
};

}  // namespace marvesk::tools::explorer
