#pragma once
// The rows of the Task Manager's list, for a report-mode view: a hidden, always empty first
// column, then "Process Name", "PID" and "Path". The rows are replaced in one go, so that a
// table of thousands of processes is shown without a signal per row.

#include <QAbstractTableModel>
#include <vector>

#include "tools/tasks/process_list.h"

namespace marvesk::tools::tasks {

class ProcessListModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kMainText = 0, kName = 1, kProcessId = 2, kPath = 3, kColumnCount = 4 };
  using QAbstractTableModel::QAbstractTableModel;

  // Removes every row (and with them the selection) and shows these instead.
  void SetRows(std::vector<ProcessRow> rows);
  // The row as it was made; nullptr past the last row.
  const ProcessRow* Row(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  std::vector<ProcessRow> rows_;
};

}  // namespace marvesk::tools::tasks
