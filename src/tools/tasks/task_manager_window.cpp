#include "tools/tasks/task_manager_window.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeView>
#include <optional>

#include "tools/tasks/process_list.h"
#include "tools/tasks/process_list_model.h"
#include "ui/dialog_keys.h"
#include "ui/look.h"

namespace marvesk::tools::tasks {
namespace {

// The list keeps its drawn width; its drawn height would reach under the buttons inside the
// drawn window, so it fills the window above them instead.
constexpr int kMargin = 5;
constexpr int kButtonWidth = ui::Twips(1455);
constexpr int kButtonHeight = ui::Twips(375);

// A text cut short by its column shows whole in a tip under the pointer, as a Windows list
// view's label tip does; a text that fits has none.
class LabelTipDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    // The cell holds text alone, so its room is the cell less the margins the style draws the
    // text within (the styles' own text rectangles differ from platform to platform).
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const int room = item.rect.width() - 2 * margin;
    if (item.fontMetrics.horizontalAdvance(item.text) > room) {
      QToolTip::showText(event->globalPos(), item.text, view->viewport(), item.rect);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
};

// No button is the default: Enter in the list must not end the selected process.
QPushButton* MakeButton(QWidget* window, const char* name, const char* caption, const char* tip, int x, int y) {
  auto* button = ui::MakePushButton(window, name, caption, tip, QRect(x, y, kButtonWidth, kButtonHeight));
  button->setAutoDefault(false);
  return button;
}

}  // namespace

frmTask::frmTask(const ui::Services& services, QWidget* owner) : QDialog(owner), services_(services) {
  setObjectName(QStringLiteral("frmTask"));
  setWindowTitle(QStringLiteral("Task Manager"));
  ui::MakeFixedWindow(this, 6855, 5400, ui::TitleButtons::CloseOnly);
  ui::KeepOpenOnEscape(this);
  setFont(ui::MsSansSerif(8.25));

  const int buttonTop = height() - kMargin - kButtonHeight - 2;
  rows_ = new ProcessListModel(this);
  ListView1 = new QTreeView(this);
  ListView1->setObjectName(QStringLiteral("ListView1"));
  ListView1->setModel(rows_);
  ListView1->setGeometry((width() - ui::Twips(6615)) / 2, kMargin, ui::Twips(6615), buttonTop - 2 * kMargin);
  ListView1->setRootIsDecorated(false);
  ListView1->setItemsExpandable(false);
  ListView1->setIndentation(0);
  ListView1->setUniformRowHeights(true);
  ListView1->setAllColumnsShowFocus(true);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setTextElideMode(Qt::ElideRight);
  ListView1->setItemDelegate(new LabelTipDelegate(ListView1));
  auto* header = ListView1->header();
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setStretchLastSection(false);
  header->setSectionsMovable(false);
  header->setSectionsClickable(false);
  header->setHighlightSections(false);
  ListView1->setColumnHidden(ProcessListModel::kMainText, true);
  ListView1->setColumnWidth(ProcessListModel::kName, ui::Twips(1540));
  ListView1->setColumnWidth(ProcessListModel::kProcessId, ui::Twips(590));
  ListView1->setColumnWidth(ProcessListModel::kPath, ui::Twips(3440));

  const int left = ListView1->x();
  const int right = ListView1->x() + ListView1->width() - kButtonWidth;
  Button1 = MakeButton(this, "Button1", "&End Task", "End Task", left, buttonTop);
  Button2 = MakeButton(this, "Button2", "&Refresh", "Refresh List", (left + right) / 2, buttonTop);
  Button3 = MakeButton(this, "Button3", "&Close", "Close", right, buttonTop);
  ui::UseHandCursor(this);

  setTabOrder(ListView1, Button1);
  setTabOrder(Button1, Button2);
  setTabOrder(Button2, Button3);

  connect(Button1, &QPushButton::clicked, this, &frmTask::Button1_Click);
  connect(Button2, &QPushButton::clicked, this, &frmTask::Button2_Click);
  connect(Button3, &QPushButton::clicked, this, &frmTask::Button3_Click);
}

QString frmTask::PathByPID(std::int32_t processId) {
  return QString::fromStdString(tasks::PathByPID(services_.processes, processId));
}

void frmTask::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Opening the window loads it; the window system showing it again does not.
  if (!event->spontaneous()) Form_Load();
}

void frmTask::Form_Load() { LoadProcesses(); }

void frmTask::LoadProcesses() {
  rows_->SetRows(LoadProcessRows(services_.processes));
  // As in a freshly filled list view, the first row has the focus but is not selected, so the
  // first arrow key moves on from it.
  if (rows_->rowCount() > 0) {
    ListView1->selectionModel()->setCurrentIndex(rows_->index(0, ProcessListModel::kName),
                                                 QItemSelectionModel::NoUpdate);
  }
}

void frmTask::Button1_Click() {
  const auto selected = ListView1->selectionModel()->selectedRows(ProcessListModel::kProcessId);
  if (selected.isEmpty()) return;
  const ProcessRow* row = rows_->Row(selected.first().row());
  EndTask(services_.processes, selected.first().data().toString().toStdString(),
          row != nullptr ? row->identity : std::nullopt);
  LoadProcesses();
}

void frmTask::Button2_Click() { LoadProcesses(); }

void frmTask::Button3_Click() { close(); }

}  // namespace marvesk::tools::tasks
