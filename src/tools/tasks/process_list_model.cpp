#include "tools/tasks/process_list_model.h"

namespace marvesk::tools::tasks {

void ProcessListModel::SetRows(std::vector<ProcessRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

const ProcessRow* ProcessListModel::Row(int row) const {
  return row >= 0 && row < static_cast<int>(rows_.size()) ? &rows_[static_cast<std::size_t>(row)] : nullptr;
}

int ProcessListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ProcessListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant ProcessListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  const auto& row = rows_[static_cast<std::size_t>(index.row())];
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case kName: return QString::fromStdString(row.name);
    case kProcessId: return QString::fromStdString(row.processId);
    case kPath: return QString::fromStdString(row.path);
    default: return QString();
  }
}

QVariant ProcessListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  switch (section) {
    case kName: return QStringLiteral("Process Name");
    case kProcessId: return QStringLiteral("PID");
    case kPath: return QStringLiteral("Path");
    default: return QString();
  }
}

}  // namespace marvesk::tools::tasks
