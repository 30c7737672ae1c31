#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <set>

#include "explorer_window_fixture.h"
#include "tools/explorer/file_list_box.h"

namespace marvesk::tools::explorer {
namespace {

using testing::Click;
using Strings = std::vector<std::string>;

// Sets a file's last-write time to a local date and time.
void Touch(const std::string& file, const QDateTime& local) {
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(local.toSecsSinceEpoch()), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST_F(ExplorerWindowTest, ListsARootAndASubFolderWithTheirFullPaths) {
  c_.Write("name.txt", std::string(1536, 'x'));
  c_.Write("folder/name.txt", std::string(10, 'x'));
  c_.Write("folder/b.TXT", "");
  Open();

  EXPECT_EQ(Paths(), Strings{"C:\\name.txt"});
  EXPECT_EQ(Row(0)[1], "1.5 KBytes");
  EXPECT_EQ(Row(0)[2], "txt File");
  // At load the total comes after the fill.
  EXPECT_EQ(Labels(), (StatusLabels{" 1 item(s) in directory.", " All of ''TXT'' sort.", " 1.5 KBytes in directory"}));

  EnterFolder("folder");
  EXPECT_EQ(Get<FolderListBox>("Dir1")->Path(), "C:\\folder");
  EXPECT_EQ(Paths(), (Strings{"C:\\folder\\b.TXT", "C:\\folder\\name.txt"}));
  EXPECT_EQ(Row(0)[1], "0 Bytes");
  EXPECT_EQ(Row(1)[1], "10 Bytes");
  EXPECT_EQ(Labels(), (StatusLabels{" 2 item(s) in directory.", " All of ''TXT'' sort.", " 10 Bytes in directory"}));
  EXPECT_TRUE(ListShowing());

  // The folder list: the way down from the root, then the sub-folders.
  auto* folders = Get<FolderListBox>("Dir1");
  ASSERT_EQ(folders->count(), 2);
  EXPECT_EQ(folders->item(0)->text(), "C:\\");
  EXPECT_EQ(folders->currentRow(), 1);
  EnterFolder("C:\\");
  EXPECT_EQ(Paths(), Strings{"C:\\name.txt"});
}

TEST_F(ExplorerWindowTest, ColumnsAsDrawn) {
  Open();
  const auto* list = Get<QTreeView>("PropertiesList");
  const QAbstractItemModel* rows = list->model();
  const char* const headers[] = {"Location & Name", "File Size", "File Type", "Last Modified"};
  const int widths[] = {187, 101, 70, 145};  // 2800, 1515, 1045 and 2175 twips
  const int alignments[] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter, Qt::AlignCenter, Qt::AlignCenter};
  ASSERT_EQ(rows->columnCount(), 4);
  for (int column = 0; column < 4; ++column) {
    EXPECT_EQ(rows->headerData(column, Qt::Horizontal).toString(), headers[column]);
    EXPECT_EQ(rows->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), alignments[column]);
    EXPECT_EQ(list->header()->sectionSize(column), widths[column]);
  }
}

TEST_F(ExplorerWindowTest, SizesAndTimesInTheUserLocale) {
  const QLocale before;
  const QDate day(2013, 9, 1);
  Touch(c_.Write("afternoon.bin", std::string(1536, 'x')), QDateTime(day, QTime(15, 45, 12)));
  Touch(c_.Write("midnight.bin", ""), QDateTime(day, QTime(0, 0, 0)));
  struct Case {
    QLocale locale;
    Strings afternoon, midnight;
  } const cases[] = {
      {QLocale(QLocale::English, QLocale::UnitedStates),
       {"C:\\afternoon.bin", "1.5 KBytes", "bin File", "9/1/13 3:45 PM"},
       {"C:\\midnight.bin", "0 Bytes", "bin File", "9/1/13"}},
      {QLocale(QLocale::German, QLocale::Germany),
       {"C:\\afternoon.bin", "1,5 KBytes", "bin File", "01.09.13 15:45"},
       {"C:\\midnight.bin", "0 Bytes", "bin File", "01.09.13"}},
  };
  for (const auto& c : cases) {
    QLocale::setDefault(c.locale);
    Open();
    Strings afternoon = Row(0);
    // Newer locale data puts a narrow no-break space before PM.
    afternoon[3] = QString::fromStdString(afternoon[3]).replace(QChar(0x202F), QLatin1Char(' ')).toStdString();
    EXPECT_EQ(afternoon, c.afternoon) << c.locale.name().toStdString();
    EXPECT_EQ(Row(1), c.midnight) << c.locale.name().toStdString();
  }
  QLocale::setDefault(before);
}

TEST_F(ExplorerWindowTest, FiltersLeaveOutHiddenAndSystemFilesButNotFromTheTotal) {
  c_.Write("mix/a.txt", std::string(10, 'x'));
  c_.Write("mix/.hidden.txt", std::string(900, 'x'));
  ASSERT_EQ(mkfifo((c_ / "mix/pipe").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((c_ / "mix/.pipe").c_str(), 0644), 0);
  Open();
  EnterFolder("mix");
  const StatusLabels all{" 4 item(s) in directory.", " Mulitple sort of files.", " 910 Bytes in directory"};
  ASSERT_EQ(Labels(), all);

  struct Step {
    int filter;
    Strings paths;
    StatusLabels labels;
  } const steps[] = {
      {1, {"C:\\mix\\a.txt", "C:\\mix\\pipe"}, {" 2 item(s) in directory.", " Mulitple sort of files.", all.dirSize}},
      {1, {"C:\\mix\\a.txt", "C:\\mix\\pipe"}, {" 2 item(s) in directory.", " Mulitple sort of files.", all.dirSize}},
      {2, {"C:\\mix\\a.txt"}, {" 1 item(s) in directory.", " All of ''TXT'' sort.", all.dirSize}},
      {0, {"C:\\mix\\.hidden.txt", "C:\\mix\\.pipe", "C:\\mix\\a.txt", "C:\\mix\\pipe"}, all},
      {0, {"C:\\mix\\.hidden.txt", "C:\\mix\\.pipe", "C:\\mix\\a.txt", "C:\\mix\\pipe"}, all},
  };
  auto* file1 = Get<FileListBox>("File1");
  for (const auto& step : steps) {
    PickFilter(step.filter);
    EXPECT_EQ(Paths(), step.paths) << "filter " << step.filter;
    EXPECT_EQ(Labels(), step.labels) << "filter " << step.filter;
    EXPECT_EQ(file1->List().Hidden(), step.filter == 0);
    EXPECT_EQ(file1->List().System(), step.filter != 2);
    EXPECT_TRUE(ListShowing());
  }
  EXPECT_FALSE(testing::Showing(file1));
  EXPECT_FALSE(file1->isEnabled());
}

TEST_F(ExplorerWindowTest, AnEmptyFolderSaysSoAtLoadAndAfterAFolderChange) {
  c_.MakeFolder("empty");
  Open();  // C:\ holds a folder and no files
  EXPECT_TRUE(Paths().empty());
  EXPECT_EQ(Labels(), (StatusLabels{" 0 item(s) in directory.", " No files were found.", " 0 Bytes in directory"}));

  EnterFolder("empty");
  EXPECT_TRUE(Paths().empty());
  EXPECT_EQ(Labels(), (StatusLabels{" 0 item(s) in directory.", " No files were found.", " 0 Bytes in directory."}));
  EXPECT_TRUE(ListShowing());
}

TEST_F(ExplorerWindowTest, RunOpensTheSelectedFileFromTheProgramsFolder) {
  c_.Write("docs/tool.sh", "#!/bin/sh\n");
  c_.Write("docs/notes.txt", "x");
  Open();
  Click(Get<QPushButton>("cmdRemove"));  // no file here: nothing to open
  EnterFolder("docs");
  Click(Get<QPushButton>("cmdRemove"));  // nothing selected: nothing opened
  EXPECT_TRUE(platform_.shell.calls.empty());

  SelectRow(1);
  Click(Get<QPushButton>("cmdRemove"));
  auto* list = Get<QTreeView>("PropertiesList");
  DoubleClick(list->viewport(), list->visualRect(list->model()->index(1, 0)).center());
  ASSERT_EQ(platform_.shell.calls.size(), 2u);
  for (const auto& call : platform_.shell.calls) {
    EXPECT_EQ(call.owner, static_cast<platform::WindowHandle>(window_->winId()));
    EXPECT_EQ(call.verb, "open");
    EXPECT_EQ(call.file, "C:\\docs\\tool.sh");
    EXPECT_EQ(call.parameters, "");
    EXPECT_EQ(call.directory, "C:\\prog");
    EXPECT_EQ(call.showCommand, 1);
  }
}

TEST_F(ExplorerWindowTest, NamesOutsideTheUserEncodingAreListedSizedAndOpened) {
  const std::string folder = "d\xe9j\xe0";  // Latin-1 bytes, not UTF-8
  c_.Write(folder + "/caf\xe9.TXT", std::string(1536, 'x'));
  Open();
  EnterFolder(QString::fromUtf8("d\xef\xbf\xbdj\xef\xbf\xbd"));  // shown with replacement characters
  EXPECT_EQ(Get<FolderListBox>("Dir1")->Path(), "C:\\" + folder);
  const Strings row = Row(0);
  EXPECT_EQ(row[0], "C:\\d\xef\xbf\xbdj\xef\xbf\xbd\\caf\xef\xbf\xbd.TXT");
  EXPECT_EQ(row[1], "1.5 KBytes");
  EXPECT_EQ(row[2], "txt File");
  EXPECT_EQ(Labels().dirSize, " 1.5 KBytes in directory");
  SelectRow(0);
  Click(Get<QPushButton>("cmdRemove"));
  ASSERT_EQ(platform_.shell.calls.size(), 1u);
  EXPECT_EQ(platform_.shell.calls[0].file, "C:\\" + folder + "\\caf\xe9.TXT");
}

TEST_F(ExplorerWindowTest, NamesWindowsCannotHoldAreEnteredAndOpenedAsListed) {
  c_.Write("bs\\dir/x\\y.txt", "right");
  c_.Write("bs\\dir/x/y.txt", "wrong file");
  c_.Write("bs/dir/wrong.txt", "wrong folder");
  std::filesystem::create_symlink("nowhere/at/all", c_.Path() / "bs\\dir/dangling");
  Open();
  EnterFolder(QString::fromUtf8("bs\xEF\x81\x9C" "dir"));
  EXPECT_EQ(Get<FolderListBox>("Dir1")->Path(), "C:\\bs\xEF\x81\x9C" "dir");
  EXPECT_EQ(Paths(), (Strings{"C:\\bs\xEF\x81\x9C" "dir\\dangling", "C:\\bs\xEF\x81\x9C" "dir\\x\xEF\x81\x9Cy.txt"}));
  EXPECT_EQ(Row(0)[1], "0 Bytes") << "a link that leads nowhere has no length";
  EXPECT_EQ(Row(1)[1], "5 Bytes") << "the file listed, not x/y.txt";
  SelectRow(1);
  Click(Get<QPushButton>("cmdRemove"));
  ASSERT_EQ(platform_.shell.calls.size(), 1u);
  EXPECT_EQ(platform_.shell.calls[0].file, "C:\\bs\xEF\x81\x9C" "dir\\x\xEF\x81\x9Cy.txt");
}

// "x\y.txt" shows as x, U+F05C, y.txt; a name that holds U+F05C itself shows it after U+F000.
// The two rows act on their own files, and a folder whose name holds U+F03A is entered.
TEST_F(ExplorerWindowTest, ANameHoldingAPrivateUseCharacterIsARowOfItsOwn) {
  c_.Write("pair/x\\y.txt", "back");
  c_.Write("pair/x\xEF\x81\x9Cy.txt", "private");
  c_.Write("in\xEF\x80\xBAside/inner.txt", "x");
  c_.Write("in:side/wrong.txt", "x");
  Open();
  EnterFolder("pair");
  const std::string mapped = "C:\\pair\\x\xEF\x81\x9Cy.txt", own = "C:\\pair\\x\xEF\x80\x80\xEF\x81\x9Cy.txt";
  ASSERT_EQ(Paths(), (Strings{own, mapped}));
  EXPECT_EQ(Row(0)[1], "7 Bytes");
  EXPECT_EQ(Row(1)[1], "4 Bytes");
  for (const int row : {0, 1}) {
    SelectRow(row);
    Click(Get<QPushButton>("cmdRemove"));
  }
  ASSERT_EQ(platform_.shell.calls.size(), 2u);
  EXPECT_EQ(platform_.shell.calls[0].file, own);
  EXPECT_EQ(platform_.shell.calls[1].file, mapped);
  platform::FileFacts facts;
  ASSERT_EQ(posixFiles_.GetFacts(own, facts), platform::kErrorSuccess);
  EXPECT_EQ(facts.length, 7u) << "the file that holds U+F05C";
  ASSERT_EQ(posixFiles_.GetFacts(mapped, facts), platform::kErrorSuccess);
  EXPECT_EQ(facts.length, 4u) << "the file that holds a backslash";

  Open();
  EnterFolder(QString::fromUtf8("in\xEF\x80\x80\xEF\x80\xBAside"));
  EXPECT_EQ(Get<FolderListBox>("Dir1")->Path(), "C:\\in\xEF\x80\x80\xEF\x80\xBAside");
  EXPECT_EQ(Paths(), Strings{"C:\\in\xEF\x80\x80\xEF\x80\xBAside\\inner.txt"});
}

TEST_F(ExplorerWindowTest, EachOpeningStartsAfresh) {
  c_.Write("root.txt", "x");
  c_.Write("sub/.hidden", "x");
  Open();
  EnterFolder("sub");
  PickFilter(2);
  ASSERT_TRUE(Paths().empty());
  window_->close();

  Open();
  EXPECT_EQ(Get<QComboBox>("Combo1")->currentText(), "Show All files");
  EXPECT_TRUE(Get<FileListBox>("File1")->List().Hidden());
  EXPECT_TRUE(Get<FileListBox>("File1")->List().System());
  EXPECT_EQ(Get<FolderListBox>("Dir1")->Path(), "C:\\");
  EXPECT_EQ(Get<QComboBox>("Drive1")->currentText(), "c:");
  EXPECT_EQ(Paths(), Strings{"C:\\root.txt"});
}

}  // namespace
}  // namespace marvesk::tools::explorer
