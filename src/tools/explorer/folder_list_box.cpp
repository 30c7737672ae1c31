/*
 * Shows a folder as an indented list: the chain of folders from the drive's root down to the
 * current folder, then its sub-folders one step deeper. Each item keeps its full path as raw bytes
 * under kPathRole and its depth under kDepthRole, and IndentDelegate reads the depth to shift the
 * drawing. SetPath rebuilds the whole list. Enter, reached by a left double-click or Return, calls
 * SetPath for the chosen item; it turns a vanished folder into a reread and a drive that is not
 * ready into the NotReady signal.
 */
#include "tools/explorer/folder_list_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include "tools/explorer/explorer_paths.h"

namespace marvesk::tools::explorer {
namespace {

// Paths are stored as bytes, not text, so PathOfRow returns exactly what was stored.
constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;
// Pixels per level: depth 3 shifts an item 27 pixels.
constexpr int kIndent = 9;

// Shifts each entry right by its depth, icon, text and highlight alike.
class IndentDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem shifted(option);
    shifted.rect.setLeft(shifted.rect.left() + Indent(index));
    QStyledItemDelegate::paint(painter, shifted, index);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The hint grows by the same shift, so the view's sizing takes it into account.
    return QStyledItemDelegate::sizeHint(option, index) + QSize(Indent(index), 0);
  }

 private:
  static int Indent(const QModelIndex& index) { return index.data(kDepthRole).toInt() * kIndent; }
};

QString Shown(const std::string& name) {
  // Decoded from the local 8-bit encoding for display only.
  return QString::fromLocal8Bit(name.data(), static_cast<qsizetype>(name.size()));
}

QListWidgetItem* MakeItem(const QIcon& icon, const std::string& name, const std::string& path, int depth) {
  auto* item = new QListWidgetItem(icon, Shown(name));
  item->setData(kPathRole, QByteArray(path.data(), static_cast<qsizetype>(path.size())));
  item->setData(kDepthRole, depth);
  return item;
}

}  // namespace

FolderListBox::FolderListBox(platform::Files& files, QWidget* parent) : QListWidget(parent), files_(files) {
  setItemDelegate(new IndentDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformItemSizes(true);
  // Click is emitted for every single click on an item.
  connect(this, &QListWidget::itemClicked, this, [this] { emit Click(); });
}

platform::Status FolderListBox::SetPath(const std::string& folder) {
  std::vector<std::string> subfolders;
  const platform::Status listed = files_.ListSubfolders(folder, subfolders);
  // Not ready returns at once and leaves the list untouched, so the caller can ask and retry.
  if (listed == platform::kErrorNotReady) return listed;
  if (listed != platform::kErrorSuccess) {
    // A folder it may not read is still a place to be; one that is not there is not.
    const auto attributes = files_.GetAttributes(folder);
    if (attributes == platform::kInvalidFileAttributes || (attributes & platform::kFileAttributeDirectory) == 0) {
      return platform::kErrorPathNotFound;
    }
  }

  // Compared before path_ changes; only a move emits Change.
  const bool moved = folder != path_;
  path_ = folder;
  clear();
  const QIcon opened = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  const auto chain = FolderChainOf(path_);
  int depth = 0;
  // Chain steps get depths 0, 1, 2 and so on; with a chain of three, the sub-folders sit at depth
  // 3.
  for (const auto& step : chain) addItem(MakeItem(opened, step.name, step.path, depth++));
  const std::string prefix = FolderPrefixOf(path_);
  for (const auto& name : subfolders) addItem(MakeItem(closed, name, prefix + name, depth));
  // The chain's last step becomes the current row; an empty chain gives -1, which leaves no
  // current row.
  setCurrentRow(static_cast<int>(chain.size()) - 1);

  // Emitted after the list is rebuilt, so handlers read the new Path.
  if (moved) emit Change();
  return platform::kErrorSuccess;
}

std::string FolderListBox::PathOfRow(int row) const {
  const QListWidgetItem* entry = item(row);
  // A row out of range gives an empty path.
  if (entry == nullptr) return {};
  return entry->data(kPathRole).toByteArray().toStdString();
}

void FolderListBox::Enter(QListWidgetItem* entry) {
  if (entry == nullptr) return;
  const std::string folder = PathOfRow(row(entry));
  // A folder removed since the list was drawn: the list is read again without it.
  const platform::Status entered = SetPath(folder);
  // path_ still holds the old folder because SetPath failed; a copy is passed so the argument is
  // not path_ itself while SetPath assigns it.
  if (entered == platform::kErrorPathNotFound) SetPath(std::string(path_));
  // Left for the window's Dir1_NotReady to retry or cancel.
  if (entered == platform::kErrorNotReady) emit NotReady(folder);
}

void FolderListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  // Only a left double-click on an item enters a folder; anything else goes to QListWidget.
  QListWidgetItem* entry = event->button() == Qt::LeftButton ? itemAt(event->position().toPoint()) : nullptr;
  if (entry == nullptr) {
    QListWidget::mouseDoubleClickEvent(event);
    return;
  }
  // Handled here rather than through the view's signals: entering rebuilds the very entries the
  // view would still be reporting on.
  event->accept();
  Enter(entry);
}

void FolderListBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Accepted so the key goes no further than the list.
    event->accept();
    Enter(currentItem());
    return;
  }
  QListWidget::keyPressEvent(event);
}

}  // namespace marvesk::tools::explorer
