#include "explorer_window_fixture.h"

#include <QTest>

namespace marvesk::tools::explorer {

std::uint32_t WatchedFiles::GetAttributes(std::string_view path) {
  if (refused.contains(path) && refusal != platform::kErrorAccessDenied) return platform::kInvalidFileAttributes;
  return real_.GetAttributes(path);
}

platform::Status WatchedFiles::GetFacts(std::string_view path, platform::FileFacts& facts) {
  ++factReads;
  return real_.GetFacts(path, facts);
}

platform::Status WatchedFiles::ListFolder(std::string_view folder, std::vector<platform::FolderEntry>& entries) {
  ++listings;
  platform::Status status = refusal;
  if (refused.contains(folder)) {
    entries.clear();
  } else {
    status = real_.ListFolder(folder, entries);
  }
  if (afterListing) afterListing(folder);
  return status;
}

platform::Status WatchedFiles::ListSubfolders(std::string_view folder, std::vector<std::string>& names) {
  if (refused.contains(folder) && !refuseFilesOnly) {
    names.clear();
    return refusal;
  }
  return real_.ListSubfolders(folder, names);
}

namespace {

// The program "lives" in C:\prog, which the tests never list.
std::string ProgramPath(const testing::TempFolder& folder) { return folder / "prog/marvesk"; }

// The fakes of the bundle, with these files, drives and message boxes in place of its own.
ui::Services ServicesOver(testing::FakePlatform& fakes, platform::Files& files, platform::Drives& drives,
                          platform::MessageBoxes& messageBoxes) {
  return {fakes.registry, messageBoxes, fakes.commonControls, files, drives, fakes.shell, fakes.processes,
          fakes.commands, fakes.elevation};
}

}  // namespace

ExplorerWindowTest::ExplorerWindowTest()
    : table_({{'c', c_.Path().string(), "", true, "8:1:20:200"}, {'e', e_.Path().string(), "DVD", true, "11:0:21:201"}}),
      posixFiles_(table_, ProgramPath(c_)),
      drives_(table_) {
  window_ = std::make_unique<frmBrowse>(ServicesOver(platform_, files_, drives_, messageBoxes_));
}

ExplorerWindowTest::~ExplorerWindowTest() = default;

void ExplorerWindowTest::Open() {
  window_->Load();
  window_->show();
}

std::vector<std::string> ExplorerWindowTest::Paths() {
  std::vector<std::string> paths;
  const auto* rows = Get<QTreeView>("PropertiesList")->model();
  for (int row = 0; row < rows->rowCount(); ++row) paths.push_back(rows->index(row, 0).data().toString().toStdString());
  return paths;
}

std::vector<std::string> ExplorerWindowTest::Row(int row) {
  std::vector<std::string> texts;
  const auto* rows = Get<QTreeView>("PropertiesList")->model();
  for (int column = 0; column < rows->columnCount(); ++column) {
    texts.push_back(rows->index(row, column).data().toString().toStdString());
  }
  return texts;
}

StatusLabels ExplorerWindowTest::Labels() {
  return {Get<QLabel>("lblFileNum")->text().toStdString(), Get<QLabel>("lblFileSort")->text().toStdString(),
          Get<QLabel>("lblDirSize")->text().toStdString()};
}

bool ExplorerWindowTest::ListShowing() { return testing::Showing(Get<QTreeView>("PropertiesList")); }

void ExplorerWindowTest::EnterFolder(const QString& shownName) {
  auto* folders = Get<FolderListBox>("Dir1");
  const auto found = folders->findItems(shownName, Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << "no folder " << shownName.toStdString();
  DoubleClick(folders->viewport(), folders->visualItemRect(found.front()).center());
}

void ExplorerWindowTest::EnterFolderByKey(const QString& shownName) {
  auto* folders = Get<FolderListBox>("Dir1");
  const auto found = folders->findItems(shownName, Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << "no folder " << shownName.toStdString();
  folders->setCurrentItem(found.front());
  QTest::keyClick(folders, Qt::Key_Return);
}

void ExplorerWindowTest::PickFilter(int index) {
  auto* filter = Get<QComboBox>("Combo1");
  filter->setCurrentIndex(index);
  emit filter->activated(index);  // what picking the entry from the drop-down sends
}

void ExplorerWindowTest::PickDrive(const QString& text) {
  auto* drives = Get<QComboBox>("Drive1");
  const int index = drives->findText(text);
  ASSERT_GE(index, 0) << "no drive " << text.toStdString();
  drives->setCurrentIndex(index);
}

void ExplorerWindowTest::DoubleClick(QWidget* viewport, QPoint at) {
  QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
}

void ExplorerWindowTest::SelectRow(int row) {
  auto* list = Get<QTreeView>("PropertiesList");
  list->setCurrentIndex(list->model()->index(row, 0));
}

}  // namespace marvesk::tools::explorer
