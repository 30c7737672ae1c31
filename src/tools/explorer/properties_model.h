#pragma once
// The rows of the File Explorer's list view: one per file of the last fill, in the file list's
// order. Paths keep the bytes the file system gave; they are decoded only to be shown, and the
// time column is written when a row is drawn, so a folder of 100,000 files costs a few bytes a row.

#include <QAbstractTableModel>
#include <memory>
#include <string>
#include <vector>

#include "tools/explorer/file_list.h"

namespace marvesk::tools::explorer {

class PropertiesModel final : public QAbstractTableModel {
 public:
  enum Column { kLocationAndName, kFileSize, kFileType, kLastModified, kColumnCount };

  // The texts a fill sets in the columns of one row; the time comes from the entry itself.
  struct RowTexts {
    std::string size;
    std::string type;
  };

  using QAbstractTableModel::QAbstractTableModel;

  void Clear();
  // Row i shows entry i of entries, under folderPrefix, with texts[i].
  void Fill(std::shared_ptr<const FileList::Entries> entries, std::string folderPrefix, std::vector<RowTexts> texts);

  // The full path of a row's file, as the file system spells it.
  std::string PathOf(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::shared_ptr<const FileList::Entries> entries_;
  std::string folderPrefix_;
  std::vector<RowTexts> texts_;
};

// A last-write time in the user's locale: the short date and the time, or the date alone at
// midnight.
QString LastModifiedText(std::uint64_t fileTime);

}  // namespace marvesk::tools::explorer
