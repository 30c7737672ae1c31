#include "tools/tasks/task_manager_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>
#include <functional>

#include "support/fake_platform.h"
#include "support/window_driver.h"
#include "tools/tasks/process_list_model.h"
#include "tools/tasks/sample_process_table.h"
#include "ui/look.h"

namespace marvesk::tools::tasks {
namespace {

using testing::Click;
using testing::Find;

class TaskManagerWindowTest : public ::testing::Test {
 protected:
  TaskManagerWindowTest() { platform_.processes.processes = SampleProcesses(); }

  void Open() {
    window_ = std::make_unique<frmTask>(platform_.Services());
    window_->show();
    list_ = Find<QTreeView>(window_.get(), "ListView1");
  }

  // What the list shows: sub-items 1 to 3 of each row, and the identity it keeps; the hidden
  // main text must stay empty.
  std::vector<ProcessRow> Rows() const {
    std::vector<ProcessRow> rows;
    const auto* model = qobject_cast<const ProcessListModel*>(list_->model());
    for (int row = 0; row < model->rowCount(); ++row) {
      EXPECT_EQ(model->index(row, 0).data().toString(), QString()) << "row " << row;
      const auto text = [&](int column) { return model->index(row, column).data().toString().toStdString(); };
      rows.push_back({text(1), text(2), text(3), model->Row(row)->identity});
    }
    return rows;
  }

  int RowOf(const char* processId) const {
    const auto rows = Rows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
      if (rows[row].processId == processId) return static_cast<int>(row);
    }
    return -1;
  }

  // Clicks a visible cell, as a user selects a row.
  void ClickCell(int row, int column) {
    const QRect cell = list_->visualRect(list_->model()->index(row, column));
    ASSERT_TRUE(cell.isValid()) << "row " << row << " column " << column;
    QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, cell.center());
  }

  std::vector<int> SelectedRows() const {
    std::vector<int> rows;
    for (const auto& index : list_->selectionModel()->selectedRows()) rows.push_back(index.row());
    return rows;
  }

  testing::FakePlatform platform_;
  std::unique_ptr<frmTask> window_;
  QTreeView* list_ = nullptr;
};

