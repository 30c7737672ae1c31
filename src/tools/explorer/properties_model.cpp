/*
 * Serves the file table to a QTreeView from a shared listing, a folder prefix and the size and
 * type texts that Fill sets for each row; the number of rows is the number of texts. Each row's
 * path is the prefix plus the entry's name, decoded from the local 8-bit encoding only when drawn,
 * and the time column is formatted from the entry's last-write time at each draw. Clear and Fill
 * reset the whole model, so views drop their rows and selection.
 */
#include "tools/explorer/properties_model.h"

#include <QDateTime>
#include <QLocale>

namespace marvesk::tools::explorer {
namespace {

// The span from the file-time epoch, 1601, to the Unix epoch, in milliseconds.
constexpr qint64 kMillisecondsFrom1601To1970 = 11644473600000;

const char* const kHeaders[] = {"Location & Name", "File Size", "File Type", "Last Modified"};

}  // namespace

QString LastModifiedText(std::uint64_t fileTime) {
  // File times count 100-nanosecond units, so dividing by 10,000 gives milliseconds; for example
  // 116444736000000000 gives 11644473600000, and subtracting the constant leaves 0, the Unix
  // epoch.
  const auto milliseconds = static_cast<qint64>(fileTime / 10000) - kMillisecondsFrom1601To1970;
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::LocalTime);
  const QLocale locale;
  const QString date = locale.toString(local.date(), QLocale::ShortFormat);
  const QTime time = local.time();
  // A time of exactly midnight shows the date alone.
  if (time.hour() == 0 && time.minute() == 0 && time.second() == 0) return date;
  return date + QLatin1Char(' ') + locale.toString(time, QLocale::ShortFormat);
}

void PropertiesModel::Clear() {
  // Already empty: no reset is made, so views are not disturbed.
  if (texts_.empty() && entries_ == nullptr) return;
  beginResetModel();
  entries_.reset();
  folderPrefix_.clear();
  texts_ = {};
  endResetModel();
}

void PropertiesModel::Fill(std::shared_ptr<const FileList::Entries> entries, std::string folderPrefix,
                           std::vector<RowTexts> texts) {
  beginResetModel();
  entries_ = std::move(entries);
  folderPrefix_ = std::move(folderPrefix);
  texts_ = std::move(texts);
  // Texts beyond the entries would index past them, so such a fill shows no rows.
  if (entries_ == nullptr || entries_->size() < texts_.size()) texts_.clear();
  endResetModel();
}

std::string PropertiesModel::PathOf(int row) const {
  // A row out of range gives an empty path.
  if (row < 0 || row >= rowCount()) return {};
  return folderPrefix_ + (*entries_)[static_cast<std::size_t>(row)].name;
}

int PropertiesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(texts_.size());
}

int PropertiesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant PropertiesModel::data(const QModelIndex& index, int role) const {
  // Rows come from texts_, which Fill never leaves longer than the entries, so any row below
  // rowCount is also inside entries_.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::TextAlignmentRole) {
    return index.column() == kLocationAndName ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
  }
  if (role != Qt::DisplayRole) return {};
  const auto row = static_cast<std::size_t>(index.row());
  switch (index.column()) {
    case kLocationAndName: {
      // Names in the user's encoding; bytes that are not are shown as replacement characters.
      const std::string path = PathOf(index.row());
      return QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size()));
    }
    case kFileSize: return QString::fromStdString(texts_[row].size);
    case kFileType: return QString::fromStdString(texts_[row].type);
    case kLastModified: {
      // No time could be read for it: nothing to show.
      const auto time = (*entries_)[row].facts.lastWriteTime;
      // A time of 0 shows an empty cell.
      return time == 0 ? QString() : LastModifiedText(time);
    }
    default: return {};
  }
}

QVariant PropertiesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
  if (role == Qt::DisplayRole) return QString::fromLatin1(kHeaders[section]);
  if (role == Qt::TextAlignmentRole) {
    return section == kLocationAndName ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
  }
  return {};
}

}  // namespace marvesk::tools::explorer