TEST_F(TaskManagerWindowTest, LooksAsDrawn) {
  Open();
  EXPECT_EQ(window_->windowTitle(), "Task Manager");
  EXPECT_EQ(window_->minimumSize(), window_->maximumSize()) << "fixed size";
  EXPECT_FALSE(window_->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(list_->width(), ui::Twips(6615));

  auto* header = list_->header();
  EXPECT_TRUE(list_->isColumnHidden(0));
  const char* headings[] = {"", "Process Name", "PID", "Path"};
  const int widths[] = {0, ui::Twips(1540), ui::Twips(590), ui::Twips(3440)};
  for (int column = 1; column < 4; ++column) {
    EXPECT_EQ(list_->model()->headerData(column, Qt::Horizontal).toString(), headings[column]);
    EXPECT_EQ(header->sectionSize(column), widths[column]) << column;
    EXPECT_EQ(header->defaultAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  }
  EXPECT_EQ(list_->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(list_->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(list_->editTriggers(), QAbstractItemView::NoEditTriggers);

  const struct {
    const char* name;
    const char* caption;
    const char* tip;
  } buttons[] = {{"Button1", "&End Task", "End Task"}, {"Button2", "&Refresh", "Refresh List"},
                 {"Button3", "&Close", "Close"}};
  int left = -1;
  for (const auto& each : buttons) {
    auto* button = Find<QPushButton>(window_.get(), each.name);
    EXPECT_EQ(button->text(), each.caption);
    EXPECT_EQ(button->toolTip(), each.tip);
    EXPECT_EQ(button->font().family(), "MS Sans Serif");
    EXPECT_DOUBLE_EQ(button->font().pointSizeF(), 8.25);
    EXPECT_TRUE(button->font().bold());
    EXPECT_EQ(button->cursor().shape(), Qt::BitmapCursor) << each.name << ": the hand";
    EXPECT_GE(button->y(), list_->geometry().bottom()) << each.name << " is beneath the list";
    EXPECT_LE(button->geometry().bottom(), window_->height());
    EXPECT_GT(button->x(), left) << each.name << " in a row, left to right";
    left = button->geometry().right();
  }
}

TEST_F(TaskManagerWindowTest, ShowsOneRowPerProcessInSnapshotOrder) {
  Open();
  EXPECT_EQ(Rows(), SampleRows());
  EXPECT_EQ(window_->PathByPID(4012), "C:\\WINDOWS\\explorer.exe");
  EXPECT_EQ(window_->PathByPID(388), "");
  EXPECT_EQ(window_->PathByPID(4), "");
}

TEST_F(TaskManagerWindowTest, ATextCutShortByItsColumnShowsWholeInATip) {
  const std::string longName = "x86_64-w64-mingw32-g++-posix";
  const std::string longPath = "C:\\usr\\lib\\gcc-cross\\x86_64-w64-mingw32\\12-posix\\bin\\" + longName;
  platform_.processes.processes.push_back({9000, longName, longPath});
  Open();
  const struct {
    const char* processId;
    int column;
    std::string tip;  // empty: none, the text fits
  } cases[] = {
      // Those that fit first: a tip, once shown, takes a while to fade.
      {"4012", 1, ""},
      {"4012", 2, ""},
      {"4012", 3, ""},
      {"9000", 1, longName},
      {"9000", 3, longPath},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(std::string(each.processId) + " column " + std::to_string(each.column));
    const QModelIndex index = list_->model()->index(RowOf(each.processId), each.column);
    if (each.tip.empty()) {
      // Room to spare whatever the platform's font: the drawn widths fit these texts on Windows,
      // but not with every font a test machine may substitute.
      const int textWidth = list_->fontMetrics().horizontalAdvance(index.data().toString());
      list_->setColumnWidth(each.column, std::max(list_->columnWidth(each.column), textWidth + 40));
    }
    const QRect cell = list_->visualRect(index);
    ASSERT_TRUE(cell.isValid());
    QHelpEvent help(QEvent::ToolTip, cell.center(), list_->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(list_->viewport(), &help);
    EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string(), each.tip);
  }
  EXPECT_EQ(list_->model()->index(RowOf("9000"), 1).data().toString().toStdString(), longName) << "kept whole";
  QToolTip::hideText();
}

TEST_F(TaskManagerWindowTest, ClickingAnyVisibleCellSelectsItsRow) {
  Open();
  EXPECT_TRUE(SelectedRows().empty());
  for (int column = 1; column < 4; ++column) {
    ClickCell(column + 2, column);
    EXPECT_EQ(SelectedRows(), std::vector<int>{column + 2}) << "column " << column;
  }
}

TEST_F(TaskManagerWindowTest, EndTaskEndsTheSelectedProcessAndReloads) {
  Open();
  ClickCell(RowOf("4012"), 1);
  Click(Find<QPushButton>(window_.get(), "Button1"));
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> asked{{4012, 0}};
  EXPECT_EQ(platform_.processes.terminated, asked);
  EXPECT_EQ(platform_.processes.snapshots, 2);
  EXPECT_EQ(RowOf("4012"), -1);
  EXPECT_EQ(Rows().size(), SampleRows().size() - 1);
  EXPECT_TRUE(SelectedRows().empty()) << "the rebuilt list has no selection";
}

TEST_F(TaskManagerWindowTest, EndTaskThatEndsNothingReloadsWithoutAMessage) {
  using Table = std::vector<testing::FakeProcesses::Process>;
  const struct {
    const char* what;
    std::function<void(Table&)> beforeEndTask;  // explorer.exe, 4012, is the selected row
    const char* shownAfter;                      // the name in row 4012 after the reload; nullptr: no row
  } cases[] = {
      {"refused", [](Table& table) { table[7].endable = false; }, "explorer.exe"},
      {"ended meanwhile", [](Table& table) { table.erase(table.begin() + 7); }, nullptr},
      {"its number taken by another process",
       [](Table& table) {
         table.erase(table.begin() + 7);
         table.push_back({4012, "notepad.exe", "C:\\WINDOWS\\notepad.exe", true, testing::FakeProcesses::kStarted + 1});
       },
       "notepad.exe"},
      {"its number taken within the same clock tick",
       [](Table& table) {
         table.erase(table.begin() + 7);
         table.push_back({4012, "notepad.exe", "C:\\WINDOWS\\notepad.exe", true, testing::FakeProcesses::kStarted, 9999});
       },
       "notepad.exe"},
  };
  for (const auto& each : cases) {
    platform_.processes = {};
    platform_.processes.processes = SampleProcesses();
    Open();
    ClickCell(RowOf("4012"), 3);
    each.beforeEndTask(platform_.processes.processes);
    const auto table = platform_.processes.processes.size();
    Click(Find<QPushButton>(window_.get(), "Button1"));
    EXPECT_EQ(platform_.processes.terminated.size(), 1u) << each.what;
    EXPECT_EQ(platform_.processes.processes.size(), table) << each.what << ": no process ended";
    EXPECT_EQ(platform_.processes.snapshots, 2) << each.what;
    const int row = RowOf("4012");
    EXPECT_EQ(row >= 0, each.shownAfter != nullptr) << each.what;
    if (row >= 0 && each.shownAfter != nullptr) {
      EXPECT_EQ(Rows()[static_cast<std::size_t>(row)].name, each.shownAfter) << each.what;
    }
    EXPECT_TRUE(platform_.messageBoxes.Shown().empty()) << each.what;
  }
}

TEST_F(TaskManagerWindowTest, EndTaskOnARowWhoseStartTimeIsUnknownEndsNothing) {
  Open();
  ClickCell(RowOf("0"), 1);  // the idle process: its creation time cannot be read
  Click(Find<QPushButton>(window_.get(), "Button1"));
  EXPECT_TRUE(platform_.processes.terminated.empty());
  EXPECT_EQ(platform_.processes.snapshots, 2);
}

TEST_F(TaskManagerWindowTest, TheListStartsWithItsFirstRowCurrentAndNoneSelected) {
  const int last = static_cast<int>(SampleRows().size()) - 1;
  const struct {
    Qt::Key key;
    int selected;
  } cases[] = {{Qt::Key_Down, 1}, {Qt::Key_End, last}, {Qt::Key_PageDown, last}, {Qt::Key_Space, 0}};
  for (const auto& each : cases) {
    Open();
    for (int opening = 0; opening < 2; ++opening) {  // as opened, and after a Refresh
      SCOPED_TRACE(::testing::PrintToString(each.key) + (opening == 0 ? " as opened" : " after Refresh"));
      EXPECT_EQ(list_->currentIndex().row(), 0);
      EXPECT_TRUE(SelectedRows().empty());
      QTest::keyClick(list_, each.key);
      EXPECT_EQ(SelectedRows(), std::vector<int>{each.selected});
      Click(Find<QPushButton>(window_.get(), "Button2"));
      list_->setFocus();
    }
  }
}

TEST_F(TaskManagerWindowTest, EndTaskWithNoRowSelectedDoesNothing) {
  for (const bool emptyList : {false, true}) {
    platform_.processes = {};
    platform_.processes.processes = SampleProcesses();
    platform_.processes.snapshotFails = emptyList;
    Open();
    EXPECT_EQ(list_->model()->rowCount() == 0, emptyList);
    Click(Find<QPushButton>(window_.get(), "Button1"));
    EXPECT_TRUE(platform_.processes.terminated.empty());
    EXPECT_EQ(platform_.processes.snapshots, 1);
  }
}

TEST_F(TaskManagerWindowTest, EnterInTheListEndsNothing) {
  Open();
  ClickCell(RowOf("4012"), 1);
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(list_, key);
  EXPECT_TRUE(platform_.processes.terminated.empty());
  EXPECT_EQ(RowOf("4012"), 7);
}

TEST_F(TaskManagerWindowTest, RefreshDropsEndedProcessesAndAddsNewOnes) {
  Open();
  auto& table = platform_.processes.processes;
  table.erase(table.begin() + 2);  // smss.exe ended
  table.push_back({5120, "notepad.exe", "C:\\WINDOWS\\notepad.exe"});
  Click(Find<QPushButton>(window_.get(), "Button2"));
  auto expected = SampleRows();
  expected.erase(expected.begin() + 2);
  expected.push_back({"notepad.exe", "5120", "C:\\WINDOWS\\notepad.exe", platform::ProcessIdentity{testing::FakeProcesses::kStarted}});
  EXPECT_EQ(Rows(), expected);
}

TEST_F(TaskManagerWindowTest, EveryOpeningTakesAFreshSnapshot) {
  Open();
  Click(Find<QPushButton>(window_.get(), "Button3"));
  EXPECT_FALSE(window_->isVisible());
  platform_.processes.processes.pop_back();
  window_->show();
  EXPECT_EQ(platform_.processes.snapshots, 2);
  EXPECT_EQ(Rows().size(), SampleRows().size() - 1);
}

}  // namespace
}  // namespace marvesk::tools::tasks
